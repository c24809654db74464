// Account balances on a large company file: the full computation of the largest bank
// account, against the plain query of its rows, and the sidebar's reading of every
// account's balance once the caches are valid.
//
//   bench_balances COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "app/CompanySchema.h"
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
        text = AccountInfo(largest).calculateBalance(0, {}, {}, {}, false, QString(), -1);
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
        AccountInfo(largest).calculateBalance(0, {}, {}, {}, false, QString(), -1);
        written.push_back(t.nsecsElapsed() / 1e6);
    }
    figure("calculate_balance_with_cache_write_ms", median(written), "ms", 3);

    // Per-account reads with and without the account indexes (the open made them; they are
    // dropped for the first figures and made again, timed, for the second).
    const std::string accountQuery = "SELECT AccountTo, Amount, DateCreated, Currency, ExchangeRate, FiscalYear "
                                     "FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?";
    const auto byRows = Bench::accountsByRows();
    const qint64 typical = byRows.empty() ? 0 : byRows[byRows.size() / 2].first;
    figure("typical_account_rows", byRows.empty() ? 0.0 : double(byRows[byRows.size() / 2].second), "rows", 0);
    auto typicalBalanceMs = [&] {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            AccountInfo(typical).calculateBalance(0, {}, {}, {}, false, QString(), -1);
            runs.push_back(t.nsecsElapsed() / 1e6);
        }
        return median(runs);
    };
    auto allBalancesMs = [&] {
        SQLite::Statement q(db, "SELECT ID FROM Accounts");
        std::vector<qint64> all;
        while (q.executeStep())
            all.push_back(q.getColumn(0).getInt64());
        QElapsedTimer t;
        t.start();
        for (qint64 id : all)
            AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -1);
        return t.nsecsElapsed() / 1e6;
    };
    auto usedPages = [&] {
        return db.execAndGet("PRAGMA page_count").getInt64() - db.execAndGet("PRAGMA freelist_count").getInt64();
    };
    db.exec("DROP INDEX IF EXISTS TransactionsByAccountTo");
    db.exec("DROP INDEX IF EXISTS TransactionsByAccountFrom");
    const double pagesWithout = double(usedPages());
    figure("no_index_account_query_uses_indexes", Bench::usesAccountIndexes(accountQuery) ? 1 : 0, "flag", 0);
    figure("no_index_typical_balance_ms", typicalBalanceMs(), "ms", 3);
    figure("no_index_all_balances_ms", allBalancesMs(), "ms", 1);
    {
        QElapsedTimer t;
        t.start();
        CompanySchema::applyUpgrades(db);
        figure("index_build_ms", t.nsecsElapsed() / 1e6, "ms", 1);
    }
    figure("index_file_growth_pct", pagesWithout > 0 ? (double(usedPages()) / pagesWithout - 1) * 100 : 0.0, "%", 1);
    figure("account_query_uses_indexes", Bench::usesAccountIndexes(accountQuery) ? 1 : 0, "flag", 0);
    figure("typical_balance_ms", typicalBalanceMs(), "ms", 3);
    figure("all_balances_ms", allBalancesMs(), "ms", 1);

    // The sidebar: balanceText (no date, own currency) for every account.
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
            AccountInfo(id).balanceText(QDateTime(), QString());
        figure("sidebar_first_fill_ms", t.nsecsElapsed() / 1e6, "ms", 3);
    }
    std::vector<double> fills;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        for (qint64 id : ids)
            AccountInfo(id).balanceText(QDateTime(), QString());
        fills.push_back(t.nsecsElapsed() / 1e6);
    }
    figure("sidebar_cached_fill_ms", median(fills), "ms", 3);

    app->companyDb.reset();
    return 0;
}
