#pragma once
// Adds a new animal or edits one: numbers, birth date, sex, purpose, magnet, status. The checks run
// when "Kaydet" is pressed; a successful save closes the page, a failed one keeps every input.
#include <functional>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/idempotency_key.h"
#include "core/models/animal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace koravel {

class ApiClient;
class AppDateField;
class LabeledField;
class ScreenTitleBar;

class AnimalFormScreen : public QWidget {
    Q_OBJECT

public:
    // Without an animal the form creates one; with one it edits that animal.
    AnimalFormScreen(ApiClient& api, std::optional<Animal> animal, QWidget* parent = nullptr);

    bool isEditMode() const { return _animal.has_value(); }
    bool isSaving() const { return _saving; }
    std::optional<QString> errorText() const { return _error; }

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
    void _setSaving(bool saving);
    void _setError(std::optional<QString> error);
    std::optional<QString> _selectedGender() const;

    ApiClient* _api;
    std::optional<Animal> _animal;
    bool _saving = false;
    std::function<QDate()> _today;
    IdempotencyKey _saveKey;  // one per animal being added, kept until it is saved
    std::optional<QString> _error;

    ScreenTitleBar* _titleBar;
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
    QLabel* _errorLine = nullptr;
    QPushButton* _save = nullptr;
};

}  // namespace koravel
