#pragma once
// Requests and answers as the transport sees them: whole bodies in memory.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace koravel {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // The session generation of the client when the request was built: an answer that arrives
    // after that session ended is never retried and never ends the session that took over.
    quint64 session = 0;

    QString path() const { return url.path(QUrl::FullyDecoded); }
    QByteArray header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
};

struct HttpResponse {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    QByteArray body;
    HttpRequest request;  // the request that produced this answer
    bool redirected = false;

    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    qsizetype contentLength() const { return body.size(); }
};

}  // namespace koravel
