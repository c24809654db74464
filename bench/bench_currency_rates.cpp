// Exchange rates on a large company file. The largest bank account's rows are given a second
// currency; then its rate is typed on the currencies page, one keystroke every 100 ms, and the
// field is left with Tab (the rate is stored then), while the user-interface thread also
// stores a setting every 100 ms. Figures: the time from leaving the field after the last
// keystroke until the stored year-start balances and balances are rebuilt, the longest
// time the user-interface thread could not run, how many rebuilds the ten keystrokes made,
// and how long counting what names a currency takes (on a worker) before it is removed.
//
//   bench_currency_rates PATH
#include "BenchSupport.h"
#include "app/CompanyFile.h"
#include "company/CompanySettingsWindow.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "model/BalanceRebuild.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QKeyEvent>
#include <cstdio>

using Bench::figure;

namespace {
// Notes when the removal question comes and answers "Cancel" (nothing is removed).
class TimingPrompter : public Prompter {
public:
    QElapsedTimer* clock = nullptr;
    double askedAtMs = -1;
    QString ask(const Request& request) override
    {
        if (clock && askedAtMs < 0)
            askedAtMs = double(clock->nsecsElapsed()) / 1e6;
        return request.buttons.isEmpty() ? QString() : request.buttons.last();
    }
};

const QString kSecond = QStringLiteral("555555");

// Waits (running the event loop) until `done` or `limitMs` passed; false on time-out.
bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    TimingPrompter prompter;
    Prompter::install(&prompter);

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const Bench::LargestAccount largest = Bench::largestBankAccount();
    if (largest.id == 0)
        return 1;

    // A second currency, its rate typed by hand, named by the largest bank account's rows.
    Bench::addCurrency(kSecond, QStringLiteral("None"), 2.0, 1);
    const bool prepared = Db::runWrite([&] {
        SQLite::Statement up(Db::conn(),
                             "UPDATE Transactions SET Currency = ?, ExchangeRate = 0 WHERE AccountTo = ? OR AccountFrom = ?");
        Db::bindText(up, 1, kSecond);
        up.bind(2, static_cast<int64_t>(largest.id));
        up.bind(3, static_cast<int64_t>(largest.id));
        up.exec();
    }, false);
    if (!prepared || !CurrencyRates::saveCurrencies()) {
        std::fprintf(stderr, "could not give the rows a second currency\n");
        return 1;
    }
    // The rebuild of that change is not measured.
    waitFor([] { return !BalanceRebuild::isPending(); }, 600000);

    CompanySettingsWindow::openSettingsEditor(0);
    QApplication::processEvents();
    CompanySettingsWindow* w = CompanySettingsWindow::existing();
    w->pages->setCurrentIndex(10);
    w->loadCurrencyList();
    int row = -1;
    for (int i = 0; i < w->currencyList->listCount(); ++i)
        if (w->currencyList->cellText(i, 0) == kSecond)
            row = i;
    w->currencyList->setListIndex(row);
    QApplication::processEvents();
    if (row < 0 || !w->exchangeRateField->isEnabled()) {
        std::fprintf(stderr, "the rate field of the second currency cannot be typed in\n");
        return 1;
    }
    w->activateWindow();
    w->exchangeRateField->setFocus();
    w->exchangeRateField->selectAll();

    // The user-interface thread stores a setting every 100 ms while the rate is typed and the
    // balances are rebuilt.
    qint64 stores = 0;
    Bench::StallProbe probe(10);
    QTimer storer;
    storer.setInterval(100);
    QObject::connect(&storer, &QTimer::timeout, [&stores] {
        Globals::saveCompanySetting(QStringLiteral("BenchCurrencyProbe"), qint64(++stores));
    });
    const quint64 runsBefore = BalanceRebuild::completedRuns();
    probe.start();
    storer.start();
    const QString typed = QStringLiteral("3.14159265"); // ten keystrokes
    for (const QChar c : typed) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w->exchangeRateField;
        const int key = c == QLatin1Char('.') ? int(Qt::Key_Period) : int(Qt::Key_0) + c.digitValue();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        waitFor([] { return false; }, 100);
    }
    // The rate is stored when the field is left: Tab, as the user goes on to the next control.
    QElapsedTimer sinceLast;
    sinceLast.start();
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w->exchangeRateField;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
    const bool rebuilt = waitFor([&] { return !BalanceRebuild::isPending() && BalanceRebuild::completedRuns() > runsBefore; },
                                 600000);
    const double rebuiltMs = double(sinceLast.nsecsElapsed()) / 1e6;
    storer.stop();
    const double stall = probe.stop();
    const quint64 rebuilds = BalanceRebuild::completedRuns() - runsBefore;
    const bool rateStored =
        qAbs(CurrencyRates::currentExchangeRate(kSecond) - ValueText::readNumber(typed)) < 1e-4;

    // Remove Currency: the rows naming it are counted on a worker before the question.
    QElapsedTimer removal;
    prompter.clock = &removal;
    Bench::StallProbe removalProbe(10);
    removalProbe.start();
    removal.start();
    w->onRemoveCurrencyClicked();
    const double removeCallMs = double(removal.nsecsElapsed()) / 1e6;
    const bool asked = waitFor([&] { return prompter.askedAtMs >= 0; }, 600000);
    const double removalStall = removalProbe.stop();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    figure("account_rows", double(largest.rows), "rows");
    figure("balances_rebuilt_ms", rebuilt ? rebuiltMs : -1, "ms");
    figure("ui_max_stall_ms", stall, "ms");
    figure("settings_stored_while_typing", double(stores), "stores", 0);
    figure("rebuilds_for_10_keystrokes", double(rebuilds), "runs", 0);
    figure("rate_stored", rateStored ? 1 : 0, "bool", 0);
    figure("remove_currency_count_ms", asked ? prompter.askedAtMs : -1, "ms");
    figure("remove_currency_call_ms", removeCallMs, "ms");
    figure("remove_currency_ui_max_stall_ms", removalStall, "ms");
    Prompter::install(nullptr);
    // The removal's count and the balance workers may still be reading: the file is closed as
    // the program closes it, after them (closing it under an unfinished statement fails).
    CompanyFile::closeConnection();
    return rebuilt && asked && rateStored ? 0 : 1;
}
