#pragma once
// Driving widgets by object name, as a user would: find, type, click, read.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace koravel::test {

// The visible-or-not child named `name`; nullptr when there is none.
template <typename T = QWidget>
T* findNamed(const QWidget* root, const QString& name)
{
    if (!root) return nullptr;
    return root->findChild<T*>(name);
}

// Key presses for each character; letters outside ASCII (ş, ı, ğ, ...) arrive as the text of a key
// event, as a keyboard layout delivers them, since QTest can only name ASCII keys.
inline void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, c.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

inline void typeInto(QWidget* root, const QString& name, const QString& text)
{
    auto* field = findNamed<QLineEdit>(root, name);
    QVERIFY2(field, qPrintable(QStringLiteral("no text field named ") + name));
    field->setFocus();
    field->selectAll();
    typeText(field, text);
}

// Replaces the field's text in one edit, as a paste does (textEdited fires, the validator runs).
inline void replaceText(QWidget* root, const QString& name, const QString& text)
{
    auto* field = findNamed<QLineEdit>(root, name);
    QVERIFY2(field, qPrintable(QStringLiteral("no text field named ") + name));
    field->setFocus();
    field->selectAll();
    if (text.isEmpty())
        field->del();
    else
        field->insert(text);
}

inline void clickNamed(QWidget* root, const QString& name)
{
    auto* button = findNamed<QAbstractButton>(root, name);
    QVERIFY2(button, qPrintable(QStringLiteral("no button named ") + name));
    QVERIFY2(button->isEnabled(), qPrintable(name + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

inline QString textOf(const QWidget* root, const QString& name)
{
    if (auto* label = findNamed<QLabel>(root, name)) return label->text();
    if (auto* field = findNamed<QLineEdit>(root, name)) return field->text();
    if (auto* button = findNamed<QAbstractButton>(root, name)) return button->text();
    return {};
}

// The line a page's state view shows in place of its content: the failure "Hata: …" or a note;
// empty while neither is on screen.
inline QString shownStateText(const QWidget* root)
{
    for (const char* name : {"loadError", "stateNote"})
        for (QLabel* label : root->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (label->isVisible()) return label->text();
    return {};
}

// Whether a widget named `name` is on screen (a page and a part of it may each have one).
inline bool shownNamed(const QWidget* root, const QString& name)
{
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (widget->isVisible()) return true;
    return false;
}

}  // namespace koravel::test
