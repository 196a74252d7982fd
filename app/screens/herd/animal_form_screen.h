#pragma once
// Adds a new animal or edits one: numbers, birth date, sex, purpose, magnet, status. The checks run
// when "Kaydet" is pressed; a successful save closes the page, a failed one keeps every input.
#include <functional>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/animal.h"
#include "ui_kit/form_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace koravel {

class ApiClient;
class AppDateField;
class LabeledField;

class AnimalFormScreen : public FormPage {
    Q_OBJECT

public:
    // Without an animal the form creates one; with one it edits that animal.
    AnimalFormScreen(ApiClient& api, std::optional<Animal> animal, QWidget* parent = nullptr);

    bool isEditMode() const { return _animal.has_value(); }
    std::optional<QString> errorText() const { return formError(); }

    // The default purpose entry's label for a gender code: "Varsayılan (Besi)" for a male animal,
    // "Varsayılan (Damızlık)" otherwise.
    static QString defaultPurposeLabel(const std::optional<QString>& gender);

    // The clock of the "not after today" checks, read at each check (tests set it).
    void setToday(std::function<QDate()> today) { _today = std::move(today); }

private:
    // Runs the checks and, when they pass, sends the animal.
    QCoro::Task<> _submit();

signals:
    void saved();

private:
    QWidget* _buildFields();
    void _fill(const Animal& animal);
    void _updateDependentFields();
    bool _check();
    AnimalInput _input() const;
    std::optional<QString> _selectedGender() const;
    QCoro::Task<> _chooseMother();
    QCoro::Task<> _loadMotherLabel(QString motherId);
    void _showMother();

    ApiClient& _api;
    std::optional<Animal> _animal;
    std::function<QDate()> _today;

    QLineEdit* _number = nullptr;
    QLineEdit* _earTag = nullptr;
    QLineEdit* _farmNo = nullptr;
    LabeledField* _numberField = nullptr;
    LabeledField* _earTagField = nullptr;
    AppDateField* _birthDate = nullptr;
    QComboBox* _gender = nullptr;
    QComboBox* _purpose = nullptr;
    QCheckBox* _magnet = nullptr;
    AppDateField* _magnetDate = nullptr;
    QComboBox* _status = nullptr;
    AppDateField* _statusDate = nullptr;
    QPushButton* _motherButton = nullptr;
    QToolButton* _motherClear = nullptr;
    std::optional<QString> _motherId;
    QString _motherLabel;
};

}  // namespace koravel
