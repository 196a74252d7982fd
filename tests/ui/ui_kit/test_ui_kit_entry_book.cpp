// The entry book on its own: the save button's text and state while adding, editing and saving, the
// key of a new entry across failed tries, Enter, and the removal flow (the question, the row busy
// while the removal runs, the failure message, the reload, an edit of the removed entry ending).
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api/errors.h"
#include "screen_host.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/entry_book.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

// Holds a removal until the test answers it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Counts the removals that really started, which lets the tests prove that a refused or
    // unanswered one never reached this point.
    int calls = 0;
    // Read after the wait ends, so a test may still set it while the removal is being held.
    bool fail = false;
    void answer() { emit answered(); }
signals:
    void answered();
};

namespace {

// Stands in for the request: it suspends until Gate::answer() emits the signal, then either
// finishes or throws like a lost connection. The gate has to outlive the wait because only its
// address is kept.
QCoro::Task<> heldRemoval(Gate* gate)
{
    ++gate->calls;
    co_await qCoro(gate, &Gate::answered);
    if (gate->fail) throw NetworkException(QStringLiteral("Sunucuya ulaşılamadı."));
}

// Finishes without ever suspending, so the count is already raised when the call returns.
QCoro::Task<> countedLoad(int* loads)
{
    ++*loads;
    co_return;
}

// A screen with one input and two rows, "a" and "b", each a button.
struct Fixture {
    ScreenHost host;
    QWidget* screen = new QWidget;
    QLineEdit* input = new QLineEdit;
    EntryBook* book;
    Gate gate;
    int loads = 0;
    int submits = 0;
    int cancels = 0;

    // Builds the screen in the order the tests rely on: the book first, then its widgets into the
    // layout, the callbacks and the rows, and the host opens the finished screen last. The names
    // given to the book are the ones the tests later use to find the save and cancel buttons.
    Fixture()
    {
        book = new EntryBook(screen, QStringLiteral("Gider Ekle"),
                             {QStringLiteral("save"), QStringLiteral("cancel"), QStringLiteral("list")});
        input->setObjectName(QStringLiteral("input"));
        auto* column = new QVBoxLayout(screen);
        column->addWidget(input);
        column->addWidget(book->buttons());
        column->addWidget(book->list());
        book->setReload([this] { return countedLoad(&loads); });
        book->submitOnEnter({input});
        QObject::connect(book, &EntryBook::submitRequested, screen, [this] { ++submits; });
        QObject::connect(book, &EntryBook::editCancelled, screen, [this] { ++cancels; });
        for (const char* id : {"a", "b"}) {
            auto* row = new QPushButton(QLatin1String(id));
            row->setObjectName(QStringLiteral("row_") + QLatin1String(id));
            // Tracking ties the widget to an entry id, which is how the book knows what to disable
            // during a removal; addRow puts the widget into the list.
            book->trackRow(QLatin1String(id), row);
            book->addRow(row);
        }
        host.open(screen);
    }

    QPushButton* save() const { return book->saveButton(); }
    QPushButton* cancel() const { return book->cancelButton(); }
    QWidget* row(const char* id) const { return findNamed<QWidget>(screen, QStringLiteral("row_") + QLatin1String(id)); }
    // Empty when no message is showing, so a test can compare against an empty string to prove
    // that nothing was announced.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    void removeRow(const QString& id, std::optional<Confirmation> question, const QString& doneText = QString())
    {
        // The operation is passed as a callable and not as a running task, so the book decides
        // when, and whether, it starts. That is what lets a question or a busy row hold it back.
        startTask(book->remove({id, std::move(question), doneText}, [this] { return heldRemoval(&gate); }));
    }
    ConfirmDialog* question() const
    {
        ConfirmDialog* dialog = nullptr;
        // The search is repeated on each try because the dialog may not exist yet right after the
        // removal was started. Null means none was found, so callers check the result before using
        // it.
        waitUntil([&] {
            dialog = screen->findChild<ConfirmDialog*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
};

// A failed save as the book receives it: the exception travels inside the Outcome and isn't thrown
// at the caller.
Outcome<void> failed()
{
    return Outcome<void>(Failure(std::make_exception_ptr(NetworkException(QStringLiteral("Bağlantı koptu.")))));
}

}  // namespace

class TestUiKitEntryBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void saveButtonFollowsTheEditor()
    {
        Fixture f;
        QCOMPARE(f.save()->text(), QStringLiteral("Gider Ekle"));
        QVERIFY(f.cancel()->isHidden());

        f.book->edit(QStringLiteral("a"));
        QCOMPARE(f.save()->text(), QStringLiteral("Güncelle"));
        QVERIFY(f.cancel()->isVisible());

        QCOMPARE(f.book->beginSave(), QString());  // a change carries no key
        QVERIFY(!f.save()->isEnabled());
        QVERIFY(!f.cancel()->isEnabled());
        // The return value tells the screen whether the save went through: false here keeps its
        // form filled, true below lets it clear. The buttons locked by beginSave() are released in
        // both cases.
        QVERIFY(!f.book->endSave(failed()));
        QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Bağlantı koptu."));
        QVERIFY(f.save()->isEnabled() && f.cancel()->isEnabled());
        QCOMPARE(f.book->editingId(), QStringLiteral("a"));  // the form stays as it was

        // Same edit, second try: success ends the editing by itself, with no call to cancelEdit().
        f.book->beginSave();
        QVERIFY(f.book->endSave(Outcome<void>()));
        QCOMPARE(f.save()->text(), QStringLiteral("Gider Ekle"));
        QVERIFY(f.cancel()->isHidden());
        QVERIFY(!f.book->isEditing());
        QCOMPARE(f.cancels, 0);  // a save is no cancel: the screen clears what it clears

        f.book->edit(QStringLiteral("b"));
        // Unlike a finished save, the cancel button does emit editCancelled, so the count goes
        // from 0 to 1.
        clickNamed(f.screen, QStringLiteral("cancel"));
        QCOMPARE(f.cancels, 1);
        QVERIFY(!f.book->isEditing());
        QCOMPARE(f.save()->text(), QStringLiteral("Gider Ekle"));
    }

    void aNewEntryKeepsItsKeyUntilSaved()
    {
        Fixture f;
        const QString first = f.book->beginSave();
        QVERIFY(!first.isEmpty());
        f.book->endSave(failed());
        // The key must survive a failed try: the service may have stored the entry although the
        // answer was lost, and a repeated key lets both tries be recognised as one entry.
        QCOMPARE(f.book->beginSave(), first);  // "Kaydet" again: the same entry
        f.book->endSave(Outcome<void>());
        const QString second = f.book->beginSave();
        QVERIFY(second != first);  // saved: the next one is another entry
        f.book->endSave(failed());

        // Editing another entry in between gives up the unsaved key.
        f.book->edit(QStringLiteral("a"));
        // Leaving the edit doesn't bring the old key back, so the next save starts with a fresh,
        // non-empty one.
        f.book->cancelEdit();
        const QString third = f.book->beginSave();
        QVERIFY(third != second && !third.isEmpty());
    }

    void enterSavesOnlyWhileTheButtonIsEnabled()
    {
        Fixture f;
        QTest::keyClick(f.input, Qt::Key_Return);
        QCOMPARE(f.submits, 1);
        clickNamed(f.screen, QStringLiteral("save"));
        QCOMPARE(f.submits, 2);
        // Starts a save without ending it, which leaves the button disabled; the Enter that
        // follows must not raise the count beyond 2.
        f.book->beginSave();
        QTest::keyClick(f.input, Qt::Key_Return);
        QCOMPARE(f.submits, 2);
    }

    void removalKeepsItsRowBusy_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("loads");
        // The list is loaded again once after a success and not at all after a failure, where
        // nothing has changed.
        QTest::newRow("removed") << false << QStringLiteral("Silindi") << 1;
        QTest::newRow("failed") << true << QStringLiteral("Silinemedi: Sunucuya ulaşılamadı.") << 0;
    }
    void removalKeepsItsRowBusy()
    {
        QFETCH(bool, fails);
        QFETCH(QString, message);
        QFETCH(int, loads);
        Fixture f;
        f.gate.fail = fails;
        f.removeRow(QStringLiteral("a"), std::nullopt, QStringLiteral("Silindi"));
        QTRY_COMPARE(f.gate.calls, 1);
        QVERIFY(f.book->isRowBusy(QStringLiteral("a")));
        QVERIFY(!f.row("a")->isEnabled());
        QVERIFY(f.row("b")->isEnabled());  // only the row being removed

        f.removeRow(QStringLiteral("a"), std::nullopt);  // a second click while it runs
        // Gives the event loop a turn, so a wrongly started second removal would have the chance
        // to raise the count before it is checked.
        QTest::qWait(0);
        QCOMPARE(f.gate.calls, 1);

        f.gate.answer();
        // The failure text is composed of a fixed lead and the exception's message; the success
        // text is the one handed to removeRow.
        QTRY_COMPARE(f.message(), message);
        QCOMPARE(f.loads, loads);
        QCOMPARE(f.book->isRowBusy(QStringLiteral("a")), false);
        // Checked for the failed case alone: the entry still exists there, so its row has to be
        // usable again.
        if (fails) QVERIFY(f.row("a")->isEnabled());
    }

    void aRowDrawnAgainWhileRemovedStaysBusy()
    {
        Fixture f;
        f.removeRow(QStringLiteral("b"), std::nullopt);
        QTRY_COMPARE(f.gate.calls, 1);
        // Redraws the list in the middle of a removal, as a reload would. The busy state belongs
        // to the id and not to the widget, so the new button for "b" must come up disabled.
        f.book->clearRows();
        auto* again = new QPushButton(QStringLiteral("b"));
        f.book->trackRow(QStringLiteral("b"), again);
        f.book->addRow(again);
        QVERIFY(!again->isEnabled());
        f.gate.fail = true;
        f.gate.answer();
        // The release must reach the button now tracked under the id, not the one that was there
        // when the removal began.
        QTRY_VERIFY(again->isEnabled());
    }

    void theQuestionComesFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Sil") << true;
        QTest::newRow("Vazgeç") << false;
    }
    void theQuestionComesFirst()
    {
        QFETCH(bool, yes);
        Fixture f;
        // Editing the same entry that is about to be removed makes the two answers differ visibly:
        // yes ends the edit, no leaves it as it was.
        f.book->edit(QStringLiteral("a"));
        f.removeRow(QStringLiteral("a"), Confirmation{QStringLiteral("Silinsin mi?"), QString(), QStringLiteral("Sil"), true});
        ConfirmDialog* dialog = f.question();
        QVERIFY(dialog);
        QCOMPARE(f.gate.calls, 0);  // nothing is sent before the answer
        QVERIFY(f.row("a")->isEnabled());
        QTest::mouseClick(yes ? dialog->actionButton() : dialog->cancelButton(), Qt::LeftButton);
        if (!yes) {
            QTRY_VERIFY(!dialog->isVisible());
            // The answer is delivered through the event loop after the dialog closes, so one more
            // turn is given before checking that nothing was sent.
            QTest::qWait(0);
            QCOMPARE(f.gate.calls, 0);
            QCOMPARE(f.book->editingId(), QStringLiteral("a"));
            return;
        }
        QTRY_COMPARE(f.gate.calls, 1);
        f.gate.answer();
        // The reload is the event waited for; by then the edit must have been cancelled as well,
        // which the checks below read without waiting.
        QTRY_COMPARE(f.loads, 1);
        // The entry being edited is gone: the editor is back to adding.
        QCOMPARE(f.cancels, 1);
        QVERIFY(!f.book->isEditing());
        QCOMPARE(f.save()->text(), QStringLiteral("Gider Ekle"));
    }

    void closingTheScreenMidRemovalIsSafe()
    {
        Fixture f;
        f.removeRow(QStringLiteral("a"), std::nullopt, QStringLiteral("Silindi"));
        QTRY_COMPARE(f.gate.calls, 1);
        // Fixture helpers that search the screen must not be used after this. The gate is a member
        // of the fixture, so it survives and can still resume the held removal.
        delete f.screen;  // the book goes with it while the removal is on its way
        f.gate.answer();
        QTest::qWait(0);
        // The removal itself completes, but with its book gone there must be no reload and no
        // "Silindi" message.
        QCOMPARE(f.loads, 0);
        QCOMPARE(f.message(), QString());
    }
};

QTEST_MAIN(TestUiKitEntryBook)
#include "test_ui_kit_entry_book.moc"
