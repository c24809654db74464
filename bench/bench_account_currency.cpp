// An account saved in another currency on a large company file of an earlier version: every row
// is stored without a currency (Currency and ExchangeRate NULL) and the accounts name none, so
// every row of the largest bank account is read in the default currency. Euros (at 1.25) are
// added; the bank is then saved in euros in the account window (its question answered with
// Save), which gives the bank's rows the dollars they were read in. The whole save runs on a
// worker as one long group of writes behind the wait window, the user-interface thread free.
// Before each run the bank and its rows are put back as the earlier file had them (not
// measured). Figures over the runs (median, lowest, highest):
//  - has_rows: the window's look whether the bank has rows, before it asks;
//  - window_save: from the click on OK until the window has stored the account and closed (the
//    rows given their currency, the bank's balances computed again, the sub-accounts'
//    association: one group of writes on a worker);
//  - window_save_ui_stall: the longest time the user-interface thread had no turn of its event
//    loop from the click until a second after the window closed (what the save's announcements
//    start in the main window, open on the bank's register, included): how long the program
//    can take no input or paint;
//  - window_save_rows_with_currency and its _ui_stall: the same save when the rows carry their
//    currency already (nothing to give them: what the save costs without the rows' part);
//  - keep_rows_worth: the rows given their currency alone, in a group of its own;
//  - plain_update: the limit, one plain UPDATE of the same rows' Currency and ExchangeRate and
//    its COMMIT, through a connection of its own on a second copy of the file (run between the
//    program's runs, so both meet the same disk);
//  - save_vs_plain, worth_vs_plain: window_save and keep_rows_worth over plain_update, run by
//    run;
// and whether every account's balance is the same money in dollars after every save (the
// bank's own moves with its opening balance only).
//
//   bench_account_currency PATH [RUNS]      (default 4 runs; works on copies)
#include "BenchSupport.h"
#include "TestSupport.h"

#include "accounts/AccountWindow.h"
#include "controls/LocalizedPushButton.h"
#include "mainwindow/MainWindow.h"
#include "register/RegisterView.h"
#include "model/AccountCurrencyChange.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/CurrencyRates.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using Bench::figure;

namespace {
const QString kEuro = QStringLiteral("200000");
constexpr double kEuroRate = 1.25;

// Answers every question with its first button (the window's Save) and counts them.
class SavingPrompter : public Prompter {
public:
    int asked = 0;
    QString ask(const Request& request) override
    {
        ++asked;
        return request.buttons.value(0);
    }
};

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The rows of the account as an earlier file stores them (not measured).
void forgetCurrencies(SQLite::Database& db, qint64 account)
{
    SQLite::Statement up(db, "UPDATE Transactions SET Currency = NULL, ExchangeRate = NULL "
                             "WHERE AccountFrom = ?1 OR AccountTo = ?1");
    up.bind(1, static_cast<int64_t>(account));
    db.exec("BEGIN IMMEDIATE");
    up.exec();
    db.exec("COMMIT");
}

// The account and its rows as an earlier file stores them, its balances computed for that
// (not measured).
void asEarlierFile(qint64 account)
{
    Db::conn().exec("UPDATE Accounts SET Currency = NULL WHERE ID = " + std::to_string(account));
    forgetCurrencies(Db::conn(), account);
    AccountInfo(account).calculateBalance(0, {}, {}, {}, false, QString(), -2);
}

// Every balance account's balance in dollars, to the cent.
std::map<qint64, long long> balancesInDollars()
{
    std::map<qint64, long long> cents;
    std::vector<qint64> ids;
    {
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE Type IN (0, 1, 2, 7, 8)");
        while (q.executeStep())
            ids.push_back(q.getColumn(0).getInt64());
    }
    for (qint64 id : ids)
        cents[id] = std::llround(100 * ValueText::readNumber(AccountInfo(id).calculateBalance(
                                             0, {}, {}, {}, false, CurrencyRates::defaultCurrency(), -1)));
    return cents;
}

double plainUpdateMs(SQLite::Database& plain, qint64 account)
{
    QElapsedTimer t;
    t.start();
    plain.exec("BEGIN IMMEDIATE");
    SQLite::Statement up(plain, "UPDATE Transactions SET Currency = 'CU-1111', ExchangeRate = 1 "
                                "WHERE (AccountFrom = ?1 OR AccountTo = ?1) AND Currency IS NULL");
    up.bind(1, static_cast<int64_t>(account));
    up.exec();
    plain.exec("COMMIT");
    return msSince(t);
}

struct WindowSave {
    double ms = -1;    // until the window closed; -1 when it did not
    double stall = 0;  // the user-interface thread's longest gap, up to a second after
};

// Saves the account in the window with `currency` chosen, once the main window is idle.
WindowSave windowSave(const QWidget* main, qint64 account, const QString& currency)
{
    Bench::settle({main});
    QPointer<AccountWindow> w = TestEnv::shownAccountWindowIn(account, currency);
    Bench::waitFor([] { return false; }, 100);
    WindowSave save;
    Bench::StallProbe probe(10);
    probe.start();
    QElapsedTimer t;
    t.start();
    w->okButton()->click();
    const double ms = msSince(t);
    Bench::waitFor([] { return false; }, 1000);
    save.stall = probe.stop();
    if (w && w->isVisible()) {
        w->close();
        return save;
    }
    save.ms = ms;
    return save;
}
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH [RUNS]"))
        return 2;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const auto app = Bench::startApp(argc, argv);
    const Bench::CompanyAndPlainCopy files(QString::fromLocal8Bit(argv[1]));
    if (!files.ok())
        return 1;
    SQLite::Database& plain = files.plain();
    SavingPrompter prompter;
    Prompter::install(&prompter);

    // An earlier file: no row and no account names a currency (not measured).
    for (SQLite::Database* db : {&Db::conn(), &plain}) {
        db->exec("BEGIN IMMEDIATE");
        db->exec("UPDATE Transactions SET Currency = NULL, ExchangeRate = NULL");
        db->exec("UPDATE Accounts SET Currency = NULL");
        db->exec("COMMIT");
    }
    const Bench::LargestAccount largest = Bench::largestBankAccount();
    if (largest.id == 0)
        return 1;
    Bench::addCurrency(kEuro, QStringLiteral("EUR"), kEuroRate, 2);
    if (!CurrencyRates::saveCurrencies()) {
        std::fprintf(stderr, "could not add the euro\n");
        return 1;
    }
    Bench::waitFor([] { return !BalanceRebuild::isPending(); }, 600000);
    Globals::waitForBalanceWorkers();
    // The main window on the largest bank account, as the user left it before editing it.
    MainWindow* main = Bench::mainWindowOn(largest.id);
    Bench::settle({main});
    if (main->registerView->viewedAccountID != largest.id) {
        std::fprintf(stderr, "the main window does not show the bank's register\n");
        return 1;
    }
    const double opening = Db::conn()
                               .execAndGet("SELECT StartingBalance FROM Accounts WHERE ID = " + std::to_string(largest.id))
                               .getDouble();
    std::map<qint64, long long> before = balancesInDollars();

    std::vector<double> hasRows, saves, stalls, savesWithCurrency, stallsWithCurrency, worths, limits, ratios,
        saveRatios;
    bool kept = true;
    qint64 stamped = 0;
    for (int run = 0; run < runs; ++run) {
        // Through the window: the bank, kept in no currency, saved in euros.
        asEarlierFile(largest.id);
        const WindowSave save = windowSave(main, largest.id, kEuro);
        if (save.ms < 0) {
            std::fprintf(stderr, "the account was not saved\n");
            return 1;
        }
        saves.push_back(save.ms);
        stalls.push_back(save.stall);
        stamped += Db::conn()
                       .execAndGet("SELECT COUNT(*) FROM Transactions WHERE Currency IS NOT NULL AND (AccountFrom = "
                                   + std::to_string(largest.id) + " OR AccountTo = " + std::to_string(largest.id) + ")")
                       .getInt64();
        Globals::waitForBalanceWorkers();
        std::map<qint64, long long> after = balancesInDollars();
        // The bank's own figure moves by its opening balance read in euros.
        after[largest.id] -= std::llround(100 * opening * (kEuroRate - 1));
        for (const auto& [id, cents] : after)
            if (std::llabs(cents - before[id]) > 1) {
                kept = false;
                std::fprintf(stderr, "account %lld: %lld -> %lld cents\n", static_cast<long long>(id), before[id],
                             cents);
            }

        // The same save when every row carries its currency already: nothing to give.
        Db::conn().exec("UPDATE Accounts SET Currency = NULL WHERE ID = " + std::to_string(largest.id));
        AccountInfo(largest.id).calculateBalance(0, {}, {}, {}, false, QString(), -2);
        const WindowSave kept = windowSave(main, largest.id, kEuro);
        if (kept.ms < 0)
            return 1;
        savesWithCurrency.push_back(kept.ms);
        stallsWithCurrency.push_back(kept.stall);

        // The look and the rows alone.
        asEarlierFile(largest.id);
        QElapsedTimer t;
        t.start();
        if (!AccountCurrencyChange::hasRows(largest.id))
            return 1;
        hasRows.push_back(msSince(t));
        t.restart();
        const bool ok = Db::runWrite([&] { AccountCurrencyChange::keepRowsWorth(largest.id, QString(), kEuro); });
        const double worthMs = msSince(t);
        if (!ok)
            return 1;
        forgetCurrencies(plain, largest.id);
        const double limitMs = plainUpdateMs(plain, largest.id);
        worths.push_back(worthMs);
        limits.push_back(limitMs);
        ratios.push_back(limitMs > 0 ? worthMs / limitMs : 0);
        saveRatios.push_back(limitMs > 0 ? save.ms / limitMs : 0);
    }

    figure("transactions", double(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64()), "rows", 0);
    figure("bank_rows", double(largest.rows), "rows", 0);
    figure("runs", runs, "runs", 0);
    figure("questions_asked", prompter.asked, "count", 0);
    figure("rows_given_currency_per_run", runs > 0 ? double(stamped) / runs : 0, "rows", 0);
    Bench::runFigures("has_rows", hasRows, "ms", nullptr, 3);
    Bench::runFigures("window_save", saves, "ms");
    Bench::runFigures("window_save_ui_stall", stalls, "ms", "<= 100 ms");
    Bench::runFigures("window_save_rows_with_currency", savesWithCurrency, "ms");
    Bench::runFigures("window_save_rows_with_currency_ui_stall", stallsWithCurrency, "ms", "<= 100 ms");
    Bench::runFigures("keep_rows_worth", worths, "ms");
    Bench::runFigures("plain_update_commit", limits, "ms");
    Bench::runFigures("save_vs_plain", saveRatios, "x", nullptr, 2);
    Bench::runFigures("worth_vs_plain", ratios, "x", nullptr, 2);
    figure("other_balances_kept", kept ? 1 : 0, "bool", 0);
    Prompter::install(nullptr);
    main->close();
    Globals::waitForBalanceWorkers();
    return 0;
}
