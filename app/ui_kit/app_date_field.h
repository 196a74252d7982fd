#pragma once
// The date input of every form: typed as GG.AA.YYYY with the typing aid, no picker. Its rules run
// when the form asks (validate()), and the error line stays until the next check.
#include <QDate>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace koravel {

class AppDateField : public QWidget {
    Q_OBJECT
public:
    AppDateField(const QString& label, bool required = false, std::optional<QDate> notAfter = std::nullopt,
                 const QString& hint = QString(), QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);  // goes through the typing aid like a paste
    QLineEdit* input() const { return _input; }

    bool isRequired() const { return _required; }
    std::optional<QDate> notAfter() const { return _notAfter; }
    // A form whose limit is "today" sets it again before each check, so it never goes stale.
    void setNotAfter(std::optional<QDate> notAfter) { _notAfter = notAfter; }

    // Applies the field's rules, shows the error line (or the hint again) and returns the error.
    std::optional<QString> validate();
    std::optional<QString> errorText() const { return _error; }
    void setErrorText(std::optional<QString> error);

    // What the line under the field shows now (the error, else the hint; empty when hidden).
    QString helperText() const;

signals:
    void textChanged(const QString& text);
    void submitted();  // Enter in the field

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showHelper();

    QLabel* _label;
    QLineEdit* _input;
    QLabel* _calendar;
    QLabel* _helper;
    QString _hint;
    bool _required;
    std::optional<QDate> _notAfter;
    std::optional<QString> _error;
};

}  // namespace koravel
