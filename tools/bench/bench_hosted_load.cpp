// Benchmark: the same load on the three ways to run the service, side by side in one run.
//   (a) one koravel-service on its SQLite file (synchronous=FULL),
//   (b) one koravel-service on PostgreSQL,
//   (c) two koravel-service instances on one PostgreSQL database behind nginx (the hosted shape of
//       service/deploy/koravel-hosted-nginx.conf: least_conn upstream with kept-alive connections, the
//       instances trusting X-Forwarded-For from loopback), plain HTTP on loopback.
// PostgreSQL 15 runs as a throwaway cluster in a temporary folder with its durable defaults (fsync,
// synchronous_commit and full_page_writes on), so an acknowledged write is on disk in every case; nginx
// runs from a generated nginx.conf in the same folder. Both run unprivileged (as nobody when this runs
// as root).
//
// The load: C clients (one kept-alive connection each) for S seconds, client i on farm i % F, mixing
// reads (animal list, stats, notifications) and writes (a new animal, each with an Idempotency-Key, every
// tenth write sent a second time as a retry after a lost answer, whose answer must be the first one's).
// Reported per case: requests per second, p50/p99/max, errors, animals acknowledged and stored per farm
// (lost, doubled), the CPU seconds each party used (clients, nginx, instances, PostgreSQL) and the load
// average of the machine.
//
//   bench_hosted_load [--clients 100] [--seconds 60] [--farms 100] [--writes 3 (tenths)] [--threads 8]
//                     [--cases abc] [--service PATH] [--pg-bin DIR] [--nginx PATH] [--nginx-workers N]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The settings that main fills from the command line and hands to each case, so that all cases run
// under the same load. `writes` counts tenths of the passes in a client's loop: with 3, three of
// every ten passes create an animal.
struct Options {
    int clients = 100, seconds = 60, farms = 100, writes = 3, threads = 8, nginxWorkers = 1;
    std::string cases = "abc";
    std::string service = KORAVEL_SERVICE_BIN_DEFAULT;
    std::string pgBin = "/usr/lib/postgresql/15/bin";
    std::string nginx = "/usr/sbin/nginx";
};

// One number serves as both user id and group id in chown, setgid and setuid.
constexpr uid_t kNobody = 65534;
// Each instance is started with this same key. In case (c) a farm gets its token through nginx and
// then shows it to whichever instance nginx picks, so the two must not sign with different keys.
const char* const kSecret = "bench-hosted-shared-signing-key-0123456789abcdef";

bool asRoot() { return ::geteuid() == 0; }

// Does nothing unless the bench runs as root; otherwise the children run as the caller, who
// already owns the folders. The chown is not recursive, so a folder made inside another needs its
// own call.
void giveToNobody(const fs::path& p)
{
    if (asRoot() && ::chown(p.c_str(), kNobody, kNobody) != 0) std::perror(p.c_str());
}

// Starts argv with extra environment entries, stdout and stderr into `log`; as nobody when asked and root.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
            bool unprivileged)
{
    pid_t pid = ::fork();
    // The parent returns at once and learns nothing yet of how the start went. Only the child goes
    // on from here, and it leaves through execv or _exit, so it never returns into the bench's own
    // code.
    if (pid != 0) return pid;
    ::setpgid(0, 0);  // a ^C of the bench must not reach PostgreSQL before it is stopped
    // Opened before the change of user, so the log may lie where nobody could not create a file.
    // O_APPEND lets several commands share one log, as the start and stop of pg_ctl do.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // The order matters: after setuid the process no longer has the right to change its groups, so
    // groups and gid go first. Exit code 126 tells a failed change of user from 127, a program
    // that could not be executed.
    if (unprivileged && asRoot()) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
    }
    // putenv keeps the pointer and not a copy. That holds here because `env` lives in the child's
    // memory until execv, which copies the environment into the new program.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    // The pointers refer to the strings in `argv`, and execv needs the null entry at the end. It
    // does not search PATH, so the first element must be the path of the program.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Waits for the command and returns its exit code, or 128 when a signal ended it. A missing
// program therefore comes back as 127 from spawn, and callers only compare with 0. Unprivileged is
// the default because initdb and pg_ctl refuse to run as root.
int runToEnd(const std::vector<std::string>& argv, const fs::path& log, bool unprivileged = true)
{
    const pid_t pid = spawn(argv, {}, log, unprivileged);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Binding with the port left at 0 makes the kernel choose one, and getsockname reads back which.
// The socket is closed again so that nginx can listen on that number.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A file that does not exist gives an empty string. Instance::start relies on this while it polls
// a log the child may not have created yet.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tries every 100 ms until /health gives 200 or the time is up. A refused connection is just a
// failed try, so this can be called before the server listens. The deadline is checked between
// tries, not during one.
bool answersHealth(int port, int seconds)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        httplib::Client c("127.0.0.1", port);
        if (auto r = c.Get("/health"); r && r->status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// ---- CPU accounting from /proc ----

double ticksToSeconds(long long ticks) { return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)); }

// What treeTicks needs of one process: its parent, to tell whether it belongs to a tree, and its
// CPU time in clock ticks.
struct ProcStat {
    pid_t ppid = 0;
    long long ticks = 0;  // utime + stime
};

// Gives nullopt when the process has ended in the meantime or the line cannot be split as
// expected; treeTicks then leaves that process out.
std::optional<ProcStat> procStat(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    if (!std::getline(in, s)) return std::nullopt;
    // The command name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last one. From "42 (a b) S 1 ..." the rest is "S 1 ...", which makes f[0]
    // the state and f[1] the parent.
    const auto close = s.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    // The highest index read below is f[12], hence at least 13 fields.
    if (f.size() < 13) return std::nullopt;
    // after "pid (comm)": state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    return ProcStat{static_cast<pid_t>(std::stol(f[1])), std::stoll(f[11]) + std::stoll(f[12])};
}

// CPU ticks of each process of the trees under `roots` (a root and its children).
std::map<pid_t, long long> treeTicks(const std::vector<pid_t>& roots)
{
    // Keyed by pid, so a process that matches two roots is still counted once. One level of
    // children is enough for nginx workers and PostgreSQL backends, whose parent is the master or
    // the postmaster itself.
    std::map<pid_t, long long> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // A process can end between the listing of /proc and this read; it is then skipped.
        auto st = procStat(pid);
        if (!st) continue;
        for (pid_t r : roots) {
            if (pid == r || st->ppid == r) out[pid] = st->ticks;
        }
    }
    return out;
}

// Subtracts per process, and one that appeared after `before` counts from zero. With {10: 200}
// before and {10: 350, 11: 40} after, the sum is 150 + 40 = 190 ticks, or 1.9 s at 100 ticks a
// second. PostgreSQL starts a backend per connection, so new pids during a run are normal.
double spentSeconds(const std::map<pid_t, long long>& before, const std::map<pid_t, long long>& after)
{
    long long ticks = 0;
    for (const auto& [pid, t] : after) {
        auto b = before.find(pid);
        ticks += t - (b == before.end() ? 0 : b->second);
    }
    return ticksToSeconds(ticks);
}

// RUSAGE_SELF covers all threads of the bench, also those already joined, but not its child
// processes. The difference of two calls is therefore the cost of the clients alone.
double selfCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
        static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f / %.1f / %.1f", one, five, fifteen);
    return buf;
}

// ---- the parties ----

struct Postgres {
    // Holds the data directory, the logs and the Unix socket, so removing the folder leaves
    // nothing of the cluster behind.
    fs::path dir;
    std::string bin;
    pid_t postmaster = 0;

    // Creates the cluster, starts it and reads its pid, in that order. On false the reason has
    // been printed to stderr.
    bool start()
    {
        fs::create_directories(dir);
        // Must come before initdb, which runs as nobody and creates `data` in this folder.
        giveToNobody(dir);
        ::chmod(dir.c_str(), 0711);
        if (runToEnd({bin + "/initdb", "-D", (dir / "data").string(), "-U", "koravel", "--auth=trust", "-E", "UTF8",
                      "--locale=C.UTF-8"},
                     dir / "initdb.log") != 0) {
            std::fprintf(stderr, "initdb failed:\n%s", slurp(dir / "initdb.log").c_str());
            return false;
        }
        // The durable defaults, written out so that nobody reads the figures as bought with them.
        const std::string options = "-c listen_addresses='' -c unix_socket_directories='" + dir.string() +
            "' -c unix_socket_permissions=0777 -c fsync=on -c synchronous_commit=on -c full_page_writes=on "
            "-c max_connections=200 -c shared_buffers=128MB";
        // With -w pg_ctl returns only once the server accepts connections, or fails after 60 s, so
        // newDatabase can connect right away. The empty listen_addresses in the options means no
        // TCP port at all: clients come through the socket in `dir`.
        if (runToEnd({bin + "/pg_ctl", "-D", (dir / "data").string(), "-l", (dir / "server.log").string(), "-w", "-t",
                      "60", "-o", options, "start"},
                     dir / "pg_ctl.log") != 0) {
            std::fprintf(stderr, "PostgreSQL did not start:\n%s", slurp(dir / "server.log").c_str());
            return false;
        }
        // The postmaster is a child of pg_ctl, not of the bench, so its pid has to come from the
        // first line of this file. It is the root for the CPU accounting. If it cannot be read,
        // `postmaster` stays 0 and the start counts as failed.
        std::ifstream pidFile(dir / "data" / "postmaster.pid");
        pidFile >> postmaster;
        return postmaster > 0;
    }
    // Creates an empty database and returns its connection URL, or an empty string on failure, at
    // which main skips the case. A host that is a directory means the Unix socket in it.
    std::string newDatabase(const std::string& name)
    {
        if (runToEnd({bin + "/createdb", "-h", dir.string(), "-U", "koravel", name}, dir / "createdb.log") != 0)
            return {};
        return "postgresql:///" + name + "?host=" + dir.string() + "&user=koravel";
    }
    void stop()
    {
        // A cluster that was never started has 0 here, so main can call this in every run that
        // gets to its end. "fast" ends open sessions instead of waiting for them, and -w returns
        // after the shutdown, before main removes the folder.
        if (postmaster > 0)
            runToEnd({bin + "/pg_ctl", "-D", (dir / "data").string(), "-m", "fast", "-w", "stop"}, dir / "pg_ctl.log");
        postmaster = 0;
    }
};

// One running service process. Its pid is needed for the CPU accounting as well as for stopping
// it, and main calls stop also after a failed start.
struct Instance {
    pid_t pid = 0;
    int port = 0;

    // Starts the process, waits until its log names the port, then until /health answers. An empty
    // `database` leaves the service on its SQLite file under `dir`.
    bool start(const Options& o, const fs::path& dir, const std::string& database, bool behindProxy)
    {
        fs::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        // Port 0 leaves the choice to the service, so two instances cannot collide. The number it
        // got is read from its log below.
        std::vector<std::string> args = {o.service, "--listen", "127.0.0.1:0", "--data", (dir / "data").string(),
                                         "--quiet", "--threads", std::to_string(o.threads)};
        if (behindProxy) {
            // As koravel-service@.service runs: the proxy on loopback names the client; nginx sends
            // the bare name of Host.
            args.insert(args.end(), {"--trusted-proxy", "127.0.0.1", "--allowed-host", "127.0.0.1"});
        }
        std::vector<std::string> env = {"KORAVEL_JWT_SECRET=" + std::string(kSecret),
                                        // 100 farms registered from one address within a minute
                                        "KORAVEL_PASSWORD_CHECKS_PER_MINUTE=10000"};
        if (!database.empty()) env.push_back("KORAVEL_DATABASE_URL=" + database);
        pid = spawn(args, env, dir / "service.log", false);
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (port == 0 && Clock::now() < until) {
            const std::string out = slurp(dir / "service.log");
            const auto at = out.find("listening on http://127.0.0.1:");
            if (at != std::string::npos) port = std::atoi(out.c_str() + at + 30);
            // WNOHANG only asks whether the child has already ended. If so it has been reaped here
            // and its pid may be reused, so `pid` goes to 0 to keep stop() from signalling a
            // stranger; the loop ends without using up the 60 s.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (port == 0) std::fprintf(stderr, "the service did not start:\n%s", slurp(dir / "service.log").c_str());
        return port != 0 && answersHealth(port, 30);
    }
    void stop()
    {
        // kill with 0 or a negative pid would reach a whole group of processes, the bench
        // included, instead of one child.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

// The proxy of case (c). Its port is chosen by the bench, because it has to stand in the
// configuration before nginx starts.
struct Nginx {
    fs::path dir;
    pid_t master = 0;
    int port = 0;

    // The ports in `upstreams` must belong to instances that already run, since the start is only
    // reported as good once /health has been answered through the proxy.
    bool start(const Options& o, const std::vector<int>& upstreams)
    {
        fs::create_directories(dir / "temp");
        giveToNobody(dir);
        giveToNobody(dir / "temp");
        port = freePort();
        std::string servers;
        // One line per instance. After a single failed attempt nginx leaves that instance out for
        // 5 s.
        for (int p : upstreams) servers += "        server 127.0.0.1:" + std::to_string(p) + " max_fails=1 fail_timeout=5s;\n";
        const std::string d = dir.string();
        // The site of service/deploy/koravel-hosted-nginx.conf without TLS, in a configuration of its own.
        std::ofstream conf(dir / "nginx.conf");
        // "daemon off" keeps the master as the very process that spawn started, so its pid is
        // right for treeTicks and for waitpid. The temp paths point into this folder because
        // nobody may not write to the built-in ones. HTTP/1.1 and the emptied Connection header
        // are both needed for `keepalive` to reuse connections to the instances.
        conf << "daemon off;\nmaster_process on;\nworker_processes " << o.nginxWorkers << ";\n"
             << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log warn;\n"
             << "events { worker_connections 1024; }\n"
             << "http {\n"
             << "    access_log off;\n"
             << "    client_body_temp_path " << d << "/temp/body;\n    proxy_temp_path " << d << "/temp/proxy;\n"
             << "    fastcgi_temp_path " << d << "/temp/fastcgi;\n    uwsgi_temp_path " << d << "/temp/uwsgi;\n"
             << "    scgi_temp_path " << d << "/temp/scgi;\n"
             << "    upstream koravel_instances {\n        least_conn;\n"
             << servers << "        keepalive 32;\n    }\n"
             << "    server {\n        listen 127.0.0.1:" << port << ";\n        client_max_body_size 1m;\n"
             << "        location / {\n"
             << "            proxy_pass http://koravel_instances;\n"
             << "            proxy_http_version 1.1;\n"
             << "            proxy_set_header Connection \"\";\n"
             << "            proxy_set_header Host $host;\n"
             << "            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
             << "            proxy_set_header X-Real-IP $remote_addr;\n"
             << "            proxy_set_header X-Forwarded-Proto http;\n"
             << "            proxy_next_upstream error timeout;\n"
             << "            proxy_next_upstream_tries 2;\n"
             << "            proxy_connect_timeout 5s;\n            proxy_read_timeout 130s;\n"
             << "            proxy_send_timeout 30s;\n            proxy_buffering on;\n"
             << "            proxy_redirect off;\n"
             << "        }\n    }\n}\n";
        // Closing writes out the buffered text; nginx must find the whole file when it starts.
        conf.close();
        // -e names the log for messages from before the configuration is read, which would
        // otherwise go to the built-in path.
        master = spawn({o.nginx, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}, {}, dir / "stderr.log", true);
        if (!answersHealth(port, 20)) {
            std::fprintf(stderr, "nginx did not answer:\n%s%s", slurp(dir / "stderr.log").c_str(),
                         slurp(dir / "error.log").c_str());
            return false;
        }
        return true;
    }
    void stop()
    {
        // SIGQUIT lets the workers finish the requests they hold before they end, and waitpid
        // returns only when the master is gone.
        if (master <= 0) return;
        ::kill(master, SIGQUIT);
        ::waitpid(master, nullptr, 0);
        master = 0;
    }
};

// ---- the load ----

double pct(std::vector<double>& sorted, double p)
{
    if (sorted.empty()) return 0;
    // Expects ascending order. Of 250 values p = 0.99 gives 247.5, cut to index 247; the min keeps
    // p = 1 on the last element.
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

// The figures of one case. `acknowledged` counts new animals answered with 201, without their
// retries. `lost` and `doubled` are summed per farm, so a gap on one farm cannot hide a surplus on
// another. Latencies are in milliseconds and `machineBusy` is a share from 0 to 1.
struct Outcome {
    std::string name;
    long requests = 0, errors = 0, acknowledged = 0, stored = 0, lost = 0, doubled = 0, retries = 0,
         retryMismatches = 0;
    double seconds = 0, p50 = 0, p99 = 0, max = 0;
    double clientCpu = 0, nginxCpu = 0, serviceCpu = 0, postgresCpu = 0, machineBusy = 0;
    std::string loadBefore, loadAfter;
};

// Busy and total jiffies of the whole machine.
std::pair<long long, long long> machineTicks()
{
    // These counters run from boot, so only the difference of two calls says something about a
    // run.
    std::ifstream in("/proc/stat");
    std::string cpu;
    long long v, busy = 0, total = 0;
    in >> cpu;
    // Stops after eight values because the guest times that follow are already contained in the
    // first two and would be counted twice.
    for (int i = 0; i < 8 && (in >> v); ++i) {
        total += v;
        if (i != 3 && i != 4) busy += v;  // idle, iowait
    }
    return {busy, total};
}

// Returns the access token of farm f at index f, or an empty list if even one registration failed,
// because runLoad picks a client's token by its farm number.
std::vector<std::string> registerFarms(int port, int farms, const std::string& tag)
{
    std::vector<std::string> tokens(static_cast<size_t>(farms));
    std::atomic<int> next{0};
    std::vector<std::thread> t;
    for (int k = 0; k < 4; ++k) {
        t.emplace_back([&] {
            httplib::Client cli("127.0.0.1", port);
            cli.set_read_timeout(60, 0);
            // The shared counter hands each farm number to one thread only, and each thread writes
            // only to the slots it drew, so `tokens` needs no lock.
            for (int f; (f = next++) < farms;) {
                const json body = {{"username", "Yük"},
                                   {"farmName", "Çiftlik " + std::to_string(f)},
                                   {"email", tag + "-" + std::to_string(f) + "@koravel.local"},
                                   {"password", "parola123"}};
                auto r = cli.Post("/auth/register", body.dump(), "application/json");
                if (r && r->status == 201) tokens[static_cast<size_t>(f)] = json::parse(r->body)["accessToken"];
            }
        });
    }
    for (auto& x : t) x.join();
    for (const auto& tok : tokens) {
        if (tok.empty()) return {};
    }
    return tokens;
}

// Runs one case in three phases: readings before, the clients until the deadline, readings after.
// It then compares each farm's total with what was acknowledged. `tokens` must not be empty, the
// services must still run on return, and a pid of 0 for nginx or the postmaster means the case has
// none.
Outcome runLoad(const Options& o, const std::string& name, int port, const std::vector<std::string>& tokens,
                const std::vector<pid_t>& services, pid_t nginx, pid_t postmaster)
{
    Outcome out;
    out.name = name;
    const int farms = static_cast<int>(tokens.size());
    std::atomic<long> requests{0}, errors{0}, retries{0}, mismatches{0};
    // Sized once and never grown, since atomics cannot be moved. The counters are per farm because
    // several clients may share one.
    std::vector<std::atomic<long>> created(static_cast<size_t>(farms));
    std::mutex latMutex;
    std::vector<double> latencies;

    out.loadBefore = loadAverage();
    const auto servicesBefore = treeTicks(services);
    const auto nginxBefore = nginx > 0 ? treeTicks({nginx}) : std::map<pid_t, long long>{};
    const auto pgBefore = postmaster > 0 ? treeTicks({postmaster}) : std::map<pid_t, long long>{};
    const double selfBefore = selfCpuSeconds();
    const auto machineBefore = machineTicks();
    const auto t0 = Clock::now();
    // One deadline for all clients, so the time taken to start the threads is part of the run.
    const auto end = t0 + std::chrono::seconds(o.seconds);

    std::vector<std::thread> threads;
    for (int c = 0; c < o.clients; ++c) {
        // `c` is captured by value because the loop changes it while the thread starts. The rest
        // is held by reference, which works because all threads are joined before this function
        // returns.
        threads.emplace_back([&, c] {
            const int farm = c % farms;
            httplib::Client cli("127.0.0.1", port);
            cli.set_keep_alive(true);
            cli.set_read_timeout(30, 0);
            const httplib::Headers auth = {{"Authorization", "Bearer " + tokens[static_cast<size_t>(farm)]}};
            // Each client collects its own latencies and merges them once at the end, so no lock
            // is taken for them between requests.
            std::vector<double> mine;
            long n = 0, written = 0;
            // Every request of the load goes through here: it is timed, counted, and taken as an
            // error when there is no answer or another status than expected. The time of a failed
            // request enters the latencies too.
            auto timed = [&](auto&& call, int expected) -> httplib::Result {
                const auto s = Clock::now();
                auto r = call();
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                ++requests;
                if (!r || r->status != expected) {
                    // Only the first five errors of the case, over all clients, are printed; the
                    // rest are just counted.
                    if (++errors <= 5) {
                        std::lock_guard lock(latMutex);
                        std::printf("  %s error: %s after %.0f ms\n", name.c_str(),
                                    r ? (std::to_string(r->status) + " " + r->body).c_str()
                                      : httplib::to_string(r.error()).c_str(),
                                    mine.back());
                    }
                }
                return r;
            };
            // Checked between passes only, so a request already under way is finished and the
            // measured time can run past `end`.
            while (Clock::now() < end) {
                ++n;
                // With writes = 3, the values 0 to 2 create an animal, 3 to 6 list, 7 and 8 read
                // the stats, and 9 reads the notifications. More writes take their share from the
                // listing first.
                const int kind = static_cast<int>(n % 10);
                if (kind < o.writes) {
                    // Client 7 in its pass 12 makes "c7-12". Client and pass together are unique
                    // within a case, so each new animal also has a new key.
                    const std::string no = "c" + std::to_string(c) + "-" + std::to_string(n);
                    const std::string body = json{{"animalNo", no}, {"earTagNo", "TR" + no}}.dump();
                    httplib::Headers h = auth;
                    h.emplace("Idempotency-Key", "k-" + no);
                    auto first = timed([&] { return cli.Post("/animals", h, body, "application/json"); }, 201);
                    if (!first || first->status != 201) continue;
                    created[static_cast<size_t>(farm)]++;
                    // Counts acknowledged writes, not passes. The retry does not raise `created`,
                    // so a second animal stored for it would show up as doubled.
                    if (++written % 10 == 0) {
                        // The answer was lost on the way: the same request again, with the same key.
                        ++retries;
                        auto again = timed([&] { return cli.Post("/animals", h, body, "application/json"); }, 201);
                        // The bodies are compared as text, byte for byte. A retry that fails is
                        // already counted as an error by `timed` and not as a mismatch.
                        if (again && again->status == 201 && again->body != first->body) ++mismatches;
                    }
                } else if (kind < 7) {
                    timed([&] { return cli.Get("/animals?limit=50", auth); }, 200);
                } else if (kind < 9) {
                    timed([&] { return cli.Get("/animals/stats", auth); }, 200);
                } else {
                    timed([&] { return cli.Get("/notifications?limit=20", auth); }, 200);
                }
            }
            std::lock_guard lock(latMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // Read right after the join, before the walks through /proc, to keep the bench's own
    // bookkeeping out of the figure.
    const auto machineAfter = machineTicks();
    out.clientCpu = selfCpuSeconds() - selfBefore;
    out.serviceCpu = spentSeconds(servicesBefore, treeTicks(services));
    if (nginx > 0) out.nginxCpu = spentSeconds(nginxBefore, treeTicks({nginx}));
    if (postmaster > 0) out.postgresCpu = spentSeconds(pgBefore, treeTicks({postmaster}));
    // The max avoids a division by zero when no tick has passed. 300 busy ticks out of 1200 give
    // 0.25, printed as 25 %.
    out.machineBusy = static_cast<double>(machineAfter.first - machineBefore.first) /
        static_cast<double>(std::max(1LL, machineAfter.second - machineBefore.second));
    out.loadAfter = loadAverage();

    std::sort(latencies.begin(), latencies.end());
    out.requests = requests;
    out.errors = errors;
    out.retries = retries;
    out.retryMismatches = mismatches;
    out.p50 = pct(latencies, 0.5);
    out.p99 = pct(latencies, 0.99);
    out.max = latencies.empty() ? 0 : latencies.back();

    // What each farm holds against what it was told it holds.
    for (int f = 0; f < farms; ++f) {
        httplib::Client cli("127.0.0.1", port);
        auto r = cli.Get("/animals/stats", {{"Authorization", "Bearer " + tokens[static_cast<size_t>(f)]}});
        // -1 marks a farm whose total could not be read. It adds nothing to `stored`, and all its
        // acknowledged animals count as lost.
        const long total = r && r->status == 200 ? json::parse(r->body)["total"].get<long>() : -1;
        const long acked = created[static_cast<size_t>(f)];
        out.acknowledged += acked;
        out.stored += std::max(0L, total);
        // With 12 acknowledged, a total of 11 adds 1 to lost and a total of 14 adds 2 to doubled.
        if (total < acked) out.lost += acked - std::max(0L, total);
        if (total > acked) out.doubled += total - acked;
    }
    return out;
}

void printOutcome(const Outcome& r)
{
    std::printf("%s: %ld requests in %.1f s, %.0f req/s, p50 %.1f ms, p99 %.1f ms, max %.0f ms, errors %ld; writes "
                "acknowledged %ld, stored %ld, lost %ld, doubled %ld; retried %ld, answers differing %ld\n"
                "   CPU s: clients %.1f, nginx %.1f, service %.1f, PostgreSQL %.1f; machine busy %.0f %%; load "
                "average %s -> %s\n",
                r.name.c_str(), r.requests, r.seconds, r.requests / r.seconds, r.p50, r.p99, r.max, r.errors,
                r.acknowledged, r.stored, r.lost, r.doubled, r.retries, r.retryMismatches, r.clientCpu, r.nginxCpu,
                r.serviceCpu, r.postgresCpu, r.machineBusy * 100, r.loadBefore.c_str(), r.loadAfter.c_str());
    // Shows the result as soon as its case ends, also when the output goes to a file or a pipe.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--clients") o.clients = std::stoi(v);
        else if (a == "--seconds") o.seconds = std::stoi(v);
        else if (a == "--farms") o.farms = std::stoi(v);
        else if (a == "--writes") o.writes = std::stoi(v);
        else if (a == "--threads") o.threads = std::stoi(v);
        else if (a == "--cases") o.cases = v;
        else if (a == "--service") o.service = v;
        else if (a == "--pg-bin") o.pgBin = v;
        else if (a == "--nginx") o.nginx = v;
        else if (a == "--nginx-workers") o.nginxWorkers = std::stoi(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    // The pid in the name keeps two benches running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("koravel-hosted-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0711);  // nobody (PostgreSQL, nginx) goes through it
    // The 0 after the third-last %d of the load's figures turns tenths into percent: writes = 3
    // prints as "30 %".
    std::printf("%d clients, %d s per case, %d farms, %d0 %% writes (each with an Idempotency-Key, every tenth sent "
                "twice), %d service threads; %ld cores; load average at start %s\n",
                o.clients, o.seconds, o.farms, o.writes, o.threads, ::sysconf(_SC_NPROCESSORS_ONLN),
                loadAverage().c_str());
    std::fflush(stdout);

    std::vector<Outcome> results;
    bool ok = true;
    Postgres pg{dir / "pg", o.pgBin};
    const bool needPg = o.cases.find_first_of("bc") != std::string::npos;
    if (needPg && !pg.start()) return 1;

    // Takes the result of a case. An empty one means the case did not get as far as the load: it
    // makes the run fail and adds no row to the table. Otherwise the run stays good only without
    // errors, losses, doubles or differing answers.
    auto finish = [&](const std::optional<Outcome>& r) {
        if (!r) {
            ok = false;
            return;
        }
        printOutcome(*r);
        results.push_back(*r);
        ok = ok && r->errors == 0 && r->lost == 0 && r->doubled == 0 && r->retryMismatches == 0;
    };

    if (o.cases.find('a') != std::string::npos) {
        Instance a;
        // Stays empty if any step before the load fails, while stop() below runs either way.
        std::optional<Outcome> r;
        if (a.start(o, dir / "a", {}, false)) {
            auto tokens = registerFarms(a.port, o.farms, "a");
            if (!tokens.empty()) r = runLoad(o, "(a) one instance, SQLite", a.port, tokens, {a.pid}, 0, 0);
        }
        a.stop();
        finish(r);
    }
    if (o.cases.find('b') != std::string::npos) {
        Instance b;
        std::optional<Outcome> r;
        // Each case has a database of its own, so its farms start without animals and the totals
        // can be compared directly.
        const std::string db = pg.newDatabase("bench_b");
        if (!db.empty() && b.start(o, dir / "b", db, false)) {
            auto tokens = registerFarms(b.port, o.farms, "b");
            if (!tokens.empty()) r = runLoad(o, "(b) one instance, PostgreSQL", b.port, tokens, {b.pid}, 0, pg.postmaster);
        }
        b.stop();
        finish(r);
    }
    if (o.cases.find('c') != std::string::npos) {
        // The two share the database but have separate folders for their data and logs.
        Instance one, two;
        Nginx proxy{dir / "nginx"};
        std::optional<Outcome> r;
        const std::string db = pg.newDatabase("bench_c");
        // The first alone lays out the tables, as the hosted steps say.
        if (!db.empty() && one.start(o, dir / "c1", db, true) && two.start(o, dir / "c2", db, true) &&
            proxy.start(o, {one.port, two.port})) {
            auto tokens = registerFarms(proxy.port, o.farms, "c");
            if (!tokens.empty())
                r = runLoad(o, "(c) two instances, PostgreSQL, nginx", proxy.port, tokens, {one.pid, two.pid},
                            proxy.master, pg.postmaster);
        }
        // The proxy goes first so that it does not pass requests to an instance that is already
        // stopping.
        proxy.stop();
        one.stop();
        two.stop();
        finish(r);
    }
    // Comes after the instances have ended, so none of them loses its database while running.
    pg.stop();

    std::printf("\n| case | req/s | p50 | p99 | max | errors | writes acknowledged / stored | lost | doubled | CPU s: "
                "clients / nginx / service / PostgreSQL | load average |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& r : results) {
        std::printf("| %s | %.0f | %.1f ms | %.1f ms | %.0f ms | %ld | %ld / %ld | %ld | %ld | %.0f / %.0f / %.0f / %.0f | "
                    "%s |\n",
                    r.name.c_str(), r.requests / r.seconds, r.p50, r.p99, r.max, r.errors, r.acknowledged, r.stored,
                    r.lost, r.doubled, r.clientCpu, r.nginxCpu, r.serviceCpu, r.postgresCpu, r.loadAfter.c_str());
    }
    // Each case adds at most one result, in the order a, b, c, so three results mean that index 0
    // is (a) and index 2 is (c). 100 req/s against 250 prints 2.50x. The goals are only printed
    // and do not touch the exit code.
    if (results.size() == 3) {
        const double ratio = (results[2].requests / results[2].seconds) / (results[0].requests / results[0].seconds);
        std::printf("\n(c) / (a) throughput: %.2fx (goal >= 2x: %s); (c) p99 %.1f ms (goal < 100 ms: %s)\n", ratio,
                    ratio >= 2 ? "met" : "missed", results[2].p99, results[2].p99 < 100 ? "met" : "missed");
    }
    // After a failed case the logs and data stay on disk, and the exit code is 1.
    if (ok) fs::remove_all(dir);
    else std::printf("kept for a look: %s\n", dir.c_str());
    return ok ? 0 : 1;
}
