#pragma once
// A small modal form: the heading, the fields a caller adds, then "Vazgeç" and the action button
// (the default, so Enter accepts). Await it with `awaitDialog`.
#include <QDialog>

class QLayout;
class QPushButton;

namespace koravel {

class FormDialog : public QDialog {
    Q_OBJECT
public:
    // `name` prefixes the buttons' object names: <name>Cancel, <name>Add.
    FormDialog(const QString& title, const QString& name, const QString& actionLabel, int width,
               QWidget* parent = nullptr);

    // The fields go between the heading and the buttons.
    void setFields(QLayout* fields);
    QPushButton* actionButton() const { return _action; }

private:
    QPushButton* _action;
};

}  // namespace koravel
