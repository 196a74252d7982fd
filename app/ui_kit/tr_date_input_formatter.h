#pragma once
// The typing aid of date fields: keeps only digits (at most eight) and writes the dots of
// GG.AA.YYYY as the digits arrive. Installed as a line edit's validator, it rewrites every edit.
#include <QValidator>

namespace koravel {

class TrDateInputFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // The shown text for an edited text. The caret always goes to its end: the previous value is
    // not consulted, so deleting the digit after a dot removes the dot too.
    static QString format(const QString& edited);

    // Always Acceptable: the field's rules are applied when its form is submitted, and an
    // Intermediate state would keep a line edit from reporting Enter.
    State validate(QString& input, int& pos) const override;
};

}  // namespace koravel
