// Loading the chart series of a large company file through the chart canvas (request to
// hand-off) for the expense and income groups, taxable expenses against taxable income and
// the busiest expense account, by month and by fiscal year, while a 10 ms probe timer on the
// user-interface thread measures how long it ever waits; a plain scan of Transactions is the
// baseline. Then the paint time of a six-year continuous chart of three series.
//
//   bench_charts COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "charts/ChartView.h"
#include "platform/Db.h"

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>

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
    ChartView::PollInterval = 5; // the hand-off itself, not the 500 ms poll, is measured

    auto plainScan = [&] {
        QElapsedTimer t;
        t.start();
        SQLite::Statement q(db, "SELECT AccountFrom, AccountTo, DateCreated, Amount, Currency, ExchangeRate FROM Transactions");
        qint64 n = 0;
        while (q.executeStep())
            n += q.getColumn(0).getInt64() != 0;
        return t.nsecsElapsed() / 1e6;
    };

    qint64 busiest = 0;
    {
        SQLite::Statement q(db, "SELECT a.ID, (SELECT COUNT(*) FROM Transactions t WHERE t.AccountTo = a.ID OR t.AccountFrom = a.ID) AS n "
                                "FROM Accounts a WHERE a.Type = 4 ORDER BY n DESC LIMIT 1");
        if (q.executeStep())
            busiest = q.getColumn(0).getInt64();
    }

    std::vector<double> scans;
    for (int i = 0; i < 3; ++i)
        scans.push_back(plainScan());
    const double scanMs = Bench::median(scans);
    figure("plain_scan_ms", scanMs, "ms");

    ChartView canvas;
    canvas.resize(741, 409);
    double worstStall = 0;
    struct Case {
        const char* name;
        QVariant choice;
    };
    const Case cases[] = {{"allexpense", QStringLiteral("allexpense")},
                          {"allincome", QStringLiteral("allincome")},
                          {"expensevsincome", QStringLiteral("expensevsincome")},
                          {"busiest_expense", QVariant(busiest)}};
    for (const Case& c : cases) {
        for (qint64 mode : {1, 4}) {
            std::vector<double> times;
            for (int run = 0; run < 3; ++run) {
                Bench::StallProbe probe(10);
                QEventLoop loop;
                QTimer poll;
                poll.setInterval(1);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (canvas.hasLoaded)
                        loop.quit();
                });
                QElapsedTimer clock;
                probe.start();
                clock.start();
                canvas.loadChart(mode, c.choice, true);
                poll.start();
                loop.exec();
                times.push_back(clock.nsecsElapsed() / 1e6);
                worstStall = std::max(worstStall, probe.stop());
                if (!canvas.loadError.isEmpty()) {
                    std::printf("load failed: %s\n", qPrintable(canvas.loadError));
                    return 1;
                }
            }
            const double ms = Bench::median(times);
            const QByteArray name = QByteArray(c.name) + "_mode" + QByteArray::number(mode) + "_ms";
            figure(name.constData(), ms, "ms");
            const QByteArray ratio = QByteArray(c.name) + "_mode" + QByteArray::number(mode) + "_vs_scan";
            figure(ratio.constData(), scanMs > 0 ? ms / scanMs : 0, "x", 2);
        }
    }
    figure("ui_longest_stall_ms", worstStall, "ms");

    // Paint of a six-year continuous chart of three series (72 months).
    ChartView chart;
    chart.chartAccountType = -2;
    chart.displayMode = 1;
    chart.oldestDate = QDateTime(QDate(2015, 1, 1), QTime(0, 0));
    chart.newestDate = QDateTime(QDate(2020, 12, 1), QTime(0, 0));
    chart.columnCount = 72;
    chart.minAmount = -50000;
    chart.maxAmount = 50000;
    chart.hasLoaded = true;
    for (int y = 2015; y <= 2020; ++y)
        for (int m = 1; m <= 12; ++m) {
            const QString key = QStringLiteral("%1-%2").arg(y).arg(m, 2, 10, QLatin1Char('0'));
            chart.firstKeys.append(key);
            chart.firstAmounts.append(-1000.0 * m);
            chart.secondKeys.append(key);
            chart.secondAmounts.append(1500.0 * m);
            chart.netKeys.append(key);
            chart.netAmounts.append(500.0 * m);
        }
    QImage image(741, 409, QImage::Format_RGB32);
    std::vector<double> paints;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        chart.drawChart(p, 741, 409, 90 + 5, 200);
        p.end();
        paints.push_back(t.nsecsElapsed() / 1e6);
    }
    figure("paint_ms", Bench::median(paints), "ms", 2);
    return 0;
}
