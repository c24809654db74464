// Every report kind of a large company file drawn on the report worker into the screen
// picture, over all dates and over 2024, while a 10 ms probe timer on the user-interface
// thread measures how long it ever waits; the general ledger, the balance sheet and the cash
// flows against reading their rows; then the largest bank account's 2024 report with
// individual items printed to PDF.
//
// With --writes: the balance sheet over all dates alone, then while the program writes every
// 100 ms and every 500 ms (a company setting, as typing in Company Settings stores each key;
// or an edit of the file's first transaction, a row every pass has read), five runs each,
// printed as the runs' minimum and maximum.
//
//   bench_reports COMPANY_FILE [--writes]   (works on a copy; the file itself is not changed)
#include "BenchSupport.h"

#include "model/CompanySettings.h"
#include "platform/Db.h"
#include "reports/ReportView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <cstdio>

using Bench::figure;

namespace {

// Runs the worker to its end while the event loop turns; returns the elapsed ms.
double runWorker(ReportJob& worker)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (worker.hasFinished())
            loop.quit();
    });
    poll.start();
    worker.start();
    loop.exec();
    worker.wait();
    return clock.nsecsElapsed() / 1e6;
}

enum class Writes { None, Setting, FirstTransaction };

// The balance sheet over all dates while the user-interface thread writes every `everyMs`.
// The figure is the time until the report is ready; `writes` counts the writes made meanwhile.
double balanceSheetWhileWriting(Writes kind, int everyMs, int& writes, QString& error)
{
    Reports::Options o;
    o.reportType = 14;
    ReportJob worker(o, 1);
    worker.pictureWidth = 705;
    QTimer writer;
    writer.setInterval(everyMs);
    qint64 first = 0;
    {
        SQLite::Statement q(Db::conn(), "SELECT MIN(ID) FROM Transactions");
        if (q.executeStep())
            first = q.getColumn(0).getInt64();
    }
    int n = 0;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        ++n;
        if (kind == Writes::Setting) {
            Globals::saveCompanySetting(QStringLiteral("LegalCompanyName"), QStringLiteral("Bench %1").arg(n));
        } else {
            Db::runWrite([&] {
                SQLite::Statement q(Db::conn(), "UPDATE Transactions SET Memo = ? WHERE ID = ?");
                Db::bindText(q, 1, QStringLiteral("bench %1").arg(n));
                q.bind(2, static_cast<int64_t>(first));
                q.exec();
            });
        }
    });
    if (kind != Writes::None)
        writer.start();
    const double ms = runWorker(worker);
    writer.stop();
    writes = n;
    error = worker.error();
    return ms;
}

void writesFigures()
{
    struct Mode {
        const char* name;
        Writes kind;
        int everyMs;
    };
    const Mode modes[] = {{"balance_sheet_alone", Writes::None, 0},
                          {"balance_sheet_setting_every_100ms", Writes::Setting, 100},
                          {"balance_sheet_setting_every_500ms", Writes::Setting, 500},
                          {"balance_sheet_first_row_every_100ms", Writes::FirstTransaction, 100},
                          {"balance_sheet_first_row_every_500ms", Writes::FirstTransaction, 500}};
    double aloneMax = 0;
    for (const Mode& m : modes) {
        std::vector<double> runs;
        int writes = 0;
        for (int run = 0; run < 5; ++run) {
            QString error;
            runs.push_back(balanceSheetWhileWriting(m.kind, m.everyMs, writes, error));
            if (!error.isEmpty())
                std::printf("# %s failed: %s\n", m.name, qPrintable(error));
        }
        const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
        if (m.kind == Writes::None)
            aloneMax = *high;
        figure((QByteArray(m.name) + "_min_ms").constData(), *low, "ms");
        figure((QByteArray(m.name) + "_max_ms").constData(), *high, "ms");
        if (m.kind != Writes::None)
            figure((QByteArray(m.name) + "_max_vs_alone_max").constData(), aloneMax > 0 ? *high / aloneMax : 0, "x",
                   "<= 2 x", 2);
        figure((QByteArray(m.name) + "_writes_last_run").constData(), writes, "writes", 0);
    }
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
    if (argc > 2 && QByteArray(argv[2]) == "--writes") {
        writesFigures();
        return 0;
    }
    const Bench::LargestAccount account = Bench::largestBankAccount();
    if (account.id == 0)
        return 1;

    // The plain scan a report's one pass is measured against: every column a report reads of
    // every row (SQLite takes each of them out of the row into its result; only the ID is read
    // from there), through the shared connection.
    const auto plainScan = [](qint64& rows) {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(Db::conn(), "SELECT ID, AccountFrom, AccountTo, Amount, DateCreated, Currency, "
                                        "ExchangeRate FROM Transactions");
        qint64 n = 0;
        while (q.executeStep())
            n += q.getColumn(0).getInt64() > 0 ? 1 : 0;
        rows = n;
        return t.nsecsElapsed() / 1e6;
    };
    double scanMs = 0;
    {
        qint64 n = 0;
        scanMs = plainScan(n);
        figure("scan_rows", double(n), "rows");
        figure("plain_scan_ms", scanMs, "ms");
    }

    const qint64 kinds[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 14, 15, 16, 18};
    double worst = 0, worstStall = 0;
    for (int range = 0; range < 2; ++range) {
        for (qint64 kind : kinds) {
            Reports::Options o;
            o.reportType = kind;
            o.accountID = kind == 12 ? account.id : -1;
            if (range == 1 || kind == 16) {
                o.startDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
                o.stopDate = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
            }
            if (range == 0 && kind == 16)
                o.startDate = QDateTime(QDate(1990, 1, 1), QTime(0, 0)); // all dates: both ends are needed
            ReportJob worker(o, 1);
            worker.pictureWidth = 705;
            Bench::StallProbe probe(10);
            probe.start();
            const double ms = runWorker(worker);
            const double stall = probe.stop();
            worst = std::max(worst, ms);
            worstStall = std::max(worstStall, stall);
            const QByteArray name =
                QStringLiteral("kind%1_%2_ms").arg(kind).arg(range == 0 ? QStringLiteral("all") : QStringLiteral("2024")).toUtf8();
            figure(name.constData(), ms, "ms");
            const QByteArray ratio = name.left(name.size() - 3) + "_vs_scan";
            figure(ratio.constData(), scanMs > 0 ? ms / scanMs : 0, "x", 2);
            if (!worker.error().isEmpty())
                std::printf("# %s failed: %s\n", name.constData(), qPrintable(worker.error()));
        }
    }
    figure("report_longest_ms", worst, "ms");
    figure("ui_longest_stall_ms", worstStall, "ms");

    // The general ledger over all dates against reading its rows over a read-only connection
    // of its own (as the report reads them): the same columns, every value taken, nothing
    // summed. Medians of five alternating runs.
    {
        std::vector<double> scans, ledgers;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            SQLite::Database own(copy.path().toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
            SQLite::Statement q(own, "SELECT ID, AccountFrom, AccountTo, Amount, DateCreated, Currency, ExchangeRate "
                                     "FROM Transactions");
            qint64 n = 0;
            while (q.executeStep()) {
                n += q.getColumn(0).getInt64() + q.getColumn(1).getInt64() + q.getColumn(2).getInt64();
                n += qint64(q.getColumn(3).getDouble()) + q.getColumn(4).getBytes() + q.getColumn(5).getBytes();
                n += qint64(q.getColumn(6).getDouble());
            }
            scans.push_back(t.nsecsElapsed() / 1e6 + (n == 42 ? 1e-9 : 0));
            Reports::Options o;
            o.reportType = 18;
            ReportJob worker(o, 1);
            worker.pictureWidth = 705;
            ledgers.push_back(runWorker(worker));
        }
        figure("own_connection_scan_ms", Bench::median(scans), "ms");
        figure("general_ledger_all_ms", Bench::median(ledgers), "ms");
        figure("general_ledger_vs_own_scan", Bench::median(ledgers) / std::max(0.001, Bench::median(scans)), "x",
               "<= 1.2 x", 2);
    }

    // The balance sheet over all dates and the cash flows from 1990 to the end of 2024 against
    // the plain scan, each run right after a scan of its own so that both meet the machine
    // alike: the medians of nine such pairs, and the lowest and highest ratio of a pair.
    {
        struct Statement {
            const char* name;
            qint64 kind;
        };
        for (const Statement& k : {Statement{"balance_sheet_all", Reports::BalanceSheet}, Statement{"cash_flows_all", Reports::CashFlows}}) {
            std::vector<double> scans, reports, ratios;
            for (int run = 0; run < 9; ++run) {
                qint64 rows = 0;
                scans.push_back(plainScan(rows));
                Reports::Options o;
                o.reportType = k.kind;
                if (k.kind == Reports::CashFlows) {
                    o.startDate = QDateTime(QDate(1990, 1, 1), QTime(0, 0));
                    o.stopDate = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
                }
                ReportJob worker(o, 1);
                worker.pictureWidth = 705;
                reports.push_back(runWorker(worker));
                ratios.push_back(reports.back() / std::max(0.001, scans.back()));
            }
            const QByteArray name(k.name);
            figure((name + "_paired_scan_ms").constData(), Bench::median(scans), "ms");
            figure((name + "_paired_ms").constData(), Bench::median(reports), "ms");
            figure((name + "_vs_scan_median").constData(), Bench::median(ratios), "x", "<= 1.2 x", 2);
            // The fastest of each: what the work takes when the machine takes nothing of it.
            // The scan runs on this thread and the report on a worker: on a machine whose
            // processors differ in speed, pin the bench to one (taskset -c N) to compare them
            // on the same one.
            const double bestScan = *std::min_element(scans.begin(), scans.end());
            const double bestReport = *std::min_element(reports.begin(), reports.end());
            figure((name + "_vs_scan_best").constData(), bestReport / std::max(0.001, bestScan), "x", "<= 1.2 x", 2);
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            figure((name + "_vs_scan_min").constData(), *low, "x", 2);
            figure((name + "_vs_scan_max").constData(), *high, "x", 2);
        }
    }

    // Printing: the largest bank account over 2024 with every row.
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = QDir(QFileInfo(copy.path()).absolutePath()).filePath(QStringLiteral("report.pdf"));
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        Reports::Options o;
        o.reportType = 12;
        o.accountID = account.id;
        o.drawEachItem = true;
        o.startDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        o.stopDate = QDateTime(QDate(2024, 12, 31), QTime(0, 0));
        ReportJob worker(o, 1);
        worker.printer = &printer;
        Bench::StallProbe probe(10);
        probe.start();
        const double ms = runWorker(worker);
        figure("print_pdf_ms", ms, "ms");
        figure("print_pages", worker.pagesPrinted(), "pages", 0);
        figure("print_ui_longest_stall_ms", probe.stop(), "ms");
    }
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    return 0;
}
