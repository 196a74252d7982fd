/*
 * Runs the save cycle of a form: the button's state, the error line and the key sent with a new
 * record. makeErrorLine() and makeSaveButton() have to run first, because setSaving() and
 * setFormError() use their pointers unchecked. A failed try goes through showSaveFailure(), which
 * ends in the error line and moves the focus when the failure names a field.
 */
#include "ui_kit/form_page.h"

#include <QPushButton>

#include "ui_kit/error_line.h"
#include "ui_kit/theme.h"

namespace koravel {

FormPage::FormPage(const QString& title, const QString& objectName, bool editing, QWidget* parent) :
    Page(title, objectName, parent), _editing(editing)
{
}

ErrorLine* FormPage::makeErrorLine(QWidget* parent)
{
    _errorLine = new ErrorLine(QStringLiteral("formError"), parent);
    return _errorLine;
}

QPushButton* FormPage::makeSaveButton(QWidget* parent)
{
    _saveButton = new QPushButton(_editing ? tr("Güncelle") : tr("Kaydet"), parent);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    setButtonKind(_saveButton, ButtonKind::Filled);
    _saveButton->setMinimumWidth(140);
    return _saveButton;
}

void FormPage::setSaving(bool saving)
{
    _saving = saving;
    // Only the start of a save clears the error; setSaving(false) keeps whatever text the failure
    // put there.
    if (saving) setFormError(std::nullopt);
    _saveButton->setEnabled(!saving);
    if (saving)
        _saveButton->setText(_editing ? tr("Güncelleniyor…") : tr("Kaydediliyor…"));
    else
        _saveButton->setText(_editing ? tr("Güncelle") : tr("Kaydet"));
}

void FormPage::setFormError(std::optional<QString> error)
{
    _error = std::move(error);
    _errorLine->setError(_error);
}

QString FormPage::saveKey(const QByteArray& body)
{
    if (_editing) return {};
    // For bodies A, A, B the second call keeps the key and the third drops it through saved()
    // first.
    if (body != _keyBody) _saveKey.saved();  // another body: another request
    _keyBody = body;
    return _saveKey.value();
}

void FormPage::showSaveFailure(const QString& prefix, const std::exception_ptr& failure, const QString& text,
                               const QList<ServiceField>& fields)
{
    const LabelledFailure labelled = labelServiceFailure(failure, text, fields);
    if (labelled.field)
        rejectField(labelled.field, prefix + labelled.text);
    else
        setFormError(prefix + labelled.text);
}

void FormPage::rejectField(QWidget* field, std::optional<QString> error)
{
    // Without an error the line keeps its present text; passing none does not clear it.
    if (error) setFormError(std::move(error));
    if (field) field->setFocus(Qt::OtherFocusReason);
}

}  // namespace koravel
