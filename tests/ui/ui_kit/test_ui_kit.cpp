/*
 * Checks the widget kit from the outside: each test builds real widgets, drives them with resizes,
 * clicks or sent events, then reads back text, geometry and rendered pixels. Slots ending in
 * `_data` fill a table, and the slot of the same name without the suffix runs once per row. Pixel
 * tests grab a widget into an image and compare sampled points with theme colours inside a
 * tolerance, because antialiasing and blending shift the exact values. Tests that depend on layout
 * first show the widget and wait for its window. The application theme is applied once before all
 * tests, and the expected colours, fonts and heights rely on it.
 */
#include <QtTest>

#include "ui_kit/content_width.h"
#include "ui_kit/ear_tag_badge.h"
#include "ui_kit/elided_label.h"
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

using namespace koravel;

using OptInt = std::optional<int>;
// Lets test tables hold these types as columns. The macro specialises a Qt template, so it has to
// stand at global scope, before the anonymous namespace and the class that use the types.
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(koravel::TextRole)

namespace {

// Grabbing works on widgets that were never shown. Format_ARGB32 is not premultiplied, so a
// see-through pixel still reports its full colour, with its alpha apart. The image is in device
// pixels, so the fixed coordinates in the tests match widget coordinates at a scale factor of 1.
QImage render(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// `color` at `opacity` over the page background: what a faint tint looks like on screen.
QColor over(const QColor& color, double opacity, const QColor& base = theme::background)
{
    // Linear blend per channel: opacity 0 gives `base`, 1 gives `color`. With a base channel of 20
    // and a colour channel of 224 at 0.135 it is 20 + 204 * 0.135 = 47.54, cut to 47. The cut can
    // be off by a level from what a painter rounds to, so compare the result with a tolerance.
    return QColor(int(base.red() + (color.red() - base.red()) * opacity),
                  int(base.green() + (color.green() - base.green()) * opacity),
                  int(base.blue() + (color.blue() - base.blue()) * opacity));
}

// Alpha is not compared, so a faint tint and a solid fill of the same colour count as equal. A
// test that must tell them apart has to check alpha itself.
bool near(QColor a, QColor b, int tolerance = 6)
{
    // The tolerance holds for each channel separately, not for their sum: at the default 6, a
    // channel of 10 against 16 passes and 10 against 17 fails.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

// The box has no parent, so the caller must hand it to something that takes ownership, such as a
// layout on a widget or a scroll area's setWidget().
QWidget* fixedBox(int w, int h)
{
    auto* box = new QWidget;
    box->setFixedSize(w, h);
    return box;
}

}  // namespace

// QTest finds the private slots through the meta-object and runs them in the order of declaration.
// A failed QVERIFY or QCOMPARE returns from the slot at once, so whatever must be undone has to be
// undone before the check.
class TestUiKit : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this slot once, ahead of every test. Without the theme, the pixel, font and
    // height checks further down would measure the platform's default look.
    void initTestCase() { applyAppTheme(*qApp); }

    void statusPill_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        // The literals are UTF-8 and end up in QString columns; the values must be streamed in the
        // order in which the columns were added.
        QTest::newRow("sold") << "SOLD"
                              << "Satıldı" << QColor(0xE0A866);
        QTest::newRow("dead") << "DEAD"
                              << "Öldü" << QColor(0xFFB4AB);
        QTest::newRow("alive") << "ALIVE"
                               << "Sağ" << QColor(0x89D7A1);
        // From here on the rows cover the fallback: a code that is not exactly one of the listed
        // ones is shown with the label and green of ALIVE, not as an error or an empty pill.
        QTest::newRow("unlisted code") << "MISSING"
                                       << "Sağ" << QColor(0x89D7A1);
        QTest::newRow("empty code") << ""
                                    << "Sağ" << QColor(0x89D7A1);
        QTest::newRow("codes are case-sensitive") << "sold"
                                                  << "Sağ" << QColor(0x89D7A1);
    }
    void statusPill()
    {
        // QFETCH looks a column up by the variable's name and type, so both must match the
        // addColumn() call in the data slot; a mismatch shows up at run time, not when compiling.
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        StatusPill pill(code);
        QCOMPARE(pill.text(), label);
        QCOMPARE(pill.color(), color);
        // No layout or window sizes the pill here, so it gets its preferred size by hand before it
        // is grabbed.
        pill.resize(pill.sizeHint());
        const QImage img = render(pill);
        // The fill is the colour at about 13 % over the page: faint, same hue.
        const QColor fill = img.pixelColor(4, img.height() / 2);
        QVERIFY2(near(fill, over(color, 0.135), 4), qPrintable(fill.name()));
    }

    void sectionHeaderUpperCasesWithoutLocale_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // Both "i" and "ı" become a plain "I", while "İ" stays as it is. Turkish rules would turn
        // "i" into "İ" and give "TEHLİKELİ".
        QTest::newRow("dotted and dotless") << "Tehlikeli İşlemler"
                                            << "TEHLIKELI İŞLEMLER";
        QTest::newRow("Turkish letters") << "çiftlik ağıl şüt öğün"
                                         << "ÇIFTLIK AĞIL ŞÜT ÖĞÜN";
        QTest::newRow("dotless small i") << "ılık"
                                         << "ILIK";
        QTest::newRow("already upper") << "HESAP"
                                       << "HESAP";
    }
    void sectionHeaderUpperCasesWithoutLocale()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        // A Turkish default locale must not turn "i" into "İ".
        const QLocale previous;
        // The header is built while Turkish is the default locale, which is the case that could go
        // wrong.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        SectionHeader header(title);
        // Restored before the first check, because a failing QCOMPARE leaves the function and
        // every later test would then run with the Turkish default.
        QLocale::setDefault(previous);
        QCOMPARE(header.shownTitle(), shown);
        // This second call runs under the restored locale, so the two checks together show that
        // the result does not depend on the default.
        QCOMPARE(SectionHeader::displayTitle(title), shown);
    }

    void sectionHeaderCount_data()
    {
        QTest::addColumn<OptInt>("count");
        QTest::addColumn<QString>("shown");
        // An absent count and a count of zero are different cases: the first shows nothing, the
        // second shows "0". That is why the column is an optional and not an int with a special
        // value.
        QTest::newRow("no count") << OptInt() << "";
        QTest::newRow("zero") << OptInt(0) << "0";
        QTest::newRow("seven") << OptInt(7) << "7";
    }
    void sectionHeaderCount()
    {
        QFETCH(OptInt, count);
        QFETCH(QString, shown);
        SectionHeader header(QStringLiteral("Geçmiş"), count);
        QCOMPARE(header.shownCount(), shown);
        // Without a count the child must not exist at all; an empty label left in place would fail
        // here. With a count of zero it must exist.
        QCOMPARE(header.findChild<QWidget*>(QStringLiteral("sectionHeaderCount")) != nullptr, count.has_value());
    }

    void errorStateMessage_data()
    {
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service error") << "Exception: Hayvan bulunamadı"
                                       << "Hayvan bulunamadı";
        QTest::newRow("network error") << "İnternet bağlantısı yok"
                                       << "İnternet bağlantısı yok";
        // The prefix is removed once, not repeatedly: of two leading prefixes the second stays in
        // the message.
        QTest::newRow("only the leading prefix") << "Exception: Exception: x"
                                                 << "Exception: x";
        QTest::newRow("prefix inside the text kept") << "Hata: Exception: x"
                                                     << "Hata: Exception: x";
        QTest::newRow("case matters") << "exception: x"
                                      << "exception: x";
    }
    void errorStateMessage()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, shown);
        // The empty action must be accepted: the view is still built with its button, whose text
        // is read below.
        ErrorState state(errorText, {});
        QCOMPARE(state.message(), shown);
        QCOMPARE(state.findChild<QLabel*>(QStringLiteral("stateTitle"))->text(), QStringLiteral("Bir sorun oluştu"));
        QCOMPARE(state.retryButton()->text(), QStringLiteral("Yeniden dene"));
    }

    void errorStateRetryRunsTheAction()
    {
        int runs = 0;
        ErrorState state(QStringLiteral("Exception: x"), [&] { ++runs; });
        QSignalSpy spy(&state, &ErrorState::retryRequested);
        // mouseClick() delivers press and release before it returns, so the counters can be read
        // straight away. One click has to run the callback once and emit the signal once.
        QTest::mouseClick(state.retryButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(spy.count(), 1);
    }

    void errorStateRetryMayReplaceTheState()
    {
        // Screens swap the error view for a loading view inside the retry action.
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        // A QPointer turns null when its object is destroyed, which is what lets the last check
        // see the deletion without touching freed memory.
        QPointer<ErrorState> state;
        int runs = 0;
        // The lambda captures the pointer by reference, as the pointer is only set once the
        // constructor has returned. By the time of the click it holds the view.
        state = new ErrorState(QStringLiteral("x"), [&] {
            ++runs;
            // Deletes at once and not through deleteLater(), so the view and its button vanish
            // while the click is still being handled. The view's code therefore must not use its
            // members after it has run the action.
            delete state.data();
        });
        layout->addWidget(state);
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(state.isNull());
    }

    void stateMessagesWrapInsteadOfBeingCut_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow pane") << 320;
        QTest::newRow("wide pane") << 1000;
    }
    void stateMessagesWrapInsteadOfBeingCut()
    {
        QFETCH(int, width);
        const QString text = QStringLiteral("Sunucuya ulaşılamadı. Lütfen biraz sonra tekrar deneyin; sorun sürerse "
                                            "internet bağlantınızı denetleyin.");
        ErrorState error(QStringLiteral("Exception: ") + text, {});
        EmptyState empty(QStringLiteral("pets"), QStringLiteral("Henüz hayvan yok"), text);
        for (QWidget* state : {static_cast<QWidget*>(&error), static_cast<QWidget*>(&empty)}) {
            state->resize(width, 600);
            state->show();
            // Sizes are final only once the window is shown and its layouts have run, so the
            // measurements wait for that.
            QVERIFY(QTest::qWaitForWindowExposed(state));
            auto* message = state->findChild<QLabel*>(QStringLiteral("stateMessage"));
            QCOMPARE(message->text(), text);
            // Compares the label's real height with the height its text needs when wrapped at its
            // real width; a smaller height would cut off the last lines.
            QVERIFY2(
                message->height() >= message->heightForWidth(message->width()),
                qPrintable(
                    QStringLiteral("%1 < %2").arg(message->height()).arg(message->heightForWidth(message->width()))));
            QVERIFY(message->width() <= 440);
            // The lower bound follows the pane: at 320 it is min(440, 272) - 1 = 271, at 1000 it
            // is 440 - 1 = 439. Together with the upper bound this rejects a label that shrinks to
            // a narrow column in a wide pane.
            QVERIFY(message->width() >= std::min(440, width - 48) - 1);  // uses the reading width it has
        }
    }

    void emptyStateShowsItsTexts()
    {
        EmptyState state(QStringLiteral("touch_app"), QStringLiteral("Bir hayvan seçin"),
                         QStringLiteral("Soldaki listeden bir kayda tıklayın; detayı burada açılır."));
        QCOMPARE(state.title(), QStringLiteral("Bir hayvan seçin"));
        QCOMPARE(state.message(), QStringLiteral("Soldaki listeden bir kayda tıklayın; detayı burada açılır."));
    }

    void longEarTagsKeepTheirBeginning()
    {
        // The list's cards give a badge at most 120 pixels.
        QCOMPARE(EarTagBadge::shownText(QStringLiteral("TR1248156677"), false, 120), QStringLiteral("TR1248156677"));
        // Much too long for 120 pixels, so the text must be cut at its end: it keeps the start of
        // the number and closes with an ellipsis (U+2026).
        const QString longTag = QStringLiteral("TR-0123456789-0123456789-0123456789");
        const QString shown = EarTagBadge::shownText(longTag, false, 120);
        QVERIFY2(shown.startsWith(QStringLiteral("TR-01")) && shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // A badge given exactly its own preferred width must show the whole text. This catches
        // padding that sizeFor() and shownText() count differently, even by one pixel.
        QCOMPARE(EarTagBadge::shownText(QStringLiteral("TR 1234"), false,
                                        EarTagBadge::sizeFor(QStringLiteral("TR 1234"), false).width()),
                 QStringLiteral("TR 1234"));
    }

    void earTagBadgeIsDrawnLikeATag()
    {
        EarTagBadge normal(QStringLiteral("TR 1234"));
        EarTagBadge large(QStringLiteral("TR 1234"), true);
        QVERIFY(large.sizeHint().width() > normal.sizeHint().width());
        QVERIFY(large.sizeHint().height() > normal.sizeHint().height());

        normal.resize(normal.sizeHint());
        const QImage img = render(normal);
        const int w = img.width(), h = img.height();
        // Yellow body with a gold rim, a dark punch hole centred at the top, rounded corners.
        QVERIFY(near(img.pixelColor(3, h / 2 + 2), EarTagBadge::bodyColor));
        QVERIFY(near(img.pixelColor(0, h / 2), EarTagBadge::borderColor, 40));
        QVERIFY(near(img.pixelColor(w / 2, 4 + 3), theme::background, 20));
        QVERIFY(near(img.pixelColor(0, h - 1), theme::background, 4));  // the bottom corner is cut by the 12 radius
        QVERIFY(near(img.pixelColor(1, 1), theme::background, 40));     // the top corner, less so
        QVERIFY(near(img.pixelColor(w / 2, h - 1), EarTagBadge::borderColor, 60));
        // Some pixel in the number's row is the dark brown text.
        bool textFound = false;
        // Where the glyphs fall depends on the font, so the lower half is scanned for one matching
        // pixel instead of testing a fixed point. Both loops stop at the first hit.
        for (int x = 0; x < w && !textFound; ++x)
            for (int y = h / 2; y < h - 4 && !textFound; ++y)
                textFound = near(img.pixelColor(x, y), EarTagBadge::textColor, 30);
        QVERIFY(textFound);
    }

    void infoTileCutsALongValue()
    {
        InfoTile tile(QStringLiteral("KÜPE NO"), QStringLiteral("TR-0000-1111-2222-3333-4444-5555"),
                      QStringLiteral("pets"));
        tile.resize(160, 64);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const QString shown = tile.valueLabel()->displayedText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // text() keeps the full value while displayedText() is what fits, so the cut never loses
        // data.
        QVERIFY(shown.size() < tile.valueLabel()->text().size());
        tile.resize(700, 64);
        // Retries, because the new width may reach the label only after the event loop has run.
        QTRY_COMPARE(tile.valueLabel()->displayedText(), QStringLiteral("TR-0000-1111-2222-3333-4444-5555"));
        QVERIFY(tile.accessibleName().contains(QStringLiteral("TR-0000-1111-2222-3333-4444-5555")));
    }

    void tileGridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxTile");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("columns");
        // The grid takes the fewest columns whose tiles do not exceed the maximum. Two columns in
        // 610 give (610 - 10) / 2 = 300, just allowed; in 611 they give 300.5, so a third column
        // is needed.
        QTest::newRow("exactly two max tiles") << 610 << 300 << 10 << 2;
        QTest::newRow("one pixel more needs three") << 611 << 300 << 10 << 3;
        QTest::newRow("narrower than a tile") << 200 << 300 << 10 << 1;
        // Three columns would give (1000 - 20) / 3, about 326.7, which is over 320; four give
        // 242.5.
        QTest::newRow("wide") << 1000 << 320 << 10 << 4;
        // There is at least one column even without any width, so code that divides by the column
        // count stays defined before the first layout.
        QTest::newRow("no width") << 0 << 320 << 10 << 1;
    }
    void tileGridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, maxTile);
        QFETCH(int, spacing);
        QFETCH(int, columns);
        QCOMPARE(TileGridLayout::columnsFor(width, maxTile, spacing), columns);
    }

    void tileGridLaysOutEqualTiles()
    {
        QList<QWidget*> tiles;
        for (int i = 0; i < 5; ++i) tiles << new QWidget;
        TileGrid grid(tiles, 64, 320, 10);
        QCOMPARE(grid.heightForWidth(1000), 2 * 64 + 10);  // 4 across, 2 rows
        // At 300 a single tile already fits under the maximum of 320, so all five stack: 5 * 64 +
        // 4 * 10 = 360.
        QCOMPARE(grid.heightForWidth(300), 5 * 64 + 4 * 10);
        grid.resize(1000, grid.heightForWidth(1000));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.columnCount(), 4);
        for (QWidget* t : tiles) {
            QCOMPARE(t->height(), 64);
            QVERIFY(t->width() <= 320);
        }
        QCOMPARE(tiles[0]->x(), 0);
        // QRect::right() is the last pixel inside the rectangle, x + width - 1, hence the extra 1
        // when measuring a gap.
        QCOMPARE(tiles[1]->x() - tiles[0]->geometry().right() - 1, 10);
        // Four columns share 1000 - 30 = 970 pixels, which is 242 each with 2 left over. The
        // leftover has to be spread so that the row still ends on the last pixel, 999.
        QCOMPARE(tiles[3]->geometry().right(), 999);  // the last column ends flush
        QCOMPARE(tiles[4]->y(), 64 + 10);
        QCOMPARE(tiles[4]->x(), 0);
    }

    void tileGridInAScrollingPageIsAsTallAsItsRows()
    {
        QScrollArea area;
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        QList<QWidget*> tiles;
        for (int i = 0; i < 7; ++i) tiles << new QWidget;
        auto* grid = new TileGrid(tiles, 92, 320, 10);
        column->addWidget(grid);
        // The stretch takes the spare height of the page, so the grid is not pulled taller than
        // its rows.
        column->addStretch();
        area.setWidget(page);
        // Makes the page follow the viewport's width. Otherwise it would keep its own size and the
        // column count would not depend on the area.
        area.setWidgetResizable(true);
        area.resize(700, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_COMPARE(grid->width(), area.viewport()->width());
        // Guards the column count below: two columns are enough up to 2 * 320 + 10 = 650, and in
        // this range three are needed whatever frame the area draws.
        QVERIFY(grid->width() > 660 && grid->width() <= 700);
        QCOMPARE(grid->columnCount(), 3);
        // Seven tiles in three columns make three rows, the last with one tile: 276 + 20 = 296.
        QCOMPARE(grid->height(), 3 * 92 + 2 * 10);
    }

    void contentWidthCentresAndLimits_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedX");
        // The spare width is split evenly: (1600 - 1240) / 2 = 180 on the left. At or below the
        // maximum nothing is spare, so x is 0 and the content takes the full width.
        QTest::newRow("wide window") << 1600 << 1240 << 180;
        QTest::newRow("exactly the maximum") << 1240 << 1240 << 0;
        QTest::newRow("narrow window") << 900 << 900 << 0;
    }
    void contentWidthCentresAndLimits()
    {
        QFETCH(int, available);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedX);
        auto* content = new QWidget;
        ContentWidth wrapper(content);
        wrapper.resize(available, 300);
        wrapper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wrapper));
        QCOMPARE(content->width(), expectedWidth);
        QCOMPARE(content->x(), expectedX);
        // Only the width is limited; the content still fills the full height.
        QCOMPARE(content->height(), 300);
    }

    void formFieldListSpacesNeighbours_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("items");
        // Gaps are layout items of their own and stand only between fields: n fields give n - 1
        // gaps, so three make 5 items, one makes 1 and none makes 0.
        QTest::newRow("three, default gap") << 3 << FormFieldList::defaultGap << 5;
        QTest::newRow("two, gap 24") << 2 << 24 << 3;
        QTest::newRow("one, unchanged") << 1 << 16 << 1;
        QTest::newRow("none") << 0 << 16 << 0;
    }
    void formFieldListSpacesNeighbours()
    {
        QFETCH(int, count);
        QFETCH(int, gap);
        QFETCH(int, items);
        QWidget form;
        QList<QWidget*> fields;
        for (int i = 0; i < count; ++i) fields << fixedBox(200, 40);
        QVBoxLayout* column = FormFieldList::spaced(fields, gap);
        QCOMPARE(column->count(), items);
        auto* outer = new QVBoxLayout(&form);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addLayout(column);
        // Takes up the spare height of the 400 pixel form; without it the layout could stretch the
        // distances that are measured below.
        outer->addStretch();
        form.resize(300, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The list may be empty, so the first field is only read when there is one.
        if (count > 0) QCOMPARE(fields[0]->y(), 0);
        for (int i = 1; i < count; ++i) QCOMPARE(fields[i]->y() - fields[i - 1]->geometry().bottom() - 1, gap);
    }

    void hoverBuilderRebuildsOnEnterAndLeave()
    {
        QList<bool> builds;
        // The builder is called with the new hover state and returns the child to show, which it
        // creates under the given parent. It records each call, so needless rebuilds show up in
        // `builds`.
        HoverBuilder hover([&](QWidget* parent, bool hovered) {
            builds << hovered;
            auto* label = new QLabel(hovered ? QStringLiteral("üzerinde") : QStringLiteral("dışında"), parent);
            return label;
        });
        QCOMPARE(hover.isHovered(), false);
        // The first child is built in the constructor, not on first show or first hover.
        QCOMPARE(builds, QList<bool>{false});
        QCOMPARE(hover.cursor().shape(), Qt::PointingHandCursor);

        QSignalSpy changes(&hover, &HoverBuilder::hoveredChanged);
        // The events are made and sent directly, so the test does not depend on where the real
        // mouse pointer is.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&hover, &enter);
        QCOMPARE(hover.isHovered(), true);
        QCOMPARE(qobject_cast<QLabel*>(hover.child())->text(), QStringLiteral("üzerinde"));
        QCoreApplication::sendEvent(&hover, &enter);  // a repeated enter builds nothing new
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&hover, &leave);
        QCOMPARE(hover.isHovered(), false);
        QCOMPARE(qobject_cast<QLabel*>(hover.child())->text(), QStringLiteral("dışında"));
        // The outer parentheses keep the commas in the braces from being read as separate macro
        // arguments. Three builds: the first one, the enter and the leave.
        QCOMPARE(builds, (QList<bool>{false, true, false}));
        // One signal per real change: the repeated enter adds none.
        QCOMPARE(changes.count(), 2);
        QTRY_COMPARE(hover.findChildren<QLabel*>().size(), 1);  // the replaced children are released
    }

    void paneHeaderDividerIsOnePixelRule()
    {
        PaneHeaderDivider rule;
        rule.resize(50, 10);
        // The divider keeps its height whatever is asked for: of the 50 by 10 requested, only the
        // width takes effect.
        QCOMPARE(rule.height(), 1);
        QCOMPARE(render(rule).pixelColor(10, 0), QColor(0x2A3531));
    }

    void iconsAreTinted()
    {
        const QIcon icon = appIcon(QStringLiteral("cloud_off"), theme::error);
        QVERIFY(!icon.isNull());
        const QImage img = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Edge pixels are partly transparent, and their colour loses precision when
                // premultiplied values are converted back, so only nearly opaque ones are
                // compared.
                if (c.alpha() < 250) continue;
                ++opaque;
                QVERIFY(near(c, theme::error, 2));
            }
        // An empty image would pass the loop without a single comparison; this demands that enough
        // of the icon was really drawn.
        QVERIFY(opaque > 30);
        // An unknown name gives a null icon, so callers can test for it instead of getting a blank
        // picture.
        QVERIFY(appIcon(QStringLiteral("no_such_icon"), theme::text).isNull());
        QVERIFY(!appIcon(QStringLiteral("refresh"), theme::text, IconStyle::Filled).isNull());  // falls back
    }

    void everyBundledIconDraws()
    {
        for (const QString& folder : {QStringLiteral(":/icons/outlined"), QStringLiteral(":/icons/filled")}) {
            const QStringList files = QDir(folder).entryList({QStringLiteral("*.svg")});
            // An absent resource folder lists no files and would let the loop pass without testing
            // anything.
            QVERIFY2(!files.isEmpty(), qPrintable(folder));
            for (const QString& file : files) {
                // Removes the four characters of ".svg", as icons are looked up by bare name.
                const QString name = file.chopped(4);
                const IconStyle style =
                    folder.endsWith(QLatin1String("filled")) ? IconStyle::Filled : IconStyle::Outlined;
                const QImage img = appIcon(name, Qt::white, style).pixmap(24, 24).toImage();
                bool drawn = false;
                // One pixel more than half opaque is enough. It catches files that load but render
                // as nothing.
                for (int y = 0; y < img.height() && !drawn; ++y)
                    for (int x = 0; x < img.width() && !drawn; ++x) drawn = qAlpha(img.pixel(x, y)) > 128;
                QVERIFY2(drawn, qPrintable(file));
            }
        }
        QVERIFY(hasAppIcon(QStringLiteral("calendar_today")));
    }

    void fontsCarryTurkishLettersAndLira()
    {
        const QString needed = QStringLiteral("çğıİöşüÇĞIÖŞÜâÂ₺");
        for (const QFont& font : {uiFont(14), uiFont(14, QFont::Bold), monoFont(11)}) {
            // A raw font is one physical font without the fallback that text drawing uses, so a
            // letter that would be borrowed from another font counts as lacking here.
            const QRawFont raw = QRawFont::fromFont(font);
            QVERIFY2(raw.isValid(), qPrintable(font.family()));
            for (const QChar c : needed)
                QVERIFY2(raw.supportsCharacter(c), qPrintable(raw.familyName() + QStringLiteral(" lacks ") + c));
        }
        // QFontInfo describes the font that was actually matched, not the one requested, so a
        // proportional substitute fails.
        QVERIFY(QFontInfo(monoFont(11)).fixedPitch());
    }

    void buttonsAndFieldsAreFortyHigh_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("filled") << "filled";
        QTest::newRow("outlined") << "outlined";
        QTest::newRow("text") << "text";
        QTest::newRow("danger") << "danger";
        QTest::newRow("irreversible") << "irreversible";
    }
    void buttonsAndFieldsAreFortyHigh()
    {
        QFETCH(QString, kind);
        QWidget w;
        auto* column = new QVBoxLayout(&w);
        auto* button = new QPushButton(QStringLiteral("Kaydet"));
        // Set before the button is first shown, so the style sheet already sees the property when
        // it picks the rules for the button.
        button->setProperty("kind", kind);
        auto* field = new QLineEdit;
        column->addWidget(button);
        column->addWidget(field);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(button->height() >= 40, qPrintable(QString::number(button->height())));
        QVERIFY2(field->height() >= 40, qPrintable(QString::number(field->height())));
    }

    void fieldOutlineFollowsFocusAndError()
    {
        QWidget w;
        auto* column = new QVBoxLayout(&w);
        auto* field = new QLineEdit;
        auto* other = new QLineEdit;
        column->addWidget(field);
        column->addWidget(other);
        w.resize(300, 120);
        w.show();
        // Keyboard focus needs an active window, not merely an exposed one.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // A point on the left border, half-way down.
        auto border = [&] { return render(*field).pixelColor(0, field->height() / 2); };
        // Showing the window may focus the first field, so focus is moved away before the resting
        // colour is read.
        other->setFocus();
        QVERIFY(near(border(), theme::outline, 12));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(near(border(), theme::accent, 12));
        field->setProperty("error", true);
        // A style sheet does not notice a changed dynamic property by itself; its rules have to be
        // evaluated again.
        repolish(field);
        QVERIFY(near(border(), theme::error, 12));
        // The error colour wins over focus: the border was red with focus just above and has to
        // stay red without it.
        other->setFocus();
        QVERIFY(near(border(), theme::error, 12));
    }

    void scrollbarsAreNineThickTwoFromTheEdge()
    {
        QScrollArea area;
        auto* tall = fixedBox(200, 2000);
        area.setWidget(tall);
        area.resize(300, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        QVERIFY(bar->isVisible());
        // 2 + 9 + 2 = 13: the margins belong to the bar's width, while only the middle 9 pixels
        // are painted as thumb.
        QCOMPARE(bar->width(), 13);
        const QImage img = render(*bar);
        // The thumb starts at the top: 2 pixels of track, 9 of thumb, 2 of track.
        const int y = 20;
        // Columns 0 and 12 are the outermost pixels of the bar and 6 is its middle. A proportional
        // thumb for 2000 pixels of content in about 300 is some 45 long, so y = 20 falls on it.
        QVERIFY(!near(img.pixelColor(0, y), theme::surfaceHighest, 4));
        QVERIFY(near(img.pixelColor(6, y), theme::surfaceHighest, 4));
        QVERIFY(!near(img.pixelColor(12, y), theme::surfaceHighest, 4));
    }

    // A label of each role gets from the style sheet the size and weight that painted text of the
    // role is drawn in, and the role's colour (the page's text colour where it has none).
    void textRolesStyleLabelsAsTheyArePainted_data()
    {
        QTest::addColumn<TextRole>("role");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QColor>("color");
        const QColor plain = theme::text;
        QTest::newRow("page title") << TextRole::PageTitle << 18 << 700 << plain;
        QTest::newRow("title") << TextRole::Title << 16 << 700 << plain;
        QTest::newRow("body") << TextRole::Body << 14 << 400 << plain;
        QTest::newRow("muted") << TextRole::Muted << 13 << 400 << theme::mutedText;
        QTest::newRow("caption") << TextRole::Caption << 12 << 400 << theme::mutedText;
        QTest::newRow("error") << TextRole::Error << 12 << 400 << theme::error;
        QTest::newRow("display") << TextRole::Display << 26 << 700 << plain;
        QTest::newRow("wordmark") << TextRole::Wordmark << 26 << 800 << theme::accent;
        QTest::newRow("small wordmark") << TextRole::WordmarkSmall << 20 << 800 << theme::accent;
        QTest::newRow("headline") << TextRole::Headline << 20 << 700 << plain;
        QTest::newRow("figure") << TextRole::Figure << 17 << 700 << plain;
        QTest::newRow("card title") << TextRole::CardTitle << 15 << 700 << plain;
        QTest::newRow("card heading") << TextRole::CardHeading << 15 << 600 << plain;
        QTest::newRow("lead") << TextRole::Lead << 15 << 400 << plain;
        QTest::newRow("emphasis") << TextRole::Emphasis << 14 << 600 << plain;
        QTest::newRow("strong") << TextRole::Strong << 14 << 700 << plain;
        QTest::newRow("small") << TextRole::Small << 13 << 400 << plain;
        QTest::newRow("amount") << TextRole::Amount << 13 << 500 << plain;
        QTest::newRow("small emphasis") << TextRole::SmallEmphasis << 13 << 600 << plain;
        QTest::newRow("small strong") << TextRole::SmallStrong << 13 << 700 << plain;
        QTest::newRow("success") << TextRole::Success << 14 << 600 << theme::accent;
        QTest::newRow("error notice") << TextRole::ErrorNotice << 13 << 400 << theme::error;
        QTest::newRow("error box") << TextRole::ErrorBox << 13 << 400 << theme::error;
        QTest::newRow("footnote") << TextRole::Footnote << 12 << 400 << plain;
        QTest::newRow("count pill") << TextRole::CountPill << 11 << 700 << plain;
        QTest::newRow("count badge") << TextRole::CountBadge << 10 << 700 << plain;
        QTest::newRow("stat label") << TextRole::StatLabel << 10 << 600 << plain;
        QTest::newRow("stat figure") << TextRole::StatFigure << 22 << 800 << plain;
    }
    void textRolesStyleLabelsAsTheyArePainted()
    {
        QFETCH(TextRole, role);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(QColor, color);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* label = new QLabel(QStringLiteral("Süt geliri 1.250,00 ₺"));
        column->addWidget(label);
        setTextRole(label, role);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // pixelSize() is -1 for a font set in points, so this also requires the style sheet to
        // size its text in pixels.
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QCOMPARE(int(label->font().weight()), weight);
        QCOMPARE(label->palette().color(QPalette::WindowText), color);
        // Painted text does not go through the style sheet, so its font is checked against the
        // same expected values. Changing a role in only one of the two places fails here.
        const QFont painted = textRoleFont(role);
        QCOMPARE(painted.pixelSize(), pixelSize);
        QCOMPARE(int(painted.weight()), weight);
        // Compares the matched families, as the requested names may differ and still lead to the
        // same font.
        QCOMPARE(QFontInfo(painted).family(), QFontInfo(label->font()).family());
    }

    // Looks the theme gives by object name or by the `role` property: a point inside each widget.
    void themeDressesNamedWidgets_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("cardName");  // the enclosing card's name, when the look depends on it
        QTest::addColumn<QColor>("color");
        QTest::newRow("divider") << QString() << "divider" << QString() << theme::divider;
        QTest::newRow("unread dot") << "unreadDot" << QString() << QString() << theme::accent;
        QTest::newRow("applied result") << "resultRow" << QString() << QString()
                                        << theme::withAlpha(theme::accent, 0.10);
        const QColor milk(0x75, 0xD4, 0xE7);
        // The same role looks different by card: the name of the enclosing widget chooses the
        // tint, and a card without a tint of its own expects the plain, opaque background.
        QTest::newRow("milk entry icon") << QString() << "entryIcon"
                                         << "entryMilk" << theme::withAlpha(milk, 0.15);
        QTest::newRow("debts entry") << QString() << "entryIcon"
                                     << "entryDebts" << theme::withAlpha(theme::accent, 0.15);
        QTest::newRow("other card") << QString() << "entryIcon"
                                    << "entryOther" << theme::background;
    }
    void themeDressesNamedWidgets()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, role);
        QFETCH(QString, cardName);
        QFETCH(QColor, color);
        QWidget page;
        // The page plays the enclosing card. Names and roles are all set before show(), so the
        // first styling already takes them into account.
        page.setObjectName(cardName);
        auto* column = new QVBoxLayout(&page);
        QWidget* widget = role == QLatin1String("divider") ? new QFrame : new QLabel;
        if (!objectName.isEmpty()) widget->setObjectName(objectName);
        if (!role.isEmpty()) widget->setProperty("role", role);
        // Makes (22, 22) the middle of every widget, whatever its natural size.
        widget->setFixedSize(44, 44);
        column->addWidget(widget);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A grabbed widget keeps its tint see-through: the tint's colour, not opaque; a solid look is opaque.
        const QColor seen = render(*widget).pixelColor(22, 22);
        // The unread dot and the applied result differ only in alpha, which near() ignores. The
        // second condition tells them apart: see-through must match see-through, and solid must
        // match solid.
        QVERIFY2(near(seen, color, 8) && (seen.alpha() < 255) == (color.alpha() < 255),
                 qPrintable(seen.name(QColor::HexArgb) + QStringLiteral(" for ") + color.name(QColor::HexArgb)));
    }

    // The account's delete button stays deep red, also where a general button rule would tint it.
    void irreversibleButtonIsDeepRed_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("color");
        QTest::newRow("enabled") << true << QColor(0x93, 0x00, 0x0A);
        QTest::newRow("disabled") << false << QColor(0x5C, 0x1A, 0x1A);
    }
    void irreversibleButtonIsDeepRed()
    {
        QFETCH(bool, enabled);
        QFETCH(QColor, color);
        QWidget w;
        auto* column = new QVBoxLayout(&w);
        auto* button = new QPushButton(QStringLiteral("Sil"));
        // Wide enough that the short centred caption stays clear of the sample point at x = 30.
        button->setFixedWidth(240);
        setButtonKind(button, ButtonKind::Irreversible);
        // Disabled buttons have a deep red of their own, so a general rule for disabled buttons
        // must not win over this kind.
        button->setEnabled(enabled);
        column->addWidget(button);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QColor seen = render(*button).pixelColor(30, button->height() / 2);
        QVERIFY2(near(seen, color, 3), qPrintable(seen.name()));
    }

    // A failure the service reported: its text in the error colour on a faint red box.
    void errorBoxIsTinted()
    {
        QWidget w;
        auto* column = new QVBoxLayout(&w);
        auto* box = new QLabel(QStringLiteral("Şifre yanlış."));
        box->setFixedWidth(300);
        setTextRole(box, TextRole::ErrorBox);
        column->addWidget(box);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage img = render(*box);
        // Inside the one-pixel outline, in the padding left of the text.
        const QColor tint = img.pixelColor(5, img.height() / 2);
        // near() only proves the hue, so the alpha check is what separates the faint tint from a
        // solid red box.
        QVERIFY2(near(tint, theme::error, 4) && tint.alpha() < 255, qPrintable(tint.name(QColor::HexArgb)));
        QCOMPARE(box->palette().color(QPalette::WindowText), theme::error);
    }
};

// Supplies main() with the QApplication that `qApp` refers to. The generated moc code is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestUiKit)
#include "test_ui_kit.moc"
