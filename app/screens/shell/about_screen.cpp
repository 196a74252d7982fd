/*
 * Builds a read-only page of cards from values known at construction, then fills in the one value
 * that has to be fetched. The constructor creates the service version label with a placeholder
 * and, as its last step, starts `_loadServiceVersion`, which replaces the text with the version or
 * the error. Whether `localDataDir` is set decides how the service is described and whether a data
 * folder is listed. The website button exists only for a non-empty address.
 */
#include "screens/shell/about_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "build_settings.h"
#include "core/api/api_client.h"
#include "core/api/service_operations.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "ui_kit/card.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

// The text can be selected with mouse or keyboard, so a user can copy an address or version. The
// label wraps, which lets long folder paths fit the card.
QLabel* line(const QString& text, const QString& objectName, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);  // addresses and folders are shown as they are
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextRole(label, role);
    return label;
}

// The caller adds its rows through `layout()` on the returned card, below the heading placed here.
Card* section(const QString& title, QWidget* parent)
{
    auto* card = new Card(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);
    auto* heading = new QLabel(title, card);
    heading->setTextFormat(Qt::PlainText);
    setTextRole(heading, TextRole::CardHeading);
    column->addWidget(heading);
    return card;
}

}  // namespace

// A hand-kept list: nothing derives it from the build, so a change in the bundled libraries has to
// be entered here as well. An entry must not contain a line break, because the screen joins them
// with one.
QStringList AboutScreen::licences()
{
    return {
        QStringLiteral("Qt 6 — LGPL-3.0"),
        QStringLiteral("QCoro — MIT"),
        QStringLiteral("QtKeychain — BSD-3-Clause"),
        QStringLiteral("nlohmann/json — MIT"),
        QStringLiteral("SQLite — Public Domain"),
        QStringLiteral("libmicrohttpd — LGPL-2.1-or-later"),
        QStringLiteral("GnuTLS — LGPL-2.1-or-later"),
        QStringLiteral("libsodium — ISC"),
        QStringLiteral("OpenSSL — Apache-2.0"),
        QStringLiteral("utf8proc — MIT"),
        QStringLiteral("libpq (PostgreSQL) — PostgreSQL License"),
        QStringLiteral("libxlsxwriter — BSD-2-Clause"),
        QStringLiteral("cairo — LGPL-2.1 / MPL-1.1"),
        QStringLiteral("Pango — LGPL-2.1-or-later"),
        QStringLiteral("DejaVu fonts — Bitstream Vera License"),
        QStringLiteral("Material Icons — Apache-2.0"),
    };
}

// `api` is kept as a reference and must outlive the screen. The options are moved into `_options`,
// so the body and the button's handler read that member and not the parameter.
AboutScreen::AboutScreen(ApiClient& api, Options options, QWidget* parent) :
    Page(tr("Hakkımızda"), QStringLiteral("aboutScreen"), parent), _api(api), _options(std::move(options))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(14);

    Card* app = section(QStringLiteral("Koravel"), content);
    // `KORAVEL_APP_VERSION` has to expand to a string literal, since `QStringLiteral` works on
    // literals only.
    app->layout()->addWidget(line(tr("Sürüm %1").arg(QStringLiteral(KORAVEL_APP_VERSION)), QStringLiteral("aboutVersion"),
                                  TextRole::Body, app));
    app->layout()->addWidget(line(tr("Sürü, aşı ve vitamin, tohumlama ve doğum, süt, gider ve borç kayıtlarını "
                                     "tutan çiftlik uygulaması."),
                                  QString(), TextRole::Muted, app));
    column->addWidget(app);

    Card* service = section(tr("Hizmet"), content);
    // A set `localDataDir` means local mode even if the folder name is empty: the optional is
    // tested, not its text.
    const QString kind = _options.localDataDir ? tr("Bu bilgisayardaki yerel hizmet (%1)").arg(_api.baseUrl())
                                               : tr("Çiftlik sunucusu: %1").arg(_api.baseUrl());
    service->layout()->addWidget(line(kind, QStringLiteral("aboutService"), TextRole::Body, service));
    // Kept in a member because the coroutine started at the end rewrites it.
    _serviceVersion = line(tr("Hizmet sürümü: …"), QStringLiteral("aboutServiceVersion"), TextRole::Body, service);
    service->layout()->addWidget(_serviceVersion);
    if (_options.localDataDir)
        service->layout()->addWidget(line(tr("Veri klasörü: %1").arg(*_options.localDataDir),
                                          QStringLiteral("aboutDataFolder"), TextRole::Body, service));
    column->addWidget(service);

    Card* libraries = section(tr("Kullanılan kütüphaneler ve lisansları"), content);
    // One label holds the whole list, so it can be selected and copied in one go.
    libraries->layout()->addWidget(
        line(licences().join(QLatin1Char('\n')), QStringLiteral("aboutLicences"), TextRole::Muted, libraries));
    column->addWidget(libraries);

    if (!_options.webSite.isEmpty()) {
        auto* site = new QPushButton(tr("Web sitesini aç"), content);
        site->setObjectName(QStringLiteral("aboutWebSite"));
        site->setToolTip(_options.webSite);
        setButtonKind(site, ButtonKind::Outlined);
        connect(site, &QPushButton::clicked, this, [this] {
            // An unset opener counts as a failure, just like one that returns false. In both cases
            // the message shows the address, so the user can still open it by hand.
            const bool opened = _options.openUrl && _options.openUrl(QUrl(_options.webSite));
            if (!opened) TransientMessages::showFor(this, tr("Tarayıcı açılamadı. Adres: ") + _options.webSite);
        });
        column->addWidget(site, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    setContent(content, Width::Form);
    showContent();
    // Must stay after `_serviceVersion` is created: the coroutine writes to that label and may run
    // as far as its first suspension within this call.
    start(this, _loadServiceVersion());
}

QCoro::Task<> AboutScreen::_loadServiceVersion()
{
    const LoadTicket t(this);
    // `attempt` turns a failed request into an `Outcome`, so the error can be shown in the label
    // instead of leaving the coroutine as an exception.
    const Outcome<ServiceHealth> health = co_await attempt(_api.service().health());
    // Tested after the wait and before any member is touched, because the screen can be closed
    // while the request is under way.
    if (!t) co_return;
    _serviceVersion->setText(health ? tr("Hizmet sürümü: %1").arg(health->version)
                                    : tr("Hizmet sürümü okunamadı: ") + health.error());
}

}  // namespace koravel
