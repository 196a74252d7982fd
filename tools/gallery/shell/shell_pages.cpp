// Gallery pages of the home shell: each destination, and the More tab with unread counts.
#include "gallery.h"
#include "gallery_herd.h"
#include "preview_service.h"
#include "screens/shell/about_screen.h"
#include "screens/shell/home_shell.h"

namespace koravel::gallery {
namespace {

QWidget* shell(int index, int unread)
{
    PreviewWindow w(200, QByteArray());
    // The shell's destinations run against a scripted farm of 120 animals and `unread` notifications.
    auto* stub = new test::HttpStub(w.root);
    serveHerd(stub, 120);
    stub->on("GET", "/notifications",
             test::StubResponse::json(200, {{"notifications", nlohmann::json::array()}, {"unreadCount", unread}}));
    auto* api = new ApiClient(stub->origin(), QStringLiteral("preview"), std::nullopt, {}, w.root);
    ShellOptions options;
    options.webSite = QStringLiteral("https://koravel.example");
    auto* home = new HomeShell(
        *api, [] {}, options);
    w.stack->setFirstPage(home);
    home->selectDestination(index);
    return w.root;
}

// The About page in local mode, with the local service's answer.
QWidget* about()
{
    PreviewWindow w(200, QByteArray());
    auto* stub = new test::HttpStub(w.root);
    stub->on("GET", "/health",
             test::StubResponse::json(200, {{"status", "ok"}, {"service", "koravel-service"}, {"version", "1.4.0"},
                                            {"schemaVersion", 5}}));
    auto* api = new ApiClient(stub->origin(), QStringLiteral("preview"), std::nullopt, {}, w.root);
    w.stack->setFirstPage(new AboutScreen(
        *api, {QStringLiteral("https://koravel.example"), QStringLiteral("/home/ayse/.local/share/koravel-service"), {}}));
    return w.root;
}

const GalleryRegistration pages({
    {QStringLiteral("shell_about"), [] { return about(); }},
    {QStringLiteral("shell_animals"), [] { return shell(0, 0); }},
    {QStringLiteral("shell_finance"), [] { return shell(1, 0); }},
    {QStringLiteral("shell_reports"), [] { return shell(2, 0); }},
    {QStringLiteral("shell_more_0"), [] { return shell(3, 0); }},
    {QStringLiteral("shell_more_7"), [] { return shell(3, 7); }},
    {QStringLiteral("shell_more_150"), [] { return shell(3, 150); }},
});

}  // namespace
}  // namespace koravel::gallery
