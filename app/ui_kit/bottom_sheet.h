#pragma once
// The modal menu sheet: a heading row with a close button over a list of entries, shown at the
// bottom of the window (export menus, a day's view). Awaited like confirmAction: the chosen
// entry arrives from the event loop, never from inside the click that chose it.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>

class QToolButton;
class QAbstractButton;

namespace koravel {

struct SheetEntry {
    QString objectName;
    QString icon;
    QString title;
    QString subtitle{};  // a second, muted line; none when empty
};

struct SheetMenu {
    QString heading;
    QList<SheetEntry> entries;
};

class BottomSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxWidth = 640;

    BottomSheet(const SheetMenu& menu, QWidget* parent = nullptr);

    // The entry chosen last, or none (closed, Esc, dismissed).
    std::optional<int> chosen() const { return _chosen; }
    QAbstractButton* entryButton(int index) const { return _entries.value(index); }
    QToolButton* closeButton() const { return _close; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* _close;
    QList<QAbstractButton*> _entries;
    std::optional<int> _chosen;
};

// Shows the sheet over `parent` and gives the index of the chosen entry, or none when the sheet was
// closed, dismissed with Esc, or destroyed with its parent.
QCoro::Task<std::optional<int>> chooseFromSheet(QWidget* parent, SheetMenu menu);

}  // namespace koravel
