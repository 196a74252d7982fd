// Benchmark: start-up time and memory of `koravel` against a bare Qt Widgets window of the same
// size (bench_bare_window), both run with --quit-after-first-paint, alternately, --runs times each.
// Wall time is from the start of the process to its end (it ends right after its first frame);
// memory is the process's peak resident set (wait4's ru_maxrss). Prints medians and ratios for:
//   (a) the sign-in screen, with an explicit origin (no session is stored);
//   (b) the herd list with a remembered session, against a running service with the demo farm;
//   (c) the same in local mode (no origin chosen): the service already runs at the built-in origin;
//   (d) the herd list with a remembered session on a farm of 10,000 animals, and the peak
//       resident set after it has settled (--settle-ms without --quit-after-first-paint, so the
//       first page of the list has arrived and is shown).
// Needs a display and a Secret Service (the remembered session lives there): run it through
// tools/bench/run-bench-startup, which provides both (Xvfb, a private D-Bus session with an
// unlocked gnome-keyring, a throwaway HOME).
//
//   bench_startup [--runs N] [--settle-ms MS] [--farm-data DIR] [--skip-large-farm | --only-large-farm]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/api/api_client.h"
#include "core/auth/keychain_secure_store.h"
#include "core/auth/session_store.h"
#include "core/prefs.h"

extern char** environ;

using namespace koravel;
using Clock = std::chrono::steady_clock;

namespace {

const QString kBuiltInOrigin = QStringLiteral("http://127.0.0.1:8787");

struct Run {
    double ms = 0;
    double rssMiB = 0;
    int status = -1;
};

// Starts `argv` and waits for its end; with killAfterMs it is ended with SIGTERM after that long.
Run measure(const QStringList& args, int killAfterMs = 0)
{
    std::vector<std::string> owned;
    for (const QString& a : args) owned.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& s : owned) argv.push_back(s.data());
    argv.push_back(nullptr);

    Run run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    if (killAfterMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        ::kill(pid, SIGTERM);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.rssMiB = double(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
    double appMs, bareMs, appMiB, bareMiB;
};

// One warm-up of each, then `runs` alternating runs of the bare window and the app.
Pair alternate(const QString& label, const QStringList& bare, const QStringList& app, int runs)
{
    measure(bare);
    measure(app);
    std::vector<double> appMs, bareMs, appMiB, bareMiB;
    for (int i = 0; i < runs; ++i) {
        const Run b = measure(bare);
        const Run a = measure(app);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "%s: run %d ended with %d (app) / %d (bare)\n", qPrintable(label), i, a.status,
                         b.status);
            std::exit(1);
        }
        appMs.push_back(a.ms);
        bareMs.push_back(b.ms);
        appMiB.push_back(a.rssMiB);
        bareMiB.push_back(b.rssMiB);
    }
    const Pair p{median(appMs), median(bareMs), median(appMiB), median(bareMiB)};
    std::printf("%-44s %8.1f ms %8.1f ms %6.2fx %7.1f MiB %7.1f MiB %6.2fx\n", qPrintable(label), p.appMs, p.bareMs,
                p.appMs / p.bareMs, p.appMiB, p.bareMiB, p.appMiB / p.bareMiB);
    std::fflush(stdout);
    return p;
}

// A koravel-service on `listen` over `dataDir`; ends with this object.
class Service {
public:
    Service(const QString& program, const QString& dataDir, const QString& listen, bool demo)
    {
        QStringList args{QStringLiteral("--listen"), listen, QStringLiteral("--data"), dataDir,
                         QStringLiteral("--quiet")};
        if (demo) args << QStringLiteral("--demo");
        _process.setProgram(program);
        _process.setArguments(args);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        const QByteArray prefix = "koravel-service: listening on ";
        while (_process.waitForReadyRead(120000) || _process.canReadLine()) {
            while (_process.canReadLine()) {
                const QByteArray line = _process.readLine().trimmed();
                if (line.startsWith(prefix)) {
                    origin = QString::fromUtf8(line.mid(prefix.size()));
                    return;
                }
            }
        }
        std::fprintf(stderr, "koravel-service did not start on %s\n", qPrintable(listen));
        std::exit(1);
    }
    ~Service()
    {
        _process.terminate();
        if (!_process.waitForFinished(10000)) _process.kill();
        _process.waitForFinished();
    }
    QString origin;

private:
    QProcess _process;
};

template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Signs in as the sign-in screen does with "stay signed in" and keeps the session where the app
// will find it.
void rememberSession(const QString& origin, const QString& email, const QString& password)
{
    ApiClient api(origin);
    const AuthResult signedIn = await(api.auth().login(email, password, true));
    KeychainSecureStore secure;
    PreferencesStore preferences;
    SessionStore store(secure, preferences);
    QCoro::waitFor(store.saveSession(signedIn.token, email, signedIn.refreshToken, true));
}

void forgetSession()
{
    KeychainSecureStore secure;
    PreferencesStore preferences;
    SessionStore store(secure, preferences);
    QCoro::waitFor(store.clear(false));
}

// A farm of `count` animals, made through the service's API (as the animal form does), once: the
// folder keeps it for the next run.
void ensureLargeFarm(const QString& origin, const QString& dataDir, int count, const QString& email,
                     const QString& password)
{
    ApiClient api(origin);
    // The account is made once with the folder; the marker says it exists. (A refused sign-in is
    // not used to find out: a failing task never ended QCoro::waitFor here.)
    const QString marker = QDir(dataDir).filePath(QStringLiteral("bench-account"));
    const AuthResult session = QFile::exists(marker)
        ? await(api.auth().login(email, password, true))
        : await(api.auth().registerAccount(email, QStringLiteral("Büyük Çiftlik"), password, QStringLiteral("Ölçüm")));
    QFile(marker).open(QIODevice::WriteOnly);
    api.setTokens(session.token, session.refreshToken);
    const qint64 have = await(api.animals().listAnimals(std::nullopt, false, 1, QString())).total;
    if (have >= count) return;
    std::printf("seeding %lld animals through the API...\n", static_cast<long long>(count - have));
    std::fflush(stdout);
    const auto start = Clock::now();
    for (qint64 i = have + 1; i <= count; ++i) {
        AnimalInput input;
        input.animalNo = QString::number(i);
        input.earTagNo = QStringLiteral("TR35%1").arg(10000000 + i);
        input.birthDate = QDate(2016, 1, 1).addDays(i % 3000).toString(Qt::ISODate);
        input.gender = i % 3 ? QStringLiteral("FEMALE") : QStringLiteral("MALE");
        input.purpose = i % 5 ? QStringLiteral("BREEDING") : QStringLiteral("FATTENING");
        input.status = QStringLiteral("ALIVE");
        await(api.animals().createAnimal(input));
    }
    std::printf("seeded in %.0f s\n", std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The app's preferences and secure store entries are found under its own names.
    QCoreApplication::setApplicationName(QStringLiteral("Koravel"));
    QCoreApplication::setOrganizationName(QStringLiteral("Koravel"));

    int runs = 10, settleMs = 4000;
    bool largeFarm = true, smallFarm = true;
    QString farmData = QDir::temp().filePath(QStringLiteral("koravel-bench-startup-farm"));
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--settle-ms") && i + 1 < args.size())
            settleMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--farm-data") && i + 1 < args.size())
            farmData = args[++i];
        else if (args[i] == QLatin1String("--skip-large-farm"))
            largeFarm = false;
        else if (args[i] == QLatin1String("--only-large-farm"))
            smallFarm = false;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display: run it through tools/bench/run-bench-startup\n");
        return 1;
    }

    // The programs of this build tree.
    const QString buildDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).absolutePath();
    const QString koravel = buildDir + QStringLiteral("/host/koravel");
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window");
    const QString serviceProgram = buildDir + QStringLiteral("/service/koravel-service");
    for (const QString& p : {koravel, bare, serviceProgram}) {
        if (!QFile::exists(p)) {
            std::fprintf(stderr, "missing %s: build koravel, koravel-service and bench_bare_window\n", qPrintable(p));
            return 1;
        }
    }
    const QString firstPaint = QStringLiteral("--quit-after-first-paint");
    const QStringList bareRun{bare, firstPaint};

    std::printf("%d alternating runs each; medians\n", runs);
    std::printf("%-44s %11s %11s %7s %11s %11s %7s\n", "", "app", "bare", "ratio", "app RSS", "bare RSS", "ratio");

    QTemporaryDir demoData;
    if (smallFarm) {
        // The demo farm at the built-in origin: (b) names it, (c) finds it in local mode.
        Service demo(serviceProgram, demoData.path(), QStringLiteral("127.0.0.1:8787"), true);
        if (demo.origin != kBuiltInOrigin) {
            std::fprintf(stderr, "the demo service is not at %s\n", qPrintable(kBuiltInOrigin));
            return 1;
        }
        forgetSession();
        alternate(QStringLiteral("(a) sign-in screen, explicit origin"), bareRun,
                  {koravel, firstPaint, QStringLiteral("--api-origin"), demo.origin}, runs);
        rememberSession(demo.origin, QStringLiteral("demo@koravel.local"), QStringLiteral("koravel-demo"));
        alternate(QStringLiteral("(b) herd list, remembered, demo farm"), bareRun,
                  {koravel, firstPaint, QStringLiteral("--api-origin"), demo.origin}, runs);
        // Local mode trusts the service that proves itself with the key of the app's data folder.
        qputenv("KORAVEL_DATA", QFile::encodeName(demoData.path()));
        alternate(QStringLiteral("(c) herd list, local mode, service running"), bareRun, {koravel, firstPaint}, runs);
        qunsetenv("KORAVEL_DATA");
    }

    if (largeFarm) {
        QDir().mkpath(farmData);
        Service farm(serviceProgram, farmData, QStringLiteral("127.0.0.1:0"), false);
        const QString email = QStringLiteral("olcum@koravel.local"), password = QStringLiteral("olcum-parolasi");
        ensureLargeFarm(farm.origin, farmData, 10000, email, password);
        rememberSession(farm.origin, email, password);
        const QStringList appRun{koravel, firstPaint, QStringLiteral("--api-origin"), farm.origin};
        const Pair first = alternate(QStringLiteral("(d) herd list, remembered, 10,000 animals"), bareRun, appRun, runs);
        std::vector<double> settled;
        for (int i = 0; i < std::max(3, runs / 2); ++i)
            settled.push_back(measure({koravel, QStringLiteral("--api-origin"), farm.origin}, settleMs).rssMiB);
        const double settledMiB = median(settled);
        std::printf("(d) after %d ms (first page shown): peak RSS %.1f MiB = bare + %.1f MiB\n", settleMs, settledMiB,
                    settledMiB - first.bareMiB);
        forgetSession();
    }
    return 0;
}
