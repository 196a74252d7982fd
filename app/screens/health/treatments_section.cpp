/*
 * Lists one animal's treatments as cards and runs the coroutines that load, add, change and delete
 * them. Each click starts a coroutine through start(). A form closed with true and a successful
 * removal both end in _afterChange(), which loads the list again and then calls the owner's
 * callback. _load() stores the list in _treatments and _render() rebuilds the cards from it, so no
 * card is patched by hand after a change. The coroutines hold a LoadTicket and test it after a
 * co_await, before they touch the section again.
 */
#include "screens/health/treatments_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/health_operations.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/health/health_format.h"
#include "screens/health/treatment_form_screen.h"
#include "ui_kit/card.h"
#include "ui_kit/clear_layout.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/icons.h"
#include "ui_kit/page.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/pill.h"
#include "ui_kit/section_header.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

// The object names repeat from card to card, so a lookup by one of them has to start at a single
// card, not at the section.
QLabel* _plain(const QString& text, const QString& objectName, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);  // medicine names, doses and notes are the farmer's words
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

// The accessible name is separate from the visible text because the row buttons read the same on
// each card and need the treatment in their spoken name.
QPushButton* _textButton(const QString& objectName, const QString& icon, const QString& text, const QColor& color,
                         const QString& accessibleName, QWidget* parent)
{
    auto* button = new QPushButton(appIcon(icon, color), text, parent);
    button->setObjectName(objectName);
    setButtonKind(button, ButtonKind::Text);
    button->setAccessibleName(accessibleName);
    return button;
}

}  // namespace

TreatmentsSection::TreatmentsSection(ApiClient& api, QString animalId, std::function<void()> changed,
                                     QWidget* parent) :
    QWidget(parent), _api(api), _animalId(std::move(animalId)), _changed(std::move(changed))
{
    setObjectName(QStringLiteral("treatmentsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Made without a count, since the list is not known yet; _render() swaps it for a header with
    // the count.
    _header = new SectionHeader(tr("Tedaviler"));
    column->addWidget(_header);

    _states = new StateView(this);
    _states->setObjectName(QStringLiteral("treatmentStates"));
    _rows = new QWidget;
    _rowsColumn = new QVBoxLayout(_rows);
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(8);
    _states->setContent(_rows);
    column->addWidget(_states);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    _add = _textButton(QStringLiteral("treatmentAdd"), QStringLiteral("add"), tr("Tedavi Ekle"), theme::accent,
                       tr("Tedavi Ekle"), this);
    _retry = _textButton(QStringLiteral("treatmentRetry"), QStringLiteral("refresh"), tr("Yeniden dene"),
                         theme::accent, tr("Tedavileri yeniden yükle"), this);
    // _load() alone shows this button, after a failed request, and hides it when the next load
    // starts. _add stays visible in all states.
    _retry->hide();
    actions->addWidget(_add);
    actions->addWidget(_retry);
    actions->addStretch(1);
    column->addLayout(actions);

    connect(_add, &QPushButton::clicked, this, [this] { start(this, _open(std::nullopt)); });
    connect(_retry, &QPushButton::clicked, this, [this] { start(this, _load()); });
    // A QCoro task runs at once up to its first suspension, so _load() already uses _retry and
    // _states here; the call must stay after their creation.
    start(this, _load());
}

QCoro::Task<> TreatmentsSection::_load()
{
    const LoadTicket t(this, _loads);
    _retry->hide();
    _states->showBusy();
    const Outcome<QList<Treatment>> treatments = co_await attempt(_api.health().listTreatments(_animalId));
    if (!t) co_return;
    if (!treatments) {
        // Dropping the old list means _treatments has a value only if the last finished load
        // succeeded; _render() dereferences it without a check.
        _treatments.reset();
        _states->showFailure(treatments.error());
        _retry->show();
        co_return;
    }
    _treatments = *treatments;
    _render();
}

// Needs a value in _treatments, which _load() sets just before the call. An empty list gives a
// header with the count 0 and a note in place of the cards.
void TreatmentsSection::_render()
{
    // The header carries the count, so it is made again with it.
    auto* header = new SectionHeader(tr("Tedaviler"), int(_treatments->size()));
    // replaceWidget() returns the old layout item, which the caller has to delete. That does not
    // delete the old header widget, so it is hidden at once and deleted later.
    delete layout()->replaceWidget(_header, header);
    _header->hide();
    _header->deleteLater();
    _header = header;
    // Comes before the early return for an empty list, so the card of the last treatment goes too
    // once that treatment is removed.
    clearLayout(_rowsColumn);
    if (_treatments->isEmpty()) return _states->showNote(tr("Henüz tedavi kaydı yok."));
    // Read once for all rows, so that a render around midnight judges each withdrawal by the same
    // day.
    const QDate today = todayDateOnly();
    for (const Treatment& treatment : *_treatments) _rowsColumn->addWidget(_row(treatment, today));
    _states->showContent();
}

// _delete() finds the card again by its object name, treatment_ followed by the id, so a change of
// the name here must be made there too.
QWidget* TreatmentsSection::_row(const Treatment& treatment, QDate today)
{
    auto* row = new Card;
    row->setObjectName(QStringLiteral("treatment_") + treatment.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 10, 12);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(_plain(treatment.medicineName, QStringLiteral("treatmentMedicine"), TextRole::CardHeading, row),
                        1);
    QLabel* date = _plain(formatTrDate(treatment.date), QStringLiteral("treatmentDate"), TextRole::Muted, row);
    // The date keeps to one line, while the medicine beside it has the stretch and wraps in the
    // width that is left.
    date->setWordWrap(false);
    titleRow->addWidget(date, 0, Qt::AlignTop);
    texts->addLayout(titleRow);
    if (treatment.dose)
        texts->addWidget(_plain(tr("Doz: ") + *treatment.dose, QStringLiteral("treatmentDose"), TextRole::Small, row));
    if (treatment.note)
        texts->addWidget(_plain(*treatment.note, QStringLiteral("treatmentNote"), TextRole::Muted, row));
    const QStringList withdrawals = health_format::runningWithdrawals(treatment, today);
    if (!withdrawals.isEmpty()) {
        auto* pills = new QHBoxLayout;
        pills->setSpacing(8);
        for (const QString& line : withdrawals) {
            auto* pill = new Pill(line, theme::amber, 12, row);
            pill->setObjectName(QStringLiteral("treatmentWithdrawal"));
            pill->setAccessibleName(line);
            pills->addWidget(pill);
        }
        pills->addStretch(1);
        texts->addLayout(pills);
    }
    layout->addLayout(texts, 1);
    const QString name = treatment.medicineName + QStringLiteral(", ") + formatTrDate(treatment.date);
    QPushButton* edit = _textButton(QStringLiteral("treatmentEdit_") + treatment.id, QStringLiteral("edit"),
                                    tr("Düzenle"), theme::accent, name + tr(": düzenle"), row);
    QPushButton* remove = _textButton(QStringLiteral("treatmentDelete_") + treatment.id, QStringLiteral("delete"),
                                      tr("Sil"), theme::error, name + tr(": sil"), row);
    layout->addWidget(edit, 0, Qt::AlignVCenter);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    // The lambdas copy the treatment: the reference points into _treatments, which a reload
    // replaces, while a click may come at any later time.
    connect(edit, &QPushButton::clicked, this, [this, treatment] { start(this, _open(treatment)); });
    connect(remove, &QPushButton::clicked, this, [this, treatment] { start(this, _delete(treatment)); });
    return row;
}

// The parameter is a copy because a coroutine goes on after its caller has returned; a reference
// could dangle by the time the form closes. No value means a new treatment.
QCoro::Task<> TreatmentsSection::_open(std::optional<Treatment> treatment)
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    auto* form = new TreatmentFormScreen(_api, _animalId, treatment);
    const QVariant saved = co_await stack->push(form);
    if (!t) co_return;
    // An empty QVariant reads as false, so a form that closes without a result causes no reload.
    if (saved.toBool()) _afterChange();
}

QCoro::Task<> TreatmentsSection::_delete(Treatment treatment)
{
    const LoadTicket t(this);
    // Both values go into one arg() call, which fills the markers in a single pass; a medicine
    // name that itself contains %1 or %2 is therefore left as it is.
    const Confirmation question{tr("Tedavi silinsin mi?"),
                                tr("%1 tarihinde %2 ile yapılan tedavi silinecek.")
                                    .arg(formatTrDate(treatment.date), treatment.medicineName),
                                tr("Sil"), true};
    const bool accepted = co_await confirmAction(this, question);
    if (!t || !accepted) co_return;
    // Looked up after the question is answered, because a reload in the meantime may have put a
    // new card in place of the old one. QPointer turns null if the card is deleted during the
    // request.
    QPointer<QWidget> row = findChild<QWidget*>(QStringLiteral("treatment_") + treatment.id);
    if (row) row->setEnabled(false);
    const QString id = treatment.id;
    const Outcome<void> removed = co_await attempt(_api.health().deleteTreatment(id));
    if (!t) co_return;
    if (!removed) {
        // A failure brings no reload, so the same card must be made usable again; after a success
        // the reload builds new cards.
        if (row) row->setEnabled(true);
        TransientMessages::showFor(_noticeOwner(), tr("Tedavi silinemedi: ") + removed.error());
        co_return;
    }
    // Comes before _afterChange(), since _noticeOwner() walks up from this section and the
    // callback may drop it.
    TransientMessages::showFor(_noticeOwner(), tr("Tedavi silindi"));
    _afterChange();
}

void TreatmentsSection::_afterChange()
{
    // The load is started first because no member may be used once changed() has run.
    start(this, _load());
    const std::function<void()> changed = _changed;  // the detail may rebuild, and drop, this section
    if (changed) changed();
}

// Takes the nearest Page above the section, or the section itself when there is none.
QWidget* TreatmentsSection::_noticeOwner()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<Page*>(w)) return w;
    return this;
}

}  // namespace koravel
