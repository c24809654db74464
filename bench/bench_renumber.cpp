// Fiscal-year renumbering of a large company file: every transaction's FiscalYear, the
// FiscalYears table and the year-start balances of every balance-carrying account, as one
// group of writes. Works on a copy of the file, with the fiscal year moved to start on
// July 1 (or back to January 1 when it already starts in July), so that about half the rows
// change year. Then the rebuild of every account that follows another program's change, which
// gives rows with a missing or wrong year the year of their date in the same pass. Last, a
// save of the window that meets the store of those years on a worker (every tenth row, then
// every row without its year): the longest time the window could not run while the save
// waited, how long it waited and whether it was stored (else kept, and stored once the store
// has ended).
//
//   bench_renumber PATH
#include "BenchSupport.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/FiscalDates.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

using Bench::figure;
using Bench::peakRssMb;

namespace {

struct SaveDuringStore {
    qint64 rows = 0;
    double storeMs = 0;
    double longestGapMs = 0;
    double saveWaitMs = 0;
    bool saved = false;
    bool savedAfter = false;
};

// Takes the year of every `every`-th row away, then stores them again on a worker while the
// window saves a row of `account` 0.3 s into that store.
SaveDuringStore saveDuringYearStore(int every, qint64 account)
{
    SaveDuringStore m;
    SQLite::Statement clear(Db::conn(), "UPDATE Transactions SET FiscalYear = NULL WHERE ID % ? = 0");
    clear.bind(1, every);
    if (!Db::runWrite([&] { clear.exec(); }, false))
        return m;
    QVector<qint64> accounts;
    {
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts");
        while (q.executeStep())
            accounts.append(q.getColumn(0).getInt64());
    }
    qint64 row = 0;
    {
        SQLite::Statement q(Db::conn(), "SELECT MAX(ID) FROM Transactions WHERE AccountFrom = ?");
        q.bind(1, static_cast<int64_t>(account));
        if (q.executeStep())
            row = q.getColumn(0).getInt64();
    }
    std::atomic<bool> storing{false}, stored{false};
    std::atomic<qint64> rows{0};
    QElapsedTimer storeClock;
    std::atomic<qint64> storeNs{0};
    std::thread worker([&] {
        const FiscalYearSplit::YearStartBalanceSet set =
            FiscalYearSplit::computeYearStartBalances(accounts, {}, FiscalYearSplit::RowYearRule::OfDates);
        rows = qint64(set.rowYears.rows.size());
        Db::runWrite(
            [&] {
                storeClock.start();
                storing = true;
                FiscalYearSplit::storeRowYears(set.rowYears);
                FiscalYearSplit::storeYearStartBalances(set);
            },
            false);
        storeNs = storeClock.nsecsElapsed();
        stored = true;
    });
    Bench::waitFor([&] { return storing.load(); }, 600000);
    Bench::waitFor([] { return false; }, 300);
    const auto save = [row] {
        return Db::runWrite(
            [row] {
                SQLite::Statement up(Db::conn(), "UPDATE Transactions SET Memo = ? WHERE ID = ?");
                Db::bindText(up, 1, QStringLiteral("saved during the store"));
                up.bind(2, static_cast<int64_t>(row));
                up.exec();
            },
            false);
    };
    Bench::StallProbe probe(10);
    QElapsedTimer waited;
    probe.start();
    waited.start();
    m.saved = save();
    m.saveWaitMs = waited.nsecsElapsed() / 1e6;
    m.longestGapMs = probe.stop();
    worker.join();
    m.rows = rows;
    m.storeMs = storeNs / 1e6;
    if (!m.saved)
        m.savedAfter = save(); // the edit was kept: saved again once the store has ended
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH"))
        return 2;
    const auto app = Bench::startApp(argc, argv);

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok())
        return 1;
    int rc = 0;
    try {
        if (!Bench::openCompany(copy.path()))
            return 1;
        const FiscalDates::YearStartDay was = FiscalDates::readYearStartSetting("FiscalYearStartDate");
        const int month = was.month == 7 ? 1 : 7;
        if (!Globals::saveCompanySetting(QStringLiteral("FiscalYearStartDate"), QDateTime(QDate(2024, month, 1), QTime(0, 0)))) {
            std::fprintf(stderr, "cannot move the fiscal-year start\n");
            return 1;
        }
        qint64 rows = 0;
        {
            SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Transactions");
            q.executeStep();
            rows = q.getColumn(0).getInt64();
        }
        const double baseRss = Bench::rssMb();

        // The renumbering itself, timed as a whole (one group of writes, committed).
        QElapsedTimer t;
        t.start();
        QString error;
        if (!FiscalYearSplit::renumberFiscalYears(false, &error)) {
            std::fprintf(stderr, "renumbering failed: %s\n", qPrintable(error));
            rc = 1;
        }
        const double totalMs = double(t.nsecsElapsed()) / 1e6;
        const double renumberPeak = peakRssMb();

        // Its parts, run again on the renumbered file inside a group that is rolled back.
        double putMs = 0, balancesMs = 0;
        {
            // Back to the old start for the part figures, so the rows change year again.
            Db::WriteGroup group;
            SQLite::Statement up(Db::conn(), "UPDATE CompanySettings SET SettingDateValue = ? WHERE SettingName = 'FiscalYearStartDate'");
            Db::bindDate(up, 1, QDateTime(QDate(2024, was.month, 1), QTime(0, 0)));
            up.exec();
            t.restart();
            FiscalYearSplit::assignFiscalYears(false);
            putMs = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            FiscalYearSplit::updateAllYearStartBalances(false);
            balancesMs = double(t.nsecsElapsed()) / 1e6;
            group.rollback();
        }

        // The rebuild of every account after another program's change, which also finds the
        // rows whose fiscal year is missing or wrong in its one pass: with none, and with every
        // tenth row's year taken away (inside a group that is rolled back), then the store of
        // their years.
        double asStoredMs = 0, ofDatesMs = 0, ofDatesMissingMs = 0, storeRowYearsMs = 0;
        qint64 missing = 0;
        {
            QVector<qint64> every;
            SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts");
            while (q.executeStep())
                every.append(q.getColumn(0).getInt64());
            t.restart();
            FiscalYearSplit::computeYearStartBalances(every);
            asStoredMs = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            FiscalYearSplit::computeYearStartBalances(every, {}, FiscalYearSplit::RowYearRule::OfDates);
            ofDatesMs = double(t.nsecsElapsed()) / 1e6;
            Db::WriteGroup group;
            Db::conn().exec("UPDATE Transactions SET FiscalYear = NULL WHERE ID % 10 = 0");
            t.restart();
            const FiscalYearSplit::YearStartBalanceSet set =
                FiscalYearSplit::computeYearStartBalances(every, {}, FiscalYearSplit::RowYearRule::OfDates);
            ofDatesMissingMs = double(t.nsecsElapsed()) / 1e6;
            missing = qint64(set.rowYears.rows.size());
            t.restart();
            FiscalYearSplit::storeRowYears(set.rowYears);
            storeRowYearsMs = double(t.nsecsElapsed()) / 1e6;
            group.rollback();
        }

        // One balance computation of the largest bank account, the way the balances were
        // rebuilt before, one account at a time.
        qint64 accounts = 0, largest = 0;
        {
            SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Accounts WHERE Type != '3' AND Type != '4'");
            q.executeStep();
            accounts = q.getColumn(0).getInt64();
            SQLite::Statement b(Db::conn(), "SELECT ID FROM Accounts WHERE Type = 0 ORDER BY ID LIMIT 1");
            if (b.executeStep())
                largest = b.getColumn(0).getInt64();
        }
        double oneAccountMs = 0;
        if (largest) {
            t.restart();
            AccountInfo(largest).calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, QString(), -2);
            oneAccountMs = double(t.nsecsElapsed()) / 1e6;
        }

        figure("transactions", double(rows), "rows");
        figure("renumber_total_ms", totalMs, "ms");
        figure("renumber_peak_rss_mb", renumberPeak, "MB");
        figure("renumber_transactions_ms", putMs, "ms");
        figure("year_start_balances_ms", balancesMs, "ms");
        figure("every_account_rebuild_ms", asStoredMs, "ms");
        figure("every_account_rebuild_with_row_years_ms", ofDatesMs, "ms");
        figure("rows_without_year", double(missing), "rows");
        figure("every_account_rebuild_finding_them_ms", ofDatesMissingMs, "ms");
        figure("store_row_years_ms", storeRowYearsMs, "ms");
        figure("balance_accounts", double(accounts), "accounts");
        figure("one_account_balance_ms", oneAccountMs, "ms");
        figure("per_account_balances_estimate_ms", oneAccountMs * double(accounts), "ms");
        if (balancesMs > 0)
            figure("per_account_vs_single_pass_ratio", oneAccountMs * double(accounts) / balancesMs, "x");
        // A save of the window that meets the store of repaired years, 0.3 s into it: the rows
        // lose their year (committed, as another program would leave them), a worker finds
        // them and stores their years and the year-start balances in one group, as the
        // rebuild does, and the window saves one row meanwhile.
        for (const int every : {10, 1}) {
            const SaveDuringStore m = saveDuringYearStore(every, largest);
            const std::string stem = every == 1 ? "save_during_year_store_every_row" : "save_during_year_store_tenth_row";
            figure((stem + "_rows").c_str(), double(m.rows), "rows", 0);
            figure((stem + "_store_ms").c_str(), m.storeMs, "ms");
            figure((stem + "_window_longest_wait_ms").c_str(), m.longestGapMs, "ms", "100");
            figure((stem + "_save_wait_ms").c_str(), m.saveWaitMs, "ms");
            figure((stem + "_saved").c_str(), m.saved ? 1 : 0, "bool", 0);
            if (!m.saved)
                figure((stem + "_saved_after_store").c_str(), m.savedAfter ? 1 : 0, "bool", 0);
        }
        figure("rss_at_start_mb", baseRss, "MB");
        figure("peak_rss_mb", peakRssMb(), "MB");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        rc = 1;
    }
    app->companyDb.reset();
    return rc;
}
