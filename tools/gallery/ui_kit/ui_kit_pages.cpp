// Gallery pages of the UI kit: a sampler of the shared elements, the date field's states and a
// confirmation dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/dates.h"
#include "gallery.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/content_width.h"
#include "ui_kit/ear_tag_badge.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/error_state.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/hover_builder.h"
#include "ui_kit/icons.h"
#include "ui_kit/info_tile.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/section_header.h"
#include "ui_kit/status_pill.h"
#include "ui_kit/theme.h"
#include "ui_kit/tile_grid.h"

namespace koravel::gallery {
namespace {

// A rounded card on the page background.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent = nullptr) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The one-pixel pen is centred on the outline, so the rectangle is inset by half a pixel
        // to keep the stroke sharp and inside the widget: a card 100 wide is drawn from 0.5 to
        // 99.5. The corners outside the curve stay unpainted and show the background behind the
        // card.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::divider, 1));
        p.setBrush(theme::surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// The dimmed page behind a dialog.
class Scrim : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Alpha 140 of 255 is about 55 percent black, so the page underneath stays visible. The
    // painter is a temporary and ends with the statement, before paintEvent returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140)); }
};

QLabel* label(const QString& text, TextRole role, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    setTextRole(l, role);
    // Page titles stay on one line; the other roles may wrap, so their height depends on the width
    // they get.
    l->setWordWrap(role != TextRole::PageTitle);
    return l;
}

// Title bar, divider and a scrolling body limited to the content width, as screens are laid out.
QWidget* pageFrame(const QString& title, const QString& subtitle, QWidget* body)
{
    // Builds the frame from top to bottom: bar, divider, then the scroll area, which has the sole
    // stretch and so takes the remaining height. The caller's body ends up inside the returned
    // page, so a body can serve one page and a new one has to be built for the next.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(28, 18, 28, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(title, TextRole::PageTitle));
    titles->addWidget(label(subtitle, TextRole::Caption));
    // The stretch gives the titles the free width and pushes the bell to the right edge.
    barRow->addLayout(titles, 1);
    auto* bell = new QToolButton;
    bell->setIcon(appIcon(QStringLiteral("notifications"), theme::text));
    bell->setIconSize(QSize(22, 22));
    bell->setToolTip(QStringLiteral("Bildirimler"));
    barRow->addWidget(bell);
    column->addWidget(bar);
    column->addWidget(new PaneHeaderDivider);

    auto* scroll = new QScrollArea;
    // Without this the holder would keep its own size hint instead of following the viewport's
    // width, and the content could not adapt to the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    // The right margin is 28 - 13 = 15, narrower than the left one, because the permanently shown
    // scroll bar takes up room on that side too.
    holderColumn->setContentsMargins(28, 22, 28 - 13, 28);
    holderColumn->addWidget(new ContentWidth(body));
    scroll->setWidget(holder);
    // With the bar always present, the viewport is equally wide for short and long bodies, so
    // content lines up from page to page.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(scroll, 1);
    return page;
}

QWidget* badgesAndPills()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new EarTagBadge(QStringLiteral("TR 34 1207")), 0, Qt::AlignVCenter);
    layout->addWidget(new EarTagBadge(QStringLiteral("1207"), true), 0, Qt::AlignVCenter);
    layout->addSpacing(18);
    for (const char* code : {"ALIVE", "SOLD", "DEAD"})
        layout->addWidget(new StatusPill(QString::fromLatin1(code)), 0, Qt::AlignVCenter);
    // The trailing stretch absorbs the spare width, so the badges and pills keep their natural
    // size at the left.
    layout->addStretch(1);
    return row;
}

QWidget* factTiles()
{
    // Labels and values contain Turkish letters and are decoded as UTF-8 below; icon names are
    // plain ASCII, so Latin-1 is enough for them. The vaccine value is much longer than the rest
    // and shows how a tile copes with long text next to short ones.
    const struct {
        const char* label;
        const char* value;
        const char* icon;
    } facts[] = {
        {"KÜPE NO", "TR 34 1207", "pets"},
        {"DOĞUM TARİHİ", "05.03.2021", "calendar_today"},
        {"CİNSİYET", "Dişi", "female"},
        {"KATEGORİ", "Sağmal İnek", "agriculture"},
        {"SON AŞI", "Şap — 12.01.2024, ikinci doz hatırlatması yapıldı", "vaccines"},
        {"DOĞUM SAYISI", "3", "child_friendly"},
    };
    QList<QWidget*> tiles;
    for (const auto& f : facts)
        tiles << new InfoTile(QString::fromUtf8(f.label), QString::fromUtf8(f.value), QString::fromLatin1(f.icon));
    return new TileGrid(tiles, 64, 320, 10);
}

QWidget* buttons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Creates one button and appends it to the row, so the order of the calls is the order on
    // screen. The lambda captures the layout by reference, which is fine as long as it is called
    // within this function.
    auto add = [&](const QString& text, ButtonKind kind, const QString& icon = QString(), bool enabled = true) {
        auto* b = new QPushButton(text);
        setButtonKind(b, kind);
        if (!icon.isEmpty()) {
            // The icon is a picture with its colour baked in, so it has to be chosen to suit the
            // button: white on the filled kind, accent on the others.
            const QColor tint = kind == ButtonKind::Filled ? QColor(Qt::white) : theme::accent;
            b->setIcon(appIcon(icon, tint));
            b->setIconSize(QSize(18, 18));
        }
        b->setEnabled(enabled);
        layout->addWidget(b);
    };
    add(QStringLiteral("Kaydet"), ButtonKind::Filled, QStringLiteral("check"));
    add(QStringLiteral("Dışa Aktar"), ButtonKind::Outlined, QStringLiteral("picture_as_pdf"));
    add(QStringLiteral("Vazgeç"), ButtonKind::Text);
    add(QStringLiteral("Hesabı Sil"), ButtonKind::Danger);
    // The empty icon name is passed just to reach the last argument, which disables the button;
    // add() then skips the icon.
    add(QStringLiteral("Kaydediliyor…"), ButtonKind::Filled, QString(), false);
    layout->addStretch(1);
    return row;
}

// Puts two menu rows in a card, the first fixed in its hovered look so that both looks appear in a
// still picture.
QWidget* hoverRows()
{
    auto* card = new Card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    const struct {
        const char* icon;
        const char* title;
        const char* subtitle;
        bool hovered;
    } rows[] = {
        {"water_drop", "Süt Girişi", "Günlük süt, fiyat ve hayvan başı kazanç", true},
        {"vaccines", "Aşı Türleri", "Aşı adları ve tekrar aralıkları", false},
    };
    for (const auto& r : rows) {
        // The row data is captured by value because HoverBuilder keeps the function beyond this
        // loop, when both the loop variable and the local array are gone. The copied pointers stay
        // valid since they refer to string literals. The function builds a complete row for the
        // hover state it is given.
        auto build = [r](QWidget* parent, bool hovered) -> QWidget* {
            auto* row = new QWidget(parent);
            // A plain child widget does not paint its palette's window colour by default; without
            // this flag the colour set below would not show.
            row->setAutoFillBackground(true);
            QPalette pal = row->palette();
            // The row's own flag overrides the real pointer state: the first row is highlighted in
            // both cases, the second just when the builder passes hovered as true.
            pal.setColor(QPalette::Window, hovered || r.hovered ? theme::surfaceHigh : theme::surface);
            row->setPalette(pal);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(12, 10, 12, 10);
            layout->setSpacing(14);
            auto* icon = new QLabel;
            icon->setPixmap(appIcon(QString::fromLatin1(r.icon), theme::accent).pixmap(20, 20));
            // The 20 pixel icon is centred in a 40 pixel square, leaving 10 pixels of tinted
            // background on each side.
            icon->setFixedSize(40, 40);
            icon->setAlignment(Qt::AlignCenter);
            // HexArgb keeps the alpha in the colour name. The default form drops it, and the 12
            // percent tint would become solid accent, hiding an icon of the same colour.
            icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                    .arg(theme::withAlpha(theme::accent, 0.12).name(QColor::HexArgb)));
            layout->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new QLabel(QString::fromUtf8(r.title));
            title->setFont(uiFont(14, QFont::Bold));
            texts->addWidget(title);
            texts->addWidget(label(QString::fromUtf8(r.subtitle), TextRole::Caption));
            layout->addLayout(texts, 1);
            auto* chevron = new QLabel;
            chevron->setPixmap(appIcon(QStringLiteral("chevron_right"), theme::mutedText).pixmap(20, 20));
            layout->addWidget(chevron);
            return row;
        };
        column->addWidget(new HoverBuilder(build));
    }
    return card;
}

QWidget* formCard()
{
    auto* card = new Card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    auto* number = new QLineEdit(QStringLiteral("1207"));
    number->setPlaceholderText(QStringLiteral("Hayvan No"));
    // The second argument makes the field required and the third is the latest date it accepts,
    // here today.
    auto* birth = new AppDateField(QStringLiteral("Doğum Tarihi"), true, todayDateOnly());
    // Eight digits, day first: 05032021 is 5 March 2021, the same birth date that factTiles()
    // shows as 05.03.2021.
    birth->setText(QStringLiteral("05032021"));
    auto* numberLabel = new QLabel(QStringLiteral("Hayvan No"));
    numberLabel->setFont(uiFont(13, QFont::DemiBold));
    // The caption and its input share one widget, so the form list treats them as a single field:
    // 6 pixels between the two, and the list's own spacing around the pair.
    auto* numberBlock = new QWidget;
    auto* numberColumn = new QVBoxLayout(numberBlock);
    numberColumn->setContentsMargins(0, 0, 0, 0);
    numberColumn->setSpacing(6);
    numberColumn->addWidget(numberLabel);
    numberColumn->addWidget(number);
    auto* category = new QComboBox;
    category->addItems({QStringLiteral("Sağmal İnek"), QStringLiteral("Düve"), QStringLiteral("Buzağı")});
    auto* remember = new QCheckBox(QStringLiteral("Beni hatırla"));
    remember->setChecked(true);
    column->addLayout(FormFieldList::spaced({numberBlock, birth, category, remember}));
    return card;
}

// Stacks the sampler's sections. The dialog and sheet pages use it as their background too; each
// call creates new widgets, since a widget can sit in one parent at a time.
QWidget* samplerBody()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Automatic spacing is off so that a header sits directly on its section, while the explicit
    // 24 pixel gaps separate one section from the next.
    column->setSpacing(0);
    column->addWidget(new SectionHeader(QStringLiteral("Küpe ve durum")));
    column->addWidget(badgesAndPills());
    column->addSpacing(24);
    column->addWidget(new SectionHeader(QStringLiteral("Temel bilgiler"), 6));
    column->addWidget(factTiles());
    column->addSpacing(24);
    column->addWidget(new SectionHeader(QStringLiteral("Düğmeler")));
    column->addWidget(buttons());
    column->addSpacing(24);

    // Two columns of equal width, as both get stretch 1. The stretch at the end of each keeps the
    // shorter one aligned to the top instead of spreading its contents.
    auto* twoUp = new QHBoxLayout;
    twoUp->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(new SectionHeader(QStringLiteral("Tehlikeli İşlemler")));
    left->addWidget(hoverRows());
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(new SectionHeader(QStringLiteral("Form")));
    right->addWidget(formCard());
    right->addStretch(1);
    twoUp->addLayout(left, 1);
    twoUp->addLayout(right, 1);
    column->addLayout(twoUp);
    column->addStretch(1);
    return body;
}

QWidget* statesBody()
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Creating a layout with the card as its argument installs it on the card, which then owns it,
    // so no variable is needed for it.
    auto* empty = new Card;
    (new QVBoxLayout(empty))
        ->addWidget(new EmptyState(QStringLiteral("touch_app"), QStringLiteral("Bir hayvan seçin"),
                                   QStringLiteral("Soldaki listeden bir kayda tıklayın; detayı burada açılır.")));
    // The message is passed with its "Exception: " prefix, so the page shows what ErrorState makes
    // of such text. The second argument is an empty callback.
    auto* error = new Card;
    (new QVBoxLayout(error))
        ->addWidget(
            new ErrorState(QStringLiteral("Exception: Sunucuya ulaşılamadı. Lütfen biraz sonra tekrar deneyin."), {}));
    // Both cards get the same minimum height, so the two states can be compared in equal space
    // whatever their text needs.
    empty->setMinimumHeight(560);
    error->setMinimumHeight(560);
    row->addWidget(empty, 1);
    row->addWidget(error, 1);
    return body;
}

QWidget* dateFieldStates()
{
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Read once, so the limit given to a field and the date typed three days past it are based on
    // the same day even if midnight passes in between.
    const QDate today = todayDateOnly();
    // One state to show. When notAfterToday is set, today becomes the field's limit and typed is
    // ignored, because a fixed date would stop being in the future. validate decides whether the
    // rules are run after the text is in place.
    struct State {
        const char* caption;
        const char* label;
        const char* typed;
        bool required;
        bool notAfterToday;
        const char* hint;
        bool validate;
    };
    // The validated rows cover different failures: nothing entered in a required field, four
    // digits out of eight, 31 April, which does not exist, and a date beyond the limit. The rows
    // without validation show how the field looks while it is being filled.
    const State states[] = {
        {"Boş", "Doğum Tarihi", "", false, false, "", false},
        {"Yazılıyor: 1, 2, 0, 3", "Tohumlama Tarihi", "1203", false, false, "", false},
        {"Dolu, ipucu satırıyla", "Son Aşı Tarihi", "05032024", false, false, "Boş bırakılırsa bugün sayılır", false},
        {"Zorunlu ve boş", "Doğum Tarihi", "", true, false, "", true},
        {"Eksik yazılmış", "Doğum Tarihi", "0503", true, false, "", true},
        {"Olmayan gün", "Doğum Tarihi", "31042024", true, false, "", true},
        {"İleri tarih", "Uygulama Tarihi", "", true, true, "", true},
        {"Yapıştırılmış: 5/3/2024", "Doğum Tarihi", "5/3/2024", false, false, "", false},
    };
    int index = 0;
    for (const State& s : states) {
        auto* card = new Card;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(18, 14, 18, 16);
        column->setSpacing(10);
        column->addWidget(label(QString::fromUtf8(s.caption).toUpper(), TextRole::Caption));
        // A state without the limit passes nullopt, which leaves the field with no latest date.
        auto* field =
            new AppDateField(QString::fromUtf8(s.label), s.required,
                             s.notAfterToday ? std::optional<QDate>(today) : std::nullopt, QString::fromUtf8(s.hint));
        // Chooses how the text gets in. The limit case comes first and writes today plus three
        // days, so on 10 May it enters 13 May. Text with slashes is inserted straight into the
        // inner input, as a paste would do, so 5/3/2024 arrives in one piece. Other text,
        // including the empty one, goes through the field's setText().
        if (s.notAfterToday)
            field->setText(formatTrDate(today.addDays(3)));
        else if (QString::fromLatin1(s.typed).contains(QLatin1Char('/')))
            field->input()->insert(QString::fromLatin1(s.typed));
        else
            field->setText(QString::fromLatin1(s.typed));
        // This has to follow the text, since validation judges what the field holds at that
        // moment.
        if (s.validate) field->validate();
        column->addWidget(field);
        column->addStretch(1);
        // Fills two columns row by row: index 5 goes to row 5 / 2 = 2 and column 5 % 2 = 1, so the
        // eight states take four rows.
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    return body;
}

// The dialog drawn inside the page over a dimmed copy of it, as it appears over a screen.
QWidget* confirmOverPage()
{
    auto* page = pageFrame(QStringLiteral("Hayvan Detayı"), QStringLiteral("TR 34 1207 · Sağmal İnek"), samplerBody());
    // The scrim is a child of the page but is not in its layout, so its geometry is set by hand
    // and does not follow a resize. Being created after the page's contents, it is stacked above
    // them.
    auto* scrim = new Scrim(page);
    scrim->setGeometry(0, 0, pageWidth, pageHeight);
    auto* dialog = new ConfirmDialog(
        Confirmation{
            QStringLiteral("Hayvanı Sil"),
            QStringLiteral(
                "TR 34 1207 numaralı hayvan ve tüm kayıtları kalıcı olarak silinecek. Bu işlem geri alınamaz."),
            QStringLiteral("Sil"), true},
        nullptr);
    // Qt::Widget removes the window flags, so the dialog becomes an ordinary child and is drawn as
    // part of the page. Changing the parent also hides a widget, which is why show() is called at
    // the end.
    dialog->setParent(scrim, Qt::Widget);
    // Lets a custom widget paint the background and border from its style sheet now that it is no
    // longer a window.
    dialog->setAttribute(Qt::WA_StyledBackground);
    // Style sheets write the C++ scope operator as two dashes, so the selector means
    // koravel::ConfirmDialog. Naming the class keeps the border off the labels and buttons inside;
    // the selector has to change if the class or namespace is renamed.
    dialog->setStyleSheet(
        QStringLiteral("koravel--ConfirmDialog { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(theme::surface.name(), theme::outline.name()));
    // The size must be settled first because the position below is computed from it.
    dialog->adjustSize();
    // Centred across the page and 40 pixels above the vertical centre: a page 800 high and a
    // dialog 200 high would give y = 300 - 40 = 260.
    dialog->move((pageWidth - dialog->width()) / 2, (pageHeight - dialog->height()) / 2 - 40);
    dialog->show();
    return page;
}

// The menu sheet at the bottom of a page, drawn into the page (a real one is its own window).
QWidget* sheetOverPage()
{
    auto* page = pageFrame(QStringLiteral("Raporlar"), QStringLiteral("Anaç hayvanlar"), samplerBody());
    auto* scrim = new Scrim(page);
    scrim->setGeometry(0, 0, pageWidth, pageHeight);
    auto* sheet = new BottomSheet(
        SheetMenu{QStringLiteral("Dışa Aktar"),
                  {{QStringLiteral("exportPdf"), QStringLiteral("picture_as_pdf"), QStringLiteral("PDF olarak paylaş"),
                    QStringLiteral("Yazdırmaya hazır belge")},
                   {QStringLiteral("exportExcel"), QStringLiteral("table_chart"), QStringLiteral("Excel olarak paylaş"),
                    QStringLiteral("Tablo olarak düzenlenebilir")},
                   {QStringLiteral("exportCancel"), QStringLiteral("close"), QStringLiteral("Vazgeç")}}},
        nullptr);
    // As with the dialog, this turns the sheet into a child drawn in the page and leaves it hidden
    // until show().
    sheet->setParent(scrim, Qt::Widget);
    sheet->adjustSize();
    const int width = BottomSheet::maxWidth;
    // adjustSize() supplies the height, while the width is set to the sheet's maximum. The sheet
    // is centred across the page, and subtracting its height from the page's puts its lower edge
    // exactly on the bottom.
    sheet->setGeometry((pageWidth - width) / 2, pageHeight - sheet->height(), width, sheet->height());
    sheet->show();
    return page;
}

// The page names are the keys of the registry. The object sits in an unnamed namespace, so its
// name does not clash with a registration called pages elsewhere.
const GalleryRegistration pages({
    {QStringLiteral("ui_kit_sampler"),
     [] {
         return pageFrame(QStringLiteral("Arayüz Öğeleri"), QStringLiteral("Ekranların ortak yapı taşları"),
                          samplerBody());
     }},
    {QStringLiteral("ui_kit_states"),
     [] {
         return pageFrame(QStringLiteral("Boş ve Hata Durumları"), QStringLiteral("Yükleme sonuçlarının gösterimi"),
                          statesBody());
     }},
    {QStringLiteral("ui_kit_date_field_states"),
     [] {
         return pageFrame(QStringLiteral("Tarih Alanı"), QStringLiteral("GG.AA.YYYY biçiminde yazılan tarihler"),
                          dateFieldStates());
     }},
    {QStringLiteral("ui_kit_confirm_dialog"), [] { return confirmOverPage(); }},
    {QStringLiteral("ui_kit_bottom_sheet"), [] { return sheetOverPage(); }},
});

}  // namespace
}  // namespace koravel::gallery
