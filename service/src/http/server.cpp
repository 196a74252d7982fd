#include "http/server.h"

#include "http/forwarded.h"
#include "platform/platform.h"

#include <microhttpd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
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
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The socket address as text, in the canonical form that trusted proxies are written in.
std::string _addressText(const sockaddr* a)
{
    const std::string text = platform::addressText(a);
    return canonicalAddress(text).value_or(text);
}

std::string _peerAddress(MHD_Connection* c)
{
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? _addressText(info->client_addr) : std::string();
}

bool _plainDigits(const std::string& s)
{
    return !s.empty() && s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos;
}

// True once the other end has closed or reset the connection. (A client that only half-closes
// after its request counts as gone too.)
bool _hungUp(platform::Socket fd) { return platform::peerHungUp(fd); }

// A freed body at least this large makes the reaper hand free memory back to the system.
constexpr std::size_t kTrimAfterBytes = 256 * 1024;

}  // namespace

// ---- exchange.h ----

bool CaseLess::operator()(const std::string& a, const std::string& b) const
{
    // ASCII case folding, as strcasecmp in the C locale (header names are ASCII).
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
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
    platform::Socket fd = platform::kNoSocket;
    std::string peer;      // the socket's address
    bool trusted = false;  // a trusted proxy: not counted per peer
    std::int64_t deadlineMs = 0;  // the reaper cuts the connection after this
    unsigned requests = 0;
    std::atomic<bool> cut{false};
};

struct Server::Exchange {
    Request req;
    Conn* conn = nullptr;
    Resolved route;
    std::size_t reserved = 0;  // body bytes counted in flight for this request
    bool answered = false;     // a response is queued (or the request was refused)
    bool handed = false;       // given to the workers; the connection is suspended until they are done
    bool done = false;         // `res` is filled (by the workers, or by the reaper's 503)
    Response res;
};

struct Callbacks {
    static size_t keepEscaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

    // Before a connection is taken: the per-peer limit, which trusted proxies do not have (every
    // client behind them shares their address).
    static MHD_Result admit(void* cls, const sockaddr* addr, socklen_t)
    {
        auto* s = static_cast<Server*>(cls);
        const std::string peer = _addressText(addr);
        if (s->_limits.trustedProxies.count(peer)) return MHD_YES;
        std::lock_guard lock(s->_mutex);
        auto it = s->_connsPerPeer.find(peer);
        return it == s->_connsPerPeer.end() || it->second < s->_limits.maxConnectionsPerPeer ? MHD_YES : MHD_NO;
    }

    static void onConnection(void* cls, MHD_Connection* c, void** socketContext,
                             enum MHD_ConnectionNotificationCode code)
    {
        auto* s = static_cast<Server*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Server::Conn;
            const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            conn->fd = info ? static_cast<platform::Socket>(info->connect_fd) : platform::kNoSocket;
            conn->peer = _peerAddress(c);
            conn->trusted = s->_limits.trustedProxies.count(conn->peer) != 0;
            conn->deadlineMs = _nowMs() + s->_limits.headSeconds * 1000LL;
            std::lock_guard lock(s->_mutex);
            s->_conns.insert(conn);
            // admit() only looked: connections accepted at once by two network threads can both pass it.
            // Counted here, one over the limit is cut before anything of it is read.
            if (!conn->trusted && ++s->_connsPerPeer[conn->peer] > s->_limits.maxConnectionsPerPeer && conn->fd != platform::kNoSocket) {
                platform::shutdownSocket(conn->fd);
                conn->cut = true;
            }
            *socketContext = conn;
        } else if (*socketContext) {
            auto* conn = static_cast<Server::Conn*>(*socketContext);
            {
                std::lock_guard lock(s->_mutex);
                s->_conns.erase(conn);
                if (!conn->trusted) {
                    auto it = s->_connsPerPeer.find(conn->peer);
                    if (it != s->_connsPerPeer.end() && --it->second == 0) s->_connsPerPeer.erase(it);
                }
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
        const bool big = x->req.body.capacity() >= kTrimAfterBytes;
        if (x->reserved) s->_releaseBody(x->req.peer, x->reserved);
        delete x;
        *conCls = nullptr;
        if (big) {
            std::lock_guard lock(s->_mutex);
            s->_bigBodyFreed = true;
        }
    }

    static MHD_Result collect(void* cls, enum MHD_ValueKind kind, const char* key, const char* value)
    {
        auto* req = static_cast<Request*>(cls);
        if (kind == MHD_HEADER_KIND) {
            auto [it, added] = req->headers.emplace(key, value ? value : "");
            // Several X-Forwarded-For lines are one list (each hop may add its own line); a second
            // Content-Length makes the length unreadable ("1,2"), so the request is refused.
            if (!added && (_iequals(it->first, "X-Forwarded-For") || _iequals(it->first, "Content-Length")))
                it->second += std::string(",") + (value ? value : "");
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
        Request& r = x.req;
        r.method = method;
        r.rawPath = url;
        // Routing needs nothing but the request line: the lane sets the deadline from here on.
        x.route = s->resolve(r.method, r.rawPath);
        r.path = x.route.path;
        r.matches = std::move(x.route.matches);
        if (x.conn) {
            const unsigned seconds =
                x.route.status == 0 && x.route.lane == Lane::Export ? s->_limits.exportSeconds : s->_limits.requestSeconds;
            std::lock_guard lock(s->_mutex);
            x.conn->deadlineMs = _nowMs() + seconds * 1000LL;
            ++x.conn->requests;
        }
        r.socketPeer = x.conn ? x.conn->peer : _peerAddress(c);
        MHD_get_connection_values(c, MHD_HEADER_KIND, &collect, &r);
        MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &collect, &r);
        r.peer = r.socketPeer;
        if (s->_limits.trustedProxies.count(r.socketPeer)) {
            if (auto client =
                    forwardedClient(r.header("X-Forwarded-For"), r.header("X-Real-IP"), s->_limits.trustedProxies))
                r.peer = *client;
        }
        Server::Conn* conn = x.conn;
        const platform::Socket fd = conn ? conn->fd : platform::kNoSocket;
        r.gone = [s, conn, fd, nextPollMs = std::int64_t{0}, hungUp = false]() mutable {
            if (hungUp || s->_halting.load() || (conn && conn->cut.load())) return true;
            // A poll is cheap but not free; a caller asking once per row asks a few times a second.
            const std::int64_t now = _nowMs();
            if (fd != platform::kNoSocket && now >= nextPollMs) {
                nextPollMs = now + 100;
                hungUp = _hungUp(fd);
            }
            return hungUp;
        };

        const BodyRule* rule = x.route.status == 0 ? &s->_routes[x.route.route].body : nullptr;
        if (rule && !rule->fileTypes.empty()) r.fileTypes = &rule->fileTypes;
        const std::size_t maxBody = rule && rule->maxBytes ? rule->maxBytes : s->_limits.maxBodyBytes;

        std::optional<Response> refusal;
        if (x.route.status == 414) refusal = s->_refusal(414);
        if (!refusal && s->screen) refusal = s->screen(r);
        if (!refusal) {
            int status = 0;
            const std::string encoding = r.header("Content-Encoding");
            const std::string transfer = r.header("Transfer-Encoding");
            const std::string length = r.header("Content-Length");
            std::size_t declared = 0;
            if (!encoding.empty() && !_iequals(encoding, "identity")) {
                status = 415;  // never inflated: a small compressed body can stand for a huge one
            } else if (!transfer.empty()) {
                status = 411;  // the body's size must be known before any of it is read
            } else if (!length.empty()) {
                if (!_plainDigits(length)) {
                    status = 400;  // "+2", " 2", "0x2": one reader's length is another's
                } else {
                    const unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
                    if (n > maxBody) status = 413;
                    declared = static_cast<std::size_t>(n);
                }
            }
            if (status == 0 && declared > 0) {
                if (s->_reserveBody(r.peer, declared, std::max(s->_limits.bodyBytesInFlightPerPeer, maxBody)))
                    x.reserved = declared;
                else
                    status = 503;  // too many bodies on their way at once; none of this one is read
            }
            if (status != 0) refusal = s->_refusal(status);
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
            if (x->answered || x->req.body.size() + *uploadSize > x->reserved) return MHD_NO;
            if (x->req.body.empty()) x->req.body.reserve(x->reserved);  // one allocation, of the declared size
            x->req.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (x->answered) return MHD_YES;
        if (!x->handed) {
            if (x->route.status != 0) {
                x->res = s->_refusal(x->route.status);  // 404, 405: nothing for a worker to do
                x->done = true;
            } else {
                // Handlers run on the workers, never on the network threads: a handler waiting for the
                // database then holds back no other connection, and a suspended connection does not time
                // out. A worker is claimed first, so a full lane is refused without suspending.
                const auto claim = s->_claim(x->route.lane);
                if (claim == Server::Handed::Yes) {
                    x->handed = true;
                    MHD_suspend_connection(c);
                    s->_push(c, x, x->route.lane);
                    return MHD_YES;
                }
                x->res = s->_refusal(claim == Server::Handed::Full && x->route.lane == Lane::Export ? 429 : 503);
                x->done = true;
            }
        }
        if (!x->done) return MHD_YES;
        x->answered = true;
        if (x->res.status == 499) {
            // The client is gone (or the deadline cut it): nothing to send, the connection closes.
            if (s->logger) s->logger(x->req, x->res);
            return MHD_NO;
        }
        const bool last = x->conn && x->conn->requests >= s->_limits.requestsPerConnection;
        return s->_queue(c, *x, x->res, last) ? MHD_YES : MHD_NO;
    }
};

// ---- Server ----

Server::Server(Limits limits, std::string tlsCertPem, std::string tlsKeyPem) :
    _limits(std::move(limits)), _certPem(std::move(tlsCertPem)), _keyPem(std::move(tlsKeyPem))
{
    _normal.threads = std::max(1, _limits.threads);
    _normal.maxWaiting = std::numeric_limits<std::size_t>::max();  // bounded by the connections and the wait
    _export.threads = std::max(1, _limits.exportThreads);
    _export.maxWaiting = 0;
    _quick.threads = 1;
    _quick.maxWaiting = 64;
}

Server::Pool& Server::_pool(Lane lane)
{
    return lane == Lane::Export ? _export : lane == Lane::Quick ? _quick : _normal;
}

Server::Handed Server::_claim(Lane lane)
{
    std::lock_guard lock(_jobsMutex);
    if (_draining) return Handed::Closing;
    Pool& p = _pool(lane);
    const std::size_t taken = static_cast<std::size_t>(p.busy) + p.jobs.size() + p.claimed;
    if (taken >= static_cast<std::size_t>(p.threads) && taken - p.threads >= p.maxWaiting) return Handed::Full;
    ++p.claimed;
    return Handed::Yes;
}

void Server::_push(MHD_Connection* c, Exchange* x, Lane lane)
{
    Pool& p = _pool(lane);
    {
        std::lock_guard lock(_jobsMutex);
        --p.claimed;
        p.jobs.push_back(Job{c, x, _nowMs()});
    }
    p.ready.notify_one();
}

void Server::_work(Pool& p)
{
    for (;;) {
        Job job{};
        {
            std::unique_lock lock(_jobsMutex);
            // A claimed worker is always pushed: wait for it even when draining.
            p.ready.wait(lock, [&] { return (_draining && p.claimed == 0) || !p.jobs.empty(); });
            if (p.jobs.empty()) return;
            job = p.jobs.front();
            p.jobs.pop_front();
            ++p.busy;
        }
        Exchange* x = job.exchange;
        if (x->conn && (x->conn->cut || _hungUp(x->conn->fd)))
            x->res.status = 499;  // nobody waits for the answer: the work is not started
        else
            _routes[x->route.route].handler(x->req, x->res);
        {
            std::lock_guard lock(_jobsMutex);
            --p.busy;
        }
        x->done = true;
        MHD_resume_connection(job.connection);
    }
}

void Server::_expireQueued(std::int64_t now)
{
    // A request that waited too long for a worker is answered 503 (with Retry-After) now, instead of
    // running late or being cut at its deadline with no answer at all.
    std::vector<Job> expired;
    {
        std::lock_guard lock(_jobsMutex);
        for (Pool* p : {&_normal, &_quick}) {
            while (!p->jobs.empty() && now - p->jobs.front().queuedMs > _limits.queueSeconds * 1000LL) {
                expired.push_back(p->jobs.front());
                p->jobs.pop_front();
            }
        }
    }
    for (const Job& job : expired) {
        job.exchange->res = _refusal(503);
        job.exchange->done = true;
        MHD_resume_connection(job.connection);
    }
}

Response Server::_refusal(int status) const
{
    Response r = errorAnswer ? errorAnswer(status) : Response{status, {}, {}, {}};
    if (status == 503) r.headers.emplace_back("Retry-After", std::to_string(kRetryAfterBusySeconds));
    if (status == 429) r.headers.emplace_back("Retry-After", std::to_string(kRetryAfterExportSeconds));
    return r;
}

bool Server::_reserveBody(const std::string& peer, std::size_t bytes, std::size_t peerCap)
{
    std::lock_guard lock(_mutex);
    const auto it = _bodyBytesPerPeer.find(peer);
    const std::size_t mine = it == _bodyBytesPerPeer.end() ? 0 : it->second;
    if (_bodyBytes + bytes > _limits.bodyBytesInFlight || mine + bytes > peerCap)
        return false;
    _bodyBytes += bytes;
    _bodyBytesPerPeer[peer] = mine + bytes;
    return true;
}

void Server::_releaseBody(const std::string& peer, std::size_t bytes)
{
    std::lock_guard lock(_mutex);
    _bodyBytes -= bytes;
    auto it = _bodyBytesPerPeer.find(peer);
    if (it != _bodyBytesPerPeer.end() && (it->second -= bytes) == 0) _bodyBytesPerPeer.erase(it);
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
    for (Pool* p : {&_normal, &_export, &_quick}) p->ready.notify_all();
    for (Pool* p : {&_normal, &_export, &_quick})
        for (auto& w : p->workers) w.join();
    if (_daemon)
        MHD_stop_daemon(_daemon);  // also closes the listening socket
    else if (_listenFd != platform::kNoSocket)
        platform::closeSocket(_listenFd);
}

void Server::route(const std::string& method, const std::string& pattern, RawHandler handler, Lane lane, BodyRule body)
{
    for (auto& type : body.fileTypes)
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    _routes.push_back(Route{method, PathPattern(pattern), lane, std::move(handler), std::move(body)});
}

Server::Resolved Server::resolve(const std::string& method, const std::string& rawPath) const
{
    Resolved out;
    if (rawPath.size() > kMaxPathBytes) {
        out.status = 414;
        return out;
    }
    out.path = percentDecode(rawPath, false);
    bool pathKnown = false;
    std::vector<std::string> params;
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        const Route& r = _routes[i];
        if (!r.pattern.match(out.path, params)) continue;
        if (r.method != method) {
            pathKnown = true;
            continue;
        }
        out.route = i;
        out.lane = r.lane;
        out.matches.push_back(out.path);
        for (auto& p : params) out.matches.push_back(std::move(p));
        return out;
    }
    out.status = pathKnown ? 405 : 404;
    return out;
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
    const platform::Listener listener = platform::listenTcp(host, port);
    _listenFd = listener.socket;
    return listener.port;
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
    _daemon = MHD_start_daemon(flags, 0, &Callbacks::admit, this, &Callbacks::onAccess, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (!_daemon) {
        throw std::runtime_error(tls ? "cannot start the HTTPS server: the TLS certificate or key cannot be used"
                                     : "cannot start the HTTP server");
    }
    _reaper = std::thread([this] { _reap(); });
    for (Pool* p : {&_normal, &_export, &_quick})
        for (int i = 0; i < p->threads; ++i) p->workers.emplace_back([this, p] { _work(*p); });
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
            if (!c->cut && c->fd != platform::kNoSocket && now > c->deadlineMs) {
                // The socket stays open until the library closes it, which happens only after the
                // connection left _conns under this same lock: the descriptor cannot be a reused one.
                // A handler still working for it sees `cut` through Request::gone and may stop.
                platform::shutdownSocket(c->fd);
                c->cut = true;
            }
        }
        const bool trim = std::exchange(_bigBodyFreed, false);
        lock.unlock();
        _expireQueued(now);
        // Large bodies come from the heap in pieces that glibc keeps after they are freed; hand the free
        // pages back, at most four times a second.
        if (trim) platform::returnFreeMemory();
        lock.lock();
    }
}

void Server::serve()
{
    std::unique_lock lock(_mutex);
    _wake.wait(lock, [this] { return _stopping; });
}

void Server::stop()
{
    _halting = true;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
}

}  // namespace koravel::http
