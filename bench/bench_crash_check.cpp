// The two halves of the kill harness (scripts/kill_harness.sh), which kills a bulk writer with
// SIGKILL at random moments and checks what the next opening shows.
//
//   bench_crash_check write COMPANY_FILE ROWS
//       Writes into the file itself (not a copy): an IIF import of ROWS transactions of two
//       lines, dated in the file's first fiscal year, through the import poster as one group
//       of writes, then recalculates the touched accounts as the import window does. Prints
//       "committed" right after the commit and "recalculated" at the end.
//   bench_crash_check verify COMPANY_FILE ROWS_BEFORE ROWS_ADDED
//       Opens the file with the program's own open code, lets the rebuild of marked year-start
//       balances finish, and compares every balance account's stored year-start balances and
//       cached balance with a fresh computation. Prints figure lines: stale_year_start,
//       stale_current, half_written (the transaction rows are neither all there nor all
//       absent), integrity_ok and messages (asked of the user while opening).
#include "BenchSupport.h"
#include "import/ImportFilePost.h"
#include "model/Globals.h"
#include "model/FiscalYearSplit.h"
#include "model/YearStartMarks.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <cstdio>

using Bench::figure;

namespace {

// Answers nothing on screen: prints what would be asked and presses the cancel button.
class PrintingPrompter : public Prompter {
public:
    int asked = 0;
    QString ask(const Request& request) override
    {
        ++asked;
        std::fprintf(stderr, "asked: %s %s\n", qPrintable(request.message), qPrintable(request.explanation));
        return {};
    }
};

int write(const QString& path, int rows)
{
    if (!Bench::openCompany(path))
        return 1;
    QString bank, expenseA, expenseB;
    {
        SQLite::Statement a(Db::conn(), "SELECT Name, Type FROM Accounts WHERE Type IN (0, 4) ORDER BY ID");
        while (a.executeStep()) {
            const QString name = Db::readText(a.getColumn(0));
            if (a.getColumn(1).getInt() == 0 && bank.isEmpty())
                bank = name;
            else if (a.getColumn(1).getInt() == 4 && expenseA.isEmpty())
                expenseA = name;
            else if (a.getColumn(1).getInt() == 4 && expenseB.isEmpty())
                expenseB = name;
        }
    }
    const QVector<qint64> years = FiscalYearSplit::listFiscalYears(false);
    if (bank.isEmpty() || expenseB.isEmpty() || years.size() < 2) {
        std::printf("the file needs a bank account, two expense accounts and two fiscal years\n");
        return 1;
    }
    QDateTime first, last;
    FiscalYearSplit::fiscalYearDateRange(years.first(), first, last);
    QByteArray iif = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n";
    for (int i = 0; i < rows; ++i) {
        const QDate d = first.date().addDays(i % 300);
        const QByteArray date = QByteArray::number(d.month()) + '/' + QByteArray::number(d.day()) + '/' +
                                QByteArray::number(d.year());
        const QByteArray amount = QByteArray::number(10 + i % 97) + ".25";
        iif += "TRNS\t" + date + '\t' + bank.toUtf8() + "\tKill Test\t-" + amount + "\t\n";
        iif += "SPL\t" + date + '\t' + (i % 2 ? expenseA : expenseB).toUtf8() + "\tKill Test\t" + amount + "\tline\n";
        iif += "ENDTRNS\n";
    }
    const ImportIIF::Result parsed = ImportIIF::parse(iif, ImportIIF::Mode::Transactions);
    const ImportFilePost::AccountIDs ids = ImportFilePost::resolveAccounts(ImportFilePost::accountUses(parsed));
    const ImportFilePost::Plan plan = ImportFilePost::planIIF(parsed, ids);
    std::printf("writing\n");
    std::fflush(stdout);
    ImportFilePost::Control control;
    const ImportFilePost::Outcome out = ImportFilePost::write(plan, control);
    if (!out.ok) {
        std::printf("failed: %s\n", qPrintable(out.error.message));
        return 1;
    }
    std::printf("committed\n");
    std::fflush(stdout);
    // As the import window does after its commit.
    const qint64 year = out.fiscalYears.size() == 1 ? out.fiscalYears.first() : -2;
    for (int i = 0; i < out.touched.size(); ++i)
        Globals::recalculateAccountBalance(out.touched.at(i), year, true);
    Globals::waitForBalanceWorkers(-1);
    std::printf("recalculated\n");
    std::fflush(stdout);
    return 0;
}

int verify(const QString& path, qint64 rowsBefore, qint64 rowsAdded)
{
    PrintingPrompter quiet;
    Prompter::install(&quiet);
    if (!App().loadCompanyFile(path, false, false)) {
        std::printf("open_failed 1 files\n");
        return 1;
    }
    // What a register or report does before it uses a year's opening balance: waits for the
    // rebuild of the marked accounts.
    QElapsedTimer waited;
    waited.start();
    while ((YearStartRefresh::isPending() || !YearStartMarks::read().isEmpty()) && waited.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    figure("rebuild_wait_ms", double(waited.elapsed()), "ms", 0);
    Globals::waitForBalanceWorkers(-1);

    int staleYearStart = 0, staleCurrent = 0;
    const FiscalYearSplit::YearStartBalanceSet fresh = FiscalYearSplit::computeAllYearStartBalances();
    SQLite::Statement stored(Db::conn(), "SELECT YearStartBalances, CurrentBalance FROM Accounts WHERE ID = ?");
    for (const auto& a : fresh.accounts) {
        stored.reset();
        stored.bind(1, static_cast<int64_t>(a.id));
        if (!stored.executeStep())
            continue;
        if (Db::readText(stored.getColumn(0)) != a.yearStartText) {
            ++staleYearStart;
            std::fprintf(stderr, "account %lld: year starts %s, fresh %s\n", static_cast<long long>(a.id),
                         qPrintable(Db::readText(stored.getColumn(0))), qPrintable(a.yearStartText));
        }
        const double current = stored.getColumn(1).getDouble();
        // 0 stands for "compute me": every reader computes it afresh.
        if (current != 0.0 && std::fabs(current - a.total) > 0.005)
            ++staleCurrent;
    }
    SQLite::Statement count(Db::conn(), "SELECT COUNT(*) FROM Transactions");
    count.executeStep();
    const qint64 rows = count.getColumn(0).getInt64();
    SQLite::Statement check(Db::conn(), "PRAGMA integrity_check");
    check.executeStep();
    const bool ok = Db::readText(check.getColumn(0)) == QLatin1String("ok");
    figure("stale_year_start", staleYearStart, "accounts", 0);
    figure("stale_current", staleCurrent, "accounts", 0);
    figure("half_written", rows == rowsBefore || rows == rowsBefore + rowsAdded ? 0 : 1, "files", 0);
    figure("rows_added", double(rows - rowsBefore), "rows", 0);
    figure("integrity_ok", ok ? 1 : 0, "files", 0);
    figure("messages", quiet.asked, "messages", 0);
    Prompter::install(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "write") == 0) {
        const auto app = Bench::startApp(argc, argv);
        return write(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (argc >= 5 && qstrcmp(argv[1], "verify") == 0) {
        const auto app = Bench::startApp(argc, argv);
        return verify(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toLongLong());
    }
    std::printf("usage: %s write COMPANY_FILE ROWS | verify COMPANY_FILE ROWS_BEFORE ROWS_ADDED\n", argv[0]);
    return 2;
}
