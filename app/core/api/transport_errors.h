#pragma once
// How a failed exchange reads to the user.
#include <QNetworkReply>
#include <QString>

namespace koravel {

struct TransportFailure {
    enum class Kind {
        Timeout,      // our own time budget ran out
        HostLookup,   // the name could not be resolved
        Unreachable,  // refused, reset, closed, unreachable, socket time-out
        Tls,          // handshake or certificate failure
        Other,        // only a text is known: it is searched for fragments
    };
    Kind kind = Kind::Other;
    QString text;
};

QString transportTimeoutMessage();

// The Turkish sentence for a failure: by kind where the kind is known, else by fragments of its text.
QString describeTransportError(const TransportFailure& failure);

// Qt reports failures as error codes with English texts; map the codes to kinds.
TransportFailure transportFailureFromReply(QNetworkReply::NetworkError code, const QString& errorString);

}  // namespace koravel
