// The account adds the "Hesabı Sil" entry among the More menu's dangerous operations.
#include <QObject>

#include "screens/account/delete_account_screen.h"
#include "screens/app_features.h"

namespace koravel {

void registerAccount(FeatureRegistry& features)
{
    features.addMenuEntry({.key = QStringLiteral("moreDeleteAccount"),
                           .section = MenuSection::Danger,
                           .order = 20,  // after "Çıkış Yap"
                           .title = QObject::tr("Hesabı Sil"),
                           .subtitle = QObject::tr("Hesabı ve tüm çiftlik verisini kalıcı olarak sil"),
                           .icon = QStringLiteral("person_remove"),
                           .page = [](ShellContext& shell) -> QWidget* {
                               // After the deletion the root ends the session as for a sign-out.
                               return new DeleteAccountScreen(shell.api, shell.logout);
                           }});
}

}  // namespace koravel
