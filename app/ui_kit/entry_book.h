#pragma once
// A list of entries under a form that adds one or, after "Düzenle" on a row, changes that one: the
// save button says what it will do ("Güncelle" while an entry is edited, with "Vazgeç" beside it),
// stays disabled while a save runs and keeps one IdempotencyKey for the entry being added, so a
// repeated save never doubles it. A row is removed after the farmer confirms (where the screen asks),
// the row disabled while its removal runs; after a change the screen's load runs again.
//
// The screen keeps its fields, builds its rows and loads its data; the book keeps the editor's
// state, the rows it shows and the removal flow.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

#include "core/api/idempotency_key.h"
#include "ui_kit/service_field.h"
#include "core/attempt.h"
#include "ui_kit/confirm_dialog.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace koravel {

class EntryBook : public QObject {
    Q_OBJECT
public:
    struct Names {
        QString save;    // the save button
        QString cancel;  // "Vazgeç" beside it; empty: the screen offers its own way out of editing
        QString list;    // the widget that holds the rows
    };
    // `screen` owns the book and hears its messages; `addText` is the save button's text while no
    // entry is being edited.
    EntryBook(QWidget* screen, const QString& addText, const Names& names);

    QPushButton* saveButton() const { return _save; }
    QPushButton* cancelButton() const { return _cancel; }
    // The save button and "Vazgeç" in one row (without a cancel name: the save button alone).
    QWidget* buttons() const { return _buttons; }
    // The column the rows go into.
    QWidget* list() const { return _list; }

    // Enter in any of `inputs` saves, as the button does, while the button is enabled.
    void submitOnEnter(std::initializer_list<QLineEdit*> inputs);
    // The screen's load, run again after a removal (and by reload()).
    void setReload(std::function<QCoro::Task<>()> load) { _load = std::move(load); }
    void reload();

    // The rows: all of them go at once, then the screen adds the new ones.
    void clearRows();
    void addRow(QWidget* row);
    // The line that stands in for an empty list, centred and muted.
    void addEmptyNote(const QString& text, const QString& objectName);
    // `row` is the widget that is disabled while entry `id` is being removed (a row may sit inside
    // another row: a debt's movement inside the debt's card).
    void trackRow(const QString& id, QWidget* row);
    bool isRowBusy(const QString& id) const { return _busy.contains(id); }

    // The entry being edited (the screen's own key for it), empty while a new entry is typed.
    QString editingId() const { return _editingId; }
    bool isEditing() const { return !_editingId.isEmpty(); }
    // Whatever is typed next changes entry `id`; the key of an unsaved new entry is given up.
    void edit(const QString& id);
    // Back to adding a new entry; editCancelled() lets the screen clear its fields.
    void cancelEdit();

    bool isSaving() const { return _saving; }
    // Starts a save: the buttons disabled; gives the key of the entry being added (the same for
    // every try until it is saved), empty when an entry is edited.
    // A changed `body` gets a new key: a try that timed out may have been carried out, and the
    // service refuses a key it knows with another body.
    QString beginSave(const QByteArray& body = {});
    // Ends the save begun last. A failure says "Kaydedilemedi: …" (a field the service refused said
    // with the form's label and focused, when it is one of `fields`) and leaves the form as it was;
    // a success gives up the key and the editing (the screen clears what it clears) and gives true.
    bool endSave(const Outcome<void>& saved, const QList<ServiceField>& fields = {});

    struct Removal {
        QString id;
        std::optional<Confirmation> question;  // none: removed at once
        QString doneText;                      // the notice once removed; empty: none
    };
    // Removes an entry with `call` (made only once the farmer has said yes); a failure says
    // "Silinemedi: …". Once removed, an edit of that entry ends and the list reloads.
    QCoro::Task<> remove(Removal removal, std::function<QCoro::Task<>()> call);

signals:
    void submitRequested();
    void editCancelled();

private:
    void _render();
    void _setBusy(const QString& id, bool busy);

    QWidget* _screen;
    QString _addText;
    QPushButton* _save;
    QPushButton* _cancel = nullptr;
    QWidget* _buttons;
    QWidget* _list;
    std::function<QCoro::Task<>()> _load;
    QString _editingId;
    bool _saving = false;
    bool _savingNew = false;
    IdempotencyKey _saveKey;
    QByteArray _keyBody;  // the body the key was last given for
    QHash<QString, QPointer<QWidget>> _rows;
    QSet<QString> _busy;
};

}  // namespace koravel
