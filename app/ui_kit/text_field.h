#pragma once
// A labelled text input of a form: a leading icon, an error or hint line under it, and for
// passwords an eye button that shows or masks the text. Its rules run when the form asks.
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace koravel {

class TextField : public QWidget {
    Q_OBJECT
public:
    // A rule gives the error message for a text, or nullopt when the text is fine.
    using Rule = std::function<std::optional<QString>(const QString& text)>;

    TextField(const QString& label, const QString& iconName, QWidget* parent = nullptr);

    QLineEdit* input() const { return _input; }
    QString text() const;
    void setText(const QString& text);

    void setHint(const QString& hint);
    void setRule(Rule rule) { _rule = std::move(rule); }
    // Masks the text and adds the eye button ("Şifreyi göster" / "Şifreyi gizle").
    void setPassword(bool password);
    bool isMasked() const;
    void setMasked(bool masked);
    QToolButton* eyeButton() const { return _eye; }

    // Applies the rule, shows the error line (or the hint again) and returns the error.
    std::optional<QString> validate();
    std::optional<QString> errorText() const { return _error; }
    // The line under the field as shown now (empty when hidden).
    QString helperText() const;

    static QString showPasswordText();
    static QString hidePasswordText();

signals:
    void submitted();               // Enter in the field
    void maskToggled(bool masked);  // the eye button was used

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showHelper();
    void _placeDecorations();

    QLabel* _label;
    QLineEdit* _input;
    QLabel* _icon;
    QToolButton* _eye = nullptr;
    QLabel* _helper;
    QString _hint;
    Rule _rule;
    std::optional<QString> _error;
};

}  // namespace koravel
