#pragma once
// Records a treatment of one animal (the medicine, the day, the dose and a note) or changes one.
// The picker lists the farm's medicines and ends with an entry that adds a medicine in place; the
// line under it says what the chosen medicine means for the milk and the slaughter. After a save
// the page closes itself with true.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "core/api/idempotency_key.h"
#include "core/models/health.h"
#include "ui_kit/form_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace koravel {

class ApiClient;
class AppDateField;
class LabeledField;

class TreatmentFormScreen : public FormPage {
    Q_OBJECT

public:
    // `treatment`: the one to change; none adds a treatment to `animalId`.
    TreatmentFormScreen(ApiClient& api, QString animalId, std::optional<Treatment> treatment,
                        QWidget* parent = nullptr);

    bool isEditMode() const { return _treatment.has_value(); }
    // The medicine chosen now, if any.
    std::optional<Medicine> chosenMedicine() const;

private:
    QCoro::Task<> _loadMedicines();
    QCoro::Task<> _addMedicine();
    QCoro::Task<> _submit();
    void _fillPicker(const QString& selectId);
    void _showMeaning();
    bool _check();

    ApiClient& _api;
    QString _animalId;
    std::optional<Treatment> _treatment;

    QList<Medicine> _medicines;
    int _chosen = -1;                          // the picker's medicine before the add entry was picked
    bool _addingMedicine = false;
    IdempotencyKey _medicineKey;               // of the medicine being added in place
    std::optional<MedicineInput> _medicineTried;  // typed for it; shown again in the next dialog

    QComboBox* _medicine;
    LabeledField* _medicineField;
    QLabel* _meaning;
    AppDateField* _date;
    QLineEdit* _dose;
    LabeledField* _doseField;
    QPlainTextEdit* _note;
    LabeledField* _noteField;
};

}  // namespace koravel
