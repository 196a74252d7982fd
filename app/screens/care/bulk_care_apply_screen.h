#pragma once
// One vaccine or vitamin application for a whole group of animals. Before applying, a dry run
// counts the group and the count is shown; the button stays off when the group is empty.
// BulkVaccineApplyScreen and BulkVitaminApplyScreen give it the texts and operations of their kind.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/care.h"
#include "ui_kit/page.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace koravel {

class ErrorLine;

class ApiClient;
class AppDateField;

struct BulkCareApplyConfig {
    QString title;      // "Toplu Aşı Uygulama"
    QString kindLabel;  // "Aşı"
    std::function<QCoro::Task<QList<CareType>>()> load;
    std::function<QCoro::Task<BulkApplyResult>(QString typeId, QString givenDate, QString target, bool dryRun)> apply;
};

class BulkCareApplyScreen : public Page {
    Q_OBJECT

public:
    BulkCareApplyScreen(ApiClient& api, BulkCareApplyConfig config, QWidget* parent = nullptr);

    // "18 hayvana uygulandı, 7 hayvan atlandı (zaten kayıtlı)."
    static QString resultLine(const BulkApplyResult& result);

private:
    QCoro::Task<> _loadTypes();
    QCoro::Task<> _preview();
    QCoro::Task<> _apply();

private:
    void _render();
    void _onTypesArrived();

    ApiClient& _api;
    BulkCareApplyConfig _config;

    bool _typesPending = true;
    std::optional<QString> _typesError;
    QList<CareType> _types;
    std::optional<QString> _typeId;
    QString _target = QStringLiteral("ALL");
    std::optional<qint64> _previewCount;
    bool _previewing = false;
    int _previewGeneration = 0;  // a newer preview makes an older answer stale
    bool _submitting = false;
    std::optional<QString> _error;
    std::optional<BulkApplyResult> _result;

    QComboBox* _typeCombo;
    AppDateField* _date;
    QComboBox* _targetCombo;
    QLabel* _note;
    ErrorLine* _errorLine;
    QWidget* _resultRow;
    QLabel* _resultText;
    QPushButton* _applyButton;
};

class BulkVaccineApplyScreen : public BulkCareApplyScreen {
    Q_OBJECT

public:
    explicit BulkVaccineApplyScreen(ApiClient& api, QWidget* parent = nullptr);
};

class BulkVitaminApplyScreen : public BulkCareApplyScreen {
    Q_OBJECT

public:
    explicit BulkVitaminApplyScreen(ApiClient& api, QWidget* parent = nullptr);
};

}  // namespace koravel
