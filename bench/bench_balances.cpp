// Account balances on a large company file: the full computation of the largest bank
// account, against the plain query of its rows, and the sidebar's reading of every
// account's balance once the caches are valid.
//
//   bench_balances COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "model/AccountInfo.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <cstdio>
#include <vector>

using Bench::figure;
using Bench::median;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    // The balance caches are written: work on a copy.
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    SQLite::Database& db = Db::conn();

    // The bank account with the most rows.
    const Bench::LargestAccount account = Bench::largestBankAccount();
    const qint64 largest = account.id;
    if (largest == 0)
        return 1;
    figure("largest_bank_rows", double(account.rows), "rows", 3);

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
    figure("plain_query_ms", plainMs, "ms", 3);

    std::vector<double> calc;
    QString text;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        text = AccountInfo(largest).CalculateMyBalance(0, {}, {}, {}, false, QString(), -1);
        calc.push_back(t.nsecsElapsed() / 1e6);
    }
    const double calcMs = median(calc);
    figure("calculate_balance_ms", calcMs, "ms", 3);
    figure("calculate_balance_vs_plain_query", plainMs > 0 ? calcMs / plainMs : 0.0, "ratio", 3);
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
    figure("calculate_balance_with_cache_write_ms", median(written), "ms", 3);

    // The sidebar: GetMyBalance (no date, own currency) for every account.
    std::vector<qint64> ids;
    {
        SQLite::Statement q(db, "SELECT ID FROM Accounts");
        while (q.executeStep())
            ids.push_back(q.getColumn(0).getInt64());
    }
    figure("accounts", double(ids.size()), "accounts", 3);
    {
        QElapsedTimer t;
        t.start();
        for (qint64 id : ids)
            AccountInfo(id).GetMyBalance(QDateTime(), QString());
        figure("sidebar_first_fill_ms", t.nsecsElapsed() / 1e6, "ms", 3);
    }
    std::vector<double> fills;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        for (qint64 id : ids)
            AccountInfo(id).GetMyBalance(QDateTime(), QString());
        fills.push_back(t.nsecsElapsed() / 1e6);
    }
    figure("sidebar_cached_fill_ms", median(fills), "ms", 3);

    app->OrdersDB.reset();
    return 0;
}
