// Gallery pages of the account deletion screen: empty, typed, deleting, refused.
#include <QLineEdit>

#include "gallery.h"
#include "preview_service.h"
#include "screens/account/delete_account_screen.h"
#include "ui_kit/confirm_dialog.h"

namespace koravel::gallery {
namespace {

// `submit`: the main button is pressed and "Evet, sil" chosen; the server's answer decides the rest.
QWidget* deleteAccount(int status, const QByteArray& body, bool typed, bool submit)
{
    PreviewWindow w(status, body);
    auto* screen = new DeleteAccountScreen(*w.services->api, [] {});
    w.stack->setFirstPage(screen);
    if (typed) {
        screen->findChild<QLineEdit*>(QStringLiteral("deleteAccountPassword"))->setText(QStringLiteral("tarla-2024"));
        screen->findChild<QLineEdit*>(QStringLiteral("deleteAccountConfirmation"))->setText(QStringLiteral("sil"));
    }
    if (submit) {
        screen->submit();
        if (auto* dialog = screen->findChild<ConfirmDialog*>()) dialog->accept();
    }
    return w.root;
}

const GalleryRegistration pages({
    {QStringLiteral("account_delete_empty"), [] { return deleteAccount(0, {}, false, false); }},
    {QStringLiteral("account_delete_typed"), [] { return deleteAccount(0, {}, true, false); }},
    {QStringLiteral("account_delete_busy"), [] { return deleteAccount(0, {}, true, true); }},
    {QStringLiteral("account_delete_failed"),
     [] { return deleteAccount(403, R"({"message":"Şifre hatalı. Hesap silinmedi."})", true, true); }},
});

}  // namespace
}  // namespace koravel::gallery
