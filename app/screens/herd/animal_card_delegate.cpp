/*
 * Paints the rows of the animal list: cards, a spinner row, and a footer for which it only
 * reserves the height. sizeHint() and _paintCard() both ask withdrawalPills() for today's pills,
 * and the height reserved must match the height drawn, so a change to one needs the same change in
 * the other. A card is laid out from its edges inwards: ear tag left, chevron and status pill
 * right, and the text gets what remains.
 */
#include "screens/herd/animal_card_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "core/dates.h"
#include "screens/herd/animal_list_model.h"
#include "screens/herd/withdrawal_pills.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/ear_tag_badge.h"
#include "ui_kit/icons.h"
#include "ui_kit/pill.h"
#include "ui_kit/status_pill.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {
constexpr int sideMargin = 16;
constexpr int padding = 14;
constexpr qreal radius = 14;
}  // namespace

AnimalCardDelegate::AnimalCardDelegate(QObject* parent) :
    QStyledItemDelegate(parent), _female(appIcon(QStringLiteral("female"), theme::mutedText)),
    _male(appIcon(QStringLiteral("male"), theme::mutedText)),
    _unknown(appIcon(QStringLiteral("question_mark"), theme::mutedText)),
    _chevronMuted(appIcon(QStringLiteral("chevron_right"), theme::mutedText)),
    _chevronAccent(appIcon(QStringLiteral("chevron_right"), theme::accent))
{
}

QString AnimalCardDelegate::birthLine(const Animal& animal)
{
    const QString date = animal.birthDate ? formatTrDate(animal.birthDate) : QStringLiteral("-");
    return tr("Doğum: %1").arg(date);
}

QString AnimalCardDelegate::genderIconName(const Animal& animal)
{
    // A missing gender has its own sign; whatever is set and is not FEMALE counts as male, as it
    // does in _paintCard().
    if (!animal.gender) return QStringLiteral("question_mark");
    return *animal.gender == QLatin1String("FEMALE") ? QStringLiteral("female") : QStringLiteral("male");
}

QSize AnimalCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = option.rect.width();
    switch (AnimalListModel::RowKind(index.data(AnimalListModel::RowKindRole).toInt())) {
    case AnimalListModel::RowKind::Card: {
        // A card with a running withdrawal has a line of pills under its birth date.
        const auto* model = qobject_cast<const AnimalListModel*>(index.model());
        // The cast needs the view to use AnimalListModel directly; through a proxy model it gives
        // null, and the card would be sized without pills here and left blank in paint().
        const Animal* animal = model ? model->animalAt(index.row()) : nullptr;
        const bool pills = animal && !withdrawalPills(*animal, todayDateOnly()).isEmpty();
        return {width, cardHeight + (pills ? pillLineHeight : 0) + cardGap};
    }
    case AnimalListModel::RowKind::Progress:
        return {width, progressRowHeight};
    case AnimalListModel::RowKind::Footer:
        break;
    }
    return {width, footerHeight};
}

void AnimalCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = AnimalListModel::RowKind(index.data(AnimalListModel::RowKindRole).toInt());
    if (kind == AnimalListModel::RowKind::Progress) {
        const int side = 28;
        const QRectF spinner(option.rect.center().x() - side / 2.0, option.rect.center().y() - side / 2.0, side, side);
        // Draws a single frame at the current phase; movement comes from the row being repainted,
        // which the delegate does not arrange.
        BusyIndicator::paint(*painter, spinner, BusyIndicator::currentPhase());
        return;
    }
    if (kind != AnimalListModel::RowKind::Card) return;
    const auto* model = qobject_cast<const AnimalListModel*>(index.model());
    const Animal* animal = model ? model->animalAt(index.row()) : nullptr;
    if (!animal) return;
    _paintCard(painter, option, *animal, index.data(AnimalListModel::SelectedRole).toBool());
}

void AnimalCardDelegate::_paintCard(QPainter* p, const QStyleOptionViewItem& option, const Animal& animal,
                                    bool selected) const
{
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const QList<WithdrawalPill> pills = withdrawalPills(animal, todayDateOnly());
    // The gap is split between the top and bottom of the row, so neighbouring cards stand cardGap
    // apart. In a row 400 wide the card is 400 - 2 * 16 = 368.
    const QRect card(option.rect.left() + sideMargin, option.rect.top() + cardGap / 2,
                     option.rect.width() - 2 * sideMargin, cardHeight + (pills.isEmpty() ? 0 : pillLineHeight));
    // The painter is shared with the view's other rows, so pen, brush, font and hint are put back
    // by restore() at the end; a return in between would skip that.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    QColor fill = theme::surface;
    QPen border(theme::divider, 1);
    // Selection takes precedence over hover. Each channel mixes 92 % surface and 8 % accent: 1.0
    // and 0.2 give 0.92 + 0.016 = 0.936.
    if (selected) {
        // A faint accent wash over the card colour, opaque so the list behind never shows.
        fill = QColor::fromRgbF(theme::surface.redF() * 0.92 + theme::accent.redF() * 0.08,
                                theme::surface.greenF() * 0.92 + theme::accent.greenF() * 0.08,
                                theme::surface.blueF() * 0.92 + theme::accent.blueF() * 0.08);
        border = QPen(theme::accent, 1.6);
    } else if (hovered) {
        fill = theme::surfaceHigh;
        border = QPen(theme::outline, 1);
    }
    p->setPen(border);
    p->setBrush(fill);
    // The inset of 0.8 is half the widest border, 1.6, so the stroke of a selected card stays
    // inside its rectangle.
    p->drawRoundedRect(QRectF(card).adjusted(0.8, 0.8, -0.8, -0.8), radius, radius);

    // Ear tag on the left, centred in the card.
    const QSize tag = EarTagBadge::sizeFor(animal.earTagNo, false);
    // A long tag number may take at most 120 pixels, which leaves room for the texts beside it.
    const int tagWidth = std::min(tag.width(), 120);
    const QRect tagRect(card.left() + padding, card.center().y() - tag.height() / 2 + 1, tagWidth, tag.height());
    EarTagBadge::paint(*p, tagRect, animal.earTagNo, false);

    // Chevron and, for sold or dead animals, the status pill on the right.
    const int chevronSize = 22;
    const QRect chevron(card.right() - padding - chevronSize + 4, card.center().y() - chevronSize / 2, chevronSize,
                        chevronSize);
    (selected || hovered ? _chevronAccent : _chevronMuted).paint(p, chevron);
    // From here on the right edge of the free space. The status pill moves it further left, and
    // the number, birth line and withdrawal pills all stop at it.
    int textRight = chevron.left() - 8;
    if (animal.status != QLatin1String("ALIVE")) {
        const QString label = StatusPill::labelFor(animal.status);
        const QSize pill = Pill::sizeFor(label, 12);
        const QRect pillRect(textRight - pill.width(), card.center().y() - pill.height() / 2, pill.width(),
                             pill.height());
        Pill::paint(*p, pillRect, label, StatusPill::colorFor(animal.status), 12);
        textRight = pillRect.left() - 10;
    }

    // Number and birth line between them.
    const int textLeft = tagRect.right() + 14;
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont numberFont = textRoleFont(TextRole::Strong);
    const QFont lineFont = textRoleFont(TextRole::Small);
    const QFontMetrics numberMetrics(numberFont);
    const QFontMetrics lineMetrics(lineFont);
    const int pillHeight = pills.isEmpty() ? 0 : Pill::sizeFor(pills.first().text, 11).height();
    // The gaps of 4 and 6 must be the ones used for lineTop and pillTop below, or the block is no
    // longer centred in the card.
    const int blockHeight = numberMetrics.height() + 4 + lineMetrics.height() + (pills.isEmpty() ? 0 : 6 + pillHeight);
    const int top = card.center().y() - blockHeight / 2;
    p->setFont(numberFont);
    p->setPen(theme::text);
    const QString number = tr("Hayvan No: %1").arg(animal.animalNo);
    p->drawText(QRect(textLeft, top, textWidth, numberMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                numberMetrics.elidedText(number, Qt::ElideRight, textWidth));

    const int lineTop = top + numberMetrics.height() + 4;
    const int iconSize = 15;
    const QIcon& sign = !animal.gender ? _unknown : (*animal.gender == QLatin1String("FEMALE") ? _female : _male);
    sign.paint(p, QRect(textLeft - 1, lineTop + (lineMetrics.height() - iconSize) / 2, iconSize, iconSize));
    p->setFont(lineFont);
    p->setPen(theme::mutedText);
    const int lineLeft = textLeft + iconSize + 5;
    const int lineWidth = std::max(0, textRight - lineLeft);
    p->drawText(QRect(lineLeft, lineTop, lineWidth, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                lineMetrics.elidedText(birthLine(animal), Qt::ElideRight, lineWidth));

    // The running withdrawal under it, milk first; a pill that does not fit is left to the detail.
    int pillLeft = textLeft;
    const int pillTop = lineTop + lineMetrics.height() + 6;
    for (const WithdrawalPill& shown : pills) {
        const QSize size = Pill::sizeFor(shown.text, 11);
        // Stops at the first pill that is too wide, even if a later one would fit. With textLeft
        // 120 and textRight 300, a pill 90 wide fits and the next starts at 216; another of 90
        // would end at 306 and is dropped.
        if (pillLeft + size.width() > textRight) break;
        Pill::paint(*p, QRect(pillLeft, pillTop, size.width(), size.height()), shown.text, shown.color, 11);
        pillLeft += size.width() + 6;
    }
    p->restore();
}

}  // namespace koravel
