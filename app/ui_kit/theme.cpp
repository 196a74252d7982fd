/*
 * Holds the application's look: a palette, a style sheet and fonts, built from the colours and
 * sizes in namespace theme. buildStyleSheet() fills the general rules from a table of placeholders
 * and appends screenRules(), whose label rules come from the roleLooks() table. applyAppTheme()
 * installs the results on the application. At run time setButtonKind() and setTextRole() write the
 * dynamic property that the sheet's selectors match and then repolish the widget. Code that needs
 * a role's font rather than a styled label gets it from the same table through textRoleFont().
 */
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
    // Replaces the colour's own alpha rather than scaling it; opacity runs from 0 to 1.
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
    // The calls above name no colour group and so set the disabled colours as well; these
    // overrides must come after them or they would be lost.
    const QColor disabledText = withAlpha(text, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, surfaceHighest);
    return p;
}

// --- Text roles and the looks screens used to set on their own widgets ----------------------------
// One place for every label size, weight and colour, and for the few widgets a screen or a kit
// widget dresses itself (by object name or by the `role` property). Values are written exactly as
// the widgets spelled them, so nothing moves by a pixel; the rules come after the general ones above
// so that, where both match, these win.

struct RoleLook {
    TextRole role;
    // The value of the textRole property, so the rule and setTextRole() share one spelling.
    const char* name;
    int pixelSize;
    int weight;            // 0: the weight of the surrounding text
    // Ready style sheet text, each declaration ending in a semicolon; textRoleFont() does not read
    // it.
    QString declarations;  // colour and box, if the role has them
};

// The one table behind the label rules and textRoleFont(), so a size or weight changed here
// reaches both. It is built on the first call and kept for the life of the process, which lets
// roleLook() hand out references into it.
const std::vector<RoleLook>& roleLooks()
{
    using namespace theme;
    static const std::vector<RoleLook> looks = [] {
        // HexArgb keeps the alpha in the colour's text; the plain name() would drop it and give a
        // solid box.
        const QString errorBox =
            QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 10px 12px;")
                .arg(error.name(), withAlpha(error, 0.12).name(QColor::HexArgb),
                     withAlpha(error, 0.45).name(QColor::HexArgb));
        const auto colour = [](const QColor& c) { return QStringLiteral("color: %1;").arg(c.name()); };
        // A new role needs a row here, with a name of its own because the name becomes a selector.
        // A weight of 0, as in caption, leaves the label's weight alone, while 400 forces normal
        // weight.
        return std::vector<RoleLook>{
            {TextRole::PageTitle, "pageTitle", pageTitlePixelSize, 700, {}},
            {TextRole::Title, "title", 16, 700, {}},
            {TextRole::Body, "body", basePixelSize, 0, {}},
            {TextRole::Muted, "muted", 13, 0, colour(mutedText)},
            {TextRole::Caption, "caption", 12, 0, colour(mutedText)},
            {TextRole::Error, "error", 12, 0, colour(error)},
            {TextRole::Display, "display", 26, 700, {}},
            {TextRole::Wordmark, "wordmark", 26, 800, colour(accent) + QStringLiteral(" letter-spacing: 2px;")},
            {TextRole::WordmarkSmall, "wordmarkSmall", 20, 800, colour(accent)},
            {TextRole::Headline, "headline", 20, 700, {}},
            {TextRole::Figure, "figure", 17, 700, {}},
            {TextRole::CardTitle, "cardTitle", 15, 700, {}},
            {TextRole::CardHeading, "cardHeading", 15, 600, {}},
            {TextRole::Lead, "lead", 15, 400, {}},
            {TextRole::Emphasis, "emphasis", 14, 600, {}},
            {TextRole::Strong, "strong", 14, 700, {}},
            {TextRole::Small, "small", 13, 400, {}},
            {TextRole::Amount, "amount", 13, 500, {}},
            {TextRole::SmallEmphasis, "smallEmphasis", 13, 600, {}},
            {TextRole::SmallStrong, "smallStrong", 13, 700, {}},
            {TextRole::Success, "success", 14, 600, colour(accent)},
            {TextRole::ErrorNotice, "errorNotice", 13, 400, colour(error)},
            {TextRole::ErrorBox, "errorBox", 13, 400, errorBox},
            {TextRole::Footnote, "footnote", 12, 400, {}},
            {TextRole::CountPill, "countPill", 11, 700, {}},
            {TextRole::CountBadge, "countBadge", 10, 700, {}},
            {TextRole::StatLabel, "statLabel", 10, 600, {}},
            {TextRole::StatFigure, "statFigure", 22, 800, {}},
            {TextRole::BigFigure, "bigFigure", 24, 800, {}},
            {TextRole::GroupTitle, "groupTitle", 16, 600, {}},
            {TextRole::Sign, "sign", 18, 700, {}},
        };
    }();
    return looks;
}

// Finds the row by a linear search, which is enough for a table this short. A role in use must
// have a row, since there is no fallback look; the assert catches a forgotten one in debug builds.
const RoleLook& roleLook(TextRole role)
{
    const auto& looks = roleLooks();
    const auto found = std::find_if(looks.begin(), looks.end(), [role](const RoleLook& l) { return l.role == role; });
    Q_ASSERT(found != looks.end());
    return *found;
}

// Writes the label rules from the role table, then the rules for single widgets and screens.
// Colours are filled in with arg(), not with the named placeholders of buildStyleSheet(), so the
// numbered markers in a literal must match its arguments in order.
QString screenRules()
{
    using namespace theme;
    QString css;
    for (const RoleLook& look : roleLooks()) {
        // Caption, for example, becomes a rule for QLabel[textRole="caption"] with a font-size of
        // 12px and the muted colour, but no font-weight because its weight is 0.
        css += QStringLiteral("QLabel[textRole=\"%1\"] { font-size: %2px;")
                   .arg(QLatin1String(look.name))
                   .arg(look.pixelSize);
        if (look.weight != 0) css += QStringLiteral(" font-weight: %1;").arg(look.weight);
        if (!look.declarations.isEmpty()) css += QLatin1Char(' ') + look.declarations;
        css += QStringLiteral(" }\n");
    }
    // For translucent fills: the text form has to carry the alpha, which name() alone would leave
    // out.
    const auto tint = [](const QColor& c, double opacity) { return withAlpha(c, opacity).name(QColor::HexArgb); };

    // An action that cannot be undone: deep red whatever the state, above every general button rule.
    css += QStringLiteral(R"(
QPushButton[kind="irreversible"] {
    background: #93000A; color: #FFDAD6; border: none; border-radius: 20px; min-height: 40px;
    padding: 0 20px; font-weight: 600;
}
QPushButton[kind="irreversible"]:hover { background: #A5101A; }
QPushButton[kind="irreversible"]:focus { border: 2px solid #FFDAD6; }
QPushButton[kind="irreversible"]:disabled { background: #5C1A1A; color: #C9A7A3; }
)");

    // Kit widgets: the message overlay, a password field's eye and a search field's clear button.
    css += QStringLiteral(R"(
#transientMessage { background: #2b3a33; border: 1px solid #3f5a4c; border-radius: 8px; }
#transientMessage QLabel { color: #eef4f0; font-size: 13px; }
#transientMessage QPushButton { color: #8fd6a8; background: transparent; border: none; font-weight: 600; }
QToolButton[role="fieldEye"] { min-width: 0; min-height: 0; border-radius: 16px; }
QToolButton[role="searchClear"] { min-width: 30px; min-height: 30px; max-width: 30px; max-height: 30px; border-radius: 15px; }
)");

    // Screens. A chart draws on the card beneath it; a divider is a one-pixel line.
    css += QStringLiteral("*[role=\"chart\"], *[role=\"chart\"] * { background: transparent; }\n");
    css += QStringLiteral("QFrame[role=\"divider\"] { background: %1; }\n").arg(divider.name());
    css += QStringLiteral("QWidget#unreadDot { background: %1; border-radius: 4px; }\n").arg(accent.name());
    css += QStringLiteral("#resultRow { background: %1; border-radius: 10px; }\n").arg(tint(accent, 0.10));
    css += QStringLiteral("QFrame#signInCard { background: %1; border: 1px solid %2; border-radius: 16px; }\n")
               .arg(surface.name(), divider.name());
    // An id selector is more specific than an attribute one, so this colour wins even when the
    // label also has a text role with a colour of its own.
    css += QStringLiteral("QLabel#onboardingCounter { color: %1; }\n").arg(mutedText.name());
    // The finance dashboard's entry cards: each icon on a square of its card's colour.
    const std::pair<const char*, QColor> entryColours[] = {
        {"entryMilk", QColor(0x75, 0xD4, 0xE7)},
        {"entryExpenses", QColor(0xE0, 0xA8, 0x66)},
        {"entryYearlyExpenses", QColor(0xC3, 0xA9, 0xF5)},
        {"entryDebts", QColor(0x89, 0xD7, 0xA1)},
    };
    // One rule per card: entryMilk gives #entryMilk QLabel[role="entryIcon"] with its colour at
    // 0.15 opacity. The card's object name must equal the string in the table, or this background
    // does not reach its icon.
    for (const auto& [card, colour] : entryColours)
        css += QStringLiteral("#%1 QLabel[role=\"entryIcon\"] { background: %2; border-radius: 12px; }\n")
                   .arg(QLatin1String(card), tint(colour, 0.15));
    // The herd: the detail's event buttons and its delete menu, the list, its add button, the filter
    // chips and the icon of a history entry.
    css += QStringLiteral("QToolButton[role=\"eventAction\"] { border: 1px solid %1; border-radius: 14px; color: %2;"
                          " font-weight: 600; padding: 8px 12px; background: %3; }\n"
                          "QToolButton[role=\"eventAction\"]:hover { background: %4; border-color: %5; }\n")
               .arg(divider.name(), accent.name(), surface.name(), surfaceHigh.name(), outline.name());
    // Colours each item of the menu, so any action added to it would look like a deletion too.
    css += QStringLiteral("QMenu#animalMoreMenu::item { color: %1; }\n").arg(error.name());
    // Hides the arrow Qt draws on a tool button that has a menu.
    css += QStringLiteral("QToolButton#animalMore::menu-indicator { image: none; width: 0; }\n");
    css += QStringLiteral("QLabel#animalNumberCaption { color: %1; }\n").arg(mutedText.name());
    css += QStringLiteral("QListView#animalList { background: transparent; } QListView#animalList::item { padding: 0; }\n");
    // Overrides the general button's height of 40 and its padding. Padding runs top, right,
    // bottom, left, so there are 22 pixels on the right and 18 on the left.
    css += QStringLiteral("QPushButton#animalAdd { min-height: 52px; border-radius: 16px; padding: 0 22px 0 18px; }\n");
    // Equal minimum and maximum heights pin the chip at 30, against the general button's minimum
    // of 40. The checked rule comes after the hover rule with the same specificity, so a selected
    // chip keeps its fill under the pointer. %5 serves twice, as text colour and as border colour.
    css += QStringLiteral(
               "#animalFilters QPushButton[chip=\"true\"] { min-height: 30px; max-height: 30px; padding: 0 12px;"
               " border-radius: 8px; font-weight: 600; color: %1; border: 1px solid %2; background: transparent; }\n"
               "#animalFilters QPushButton[chip=\"true\"]:hover { background: %3; }\n"
               "#animalFilters QPushButton[chip=\"true\"]:checked { background: %4; color: %5; border-color: %5; }\n")
               .arg(mutedText.name(), outline.name(), tint(text, 0.06), tint(accent, 0.16), accent.name());
    css += QStringLiteral("QLabel[role=\"historyIcon\"] { background: %1; border-radius: 10px; }\n").arg(tint(accent, 0.12));
    // Fertility: a figure of the year in green when it meets its target, amber when it does not,
    // muted when the records say nothing.
    css += QStringLiteral("QLabel#figureValue[target=\"met\"] { color: %1; }\n"
                          "QLabel#figureValue[target=\"missed\"] { color: %2; }\n"
                          "QLabel#figureValue[target=\"none\"] { color: %3; }\n")
               .arg(accent.name(), amber.name(), mutedText.name());
    return css;
}
// --- end of text roles and screen looks ------------------------------------------------------------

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

)");
    // A placeholder used in the sheet above needs a row here; without one it would stay in the
    // text and spoil the rule it stands in. Solid colours go in through name(), translucent ones
    // through rgba(), for example %disabledText as the text colour at 0.38. The values hold no %
    // sign, so one replacement cannot create a key for the next.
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
    // For example %accentSelected, 15 characters long, is gone before %accent, 7 long, is looked
    // for.
    for (const auto& [key, value] : values) css.replace(key, value);
    // Appended after the replacement because screenRules() has already filled in its own colours.
    // It has to stay last: between rules of equal specificity the later one wins.
    return css + screenRules();
}

QStringList uiFamilies()
{
    // Tried in order, so the first family installed on the system is used; the style hint in
    // uiFont() guides the choice when none is.
    return {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
}

}  // namespace

QFont uiFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(uiFamilies());
    f.setStyleHint(QFont::SansSerif);
    // Pixels, not points, so that the size agrees with the px values in the style sheet whatever
    // the screen's resolution.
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
    // Adds this many pixels between letters, such as the 1.2 of SectionHeader; 0 keeps the font's
    // own spacing.
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

AppTheme buildAppTheme() { return AppTheme{buildPalette(), buildStyleSheet(), uiFont(theme::basePixelSize)}; }

void applyAppTheme(QApplication& app)
{
    // Fusion draws the same on every platform and honours the palette fully; the style sheet then
    // only adds shapes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    // If Fusion cannot be created the current style stays, and the theme is applied on top of it.
    const AppTheme t = buildAppTheme();
    QApplication::setPalette(t.palette);
    QApplication::setFont(t.font);
    app.setStyleSheet(t.styleSheet);
}

// Makes the style match the sheet's rules again after a dynamic property has changed; Qt does not
// do this by itself, so the old look would stay. Call it after setProperty(), as setButtonKind(),
// setTextRole() and TextField::validate() do.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setButtonKind(QPushButton* button, ButtonKind kind)
{
    // Indexed by the enum's value, so the order must follow the declaration of ButtonKind, and a
    // new kind needs a name at the same position. "outlined" has no rule of its own: the general
    // QPushButton rule already draws that look.
    static const char* const names[] = {"filled", "outlined", "text", "danger", "irreversible"};
    button->setProperty("kind", QString::fromLatin1(names[static_cast<int>(kind)]));
    repolish(button);
}

// Sets size, weight and colour through the sheet's textRole rules, not with setFont() or a
// palette. Calling it again with another role swaps the look, as TextField does between hint and
// error.
void setTextRole(QLabel* label, TextRole role)
{
    label->setProperty("textRole", QString::fromLatin1(roleLook(role).name));
    repolish(label);
}

// Gives a role's font to code that needs one without a styled label. It returns the font alone:
// the role's colour and box are in its declarations, which are not applied here.
QFont textRoleFont(TextRole role)
{
    const RoleLook& look = roleLook(role);
    // In the sheet 0 leaves the weight to the surrounding text, but a font on its own has no such
    // text, so it becomes normal weight.
    QFont f = uiFont(look.pixelSize, look.weight == 0 ? QFont::Normal : QFont::Weight(look.weight));
    // Repeats the letter-spacing of 2px from the wordmark's declarations; change both together, or
    // the font and the styled label differ in width.
    if (role == TextRole::Wordmark) f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return f;
}

}  // namespace koravel
