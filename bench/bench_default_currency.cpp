// A new default currency on a large company file. The company is in dollars, every row
// stored in them; euros (at 1.10) are added and made the default with Set as Default on the
// currencies page, which looks the rows over and then rewrites them on a worker in one group.
// Figures: the time from the click until the change is stored, then until the cached
// balances are rebuilt, the longest time the user-interface thread could not run meanwhile,
// the look over the rows alone, the plain SQL update of every row's rate as a baseline, and
// whether the largest bank account's balance is the same money afterwards.
//
//   bench_default_currency PATH
#include "BenchSupport.h"
#include "company/CompanySettingsWindow.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedBevelButton.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/CurrencyRates.h"
#include "model/DefaultCurrencyChange.h"
#include "platform/Db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <cstdio>

using Bench::figure;

namespace {
const QString kEuro = QStringLiteral("200000");

QString balanceOf(qint64 account)
{
    return AccountInfo(account).calculateBalance(0, {}, {}, {}, false, QString(), -1);
}
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const Bench::LargestAccount largest = Bench::largestBankAccount();
    if (largest.id == 0)
        return 1;

    Bench::addCurrency(kEuro, QStringLiteral("EUR"), 1.10, 2);
    if (!CurrencyRates::saveCurrencies()) {
        std::fprintf(stderr, "could not add the euro\n");
        return 1;
    }
    Bench::waitFor([] { return !BalanceRebuild::isPending(); }, 600000); // not measured
    const QString before = balanceOf(largest.id);

    CompanySettingsWindow::openSettingsEditor(0);
    QApplication::processEvents();
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    w->pages->setCurrentIndex(10);
    w->loadCurrencyList();
    for (int i = 0; i < w->currencyList->listCount(); ++i)
        if (w->currencyList->cellText(i, 0) == kEuro)
            w->currencyList->setListIndex(i);
    QApplication::processEvents();

    Bench::StallProbe probe(10);
    const quint64 runsBefore = BalanceRebuild::completedRuns();
    probe.start();
    QElapsedTimer clock;
    clock.start();
    w->setDefaultCurrencyButton->click(); // returns once the change is stored
    const double storedMs = double(clock.nsecsElapsed()) / 1e6;
    const bool rebuilt = Bench::waitFor(
        [&] { return !BalanceRebuild::isPending() && BalanceRebuild::completedRuns() > runsBefore; }, 600000);
    const double rebuiltMs = double(clock.nsecsElapsed()) / 1e6;
    const double stall = probe.stop();
    if (CurrencyRates::defaultCurrency() != kEuro || !rebuilt) {
        std::fprintf(stderr, "the default currency was not changed\n");
        return 1;
    }

    // The look over the rows before the question, alone (back from euros to dollars).
    QElapsedTimer looking;
    looking.start();
    QString message, explanation;
    const std::optional<DefaultCurrencyChange::Change> back =
        DefaultCurrencyChange::prepare(QStringLiteral("CU-1111"), &message, &explanation);
    DefaultCurrencyChange::Risks risks;
    if (back)
        DefaultCurrencyChange::survey(*back, risks);
    const double surveyMs = double(looking.nsecsElapsed()) / 1e6;

    // Baseline: one plain statement that rewrites every row's rate, rolled back.
    QElapsedTimer plain;
    {
        Db::WriteGroup group;
        plain.start();
        Db::conn().exec("UPDATE Transactions SET ExchangeRate = ExchangeRate * 1.1");
    }
    const double plainMs = double(plain.nsecsElapsed()) / 1e6;

    figure("transactions", double(Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64()), "rows", 0);
    figure("set_default_stored_ms", storedMs, "ms");
    figure("survey_ms", surveyMs, "ms");
    figure("set_default_rebuilt_ms", rebuiltMs, "ms");
    figure("plain_update_ms", plainMs, "ms");
    figure("stored_vs_plain_ratio", plainMs > 0 ? storedMs / plainMs : 0, "x", 2);
    figure("ui_longest_stall_ms", stall, "ms");
    figure("largest_bank_balance_kept", balanceOf(largest.id) == before ? 1 : 0, "bool", 0);
    w->isFinished = true;
    w->close();
    return 0;
}
