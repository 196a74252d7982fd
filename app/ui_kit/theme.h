#pragma once
// The app's one theme: always dark, green accent. Widgets that paint themselves take their colours
// from `theme::` so that a screen never spells a colour of its own.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QLabel;
class QPushButton;

namespace koravel {

namespace theme {
inline const QColor background{0x0C, 0x15, 0x12};   // page and top bar
inline const QColor surface{0x18, 0x21, 0x1E};      // cards, dialogs, navigation
inline const QColor surfaceHigh{0x23, 0x2C, 0x28};  // input fill, menus
inline const QColor surfaceHighest{0x2D, 0x37,
                                   0x33};  // transient messages, tooltips, disabled buttons, scrollbar thumb
inline const QColor outline{0x3F, 0x49, 0x41};
inline const QColor divider{0x2A, 0x35, 0x31};
inline const QColor accent{0x89, 0xD7, 0xA1};  // selected, focused, text buttons, progress, success
inline const QColor onAccent{0x00, 0x39, 0x1D};
inline const QColor mainButton{0x2F, 0x7D, 0x4F};
inline const QColor mainButtonHover{0x3A, 0x96, 0x60};
inline const QColor text{0xDB, 0xE5, 0xDF};
inline const QColor mutedText{0xA3, 0xB0, 0xA8};
inline const QColor error{0xFF, 0xB4, 0xAB};
inline const QColor onError{0x69, 0x00, 0x05};
inline const QColor amber{0xE0, 0xA8, 0x66};

// `color` at the given opacity (0..1): the faint tints behind icons, pills and selections.
QColor withAlpha(const QColor& color, double opacity);

// Page titles are 18; everything else follows the base size of 14.
inline constexpr int basePixelSize = 14;
inline constexpr int pageTitlePixelSize = 18;
}  // namespace theme

struct AppTheme {
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// The single theme of the app, used whatever the system's light or dark setting.
AppTheme buildAppTheme();

// Installs the theme (style, palette, font, style sheet) on the running application.
void applyAppTheme(QApplication& app);

// The proportional face at a pixel size: a list of families so every Turkish letter and "₺" is
// drawn, ending with DejaVu Sans, which carries them all and is present wherever the app is built.
QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The small monospace face of section headers, captions and counters.
QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);

// Looks of a push button; the style sheet keys on the `kind` property. `Irreversible` is the deep
// red of an action that cannot be undone (deleting the account).
enum class ButtonKind { Filled, Outlined, Text, Danger, Irreversible };
void setButtonKind(QPushButton* button, ButtonKind kind);

// Looks of a label; the style sheet keys on the `textRole` property. Each role is one size and
// weight (and, where it says so, one colour) of the proportional face.
enum class TextRole {
    PageTitle,
    Title,
    Body,
    Muted,
    Caption,
    Error,
    Display,        // 26, bold: the title of an introduction page
    Wordmark,       // 26, extra bold, accent, spaced: the name on the sign-in screens
    WordmarkSmall,  // 20, extra bold, accent: the name in the navigation bar
    Headline,       // 20, bold: a heading inside a page
    Figure,         // 17, bold: the amount a card is about
    CardTitle,      // 15, bold: the title of a card or a list row
    CardHeading,    // 15, semibold: a card's heading beside its icon
    Lead,           // 15: a longer text that opens a page or a row
    Emphasis,       // 14, semibold: a line that stands out from the body
    Strong,         // 14, bold
    Small,          // 13: secondary text in the text colour
    Amount,         // 13, medium: an amount on a plain line
    SmallEmphasis,  // 13, semibold
    SmallStrong,    // 13, bold
    Success,        // 14, semibold, accent: a confirmation
    ErrorNotice,    // 13, error colour: a failure under a form
    ErrorBox,       // 13, error colour in a tinted, outlined box: a failure the service reported
    Footnote,       // 12, text colour
    CountPill,      // 11, bold: a count in a pill
    CountBadge,     // 10, bold: a count on an icon
    StatLabel,      // 10, semibold: the label of a stat tile
    StatFigure,     // 22, extra bold: the figure of a stat tile
    BigFigure,      // 24, extra bold: the number a whole page is about (an animal's number)
    GroupTitle,     // 16, semibold: the title of a group of entries
    Sign,           // 18, bold: a sign drawn in place of an icon the set lacks
};
void setTextRole(QLabel* label, TextRole role);

// The font of a role, for text a widget paints itself: the same size and weight a label of that
// role gets from the style sheet.
QFont textRoleFont(TextRole role);

// Re-applies the style sheet after a property it keys on changed.
void repolish(QWidget* widget);

}  // namespace koravel
