#pragma once
// The four fields of a medicine (name, unit, milk and slaughter withdrawal days), shared by the
// medicine list's form and the treatment form's in-place addition, and the dialog of the latter.
#include "ui_kit/service_field.h"
#include <QList>
#include <QWidget>
#include <optional>

#include "core/models/health.h"
#include "ui_kit/form_dialog.h"

class QLineEdit;

namespace koravel {

class LabeledField;

class MedicineFields : public QWidget {
    Q_OBJECT
public:
    // The inputs are named <prefix>Name, <prefix>Unit, <prefix>MilkDays, <prefix>MeatDays.
    explicit MedicineFields(const QString& prefix, QWidget* parent = nullptr);

    // What is typed, when every field is right; otherwise each wrong field shows why, the focus goes
    // to the first of them and there is no input.
    std::optional<MedicineInput> check();
    void fill(const MedicineInput& input);
    void fill(const Medicine& medicine);
    void clear();

    QList<QLineEdit*> inputs() const;
    QLineEdit* nameInput() const { return _name; }
    // The service's keys of the four fields, with their labels (a refused one is named by its label).
    QList<ServiceField> serviceFields() const;

private:
    QLineEdit* _name;
    QLineEdit* _unit;
    QLineEdit* _milk;
    QLineEdit* _meat;
    LabeledField* _nameField;
    LabeledField* _unitField;
    LabeledField* _milkField;
    LabeledField* _meatField;
};

// "Yeni İlaç": the medicine fields, "Vazgeç" and "Ekle"; "Ekle" closes it only once the fields are
// right.
class MedicineDialog : public FormDialog {
    Q_OBJECT
public:
    explicit MedicineDialog(QWidget* parent = nullptr);

    MedicineFields* fields() const { return _fields; }
    // What was accepted; none before.
    std::optional<MedicineInput> input() const { return _input; }

public slots:
    void accept() override;

private:
    MedicineFields* _fields;
    std::optional<MedicineInput> _input;
};

}  // namespace koravel
