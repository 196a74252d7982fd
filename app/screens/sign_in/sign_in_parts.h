#pragma once
// Pieces the three sign-in screens share: the scrolling centred column (at most 400 wide), the
// form card, the reddish error box, the brand block and the title bar of the pages opened over
// the sign-in screen.
#include <QFrame>
#include <QLabel>
#include <optional>

class QVBoxLayout;
class QToolButton;

namespace koravel {

class TextField;

inline constexpr int signInColumnWidth = 400;

// Fills `page` with a scroll area whose content is a column centred horizontally (and vertically
// while there is room); returns the column to add to.
QVBoxLayout* buildSignInColumn(QWidget* page, QVBoxLayout* pageLayout);

// The rounded card that holds a form; add to its layout.
class SignInCard : public QFrame {
    Q_OBJECT
public:
    explicit SignInCard(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return _column; }

private:
    QVBoxLayout* _column;
};

// A failure message in a reddish box, centred; hidden while there is no text.
class ErrorBox : public QLabel {
    Q_OBJECT
public:
    explicit ErrorBox(QWidget* parent = nullptr);
    void setError(const std::optional<QString>& error);
};

// The logo in its rounded frame, "KRVL" and "Koravel" under it.
QWidget* buildBrandBlock(QWidget* parent = nullptr);

// The title bar of a page opened over the sign-in screen: a back button (closes the page) and the title.
QWidget* buildPageTitleBar(const QString& title, QToolButton** backButton, QWidget* parent = nullptr);

// "Yeni şifre" and "Yeni şifre (tekrar)" of the reset pages (inputs "newPasswordField",
// "newPasswordAgainField"): at least 6 characters, the same twice; the eye shows or masks both.
struct NewPasswordFields {
    TextField* password;
    TextField* again;
};
NewPasswordFields buildNewPasswordFields(QWidget* owner);

// What the sign-in screen says after a reset page changed the password.
QString passwordChangedMessage();
// The start of every reset page's failure line, before the reason.
QString passwordNotChangedPrefix();

}  // namespace koravel
