#pragma once
// Paints one animal card per row, so a herd of thousands costs only the cards in view: ear tag,
// number, sex and birth date, a status pill for sold or dead animals, the running milk and meat
// withdrawal as pills under the birth date, and a chevron. The selected
// card is outlined in the accent colour; the card under the pointer is lighter.
#include <QIcon>
#include <QStyledItemDelegate>

namespace koravel {

struct Animal;

class AnimalCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int cardHeight = 68;
    static constexpr int pillLineHeight = 26;  // added to a card that shows a running withdrawal
    static constexpr int cardGap = 8;
    static constexpr int progressRowHeight = 56;
    static constexpr int footerHeight = 96;  // room under the last card for the floating add button

    explicit AnimalCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "Doğum: 05.03.2024", or "Doğum: -" without a birth date.
    static QString birthLine(const Animal& animal);
    // "female", "male" or "question_mark": the sign shown beside the birth date.
    static QString genderIconName(const Animal& animal);

private:
    void _paintCard(QPainter* painter, const QStyleOptionViewItem& option, const Animal& animal, bool selected) const;

    QIcon _female;
    QIcon _male;
    QIcon _unknown;
    QIcon _chevronMuted;
    QIcon _chevronAccent;
};

}  // namespace koravel
