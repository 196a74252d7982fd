#pragma once
// The "Finans" tab: the way into the four entry screens, a chosen month's figures as stat cards,
// the year's trend and the month's expense ring, the yearly card, and the export of a finance
// report from the title bar.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/finance_summary.h"
#include "export/export_flow.h"
#include "screens/finance/finance_links.h"
#include "screens/finance/finance_ui.h"
#include "ui_kit/bottom_sheet.h"

class QToolButton;

namespace koravel {

class ApiClient;
class MonthYearSelector;

class FinanceDashboardScreen : public FinancePage {
    Q_OBJECT

public:
    struct Options {
        std::function<QWidget*()> help;  // the help pages; no help button when empty
        ExportFolders folders = ExportFolders::fromSystem();
        std::function<void(const QString&)> reveal = &revealInFileManager;
        FinanceLinks links;  // handed to the milk entry and the expenses it opens
    };

    FinanceDashboardScreen(ApiClient& api, Options options, QWidget* parent = nullptr);
    explicit FinanceDashboardScreen(ApiClient& api, QWidget* parent = nullptr);

    int shownYear() const { return _year; }
    int shownMonth() const { return _month; }
    bool isExporting() const { return _exporting; }

    // The net card's label, value and colour for a net result.
    struct NetLook {
        QString label;
        QString value;
        QString icon;
        QColor color;
    };
    static NetLook netLook(const QString& netProfitLoss);
    // Loads everything the screen shows again (what a failed load's retry does).
    QCoro::Task<> reload() { return _load(); }
    // The two sheets of the export menu: which period, then which format.
    SheetMenu exportScopeMenu() const { return _scopeMenu(); }
    SheetMenu exportFormatMenu(const QString& scope) const { return _formatMenu(scope); }

private:
    // "Mart 2026 Finans Özeti" / "2026 Yıllık Kâr/Zarar"
    QString _scopeLabel(const QString& scope) const;
    // The two sheets of the export menu: the scope, then the format.
    SheetMenu _scopeMenu() const;
    SheetMenu _formatMenu(const QString& scope) const;

    QCoro::Task<> _load();
    QCoro::Task<> _openAndReload(QWidget* page);
    void _showLoadFailure(const QString& failure);
    QCoro::Task<> _openExportMenu();
    QCoro::Task<> _downloadAndShare(QString format, QString scope);
    void _selectMonth(int year, int month);

private:
    struct _DashboardData {
        MonthlySummary month;
        YearlySummary year;
    };

    void _render();
    void _renderExportControl();
    ExportRun _exportRun(const QString& format, const QString& scope);
    QWidget* _entryCards();
    QWidget* _summaryCards();
    QWidget* _charts();
    QWidget* _yearlyCard();

    ApiClient& _api;
    Options _options;
    int _year;
    int _month;
    int _loads = 0;
    bool _exporting = false;
    std::optional<_DashboardData> _data;

    QToolButton* _export;
    QWidget* _exportBusy;
    MonthYearSelector* _selector;
    QWidget* _figures;
};

}  // namespace koravel
