// The program's start on a large company file, as a user meets it: the application's own
// opening steps, then the company file opened and the main window shown with its sidebar,
// overview and balances. Measured from the main window's first paint until the program is
// idle (every worker done, then two quiet seconds): the longest time the user-interface
// thread could not run (a 5 ms probe timer), run after run (each on a fresh copy of the
// file, with fresh preferences); the first paint itself after opening began. From the window's
// first show: first_paint_after_show_ms, how long the window stays blank (until the end of the
// first frame that painted its sidebar); overview_ready_after_show_ms, until the overview is
// painted with its figures; idle_after_show_ms, until every worker is done.
//
//   bench_startup [--runs N] [--changed-elsewhere] COMPANY_FILE
//       N: default 3. The file opens as one this program closed last; --changed-elsewhere: as one
//       another program wrote to since, so every balance and year-start balance is computed
//       again.
//
// With QM_BENCH_TRACE set, every stall over 20 ms is printed; with QM_BENCH_SAMPLE set, each
// stall over 25 ms (or over its value in ms) from the window's show on, the wait for its first
// paint included, is printed with the stack frames it was found in.
#include "BenchSupport.h"
#include "app/AppWindows.h"
#include "app/CompanyFile.h"
#include "app/FileSafety.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OverviewView.h"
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
#include <QTimer>
#include <QUrl>
#include <sqlite3.h>
#include <cstdio>
#include <cstring>

using Bench::figure;

namespace {

// Notes the main window's first show and its first paint: the first paint of any of its
// controls, the first paint of its sidebar, and the moment the frame that painted the sidebar
// is done (the event loop's next turn after that paint, the frame flushed to the screen).
class FirstPaint : public QObject {
public:
    QElapsedTimer clock;
    double shownMs = -1;        // the main window's first Show
    double atMs = -1;           // the first paint of the window or any of its controls
    double sidebarMs = -1;      // the first paint of the sidebar
    double frameDoneMs = -1;    // the frame with the sidebar flushed
    double overviewMs = -1;     // the first paint of the overview with its figures
    std::function<void()> onShow;
    std::function<void()> onFirst;

    double now() const { return clock.nsecsElapsed() / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (shownMs < 0 && event->type() == QEvent::Show && qobject_cast<MainWindow*>(widget)) {
            shownMs = now();
            if (onShow)
                onShow();
        }
        if (event->type() != QEvent::Paint || !qobject_cast<MainWindow*>(widget->window()))
            return false;
        if (atMs < 0) {
            atMs = now();
            if (onFirst)
                onFirst();
        }
        if (overviewMs < 0) {
            if (auto* overview = qobject_cast<OverviewView*>(widget); overview && overview->accountBalances)
                overviewMs = now();
        }
        if (sidebarMs < 0 && qobject_cast<SidebarView*>(widget)) {
            sidebarMs = now();
            QTimer::singleShot(0, this, [this] { frameDoneMs = now(); });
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
    Bench::useFreshHome(home);
    const auto app = Bench::startApp(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);

    // The application's Open event, up to the opening of the company file.
    app->installMenuBar();
    ValueText::dateReaderKind = ValueText::probeShortDateFormat();
    Preferences::loadPreferences();
    AppWindows::registerAll();

    std::vector<double> stalls, firstPaints, afterShow, overviewAfterShow, idleAfterShow;
    for (int run = 0; run < runs; ++run) {
        const Bench::CompanyCopy copy(source);
        if (!copy.ok())
            return 1;
        Bench::StallProbe probe(5);
        std::unique_ptr<Bench::StallSampler> sampler;
        FirstPaint paint;
        // The sampler also looks at the wait between the window's show and its first paint.
        paint.onShow = [&] { sampler = Bench::StallSampler::fromEnvironment(25); };
        paint.onFirst = [&] { probe.start(); };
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
        Bench::waitFor([&] { return paint.frameDoneMs >= 0; }, 60000);
        MainWindow* w = MainWindow::existing();
        const auto idle = [w, &paint] {
            const bool overviewWaits = w && w->overview && w->overview->isVisible() && paint.overviewMs < 0;
            return !FileSafety::integrityCheckRunning() && !FileSafety::holdingWritesUntilSound()
                   && !YearStartRefresh::isPending() && !BalanceRebuild::isPending()
                   && Globals::waitForBalanceWorkers(0) && (!w || !w->sidebar || !w->sidebar->isLoading)
                   && !overviewWaits;
        };
        const quint64 yearStartRunsBefore = YearStartRefresh::completedRuns();
        const quint64 rebuildsBefore = BalanceRebuild::completedRuns();
        // Idle, and still idle half a second later (a request waits out its quiet period first).
        double idleMs = -1;
        for (int idleLooks = 0; idleLooks < 2;) {
            if (!Bench::waitFor(idle, 300000))
                break;
            if (idleLooks == 0)
                idleMs = paint.now();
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
        const auto sinceShow = [&paint](double ms) { return paint.shownMs >= 0 && ms >= 0 ? ms - paint.shownMs : -1; };
        afterShow.push_back(sinceShow(paint.frameDoneMs));
        overviewAfterShow.push_back(sinceShow(paint.overviewMs));
        idleAfterShow.push_back(sinceShow(idleMs));
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr,
                         "run %d: window shown %.0f ms after opening began, first paint at %.0f ms, sidebar painted at %.0f ms, "
                         "its frame done at %.0f ms, the overview painted with its figures at %.0f ms; longest stall "
                         "after the first paint %.1f ms, idle at %.0f ms (year-start rebuild %s, rebuild of every "
                         "balance %s)\n",
                         run, paint.shownMs, paint.atMs, paint.sidebarMs, paint.frameDoneMs, paint.overviewMs, stall, idleMs,
                         yearStartRan ? "ran" : "not run", rebuildRan ? "ran" : "not run");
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
        std::printf("run %zu: first_paint_ms %.1f, first_paint_after_show_ms %.1f, overview_ready_after_show_ms %.1f, "
                    "idle_after_show_ms %.0f, ui_stall_ms %.1f\n",
                    i, firstPaints[i], afterShow[i], overviewAfterShow[i], idleAfterShow[i], stalls[i]);
    Bench::runFigures("startup_first_paint", firstPaints, "ms");
    Bench::runFigures("first_paint_after_show", afterShow, "ms", "<= 100 ms");
    Bench::runFigures("overview_ready_after_show", overviewAfterShow, "ms");
    Bench::runFigures("idle_after_show", idleAfterShow, "ms", nullptr, 0);
    figure("startup_ui_stall_min_ms", *std::min_element(stalls.begin(), stalls.end()), "ms");
    figure("startup_ui_stall_max_ms", *std::max_element(stalls.begin(), stalls.end()), "ms", "<= 50 ms");
    return 0;
}
