#pragma once
// Records that a vaccine or vitamin was given to one animal on a date, or corrects the date of
// such a record. VaccineRecordFormScreen and VitaminRecordFormScreen give it the texts and
// operations of their kind. After a save it starts the reminder upkeep and closes its page.
#include <QCoro/QCoroTask>
#include <QDate>
#include <functional>
#include <optional>

#include "core/api/idempotency_key.h"
#include "core/models/animal.h"
#include "core/models/care.h"
#include "ui_kit/form_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace koravel {

class ErrorLine;

class ApiClient;
class AppDateField;

struct CareRecordFormConfig {
    QString title;                                       // "Aşı Kaydı Ekle" / "Aşı Kaydını Düzenle"
    QString typeLabel;                                   // "Aşı Türü"
    QString noTypesText;                                 // "Önce bir aşı türü tanımlamalısınız" (creation)
    std::function<QCoro::Task<QList<CareType>>()> load;  // creation
    // creation; the key stays the same for every attempt at one record (core/api/idempotency_key.h)
    std::function<QCoro::Task<>(QString typeId, QString givenDate, QString idempotencyKey)> create;
    std::function<QCoro::Task<>(QString givenDate)> update;  // edit: set exactly then
    std::function<QCoro::Task<>()> remove;                   // edit: deletes the record (and its reminders)
    QString removeQuestion;                                  // edit: "Bu aşı kaydı silinsin mi? …"
    QString typeName;                                        // edit: the record's type, shown and not changeable
    std::optional<QDate> initialDate;                        // edit: the record's date
};

class CareRecordFormScreen : public FormPage {
    Q_OBJECT

public:
    CareRecordFormScreen(ApiClient& api, CareRecordFormConfig config, QWidget* parent = nullptr);

    bool isEditMode() const { return bool(_config.update); }

private:
    QCoro::Task<> _loadTypes();
    QCoro::Task<> _submit();
    QCoro::Task<> _remove();

private:
    void _render();

    ApiClient& _api;
    CareRecordFormConfig _config;

    bool _typesPending = false;
    std::optional<QString> _typesError;
    QList<CareType> _types;

    QComboBox* _typeCombo = nullptr;
    QLineEdit* _typeName = nullptr;
    AppDateField* _date;
};

class VaccineRecordFormScreen : public CareRecordFormScreen {
    Q_OBJECT

public:
    VaccineRecordFormScreen(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record,
                            QWidget* parent = nullptr);
};

class VitaminRecordFormScreen : public CareRecordFormScreen {
    Q_OBJECT

public:
    VitaminRecordFormScreen(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record,
                            QWidget* parent = nullptr);
};

}  // namespace koravel
