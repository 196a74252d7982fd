// The HTTP(S) server: libmicrohttpd underneath, with every resource of a connection bounded.
//
// Event-driven network threads read and write all connections, and hand each complete request to a
// pool of workers that run the handlers; so a slow or idle client holds no worker, and a handler
// waiting for the database holds back no other connection. Bounded per connection: request line and headers (one fixed memory pool,
// which also bounds the header count), body bytes (Content-Length checked before the body is read;
// chunked and encoded bodies refused), time to read the head, time to read the body and answer,
// silence (idle keep-alive), requests per connection; and connections in total and per peer.
#pragma once

#include "http/exchange.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace koravel::http {

struct Limits {
    std::size_t maxBodyBytes = 1024 * 1024;
    std::size_t headBytes = 32 * 1024;  // request line + headers + read buffer of one connection
    unsigned maxConnections = 512;
    unsigned maxConnectionsPerPeer = 128;
    unsigned idleSeconds = 5;      // silence on a connection, kept-alive or mid-request
    unsigned headSeconds = 10;     // from connection (or previous answer) to a complete head
    unsigned requestSeconds = 30;  // from the head to the answer sent: body, handler, writing
    unsigned requestsPerConnection = 1000;
    int threads = 8;  // workers; the network threads are a quarter of them (1 to 4)
};

using RawHandler = std::function<void(Request&, Response&)>;

class Server {
public:
    // Empty PEM texts serve plain HTTP.
    Server(Limits limits, std::string tlsCertPem = {}, std::string tlsKeyPem = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The pattern must match the whole decoded path (regex groups become Request::matches).
    void route(const std::string& method, const std::string& pattern, RawHandler handler);

    // Looks at a request's head before any of its body is read; an answer refuses the request (and the
    // connection closes after it, since the body is left unread).
    std::function<std::optional<Response>(const Request&)> screen;
    // An answer for statuses no handler produced (404, 405, 411, 413, 415).
    std::function<Response(int status)> errorAnswer;
    // Called once per answered request.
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
    void _dispatch(Request& req, Response& res);
    void _reap();
    bool _hand(MHD_Connection* c, Exchange* x);  // false when shutting down
    void _work();
    bool _queue(MHD_Connection* c, Exchange& x, const Response& res, bool close);

    struct Route {
        std::string method;
        std::regex pattern;
        RawHandler handler;
    };
    Limits _limits;
    std::string _certPem, _keyPem;
    std::vector<Route> _routes;
    int _listenFd = -1;
    MHD_Daemon* _daemon = nullptr;

    std::mutex _mutex;  // guards everything below
    std::condition_variable _wake;
    bool _stopping = false;
    std::unordered_set<Conn*> _conns;
    std::thread _reaper;

    std::mutex _jobsMutex;  // the handed requests: at most one per connection, so bounded by the connections
    std::condition_variable _jobsReady;
    std::deque<std::function<void()>> _jobs;
    bool _draining = false;
    std::vector<std::thread> _workers;  // run the handlers; each has its own database connection
};

}  // namespace koravel::http
