// A new default currency on a large company file, with the main window open on the largest
// bank account (its register and the sidebar shown, as when the user works). The company is
// in dollars, every row stored in them; euros (at 1.10) are added, and Set as Default on the
// currencies page makes them the default, then the dollar again, and so on: each change goes
// over the rows once and rewrites every one of them on a worker in one group of writes.
// Figures over the runs (median, lowest, highest):
//  - set_default: from the click until the change is stored;
//  - rebuilt: until the cached balances are rebuilt too (on a worker, the window showing the
//    figures it showed before meanwhile);
//  - plain_update: the limit, one plain UPDATE of every row's rate and its COMMIT, through a
//    connection of its own on a second copy of the file (run between the program's runs, so
//    both meet the same disk);
//  - stored_vs_plain: the program's time over the limit's, run by run;
//  - ui_longest_stall: the longest time the user-interface thread could not run, from the
//    click until the balances are rebuilt;
//  - peak_memory: the process's peak resident size over all the runs, beside its peak before
//    the first click (the file open in the main window, its figures shown);
// and whether the largest bank account's balance is the same money after every change.
//
//   taskset -c 0 bench_default_currency PATH [RUNS]      (default 4 runs; works on copies)
// On one processor, the program's worker, its window and the limit share it as the target
// asks (stored_vs_plain within 1.5, ui_longest_stall within 100 ms).
#include "BenchSupport.h"
#include "company/CompanySettingsWindow.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedBevelButton.h"
#include "mainwindow/MainWindow.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/CurrencyRates.h"
#include "model/Globals.h"
#include "platform/Db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdio>
#include <cstdlib>

using Bench::figure;

namespace {
const QString kDollar = QStringLiteral("CU-1111");
const QString kEuro = QStringLiteral("200000");
constexpr double kEuroRate = 1.10;

QString balanceOf(qint64 account)
{
    return AccountInfo(account).calculateBalance(0, {}, {}, {}, false, QString(), -1);
}

// The program at rest: no balances being worked out and no view in `windows` still reading
// the file. A click while a view reads makes the change wait for that read before it writes
// (a wait of up to seconds on a busy machine), and work left running shares the processor
// with the change; neither is part of the change.
bool waitForRebuild(quint64 runsBefore)
{
    return Bench::waitFor(
        [&] { return !BalanceRebuild::isPending() && BalanceRebuild::completedRuns() > runsBefore; }, 600000);
}

// The limit: every row's rate set by one plain statement and committed, on the second copy.
// The rate goes to what the program's change gives the rows (the dollar's in euros, then 1).
double plainUpdateMs(SQLite::Database& plain, double rate)
{
    QElapsedTimer t;
    t.start();
    plain.exec("BEGIN IMMEDIATE");
    SQLite::Statement up(plain, "UPDATE Transactions SET ExchangeRate = ?");
    up.bind(1, rate);
    up.exec();
    plain.exec("COMMIT");
    return double(t.nsecsElapsed()) / 1e6;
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
    const Bench::LargestAccount largest = Bench::largestBankAccount();
    if (largest.id == 0)
        return 1;

    Bench::addCurrency(kEuro, QStringLiteral("EUR"), kEuroRate, 2);
    if (!CurrencyRates::saveCurrencies()) {
        std::fprintf(stderr, "could not add the euro\n");
        return 1;
    }
    Bench::waitFor([] { return !BalanceRebuild::isPending(); }, 600000); // not measured
    const QString before = balanceOf(largest.id);

    // The main window on the largest bank account, as the user left it.
    MainWindow* main = Bench::mainWindowOn(largest.id);
    Bench::waitFor([] { return false; }, 2000);
    Globals::waitForBalanceWorkers();
    Bench::waitFor([] { return false; }, 500);

    CompanySettingsWindow::openSettingsEditor(0);
    QApplication::processEvents();
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    w->pages->setCurrentIndex(10);
    w->loadCurrencyList();
    QApplication::processEvents();
    Bench::settle({main, w});

    const double peakBefore = Bench::peakRssMb();
    const std::unique_ptr<Bench::StallSampler> sampler = Bench::StallSampler::fromEnvironment(40);
    std::vector<double> stored, rebuilt, limits, ratios, stalls;
    bool kept = true;
    for (int run = 0; run < runs; ++run) {
        const QString target = run % 2 == 0 ? kEuro : kDollar;
        for (int i = 0; i < w->currencyList->listCount(); ++i)
            if (w->currencyList->cellText(i, 0) == target)
                w->currencyList->setListIndex(i);
        QApplication::processEvents();

        Bench::StallProbe probe(10);
        const quint64 runsBefore = BalanceRebuild::completedRuns();
        probe.start();
        QElapsedTimer clock;
        clock.start();
        w->setDefaultCurrencyButton->click(); // returns once the change is stored
        const double storedMs = double(clock.nsecsElapsed()) / 1e6;
        const bool done = waitForRebuild(runsBefore);
        const double rebuiltMs = double(clock.nsecsElapsed()) / 1e6;
        const double stall = probe.stop();
        if (CurrencyRates::defaultCurrency() != target || !done) {
            std::fprintf(stderr, "the default currency was not changed\n");
            return 1;
        }
        kept = kept && balanceOf(largest.id) == before;
        // The views read the file again (not measured); the next run begins once they are done.
        Bench::settle({main, w});

        const double limitMs = plainUpdateMs(plain, target == kEuro ? 1.0 / kEuroRate : 1.0);
        stored.push_back(storedMs);
        rebuilt.push_back(rebuiltMs);
        limits.push_back(limitMs);
        ratios.push_back(limitMs > 0 ? storedMs / limitMs : 0);
        stalls.push_back(stall);
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr, "run %d: stored %.0f ms, rebuilt %.0f ms, plain %.0f ms, stall %.1f ms, peak %.0f MB\n",
                         run, storedMs, rebuiltMs, limitMs, stall, Bench::peakRssMb());
    }
    if (sampler)
        sampler->print();

    figure("transactions", double(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64()), "rows", 0);
    figure("runs", runs, "runs", 0);
    Bench::runFigures("set_default_stored", stored, "ms");
    Bench::runFigures("set_default_rebuilt", rebuilt, "ms");
    Bench::runFigures("plain_update_commit", limits, "ms");
    Bench::runFigures("stored_vs_plain", ratios, "x", "<= 1.5", 2);
    Bench::runFigures("ui_longest_stall", stalls, "ms", "<= 100 ms");
    figure("peak_memory_before_mb", peakBefore, "MB");
    figure("peak_memory_mb", Bench::peakRssMb(), "MB");
    figure("largest_bank_balance_kept", kept ? 1 : 0, "bool", 0);
    w->isFinished = true;
    w->close();
    main->close();
    Globals::waitForBalanceWorkers();
    return 0;
}
