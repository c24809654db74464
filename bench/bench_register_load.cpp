// Loading the largest bank account's register of a large company file into the real register
// offscreen: the plain query alone, then the background load until rows and balances show,
// while a 10 ms probe timer on the user-interface thread measures how long it ever waits.
//
//   bench_register_load COMPANY_FILE
#include "app/App.h"
#include "model/ModCurrency.h"
#include "platform/Db.h"
#include "prefs/ModPrefs.h"
#include "register/LBTransactionViewer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void figure(const char* name, double value, const char* unit) { std::printf("%s %.1f %s\n", name, value, unit); }

double peakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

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
    ModPrefs::DisplayOrder = 0;
    try {
        app.OrdersDB = std::make_unique<SQLite::Database>(argv[1], SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], e.what());
        return 1;
    }
    ModCurrency::LoadFromCompanySettings();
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

    // The register query without ORDER BY, read to the end through the shared connection.
    std::vector<double> plain;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(db, ("SELECT " + app.TransactionFieldsWithoutImage
                                 + " from Transactions WHERE ( AccountTo = ? OR AccountFrom = ? )")
                                    .toStdString());
        q.bind(1, static_cast<int64_t>(largest));
        q.bind(2, static_cast<int64_t>(largest));
        qint64 n = 0;
        while (q.executeStep())
            n += q.getColumn(2).getInt64() > 0 ? 1 : 0;
        plain.push_back(t.nsecsElapsed() / 1e6);
        if (n < 0)
            std::printf("-\n");
    }
    const double selectMs = median(plain);
    figure("select_ms", selectMs, "ms");

    LBTransactionViewer list;
    list.resize(900, 600);
    list.show();
    list.SetupForAccount(largest);
    QCoreApplication::processEvents();

    double maxStall = 0;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setInterval(10);
    qint64 lastProbe = -1;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.elapsed();
        if (lastProbe >= 0)
            maxStall = std::max(maxStall, double(now - lastProbe - 10));
        lastProbe = now;
    });

    QElapsedTimer clock;
    double shownMs = -1, balancesMs = -1;
    QEventLoop loop;
    QObject::connect(&list, &LBTransactionViewer::rowsLoaded, [&] { shownMs = clock.nsecsElapsed() / 1e6; });
    QObject::connect(&list, &LBTransactionViewer::balancesShown, [&] {
        balancesMs = clock.nsecsElapsed() / 1e6;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    probeClock.start();
    probe.start();
    clock.start();
    const qint64 startRef = clock.msecsSinceReference();
    list.LoadAccount(largest, true, false);
    loop.exec();
    probe.stop();
    const double readyMs = double(list.loader()->readyAtMs.load() - startRef);

    figure("rows_ready_ms", readyMs, "ms");
    figure("rows_shown_ms", shownMs, "ms");
    figure("balances_shown_ms", balancesMs, "ms");
    figure("max_stall_ms", maxStall, "ms");
    figure("ready_vs_select", selectMs > 0 ? readyMs / selectMs : 0, "x");
    figure("loader_read_sort_ms", double(list.loader()->lastReadMs), "ms");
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
    figure("peak_rss_mb", peakRssMb(), "MB");
    list.StopWork();
    return 0;
}
