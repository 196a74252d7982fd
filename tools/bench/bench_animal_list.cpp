// Benchmark: the animal list with 10,000 loaded animals.
//
// Decodes 200 pages of 50 from JSON and appends them to the list model as the screen does, then
// scrolls a 420 × 700 list one screenful at a time and times the layout and paint of each
// screenful. Prints the median and the 95th percentile, and the resident memory before and after
// loading.
//
//   bench_animal_list [--animals N] [--rounds R]     (offscreen; run by hand, never in the tests)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/models/animal.h"
#include "screens/herd/animal_card_delegate.h"
#include "screens/herd/animal_list_model.h"
#include "ui_kit/theme.h"

using namespace koravel;

namespace {

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096 / (1024.0 * 1024.0);
}

nlohmann::json page(int total, int number)
{
    nlohmann::json data = nlohmann::json::array();
    for (int i = (number - 1) * 50 + 1; i <= std::min(total, number * 50); ++i) {
        const std::string n = std::to_string(i);
        data.push_back({{"id", "0f8e6a1c-animal-" + n},
                        {"animalNo", n},
                        {"earTagNo", "TR 34 " + std::to_string(100000 + i)},
                        {"farmNo", "TR-34-0072"},
                        {"birthDate", "2020-03-05"},
                        {"gender", i % 3 ? "FEMALE" : "MALE"},
                        {"purpose", "BREEDING"},
                        {"category", "BREEDING_COW"},
                        {"magnetApplied", false},
                        {"magnetAppliedAt", nullptr},
                        {"status", i % 19 ? "ALIVE" : "SOLD"},
                        {"statusChangedAt", nullptr},
                        {"motherId", nullptr},
                        {"calvingCount", i % 4}});
    }
    return {{"data", data}, {"total", total}, {"page", number}, {"limit", 50}};
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyAppTheme(app);
    int animals = 10000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--animals") == 0) animals = atoi(argv[i + 1]);
        if (qstrcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
    }

    AnimalListModel model;
    AnimalCardDelegate delegate;
    QListView view;
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setUniformItemSizes(false);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(420, 700);
    view.show();
    QApplication::processEvents();

    const double before = residentMiB();
    QElapsedTimer loading;
    loading.start();
    const int pages = (animals + 49) / 50;
    for (int p = 1; p <= pages; ++p) {
        const std::string body = page(animals, p).dump();  // what arrives over the wire
        const AnimalPage decoded = AnimalPage::fromJson(nlohmann::json::parse(body));
        if (p == 1)
            model.replaceAll(decoded.data, p < pages);
        else
            model.append(decoded.data, p < pages);
        QApplication::processEvents();
    }
    const double loadMs = loading.nsecsElapsed() / 1e6;
    const double after = residentMiB();

    std::vector<double> frames;
    QScrollBar* bar = view.verticalScrollBar();
    for (int r = 0; r < rounds; ++r) {
        bar->setValue(0);
        QApplication::processEvents();
        for (int offset = 0; offset <= bar->maximum(); offset += view.viewport()->height()) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(offset);
            view.viewport()->repaint();  // layout of the rows now in view and their paint, synchronously
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    std::printf("animals %d, model rows %d, screenfuls timed %zu\n", model.animalCount(), model.rowCount(),
                frames.size());
    std::printf("load (decode %d pages + append): %.1f ms\n", pages, loadMs);
    std::printf("one screenful (scroll + layout + paint): median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                frames[frames.size() / 2], frames[std::min(frames.size() - 1, frames.size() * 95 / 100)],
                frames.back());
    std::printf("resident memory: %.1f MiB before loading, %.1f MiB after (+%.1f MiB)\n", before, after,
                after - before);
    return 0;
}
