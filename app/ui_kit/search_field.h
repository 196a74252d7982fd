#pragma once
// The search box of a list: a search icon on the left, a round clear button on the right. Only
// Enter and the clear button ask for a search; typing alone sends nothing.
#include <QLineEdit>

class QLabel;
class QToolButton;

namespace koravel {

class SearchField : public QLineEdit {
    Q_OBJECT
public:
    // The clear button is named `objectName + "Clear"`.
    SearchField(const QString& objectName, const QString& placeholder, QWidget* parent = nullptr);

    QToolButton* clearButton() const { return _clear; }

signals:
    // Enter, or the clear button after it emptied the field.
    void searchRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _place();

    QLabel* _icon;
    QToolButton* _clear;
};

}  // namespace koravel
