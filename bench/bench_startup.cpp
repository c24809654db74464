// The program's start on a large company file, as a user meets it: the application's own
// opening steps, then the company file opened and the main window shown with its sidebar,
// overview and balances. Measured from the main window's first paint until the program is
// idle (every worker done, then two quiet seconds): the longest time the user-interface
// thread could not run (a 5 ms probe timer), run after run (each on a fresh copy of the
// file, with fresh preferences); the first paint itself after the window was asked to show.
//
//   bench_startup [--runs N] [--changed-elsewhere] COMPANY_FILE
//       N: default 3. The file opens as one this program closed last; --changed-elsewhere: as one
//       another program wrote to since, so every balance and year-start balance is computed
//       again.
//
// With QM_BENCH_TRACE set, every stall over 20 ms is printed; with QM_BENCH_SAMPLE set, each
// stall over 25 ms is printed with the stack frames it was found in.
#include "BenchSupport.h"
#include "app/AppWindows.h"
#include "app/CompanyFile.h"
#include "app/FileSafety.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "model/BalanceRebuild.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <sqlite3.h>
#include <cstdio>
#include <cstring>

using Bench::figure;

namespace {

// Notes the first paint of the main window (or any of its controls).
class FirstPaint : public QObject {
public:
    QElapsedTimer clock;
    double atMs = -1;
    std::function<void()> onFirst;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (atMs < 0 && event->type() == QEvent::Paint && watched->isWidgetType()
            && qobject_cast<MainWindow*>(static_cast<QWidget*>(watched)->window())) {
            atMs = clock.nsecsElapsed() / 1e6;
            if (onFirst)
                onFirst();
        }
        return false;
    }
};

// SQLite's file change counter in the header of the file at `path` (-1 when unreadable).
qint64 changeCounterOf(const QString& path)
{
    QFile f(path);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(28) : QByteArray();
    if (head.size() < 28)
        return -1;
    qint64 counter = 0;
    for (int i = 24; i < 28; ++i)
        counter = (counter << 8) | uchar(head[i]);
    return counter;
}

// Takes `option` out of the arguments; true when it was there.
bool takeFlag(int& argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) != 0)
            continue;
        for (int k = i; k + 1 < argc; ++k)
            argv[k] = argv[k + 1];
        --argc;
        return true;
    }
    return false;
}

int takeRunsOption(int& argc, char** argv)
{
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") != 0)
            continue;
        runs = std::max(1, std::atoi(argv[i + 1]));
        for (int k = i; k + 2 < argc; ++k)
            argv[k] = argv[k + 2];
        argc -= 2;
        break;
    }
    return runs;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = takeRunsOption(argc, argv);
    const bool changedElsewhere = takeFlag(argc, argv, "--changed-elsewhere");
    if (!Bench::checkArguments(argc, argv, 1, "[--runs N] [--changed-elsewhere] COMPANY_FILE"))
        return 2;
    // Preferences of its own: a fresh folder for the program's settings and data.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    const auto app = Bench::startApp(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const bool sample = qEnvironmentVariableIsSet("QM_BENCH_SAMPLE");

    // The application's Open event, up to the opening of the company file.
    app->installMenuBar();
    ValueText::dateReaderKind = ValueText::probeShortDateFormat();
    Preferences::loadPreferences();
    AppWindows::registerAll();

    std::vector<double> stalls, firstPaints;
    for (int run = 0; run < runs; ++run) {
        const Bench::CompanyCopy copy(source);
        if (!copy.ok())
            return 1;
        Bench::StallProbe probe(5);
        std::unique_ptr<Bench::StallSampler> sampler;
        FirstPaint paint;
        paint.onFirst = [&] {
            probe.start();
            if (sample)
                sampler = std::make_unique<Bench::StallSampler>(25);
        };
        // Closed here with the change counter the file has now, or with another one.
        Preferences::closedFileCounters =
            QString::number(changedElsewhere ? 0 : changeCounterOf(copy.path())) + QLatin1Char(':') +
            QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(copy.path()).canonicalFilePath()));
        app->installEventFilter(&paint);
        paint.clock.start();
        if (!app->loadCompanyFile(copy.path(), true, false)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(copy.path()));
            return 1;
        }
        // Until idle: the first paint, every worker of the file done (the integrity check, the
        // year-start balances it held back, the balances), then two quiet seconds.
        Bench::waitFor([&] { return paint.atMs >= 0; }, 60000);
        MainWindow* w = MainWindow::existing();
        const auto idle = [w] {
            return !FileSafety::integrityCheckRunning() && !FileSafety::holdingWritesUntilSound()
                   && !YearStartRefresh::isPending() && !BalanceRebuild::isPending()
                   && Globals::waitForBalanceWorkers(0) && (!w || !w->sidebar || !w->sidebar->isLoading);
        };
        const quint64 yearStartRunsBefore = YearStartRefresh::completedRuns();
        const quint64 rebuildsBefore = BalanceRebuild::completedRuns();
        // Idle, and still idle half a second later (a request waits out its quiet period first).
        for (int idleLooks = 0; idleLooks < 2;) {
            if (!Bench::waitFor(idle, 300000))
                break;
            Bench::waitFor([] { return false; }, 500);
            idleLooks = idle() ? idleLooks + 1 : 0;
        }
        const bool yearStartRan = YearStartRefresh::completedRuns() != yearStartRunsBefore;
        const bool rebuildRan = BalanceRebuild::completedRuns() != rebuildsBefore;
        Bench::waitFor([] { return false; }, 2000);
        const double stall = probe.stop();
        app->removeEventFilter(&paint);
        stalls.push_back(stall);
        firstPaints.push_back(paint.atMs);
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr,
                         "run %d: first paint %.0f ms after opening began, longest stall after it %.1f ms, idle after "
                         "%.0f ms (year-start rebuild %s, rebuild of every balance %s)\n",
                         run, paint.atMs, stall, paint.clock.nsecsElapsed() / 1e6 - 2000, yearStartRan ? "ran" : "not run",
                         rebuildRan ? "ran" : "not run");
        if (sampler) {
            sampler->print();
            sampler.reset();
        }
        CompanyFile::closeAllWindows();
        Globals::waitForBalanceWorkers(120000);
        Db::waitForWorkers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app->companyDb.reset();
    }
    for (size_t i = 0; i < stalls.size(); ++i)
        std::printf("run %zu: first_paint_ms %.1f, ui_stall_ms %.1f\n", i, firstPaints[i], stalls[i]);
    figure("startup_first_paint_ms", Bench::median(firstPaints), "ms");
    figure("startup_ui_stall_min_ms", *std::min_element(stalls.begin(), stalls.end()), "ms");
    figure("startup_ui_stall_max_ms", *std::max_element(stalls.begin(), stalls.end()), "ms", "<= 50 ms");
    return 0;
}
