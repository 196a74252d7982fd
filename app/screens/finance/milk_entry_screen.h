#pragma once
// The day's milk: the entry form with a live economics preview, and below it a chosen month's
// totals, economics and day records (each can be opened, edited or deleted).
#include <QCoro/QCoroTask>
#include <QList>
#include <QTimer>
#include <functional>
#include <chrono>
#include <optional>

#include "core/models/finance_milk.h"
#include "screens/finance/finance_ui.h"

class QLabel;
class QLineEdit;

namespace koravel {

class ApiClient;
class AppDateField;
class BottomSheet;
class EntryBook;
class LabeledField;
class MonthYearSelector;

class MilkEntryScreen : public FinancePage {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultPreviewDelay{400};

    explicit MilkEntryScreen(ApiClient& api, QWidget* parent = nullptr,
                             std::chrono::milliseconds previewDelay = defaultPreviewDelay);

    int shownYear() const { return _year; }
    int shownMonth() const { return _month; }
    const std::optional<MilkEconomics>& preview() const { return _preview; }
    bool previewBusy() const { return _previewBusy; }
    int previewSequence() const { return _previewSequence; }
    QString editingLabel() const;
    bool priceTouched() const { return _priceTouched; }

    // What the month picker and "Kaydet" do.
    void selectMonth(int year, int month) { _selectMonth(year, month); }
    QCoro::Task<> submit() { return _submit(); }
    // What the edit action of a record row does.
    void editRecord(const MilkYield& record) { _edit(record); }

    // The page that lists the animals whose milk is in withdrawal, opened from the warning above the
    // form; without it the warning has no button.
    void setWithdrawalList(std::function<QWidget*()> open);
    // "İçe Aktar" in the title bar: milk days from a spreadsheet; the month is read anew afterwards.
    void setImportPage(std::function<QWidget*()> open);
    qint64 milkWithdrawalCount() const { return _withdrawalCount; }

    // The day view: the record's economics on the bottom sheet.
    static BottomSheet* daySheet(const MilkYield& record, QWidget* parent);

private:
    QCoro::Task<> _load();
    QCoro::Task<> _loadWithdrawal();
    QCoro::Task<> _openWithdrawalList();
    QCoro::Task<> _fetchPreview();
    QCoro::Task<> _submit();
    void _delete(const MilkYield& record);
    QCoro::Task<> _openDay(MilkYield record);
    void _edit(const MilkYield& record);
    void _selectMonth(int year, int month);

private:
    // The month's data, asked one after the other and shown together.
    struct _MilkYieldData {
        MonthlyMilkTotal total;
        QList<MilkYield> records;
    };

    void _schedulePreview();
    bool _validate();
    void _renderPreview();
    void _renderBanner();
    void _showLoadFailure(const QString& failure);
    void _renderMonth();
    QWidget* _recordRow(const MilkYield& record);

    ApiClient& _api;
    int _year;
    int _month;
    int _loads = 0;
    std::optional<_MilkYieldData> _data;
    QString _editingRecord;  // the id of the record in the form while the book is editing
    bool _priceTouched = false;
    std::optional<MilkEconomics> _preview;
    bool _previewBusy = false;
    int _previewSequence = 0;
    QTimer _previewTimer;

    QWidget* _banner;
    QLabel* _bannerTitle;
    QWidget* _withdrawal;
    QLabel* _withdrawalText;
    QPushButton* _withdrawalOpen;
    std::function<QWidget*()> _withdrawalList;
    qint64 _withdrawalCount = 0;
    AppDateField* _date;
    QLineEdit* _liters;
    QLineEdit* _price;
    QLineEdit* _fat;
    QLineEdit* _protein;
    QLineEdit* _count;
    QLineEdit* _note;
    LabeledField* _litersField;
    LabeledField* _priceField;
    LabeledField* _fatField;
    LabeledField* _proteinField;
    LabeledField* _countField;
    QWidget* _previewHolder;
    EntryBook* _book;
    MonthYearSelector* _selector;
};

}  // namespace koravel
