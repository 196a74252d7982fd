// The HTTP(S) server: libmicrohttpd underneath, with every resource of a connection bounded.
//
// Event-driven network threads read and write all connections, and hand each complete request to the
// workers of its route's lane; so a slow or idle client holds no worker, and a handler waiting for the
// database holds back no other connection. Bounded per connection: request line and headers (one
// fixed memory pool, which also bounds the header count), the path (2 KiB), body bytes
// (Content-Length checked before the body is read; chunked and encoded bodies refused), time to read
// the head, time from the head to the answer (including the wait for a worker, itself bounded),
// silence (idle keep-alive), requests per connection. Bounded across connections: connections in
// total and per peer, body bytes in flight in total and per client, workers per lane.
#pragma once

#include "http/exchange.h"
#include "http/routing.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace koravel::http {

// Where a route's handler runs. Each lane has its own workers, so one kind of work cannot starve
// another: long exports never hold the ordinary workers, and /health is answered while both are busy.
enum class Lane {
    Normal,  // the ordinary workers; a request waiting longer than Limits::queueSeconds gets 503
    Export,  // a few workers of their own; when all are busy the request gets 429 at once
    Quick,   // one worker for cheap answers (/health), ahead of everything else
};

struct Limits {
    std::size_t maxBodyBytes = 1024 * 1024;
    std::size_t headBytes = 32 * 1024;  // request line + headers + read buffer of one connection
    unsigned maxConnections = 512;
    unsigned maxConnectionsPerPeer = 128;  // per socket address; trusted proxies only count in the total
    unsigned idleSeconds = 5;      // silence on a connection, kept-alive or mid-request
    unsigned headSeconds = 10;     // from connection (or previous answer) to a complete head
    unsigned requestSeconds = 20;  // from the head to the answer sent: body, queue, handler, writing
    unsigned exportSeconds = 120;  // the same for a route of the export lane
    unsigned queueSeconds = 5;     // longest wait for a worker of the normal and quick lanes
    unsigned requestsPerConnection = 1000;
    int threads = 8;        // workers of the normal lane; the network threads are a quarter of them (1 to 4)
    int exportThreads = 2;  // workers of the export lane
    // Declared request bodies being received (reserved when the head arrives, released when the request
    // is done): in total, and per client.
    std::size_t bodyBytesInFlight = 32u << 20;
    std::size_t bodyBytesInFlightPerPeer = 4u << 20;
    // Socket addresses (canonical, see forwarded.h) whose X-Forwarded-For / X-Real-IP name the client.
    std::set<std::string> trustedProxies;
};

using RawHandler = std::function<void(Request&, Response&)>;

// What a route takes as its body beyond the JSON of every route: a larger size, and file types.
struct BodyRule {
    std::size_t maxBytes = 0;             // 0: Limits::maxBodyBytes
    std::vector<std::string> fileTypes;   // Content-Types (lower case, without parameters) taken besides JSON
};

// Seconds a refused client is asked to wait (Retry-After) before trying again.
inline constexpr int kRetryAfterBusySeconds = 5;     // 503: queue wait or bodies in flight
inline constexpr int kRetryAfterExportSeconds = 15;  // 429: the export lane is full

class Server {
public:
    // Empty PEM texts serve plain HTTP.
    Server(Limits limits, std::string tlsCertPem = {}, std::string tlsKeyPem = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The pattern is matched against the whole decoded path, segment by segment (see routing.h); its
    // parameters become Request::matches. The first route registered that matches wins.
    void route(const std::string& method, const std::string& pattern, RawHandler handler, Lane lane = Lane::Normal,
               BodyRule body = {});

    // The route for a request line: status 0 with the route's lane and matches ([0] the decoded path,
    // then the parameters), or the status to answer: 414 (path longer than kMaxPathBytes), 404, 405.
    struct Resolved {
        int status = 0;
        std::size_t route = 0;
        Lane lane = Lane::Normal;
        std::string path;  // decoded
        std::vector<std::string> matches;
    };
    Resolved resolve(const std::string& method, const std::string& rawPath) const;

    // Looks at a request's head before any of its body is read; an answer refuses the request (and the
    // connection closes after it, since the body is left unread).
    std::function<std::optional<Response>(const Request&)> screen;
    // An answer for statuses no handler produced (404, 405, 411, 413, 414, 415, 429, 503).
    std::function<Response(int status)> errorAnswer;
    // Called once per answered request (status 499: the client left before its answer was ready).
    std::function<void(const Request&, const Response&)> logger;

    int bind(const std::string& host, int port);  // listens; the port bound; throws when it cannot
    void start();                                 // serves the bound socket from now on; throws
    void serve();                                 // until stop()
    void stop();

    // For the daemon's callbacks.
    struct Exchange;
    struct Conn;

private:
    friend struct Callbacks;
    enum class Handed { Yes, Full, Closing };
    struct Route {
        std::string method;
        PathPattern pattern;
        Lane lane;
        RawHandler handler;
        BodyRule body;
    };
    struct Job {
        MHD_Connection* connection;
        Exchange* exchange;
        std::int64_t queuedMs;
    };
    struct Pool {
        int threads = 0;
        std::size_t maxWaiting = 0;  // jobs queued beyond the busy workers; more are refused
        int busy = 0;
        int claimed = 0;  // workers promised to requests about to be pushed
        std::deque<Job> jobs;
        std::condition_variable ready;
        std::vector<std::thread> workers;
    };

    void _reap();
    void _expireQueued(std::int64_t now);
    Handed _claim(Lane lane);  // a place in the lane for a request about to be pushed
    void _push(MHD_Connection* c, Exchange* x, Lane lane);
    void _work(Pool& pool);
    bool _queue(MHD_Connection* c, Exchange& x, const Response& res, bool close);
    Response _refusal(int status) const;
    // `peerCap`: what one client may have on its way at once (at least the route's own body limit).
    bool _reserveBody(const std::string& peer, std::size_t bytes, std::size_t peerCap);
    void _releaseBody(const std::string& peer, std::size_t bytes);
    Pool& _pool(Lane lane);

    Limits _limits;
    std::string _certPem, _keyPem;
    std::vector<Route> _routes;
    std::intptr_t _listenFd = -1;  // a platform::Socket
    MHD_Daemon* _daemon = nullptr;

    std::mutex _mutex;  // guards everything below up to the jobs
    std::condition_variable _wake;
    bool _stopping = false;
    std::unordered_set<Conn*> _conns;
    std::unordered_map<std::string, unsigned> _connsPerPeer;  // open connections of untrusted socket peers
    std::size_t _bodyBytes = 0;                               // reserved for bodies in flight
    std::unordered_map<std::string, std::size_t> _bodyBytesPerPeer;
    bool _bigBodyFreed = false;  // the reaper gives the freed memory back to the system
    std::thread _reaper;
    std::atomic<bool> _halting{false};  // shutting down: running work may stop

    std::mutex _jobsMutex;  // the handed requests: at most one per connection, so bounded by the connections
    bool _draining = false;
    Pool _normal, _export, _quick;  // run the handlers; each worker has its own database connection
};

}  // namespace koravel::http
