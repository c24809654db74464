// The totals bar under the register of the largest bank account of a large company file:
// the figures of six slots (and the one beyond, as the bar asks for) computed on the bar's
// worker and handed over by its timer, while a 10 ms probe timer on the user-interface thread
// reads an account name through the shared connection and measures how long it ever waits.
//
//   bench_totals COMPANY_FILE
#include "app/App.h"
#include "mainwindow/CANVtotalsbar.h"
#include "model/ModCurrency.h"
#include "platform/Db.h"
#include "prefs/ModPrefs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
void figure(const char* name, double value, const char* unit) { std::printf("%s %.1f %s\n", name, value, unit); }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMPANY_FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuillmarkApp app(argc, argv);
    app.LoadAccountTypes();
    app.LoadCompanySettingDefaults();
    ModPrefs::ResetToDefaults();
    ModPrefs::IncludeSubAccountTotalsinTicker = true;
    try {
        app.OrdersDB = std::make_unique<SQLite::Database>(argv[1], SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], e.what());
        return 1;
    }
    ModCurrency::LoadFromCompanySettings();
    app.HASOPENEDMAINWIN = true;
    SQLite::Database& db = Db::conn();

    qint64 largest = 0, largestRows = -1;
    {
        SQLite::Statement q(db, "SELECT acc, COUNT(*) FROM (SELECT AccountTo AS acc FROM Transactions "
                                "UNION ALL SELECT AccountFrom FROM Transactions WHERE AccountFrom <> AccountTo) "
                                "WHERE acc IN (SELECT ID FROM Accounts WHERE Type = 0) GROUP BY acc");
        while (q.executeStep()) {
            if (q.getColumn(1).getInt64() > largestRows) {
                largest = q.getColumn(0).getInt64();
                largestRows = q.getColumn(1).getInt64();
            }
        }
    }
    if (largest == 0) {
        std::fprintf(stderr, "no bank account with transactions\n");
        return 1;
    }
    figure("account_rows", double(largestRows), "rows");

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

    CANVtotalsbar bar;
    bar.resize(830, 24); // six slots shown
    bar.HasUpdated = true;
    bar.MyAccountFor = largest;
    bar.MyTotalTypes = CANVtotalsbar::ParseTotalsFields(CANVtotalsbar::DefaultTotalsFields(0));

    QElapsedTimer total;
    // The probe: every 10 ms, one small read through the shared connection.
    double longestStall = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setInterval(10);
    SQLite::Statement nameQuery(db, "SELECT Name FROM Accounts WHERE ID = ?");
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6 - 10.0;
        QElapsedTimer t;
        t.start();
        nameQuery.reset();
        nameQuery.bind(1, static_cast<int64_t>(largest));
        nameQuery.executeStep();
        const double read = t.nsecsElapsed() / 1e6;
        longestStall = std::max({longestStall, gap, read});
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE") && (gap > 20 || read > 20))
            std::fprintf(stderr, "stall at %.0f ms: gap %.1f read %.1f\n", total.nsecsElapsed() / 1e6, gap, read);
        sinceTick.restart();
    });

    double computedMs = -1;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (computedMs < 0 && bar.myThr && bar.myThr->hasFinished.load())
            computedMs = total.nsecsElapsed() / 1e6;
        if (!bar.IsLoading)
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);

    sinceTick.start();
    probe.start();
    check.start();
    total.start();
    bar.LoadTotals(true);
    const double startMs = total.nsecsElapsed() / 1e6;
    loop.exec();
    const double allMs = total.nsecsElapsed() / 1e6;
    probe.stop();

    if (bar.IsLoading) {
        std::fprintf(stderr, "figures did not arrive\n");
        return 1;
    }
    figure("figures_computed", double(bar.FieldsVisible() + 1), "figures");
    figure("load_call_ms", startMs, "ms");
    figure("figures_computed_ms", computedMs, "ms");
    figure("figures_shown_ms", allMs, "ms");
    figure("per_figure_vs_plain_query", plainMs > 0 ? (computedMs / (bar.FieldsVisible() + 1)) / plainMs : 0, "x");
    figure("ui_longest_stall_ms", longestStall, "ms");
    for (int i = 0; i <= bar.FieldsVisible(); ++i)
        std::printf("# slot %d kind %lld: %s\n", i, static_cast<long long>(bar.MyTotalTypes.at(i)),
                    qPrintable(bar.MyCalculatedTotals.at(i)));
    return 0;
}
