// Benchmark: the service under attack and under load, over loopback.
//
// The service runs in a child process (so its memory is its own), the attacker and the clients here.
//   1. attack memory: the service's resident memory before, at its peak and after repeated rounds of
//      a 5 MB gzip-declared body, a 5 MB chunked body, a 5 MB declared body, a 20 MB request line,
//      20,000 headers of 8 KB, with 8 dribbling and 8 idle connections held meanwhile;
//   2. /health latency while 8 dribbling and 8 idle kept-alive connections are held;
//   3. load: C clients (one kept-alive connection each) for S seconds over F farms, mixing reads
//      (animal list, stats, notifications) and writes (new animals, each with an Idempotency-Key, every
//      tenth sent twice as a lost-answer retry); requests per second, p50/p99/max, errors, and a count
//      check that every acknowledged animal is stored exactly once.
//
//   4. login flood (only this, with --login-flood SECONDS): 64 parallel sign-ins from one address,
//      each with a new made-up e-mail, for SECONDS: the service's memory growth (peak resident set from
//      the flood's start against the resident set before it), /health latency meanwhile (a new connection
//      every 20 ms), the answers the flood got, the failure records left behind, and the time of the
//      owner's sign-in from another address while the flood goes on.
//
//   bench_service_under_attack [--clients 100] [--seconds 60] [--farms 10] [--rounds 5] [--threads 8]
//                              [--writes 3 (tenths of the requests that create an animal)]
//                              [--login-flood SECONDS]
#include "app/server.h"
#include "app/settings.h"
#include "auth/crypto.h"
#include "db/connection.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace koravel;
using Clock = std::chrono::steady_clock;

namespace {

// The parent sets it once from the pipe, before it opens a connection or starts a thread, so the
// threads read it without a lock. In the child it stays 0.
int gPort = 0;

// Reads one "field: number kB" line from the status of another process. The result is in KiB, or
// -1 when the process or the field is not there, so the child must still be running when this is
// called.
long kib(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// A raw TCP connection to the service, for requests an HTTP client would not send: endless lines,
// unfinished headers, bodies held back. It owns its descriptor and closes it when destroyed, so a
// connection stays held exactly as long as its object lives.
class Sock {
public:
    Sock()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(gPort));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // When the service stops reading, the socket buffers fill and send would block; after 3
        // seconds without progress it fails instead, and the sending loop ends.
        timeval limit{3, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Sock() { ::close(_fd); }
    // Returns how many bytes the system took. Less than d.size() means the connection was closed,
    // failed or timed out, which callers use as the sign to stop.
    size_t send(const std::string& d)
    {
        size_t sent = 0;
        while (sent < d.size()) {
            // MSG_NOSIGNAL turns writing to a closed connection into an error return instead of a
            // SIGPIPE.
            ssize_t n = ::send(_fd, d.data() + sent, d.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }
    // Collects whatever arrives for ms milliseconds and returns early only when the connection
    // ends. On a kept-alive connection it therefore waits the full time, even after a complete
    // answer.
    std::string read(int ms)
    {
        std::string in;
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            pollfd p{_fd, POLLIN, 0};
            // Waits in slices of 50 ms so the deadline is looked at regularly; the call can
            // overrun it by about one slice.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[16384];
            ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
        }
        return in;
    }

private:
    int _fd;
};

std::string host() { return "Host: 127.0.0.1:" + std::to_string(gPort) + "\r\n"; }

// Sends five oversized requests, each on a new connection. Their answers are not checked: the
// round exists to load the service, and main judges it by the child's memory.
void attackRound()
{
    // 5 << 20 is 5242880 bytes, the length declared in the headers below; the two have to stay
    // equal.
    const std::string big(5u << 20, 'a');
    for (const char* extra : {"Content-Encoding: gzip\r\nContent-Length: 5242880\r\n", "Transfer-Encoding: chunked\r\n",
                              "Content-Length: 5242880\r\n"}) {
        Sock s;
        s.send("POST /auth/login HTTP/1.1\r\n" + host() + "Content-Type: application/json\r\n" + extra + "\r\n");
        // Gives the service 200 ms to answer on the headers alone, before any of the body is sent.
        s.read(200);
        s.send(big);
    }
    {
        Sock s;
        // No line end follows, so the request line never completes and the service has to decide
        // for itself when to stop reading.
        s.send("GET /" + std::string(20u << 20, 'a'));
        s.read(200);
    }
    {
        Sock s;
        s.send("GET /health HTTP/1.1\r\n" + host());
        const std::string pad(8192, 'x');
        // At about 8.2 KB a line, all 20,000 would come to roughly 164 MB. The closing blank line
        // is not sent, so the header block stays open.
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "X-Pad-" + std::to_string(i) + ": " + pad + "\r\n";
            // A short send means the service no longer takes data, so the remaining lines would be
            // pointless.
            if (s.send(line) < line.size()) break;
        }
        s.read(200);
    }
}

// Keeps 16 connections open for as long as the object lives. The dribblers stay in the middle of a
// header, and the idle ones have finished a request and wait on keep-alive. Declaring it in a
// block sets how long the service has to carry them.
struct Held {
    std::vector<std::unique_ptr<Sock>> dribblers, idle;
    Held()
    {
        for (int i = 0; i < 8; ++i) {
            dribblers.push_back(std::make_unique<Sock>());
            // Stops inside a header value, so each later byte from dribble() extends an unfinished
            // request.
            dribblers.back()->send("GET /health HTTP/1.1\r\n" + host() + "X-Slow: ");
            idle.push_back(std::make_unique<Sock>());
            idle.back()->send("GET /health HTTP/1.1\r\n" + host() + "\r\n");
            // Takes in the answer so the connection is really idle. With the connection kept open
            // this waits the full 100 ms, so building the object takes about 0.8 s.
            idle.back()->read(100);
        }
    }
    void dribble()
    {
        // The result is ignored: on a connection the service has already dropped, the send just
        // fails.
        for (auto& d : dribblers) d->send("a");
    }
};

// Ranks a copy and takes index p * n, capped at the last sample: with 100 samples p50 takes index
// 50 and p99 index 99, which is already the maximum. An empty list gives 0.
double pct(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One sign-in over a connection of its own, bound to `from`; the status (0: no answer).
int loginFrom(const std::string& email, const std::string& password, const char* from)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(gPort));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Remains 0 when connecting, sending or reading fails, so such sign-ins get a line of their
    // own in the flood's counts.
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string body = nlohmann::json{{"email", email}, {"password", password}}.dump();
        // "Connection: close" makes the service end the connection after its answer, which is what
        // ends the receiving loop.
        const std::string request = "POST /auth/login HTTP/1.1\r\n" + host() +
            "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        // Limits each wait for data to 30 seconds, so an unanswered sign-in cannot block its
        // thread for good.
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            std::string in;
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
            // In "HTTP/1.1 200 OK" the status begins at offset 9, and 12 characters are the least
            // that hold all three digits; atoi stops at the blank.
            if (in.rfind("HTTP/1.", 0) == 0 && in.size() >= 12) status = std::atoi(in.c_str() + 9);
        }
    }
    ::close(fd);
    return status;
}

// Measures the running child while 64 threads sign in without pause, and returns the exit code for
// main. It registers the owner itself, so it needs a data folder without that account. The child
// must stay alive until the last memory reading.
int loginFlood(pid_t child, const std::string& dataDir, int seconds)
{
    httplib::Client cli("127.0.0.1", gPort);
    const nlohmann::json owner = {
        {"username", "Sahip"}, {"farmName", "Çiftlik"}, {"email", "sahip@koravel.local"}, {"password", "parola123"}};
    // The owner has to exist before the flood, because the sign-in at the end is expected to
    // succeed.
    auto reg = cli.Post("/auth/register", owner.dump(), "application/json");
    if (!reg || reg->status != 201) {
        std::printf("register failed\n");
        return 1;
    }
    // Lets the work of the registration settle before the resident size is taken as the baseline.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = kib(child, "VmRSS:");
    {
        std::ofstream reset("/proc/" + std::to_string(child) + "/clear_refs");
        reset << "5";  // the peak resident set starts again from here
    }
    std::atomic<bool> flooding{true};
    // Shared by all threads, so no two sign-ins use the same e-mail.
    std::atomic<long> serial{0};
    std::mutex m;
    std::map<int, long> statuses;
    std::vector<std::thread> flood;
    for (int t = 0; t < 64; ++t) {
        flood.emplace_back([&] {
            // Each thread counts for itself and adds its result under the lock once, at the end,
            // so counting does not slow the flood.
            std::map<int, long> mine;
            while (flooding) {
                ++mine[loginFrom("uydurma-" + std::to_string(serial++) + "@example.com", "tahmin123", "127.0.0.1")];
            }
            std::lock_guard lock(m);
            for (const auto& [s, n] : mine) statuses[s] += n;
        });
    }
    std::vector<double> ms;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long healthFailures = 0;
    while (Clock::now() < end) {
        // A new client for each probe, so the latency includes getting a connection accepted while
        // the flood competes for it.
        httplib::Client probe("127.0.0.1", gPort);
        probe.set_read_timeout(60, 0);
        auto t0 = Clock::now();
        auto r = probe.Get("/health");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!r || r->status != 200) ++healthFailures;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read while the flood still runs, so the figure does not include the owner's sign-in or the
    // database query below.
    const long peak = kib(child, "VmHWM:");
    // The owner, from another address, while the flood goes on.
    auto t0 = Clock::now();
    const int ownerStatus = loginFrom("sahip@koravel.local", "parola123", "127.0.0.2");
    const double ownerMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The flag is checked between sign-ins, so each thread finishes its current one. After the
    // joins, statuses can be read without the lock.
    flooding = false;
    for (auto& t : flood) t.join();
    std::int64_t rows = -1;
    {
        // Opens the service's database file from this process, while the child is still running,
        // to count the records the flood left.
        db::Connection db(dataDir + "/koravel.db");
        rows = db.scalar("SELECT count(*) FROM login_attempts");
    }
    long total = 0;
    for (const auto& [s, n] : statuses) total += n;
    std::printf("login flood (64 parallel sign-ins from one address, a new made-up e-mail each, %d s): %ld "
                "sign-ins:",
                seconds, total);
    for (const auto& [s, n] : statuses) std::printf(" %ld x %d", n, s);
    std::printf("\n  service memory: RSS before %.1f MiB, peak during the flood %.1f MiB (growth %.1f MiB)\n",
                before / 1024.0, peak / 1024.0, (peak - before) / 1024.0);
    std::printf("  /health meanwhile (new connection every 20 ms, n=%zu): p50 %.2f ms, p99 %.2f ms, max %.2f ms, "
                "failures %ld\n",
                ms.size(), pct(ms, 0.5), pct(ms, 0.99), pct(ms, 1.0), healthFailures);
    std::printf("  owner's sign-in from another address during the flood: %d in %.0f ms; failure records left: "
                "%lld\n",
                ownerStatus, ownerMs, static_cast<long long>(rows));
    // The run passes when the owner got in and every probe was answered with 200; memory growth
    // and latencies are only printed.
    return ownerStatus == 200 && healthFailures == 0 ? 0 : 1;
}

}  // namespace

// Forks the service into a child that reports its port through a pipe, then plays the clients from
// the parent. The parent must end the child with SIGTERM and wait for it before removing the data
// folder.
int main(int argc, char** argv)
{
    int clients = 100, seconds = 60, farms = 10, rounds = 5, serviceThreads = Settings{}.threads, writes = 3;
    int floodSeconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        // Every option here takes a number, so the value is converted before the name is known;
        // text that is not a number becomes 0.
        int v = std::atoi(argv[i + 1]);
        if (a == "--clients")
            clients = v;
        else if (a == "--seconds")
            seconds = v;
        else if (a == "--farms")
            farms = v;
        else if (a == "--rounds")
            rounds = v;
        else if (a == "--threads")
            serviceThreads = v;
        else if (a == "--writes")
            writes = v;  // in tenths of the requests
        else if (a == "--login-flood")
            floodSeconds = v;
    }
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("koravel-attack-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dataDir);
    // Set before the fork, so the child inherits it as well.
    signal(SIGPIPE, SIG_IGN);

    int ports[2];
    if (::pipe(ports) != 0) return 1;
    // Has to happen before this process starts threads, since fork copies only the calling one.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ports[0]);
        Settings settings;
        settings.port = 0;
        settings.dataDir = dataDir;
        settings.accessLog = false;
        settings.threads = serviceThreads;
        Service service(settings);
        int port = service.bind();
        // Written only after bind(), so the parent never learns a port that is not yet reserved.
        if (::write(ports[1], &port, sizeof port) != sizeof port) return 1;
        service.serve();
        return 0;
    }
    ::close(ports[1]);
    // Blocks until the child sends its port. The parent has closed its own writing end, so if the
    // child dies first, the read returns 0 and the run ends instead of hanging.
    if (::read(ports[0], &gPort, sizeof gPort) != sizeof gPort) return 1;
    httplib::Client probe("127.0.0.1", gPort);
    // A bound port does not yet mean an answering service, so this polls, with up to 100 pauses of
    // 50 ms (5 seconds in all). Any HTTP answer is enough.
    for (int i = 0; i < 100 && !probe.Get("/health"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The flood is a run of its own: the three measurements below are skipped.
    if (floodSeconds > 0) {
        const int rc = loginFlood(child, dataDir, floodSeconds);
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        std::filesystem::remove_all(dataDir);
        return rc;
    }

    // 1. memory under attack
    const long before = kib(child, "VmRSS:");
    {
        // Held across all rounds and closed at the end of the block, before the "after" figure is
        // taken.
        Held held;
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::thread> t;
            // Four rounds of oversized requests run side by side, so the default 5 rounds make 20
            // calls. The joins keep one round from overlapping the next.
            for (int k = 0; k < 4; ++k) t.emplace_back(attackRound);
            for (auto& x : t) x.join();
            held.dribble();
        }
    }
    // Gives the service a second to close its connections and release memory before the final
    // reading.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The peak was not reset, so it covers the child's whole life up to here, startup included.
    const long peak = kib(child, "VmHWM:"), after = kib(child, "VmRSS:");
    std::printf("attack memory (%d rounds x 4 parallel attackers, 8 dribbling + 8 idle held): RSS before %.1f MiB, "
                "peak %.1f MiB (growth %.1f MiB), after %.1f MiB\n",
                rounds, before / 1024.0, peak / 1024.0, (peak - before) / 1024.0, after / 1024.0);

    // 2. /health while slow and idle connections are held
    {
        Held held;
        std::vector<double> ms;
        for (int i = 0; i < 100; ++i) {
            // Every tenth probe adds a byte to each slow connection, ten in all, so their requests
            // keep making progress without ever ending.
            if (i % 10 == 0) held.dribble();
            // A kept connection would hide the wait for a free place beside the held ones, so each
            // probe connects anew.
            httplib::Client cli("127.0.0.1", gPort);
            auto t0 = Clock::now();
            auto r = cli.Get("/health");
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!r || r->status != 200) std::printf("  /health failed\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::printf("/health with 8 dribbling + 8 idle connections held (new connection each, n=100): p50 %.2f ms, "
                    "p99 %.2f ms, max %.2f ms\n",
                    pct(ms, 0.5), pct(ms, 0.99), pct(ms, 1.0));
    }

    // 3. load
    std::vector<std::string> tokens;
    for (int f = 0; f < farms; ++f) {
        httplib::Client cli("127.0.0.1", gPort);
        nlohmann::json body = {{"username", "Yük"},
                               {"farmName", "Çiftlik " + std::to_string(f)},
                               {"email", "load" + std::to_string(f) + "@koravel.local"},
                               {"password", "parola123"}};
        auto r = cli.Post("/auth/register", body.dump(), "application/json");
        if (!r || r->status != 201) {
            std::printf("register failed\n");
            ::kill(child, SIGTERM);
            return 1;
        }
        // Position f holds the token of farm f; the clients and the final count rely on this.
        tokens.push_back(nlohmann::json::parse(r->body)["accessToken"]);
    }
    std::atomic<long> requests{0}, errors{0};
    // Created at full size because atomics can be neither copied nor moved, so this vector could
    // not grow later.
    std::vector<std::atomic<long>> created(static_cast<size_t>(farms));
    std::mutex latMutex;
    std::vector<double> latencies;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // c is captured by value because the loop goes on changing it. Everything else is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, c] {
            // Spreads the clients evenly: with 10 farms client 23 works on farm 3, and 100 clients
            // make 10 per farm. At least one farm is needed.
            const int farm = c % farms;
            httplib::Client cli("127.0.0.1", gPort);
            cli.set_keep_alive(true);
            cli.set_read_timeout(30, 0);
            httplib::Headers auth = {{"Authorization", "Bearer " + tokens[static_cast<size_t>(farm)]}};
            std::vector<double> mine;
            long n = 0;
            // Runs one request and records its time, also when it fails. Returns true only for the
            // expected status, so the caller can count acknowledged animals.
            auto timed = [&](auto&& call, int expected) {
                auto t0 = Clock::now();
                auto r = call();
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                ++requests;
                if (!r || r->status != expected) {
                    // The atomic increment gives each error its own number, so only the first five
                    // are printed; the lock keeps their lines apart.
                    if (++errors <= 5) {
                        std::lock_guard lock(latMutex);
                        std::printf("  error: %s after %.0f ms\n",
                                    r ? (std::to_string(r->status) + " " + r->body).c_str()
                                      : httplib::to_string(r.error()).c_str(),
                                    mine.back());
                    }
                    return false;
                }
                return true;
            };
            while (Clock::now() < end) {
                ++n;
                // Splits each run of ten requests by the last digit of n. With 3 write tenths, 0
                // to 2 create an animal, 3 to 6 list animals, 7 and 8 ask for stats, and 9 reads
                // notifications.
                const int kind = static_cast<int>(n % 10);
                if (kind < writes) {
                    // Client and request number together, such as "c4-20", are unique in the run,
                    // so they serve as animal number, ear tag and idempotency key.
                    const std::string no = "c" + std::to_string(c) + "-" + std::to_string(n);
                    const std::string body = nlohmann::json{{"animalNo", no}, {"earTagNo", "TR" + no}}.dump();
                    httplib::Headers h = auth;
                    h.emplace("Idempotency-Key", no);
                    bool ok = timed([&] { return cli.Post("/animals", h, body, "application/json"); }, 201);
                    // Counted once, on the first 201; the repeat below is left out, so this stays
                    // the number of animals that should exist.
                    if (ok) created[static_cast<size_t>(farm)]++;
                    // Same key and same body, as after a lost answer. It must again bring 201 but
                    // no second animal, or the farm's stored total would exceed its count.
                    if (kind == 0) timed([&] { return cli.Post("/animals", h, body, "application/json"); }, 201);
                } else if (kind < 7 || (kind < 9 && writes >= 7)) {
                    // From 7 write tenths on, the digits left below 9 all list animals and no
                    // stats are requested.
                    timed([&] { return cli.Get("/animals?limit=50", auth); }, 200);
                } else if (kind < 9) {
                    timed([&] { return cli.Get("/animals/stats", auth); }, 200);
                } else {
                    timed([&] { return cli.Get("/notifications?limit=20", auth); }, 200);
                }
            }
            // Each client merges its samples once, after its last request, so the shared list
            // causes no waiting during the load.
            std::lock_guard lock(latMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    long stored = 0, acknowledged = 0;
    bool countsMatch = true;
    for (int f = 0; f < farms; ++f) {
        httplib::Client cli("127.0.0.1", gPort);
        auto r = cli.Get("/animals?limit=1", {{"Authorization", "Bearer " + tokens[static_cast<size_t>(f)]}});
        // A failed query gives -1, which no count can equal, so it shows up as a mismatch.
        long total = r && r->status == 200 ? nlohmann::json::parse(r->body)["total"].get<long>() : -1;
        stored += total;
        acknowledged += created[static_cast<size_t>(f)];
        // Compared farm by farm: in the totals alone, an animal lost on one farm could be hidden
        // by a doubled one on another.
        countsMatch = countsMatch && total == created[static_cast<size_t>(f)];
    }
    // The literal 0 after the number turns tenths into percent: 3 prints as 30%.
    std::printf("load (%d service threads, %d0%% writes): ", serviceThreads, writes);
    std::printf("%d clients, %d s, %d farms: %ld requests, %.0f req/s, p50 %.2f ms, p99 %.2f ms, max %.1f ms, "
                "errors %ld; animals acknowledged %ld, stored %ld (%s)\n",
                clients, seconds, farms, requests.load(), requests.load() / static_cast<double>(seconds),
                pct(latencies, 0.5), pct(latencies, 0.99), pct(latencies, 1.0), errors.load(), acknowledged, stored,
                countsMatch ? "none lost or doubled" : "MISMATCH");
    // Both values come from the child's status, so they have to be read before it is told to stop.
    std::printf("service memory after the load: RSS %.1f MiB, peak %.1f MiB\n", kib(child, "VmRSS:") / 1024.0,
                kib(child, "VmHWM:") / 1024.0);

    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    // Comes after waitpid, when the service has ended and no longer uses these files.
    std::filesystem::remove_all(dataDir);
    // The load must finish without errors and with matching counts; the memory and latency figures
    // do not change the exit code.
    return countsMatch && errors == 0 ? 0 : 1;
}
