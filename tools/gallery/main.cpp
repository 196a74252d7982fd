// Renders every registered page offscreen at 1100 × 800 and writes NAME.png into the output folder.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <memory>

#include "gallery.h"
#include "ui_kit/theme.h"
#include "screens/help/automatic_help.h"

namespace koravel::gallery {

// The vector is a function-local static, so it is built on the first call, whichever file's
// registration object runs first. A plain global could still be unconstructed at that moment.
std::vector<GalleryPage>& registeredPages()
{
    static std::vector<GalleryPage> pages;
    return pages;
}

// Runs before main for the namespace-scope registration objects in the page files. Their order
// across files is unspecified, which is why main sorts the pages.
GalleryRegistration::GalleryRegistration(std::vector<GalleryPage> pages)
{
    for (auto& page : pages) registeredPages().push_back(std::move(page));
}

}  // namespace koravel::gallery

namespace {

// Lets timers, layouts and deferred deletes of a freshly shown page run before it is grabbed.
void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        // Returns after at most about 10 ms of work, so the elapsed time is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Deferred deletes are sent explicitly because processEvents, called outside a running
        // event loop, can leave them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor loads the platform plugin. A value already
    // set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    koravel::applyAppTheme(app);
    // Pages are drawn as they are; a first-run tour or hint would cover them.
    koravel::AutomaticHelp::setEnabled(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the app's screens to PNG files."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("Folder for the PNG files."));
    const QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Render only this page."),
                                  QStringLiteral("name"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the pages and stop."));
    parser.addOption(only);
    parser.addOption(list);
    parser.process(app);

    auto& pages = koravel::gallery::registeredPages();
    std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    if (parser.isSet(list)) {
        for (const auto& page : pages) std::printf("%s\n", qPrintable(page.name));
        return 0;
    }
    // Listing has returned by now, so it creates no folder. A relative path is taken from the
    // working directory, and mkpath also succeeds when the folder exists.
    const QString output = parser.positionalArguments().value(0, QStringLiteral("gallery-out"));
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }

    int rendered = 0;
    for (const auto& page : pages) {
        if (parser.isSet(only) && page.name != parser.value(only)) continue;
        // The page's root widget is owned here and destroyed at the end of each round, before the
        // next page is built. Whatever a page needs must therefore hang from its root or outlive
        // the loop.
        std::unique_ptr<QWidget> widget(page.build());
        widget->resize(koravel::gallery::pageWidth, koravel::gallery::pageHeight);
        widget->show();
        settle(page.settleMs);
        const QString file = QDir(output).filePath(page.name + QStringLiteral(".png"));
        if (!widget->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
        ++rendered;
    }
    // Reached when nothing is registered or when the name given to --only matches no page exactly,
    // so a misspelt name ends with exit code 1.
    if (rendered == 0) {
        std::fprintf(stderr, "no page rendered\n");
        return 1;
    }
    return 0;
}
