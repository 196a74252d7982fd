#pragma once
// A form control with its label above and one line below: the note, or the error of the last check.
#include <QWidget>
#include <optional>

class QLabel;

namespace koravel {

class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString& label, QWidget* control, const QString& note = QString(), QWidget* parent = nullptr);

    QWidget* control() const { return _control; }
    QString label() const;

    // An error replaces the note and outlines the control in the error colour until cleared.
    void setErrorText(std::optional<QString> error);
    std::optional<QString> errorText() const { return _error; }
    // What a number field understood of its text ("= 1.500,00 L"), shown before the note; empty for none.
    void setEcho(const QString& echo);
    // What the line under the control shows now (the error, else the echo and the note).
    QString helperText() const;

private:
    void _showHelper();

    QLabel* _label;
    QWidget* _control;
    QLabel* _helper;
    QString _note;
    QString _echo;
    std::optional<QString> _error;
};

}  // namespace koravel
