#pragma once
// The "Verimlilik" destination: today's action lists (heat watch, pregnancy check, dry-off, calving,
// not inseminated, repeat breeders), each row opening the animal; the chosen year's figures against
// their targets and its inseminations and births month by month; the export of both as a PDF or a
// spreadsheet from the title bar.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/fertility.h"
#include "export/export_flow.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/page.h"

class QToolButton;
class QChartView;

namespace koravel {

class ExportControl;

class ApiClient;
class StateView;
class YearSelector;

class FertilityScreen : public Page {
    Q_OBJECT

public:
    struct Options {
        // An animal's detail, opened from its row; `onChanged` runs when the animal is edited
        // there. Empty: the rows open nothing.
        std::function<QWidget*(QString animalId, std::function<void()> onChanged)> animalDetail;
        ExportFolders folders = ExportFolders::fromSystem();
        std::function<void(const QString&)> reveal = &revealInFileManager;
        int currentYear = 0;  // the newest year offered; 0: the local clock's
    };

    FertilityScreen(ApiClient& api, Options options, QWidget* parent = nullptr);
    explicit FertilityScreen(ApiClient& api, QWidget* parent = nullptr);

    // Both parts anew ("Yenile", F5, the retry, an animal changed on its detail).
    void reload();
    // The year's figures of `year`; the lists stay.
    void selectYear(int year);
    int year() const { return _year; }
    bool isLoading() const { return _pageLoading || _yearLoading; }
    bool isExporting() const { return _exporting; }
    const std::optional<FertilityActions>& actions() const { return _actions; }
    const std::optional<FertilitySummary>& summary() const { return _summary; }
    // The export flow with `format` ("pdf" or "xlsx"), as the menu's entries start it.
    QCoro::Task<> exportAs(QString format) { return _export(std::move(format)); }
    // "Verimliliği Dışa Aktar": PDF, Excel.
    static SheetMenu exportMenu();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _loadYear();
    QCoro::Task<> _export(QString format);
    QCoro::Task<> _openAnimal(QString animalId);
    ExportRun _exportRun(const QString& format);
    void _showPage();
    void _showFigures();
    void _showFiguresFailure(const QString& failure);
    QWidget* _buildLists();
    QWidget* _buildList(FertilityList list);
    QWidget* _buildFigures();

    ApiClient& _api;
    Options _options;
    int _year;
    int _loads = 0;  // the page's and the year's loads: the newest one wins
    bool _pageLoading = false;
    bool _yearLoading = false;
    bool _exporting = false;
    std::optional<FertilityActions> _actions;
    std::optional<FertilitySummary> _summary;

    ExportControl* _exportControl;
    YearSelector* _selector = nullptr;
    StateView* _figures = nullptr;  // the year's part, with its own loading and failure
};

}  // namespace koravel
