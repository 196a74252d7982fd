#pragma once
// Creates and edits a reproductive event (an insemination or a birth) of one animal. A birth can
// register its calf as a new animal whose mother is this one, once per event. After a save it
// starts the reminder upkeep and closes its page.
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/idempotency_key.h"
#include "core/models/animal.h"
#include "ui_kit/form_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace koravel {

class ErrorLine;

class ApiClient;
class AppDateField;

class ReproductiveEventFormScreen : public FormPage {
    Q_OBJECT

public:
    ReproductiveEventFormScreen(ApiClient& api, QString animalId, std::optional<ReproductiveEventSummary> event,
                                QWidget* parent = nullptr);

    bool isEditMode() const { return _event.has_value(); }
    QString eventType() const;
    // A birth's calf can be registered when the event is new or its calf was never registered.
    bool canRegisterCalf() const;

    // The drop-downs the screen hints point at.
    QComboBox* eventTypeField() const { return _eventType; }
    QComboBox* confirmedField() const { return _confirmed; }

    // Each word's first letter in capitals (Turkish rules), the rest as typed.
    static QString capitaliseWords(const QString& text);

    static QString kScreenHintKey() { return QStringLiteral("reproduction_form"); }

private:
    QCoro::Task<> _submit();
    // Asks, then deletes the event; a birth that registered a calf also asks whether the calf goes.
    QCoro::Task<> _remove();

private:
    void _render();

    ApiClient& _api;
    QString _animalId;
    std::optional<ReproductiveEventSummary> _event;

    QComboBox* _eventType;
    AppDateField* _date;
    QWidget* _inseminationPart;
    QComboBox* _confirmed;
    QLineEdit* _breed;
    QWidget* _birthPart;
    QComboBox* _calfGender;
    QWidget* _registerPart;
    QCheckBox* _registerCalf;
    QWidget* _calfFields;
    QLineEdit* _calfAnimalNo;
    QLineEdit* _calfEarTagNo;
};

}  // namespace koravel
