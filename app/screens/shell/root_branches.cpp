/*
 * Supplies the two factories from which the root builds its signed-out and signed-in screens. The
 * callbacks given to those screens hold the root through a QPointer and do nothing once it is
 * gone.
 */
#include "screens/shell/root_branches.h"

#include <QPointer>

#include "screens/sign_in/login_screen.h"

namespace koravel {

namespace {

// The root's callbacks, held weakly: a screen may outlive a root that is being torn down.
SessionStarted rootCallback(KoravelApp& root, bool registration)
{
    QPointer<KoravelApp> weak(&root);
    return [weak, registration](QString access, std::optional<QString> refresh, bool rememberMe,
                                QString email) -> QCoro::Task<> {
        // The caller awaits the result, so a vanished root still has to yield a task, here one
        // that finishes at once.
        if (!weak) return []() -> QCoro::Task<> { co_return; }();
        return registration ? weak->onRegistered(access, refresh, rememberMe, email)
                            : weak->onLoggedIn(access, refresh, rememberMe, email);
    };
}

}  // namespace

RootBranches appBranches(ShellOptions shellOptions)
{
    RootBranches branches;
    // The data folder is copied out here, before the next factory moves shellOptions away; the two
    // assignments cannot simply be swapped.
    branches.signedOut = [localDataDir = shellOptions.localDataDir](KoravelApp& root) -> QWidget* {
        return new LoginScreen(root.api, root.sessionStore, rootCallback(root, false), rootCallback(root, true),
                               localDataDir);
    };
    // The factory keeps its options and passes a copy to each shell, so it can be called again
    // after a sign-out.
    branches.signedIn = [shellOptions = std::move(shellOptions)](KoravelApp& root) -> QWidget* {
        QPointer<KoravelApp> weak(&root);
        return new HomeShell(
            root.api,
            [weak] {
                if (weak) weak->endSession(false);
            },
            shellOptions);
    };
    return branches;
}

}  // namespace koravel
