#pragma once
// Driving widgets by object name, as a user would: find, type, click, read.
#include <QAbstractButton>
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

inline void typeInto(QWidget* root, const QString& name, const QString& text)
{
    auto* field = findNamed<QLineEdit>(root, name);
    QVERIFY2(field, qPrintable(QStringLiteral("no text field named ") + name));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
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

}  // namespace koravel::test
