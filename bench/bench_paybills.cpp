// The pay window on a large company file: listing every Accounts Receivable item (Receive
// Payments) until the list is complete, then (five times, on a fresh copy each) Pay Bills:
// opening it until its list is complete, Select All, and OK until the group of writes is
// committed, while a 5 ms probe timer measures how long the user-interface thread waits in
// each step.
//
//   bench_paybills COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "app/CompanyFile.h"
#include "bills/OpenItems.h"
#include "bills/PayBillsWindow.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "platform/ConnectionLocks.h"
#include "platform/Db.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <cstdio>
#include <thread>

using Bench::figure;

namespace {
qint64 rowsOfKind(int kind)
{
    SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Transactions WHERE AccountTo IN (SELECT ID FROM Accounts "
                                    "WHERE Type = ?) OR AccountFrom IN (SELECT ID FROM Accounts WHERE Type = ?)");
    q.bind(1, kind);
    q.bind(2, kind);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

// Waits for the window's signal (at most two minutes); returns the elapsed ms.
template <class Signal>
double waitFor(PayBillsWindow* w, Signal signal, QElapsedTimer& clock)
{
    QEventLoop loop;
    double ms = -1;
    const auto c = QObject::connect(w, signal, &loop, [&] {
        ms = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return ms;
}
// With QM_BENCH_TRACE set: the memory held now and at the peak so far, after `step`.
std::atomic<const char*> g_step{"start"};
void trace(const char* step)
{
    if (qEnvironmentVariableIsSet("QM_BENCH_TRACE")) {
        const struct mallinfo2 heap = mallinfo2();
        std::fprintf(stderr, "%s: %.0f MB held (%.1f MB of it in use on the heap), %.0f MB at the peak\n", step,
                     Bench::rssMb(), (heap.uordblks + heap.hblkhd) / 1048576.0, Bench::peakRssMb());
    }
    g_step = step;
}
// Runs the event loop for `ms`.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    if (app->findOrCreateReceivablePayable(5) <= 0)
        return 1;
    trace("file open");
    std::thread([] {
        double peak = 0;
        if (!qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            return;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const double now = Bench::rssMb();
            if (now > peak + 4) {
                peak = now;
                std::fprintf(stderr, "  new peak %.0f MB after %s\n", now, g_step.load());
            }
        }
    }).detach();
    figure("receivable_rows", double(rowsOfKind(5)), "rows");
    {
        // The plain query the listing is built on: every receivable row, read to its end.
        QElapsedTimer t;
        t.start();
        SQLite::Statement accounts(Db::conn(), "SELECT ID FROM Accounts WHERE Type = 5");
        SQLite::Statement q(Db::conn(), "SELECT ID, TransactionAttachedTo, DateCreated, Payee, AccountTo, AccountFrom, "
                                        "CheckNumber, Memo, Amount, Currency, ExchangeRate, FiscalYear "
                                        "FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?");
        qint64 n = 0;
        while (accounts.executeStep()) {
            q.reset();
            q.bind(1, accounts.getColumn(0).getInt64());
            q.bind(2, accounts.getColumn(0).getInt64());
            while (q.executeStep())
                n += q.getColumn(0).getInt64() > 0 ? 1 : 0;
        }
        figure("receive_plain_query_ms", t.nsecsElapsed() / 1e6, "ms");
        if (n < 0)
            return 1;
    }
    {
        // The worker's part alone: reading and ordering the open items.
        QElapsedTimer t;
        t.start();
        const qint64 n = OpenItems::list(5).size();
        figure("receive_items_read_ms", t.nsecsElapsed() / 1e6, "ms");
        trace("receivable items read");
        if (n < 0)
            return 1;
    }
    figure("payable_rows", double(rowsOfKind(6)), "rows");

    {
        QPointer<PayBillsWindow> w = PayBillsWindow::instance();
        w->resize(705, 500);
        w->show();
        QCoreApplication::processEvents();
        Bench::StallProbe probe(10);
        QElapsedTimer clock;
        probe.start();
        clock.start();
        w->prepareForKind(5);
        const double ready = waitFor(w.data(), &PayBillsWindow::listReady, clock);
        figure("receive_list_ready_ms", ready, "ms");
        trace("receive list ready");
        figure("ui_stall_max_ms", probe.stop(), "ms");
        figure("receive_listed_rows", double(w->itemList->listCount()), "rows");
        w->close();
        delete w;
    }

    // Five times on a fresh copy each: the main window open behind the pay window, as in use;
    // Pay Bills opened until its list is complete, Select All, then OK until the group of
    // writes is committed. The stall of each step (opening, Select All, OK) is measured
    // apart; the medians are printed, and the worst run of each stall.
    struct PayRun {
        double listReady = -1, openStall = -1, selectAllStall = -1, okStall = -1, paid = -1, balances = -1,
               afterStall = -1, listed = 0, left = 0;
    };
    std::vector<PayRun> runs;
    for (int run = 0; run < 5; ++run) {
        Globals::waitForBalanceWorkers(120000);
        Db::waitForWorkers();
        const Bench::CompanyCopy payCopy(QString::fromLocal8Bit(argv[1]));
        if (!payCopy.ok() || !Bench::openCompany(payCopy.path()))
            return 1;
        PayRun r;
        App().hasOpenedMainWindow = true;
        MainWindow* mainWindow = MainWindow::instance();
        mainWindow->resize(1000, 650);
        mainWindow->show();
        mainWindow->reloadAccountList();
        settle(2000);
        Globals::waitForBalanceWorkers(120000);
        trace("main window open");

        QPointer<PayBillsWindow> w = PayBillsWindow::instance();
        w->resize(705, 500);
        w->show();
        // QM_BENCH_SAMPLE: each stall of the run printed with the stack it was found in (its
        // value, when a number, is the shortest stall in ms; 40 otherwise).
        Bench::StallSampler::dumpArmed = false; // the threads are dumped for a stall after OK
        const std::unique_ptr<Bench::StallSampler> sampler = Bench::StallSampler::fromEnvironment(40);
        Bench::StallProbe probe(5);
        QElapsedTimer clock;
        probe.start();
        clock.start();
        w->prepareForKind(6);
        r.listReady = waitFor(w.data(), &PayBillsWindow::listReady, clock);
        trace("pay list ready");
        // the list placed and painted
        settle(200);
        r.openStall = probe.stop();
        r.listed = double(w->itemList->listCount());
        // The paying account: the largest bank account.
        const Bench::LargestAccount largest = Bench::largestBankAccount();
        const int index = w->accountCombo->findData(largest.id);
        w->accountCombo->setCurrentIndex(index >= 0 ? index : 0);
        QCoreApplication::processEvents();

        // Select All, until every check cell shows it.
        probe.start();
        w->selectAllCheckBox->setChecked(true);
        w->onSelectAllClicked();
        settle(500);
        r.selectAllStall = probe.stop();

        probe.start();
        clock.restart();
        Bench::StallSampler::dumpArmed = true;
        trace("ok pressed");
        w->onOkClicked();
        if (w && w->isPaying()) {
            QEventLoop loop;
            QObject::connect(w.data(), &PayBillsWindow::payFinished, &loop, [&](bool ok) {
                r.paid = ok ? clock.nsecsElapsed() / 1e6 : -1;
                loop.quit();
            });
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // the window closes and the main window takes the change
        settle(300);
        r.okStall = probe.stop();
        trace("pay finished");
        // After paying: the balances follow on the worker; the window must keep answering
        // meanwhile (and for a second after, when its balance timer takes the new figures).
        probe.start();
        clock.restart();
        while (!Globals::waitForBalanceWorkers(5))
            QCoreApplication::processEvents();
        r.balances = clock.nsecsElapsed() / 1e6;
        settle(1500);
        r.afterStall = probe.stop();
        r.left = double(rowsOfKind(6));
        trace("paid");
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr, "pay run %d: ready %.0f, open stall %.1f, select-all stall %.1f, OK stall %.1f, paid %.0f ms\n",
                         run, r.listReady, r.openStall, r.selectAllStall, r.okStall, r.paid);
        runs.push_back(r);
        if (sampler)
            sampler->print();
        CompanyFile::closeAllWindows();
        Globals::waitForBalanceWorkers(120000);
        Db::waitForWorkers();
        app->companyDb.reset();
        settle(500); // what goes with the windows a part at a time
        trace("file closed");
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            figure("held_after_pay_run_mb", Bench::rssMb(), "MB");
    }
    auto valuesOf = [&runs](double PayRun::*field) {
        std::vector<double> v;
        for (const PayRun& r : runs)
            v.push_back(r.*field);
        return v;
    };
    auto medianOf = [&valuesOf](double PayRun::*field) { return Bench::median(valuesOf(field)); };
    // The times with their lowest and highest run beside the median.
    Bench::runFigures("pay_list_ready", valuesOf(&PayRun::listReady), "ms");
    figure("pay_listed_rows", medianOf(&PayRun::listed), "rows");
    figure("pay_open_ui_stall_ms", medianOf(&PayRun::openStall), "ms", "<= 50 ms");
    figure("pay_select_all_ui_stall_ms", medianOf(&PayRun::selectAllStall), "ms", "<= 50 ms");
    Bench::runFigures("pay_all_bills", valuesOf(&PayRun::paid), "ms");
    figure("pay_ok_ui_stall_ms", medianOf(&PayRun::okStall), "ms", "<= 50 ms");
    Bench::runFigures("balances_after_pay", valuesOf(&PayRun::balances), "ms");
    figure("after_pay_ui_stall_max_ms", medianOf(&PayRun::afterStall), "ms");
    figure("payable_rows_left", medianOf(&PayRun::left), "rows");
    // The stalls' worst run: the targets hold for every run, not only the median.
    auto maxOf = [&runs](double PayRun::*field) {
        double most = 0;
        for (const PayRun& r : runs)
            most = std::max(most, r.*field);
        return most;
    };
    figure("pay_open_ui_stall_worst_ms", maxOf(&PayRun::openStall), "ms", "<= 50 ms");
    figure("pay_select_all_ui_stall_worst_ms", maxOf(&PayRun::selectAllStall), "ms", "<= 50 ms");
    figure("pay_ok_ui_stall_worst_ms", maxOf(&PayRun::okStall), "ms", "<= 50 ms");
    figure("after_pay_ui_stall_worst_ms", maxOf(&PayRun::afterStall), "ms");
    // And their best run, so the figures read as a range over the runs.
    auto minOf = [&runs](double PayRun::*field) {
        double least = runs.empty() ? 0 : runs.front().*field;
        for (const PayRun& r : runs)
            least = std::min(least, r.*field);
        return least;
    };
    figure("pay_open_ui_stall_best_ms", minOf(&PayRun::openStall), "ms");
    figure("pay_select_all_ui_stall_best_ms", minOf(&PayRun::selectAllStall), "ms");
    figure("pay_ok_ui_stall_best_ms", minOf(&PayRun::okStall), "ms");
    figure("after_pay_ui_stall_best_ms", minOf(&PayRun::afterStall), "ms");
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    // How often the window's thread found the connection taken, and a worker let it go first.
    figure("window_waits_for_connection", double(ConnectionLocks::windowWaits()), "times", 0);
    figure("worker_gave_way", double(ConnectionLocks::givenWays()), "times", 0);
    return 0;
}
