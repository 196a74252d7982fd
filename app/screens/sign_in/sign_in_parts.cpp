/*
 * Builds the widgets that the sign-in screens are assembled from. A screen passes its page and
 * layout to buildSignInColumn and adds its brand block, cards and error box to the column it gets
 * back. The builders create and arrange widgets but leave navigation and submitting to the caller.
 * The two password fields are the exception to their independence: the second reads the first when
 * its rule runs and copies its masking.
 */
#include "screens/sign_in/sign_in_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/icons.h"
#include "ui_kit/text_field.h"
#include "ui_kit/theme.h"

#include <QLineEdit>

namespace koravel {

// Both fields are created without a parent, so the caller has to place them in a layout that
// adopts them. The owner only bounds the life of the connection between them.
NewPasswordFields buildNewPasswordFields(QWidget* owner)
{
    auto* password = new TextField(QObject::tr("Yeni şifre"), QStringLiteral("lock"));
    password->input()->setObjectName(QStringLiteral("newPasswordField"));
    password->setHint(QObject::tr("En az 6 karakter"));
    // The length counts UTF-16 units and nothing is trimmed: "abcde" gives the error, "abcdef"
    // passes, and spaces count as characters.
    password->setRule([](const QString& t) -> std::optional<QString> {
        if (t.size() < 6) return QObject::tr("Şifre en az 6 karakter olmalı");
        return std::nullopt;
    });
    password->setPassword(true);
    password->eyeButton()->setObjectName(QStringLiteral("newPasswordVisibilityButton"));
    auto* again = new TextField(QObject::tr("Yeni şifre (tekrar)"), QStringLiteral("lock"));
    again->input()->setObjectName(QStringLiteral("newPasswordAgainField"));
    // Compares with the first field's text at the moment the rule runs, not with a copy taken
    // here. The captured pointer means the first field must live as long as this rule can be
    // called.
    again->setRule([password](const QString& t) -> std::optional<QString> {
        if (t != password->text()) return QObject::tr("Şifreler eşleşmiyor");
        return std::nullopt;
    });
    // The starting mode is set by hand to match the first field, because the handler below acts
    // only when the mask is toggled.
    again->input()->setEchoMode(QLineEdit::Password);
    QObject::connect(password, &TextField::maskToggled, owner, [again](bool masked) {
        again->input()->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    });
    return {password, again};
}

QString passwordChangedMessage()
{
    return QObject::tr("Şifreniz değiştirildi. Yeni şifrenizle giriş yapabilirsiniz.");
}

// Ends with a colon and a space, so the reason can be appended directly.
QString passwordNotChangedPrefix() { return QObject::tr("Şifre değiştirilemedi: "); }

QVBoxLayout* buildSignInColumn(QWidget* page, QVBoxLayout* pageLayout)
{
    auto* scroll = new QScrollArea(page);
    // Lets the content widget grow with the viewport; without it the stretches below would have no
    // spare room to share out and the column would not be centred.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageLayout->addWidget(scroll, 1);

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(24, 32, 24, 32);
    // This stretch and its twin after the row share the spare height equally. Once the form is
    // taller than the viewport both shrink to nothing and the page scrolls.
    rows->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(signInColumnWidth);
    holder->setMinimumWidth(qMin(signInColumnWidth, 280));
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The weight of 100 against 1 and 1 lets the holder take nearly all the width until its
    // maximum stops it. In a content 1000 wide, 952 remain inside the margins; the holder stops at
    // 400 and each side gets about 276.
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    rows->addLayout(centre);
    rows->addStretch(1);
    scroll->setWidget(content);
    return column;
}

SignInCard::SignInCard(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("signInCard"));  // the theme draws the card by this name
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(24, 24, 24, 24);
    _column->setSpacing(16);
}

ErrorBox::ErrorBox(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);  // the service's message, never markup
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(this, TextRole::ErrorBox);
    setAccessibleName(tr("Hata"));
    hide();
}

// Replaces the previous message completely, so passing no value clears both the text and the
// description before the box is hidden.
void ErrorBox::setError(const std::optional<QString>& error)
{
    setText(error.value_or(QString()));
    // The name stays "Hata"; a screen reader reads the message itself as the description.
    setAccessibleDescription(error.value_or(QString()));
    // Visibility follows whether a value is present, not the length of its text.
    setVisible(error.has_value());
}

namespace {

// The logo image clipped to a rounded square.
class LogoMark : public QWidget {
public:
    explicit LogoMark(QWidget* parent) : QWidget(parent), _image(QStringLiteral(":/assets/brand/logo-mark.png"))
    {
        setFixedSize(88, 88);
        setAccessibleName(QStringLiteral("Koravel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath frame;
        // The half-pixel inset puts the centre line of the 1-wide pen in the middle of the edge
        // pixels, so the whole outline stays inside the widget.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
        p.fillPath(frame, theme::surface);
        p.setPen(QPen(theme::divider, 1));
        p.drawPath(frame);
        // The image is scaled into a 68 by 68 box, 88 less 10 on each side, which keeps it clear
        // of the frame's rounded corners.
        p.drawPixmap(rect().adjusted(10, 10, -10, -10), _image);
    }

private:
    QPixmap _image;
};

}  // namespace

QWidget* buildBrandBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    column->addWidget(new LogoMark(block), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* mark = new QLabel(QStringLiteral("KRVL"), block);
    setTextRole(mark, TextRole::Wordmark);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Koravel"), block);
    setTextRole(name, TextRole::Muted);
    column->addWidget(name, 0, Qt::AlignHCenter);
    return block;
}

// The button is not connected to anything here: the caller receives it through backButton and
// wires the click itself. A null backButton is accepted when the pointer is not needed.
QWidget* buildPageTitleBar(const QString& title, QToolButton** backButton, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 24, 10);
    row->setSpacing(8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(appIcon(QStringLiteral("arrow_back"), theme::text));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QObject::tr("Geri"));
    back->setAccessibleName(QObject::tr("Geri"));
    back->setCursor(Qt::PointingHandCursor);
    row->addWidget(back);
    auto* label = new QLabel(title, bar);
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, TextRole::PageTitle);
    row->addWidget(label, 1);
    if (backButton) *backButton = back;
    return bar;
}

}  // namespace koravel
