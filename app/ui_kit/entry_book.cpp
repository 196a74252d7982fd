/*
 * Keeps the state of a form and its list: which entry is edited, whether a save runs and which
 * rows are being removed. The buttons are redrawn from that state by _render after each change to
 * the editing or saving part. A save is a pair of calls, beginSave before the request and endSave
 * with its outcome, while remove runs its whole flow as one coroutine. Busy ids are kept apart
 * from the row widgets, so they outlast a redraw of the list.
 */
#include "ui_kit/entry_book.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/load_ticket.h"
#include "ui_kit/clear_layout.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

EntryBook::EntryBook(QWidget* screen, const QString& addText, const Names& names) :
    QObject(screen), _screen(screen), _addText(addText)
{
    _save = new QPushButton;
    _save->setObjectName(names.save);
    setButtonKind(_save, ButtonKind::Filled);
    connect(_save, &QPushButton::clicked, this, &EntryBook::submitRequested);
    if (names.cancel.isEmpty()) {
        // Without a cancel name _buttons is the save button itself and _cancel stays null, which
        // _render checks for.
        _buttons = _save;
    } else {
        _cancel = new QPushButton(tr("Vazgeç"));
        _cancel->setObjectName(names.cancel);
        setButtonKind(_cancel, ButtonKind::Outlined);
        connect(_cancel, &QPushButton::clicked, this, &EntryBook::cancelEdit);
        _buttons = new QWidget;
        auto* row = new QHBoxLayout(_buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(_save, 1);
        row->addWidget(_cancel);
    }

    _list = new QWidget;
    _list->setObjectName(names.list);
    auto* column = new QVBoxLayout(_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _render();
}

void EntryBook::submitOnEnter(std::initializer_list<QLineEdit*> inputs)
{
    for (QLineEdit* input : inputs)
        connect(input, &QLineEdit::returnPressed, this, [this] {
            // Enter does not go through the button, so without this check it could submit again
            // during a save.
            if (_save->isEnabled()) emit submitRequested();
        });
}

void EntryBook::reload()
{
    if (_load) start(_screen, _load());
}

void EntryBook::clearRows()
{
    clearLayout(_list->layout());
    _rows.clear();
}

void EntryBook::addRow(QWidget* row) { _list->layout()->addWidget(row); }

void EntryBook::addEmptyNote(const QString& text, const QString& objectName)
{
    auto* none = new QLabel;
    none->setTextFormat(Qt::PlainText);
    none->setText(text);
    none->setWordWrap(true);
    none->setObjectName(objectName);
    none->setAlignment(Qt::AlignCenter);
    setTextRole(none, TextRole::Muted);
    addRow(none);
}

void EntryBook::trackRow(const QString& id, QWidget* row)
{
    _rows.insert(id, row);
    // A list drawn again while a removal runs keeps that row disabled.
    if (_busy.contains(id)) row->setEnabled(false);
}

void EntryBook::edit(const QString& id)
{
    _saveKey.saved();  // whatever is typed next changes this entry, not the one being added
    _editingId = id;
    _render();
}

void EntryBook::cancelEdit()
{
    _saveKey.saved();
    _editingId.clear();
    // The id is cleared first, so a slot that asks isEditing() already gets false.
    emit editCancelled();
    _render();
}

QString EntryBook::beginSave(const QByteArray& body)
{
    _saving = true;
    // Noted at the start because edit() can change the id while the save runs, and endSave decides
    // about the key by what was begun.
    _savingNew = _editingId.isEmpty();
    _render();
    if (!_savingNew) return {};
    // Only the last body is remembered: sending A again after a failure reuses its key, while A,
    // B, A takes a new key at each change.
    if (body != _keyBody) _saveKey.saved();  // another body: another request
    _keyBody = body;
    return _saveKey.value();
}

bool EntryBook::endSave(const Outcome<void>& saved, const QList<ServiceField>& fields)
{
    _saving = false;
    if (!saved) {
        // The editing id and the key stay as they are, so another try repeats the same kind of
        // save.
        _render();
        const LabelledFailure labelled = labelServiceFailure(saved.exception(), saved.error(), fields);
        if (labelled.field) labelled.field->setFocus(Qt::OtherFocusReason);
        TransientMessages::showFor(_screen, tr("Kaydedilemedi: ") + labelled.text);
        return false;
    }
    if (_savingNew) _saveKey.saved();
    _editingId.clear();
    _render();
    return true;
}

QCoro::Task<> EntryBook::remove(Removal removal, std::function<QCoro::Task<>()> call)
{
    // The screen, and the book it owns, can be deleted during a wait, so the ticket is tested
    // after each co_await before any member is touched.
    const LoadTicket t(this);
    if (_busy.contains(removal.id)) co_return;
    bool yes = true;
    if (removal.question) yes = co_await confirmAction(_screen, *removal.question);
    if (!t || !yes) co_return;
    _setBusy(removal.id, true);
    const Outcome<void> done = co_await attempt(call());
    if (!t) co_return;
    // Done before the outcome is looked at, so that a failed removal leaves the row usable for
    // another try.
    _setBusy(removal.id, false);
    if (!done) co_return TransientMessages::showFor(_screen, tr("Silinemedi: ") + done.error());
    if (!removal.doneText.isEmpty()) TransientMessages::showFor(_screen, removal.doneText);
    if (_editingId == removal.id) cancelEdit();
    reload();
}

void EntryBook::_render()
{
    _save->setText(isEditing() ? tr("Güncelle") : _addText);
    _save->setEnabled(!_saving);
    if (!_cancel) return;
    _cancel->setVisible(isEditing());
    _cancel->setEnabled(!_saving);
}

void EntryBook::_setBusy(const QString& id, bool busy)
{
    if (busy)
        _busy.insert(id);
    else
        _busy.remove(id);
    // Looked up only now because the list may have been redrawn meanwhile: this finds the new row,
    // or null if there is none.
    if (QWidget* row = _rows.value(id)) row->setEnabled(!busy);
}

}  // namespace koravel
