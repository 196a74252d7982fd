#pragma once
// The "Raporlar" destination: the breeding animals' report cards (age, sex, calvings), page by
// page as the list is scrolled, a search by animal or ear tag number, an animal's detail opened
// over it, and the export of the (searched) report as a PDF or a spreadsheet from the title bar.
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "export/export_flow.h"
#include "screens/reports/report_list_state.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/page.h"

class QLineEdit;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace koravel {

class ExportControl;

class ApiClient;
class SearchField;
class SectionHeader;

class ReportScreen : public Page {
    Q_OBJECT

public:
    static constexpr int loadMoreThreshold = 200;  // pixels before the end that ask for the next page

    struct Options {
        // An animal's detail, opened from its card; `onChanged` runs when the animal is edited
        // there. Empty: the cards open nothing.
        std::function<QWidget*(QString animalId, std::function<void()> onChanged)> animalDetail;
        ExportFolders folders = ExportFolders::fromSystem();
        std::function<void(const QString&)> reveal = &revealInFileManager;
    };

    ReportScreen(ApiClient& api, Options options, QWidget* parent = nullptr);
    explicit ReportScreen(ApiClient& api, QWidget* parent = nullptr);

    const ReportListState& state() const { return _state; }
    bool isExporting() const { return _exporting; }
    QScrollArea* listArea() const { return _list; }

    // The first page anew (pull to refresh, F5, the search, the clear button, the retry).
    void reload() { _loadFirstPage(); }
    // The export flow with `format` ("pdf" or "xlsx"), as the menu's entries start it.
    QCoro::Task<> exportAs(QString format) { return _export(std::move(format)); }
    // The export menu ("Raporu Dışa Aktar": PDF, Excel).
    static SheetMenu exportMenu();
    // A card's second line: "5 yaş • Dişi • 2 buzağı" ("Yaş bilinmiyor" without an age).
    static QString cardLine(const AnimalReport& report);

private:
    QCoro::Task<> _loadFirstPage();
    QCoro::Task<> _loadMore();
    QCoro::Task<> _export(QString format);
    QCoro::Task<> _openDetail(QString id);
    ExportRun _exportRun(const QString& format);
    // The animal's detail; `changed` is set when it edits the animal.
    QWidget* _detailScreen(const QString& id, std::shared_ptr<bool> changed);
    void _maybeLoadMore();
    void _render();
    void _showListArea(QWidget* page);
    void _appendCards(qsizetype from);
    QWidget* _buildSearch();

    ApiClient& _api;
    Options _options;
    ReportListState _state;
    bool _exporting = false;

    ExportControl* _exportControl;
    SearchField* _search;
    SectionHeader* _header = nullptr;
    qint64 _headerTotal = 0;  // the count the header shows (0: no header)
    QVBoxLayout* _headerHolder;
    QStackedWidget* _listStates;
    QWidget* _busy;
    QWidget* _stateHolder = nullptr;  // the error or empty view shown now
    QScrollArea* _list;
    QVBoxLayout* _cards;
    QWidget* _moreRow;
    qsizetype _shownCards = 0;
};

}  // namespace koravel
