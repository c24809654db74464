// The main window's sidebar, search and overview on a large company file, offscreen: filling
// the sidebar with every account and its balance, a search that matches about ten thousand
// transactions (the memo "rent" in the fiscal year 2024), and the 30-day overview ending on
// the file's last day. First of all, the main window opening on the file with every cached
// balance marked not computed (as a crash between a commit and the recalculation, or a change
// of exchange rates, leaves it): how long opening holds the user-interface thread, the
// longest stall after, and when every balance is shown (five runs, medians). A 5 ms probe timer on the user-interface thread measures the longest
// time the window could not run while each one worked. The search is measured quiet and
// again (prefixed "busy_") while N threads spin; last, the same search on a small file (the
// copy cut down to its first thousand transactions), where the hits must show at once.
//
//   bench_sidebar [--busy N] COMPANY_FILE   (N: default the number of cores, 0 for none;
//                                            works on a copy, the file is not changed)
#include "BenchSupport.h"
#include "controls/LocalizedListBox.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/SearchJob.h"
#include "model/BalanceCacheMarks.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdio>

using Bench::figure;

namespace {

// Every account row of the sidebar shows a figure of its own (not the last one, greyed).
bool allBalancesShown(SidebarView* list)
{
    for (qint64 r = 0; r < list->listCount(); ++r) {
        const qint64 id = SidebarTag::toNumber(list->cellTag(r, 0));
        if (list->rowTag(r).toString().isEmpty() && id > 0 && list->isBalanceComputing(id))
            return false;
    }
    return true;
}

// Opens the main window on the file with every cached balance marked not computed, five
// times, and prints the medians.
void startWithBalancesNotComputed(Bench::StallProbe& probe)
{
    std::vector<double> openMs, stallMs, shownMs;
    for (int run = 0; run < 5; ++run) {
        Db::conn().exec("UPDATE Accounts SET CurrentBalance = 0");
        BalanceCache::forgetAll();
        QElapsedTimer t;
        t.start();
        probe.start();
        // As the program shows its main window after opening a file.
        App().hasOpenedMainWindow = true;
        MainWindow* w = MainWindow::instance();
        w->resize(1000, 650);
        w->reloadAccountList();
        w->showCompanyName();
        openMs.push_back(double(t.nsecsElapsed()) / 1e6);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (allBalancesShown(w->sidebar))
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        poll.start();
        loop.exec();
        shownMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Opening itself counts as a stall: the window could not run while it lasted.
        stallMs.push_back(std::max(probe.stop(), openMs.back()));
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr, "start-up run %d: open %.1f ms, stall %.1f ms, shown %.1f ms\n", run, openMs.back(),
                         stallMs.back(), shownMs.back());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Globals::waitForBalanceWorkers(60000);
    }
    figure("startup_open_ms", Bench::median(openMs), "ms");
    figure("startup_ui_stall_ms", Bench::median(stallMs), "ms", "<= 50 ms");
    figure("startup_balances_shown_ms", Bench::median(shownMs), "ms");
}

} // namespace

int main(int argc, char** argv)
{
    const int busyThreads = Bench::takeBusyOption(argc, argv);
    if (!Bench::checkArguments(argc, argv, 1, "[--busy N] COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    Preferences::resetToDefaults();

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;

    // The overview period ends on the file's last transaction day.
    QDateTime last;
    {
        SQLite::Statement q(Db::conn(), "SELECT MAX(DateCreated) FROM Transactions");
        if (q.executeStep())
            last = Db::readDate(q.getColumn(0));
    }
    FixedClock clock(last.isValid() ? QDateTime(last.date(), QTime(23, 0)) : QDateTime::currentDateTime());
    Clock::install(&clock);
    Bench::StallProbe probe(5);

    // 0. The main window opening with every cached balance marked not computed.
    startWithBalancesNotComputed(probe);

    // 1. Filling the sidebar (on the user-interface thread, as the window does).
    SidebarView sidebar;
    sidebar.resize(288, 454);
    sidebar.listColumnCount = 1;
    QElapsedTimer t;
    t.start();
    sidebar.fillAccountRows(QString());
    const double fillMs = double(t.nsecsElapsed()) / 1e6;
    figure("sidebar_rows", double(sidebar.listCount()), "rows");
    figure("sidebar_fill_ms", fillMs, "ms");
    t.restart();
    sidebar.fillAccountRows(QString());
    figure("sidebar_refill_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    QImage img(sidebar.size(), QImage::Format_ARGB32);
    t.restart();
    for (int i = 0; i < 20; ++i) {
        QPainter g(&img);
        sidebar.Paint(g);
    }
    figure("sidebar_paint_ms", double(t.nsecsElapsed()) / 1e6 / 20, "ms");

    // 2. Search.
    std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(2024);
    LocalizedListBox results, people;
    results.resize(600, 400);
    SearchJob* worker = nullptr;
    std::unique_ptr<SearchTimer> timer;
    QEventLoop loop;
    auto search = [&](const std::string& prefix, const QString& text) {
        auto name = [&](const char* figureName) { return prefix + figureName; };
        SearchStart st;
        st.text = text;
        st.results = &results;
        st.people = &people;
        probe.start();
        t.restart();
        startSearchRun(worker, timer, st, app.get());
        QObject::connect(timer.get(), &SearchTimer::finishedRun, &loop, &QEventLoop::quit);
        loop.exec();
        figure(name("search_ms").c_str(), double(t.nsecsElapsed()) / 1e6, "ms");
        figure(name("search_rows").c_str(), double(results.listCount()), "rows");
        figure(name("search_longest_stall_ms").c_str(), probe.stop(), "ms");
        // The plain statement alone, for comparison.
        const qint64 year = std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).load();
        QElapsedTimer p;
        p.start();
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Transactions WHERE (Memo LIKE ?1 OR ExtraNotes LIKE ?1 "
                                        "OR DateCreated LIKE ?1 OR PaymentMethod LIKE ?1) AND (?2 <= 0 OR FiscalYear = ?2)");
        Db::bindText(q, 1, QLatin1Char('%') + text + QLatin1Char('%'));
        q.bind(2, static_cast<int64_t>(year));
        qint64 n = 0;
        while (q.executeStep())
            ++n;
        figure(name("search_plain_query_ms").c_str(), double(p.nsecsElapsed()) / 1e6, "ms");
    };
    search("", QStringLiteral("rent"));
    if (busyThreads > 0) {
        Bench::BusyThreads busy(busyThreads);
        search("busy_", QStringLiteral("rent"));
    }

    // 3. Overview.
    OverviewView pane;
    pane.resize(800, 530);
    OverviewJob* oworker = nullptr;
    std::unique_ptr<OverviewTimer> otimer;
    probe.start();
    t.restart();
    startOverviewRun(oworker, otimer, &pane, nullptr, app.get());
    QObject::connect(otimer.get(), &OverviewTimer::finishedRun, &loop, &QEventLoop::quit);
    loop.exec();
    figure("overview_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    figure("overview_longest_stall_ms", probe.stop(), "ms");
    figure("overview_transactions", double(pane.transactionCount), "rows");
    QImage oimg(800, 530, QImage::Format_ARGB32);
    t.restart();
    {
        QPainter g(&oimg);
        pane.Paint(g);
    }
    figure("overview_paint_ms", double(t.nsecsElapsed()) / 1e6, "ms");

    // 4. Search on a small file: the copy cut down to its first thousand transactions, every
    // fiscal year.
    {
        Db::conn().exec("DELETE FROM Transactions WHERE ID > (SELECT ID FROM Transactions ORDER BY ID LIMIT 1 OFFSET 999)");
        std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(0);
        search("small_", QStringLiteral("rent"));
        if (busyThreads > 0) {
            Bench::BusyThreads busy(busyThreads);
            search("busy_small_", QStringLiteral("rent"));
        }
    }

    timer.reset();
    otimer.reset();
    delete worker;
    delete oworker;
    Clock::install(nullptr);
    app->companyDb.reset();
    return 0;
}
