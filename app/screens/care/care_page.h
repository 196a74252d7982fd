#pragma once
// The frame shared by the care and reproduction pages: a title bar with a way back and room for
// actions, the pane divider, and a body kept to the content width. Also the small pieces those
// pages repeat (a labelled field, a card, a centred state line, a busy bar).
#include <QFrame>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace koravel {

class ApiClient;

class CarePage : public QWidget {
    Q_OBJECT
public:
    QString title() const;

protected:
    explicit CarePage(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Puts a round icon button at the right end of the title bar.
    QToolButton* addTitleAction(const QString& iconName, const QString& toolTip, const QString& objectName);
    // The body under the divider, centred at the content width with the page margins.
    void setBody(QWidget* body);
    // After a successful save: starts the silent reminder upkeep (not awaited) and closes this page
    // with true so its opener reloads. False when the page is not on a page stack.
    bool finishSave(ApiClient& api);
    // `content` in a vertical scroll area without a frame.
    static QWidget* scrolling(QWidget* content);

    void showEvent(QShowEvent* event) override;

private:
    QLabel* _title;
    QToolButton* _back;
    QHBoxLayout* _actions;
    QBoxLayout* _column;
    QWidget* _body = nullptr;
};

// A rounded surface card.
class CareCard : public QFrame {
    Q_OBJECT
public:
    explicit CareCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace care_ui {

// A caption above `field` (the label is the field's buddy and accessible name).
QWidget* labelled(const QString& label, QWidget* field);
// A centred line in a page's state area ("Hata: …", "Henüz …").
QLabel* stateLine(const QString& objectName);
// An indeterminate thin progress bar, centred in its own widget.
QWidget* busyIndicator(const QString& objectName);
// The error line of a form, in the error colour, hidden until set.
QLabel* errorLine(const QString& objectName);
void setErrorLine(QLabel* line, const std::optional<QString>& text);

}  // namespace care_ui

}  // namespace koravel
