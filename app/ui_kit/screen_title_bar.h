#pragma once
// The bar at the top of a screen: a back button when the screen is a page opened over another,
// the title, and the screen's actions on the right.
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace koravel {

class ScreenTitleBar : public QWidget {
    Q_OBJECT
public:
    // `page` is the screen the bar belongs to; the back button closes it on its page stack.
    ScreenTitleBar(const QString& title, QWidget* page, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addAction(QWidget* action);
    void insertAction(int index, QWidget* action);
    // A round icon button for the action row.
    QToolButton* addIconButton(const QString& objectName, const QString& iconName, const QString& toolTip,
                               const QColor& color);

    QToolButton* backButton() const { return _back; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _page;
    QToolButton* _back;
    QLabel* _title;
    QHBoxLayout* _actions;
};

}  // namespace koravel
