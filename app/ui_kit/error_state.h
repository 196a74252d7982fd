#pragma once
// The centred picture of a failed load, with a button that tries again.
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

    // The message line shown for a failure's text form.
    static QString messageFor(const QString& errorText);

    QString message() const;
    QPushButton* retryButton() const { return _retry; }

signals:
    void retryRequested();

private:
    QLabel* _message;
    QPushButton* _retry;
};

}  // namespace koravel
