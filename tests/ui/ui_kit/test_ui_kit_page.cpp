// The page kit: a page's body moves between busy, the failure line, a note and the content; the
// failure and the note read the same through the accessibility bridge; the title bar's way back
// appears only over another page; a form's error line stays hidden until there is an error.
#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include "widget_driver.h"
#include "ui_kit/error_line.h"
#include "ui_kit/page.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Wraps a single label as page content and, through the using declarations, makes the Page methods
// that switch its state publicly callable, so the tests can drive them from outside.
class SamplePage : public Page {
public:
    explicit SamplePage(Width width = Width::Form) : Page(QStringLiteral("Örnek"), QStringLiteral("samplePage"))
    {
        auto* field = new QLabel(QStringLiteral("içerik"));
        field->setObjectName(QStringLiteral("sampleContent"));
        // Gives the label a definite height in the layout; its width is left to the page, which is
        // what the width test measures.
        field->setMinimumHeight(40);
        setContent(field, width);
    }
    using Page::addRefreshAction;
    using Page::addTitleAction;
    using Page::showBusy;
    using Page::showContent;
    using Page::showFailure;
    using Page::showNote;
};

// What a screen reader is told about the shown label named `name`: its name, empty when hidden.
QString spokenText(const QWidget* root, const QString& name)
{
    // More than one label can carry the name, so the hidden ones are skipped and the first one
    // that accessibility reports as visible is read.
    for (QLabel* label : root->findChildren<QLabel*>(name)) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
        if (face && !face->state().invisible) return face->text(QAccessible::Name);
    }
    // Also reached when no label has that name; an empty result alone doesn't tell a hidden label
    // from an absent one.
    return {};
}

}  // namespace

class TestUiKitPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void contentShowsUntilAStateIsAsked()
    {
        SamplePage page;
        page.resize(800, 600);
        page.show();
        // No state was asked for before this, so content is the state a page starts in.
        QVERIFY(findNamed<QWidget>(&page, QStringLiteral("sampleContent"))->isVisible());
        QVERIFY(!page.isBusy());
        QCOMPARE(page.loadFailureText(), QString());
        QCOMPARE(shownStateText(&page), QString());
    }

    void bodyStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy") << "busy" << QString() << true;
        // The failure line puts "Hata: " in front and keeps the rest unchanged, including the
        // "Exception: " prefix and the tags.
        QTest::newRow("failure") << "failure" << QStringLiteral("Hata: Exception: Sunucu <b>hatası</b>") << false;
        QTest::newRow("note") << "note" << QStringLiteral("Henüz tür tanımlanmadı") << false;
        QTest::newRow("content again") << "content" << QString() << false;
    }
    void bodyStates()
    {
        QFETCH(QString, state);
        QFETCH(QString, shown);
        QFETCH(bool, busy);
        SamplePage page;
        page.resize(800, 600);
        page.show();
        // Every row goes through busy first, so the other states also prove that they end it: the
        // loading indicator has to disappear along with isBusy().
        page.showBusy();
        if (state == QLatin1String("failure")) page.showFailure(QStringLiteral("Exception: Sunucu <b>hatası</b>"));
        if (state == QLatin1String("note")) page.showNote(shown);
        if (state == QLatin1String("content")) page.showContent();

        QCOMPARE(page.isBusy(), busy);
        QCOMPARE(findNamed<QWidget>(&page, QStringLiteral("loading"))->isVisible(), busy);
        QCOMPARE(shownStateText(&page), shown);
        // A note fills the same place in the body but isn't a failure, so the failure text stays
        // empty for it.
        QCOMPARE(page.loadFailureText(), state == QLatin1String("failure") ? shown : QString());
        QCOMPARE(findNamed<QWidget>(&page, QStringLiteral("sampleContent"))->isVisible(),
                 state == QLatin1String("content"));
        // The service's words are drawn as written, never as markup.
        for (const char* name : {"loadError", "stateNote"})
            QCOMPARE(findNamed<QLabel>(&page, QString::fromLatin1(name))->textFormat(), Qt::PlainText);
        // A screen reader reads what the farmer sees.
        QCOMPARE(spokenText(&page, QStringLiteral("loadError")) + spokenText(&page, QStringLiteral("stateNote")),
                 shown);
    }

    void widthsKeepFormsReadable_data()
    {
        QTest::addColumn<bool>("form");
        QTest::addColumn<int>("maxWidth");
        QTest::newRow("form") << true << Page::formWidth;
        QTest::newRow("wide") << false << 1240;
    }
    void widthsKeepFormsReadable()
    {
        QFETCH(bool, form);
        QFETCH(int, maxWidth);
        SamplePage page(form ? Page::Width::Form : Page::Width::Wide);
        // Wider than either limit, so the content's width is set by the page's maximum and not by
        // the window.
        page.resize(1600, 700);
        page.show();
        // Waits until the layout has given the content a width; the exact value is compared
        // afterwards.
        QTRY_VERIFY(findNamed<QWidget>(&page, QStringLiteral("sampleContent"))->width() > 0);
        QCOMPARE(findNamed<QWidget>(&page, QStringLiteral("sampleContent"))->width(), maxWidth);
        QVERIFY(findNamed<QScrollArea>(&page, QStringLiteral("pageScroll")));
    }

    void refreshFromTheTitleBarAndTheKeyboard()
    {
        PageStack stack;
        stack.resize(900, 600);
        auto* page = new SamplePage;
        int refreshes = 0;
        QToolButton* button = page->addRefreshAction([&refreshes] { ++refreshes; });
        stack.setFirstPage(page);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QCOMPARE(button->accessibleName(), QStringLiteral("Yenile"));
        QCOMPARE(button->toolTip(), QStringLiteral("Yenile (F5)"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(refreshes, 1);
        // Keyboard shortcuts need an active window, and the focused button gives the key events a
        // target inside the page.
        stack.activateWindow();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_F5);
        QTRY_COMPARE(refreshes, 2);
        // The second shortcut for the same action: the count must go up by exactly one per key
        // press, from 2 to 3.
        QTest::keyClick(button, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(refreshes, 3);
    }

    void backOnlyOverAnotherPage()
    {
        PageStack stack;
        stack.resize(900, 600);
        auto* first = new SamplePage;
        stack.setFirstPage(first);
        stack.show();
        // The first page has nothing below it to return to. The stack is shown beforehand because
        // isVisible() is false for any widget in a hidden window.
        QVERIFY(!first->titleBar()->backButton()->isVisible());
        auto* second = new SamplePage;
        QToolButton* action =
            second->addTitleAction(QStringLiteral("sampleAction"), QStringLiteral("add"), QStringLiteral("Ekle"));
        (void)stack.push(second);
        QTRY_VERIFY(second->isVisible());
        QVERIFY(second->titleBar()->backButton()->isVisible());
        QCOMPARE(action->accessibleName(), QStringLiteral("Ekle"));
        QCOMPARE(second->title(), QStringLiteral("Örnek"));
        // Clicking back takes the second page off the stack, so the depth returns from 2 to 1;
        // this may take some turns of the event loop, hence the wait.
        QTest::mouseClick(second->titleBar()->backButton(), Qt::LeftButton);
        QTRY_COMPARE(stack.depth(), 1);
    }

    void errorLineShowsOnlyAnError()
    {
        QWidget host;
        auto* line = new ErrorLine(QStringLiteral("formError"), &host);
        // Showing the parent normally shows its children too, so the next check proves that the
        // line hides itself while it has no error.
        host.show();
        QVERIFY(!line->isVisible());
        line->setError(QStringLiteral("Tarih <i>gerekli</i>"));
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("Tarih <i>gerekli</i>"));
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(spokenText(&host, QStringLiteral("formError")), QStringLiteral("Tarih <i>gerekli</i>"));
        // Clearing the error has to empty the text as well as hide the line, so that no old
        // message remains for a screen reader.
        line->setError(std::nullopt);
        QVERIFY(!line->isVisible());
        QCOMPARE(line->text(), QString());
        QCOMPARE(spokenText(&host, QStringLiteral("formError")), QString());
    }
};

QTEST_MAIN(TestUiKitPage)
#include "test_ui_kit_page.moc"
