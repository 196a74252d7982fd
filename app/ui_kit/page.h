#pragma once
// A screen of its own on a page stack or in the shell: the title bar (a way back when it was opened
// over another page, the title, actions on the right), the pane divider, and the body, which is
// busy, the failure "Hata: …", a note, or the content at one of the two widths.
#include <QWidget>
#include <functional>

class QScrollArea;
class QToolButton;

namespace koravel {

class ScreenTitleBar;
class StateView;

class Page : public QWidget {
    Q_OBJECT
public:
    // Form: the readable width of a form's fields. Wide: lists, cards and dashboards.
    enum class Width { Form, Wide };
    static constexpr int formWidth = 720;

    QString title() const;
    ScreenTitleBar* titleBar() const { return _titleBar; }
    StateView* states() const { return _states; }
    bool isBusy() const;
    // `content` in a vertical scroll area without a frame (a part of a page that scrolls alone).
    static QScrollArea* scrolling(QWidget* content);
    // "Hata: " and the failure's text form while the failure shows, else empty.
    QString loadFailureText() const;

protected:
    Page(const QString& title, const QString& objectName, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // A round icon button at the right end of the title bar.
    QToolButton* addTitleAction(const QString& objectName, const QString& iconName, const QString& toolTip);
    // "Yenile" in the title bar, and F5 / Ctrl+R anywhere on the page: both run `refresh`.
    QToolButton* addRefreshAction(std::function<void()> refresh);
    // `content` under the divider with the page margins, no wider than `width`; inside one scroll
    // area when `scrolls` (a page whose content scrolls its own parts passes false).
    void setContent(QWidget* content, Width width, bool scrolls = true);

    // The scroll area `setContent` made, or null when the content does not scroll as a whole.
    QScrollArea* scrollArea() const { return _scroll; }

    void showBusy();
    void showFailure(const QString& errorText);
    void showNote(const QString& text);
    void showContent();

private:
    ScreenTitleBar* _titleBar;
    StateView* _states;
    QScrollArea* _scroll = nullptr;
};

}  // namespace koravel
