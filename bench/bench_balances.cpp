// Account balances on a large company file: the full computation of the largest bank
// account, against the plain query of its rows, and the sidebar's reading of every
// account's balance once the caches are valid.
//
//   bench_balances COMPANY_FILE
#include "app/App.h"
#include "model/AccountInfo.h"
#include "model/ModCurrency.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void figure(const char* name, double value, const char* unit) { std::printf("%s %.3f %s\n", name, value, unit); }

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
    try {
        app.OrdersDB = std::make_unique<SQLite::Database>(argv[1], SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], e.what());
        return 1;
    }
    ModCurrency::LoadFromCompanySettings();
    SQLite::Database& db = Db::conn();

    // The bank account with the most rows.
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
    figure("largest_bank_rows", double(largestRows), "rows");

    // The plain query of the same rows, in date order, read to the end.
    std::vector<double> plain;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(db, "SELECT AccountTo, Amount, DateCreated, Currency, ExchangeRate, FiscalYear "
                                "FROM Transactions WHERE AccountTo = ? OR AccountFrom = ? ORDER BY DateCreated, ID");
        q.bind(1, static_cast<int64_t>(largest));
        q.bind(2, static_cast<int64_t>(largest));
        double sum = 0;
        while (q.executeStep())
            sum += q.getColumn(1).getDouble();
        plain.push_back(t.nsecsElapsed() / 1e6);
        if (sum == 1e300)
            std::printf("-\n");
    }
    const double plainMs = median(plain);
    figure("plain_query_ms", plainMs, "ms");

    std::vector<double> calc;
    QString text;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        text = AccountInfo(largest).CalculateMyBalance(0, {}, {}, {}, false, QString(), -1);
        calc.push_back(t.nsecsElapsed() / 1e6);
    }
    const double calcMs = median(calc);
    figure("calculate_balance_ms", calcMs, "ms");
    figure("calculate_balance_vs_plain_query", plainMs > 0 ? calcMs / plainMs : 0.0, "ratio");
    if (text.isEmpty())
        std::fprintf(stderr, "the computation failed\n");

    // The same with the cache write and its commit (the stored balance made stale first).
    std::vector<double> written;
    for (int run = 0; run < 5; ++run) {
        SQLite::Statement stale(db, "UPDATE Accounts SET CurrentBalance = 0 WHERE ID = ?");
        stale.bind(1, static_cast<int64_t>(largest));
        stale.exec();
        QElapsedTimer t;
        t.start();
        AccountInfo(largest).CalculateMyBalance(0, {}, {}, {}, false, QString(), -1);
        written.push_back(t.nsecsElapsed() / 1e6);
    }
    figure("calculate_balance_with_cache_write_ms", median(written), "ms");

    // The sidebar: GetMyBalance (no date, own currency) for every account.
    std::vector<qint64> ids;
    {
        SQLite::Statement q(db, "SELECT ID FROM Accounts");
        while (q.executeStep())
            ids.push_back(q.getColumn(0).getInt64());
    }
    figure("accounts", double(ids.size()), "accounts");
    {
        QElapsedTimer t;
        t.start();
        for (qint64 id : ids)
            AccountInfo(id).GetMyBalance(QDateTime(), QString());
        figure("sidebar_first_fill_ms", t.nsecsElapsed() / 1e6, "ms");
    }
    std::vector<double> fills;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        for (qint64 id : ids)
            AccountInfo(id).GetMyBalance(QDateTime(), QString());
        fills.push_back(t.nsecsElapsed() / 1e6);
    }
    figure("sidebar_cached_fill_ms", median(fills), "ms");

    app.OrdersDB.reset();
    return 0;
}
