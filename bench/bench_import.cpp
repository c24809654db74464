// The IIF and QIF imports on a large company file: an IIF of 100,000 split lines (50,000
// transactions of two lines) and a QIF of 100,000 records, both naming accounts and people of
// the file (and some people that are new). Reading and writing are timed apart; the write is
// one group of writes on a worker behind the progress window, while a 10 ms probe timer on the
// user-interface thread measures how long it ever waits.
//
//   bench_import COMPANY_FILE      (works on a copy; the file itself is not changed)
#include "BenchSupport.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <cstdio>

using Bench::figure;

namespace {

struct Names {
    QStringList banks, expenses, people;
};

Names readNames()
{
    Names n;
    SQLite::Statement a(Db::conn(), "SELECT Name, Type FROM Accounts ORDER BY ID");
    while (a.executeStep()) {
        const QString name = Db::readText(a.getColumn(0));
        const int type = a.getColumn(1).getInt();
        if (type == 0)
            n.banks.append(name);
        else if (type == 4)
            n.expenses.append(name);
    }
    SQLite::Statement p(Db::conn(), "SELECT FirstName, LastName FROM People ORDER BY ID LIMIT 500");
    while (p.executeStep())
        n.people.append((Db::readText(p.getColumn(0)) + QLatin1Char(' ') + Db::readText(p.getColumn(1))).trimmed());
    for (int i = 0; i < 200; ++i)
        n.people.append(QStringLiteral("New Payee %1").arg(i));
    return n;
}

QByteArray makeIIF(const Names& n, int transactions)
{
    QByteArray out = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n";
    for (int i = 0; i < transactions; ++i) {
        const QByteArray date = QByteArray::number(1 + i % 12) + '/' + QByteArray::number(1 + i % 28) + "/2024";
        const QByteArray payee = n.people.at(i % n.people.size()).toUtf8();
        out += "TRNS\t" + date + '\t' + n.banks.at(i % n.banks.size()).toUtf8() + '\t' + payee + "\t-30.00\t\n";
        out += "SPL\t" + date + '\t' + n.expenses.at(i % n.expenses.size()).toUtf8() + '\t' + payee + "\t10.00\tpart a\n";
        out += "SPL\t" + date + '\t' + n.expenses.at((i + 7) % n.expenses.size()).toUtf8() + '\t' + payee +
               "\t20.00\tpart b\n";
        out += "ENDTRNS\n";
    }
    return out;
}

QByteArray makeQIF(const Names& n, int records)
{
    QByteArray out = "!Type:Bank\n";
    for (int i = 0; i < records; ++i) {
        out += "D" + QByteArray::number(1 + i % 12) + '/' + QByteArray::number(1 + i % 28) + "'24\n";
        out += "T-" + QByteArray::number(5 + i % 400) + ".25\n";
        out += "P" + n.people.at(i % n.people.size()).toUtf8() + '\n';
        out += "L" + n.expenses.at(i % n.expenses.size()).toUtf8() + "\n^\n";
    }
    return out;
}

// Runs `work` behind the progress window while the probe runs; returns its ms and the stall.
template <class F>
double timed(const char* caption, qint64 rows, F&& work, double& stall)
{
    ImportFilePost::Control control;
    Bench::StallProbe probe(10);
    QElapsedTimer t;
    probe.start();
    t.start();
    WinImportProgress::run(QString::fromLatin1(caption), rows, control, [&] { work(control); });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    stall = probe.stop();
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
    const Names names = readNames();
    if (names.banks.isEmpty() || names.expenses.isEmpty()) {
        std::printf("the file has no bank or expense accounts\n");
        return 1;
    }
    const double rssStart = Bench::rssMb();

    // IIF
    const QByteArray iif = makeIIF(names, 50000);
    ImportIIF::Result parsed;
    QStringList iifNames;
    double stall = 0;
    const double iifParse = timed("Reading the file...", 0,
                                  [&](ImportFilePost::Control&) {
                                      parsed = ImportIIF::parse(iif, ImportIIF::Mode::Transactions);
                                      iifNames = ImportFilePost::accountNames(parsed);
                                  },
                                  stall);
    figure("iif_split_lines", 100000, "lines", 0);
    figure("iif_parse_ms", iifParse, "ms");
    figure("iif_parse_ui_stall_ms", stall, "ms");
    figure("iif_problems", parsed.problems.size(), "lines", 0);
    QElapsedTimer planTimer;
    planTimer.start();
    const ImportFilePost::AccountIDs iifIDs = ImportFilePost::resolveAccounts(iifNames);
    figure("iif_names_ui_ms", double(planTimer.nsecsElapsed()) / 1e6, "ms");
    ImportFilePost::Outcome out;
    qint64 rows = 0;
    const double iifWrite = timed("Importing...", ImportFilePost::rowCount(parsed),
                                  [&](ImportFilePost::Control& c) {
                                      const ImportFilePost::Plan plan = ImportFilePost::planIIF(parsed, iifIDs);
                                      rows = plan.rowCount();
                                      out = ImportFilePost::write(plan, c);
                                  },
                                  stall);
    figure("iif_rows_written", out.ok ? double(rows) : 0, "rows", 0);
    figure("iif_write_ms", iifWrite, "ms");
    figure("iif_write_ui_stall_ms", stall, "ms");

    // QIF
    const QByteArray qif = makeQIF(names, 100000);
    ImportQIF::Result qparsed;
    QStringList qifNames;
    const double qifParse = timed("Reading the file...", 0,
                                  [&](ImportFilePost::Control&) {
                                      qparsed = ImportQIF::parse(qif);
                                      qifNames = ImportFilePost::accountNames(qparsed);
                                  },
                                  stall);
    figure("qif_records", 100000, "records", 0);
    figure("qif_parse_ms", qifParse, "ms");
    figure("qif_parse_ui_stall_ms", stall, "ms");
    figure("qif_problems", qparsed.problems.size(), "lines", 0);
    SQLite::Statement bank(Db::conn(), "SELECT ID FROM Accounts WHERE Type = 0 ORDER BY ID LIMIT 1");
    const qint64 target = bank.executeStep() ? bank.getColumn(0).getInt64() : 0;
    planTimer.restart();
    const ImportFilePost::AccountIDs qifIDs = ImportFilePost::resolveAccounts(qifNames);
    figure("qif_names_ui_ms", double(planTimer.nsecsElapsed()) / 1e6, "ms");
    const double qifWrite = timed("Importing...", ImportFilePost::rowCount(qparsed),
                                  [&](ImportFilePost::Control& c) {
                                      const ImportFilePost::Plan plan = ImportFilePost::planQIF(qparsed, target, qifIDs);
                                      rows = plan.rowCount();
                                      out = ImportFilePost::write(plan, c);
                                  },
                                  stall);
    figure("qif_rows_written", out.ok ? double(rows) : 0, "rows", 0);
    figure("qif_write_ms", qifWrite, "ms");
    figure("qif_write_ui_stall_ms", stall, "ms");
    figure("memory_growth_mb", Bench::rssMb() - rssStart, "MB");
    figure("peak_rss_mb", Bench::peakRssMb(), "MB");
    return 0;
}
