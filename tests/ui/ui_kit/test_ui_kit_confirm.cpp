/*
 * Checks that awaiting confirmAction gives true only for a consent to the action, and false for
 * cancelling, Escape, closing, or losing the parent window. Each test starts askInto, which runs
 * up to its first suspension and returns with the dialog already a child of the window. The test
 * finds that dialog there, drives it with clicks, keys or direct calls, and lets the event loop
 * resume the coroutine. The resumed coroutine writes through a pointer to the test's local
 * optional, so a test has to wait for the answer before it leaves.
 */
#include <QtTest>

#include "ui_kit/confirm_dialog.h"
#include "ui_kit/theme.h"

using namespace koravel;

namespace {

// Runs the confirmation and stores its answer; the test goes on while the dialog is open.
QCoro::Task<> askInto(QWidget* parent, Confirmation confirmation, std::optional<bool>* answer)
{
    *answer = co_await confirmAction(parent, std::move(confirmation));
}

// The flag sets how risky the action counts: with true the action button gets the "danger" kind,
// and Enter answers no instead of yes.
Confirmation deleteAnimal(bool destructive)
{
    return Confirmation{QStringLiteral("Hayvanı Sil"), QStringLiteral("Bu kayıt kalıcı olarak silinecek."),
                        QStringLiteral("Sil"), destructive};
}

}  // namespace

class TestUiKitConfirm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void answerFollowsTheChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("expected");
        QTest::newRow("action") << "action" << true << true;
        QTest::newRow("Vazgeç") << "cancel" << true << false;
        QTest::newRow("Escape") << "escape" << false << false;
        QTest::newRow("window closed") << "close" << false << false;
        QTest::newRow("Enter, plain action") << "enter" << false << true;
        // Same key as the row above with the opposite result: a stray Enter confirms a plain
        // action but must not confirm a destructive one.
        QTest::newRow("Enter, destructive action") << "enter" << true << false;
    }
    void answerFollowsTheChoice()
    {
        QFETCH(QString, choice);
        QFETCH(bool, destructive);
        QFETCH(bool, expected);
        QWidget window;
        window.resize(600, 400);
        window.show();
        std::optional<bool> answer;
        askInto(&window, deleteAnimal(destructive), &answer);

        // The call came back while the dialog is still open: no nested event loop holds it.
        auto* dialog = window.findChild<ConfirmDialog*>();
        // Everything after this uses the pointer, and QVERIFY returns from the test when it is
        // null.
        QVERIFY(dialog);
        QVERIFY(!answer.has_value());
        QTRY_VERIFY(dialog->isVisible());

        if (choice == QLatin1String("action"))
            QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        else if (choice == QLatin1String("cancel"))
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (choice == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (choice == QLatin1String("enter"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else
            dialog->close();

        // The answer arrives from the event loop, not from inside the click.
        QVERIFY(!answer.has_value());
        // Spins the event loop until the coroutine has resumed and stored its result;
        // dereferencing the optional earlier would read an empty one.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, expected);
        QTRY_VERIFY(!window.findChild<ConfirmDialog*>());  // the dialog is released
    }

    void showsItsTexts()
    {
        QWidget window;
        std::optional<bool> answer;
        askInto(&window, deleteAnimal(true), &answer);
        auto* dialog = window.findChild<ConfirmDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Hayvanı Sil"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("Hayvanı Sil"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("Bu kayıt kalıcı olarak silinecek."));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Vazgeç"));
        QCOMPARE(dialog->actionButton()->text(), QStringLiteral("Sil"));
        QCOMPARE(dialog->actionButton()->property("kind").toString(), QStringLiteral("danger"));
        QVERIFY(dialog->isModal());
        dialog->reject();
        // Waiting here is needed even though the value isn't compared: the coroutine still holds a
        // pointer to the local answer and has to write it before the function returns.
        QTRY_VERIFY(answer.has_value());
    }

    void parentClosingWhileOpenAnswersNo()
    {
        // On the heap, because the test itself destroys the window while the question is still
        // open.
        auto* window = new QWidget;
        window->show();
        std::optional<bool> answer;
        askInto(window, deleteAnimal(false), &answer);
        QVERIFY(window->findChild<ConfirmDialog*>());
        delete window;  // the screen went away with its dialog
        // The awaiting coroutine must still be resumed after its dialog is destroyed; if it stayed
        // suspended, this would time out.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
    }

    void twoDialogsAnswerIndependently()
    {
        QWidget window;
        window.show();
        std::optional<bool> first, second;
        askInto(&window, deleteAnimal(false), &first);
        askInto(&window, deleteAnimal(false), &second);
        const auto dialogs = window.findChildren<ConfirmDialog*>();
        QCOMPARE(dialogs.size(), 2);
        // Answers in the reverse of the opening order and with different values. Children are
        // listed in the order they were added, so dialogs[1] belongs to second and dialogs[0] to
        // first; a mixed-up answer would swap true and false.
        dialogs[1]->accept();
        dialogs[0]->reject();
        QTRY_VERIFY(first.has_value() && second.has_value());
        QCOMPARE(*first, false);
        QCOMPARE(*second, true);
    }
};

QTEST_MAIN(TestUiKitConfirm)
#include "test_ui_kit_confirm.moc"
