// The recurring reminder on a large company file: 200 recurring items are added, 50 of them
// daily and two years behind (about 36,500 due occurrences). Measured: the showing scan until
// every occurrence is listed in the reminder window and sorted (and the longest stall of the
// user-interface thread meanwhile), a second showing scan with
// the window still open (every occurrence already listed), and Create of every row until the
// group is committed and the main window's recurring pane is refilled.
//
//   bench_recurring COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"
#include "recurring/RecurringScan.h"
#include "recurring/RecurringWindows.h"
#include "recurring/RecurringReminderWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using Bench::figure;

namespace {

qint64 firstAccountOfType(int type)
{
    SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE Type = ? ORDER BY ID LIMIT 1");
    q.bind(1, type);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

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
    Preferences::resetToDefaults();
    Preferences::checkForUpdatesAutomatically = false;

    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const qint64 bank = firstAccountOfType(0);
    const qint64 expense = firstAccountOfType(4);
    if (bank == 0 || expense == 0) {
        std::printf("no bank or expense account\n");
        return 1;
    }

    // 50 daily items two years behind, 150 monthly items not yet due.
    const QDateTime today(Clock::instance().today(), QTime(0, 0));
    const bool added = Db::runWrite([&] {
        SQLite::Statement ins(Db::conn(), "INSERT INTO RecurringTransactions (AccountFrom, AccountTo, Payee, LastRecur, "
                                          "RecurInterval, RecurValue, Amount, Memo) VALUES (?, ?, 0, ?, ?, 1, ?, ?)");
        for (int i = 0; i < 200; ++i) {
            const bool daily = i < 50;
            ins.bind(1, static_cast<int64_t>(bank));
            ins.bind(2, static_cast<int64_t>(expense));
            Db::bindDate(ins, 3, daily ? today.addDays(-730) : today.addDays(-3));
            ins.bind(4, daily ? 2 : 1);
            ins.bind(5, 10.0 + i);
            Db::bindText(ins, 6, QStringLiteral("bench item %1").arg(i));
            ins.exec();
            ins.reset();
        }
    });
    if (!added)
        return 1;

    RecurringWindows::registerRecurringWindows();
    MainWindow* main = MainWindow::instance();
    main->reloadAccountList();
    settle(3000); // the main window's own first loads
    Globals::waitForBalanceWorkers();
    settle(1000);

    // The scan alone, counting (as the recurring pane does).
    QElapsedTimer t;
    t.start();
    ValueText::scanDueOccurrences(false, true);
    figure("scan_count_ms", t.nsecsElapsed() / 1e6, "ms");

    // Five showing scans into a new window each (closed with Later between them), until every
    // row is in the list, with the longest stall of the user-interface thread; the medians.
    std::vector<double> scans, stalls;
    qint64 rows = 0;
    RecurringReminderWindow* w = nullptr;
    Bench::StallProbe showProbe(5);
    for (int run = 0; run < 5; ++run) {
        if (w) {
            w->onLaterClicked();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle(300);
        }
        showProbe.start();
        t.restart();
        rows = ValueText::scanDueOccurrences(true, true);
        w = RecurringReminderWindow::existing();
        while (w && w->isListing())
            settle(5);
        scans.push_back(t.nsecsElapsed() / 1e6);
        stalls.push_back(showProbe.stop());
        if (!w || w->occurrenceList()->listCount() != rows) {
            std::printf("the reminder lists %d of %lld occurrences\n", w ? w->occurrenceList()->listCount() : -1,
                        static_cast<long long>(rows));
            return 1;
        }
    }
    const double scanMs = Bench::median(scans);
    figure("scan_rows", double(rows), "rows", 0);
    figure("scan_show_ms", scanMs, "ms");
    figure("scan_show_ui_stall_ms", Bench::median(stalls), "ms", "<= 50 ms");

    t.restart();
    ValueText::scanDueOccurrences(true, true);
    while (w->isListing())
        settle(5);
    figure("scan_again_ms", t.nsecsElapsed() / 1e6, "ms");
    if (w->occurrenceList()->listCount() != rows) {
        std::printf("a second scan listed occurrences again\n");
        return 1;
    }
    settle(200);

    Bench::StallProbe probe(10);
    probe.start();
    t.restart();
    const bool created = w->onCreateClicked();
    const double createMs = t.nsecsElapsed() / 1e6;
    const double createStall = probe.stop();
    if (!created) {
        std::printf("Create failed\n");
        return 1;
    }
    figure("create_ms", createMs, "ms");
    figure("create_ui_stall_ms", createStall, "ms");
    // The balances of the touched accounts follow on the worker while the window stays free.
    probe.start();
    t.restart();
    while (!Globals::waitForBalanceWorkers(5))
        QCoreApplication::processEvents();
    figure("balances_after_create_ms", t.nsecsElapsed() / 1e6, "ms");
    figure("balances_after_create_ui_stall_ms", probe.stop(), "ms");
    SQLite::Statement n(Db::conn(), "SELECT COUNT(*) FROM Transactions WHERE Memo LIKE 'bench item %'");
    figure("created_rows", n.executeStep() ? double(n.getColumn(0).getInt64()) : 0, "rows", 0);
    Globals::waitForBalanceWorkers();
    return 0;
}
