// One save in a large account with the main window shown (offscreen): the row is written
// through the transaction writer in one group, then the window's own after-save path runs
// (the broadcast to the registers, the recalculation of both accounts, the views' reload).
// A 10 ms probe timer measures how long the user-interface thread ever waits from the save
// until the sidebar shows the account's new balance, and that time itself. Done in the
// largest bank account and in an account of about 1,000 rows, five times each alternately.
// Before, the duplicate check-number lookup that a save of a check row makes.
//
//   bench_save_stall COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionWriter.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdio>

using Bench::figure;

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 sidebarRow(SidebarView* list, qint64 id)
{
    for (qint64 r = 0; r < list->listCount(); ++r)
        if (list->rowTag(r).toString().isEmpty() && SidebarTag::toNumber(list->cellTag(r, 0)) == id)
            return r;
    return -1;
}

// An expense account to pay from the account.
qint64 partnerAccount()
{
    SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE Type = 4 ORDER BY ID LIMIT 1");
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

struct Measure {
    double stallMs = -1;
    double shownMs = -1;
};

// One save of `amount` out of `account` (a bank account shown in the sidebar).
Measure saveOnce(MainWindow* w, qint64 account, qint64 partner, double amount)
{
    SidebarView* list = w->sidebar;
    const qint64 row = sidebarRow(list, account);
    const double before = ValueText::readNumber(list->balanceTexts.value(int(row)));
    Measure m;
    Bench::StallProbe probe(10);
    QElapsedTimer clock;
    probe.start();
    clock.start();
    QVector<qint64> touched;
    qint64 id = 0;
    const bool ok = Db::runWrite([&] {
        TransactionWriter writer;
        TransactionLine line;
        line.AccountFrom = account;
        line.AccountTo = partner;
        line.Amount = amount;
        line.DateCreated = QDateTime::currentDateTime();
        line.Memo = QStringLiteral("bench save");
        id = writer.writeLine(line);
        touched = writer.touchedAccounts();
    });
    if (!ok)
        return m;
    // The transaction window's after-save path.
    Globals::broadcastTransaction(id);
    const qint64 year = FiscalYearSplit::fiscalYearOfTransaction(id);
    for (int i = 0; i < touched.size(); ++i)
        Globals::recalculateAccountBalance(touched.at(i), year, i != touched.size() - 1);
    // Until the sidebar shows the new balance (as a figure, not the last one greyed).
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString text = list->balanceTexts.value(int(row));
        if (!list->isBalanceComputing(account) && std::abs(ValueText::readNumber(text) - (before - amount)) < 0.005) {
            m.shownMs = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    m.stallMs = probe.stop();
    Globals::waitForBalanceWorkers(30000);
    settle(300); // the register's and the totals' loads end
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    Preferences::resetToDefaults();
    Preferences::checkForUpdatesAutomatically = false;
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const Bench::LargestAccount largest = Bench::largestBankAccount();
    const qint64 partner = partnerAccount();
    // The balance account whose row count is nearest 1,000.
    qint64 small = 0, smallRows = 0;
    {
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE Type NOT IN (3, 4) AND ID != ?");
        q.bind(1, static_cast<int64_t>(largest.id));
        SQLite::Statement n(Db::conn(), "SELECT (SELECT COUNT(*) FROM Transactions WHERE AccountTo = ?1) + "
                                        "(SELECT COUNT(*) FROM Transactions WHERE AccountFrom = ?1)");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(0).getInt64();
            n.reset();
            n.bind(1, static_cast<int64_t>(id));
            const qint64 rows = n.executeStep() ? n.getColumn(0).getInt64() : 0;
            if (small == 0 || std::llabs(rows - 1000) < std::llabs(smallRows - 1000)) {
                small = id;
                smallRows = rows;
            }
        }
    }
    if (largest.id == 0 || partner == 0 || small == 0) {
        std::printf("no accounts to save in\n");
        return 1;
    }
    figure("largest_account_rows", double(largest.rows), "rows", 0);
    figure("small_account_rows", double(smallRows), "rows", 0);

    // The duplicate check-number lookup a save of a check row makes (a number not used yet, so
    // nothing is asked): five times, the median.
    {
        qint64 unused = 1;
        SQLite::Statement q(Db::conn(), "SELECT MAX(CheckNumber) FROM Transactions");
        if (q.executeStep())
            unused = q.getColumn(0).getInt64() + 1;
        std::vector<double> lookups;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            Globals::confirmCheckNumber(unused, largest.id, qint64(-1));
            lookups.push_back(t.nsecsElapsed() / 1e6);
        }
        figure("check_number_lookup_ms", Bench::median(lookups), "ms", "<= 5 ms");
        // The same statement reading the whole table, as it did before the index.
        QElapsedTimer t;
        t.start();
        SQLite::Statement scan(Db::conn(), "SELECT AccountTo, AccountFrom, Amount, ID FROM Transactions NOT INDEXED "
                                           "WHERE CheckNumber = ?");
        scan.bind(1, static_cast<int64_t>(unused));
        while (scan.executeStep()) {
        }
        figure("check_number_scan_ms", t.nsecsElapsed() / 1e6, "ms");
    }

    App().hasOpenedMainWindow = true;
    MainWindow* w = MainWindow::instance();
    w->resize(1000, 650);
    w->show();
    w->reloadAccountList();
    settle(2000);
    Globals::waitForBalanceWorkers();
    settle(500);

    std::vector<double> bigStall, bigShown, smallStall, smallShown;
    for (int run = 0; run < 5; ++run) {
        for (const bool big : {true, false}) {
            const qint64 account = big ? largest.id : small;
            w->sidebar->selectAccountRow(account); // its register shown, as when the user saves in it
            settle(1500);
            Globals::waitForBalanceWorkers();
            w->sidebar->refreshBalanceTexts();
            const Measure m = saveOnce(w, account, partner, 12.34 + run);
            (big ? bigStall : smallStall).push_back(m.stallMs);
            (big ? bigShown : smallShown).push_back(m.shownMs);
            if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
                std::fprintf(stderr, "%s run %d: stall %.1f ms, shown %.1f ms\n", big ? "largest" : "small", run,
                             m.stallMs, m.shownMs);
        }
    }
    figure("largest_save_ui_stall_ms", Bench::median(bigStall), "ms", "<= 50 ms");
    figure("largest_save_balance_shown_ms", Bench::median(bigShown), "ms", "<= 2000 ms");
    figure("small_save_ui_stall_ms", Bench::median(smallStall), "ms");
    figure("small_save_balance_shown_ms", Bench::median(smallShown), "ms");
    w->close();
    Globals::waitForBalanceWorkers();
    return 0;
}
