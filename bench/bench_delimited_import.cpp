// The delimited import of a 100,000-row transaction file through the wizard, offscreen: the
// split of page 2, both previews, and the import (one commit) while a 10 ms probe timer on
// the user-interface thread measures how long it ever waits; then the balances of the
// imported accounts, recalculated after the commit (that and four more recalculations of the
// same accounts, marked again; the median).
//
//   bench_delimited_import COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "app/AppCommands.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "import/DelimitedPreview.h"
#include "import/DelimitedImportWindow.h"
#include "model/BalanceCacheMarks.h"
#include "model/BalanceRecalcQueue.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>
#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

using Bench::figure;
using Bench::waitFor;

namespace {
// Confirms every question (the direction, the count; "Import Anyway" is never needed).
class YesPrompter : public Prompter {
public:
    int asked = 0;
    QString lastMessage;
    QString ask(const Request& r) override
    {
        ++asked;
        lastMessage = r.message;
        return r.buttons.value(0); // the doing answer; the default is the safe one
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    YesPrompter prompter;
    Prompter::install(&prompter);
    Globals::openers().pickAccountForName = [](const QString&, const AccountForRow&) { return qint64(-1); };
    DelimitedImportWindows::registerDelimitedImport();

    // Bank and expense accounts of the company, which may exchange money.
    QStringList banks, expenses;
    {
        SQLite::Statement q(Db::conn(), "SELECT Name, Type FROM Accounts WHERE Type IN (0, 4) ORDER BY ID");
        while (q.executeStep())
            (q.getColumn(1).getInt() == 0 ? banks : expenses) << Db::readText(q.getColumn(0));
    }
    if (banks.isEmpty() || expenses.isEmpty()) {
        std::printf("no bank or expense accounts\n");
        return 1;
    }
    const int rows = 100000;
    const QString csvPath = QFileInfo(copy.path()).absolutePath() + QStringLiteral("/import.csv");
    {
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray out = "Date,Payee,Amount,From,To,Memo\r\n";
        out.reserve(rows * 80);
        for (int i = 0; i < rows; ++i) {
            const QDate d = QDate(2025, 1, 1).addDays(i % 700);
            out += QString(QStringLiteral("%1/%2/%3,\"Bench Payee %4\",%5.%6,\"%7\",\"%8\",memo %9\r\n"))
                       .arg(d.month()).arg(d.day()).arg(d.year()).arg(i % 1000).arg(1 + i % 977)
                       .arg(i % 100, 2, 10, QLatin1Char('0')).arg(banks[i % banks.size()])
                       .arg(expenses[i % expenses.size()]).arg(i)
                       .toUtf8();
        }
        f.write(out);
    }

    Bench::StallProbe probe(10);
    AppCommands::hooks().showDelimitedImport(1);
    QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
    w->takeFile(csvPath);
    w->delimiterCheckBoxes[0]->setChecked(false);
    w->delimiterCheckBoxes[2]->setChecked(true);
    waitFor([&] { return !w->isBusy(); }, 5000);
    probe.start();

    QElapsedTimer t;
    t.start();
    w->onNextClicked(); // page 2: read and split
    if (!waitFor([&] { return !w->isBusy(); }, 60000))
        return 1;
    w->splitPreview->repaint();
    figure("split_ms", double(t.elapsed()), "ms");
    figure("split_rows", double(w->splitPreview->listCount()), "rows");

    // A user's next click comes later: the event loop runs in between.
    auto pause = [] { waitFor([] { return false; }, 100); };
    pause();
    t.restart();
    w->onNextClicked(); // page 3
    w->labelPreview->repaint();
    figure("preview_ms", double(t.elapsed()), "ms");
    const char* labels[] = {"Date", "Payee", "Amount", "Account From", "Account To", "Memo"};
    for (int c = 0; c < 6; ++c) {
        pause();
        w->setColumnHeading(c, QString::fromLatin1(labels[c]));
    }

    pause();
    const qint64 before = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64();
    t.restart();
    w->onNextClicked(); // Import
    if (!waitFor([&] { return w.isNull(); }, 120000))
        return 1;
    figure("import_ms", double(t.elapsed()), "ms");
    const double stall = probe.stop();
    const qint64 after = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64();
    figure("imported_rows", double(after - before), "rows");
    figure("ui_stall_max_ms", stall, "ms");
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    // The touched accounts' balances, recalculated after the commit.
    probe.start();
    t.restart();
    while (!Globals::waitForBalanceWorkers(5))
        QCoreApplication::processEvents();
    std::vector<double> balances{double(t.elapsed())};
    std::vector<double> stalls{probe.stop()};
    // Four more times the same recalculation: the imported accounts marked not computed in one
    // group (as the import's own group leaves them), then recalculated as after its commit.
    QVector<qint64> touched;
    {
        SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE Type IN (0, 4)");
        while (q.executeStep())
            touched.append(q.getColumn(0).getInt64());
    }
    for (int run = 1; run < 5; ++run) {
        if (!Db::runWrite([&] { BalanceCache::markNotComputed(touched); }))
            return 1;
        probe.start();
        t.restart();
        for (qint64 id : std::as_const(touched))
            BalanceRecalcQueue::request(id, -1);
        while (!Globals::waitForBalanceWorkers(5))
            QCoreApplication::processEvents();
        balances.push_back(double(t.elapsed()));
        stalls.push_back(probe.stop());
    }
    figure("balance_threads_after_import_ms", Bench::median(balances), "ms", "<= 2000 ms");
    figure("balance_ui_stall_max_ms", Bench::median(stalls), "ms");
    Prompter::install(nullptr);
    return after - before == rows ? 0 : 1;
}
