#pragma once
// The small pieces every finance screen shares: the page with one content column, the clickable
// card, label-and-value lines, the profit and loss colours.
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui_kit/card.h"
#include "ui_kit/clear_layout.h"
#include "ui_kit/page.h"

class QLabel;
class QLayout;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace koravel {

namespace finance_ui {

// Profit (zero and above) and loss colours of a net result.
inline const QColor profitColor{0x89, 0xD7, 0xA1};
inline const QColor lossColor{0xFF, 0xB4, 0xAB};
// The colour of a net amount given as a decimal text; a text that does not read counts as zero.
QColor netColor(const QString& amount);

// "İçe Aktar" in `page`'s title bar: pushes the page `open` makes, then runs `reload` (whatever the
// import did, the screen reads its records anew).
void addImportAction(Page* page, const QString& objectName, std::function<QWidget*()> open,
                     std::function<void()> reload);

// A card that acts as one button: a click, Enter or Space emits `clicked`.
class ClickableCard : public Card {
    Q_OBJECT
public:
    explicit ClickableCard(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A one-line value that never elides: drawn at its size when it fits, else at the largest smaller
// size that does (a stat card's figure).
class FittedValue : public QWidget {
    Q_OBJECT
public:
    FittedValue(const QString& text, int pixelSize, const QColor& color, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QColor color() const { return _color; }
    // The font the text is drawn in at the current width.
    QFont drawnFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    int _pixelSize;
    QColor _color;
};

// A label that shows text exactly as given (the farmer's or the service's words are never markup).
QLabel* plainLabel(const QString& text, const QString& objectName = QString(), QWidget* parent = nullptr);

enum class LineStyle { Plain, Emphasised, Total };
// A line with a label on the left and a value on the right; the value label is named
// `valueObjectName` and drawn in `valueColor` when it is valid. Both wrap instead of eliding.
QWidget* valueLine(const QString& label, const QString& value, const QString& valueObjectName,
                   LineStyle style = LineStyle::Plain, QColor valueColor = {});

// A thin horizontal rule.
QWidget* divider();

// A round icon button with a tooltip that is also its accessible name.
QToolButton* iconButton(const QString& objectName, const QString& iconName, const QString& toolTip,
                        const QColor& color);

// A one-line text input; `decimal` asks for a number keypad.
QLineEdit* lineField(const QString& objectName, bool decimal = false);

using ::koravel::clearLayout;

}  // namespace finance_ui

// A finance screen: a page whose content is one column at the wide width, scrolling as a whole.
// All of a screen's layout goes into `contentColumn()`.
class FinancePage : public Page {
    Q_OBJECT
protected:
    FinancePage(const QString& title, const QString& objectName, QWidget* parent = nullptr);

    QVBoxLayout* contentColumn() const { return _column; }

private:
    QVBoxLayout* _column;
};

}  // namespace koravel
