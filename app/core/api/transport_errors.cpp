/*
 * Turns a failed network exchange into one Turkish sentence for the user.
 * transportFailureFromReply first reduces a Qt error code to a kind and keeps the error text
 * beside it; describeTransportError then picks the sentence from that kind. Only the kind Other
 * falls through to a search of the text for known fragments, and a general sentence is the answer
 * when none is found.
 */
#include "core/api/transport_errors.h"

#include <array>

namespace koravel {

namespace {

const QString kNoInternet = QStringLiteral("İnternet bağlantısı yok. Bağlantınızı kontrol edip tekrar deneyin.");
const QString kServerDown = QStringLiteral(
    "Sunucuya ulaşılamıyor. İnternetiniz varsa sunucu geçici olarak kapalı olabilir; birazdan tekrar deneyin.");
const QString kTls = QStringLiteral("Güvenli bağlantı kurulamadı. Ağınız bağlantıyı engelliyor olabilir.");
const QString kGeneric = QStringLiteral("Sunucuya ulaşılamıyor. Bağlantınızı kontrol edip tekrar deneyin.");

struct FragmentRow {
    std::initializer_list<const char*> fragments;
    // Points at one of the sentences above rather than copying it, so the sentence must live as
    // long as the table.
    const QString* message;
};

}  // namespace

QString transportTimeoutMessage()
{
    return QStringLiteral("Sunucu zamanında yanıt vermedi. Bağlantınız yavaş olabilir; tekrar deneyin.");
}

QString describeTransportError(const TransportFailure& failure)
{
    switch (failure.kind) {
    case TransportFailure::Kind::Timeout:
        return transportTimeoutMessage();
    case TransportFailure::Kind::HostLookup:
        return kNoInternet;
    case TransportFailure::Kind::Unreachable:
        return kServerDown;
    case TransportFailure::Kind::Tls:
        return kTls;
    case TransportFailure::Kind::Other:
        break;
    }
    // First hit decides, in this order.
    static const std::array<FragmentRow, 3> rows{{
        {{"Failed host lookup", "No address associated with hostname", "nodename nor servname"}, &kNoInternet},
        {{"Connection refused", "Connection reset", "timed out", "timeout", "Network is unreachable",
          "No route to host"},
         &kServerDown},
        {{"CERTIFICATE", "HandshakeException"}, &kTls},
    }};
    for (const auto& row : rows) {
        for (const char* fragment : row.fragments) {
            // Ignores case and stops at the first match: a text holding both "Connection reset"
            // and "HandshakeException" gives kServerDown, because that row comes before the TLS
            // one.
            if (failure.text.contains(QLatin1String(fragment), Qt::CaseInsensitive)) return *row.message;
        }
    }
    return kGeneric;
}

TransportFailure transportFailureFromReply(QNetworkReply::NetworkError code, const QString& errorString)
{
    using E = QNetworkReply::NetworkError;
    using K = TransportFailure::Kind;
    switch (code) {
    case E::HostNotFoundError:
        return {K::HostLookup, errorString};
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    // A time-out reported by Qt counts as Unreachable; Kind::Timeout is for the app's own time
    // budget, so the user reads kServerDown here and not transportTimeoutMessage().
    case E::TimeoutError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyTimeoutError:
        return {K::Unreachable, errorString};
    case E::SslHandshakeFailedError:
        return {K::Tls, errorString};
    default:
        break;
    }
    // Qt has no code for an unreachable network; its socket text says so in its own words.
    if (errorString.contains(QLatin1String("unreachable"), Qt::CaseInsensitive)) return {K::Unreachable, errorString};
    // The text still matters for this kind: "Operation timed out" under an unlisted code reaches
    // kServerDown through the fragment "timed out".
    return {K::Other, errorString};
}

}  // namespace koravel
