// The pay window on a large company file: listing every Accounts Receivable item (Receive
// Payments) until the list is complete, then Pay Bills with every item checked and OK until the
// group of writes is committed, while a 10 ms probe timer measures how long the user-interface
// thread ever waits.
//
//   bench_paybills COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "bills/OpenItems.h"
#include "bills/PayBillsWindow.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "platform/Db.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstdio>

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
        figure("ui_stall_max_ms", probe.stop(), "ms");
        figure("receive_listed_rows", double(w->itemList->listCount()), "rows");
        w->close();
        delete w;
    }

    // The main window is open behind the pay window, as in use.
    App().hasOpenedMainWindow = true;
    MainWindow* mainWindow = MainWindow::instance();
    mainWindow->resize(1000, 650);
    mainWindow->show();
    mainWindow->reloadAccountList();
    {
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Globals::waitForBalanceWorkers(120000);

    {
        QPointer<PayBillsWindow> w = PayBillsWindow::instance();
        w->resize(705, 500);
        w->show();
        QElapsedTimer clock;
        clock.start();
        w->prepareForKind(6);
        const double ready = waitFor(w.data(), &PayBillsWindow::listReady, clock);
        figure("pay_list_ready_ms", ready, "ms");
        figure("pay_listed_rows", double(w->itemList->listCount()), "rows");
        // The paying account: the first bank account offered; its balance is read before the clock.
        const Bench::LargestAccount largest = Bench::largestBankAccount();
        const int index = w->accountCombo->findData(largest.id);
        w->accountCombo->setCurrentIndex(index >= 0 ? index : 0);
        QCoreApplication::processEvents();

        Bench::StallProbe probe(10);
        probe.start();
        clock.restart();
        w->selectAllCheckBox->setChecked(true);
        QElapsedTimer step;
        step.start();
        w->onSelectAllClicked();
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr, "check-all %.1f ms\n", step.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents(); // the user's second click comes in a later turn
        step.restart();
        w->onOkClicked();
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
            std::fprintf(stderr, "OK %.1f ms\n", step.nsecsElapsed() / 1e6);
        double paid = -1;
        if (w && w->isPaying()) {
            QEventLoop loop;
            QObject::connect(w.data(), &PayBillsWindow::payFinished, &loop, [&](bool ok) {
                paid = ok ? clock.nsecsElapsed() / 1e6 : -1;
                loop.quit();
            });
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        figure("pay_all_bills_ms", paid, "ms");
        figure("pay_ui_stall_max_ms", probe.stop(), "ms");
        // After paying: the main window reloads its views and the balances follow on the
        // worker; the window must keep answering meanwhile (and for a second after, when its
        // balance timer takes the new figures).
        probe.start();
        clock.restart();
        while (!Globals::waitForBalanceWorkers(5))
            QCoreApplication::processEvents();
        figure("balances_after_pay_ms", clock.nsecsElapsed() / 1e6, "ms");
        {
            QEventLoop loop;
            QTimer::singleShot(1500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        figure("after_pay_ui_stall_max_ms", probe.stop(), "ms");
        figure("payable_rows_left", double(rowsOfKind(6)), "rows");
    }
    Globals::waitForBalanceWorkers(120000);
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    return 0;
}
