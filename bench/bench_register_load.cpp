// Loading the largest bank account's register of a large company file into the real register
// offscreen: the plain query alone, then the background load until rows and balances show,
// while a 10 ms probe timer on the user-interface thread measures how long it ever waits.
//
//   bench_register_load COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "platform/Db.h"
#include "prefs/ModPrefs.h"
#include "register/LBTransactionViewer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using Bench::figure;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    ModPrefs::ResetToDefaults();
    ModPrefs::DisplayOrder = 0;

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
           Bench::usesAccountIndexes(("SELECT " + app->TransactionFieldsWithoutImage
                                      + " from Transactions WHERE ( AccountTo = ? OR AccountFrom = ? )")
                                         .toStdString())
               ? 1
               : 0,
           "flag");

    // The register query without ORDER BY, read to the end through the shared connection.
    auto plainSelect = [&] {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(db, ("SELECT " + app->TransactionFieldsWithoutImage
                                 + " from Transactions WHERE ( AccountTo = ? OR AccountFrom = ? )")
                                    .toStdString());
        q.bind(1, static_cast<int64_t>(largest));
        q.bind(2, static_cast<int64_t>(largest));
        qint64 n = 0;
        while (q.executeStep())
            n += q.getColumn(2).getInt64() > 0 ? 1 : 0;
        if (n < 0)
            std::printf("-\n");
        return t.nsecsElapsed() / 1e6;
    };

    LBTransactionViewer list;
    list.resize(900, 600);
    list.show();
    list.SetupForAccount(largest);
    QCoreApplication::processEvents();

    // This machine's speed drifts from one second to the next, so the plain query and the
    // load run by turns, five times each, and every figure is the median of its runs.
    std::vector<double> plain, ready, shown, balances, stalls, readSort;
    for (int run = 0; run < 5; ++run) {
        plain.push_back(plainSelect());

        Bench::StallProbe probe(10);
        QElapsedTimer clock;
        double shownMs = -1, balancesMs = -1;
        QEventLoop loop;
        const auto c1 = QObject::connect(&list, &LBTransactionViewer::rowsLoaded,
                                         [&] { shownMs = clock.nsecsElapsed() / 1e6; });
        const auto c2 = QObject::connect(&list, &LBTransactionViewer::balancesShown, [&] {
            balancesMs = clock.nsecsElapsed() / 1e6;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        probe.start();
        clock.start();
        const qint64 startRef = clock.msecsSinceReference();
        list.LoadAccount(largest, true, false);
        loop.exec();
        stalls.push_back(probe.stop());
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        ready.push_back(double(list.loader()->readyAtMs.load() - startRef));
        shown.push_back(shownMs);
        balances.push_back(balancesMs);
        readSort.push_back(double(list.loader()->lastReadMs));
    }
    const double selectMs = Bench::median(plain);
    const double readyMs = Bench::median(ready);
    figure("select_ms", selectMs, "ms");
    figure("rows_ready_ms", readyMs, "ms");
    figure("rows_shown_ms", Bench::median(shown), "ms");
    figure("balances_shown_ms", Bench::median(balances), "ms");
    figure("max_stall_ms", *std::max_element(stalls.begin(), stalls.end()), "ms");
    figure("ready_vs_select", selectMs > 0 ? readyMs / selectMs : 0, "x");
    figure("loader_read_sort_ms", Bench::median(readSort), "ms");
    figure("shown_rows", double(list.ListCount()), "rows");

    // The recalculation after a save or delete on this register: the user-interface share.
    {
        QElapsedTimer t;
        t.start();
        list.PutInBalances();
        figure("recalc_ui_ms", t.nsecsElapsed() / 1e6, "ms");
        QEventLoop wait;
        QObject::connect(&list, &LBTransactionViewer::balancesShown, &wait, &QEventLoop::quit);
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    list.StopWork();
    return 0;
}
