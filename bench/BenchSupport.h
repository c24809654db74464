#pragma once
// What the benchmark programs share: the offscreen application, a working copy of the
// company file they measure, the largest bank account, a probe of how long the
// user-interface thread could not run, memory figures and the printed figure lines.
#include "app/App.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <SQLiteCpp/Database.h>
#include <atomic>
#include <thread>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class MainWindow;

namespace Bench {

// Prints one figure line: "<name> <value> <unit>", the value with `decimals` digits.
void figure(const char* name, double value, const char* unit, int decimals = 1);
// The same with the figure's target after it: "<name> <value> <unit> (target <target>)".
void figure(const char* name, double value, const char* unit, const char* target, int decimals = 1);

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// The figures of several runs: their median as "<stem>_<unit>" (with the target after it when
// given), then the lowest and the highest as "<stem>_min_<unit>" and "<stem>_max_<unit>".
// Prints nothing for no runs.
void runFigures(const char* stem, const std::vector<double>& runs, const char* unit, const char* target = nullptr,
                int decimals = 1);

// Resident memory of this process now and at its peak, in MB (0 where unknown).
double rssMb();
double peakRssMb();

// Takes the option "--busy N" out of the arguments and returns N: the number of threads that
// spin during the busy pass of a benchmark. Without the option: the number of cores; 0 turns
// the busy pass off.
int takeBusyOption(int& argc, char** argv);

// Keeps `threads` threads spinning on every core they get for as long as it lives, so a
// benchmark can measure what the window does while the machine is busy with other work.
class BusyThreads {
public:
    explicit BusyThreads(int threads);
    ~BusyThreads();
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Gives the program a fresh folder of its own: HOME and the XDG configuration, data and cache
// folders inside `home`, set before the application object is made.
void useFreshHome(const QTemporaryDir& home);

// Prints "usage: PROGRAM ARGUMENTS" and returns false when fewer than `needed` arguments
// follow the program's name.
bool checkArguments(int argc, char** argv, int needed, const char* arguments);

// The application object of a benchmark, offscreen (or on the platform QM_BENCH_PLATFORM names), with the account types and the company
// setting defaults loaded.
std::unique_ptr<QuillmarkApp> startApp(int& argc, char** argv);

// A copy of a company file in a new folder beside it, so that a benchmark that writes
// (balance caches, renumbering) leaves the file it was given as it was. The folder and the
// copy are removed when this goes out of scope.
class CompanyCopy {
public:
    explicit CompanyCopy(const QString& source);
    // False (after printing why) when the copy could not be made.
    bool ok() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Opens `path` as App().companyDb (read-write, shared by every thread) and loads its
// currencies. Prints the error and returns false on failure.
bool openCompany(const QString& path);

// A copy of a company file opened in the program (openCompany), and a second copy on a
// connection of its own: the plain statements a change is measured against run there, so they
// find the rows as the program's change found them.
class CompanyAndPlainCopy {
public:
    explicit CompanyAndPlainCopy(const QString& source);
    ~CompanyAndPlainCopy();
    // False (after printing why) when a copy could not be made or opened.
    bool ok() const { return m_plain != nullptr; }
    SQLite::Database& plain() const { return *m_plain; }

private:
    CompanyCopy m_copy;
    CompanyCopy m_plainCopy;
    std::unique_ptr<SQLite::Database> m_plain;
};

// The bank account with the most transaction rows (either side), and that count;
// id 0 (after printing so) when no bank account has any.
struct LargestAccount {
    qint64 id = 0;
    qint64 rows = -1;
};
LargestAccount largestBankAccount();

// Whether SQLite's plan of `sql` (an account's rows by "AccountTo = ? OR AccountFrom = ?")
// reads both account indexes instead of the whole Transactions table.
bool usesAccountIndexes(const std::string& sql);

// The accounts with rows (either side) and their row counts, fewest rows first.
std::vector<std::pair<qint64, qint64>> accountsByRows();

// Adds a currency (symbol "E") to the company's table in memory, its rate typed by hand, and
// sets where rates come from; CurrencyRates::saveCurrencies stores both.
void addCurrency(const QString& id, const QString& name, double rate, int rateSource);

// Runs the event loop (deferred deletes included) until `done` or `ms` have passed; false
// when the time ran out first. It sleeps between events, as the program's own loop does;
// `done` is asked every millisecond.
bool waitFor(const std::function<bool()>& done, int ms);

// The main window shown (1000 x 650) with `account` chosen in its sidebar, as the user left it.
MainWindow* mainWindowOn(qint64 account);

// Runs the event loop until the program's background work is over (the balance rebuild, the
// year starts, the recalculation queue, the workers of `windows` and the totals bar's) and
// stays over for half a second (a view may start reading again on a timer).
void settle(std::initializer_list<const QWidget*> windows);

// Measures the longest time the user-interface thread could not run: the longest gap between
// two turns of its event loop. A precise 1 ms timer marks each turn, and the figure is the
// longest time from one mark to the next (from start() for the first), the time the thread
// had no turn whatever held it (its own work, a lock, a wait for another thread, or no
// processor), overstated by at most a millisecond. Beside it, `onTick` (when given) runs
// every `intervalMs`; its time is part of the gap it falls in. With QM_BENCH_TRACE set, gaps
// over 20 ms are printed to stderr.
class StallProbe {
public:
    explicit StallProbe(int intervalMs, std::function<void()> onTick = {});
    void start();
    // Stops the timers and returns the longest gap in ms (0 when none).
    double stop();
    double longest() const { return m_longest; }

private:
    void mark();

    QTimer m_timer;
    QTimer m_heartbeat;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceMark;
    std::function<void()> m_onTick;
    double m_longest = 0;
    double m_cpuAtMark = 0;
};

// Finds what holds the user-interface thread: while it runs, a watcher thread notices when
// the thread that made it has not come back to its event loop for `thresholdMs` (a 2 ms
// timer marks each return) and takes a stack sample of it every 2 ms until it does. print()
// writes each stall over the threshold with the frames seen in most of its samples, to
// stderr. Symbols of the program's own code show only in an executable built with its
// symbols exported (ENABLE_EXPORTS).
class StallSampler {
public:
    explicit StallSampler(int thresholdMs = 25);
    ~StallSampler();
    StallSampler(const StallSampler&) = delete;
    StallSampler& operator=(const StallSampler&) = delete;
    void print() const;
    // QM_BENCH_GDB dumps the threads of the first long stall only while this is set.
    static std::atomic<bool> dumpArmed;
    // A sampler when QM_BENCH_SAMPLE is set, else none: its value, when a number above 0, is
    // the shortest stall in ms; `thresholdMs` otherwise.
    static std::unique_ptr<StallSampler> fromEnvironment(int thresholdMs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Bench
