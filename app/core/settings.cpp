/*
 * Works out which API origin the app talks to and checks it before anything uses it. The build
 * default, the environment variable and the command line are consulted in that order, each
 * overriding the one before, and the winner goes through checkedApiOrigin. Its source is carried
 * along so that a SettingsError can name the setting to correct.
 */
#include "core/settings.h"

#include <QHostAddress>
#include <QUrl>

#include "build_settings.h"

namespace koravel {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace

QString checkedApiOrigin(const QString& value, const QString& settingName)
{
    const QString trimmed = value.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // Builds the error without throwing it; each call site has to throw the result.
    const auto fail = [&](const QString& why) {
        return SettingsError(
            QStringLiteral("%1 ayarı kullanılamıyor (\"%2\"): %3").arg(settingName, trimmed, why).toStdString());
    };
    // The host test catches a forgotten scheme: "localhost:8080" parses with "localhost" as the
    // scheme and no host.
    if (!url.isValid() || url.host().isEmpty()) throw fail(QStringLiteral("geçerli bir adres değil."));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        throw fail(QStringLiteral("adres http:// ya da https:// ile başlamalı."));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        throw fail(QStringLiteral(
            "şifresiz http yalnızca bu bilgisayardaki sunucu (127.0.0.1, localhost) için kullanılabilir; "
            "uzak sunucular için https:// kullanın."));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        throw fail(QStringLiteral("adres yalnızca şema, sunucu ve bağlantı noktasından oluşmalı."));
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        throw fail(QStringLiteral("adres yalnızca şema, sunucu ve bağlantı noktasından oluşmalı."));
    return url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
}

AppSettings loadAppSettings(const QStringList& args, const QProcessEnvironment& env)
{
    return loadAppSettings(args, env, QStringLiteral(KORAVEL_DEFAULT_API_ORIGIN));
}

AppSettings loadAppSettings(const QStringList& args, const QProcessEnvironment& env, const QString& buildDefault)
{
    AppSettings settings;
    settings.webSite = QStringLiteral(KORAVEL_DEFAULT_WEB_SITE);

    QString origin = buildDefault;
    QString source = QStringLiteral("Derleme ayarı KORAVEL_API_ORIGIN");
    // A build configured with another origin than the built-in one already counts as a choice.
    bool chosen = buildDefault != QLatin1String(builtInApiOrigin);
    // A variable that is set but empty still wins over the default and then fails the check.
    if (env.contains(QStringLiteral("KORAVEL_API_ORIGIN"))) {
        origin = env.value(QStringLiteral("KORAVEL_API_ORIGIN"));
        source = QStringLiteral("KORAVEL_API_ORIGIN ortam değişkeni");
        chosen = true;
    }
    // Other arguments are passed over, and if the option is repeated the last one wins.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--api-origin")) {
            if (i + 1 >= args.size()) throw SettingsError("--api-origin ayarı bir adres bekliyor: --api-origin URL");
            // Advancing i consumes the address, so the loop does not examine it as an option.
            origin = args.at(++i);
            source = QStringLiteral("--api-origin");
            chosen = true;
        } else if (arg.startsWith(QLatin1String("--api-origin="))) {
            // Skips the 13 characters of the prefix; an empty rest is rejected by the check below.
            origin = arg.mid(int(qstrlen("--api-origin=")));
            source = QStringLiteral("--api-origin");
            chosen = true;
        }
    }
    // Only the winning value is checked, so a malformed variable goes unnoticed when the command
    // line overrides it.
    settings.apiOrigin = checkedApiOrigin(origin, source);
    // Depends on whether an origin was chosen, not on its value: naming the built-in address
    // explicitly still gives false.
    settings.localService = !chosen;
    return settings;
}

}  // namespace koravel
