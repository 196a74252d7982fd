#pragma once
// A failed load: the centred picture with a button that tries again, or, on pages whose failure
// reads "Hata: …", that one line alone.
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace koravel {

class ErrorState : public QWidget {
    Q_OBJECT

public:
    // `errorText` is the failure's text form (KoravelError::textForm()); a leading "Exception: " is
    // dropped, since the title already says something went wrong. `retry` runs on "Yeniden dene".
    ErrorState(const QString& errorText, std::function<void()> retry, QWidget* parent = nullptr);

    enum class Style { Picture, Line };
    // Style::Line: the centred line "Hata: " + the failure's text form, in the error colour, with
    // no picture and no button (`retryButton()` is null). Set the text later with `setErrorText`.
    explicit ErrorState(Style style, QWidget* parent = nullptr);
    void setErrorText(const QString& errorText);

    // The message line shown for a failure's text form.
    static QString messageFor(const QString& errorText);

    QString message() const;
    QLabel* messageLabel() const { return _message; }
    QPushButton* retryButton() const { return _retry; }

signals:
    void retryRequested();

private:
    Style _style = Style::Picture;
    QLabel* _message = nullptr;
    QPushButton* _retry = nullptr;
};

}  // namespace koravel
