/*
 * Builds two minimal pages, one for the signed-out and one for the signed-in state, and hands them
 * to the root as a pair of functions. The signed-out page is returned without waiting for the
 * session store, whose last email is filled in when it arrives; the button on the other page ends
 * the session through the root.
 */
#include "screens/placeholder_branches.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/auth/session_store.h"

namespace koravel {

namespace {

QCoro::Task<> fillLastEmail(QPointer<QLineEdit> field, SessionStore* store)
{
    const std::optional<QString> email = co_await store->lastEmail();
    // The page may be deleted during the wait, in which case the guarded pointer is null. The
    // store is a plain pointer and has to outlive the call.
    if (field && email) field->setText(*email);
}

QWidget* signedOutPlaceholder(KoravelApp& root)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("signedOutPage"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Giriş Yap"), page);
    auto* email = new QLineEdit(page);
    email->setObjectName(QStringLiteral("emailField"));
    email->setPlaceholderText(QStringLiteral("E-posta"));
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(email, 0, Qt::AlignHCenter);
    layout->addStretch();
    fillLastEmail(email, &root.sessionStore);
    return page;
}

QWidget* signedInPlaceholder(KoravelApp& root)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("signedInPage"));
    auto* layout = new QVBoxLayout(page);
    auto* signOut = new QPushButton(QStringLiteral("Çıkış Yap"), page);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    layout->addStretch();
    layout->addWidget(new QLabel(QStringLiteral("Koravel"), page), 0, Qt::AlignHCenter);
    layout->addWidget(signOut, 0, Qt::AlignHCenter);
    layout->addStretch();
    QObject::connect(signOut, &QPushButton::clicked, &root, [rootPtr = QPointer<KoravelApp>(&root)] {
        if (rootPtr) rootPtr->_endSession(false);
    });
    return page;
}

}  // namespace

// The order is signed out first, then signed in.
RootBranches placeholderBranches() { return {&signedOutPlaceholder, &signedInPlaceholder}; }

}  // namespace koravel
