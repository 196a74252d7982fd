#include "http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace koravel::http {

namespace {

std::int64_t _nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool _iequals(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && ::strncasecmp(a.c_str(), b, a.size()) == 0;
}

std::string _peerAddress(MHD_Connection* c)
{
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace

// ---- exchange.h ----

bool CaseLess::operator()(const std::string& a, const std::string& b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Request::header(const std::string& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Request::paramValue(const std::string& key) const
{
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

std::string percentDecode(const std::string& s, bool plusIsSpace)
{
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else if (s[i] == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string escapeForLog(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char ch : s) {
        if (ch > 0x20 && ch < 0x7f && ch != '\\') {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back('%');
            out.push_back(digits[ch >> 4]);
            out.push_back(digits[ch & 15]);
        }
    }
    return out;
}

// ---- the daemon's callbacks ----

struct Server::Conn {
    int fd = -1;
    std::int64_t deadlineMs = 0;  // the reaper cuts the connection after this
    unsigned requests = 0;
    bool cut = false;
};

struct Server::Exchange {
    Request req;
    Conn* conn = nullptr;
    bool answered = false;  // a response is queued (or the request was refused)
    bool handed = false;    // given to the workers; the connection is suspended until they are done
    bool done = false;      // the workers filled `res`
    Response res;
};

struct Callbacks {
    static size_t keepEscaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

    static void onConnection(void* cls, MHD_Connection* c, void** socketContext,
                             enum MHD_ConnectionNotificationCode code)
    {
        auto* s = static_cast<Server*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Server::Conn;
            const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            conn->fd = info ? info->connect_fd : -1;
            conn->deadlineMs = _nowMs() + s->_limits.headSeconds * 1000LL;
            std::lock_guard lock(s->_mutex);
            s->_conns.insert(conn);
            *socketContext = conn;
        } else if (*socketContext) {
            auto* conn = static_cast<Server::Conn*>(*socketContext);
            {
                std::lock_guard lock(s->_mutex);
                s->_conns.erase(conn);
            }
            delete conn;
            *socketContext = nullptr;
        }
    }

    static void onCompleted(void* cls, MHD_Connection*, void** conCls, enum MHD_RequestTerminationCode)
    {
        auto* s = static_cast<Server*>(cls);
        auto* x = static_cast<Server::Exchange*>(*conCls);
        if (!x) return;
        if (x->conn) {
            std::lock_guard lock(s->_mutex);
            x->conn->deadlineMs = _nowMs() + s->_limits.headSeconds * 1000LL;
        }
        delete x;
        *conCls = nullptr;
    }

    static MHD_Result collect(void* cls, enum MHD_ValueKind kind, const char* key, const char* value)
    {
        auto* req = static_cast<Request*>(cls);
        if (kind == MHD_HEADER_KIND) {
            req->headers.emplace(key, value ? value : "");
        } else if (kind == MHD_GET_ARGUMENT_KIND) {
            req->params.emplace(percentDecode(key, true), value ? percentDecode(value, true) : std::string());
        }
        return MHD_YES;
    }

    // The head is complete: fill the request and refuse it early when it cannot be served.
    static MHD_Result begin(Server* s, MHD_Connection* c, const char* url, const char* method, Server::Exchange& x)
    {
        const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        x.conn = info ? static_cast<Server::Conn*>(info->socket_context) : nullptr;
        if (x.conn) {
            std::lock_guard lock(s->_mutex);
            x.conn->deadlineMs = _nowMs() + s->_limits.requestSeconds * 1000LL;
            ++x.conn->requests;
        }
        Request& r = x.req;
        r.method = method;
        r.rawPath = url;
        r.path = percentDecode(r.rawPath, false);
        r.peer = _peerAddress(c);
        MHD_get_connection_values(c, MHD_HEADER_KIND, &collect, &r);
        MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &collect, &r);

        std::optional<Response> refusal;
        if (s->screen) refusal = s->screen(r);
        if (!refusal) {
            int status = 0;
            const std::string encoding = r.header("Content-Encoding");
            const std::string transfer = r.header("Transfer-Encoding");
            const std::string length = r.header("Content-Length");
            if (!encoding.empty() && !_iequals(encoding, "identity")) {
                status = 415;  // never inflated: a small compressed body can stand for a huge one
            } else if (!transfer.empty()) {
                status = 411;  // the body's size must be known before any of it is read
            } else if (!length.empty()) {
                char* end = nullptr;
                errno = 0;
                unsigned long long n = std::strtoull(length.c_str(), &end, 10);
                if (errno != 0 || *end != '\0' || n > s->_limits.maxBodyBytes) status = 413;
            }
            if (status != 0 && s->errorAnswer) refusal = s->errorAnswer(status);
        }
        if (!refusal) return MHD_YES;
        x.answered = true;
        return s->_queue(c, x, *refusal, true) ? MHD_YES : MHD_NO;
    }

    static MHD_Result onAccess(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                               const char* upload, size_t* uploadSize, void** conCls)
    {
        auto* s = static_cast<Server*>(cls);
        auto* x = static_cast<Server::Exchange*>(*conCls);
        if (!x) {
            x = new Server::Exchange;
            *conCls = x;
            return begin(s, c, url, method, *x);
        }
        if (*uploadSize != 0) {
            // Content-Length was checked and the library holds the client to it; this is a second guard.
            if (x->answered || x->req.body.size() + *uploadSize > s->_limits.maxBodyBytes) return MHD_NO;
            x->req.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (x->answered) return MHD_YES;
        if (!x->handed) {
            // Handlers run on the workers, never on the network threads: a handler waiting for the
            // database then holds back no other connection, and a suspended connection does not time out.
            x->handed = true;
            MHD_suspend_connection(c);
            if (s->_hand(c, x)) return MHD_YES;
            MHD_resume_connection(c);  // shutting down
            x->res = s->errorAnswer ? s->errorAnswer(503) : Response{503, {}, {}, {}};
            x->done = true;
        }
        if (!x->done) return MHD_YES;
        x->answered = true;
        const bool last = x->conn && x->conn->requests >= s->_limits.requestsPerConnection;
        return s->_queue(c, *x, x->res, last) ? MHD_YES : MHD_NO;
    }
};

// ---- Server ----

Server::Server(Limits limits, std::string tlsCertPem, std::string tlsKeyPem) :
    _limits(limits), _certPem(std::move(tlsCertPem)), _keyPem(std::move(tlsKeyPem))
{
}

bool Server::_hand(MHD_Connection* c, Exchange* x)
{
    {
        std::lock_guard lock(_jobsMutex);
        if (_draining) return false;
        _jobs.push_back([this, c, x] {
            _dispatch(x->req, x->res);
            x->done = true;
            MHD_resume_connection(c);
        });
    }
    _jobsReady.notify_one();
    return true;
}

void Server::_work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_jobsMutex);
            _jobsReady.wait(lock, [this] { return _draining || !_jobs.empty(); });
            if (_jobs.empty()) return;  // draining and nothing left
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

Server::~Server()
{
    stop();
    if (_reaper.joinable()) _reaper.join();
    // Finish every handed request (their connections are resumed), then stop the network threads:
    // no connection may stay suspended when the daemon stops.
    {
        std::lock_guard lock(_jobsMutex);
        _draining = true;
    }
    _jobsReady.notify_all();
    for (auto& w : _workers) w.join();
    if (_daemon)
        MHD_stop_daemon(_daemon);  // also closes the listening socket
    else if (_listenFd >= 0)
        ::close(_listenFd);
}

void Server::route(const std::string& method, const std::string& pattern, RawHandler handler)
{
    _routes.push_back(Route{method, std::regex(pattern), std::move(handler)});
}

void Server::_dispatch(Request& req, Response& res)
{
    bool pathKnown = false;
    for (const auto& r : _routes) {
        std::smatch m;
        if (!std::regex_match(req.path, m, r.pattern)) continue;
        if (r.method != req.method) {
            pathKnown = true;
            continue;
        }
        req.matches.assign(m.begin(), m.end());
        r.handler(req, res);
        return;
    }
    const int status = pathKnown ? 405 : 404;
    if (errorAnswer)
        res = errorAnswer(status);
    else
        res.status = status;
}

bool Server::_queue(MHD_Connection* c, Exchange& x, const Response& res, bool close)
{
    MHD_Response* r =
        MHD_create_response_from_buffer(res.body.size(), const_cast<char*>(res.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return false;
    if (!res.contentType.empty()) MHD_add_response_header(r, "Content-Type", res.contentType.c_str());
    for (const auto& [k, v] : res.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
    if (close) MHD_add_response_header(r, "Connection", "close");
    const bool ok = MHD_queue_response(c, static_cast<unsigned>(res.status), r) == MHD_YES;
    MHD_destroy_response(r);
    if (logger) logger(x.req, res);
    return ok;
}

int Server::bind(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("cannot listen on " + where + ": unknown address");
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    int one = 1;
    bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 511) == 0;
    const int error = errno;
    ::freeaddrinfo(found);
    if (!ok) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    const int boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    _listenFd = fd;
    return boundPort;
}

void Server::start()
{
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    const bool tls = !_certPem.empty();
    if (tls) flags |= MHD_USE_TLS;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, _listenFd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, std::clamp(_limits.threads / 4, 1, 4), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(_limits.headBytes), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, _limits.maxConnections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, _limits.maxConnectionsPerPeer, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, _limits.idleSeconds, nullptr},
        {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::onCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::onConnection), this},
        {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&Callbacks::keepEscaped), this},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(_certPem.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(_keyPem.c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::onAccess, this, MHD_OPTION_ARRAY, options.data(),
                               MHD_OPTION_END);
    if (!_daemon) {
        throw std::runtime_error(tls ? "cannot start the HTTPS server: the TLS certificate or key cannot be used"
                                     : "cannot start the HTTP server");
    }
    _reaper = std::thread([this] { _reap(); });
    for (int i = 0; i < _limits.threads; ++i) _workers.emplace_back([this] { _work(); });
}

void Server::_reap()
{
    // Cuts connections that overstay their head or request deadline: a client that dribbles bytes is
    // never silent long enough for the idle time-out, so time is bounded here as well.
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _wake.wait_for(lock, std::chrono::milliseconds(250));
        const std::int64_t now = _nowMs();
        for (Conn* c : _conns) {
            if (!c->cut && c->fd >= 0 && now > c->deadlineMs) {
                // The socket stays open until the library closes it, which happens only after the
                // connection left _conns under this same lock: the descriptor cannot be a reused one.
                ::shutdown(c->fd, SHUT_RDWR);
                c->cut = true;
            }
        }
    }
}

void Server::serve()
{
    std::unique_lock lock(_mutex);
    _wake.wait(lock, [this] { return _stopping; });
}

void Server::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
}

}  // namespace koravel::http
