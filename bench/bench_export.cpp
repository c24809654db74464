// Exporting the account "Main Checking" (else the largest bank account) of a large company
// file to a text file through the export window's worker, while a 10 ms probe timer on the
// user-interface thread measures how long it ever waits; the plain SQL read of the same rows
// is the baseline.
//
//   bench_export COMPANY_FILE [--all-totals]   (works on a copy; the file itself is not changed)
//
// Then every account's export total is checked against its movement (see the end).
#include "BenchSupport.h"
#include "export/AccountExport.h"
#include "model/AccountInfo.h"
#include "model/ValueText.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using Bench::figure;

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    SQLite::Database& db = Db::conn();

    qint64 account = 0;
    {
        SQLite::Statement q(db, "SELECT ID FROM Accounts WHERE Name = 'Main Checking' ORDER BY ID LIMIT 1");
        if (q.executeStep())
            account = q.getColumn(0).getInt64();
    }
    if (account == 0)
        account = Bench::largestBankAccount().id;
    if (account == 0)
        return 1;

    auto plainSelect = [&] {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(db, ("SELECT " + app->transactionColumnsWithoutImage
                                 + " FROM Transactions WHERE AccountTo = ? OR AccountFrom = ?")
                                    .toStdString());
        q.bind(1, static_cast<int64_t>(account));
        q.bind(2, static_cast<int64_t>(account));
        qint64 n = 0;
        while (q.executeStep())
            ++n;
        return std::make_pair(t.nsecsElapsed() / 1e6, n);
    };

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("export.txt"));
    std::vector<double> plain, exports, stalls;
    qint64 rows = 0, written = 0;
    for (int run = 0; run < 5; ++run) {
        const auto [ms, n] = plainSelect();
        plain.push_back(ms);
        rows = n;

        Bench::StallProbe probe(10);
        QElapsedTimer clock;
        AccountExportJob worker;
        worker.accountID = account;
        worker.path = path;
        QEventLoop loop;
        // As the window takes its export's end: at once through the worker's notice, the
        // timer as the fallback.
        QTimer poll;
        poll.setInterval(10);
        const auto takeEnd = [&] {
            if (worker.hasFinished())
                loop.quit();
        };
        QObject::connect(&poll, &QTimer::timeout, takeEnd);
        worker.notifyReadyTo(&loop, takeEnd);
        probe.start();
        clock.start();
        worker.start();
        poll.start();
        loop.exec();
        exports.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(probe.stop());
        const AccountExportJob::Result r = worker.result();
        if (r.outcome != AccountExportJob::Outcome::Written) {
            std::printf("export failed: %s\n", qPrintable(r.message));
            return 1;
        }
        written = r.rows;
    }
    const double selectMs = Bench::median(plain), exportMs = Bench::median(exports);
    figure("account_rows", double(rows), "rows");
    figure("written_rows", double(written), "rows");
    figure("file_mb", QFileInfo(path).size() / 1e6, "MB", 2);
    figure("select_ms", selectMs, "ms");
    figure("export_ms", exportMs, "ms");
    figure("export_vs_select", selectMs > 0 ? exportMs / selectMs : 0, "x", 2);
    // The export's steps on their own (this thread, no probe).
    {
        QElapsedTimer t;
        t.start();
        AccountExport::Rows parts;
        const CurrencyRates::Snapshot currencies;
        AccountExport::readRows(account, QDateTime(), QDateTime(), currencies, parts);
        figure("read_rows_ms", t.nsecsElapsed() / 1e6, "ms");
        t.restart();
        const QByteArray text = AccountExport::buildText(parts);
        figure("build_text_ms", t.nsecsElapsed() / 1e6, "ms");
        t.restart();
        QString error;
        AccountExport::writeFile(path, parts, error);
        figure("write_file_ms", t.nsecsElapsed() / 1e6, "ms");
    }
    figure("max_stall_ms", *std::max_element(stalls.begin(), stalls.end()), "ms");

    // Every account's export total against the account's movement as the balance computation
    // counts it (all its rows, no starting balance) and as plain SQL adds it up. The export
    // signs an Income, Expense, Liability or Equity account's rows negative, the balance a
    // Credit Card, Liability or Equity account's (and shows an Income account's figure
    // turned); the figures are compared in the export's sign.
    // Accounts that differ are named on stderr (every account with --all-totals).
    {
        const bool listAll = std::find_if(argv + 1, argv + argc, [](const char* a) {
                                 return std::strcmp(a, "--all-totals") == 0;
                             }) != argv + argc;
        struct Checked {
            qint64 id;
            qint64 type;
            QString name;
            double sqlMovement;
        };
        std::vector<Checked> checked;
        {
            SQLite::Statement q(db, "SELECT a.ID, a.Type, a.Name, "
                                    "(SELECT TOTAL(Amount) FROM Transactions WHERE AccountTo = a.ID) - "
                                    "(SELECT TOTAL(Amount) FROM Transactions WHERE AccountFrom = a.ID) "
                                    "FROM Accounts a ORDER BY a.ID");
            while (q.executeStep())
                checked.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), Db::readText(q.getColumn(2)),
                                   q.getColumn(3).getDouble()});
        }
        const CurrencyRates::Snapshot currencies;
        const QDateTime first(QDate(1900, 1, 1), QTime(0, 0)), last(QDate(2200, 12, 31), QTime(0, 0));
        int off = 0;
        double largest = 0;
        for (const Checked& a : checked) {
            AccountExport::Rows rows;
            AccountExport::readRows(a.id, QDateTime(), QDateTime(), currencies, rows);
            double exported = 0;
            for (size_t i = 0; i < rows.size(); ++i)
                exported += rows.row(i).value;
            const int exportSign = (a.type == 3 || a.type == 4 || a.type == 8 || a.type == 9) ? -1 : 1;
            const int bothSigns = exportSign * AccountInfo::balanceSign(a.type) * (a.type == 3 ? -1 : 1);
            const double balance =
                bothSigns
                * ValueText::readNumber(AccountInfo(a.id).calculateBalance(55, QDateTime(), first, last, false, QString(), -1));
            const double sql = exportSign * a.sqlMovement;
            const double difference = std::max(std::abs(exported - balance), std::abs(exported - sql));
            const bool differs = difference >= 0.005;
            off += differs ? 1 : 0;
            largest = std::max(largest, difference);
            if (differs || listAll)
                std::fprintf(stderr, "%s: export %.2f, balance movement %.2f, SQL movement %.2f\n", qPrintable(a.name),
                             exported, balance, sql);
        }
        figure("accounts_checked", double(checked.size()), "count", 0);
        figure("accounts_export_off_movement", double(off), "count", 0);
        figure("largest_export_off_movement", largest, "money", 2);
    }
    return 0;
}
