/*
 * Shows a list of entries as a frameless dialog along the bottom edge of the parent's window and
 * reports which one was clicked. chooseFromSheet creates the sheet and suspends in awaitDialog. A
 * click on a row stores its index and accepts the dialog, while the close button rejects it. After
 * resuming, the coroutine reads the index if the sheet still exists and schedules its deletion.
 */
#include "ui_kit/bottom_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/confirm_dialog.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// One entry: the icon, the title and the optional subtitle, on a hover colour under the pointer.
class SheetRow : public QAbstractButton {
public:
    SheetRow(const SheetEntry& entry, QWidget* parent) : QAbstractButton(parent), _entry(entry)
    {
        setObjectName(entry.objectName);
        setText(entry.title);
        setAccessibleName(entry.title);
        setAccessibleDescription(entry.subtitle);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The height is fixed by whether there is a subtitle; sizeHint() and the baselines in
        // paintEvent rely on it.
        setFixedHeight(entry.subtitle.isEmpty() ? 48 : 60);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return {320, height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Focus gets the same highlight as the pointer, so the current row can be seen when moving
        // by keyboard.
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::surfaceHigh);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
        }
        const QRect iconRect(20, (height() - 22) / 2, 22, 22);
        appIcon(_entry.icon, theme::accent).paint(&p, iconRect);
        // QRect::right() is the last pixel inside the rectangle, here 41, so text starts at 57. A
        // row 320 wide leaves 243 for text after the right margin of 20; longer text is elided.
        const int textLeft = iconRect.right() + 16;
        const int textWidth = qMax(0, width() - textLeft - 20);
        p.setPen(theme::text);
        p.setFont(uiFont(15, QFont::DemiBold));
        const QFontMetrics titleMetrics(p.font());
        // With a subtitle the baselines are fixed at 26 and 46 in the 60-high row. A lone title is
        // centred by its ascent: with an ascent of 14 in 48, the baseline is 29.
        const int titleBaseline = _entry.subtitle.isEmpty() ? (height() + titleMetrics.ascent()) / 2 - 2 : 26;
        p.drawText(textLeft, titleBaseline, titleMetrics.elidedText(_entry.title, Qt::ElideRight, textWidth));
        if (_entry.subtitle.isEmpty()) return;
        p.setPen(theme::mutedText);
        p.setFont(uiFont(12));
        p.drawText(textLeft, titleBaseline + 20,
                   QFontMetrics(p.font()).elidedText(_entry.subtitle, Qt::ElideRight, textWidth));
    }

private:
    SheetEntry _entry;
};

}  // namespace

BottomSheet::BottomSheet(const SheetMenu& menu, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bottomSheet"));
    setWindowTitle(menu.heading);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Lets the window behind show through outside the rounded shape that paintEvent draws.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(20, 4, 8, 8);
    auto* title = new QLabel(menu.heading, this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("sheetHeading"));
    title->setFont(uiFont(17, QFont::Bold));
    heading->addWidget(title, 1);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("sheetClose"));
    _close->setIcon(appIcon(QStringLiteral("close"), theme::text));
    _close->setIconSize(QSize(20, 20));
    _close->setToolTip(tr("Kapat"));
    _close->setAccessibleName(tr("Kapat"));
    connect(_close, &QToolButton::clicked, this, &QDialog::reject);
    heading->addWidget(_close);
    column->addLayout(heading);

    for (int i = 0; i < menu.entries.size(); ++i) {
        auto* row = new SheetRow(menu.entries.at(i), this);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        // It is stored before accept() so that it is set when the dialog reports its end.
        connect(row, &QAbstractButton::clicked, this, [this, i] {
            _chosen = i;
            accept();
        });
        _entries.append(row);
        column->addWidget(row);
    }
}

void BottomSheet::showEvent(QShowEvent* event)
{
    // Across the bottom of the window, at most maxWidth wide.
    QWidget* window = isWindow() && parentWidget() ? parentWidget()->window() : nullptr;
    // Without a parent there is no window to align with, and the dialog keeps its default
    // placement.
    if (window) {
        const QRect area = window->geometry();
        const int w = qMin(maxWidth, area.width());
        const int h = sizeHint().height();
        // QRect::bottom() is also the last pixel inside, hence the + 1. For a window at (100, 50)
        // sized 1000 by 700 and a sheet 300 high, this gives x 280, y 450, width 640, ending
        // exactly at the window's lower edge.
        setGeometry(area.x() + (area.width() - w) / 2, area.bottom() - h + 1, w, h);
    }
    QDialog::showEvent(event);
}

void BottomSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::outline, 1));
    p.setBrush(theme::surface);
    // Rounded at the top only: the lower corners run off the window's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 20), 20, 20);
}

QCoro::Task<std::optional<int>> chooseFromSheet(QWidget* parent, SheetMenu menu)
{
    // The parent may be destroyed while the coroutine waits, taking the sheet with it; the
    // QPointer then turns null and the result stays empty.
    QPointer<BottomSheet> sheet = new BottomSheet(menu, parent);
    const bool accepted = co_await awaitDialog(sheet);
    std::optional<int> chosen;
    if (sheet) {
        if (accepted) chosen = sheet->chosen();
        sheet->deleteLater();
    }
    co_return chosen;
}

}  // namespace koravel
