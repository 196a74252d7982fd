#pragma once
// A page whose body is a form saved with one button. While it saves, the button is disabled and
// says so ("Kaydediliyor…", or "Güncelleniyor…" when it updates a record); the error line under the
// fields says why the last try failed; a new record keeps one IdempotencyKey until it is saved, so a
// repeated "Kaydet" never doubles it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

#include "core/api/idempotency_key.h"
#include "ui_kit/page.h"
#include "ui_kit/service_field.h"

class QPushButton;

namespace koravel {

class ErrorLine;

class FormPage : public Page {
    Q_OBJECT
public:
    bool isSaving() const { return _saving; }
    const std::optional<QString>& formError() const { return _error; }

protected:
    // `editing`: the form changes a record that exists ("Güncelle") rather than adding one ("Kaydet").
    FormPage(const QString& title, const QString& objectName, bool editing, QWidget* parent = nullptr);

    // The error line and the save button, made where the form builds its footer (the order of
    // making is the order of the focus chain) and placed by the form's own layout.
    ErrorLine* makeErrorLine(QWidget* parent = nullptr);
    QPushButton* makeSaveButton(QWidget* parent = nullptr);
    QPushButton* saveButton() const { return _saveButton; }

    // Disables the button and switches its text; clears the error when the save starts.
    void setSaving(bool saving);
    void setFormError(std::optional<QString> error);
    // Puts the focus on `field`, the first field that is not right, and shows `error` on the error
    // line when given (a field that shows its own error passes none).
    void rejectField(QWidget* field, std::optional<QString> error = std::nullopt);

    // A failed save: `prefix` and the failure's text, the service's wire key said with the form's
    // label and the focus on that field when the service named one of `fields`.
    void showSaveFailure(const QString& prefix, const std::exception_ptr& failure, const QString& text,
                         const QList<ServiceField>& fields);

    // The key of the record being added: the same for every try of the same `body` until
    // savedNew(). A changed body gets a new key: a try that timed out may have been carried out,
    // and the service refuses a key it knows with another body.
    QString saveKey(const QByteArray& body = {});
    void savedNew() { _saveKey.saved(); }

private:
    bool _editing;
    bool _saving = false;
    std::optional<QString> _error;
    IdempotencyKey _saveKey;
    QByteArray _keyBody;
    QPushButton* _saveButton = nullptr;
    ErrorLine* _errorLine = nullptr;
};

}  // namespace koravel
