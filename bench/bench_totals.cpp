// The totals bar under the register of the largest bank account of a large company file:
// the figures of six slots (and the one beyond, as the bar asks for) computed on the bar's
// worker and handed over by its timer, while a 10 ms probe timer on the user-interface thread
// reads an account name through the shared connection and measures how long it ever waits.
//
//   bench_totals COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "mainwindow/TotalsBarView.h"
#include "model/AccountTypes.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <atomic>

using Bench::figure;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    Preferences::resetToDefaults();
    Preferences::includeSubAccountsInTotalsBar = true;
    // The bar may write balance caches and its fields: work on a copy.
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    app->hasOpenedMainWindow = true;
    SQLite::Database& db = Db::conn();

    const Bench::LargestAccount account = Bench::largestBankAccount();
    const qint64 largest = account.id;
    if (largest == 0)
        return 1;
    figure("account_rows", double(account.rows), "rows");

    // The plain query of one figure: the sum over the account's rows.
    QElapsedTimer plain;
    plain.start();
    {
        SQLite::Statement q(db, "SELECT SUM(Amount) FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?");
        q.bind(1, static_cast<int64_t>(largest));
        q.bind(2, static_cast<int64_t>(largest));
        q.executeStep();
    }
    const double plainMs = plain.nsecsElapsed() / 1e6;
    figure("plain_sum_query_ms", plainMs, "ms");

    TotalsBarView bar;
    bar.resize(830, 24); // six slots shown
    bar.hasUpdated = true;
    bar.totalsAccountID = largest;
    bar.slotKinds = TotalsBarView::parseTotalsFields(AccountTypes::newAccountTotalsFields(0));

    QElapsedTimer total;
    // The probe: every 10 ms, one small read through the shared connection.
    SQLite::Statement nameQuery(db, "SELECT Name FROM Accounts WHERE ID = ?");
    Bench::StallProbe probe(10, [&] {
        nameQuery.reset();
        nameQuery.bind(1, static_cast<int64_t>(largest));
        nameQuery.executeStep();
    });

    // The worker's own end (its ready notice, on its thread): the bar's timer takes the
    // figures at once, so polling the finished flag could miss it.
    std::atomic<qint64> computedNs{-1};
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!bar.isLoading)
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);

    probe.start();
    check.start();
    total.start();
    bar.loadTotals(true);
    const double startMs = total.nsecsElapsed() / 1e6;
    if (bar.totalsJob)
        QObject::connect(
            bar.totalsJob.data(), &WorkerThread::resultsReady, bar.totalsJob.data(),
            [&] {
                qint64 expected = -1;
                computedNs.compare_exchange_strong(expected, total.nsecsElapsed());
            },
            Qt::DirectConnection);
    loop.exec();
    const double allMs = total.nsecsElapsed() / 1e6;
    const double longestStall = probe.stop();
    const double computedMs = computedNs.load() < 0 ? -1 : double(computedNs.load()) / 1e6;

    if (bar.isLoading) {
        std::fprintf(stderr, "figures did not arrive\n");
        return 1;
    }
    figure("figures_computed", double(bar.visibleSlots() + 1), "figures");
    figure("load_call_ms", startMs, "ms");
    figure("figures_computed_ms", computedMs, "ms");
    figure("figures_shown_ms", allMs, "ms");
    figure("per_figure_vs_plain_query", plainMs > 0 ? (computedMs / (bar.visibleSlots() + 1)) / plainMs : 0, "x");
    figure("ui_longest_stall_ms", longestStall, "ms");
    for (int i = 0; i <= bar.visibleSlots(); ++i)
        std::printf("# slot %d kind %lld: %s\n", i, static_cast<long long>(bar.slotKinds.at(i)),
                    qPrintable(bar.slotFigures.at(i)));
    return 0;
}
