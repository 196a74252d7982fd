// Gallery pages of the sign-in screens and the home shell, in the states worth looking at.
#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gallery.h"
#include "preview_service.h"
#include "screens/forgot_password_screen.h"
#include "gallery_herd.h"
#include "screens/home_shell.h"
#include "screens/login_screen.h"
#include "screens/register_screen.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

// The returned lambda captures nothing and finishes at once, so a reply that starts a session
// leaves the page as it is.
SessionStarted ignoreSession()
{
    return [](QString, std::optional<QString>, bool, QString) -> QCoro::Task<> { co_return; };
}

// The window: a page stack with transient messages, as the root lays it out.
struct Window {
    // Window has no destructor and root has no parent, so the widgets outlive the local Window and
    // whoever receives root owns it. Members are initialized in declaration order, so root exists
    // before services is built with it.
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    PreviewServices* services;

    Window(int status, const QByteArray& body) : services(new PreviewServices(status, body, root))
    {
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the stack to the layout also makes it a child of root.
        layout->addWidget(stack);
        new TransientMessages(root);
    }
};

QWidget* login(int status, const QByteArray& body, bool submit)
{
    Window w(status, body);
    auto* screen = new LoginScreen(*w.services->api, *w.services->store, ignoreSession(), ignoreSession());
    w.stack->setFirstPage(screen);
    if (submit) {
        // findChild matches the object name and returns null for an unknown one, so these strings
        // must follow the names set in the screen. Both fields are filled before _submit() reads
        // them.
        screen->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("ayse@yayla.tr"));
        screen->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("yanlis-sifre"));
        screen->_submit();
    }
    return w.root;
}

QWidget* registration()
{
    Window w(0, {});
    auto* screen = new RegisterScreen(*w.services->api, ignoreSession());
    w.stack->setFirstPage(screen);
    // The address has no dot after the at sign and the two passwords differ (12345 against 123),
    // which gives the field rules something to judge.
    screen->findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText(QStringLiteral("Ayşe"));
    screen->findChild<QLineEdit*>(QStringLiteral("registerEmailField"))->setText(QStringLiteral("ayse@yayla"));
    screen->findChild<QLineEdit*>(QStringLiteral("registerPasswordField"))->setText(QStringLiteral("12345"));
    screen->findChild<QLineEdit*>(QStringLiteral("registerPasswordAgainField"))->setText(QStringLiteral("123"));
    screen->_submit();  // the rules run; nothing is sent
    return w.root;
}

QWidget* resetSent()
{
    Window w(200, QByteArray());
    // The address goes in through the constructor, so no field has to be filled before submitting.
    auto* screen = new ForgotPasswordScreen(*w.services->api, QStringLiteral("ayse@yayla.tr"));
    w.stack->setFirstPage(screen);
    screen->_submit();
    return w.root;
}

QWidget* shell(int index, int unread)
{
    // Here the Window supplies the root and the stack; HomeShell talks to its own client, built
    // below against the stub.
    Window w(200, QByteArray());
    // The shell's destinations run against a scripted farm of 120 animals and `unread` notifications.
    auto* stub = new test::HttpStub(w.root);
    serveHerd(stub, 120);
    // The list stays empty while unreadCount carries the number, so the count shown does not
    // depend on list entries.
    stub->on("GET", "/notifications",
             test::StubResponse::json(200, {{"notifications", nlohmann::json::array()}, {"unreadCount", unread}}));
    auto* api = new ApiClient(stub->origin(), QStringLiteral("preview"), std::nullopt, {}, w.root);
    ShellOptions options;
    options.webSite = QStringLiteral("https://koravel.example");
    auto* home = new HomeShell(
        *api, [] {}, options);
    w.stack->setFirstPage(home);
    // The index picks the destination: 0 animals, 1 finance, 2 reports, 3 more, as the page names
    // below have it.
    home->_select(index);
    return w.root;
}

// This object is constructed during static initialization, before a QApplication exists. Widgets
// may not be created that early, so the entries hold lambdas that build a page when called.
const GalleryRegistration pages({
    {QStringLiteral("sign_in_idle"), [] { return login(0, {}, false); }},
    {QStringLiteral("sign_in_busy"), [] { return login(0, {}, true); }},
    {QStringLiteral("sign_in_error"), [] { return login(401, R"({"message":"E-posta veya şifre hatalı."})", true); }},
    {QStringLiteral("sign_in_reset_suggested"),
     [] { return login(401, R"({"message":"E-posta veya şifre hatalı.","passwordResetSuggested":true})", true); }},
    {QStringLiteral("register_field_errors"), [] { return registration(); }},
    {QStringLiteral("reset_sent"), [] { return resetSent(); }},
    {QStringLiteral("shell_animals"), [] { return shell(0, 0); }},
    {QStringLiteral("shell_finance"), [] { return shell(1, 0); }},
    {QStringLiteral("shell_reports"), [] { return shell(2, 0); }},
    {QStringLiteral("shell_more_0"), [] { return shell(3, 0); }},
    {QStringLiteral("shell_more_7"), [] { return shell(3, 7); }},
    {QStringLiteral("shell_more_150"), [] { return shell(3, 150); }},
});

}  // namespace
}  // namespace koravel::gallery
