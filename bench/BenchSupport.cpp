/*
 * Gives the benchmark programs their setup, waiting and measuring. The home folders and the
 * platform are put in the environment before the application object is built; after that a copied
 * company file is opened into App().companyDb and the queries here pick accounts to measure.
 * Figures go to stdout, while errors, traces and stall reports go to stderr. Two tools watch the
 * event loop: StallProbe times the gaps from inside the measured thread, and StallSampler has a
 * second thread signal the stalled one with SIGPROF and collect its stack through the single
 * global slot g_sample. Both need the watched thread to run an event loop, since timers mark its
 * turns.
 */
#include "BenchSupport.h"
#include "platform/ProcessTimeZone.h"
#include "platform/ShortSlices.h"
#include "app/CompanySchema.h"

#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "model/BalanceRebuild.h"
#include "model/BalanceRecalcQueue.h"
#include "model/CurrencyRates.h"
#include "model/Globals.h"
#include "model/YearStartRefresh.h"
#include "platform/WorkerThread.h"
#include "model/ValueText.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace Bench {
namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MB.
double statusMb(const char* key)
{
    // Files under /proc report a size of 0, so the text is taken with one readAll() instead of a
    // loop that asks atEnd().
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // With the key "VmRSS:", a line "VmRSS:   204800 kB" leaves "204800 kB"; its first word
        // divided by 1024 gives 200 MB. The key needs its colon, or the colon would stay in front
        // of the number and the conversion would give 0.
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

void figure(const char* name, double value, const char* unit, int decimals)
{
    // Flushed line by line, so a figure already printed is not lost in the buffer when a later
    // step crashes.
    std::printf("%s %.*f %s\n", name, decimals, value, unit);
    std::fflush(stdout);
}

void figure(const char* name, double value, const char* unit, const char* target, int decimals)
{
    std::printf("%s %.*f %s (target %s)\n", name, decimals, value, unit, target);
    std::fflush(stdout);
}

// Takes its own copy of the values, so sorting leaves the caller's runs in the order they were
// made.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For 1, 2, 3, 4 the index is 4 / 2 = 2, which gives 3; for 1, 2, 3 it is 1, which gives 2.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void runFigures(const char* stem, const std::vector<double>& runs, const char* unit, const char* target, int decimals)
{
    if (runs.empty())
        return;
    // For the stem "open" and the unit "ms", name("") is "open_ms" and name("_min") is
    // "open_min_ms". The temporary string lives to the end of the calling statement, so its
    // c_str() holds for the call to figure().
    const auto name = [stem, unit](const char* part) {
        return std::string(stem) + part + '_' + unit;
    };
    // The two calls reach different overloads: a null target must not get to the one that prints
    // it with %s.
    if (target)
        figure(name("").c_str(), median(runs), unit, target, decimals);
    else
        figure(name("").c_str(), median(runs), unit, decimals);
    // Both iterators can be read because an empty list has already returned above.
    const auto [least, most] = std::minmax_element(runs.begin(), runs.end());
    figure(name("_min").c_str(), *least, unit, decimals);
    figure(name("_max").c_str(), *most, unit, decimals);
}

// Sets only the variables: the config, data and cache folders are not created here. `home` has to
// outlive the program's use of them, since a QTemporaryDir by default removes its folder when
// destroyed.
void useFreshHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
}

// Reads the whole table, appends one row and hands the table back. The rate goes in as stored
// text, and no search is made for a row that already has this id.
void addCurrency(const QString& id, const QString& name, double rate, int rateSource)
{
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    table.append({id, QStringLiteral("E"), name, ValueText::storedNumberText(rate), QStringLiteral("0"), QString(),
                  QString()});
    CurrencyRates::setCurrencies(table);
    CurrencyRates::setRateSource(rateSource);
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    // A condition that already holds returns at once, without running a single event.
    if (done())
        return true;
    // An event loop that sleeps until its next event, looking every millisecond: a loop of
    // processEvents calls never sleeps (that call ignores WaitForMoreEvents), and on a machine
    // with one processor it would take the processor from the work being measured.
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    bool met = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        // Ordinary event processing can leave a deleteLater() made at this loop level until that
        // level is left. Asking for the event by its type delivers it now, so `done` can wait for
        // an object to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Asked before the time is checked, so a condition that comes true on the last look still
        // counts as met.
        if (done()) {
            met = true;
            loop.quit();
        } else if (t.elapsed() > ms) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return met;
}

double rssMb() { return statusMb("VmRSS:"); }
double peakRssMb() { return statusMb("VmHWM:"); }

// Edits argc and argv in place, so the caller can read its remaining arguments by position
// afterwards.
int takeBusyOption(int& argc, char** argv)
{
    // hardware_concurrency() may return 0 when the number is unknown; at least one thread is used
    // then.
    int busy = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy") != 0)
            continue;
        int take = 1;
        if (i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[i + 1], &end, 10);
            // The next argument is taken only when all of it reads as a number of 0 or more.
            // "--busy 4 a.db" gives 4 and removes two arguments; "--busy a.db" keeps the default,
            // removes one and leaves a.db in place.
            if (end && *end == '\0' && n >= 0) {
                busy = int(n);
                take = 2;
            }
        }
        // Closes the hole: with argc 4, i 1 and take 2, argv[3] moves to argv[1] and argc becomes
        // 2. The search ends there, so a second "--busy" stays in the arguments.
        for (int k = i; k + take < argc; ++k)
            argv[k] = argv[k + take];
        argc -= take;
        break;
    }
    return busy;
}

BusyThreads::BusyThreads(int threads)
{
    for (int i = 0; i < threads; ++i) {
        // The threads read m_stop through `this`, which is why the class cannot be copied. A count
        // of 0 or less starts none.
        m_threads.emplace_back([this] {
            // Volatile makes each addition a real read and write, so the loop keeps the processor
            // at work.
            volatile quint64 spin = 0;
            while (!m_stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    }
}

BusyThreads::~BusyThreads()
{
    // Stop first, then join: destroying a std::thread that is still joinable would end the
    // program.
    m_stop.store(true);
    for (std::thread& t : m_threads)
        t.join();
}

bool checkArguments(int argc, char** argv, int needed, const char* arguments)
{
    // argc counts the program's name too: with `needed` 2, "bench a b" has argc 3 and passes,
    // while "bench a" has 2 and gets the usage line.
    if (argc > needed)
        return true;
    std::fprintf(stderr, "usage: %s %s\n", argc > 0 ? argv[0] : "bench", arguments);
    return false;
}

std::unique_ptr<QuillmarkApp> startApp(int& argc, char** argv)
{
    // Offscreen, unless QM_BENCH_PLATFORM names another platform (xcb, to measure on a display).
    const QByteArray platform = qgetenv("QM_BENCH_PLATFORM");
    // Qt chooses its platform while the application object is being built, so this has to be set
    // before make_unique below.
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    ShortSlices::useForThisThread(); // as the program does
    ProcessTimeZone::lookUpOnce();
    auto app = std::make_unique<QuillmarkApp>(argc, argv);
    app->loadAccountTypes();
    app->loadCompanySettingDefaults();
    return app;
}

// m_path is filled only by the last step, so every early return leaves ok() false.
CompanyCopy::CompanyCopy(const QString& source)
{
    const QFileInfo info(source);
    if (!info.isFile()) {
        std::fprintf(stderr, "no company file at %s\n", qPrintable(source));
        return;
    }
    // Qt replaces the X's with random characters: /data/a.db is copied to something like
    // /data/bench-Ab3dEf/a.db. Being beside the source, the copy is on the same file system, and
    // the folder needs write access there.
    m_dir = std::make_unique<QTemporaryDir>(info.absoluteDir().filePath(QStringLiteral("bench-XXXXXX")));
    if (!m_dir->isValid()) {
        std::fprintf(stderr, "cannot make a folder beside %s: %s\n", qPrintable(source), qPrintable(m_dir->errorString()));
        return;
    }
    const QString copy = m_dir->filePath(info.fileName());
    if (!QFile::copy(source, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return;
    }
    // A copy of a read-only file is read-only too; the benchmarks write to theirs.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    m_path = copy;
}

CompanyAndPlainCopy::CompanyAndPlainCopy(const QString& source) : m_copy(source), m_plainCopy(source)
{
    // Both copies are made before anything is opened, so a failed copy leaves App().companyDb as
    // it was. m_plain stays null on each failure, which is what ok() tests.
    if (!m_copy.ok() || !m_plainCopy.ok() || !openCompany(m_copy.path()))
        return;
    try {
        // This connection gets neither the program's SQL functions nor the schema upgrades that
        // openCompany() applies, so statements run on plain() can use only what the copied file
        // and SQLite itself offer.
        m_plain = std::make_unique<SQLite::Database>(m_plainCopy.path().toStdString(), SQLite::OPEN_READWRITE);
    } catch (const SQLite::Exception& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(m_plainCopy.path()), e.what());
    }
}

// Members are destroyed in reverse order: m_plain closes its connection before the folder of its
// copy is removed.
CompanyAndPlainCopy::~CompanyAndPlainCopy() = default;

bool openCompany(const QString& path)
{
    try {
        // OPEN_FULLMUTEX makes SQLite serialise calls on the connection, so several threads can
        // share it. The new database is opened before the old pointer is replaced; when opening
        // throws, the earlier connection stays in place.
        App().companyDb =
            std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), e.what());
        return false;
    }
    // As the program's own open: the connection's SQL functions, then missing columns and
    // indexes.
    Db::addTextFunctions(*App().companyDb);
    CompanySchema::applyUpgrades(*App().companyDb);
    CurrencyRates::loadCurrenciesFromCompany();
    return true;
}

bool usesAccountIndexes(const std::string& sql)
{
    // SQLite only plans the statement here and does not run it, so its "?" parameters can stay
    // unbound.
    SQLite::Statement plan(Db::conn(), "EXPLAIN QUERY PLAN " + sql);
    std::string text;
    // Each row of the plan is one step, with its description in column 3. An OR over both columns
    // uses a separate index for each side, so both names must turn up somewhere in the joined
    // text.
    while (plan.executeStep())
        text += plan.getColumn(3).getString() + "\n";
    return text.find("TransactionsByAccountTo") != std::string::npos
           && text.find("TransactionsByAccountFrom") != std::string::npos;
}

std::vector<std::pair<qint64, qint64>> accountsByRows()
{
    std::vector<std::pair<qint64, qint64>> out;
    // UNION ALL keeps duplicates, so the count is of rows; the second half leaves out rows with
    // the same account on both sides, which would count twice. Rows (to 3, from 5) and (to 3, from
    // 3) give account 3 two rows and account 5 one.
    SQLite::Statement q(Db::conn(), "SELECT acc, COUNT(*) FROM (SELECT AccountTo AS acc FROM Transactions "
                                    "UNION ALL SELECT AccountFrom FROM Transactions WHERE AccountFrom <> AccountTo) "
                                    "WHERE acc > 0 GROUP BY acc");
    while (q.executeStep())
        out.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getInt64());
    // Accounts with equal counts come in no particular order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

LargestAccount largestBankAccount()
{
    LargestAccount found;
    // Counts rows as accountsByRows() does, but only for accounts whose Type is 0.
    SQLite::Statement q(Db::conn(), "SELECT acc, COUNT(*) FROM (SELECT AccountTo AS acc FROM Transactions "
                                    "UNION ALL SELECT AccountFrom FROM Transactions WHERE AccountFrom <> AccountTo) "
                                    "WHERE acc IN (SELECT ID FROM Accounts WHERE Type = 0) GROUP BY acc");
    while (q.executeStep()) {
        // `rows` starts at -1, so the first account read is taken; on a tie the one read first
        // stays.
        if (q.getColumn(1).getInt64() > found.rows) {
            found.id = q.getColumn(0).getInt64();
            found.rows = q.getColumn(1).getInt64();
        }
    }
    // Id 0 means none, so the count goes back to -1 even if an account with ID 0 was the one
    // counted.
    if (found.id == 0) {
        found.rows = -1;
        std::fprintf(stderr, "no bank account with transactions\n");
    }
    return found;
}

MainWindow* mainWindowOn(qint64 account)
{
    App().hasOpenedMainWindow = true;
    MainWindow* main = MainWindow::instance();
    main->resize(1000, 650);
    main->show();
    main->reloadAccountList();
    // Chosen after the reload, so the selection is made on the list just read.
    main->sidebar->selectAccountRow(account);
    return main;
}

void settle(std::initializer_list<const QWidget*> windows)
{
    // True only when none of the sources of background work has anything going on at this moment.
    // It is asked on each look of waitFor() and once more at the end of each round.
    const auto idle = [&] {
        if (BalanceRebuild::isPending() || YearStartRefresh::isPending() || BalanceRecalcQueue::busy())
            return false;
        // findChildren() goes through all descendants, so a worker that belongs to a widget deep
        // inside the window counts too.
        for (const QWidget* window : windows)
            for (const WorkerThread* job : window->findChildren<WorkerThread*>())
                if (job->isBusy())
                    return false;
        // The totals bar's workers belong to no window.
        return TotalsBarJob::waitForAll(0);
    };
    // Each round waits up to ten minutes for quiet, then runs events for another 500 ms with a
    // condition that stays false. Work still going at the end of that half second starts another
    // round, as does a wait that ran out of time, so this returns only on an idle answer.
    do {
        Globals::waitForBalanceWorkers();
        waitFor(idle, 600000);
        waitFor([] { return false; }, 500);
    } while (!idle());
}

StallProbe::StallProbe(int intervalMs, std::function<void()> onTick) : m_onTick(std::move(onTick))
{
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(1);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { mark(); });
    // At least 1 ms: an interval of 0 would fire on every turn of the event loop and keep the
    // thread from sleeping.
    m_timer.setInterval(std::max(1, intervalMs));
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_onTick)
            m_onTick();
    });
}

namespace {
// The processor time the calling thread has used, in ms.
double threadCpuMs()
{
    // This clock covers the calling thread alone, so it has to be read on the thread being
    // measured. 1 s and 500,000,000 ns give 1500 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

// Closes the current gap and opens the next. The heartbeat calls it on each turn, and stop() calls
// it once more for the last gap.
void StallProbe::mark()
{
    const double gap = m_sinceMark.nsecsElapsed() / 1e6;
    m_longest = std::max(m_longest, gap);
    const double cpu = threadCpuMs();
    // The thread's own processor time in the gap tells its own work from waiting (for a lock,
    // another thread or the processor).
    if (gap > 20 && qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
        std::fprintf(stderr, "stall at %.0f ms: %.1f ms without a turn, %.1f ms of it working\n",
                     (m_clock.nsecsElapsed() / 1e6) - gap, gap, cpu - m_cpuAtMark);
    // The wall clock restarts last, after any trace line is written, so the time spent printing
    // falls in neither gap.
    m_cpuAtMark = cpu;
    m_sinceMark.restart();
}

void StallProbe::start()
{
    // Everything is reset here, so one probe can measure several stretches one after another.
    m_longest = 0;
    m_clock.start();
    m_sinceMark.start();
    m_cpuAtMark = threadCpuMs();
    m_heartbeat.start();
    if (m_onTick)
        m_timer.start();
}

// Needs a start() before it, since mark() reads a clock that only start() sets going.
double StallProbe::stop()
{
    mark(); // the gap up to now counts too
    m_heartbeat.stop();
    m_timer.stop();
    return m_longest;
}

} // namespace Bench

// ---- stack samples of stalls ------------------------------------------------------------------

#include <QMutex>
#include <QThread>
#include <cxxabi.h>
#include <execinfo.h>
#include <map>
#include <pthread.h>
#include <sys/syscall.h>
#include <signal.h>
#include <unistd.h>

namespace Bench {
namespace {

// Deeper stacks are cut off at their outer end: backtrace() fills the array from the innermost
// frame.
constexpr int kMaxFrames = 48;
// A fixed array, so the signal handler has no memory to allocate for the result. There is one slot
// for the process, so threads are sampled one after another.
struct Sample {
    void* frames[kMaxFrames];
    int depth = 0;
};
// Written by the signal handler on the sampled thread only, read after it has answered.
Sample g_sample;
// Set with release after the frames are written and read with acquire by the watcher, which
// therefore sees the complete sample.
std::atomic<bool> g_sampleDone{false};

// Runs on whichever thread the signal was sent to, so backtrace() walks that thread's stack. The
// handler's own frames come first, which is why print() starts at index 2.
void takeSample(int)
{
    g_sample.depth = backtrace(g_sample.frames, kMaxFrames);
    g_sampleDone.store(true, std::memory_order_release);
}

QString frameName(void* address)
{
    // The names come in one allocated block, freed as a whole; on failure the pointer is null, the
    // text is "?" and free() does nothing.
    char** symbols = backtrace_symbols(&address, 1);
    QString text = symbols ? QString::fromLocal8Bit(symbols[0]) : QStringLiteral("?");
    std::free(symbols);
    // "binary(mangled+0x12) [0x...]": the function's name demangled.
    const int open = text.indexOf(QLatin1Char('(')), plus = text.indexOf(QLatin1Char('+'), open);
    // Needs at least one character between "(" and "+": "prog(+0x12)" carries no name and is kept
    // as it is.
    if (open >= 0 && plus > open + 1) {
        // In "a.out(_Z3foov+0x12)" the bracket is at 5 and the plus at 13, so 13 - 5 - 1 = 7
        // characters, "_Z3foov", are taken, which demangle to "foo()". A name that does not
        // demangle leaves the whole text unchanged.
        const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
        if (status == 0 && demangled)
            text = QString::fromLocal8Bit(demangled);
        std::free(demangled);
    }
    return text.left(160);
}

} // namespace

std::atomic<bool> StallSampler::dumpArmed{true};

// Shared by the watched thread, whose timer writes lastBeatNs, and the watcher, which reads it. It
// lives on the heap, so the references both lambdas hold stay valid.
struct StallSampler::Impl {
    int threshold;
    pthread_t target;
    // The same thread as `target` by its kernel number, the form in which /proc lists threads.
    pid_t targetTid = 0;
    QTimer heartbeat;
    QElapsedTimer clock;
    std::atomic<qint64> lastBeatNs{0};
    std::atomic<bool> stop{false};
    std::thread watcher;
    struct Stall {
        double atMs = 0, lengthMs = 0;
        std::vector<std::vector<void*>> samples;
        // Every other thread's stack, once per stall: who held what it waits for.
        std::vector<std::vector<void*>> others;
        bool othersTaken = false;
    };
    // Guards `stalls` only. The stall in progress is a local of the watcher and is added once it
    // is over.
    mutable QMutex mutex;
    std::vector<Stall> stalls;
};

// Has to be made on the thread to be watched: its ids are taken here, and the heartbeat timer runs
// in its event loop.
StallSampler::StallSampler(int thresholdMs) : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.threshold = thresholdMs;
    d.target = pthread_self();
    d.targetTid = pid_t(syscall(SYS_gettid));
    struct sigaction action {};
    action.sa_handler = takeSample;
    sigemptyset(&action.sa_mask);
    // Has interrupted system calls restarted where the system allows it, so that sampling disturbs
    // the program less.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPROF, &action, nullptr);
    void* warm[2];
    // The first call may load a library and allocate memory; inside the handler that could hang a
    // thread interrupted while it holds the allocator's lock.
    backtrace(warm, 2); // loads the unwinder outside any handler
    d.clock.start();
    d.lastBeatNs = d.clock.nsecsElapsed();
    d.heartbeat.setInterval(2);
    QObject::connect(&d.heartbeat, &QTimer::timeout, [&d] { d.lastBeatNs = d.clock.nsecsElapsed(); });
    d.heartbeat.start();
    d.watcher = std::thread([&d] {
        Impl::Stall current;
        bool inStall = false;
        while (!d.stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 now = d.clock.nsecsElapsed();
            const double lateMs = (now - d.lastBeatNs.load()) / 1e6;
            // A recent beat means the thread is back, so an open stall is complete and stored. Its
            // length is the last lateness seen, a little short of the true one.
            if (lateMs < d.threshold) {
                if (inStall) {
                    const QMutexLocker lock(&d.mutex);
                    d.stalls.push_back(std::move(current));
                    current = {};
                    inStall = false;
                }
                continue;
            }
            if (!inStall) {
                inStall = true;
                // The stall began at the last beat, not when it was noticed: with a threshold of
                // 25 and a beat at 100 ms, a look at 126 ms records a stall at 100 ms.
                current.atMs = d.lastBeatNs.load() / 1e6;
            }
            current.lengthMs = lateMs;
            // QM_BENCH_GDB: the first stall over 60 ms also gets every thread's stack, by gdb.
            static bool dumped = false;
            if (lateMs > 60 && !dumped && StallSampler::dumpArmed.load() && qEnvironmentVariableIsSet("QM_BENCH_GDB")) {
                // Set before gdb runs, so there is one attempt per process even if it fails. The
                // variable's value names the output file. gdb halts the process while it reads,
                // which adds to the length of this stall.
                dumped = true;
                const QByteArray command = "gdb -p " + QByteArray::number(qint64(getpid()))
                                           + " -batch -ex 'thread apply all bt 30' > " + qgetenv("QM_BENCH_GDB")
                                           + " 2>&1";
                if (std::system(command.constData()) != 0)
                    std::fprintf(stderr, "gdb failed\n");
            }
            // Cleared before the signal goes out, so that the flag has to be set anew by an
            // answer.
            g_sampleDone.store(false);
            pthread_kill(d.target, SIGPROF);
            // Waits for the answer in 200 steps of 50 microseconds, so at least 10 ms; without
            // one, this pass adds no sample.
            for (int spin = 0; spin < 200 && !g_sampleDone.load(std::memory_order_acquire); ++spin)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (g_sampleDone.load(std::memory_order_acquire))
                current.samples.emplace_back(g_sample.frames, g_sample.frames + g_sample.depth);
            if (!current.othersTaken) {
                current.othersTaken = true;
                const pid_t own = pid_t(syscall(SYS_gettid));
                // This folder has one entry per thread of the process, named by its kernel number.
                const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                for (const QString& task : tasks) {
                    const pid_t tid = pid_t(task.toInt());
                    if (tid == own || tid == d.targetTid)
                        continue;
                    g_sampleDone.store(false);
                    // Only kernel numbers are known here, so the signal goes by tgkill instead of
                    // pthread_kill. It fails for a thread that ended after the list was read, and
                    // that one is passed over.
                    if (syscall(SYS_tgkill, getpid(), tid, SIGPROF) != 0)
                        continue;
                    for (int spin = 0; spin < 200 && !g_sampleDone.load(std::memory_order_acquire); ++spin)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    if (g_sampleDone.load(std::memory_order_acquire))
                        current.others.emplace_back(g_sample.frames, g_sample.frames + g_sample.depth);
                }
            }
        }
    });
}

std::unique_ptr<StallSampler> StallSampler::fromEnvironment(int thresholdMs)
{
    if (!qEnvironmentVariableIsSet("QM_BENCH_SAMPLE"))
        return nullptr;
    bool isNumber = false;
    const int given = qEnvironmentVariableIntValue("QM_BENCH_SAMPLE", &isNumber);
    // "40" gives 40 ms; "yes" and "0" both fall back to thresholdMs.
    return std::make_unique<StallSampler>(isNumber && given > 0 ? given : thresholdMs);
}

StallSampler::~StallSampler()
{
    // The watcher is joined before the handler is removed: by default SIGPROF ends the process, so
    // no sample may be requested after that.
    m_impl->stop = true;
    m_impl->watcher.join();
    signal(SIGPROF, SIG_DFL);
}

void StallSampler::print() const
{
    // Lets the report be printed while the watcher is still running and adding stalls.
    const QMutexLocker lock(&m_impl->mutex);
    for (const Impl::Stall& s : m_impl->stalls) {
        std::fprintf(stderr, "stall of %.0f ms at %.0f ms, %zu samples; frames in at least half of them:\n",
                     s.lengthMs, s.atMs, s.samples.size());
        // Frames counted once per sample, listed in the order of the first sample (innermost first).
        std::map<void*, int> seen;
        // Addresses are compared, not names, so two places in one function count separately.
        // Removing duplicates makes a recursive function count once per sample.
        for (const auto& sample : s.samples) {
            std::vector<void*> unique(sample.begin(), sample.end());
            std::sort(unique.begin(), unique.end());
            unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
            for (void* f : unique)
                ++seen[f];
        }
        if (s.samples.empty())
            continue;
        // the innermost frames of the last sample, then the common ones
        const size_t shown = s.lengthMs > 100 ? 40 : 8;
        // Index 2 skips the handler's frames. For stalls over 100 ms this prints up to 38 frames,
        // otherwise up to 6.
        for (size_t i = 2; i < s.samples.back().size() && i < shown; ++i)
            std::fprintf(stderr, "    last: %s\n", qPrintable(frameName(s.samples.back()[i])));
        // Doubling avoids rounding: of 5 samples a frame must be in 3, of 4 in 2. Frames missing
        // from the first sample are not listed.
        for (void* f : s.samples.front())
            if (seen[f] * 2 >= int(s.samples.size()))
                std::fprintf(stderr, "  %3d  %s\n", seen[f], qPrintable(frameName(f)));
        // The other threads at that moment: the program's own frames of each (the innermost ones).
        for (const auto& other : s.others) {
            std::fprintf(stderr, "  another thread:\n");
            int shown = 0;
            for (size_t i = 2; i < other.size() && shown < 10; ++i) {
                const QString name = frameName(other[i]);
                // A name that demangled has lost its path, so this drops only library frames left
                // in their raw form; SQLite's are kept because they show who is in the database.
                if (name.startsWith(QLatin1String("/lib")) && !name.contains(QLatin1String("sqlite")))
                    continue;
                std::fprintf(stderr, "      %s\n", qPrintable(name));
                ++shown;
            }
        }
    }
}

} // namespace Bench
