#include "ui_kit/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <vector>

namespace koravel {

namespace theme {
QColor withAlpha(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}
}  // namespace theme

namespace {

QString rgba(const QColor& c, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

QPalette buildPalette()
{
    using namespace theme;
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, surfaceHigh);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surfaceHigh);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, mainButton);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, surfaceHighest);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, mutedText);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent);
    p.setColor(QPalette::Light, outline);
    p.setColor(QPalette::Midlight, surfaceHighest);
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Dark, background);
    p.setColor(QPalette::Shadow, Qt::black);
    const QColor disabledText = withAlpha(text, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, surfaceHighest);
    return p;
}

QString buildStyleSheet()
{
    using namespace theme;
    // Sizes are logical pixels. Fields are 40 high with an 8-pixel outline that turns accent on
    // focus and red on error; the 2-pixel focus border is offset by one pixel less padding so the
    // text does not jump.
    QString css = QStringLiteral(R"(
QToolTip { background: %surfaceHighest; color: %text; border: none; padding: 6px 8px; }
QDialog { background: %surface; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }

QPushButton {
    min-height: 40px; padding: 0 18px; border-radius: 20px; font-weight: 600;
    background: transparent; color: %accent; border: 1px solid %outline;
}
QPushButton:hover { background: %accentHover; }
QPushButton:pressed { background: %accentPressed; }
QPushButton:focus { border-color: %accent; }
QPushButton:disabled { color: %disabledText; border-color: %disabledBorder; background: transparent; }
QPushButton[kind="filled"] { background: %mainButton; color: #FFFFFF; border: none; }
QPushButton[kind="filled"]:hover { background: %mainButtonHover; }
QPushButton[kind="filled"]:focus { border: 2px solid %accent; }
QPushButton[kind="filled"]:disabled { background: %surfaceHighest; color: %disabledText; }
QPushButton[kind="text"] { border: none; padding: 0 12px; }
QPushButton[kind="text"]:focus { border: 1px solid %accent; }
QPushButton[kind="danger"] { background: %error; color: %onError; border: none; }
QPushButton[kind="danger"]:hover { background: #FFC9C2; }
QPushButton[kind="danger"]:focus { border: 2px solid %text; }
QPushButton[kind="danger"]:disabled { background: %surfaceHighest; color: %disabledText; }
QToolButton { background: transparent; border: none; border-radius: 20px; min-width: 40px; min-height: 40px; }
QToolButton:hover { background: %textHover; }
QToolButton:pressed { background: %textPressed; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    background: %surfaceHigh; color: %text; border: 1px solid %outline; border-radius: 8px;
    selection-background-color: %mainButton; selection-color: #FFFFFF;
}
QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox { min-height: 38px; padding: 0 12px; }
QPlainTextEdit, QTextEdit { padding: 6px 8px; }
QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QComboBox:hover {
    border-color: %mutedText;
}
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus {
    border: 2px solid %accent; padding: 0 11px;
}
QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %accent; padding: 5px 7px; }
QLineEdit[error="true"], QPlainTextEdit[error="true"], QComboBox[error="true"] { border: 1px solid %error; }
QLineEdit[error="true"]:focus, QComboBox[error="true"]:focus { border: 2px solid %error; padding: 0 11px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled { color: %disabledText; border-color: %disabledBorder; }
QComboBox { padding-right: 36px; }
QComboBox:focus { padding-right: 35px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 32px; border: none; }
QComboBox::down-arrow { image: url(:/icons/styled/expand_more_muted.svg); width: 20px; height: 20px; }
QCheckBox, QRadioButton { spacing: 10px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %mutedText; border-radius: 4px; background: transparent; }
QCheckBox::indicator:hover { border-color: %text; }
QCheckBox::indicator:focus { border-color: %accent; }
QCheckBox::indicator:checked { background: %accent; border-color: %accent; image: url(:/icons/styled/check_on_accent.svg); }
QCheckBox::indicator:disabled { border-color: %disabledBorder; }
QComboBox QAbstractItemView {
    background: %surfaceHigh; color: %text; border: 1px solid %outline; outline: none;
    selection-background-color: %accentSelected; selection-color: %accent;
}

QMenu { background: %surfaceHigh; color: %text; border: 1px solid %outline; border-radius: 8px; padding: 4px; }
QMenu::item { padding: 8px 20px 8px 12px; border-radius: 4px; }
QMenu::item:selected { background: %accentSelected; }
QMenu::separator { height: 1px; background: %divider; margin: 4px 8px; }

QProgressBar { background: %surfaceHighest; border: none; border-radius: 2px; max-height: 4px; }
QProgressBar::chunk { background: %accent; border-radius: 2px; }

QScrollBar:vertical { background: transparent; width: 13px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 13px; margin: 0; }
QScrollBar::handle:vertical { background: %surfaceHighest; border-radius: 4px; margin: 2px; min-height: 32px; }
QScrollBar::handle:horizontal { background: %surfaceHighest; border-radius: 4px; margin: 2px; min-width: 32px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %thumbHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QLabel[textRole="pageTitle"] { font-size: 18px; font-weight: 700; }
QLabel[textRole="title"] { font-size: 16px; font-weight: 700; }
QLabel[textRole="body"] { font-size: 14px; }
QLabel[textRole="muted"] { font-size: 13px; color: %mutedText; }
QLabel[textRole="caption"] { font-size: 12px; color: %mutedText; }
QLabel[textRole="error"] { font-size: 12px; color: %error; }
)");
    std::vector<std::pair<QString, QString>> values = {
        {"%surfaceHighest", surfaceHighest.name()},
        {"%surfaceHigh", surfaceHigh.name()},
        {"%surface", surface.name()},
        {"%text", text.name()},
        {"%mutedText", mutedText.name()},
        {"%accentHover", rgba(accent, 0.08)},
        {"%accentPressed", rgba(accent, 0.14)},
        {"%accentSelected", rgba(accent, 0.14)},
        {"%accent", accent.name()},
        {"%outline", outline.name()},
        {"%divider", divider.name()},
        {"%disabledText", rgba(text, 0.38)},
        {"%disabledBorder", rgba(text, 0.12)},
        {"%textHover", rgba(text, 0.08)},
        {"%textPressed", rgba(text, 0.14)},
        {"%mainButtonHover", mainButtonHover.name()},
        {"%mainButton", mainButton.name()},
        {"%error", error.name()},
        {"%onError", onError.name()},
        {"%thumbHover", QStringLiteral("#4B5751")},
    };
    // Longest keys first, so that a key which is the start of another (%text, %textHover) never
    // replaces part of the longer one.
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [key, value] : values) css.replace(key, value);
    return css;
}

QStringList uiFamilies()
{
    return {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
}

}  // namespace

QFont uiFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(uiFamilies());
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont monoFont(int pixelSize, QFont::Weight weight, qreal letterSpacing)
{
    QFont f;
    f.setFamilies({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

AppTheme buildAppTheme() { return AppTheme{buildPalette(), buildStyleSheet(), uiFont(theme::basePixelSize)}; }

void applyAppTheme(QApplication& app)
{
    // Fusion draws the same on every platform and honours the palette fully; the style sheet then
    // only adds shapes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    const AppTheme t = buildAppTheme();
    QApplication::setPalette(t.palette);
    QApplication::setFont(t.font);
    app.setStyleSheet(t.styleSheet);
}

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setButtonKind(QPushButton* button, ButtonKind kind)
{
    static const char* const names[] = {"filled", "outlined", "text", "danger"};
    button->setProperty("kind", QString::fromLatin1(names[static_cast<int>(kind)]));
    repolish(button);
}

void setTextRole(QLabel* label, TextRole role)
{
    static const char* const names[] = {"pageTitle", "title", "body", "muted", "caption", "error"};
    label->setProperty("textRole", QString::fromLatin1(names[static_cast<int>(role)]));
    repolish(label);
}

}  // namespace koravel
