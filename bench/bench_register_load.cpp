// Loading the largest bank account's register of a large company file into the real register
// offscreen: the plain query alone, then the background load until rows and balances show,
// while a 10 ms probe timer on the user-interface thread measures how long it ever waits; then
// an account of about a thousand rows. Every figure is measured on a quiet machine first, then
// again (prefixed "busy_") while N threads spin.
//
//   bench_register_load [--busy N] COMPANY_FILE   (N: default the number of cores, 0 for none;
//                                                  works on a copy, the file is not changed)
#include "BenchSupport.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <vector>

using Bench::figure;

int main(int argc, char** argv)
{
    const int busyThreads = Bench::takeBusyOption(argc, argv);
    if (!Bench::checkArguments(argc, argv, 1, "[--busy N] COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    Preferences::resetToDefaults();
    Preferences::registerSortOrder = 0;

    // Loading writes the balance caches, so the load works on a copy.
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    SQLite::Database& db = Db::conn();

    const Bench::LargestAccount account = Bench::largestBankAccount();
    if (account.id == 0)
        return 1;
    const qint64 largest = account.id;
    figure("account_rows", double(account.rows), "rows");
    figure("account_query_uses_indexes",
           Bench::usesAccountIndexes(("SELECT " + app->transactionColumnsWithoutImage
                                      + " from Transactions WHERE ( AccountTo = ? OR AccountFrom = ? )")
                                         .toStdString())
               ? 1
               : 0,
           "flag");

    // The register query without ORDER BY, read to the end through the shared connection.
    auto plainSelect = [&](qint64 account) {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(db, ("SELECT " + app->transactionColumnsWithoutImage
                                 + " from Transactions WHERE ( AccountTo = ? OR AccountFrom = ? )")
                                    .toStdString());
        q.bind(1, static_cast<int64_t>(account));
        q.bind(2, static_cast<int64_t>(account));
        qint64 n = 0;
        while (q.executeStep())
            n += q.getColumn(2).getInt64() > 0 ? 1 : 0;
        if (n < 0)
            std::printf("-\n");
        return t.nsecsElapsed() / 1e6;
    };

    RegisterView list;
    list.resize(900, 600);
    list.show();
    QCoreApplication::processEvents();

    // This machine's speed drifts from one second to the next, so the plain query and the
    // load run by turns, seven times each, and every figure is the median of its runs. The
    // ratio of the load to the query is taken within each run (the query, then the load at
    // once after it), and its median is the figure.
    auto measure = [&](const std::string& prefix, qint64 account, bool full) {
        list.setUpForAccount(account);
        QCoreApplication::processEvents();
        std::vector<double> plain, ready, shown, balances, stalls, readSort, ratios;
        for (int run = 0; run < 7; ++run) {
            // After its first load the register recomputes the account's cached balance in the
            // background; that afterwork is let finish so it does not land in the next run.
            Globals::waitForBalanceWorkers(-1);
            plain.push_back(plainSelect(account));

            Bench::StallProbe probe(10);
            QElapsedTimer clock;
            double shownMs = -1, balancesMs = -1;
            QEventLoop loop;
            const auto c1 = QObject::connect(&list, &RegisterView::rowsLoaded,
                                             [&] { shownMs = clock.nsecsElapsed() / 1e6; });
            const auto c2 = QObject::connect(&list, &RegisterView::balancesShown, [&] {
                balancesMs = clock.nsecsElapsed() / 1e6;
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            });
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            probe.start();
            clock.start();
            const qint64 startRef = clock.msecsSinceReference();
            list.loadAccount(account, true, false);
            loop.exec();
            stalls.push_back(probe.stop());
            QObject::disconnect(c1);
            QObject::disconnect(c2);
            ready.push_back(double(list.loader()->readyAtMs.load() - startRef));
            shown.push_back(shownMs);
            balances.push_back(balancesMs);
            readSort.push_back(double(list.loader()->lastReadMs));
            if (plain.back() > 0)
                ratios.push_back(ready.back() / plain.back());
        }
        auto name = [&](const char* figureName) { return prefix + figureName; };
        const double selectMs = Bench::median(plain);
        const double readyMs = Bench::median(ready);
        const double shownMs = Bench::median(shown);
        const double balancesMs = Bench::median(balances);
        figure(name("select_ms").c_str(), selectMs, "ms");
        figure(name("rows_ready_ms").c_str(), readyMs, "ms");
        figure(name("rows_shown_ms").c_str(), shownMs, "ms");
        figure(name("balances_shown_ms").c_str(), balancesMs, "ms");
        figure(name("max_stall_ms").c_str(), *std::max_element(stalls.begin(), stalls.end()), "ms");
        if (!full)
            return;
        figure(name("ready_vs_select").c_str(), ratios.empty() ? 0 : Bench::median(ratios), "x");
        figure(name("shown_after_ready_ms").c_str(), shownMs - readyMs, "ms");
        figure(name("balances_after_shown_ms").c_str(), balancesMs - shownMs, "ms");
        figure(name("loader_read_sort_ms").c_str(), Bench::median(readSort), "ms");
        figure(name("shown_rows").c_str(), double(list.listCount()), "rows");
    };

    // An account of about a thousand rows: the one whose count is nearest.
    qint64 small = 0, smallRows = -1;
    for (const auto& [id, rows] : Bench::accountsByRows()) {
        if (smallRows < 0 || std::llabs(rows - 1000) < std::llabs(smallRows - 1000)) {
            small = id;
            smallRows = rows;
        }
    }

    measure("", largest, true);
    if (small > 0) {
        figure("small_account_rows", double(smallRows), "rows");
        measure("small_", small, false);
    }
    if (busyThreads > 0) {
        figure("busy_threads", double(busyThreads), "threads");
        Bench::BusyThreads busy(busyThreads);
        measure("busy_", largest, true);
        if (small > 0)
            measure("busy_small_", small, false);
    }
    list.setUpForAccount(largest);
    list.loadAccount(largest, true, false);
    {
        QEventLoop wait;
        QObject::connect(&list, &RegisterView::balancesShown, &wait, &QEventLoop::quit);
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
    }

    // The recalculation after a save or delete on this register: the user-interface share.
    {
        QElapsedTimer t;
        t.start();
        list.recalculateBalances();
        figure("recalc_ui_ms", t.nsecsElapsed() / 1e6, "ms");
        QEventLoop wait;
        QObject::connect(&list, &RegisterView::balancesShown, &wait, &QEventLoop::quit);
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    list.stopBackgroundWork();
    return 0;
}
