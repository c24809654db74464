// The IIF and QIF imports on a large company file: an IIF of 100,000 split lines (50,000
// transactions of two lines) and a QIF of 100,000 records, both naming accounts and people of
// the file (and some people that are new). Reading and writing are timed apart; the write is
// one group of writes on a worker behind the progress window, while a 10 ms probe timer on the
// user-interface thread measures how long it ever waits.
//
// Then the memory of the whole import a user runs, for a file of 50 MB of each kind (IIF, QIF,
// vCard, delimited text) into a fresh company file: the file read, the questions answered,
// the plan made, every row written and the balances recalculated, each kind in a process of
// its own. The figure is the peak resident memory above what the program held before the
// import, against the file's size; the target is 3 times the file.
//
//   bench_import COMPANY_FILE      (works on a copy; the file itself is not changed)
//   BENCH_IMPORT_MEMORY=only         measures only the peak memory of reading each kind
//   BENCH_IMPORT_MEMORY=KIND         ... of reading that kind alone (iif, qif, vcard, delimited)
//   BENCH_IMPORT_WHOLE=KIND          measures only the whole import of that kind (no file needed)
#include "BenchSupport.h"
#include "app/AppCommands.h"
#include "app/CompanySchema.h"
#include "controls/LocalizedCheckBox.h"
#include "import/AddressBookImportWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/DelimitedText.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "model/Globals.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

using Bench::figure;
using Bench::waitFor;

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
    ImportProgressDialog::run(QString::fromLatin1(caption), rows, control, [&] { work(control); });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    stall = probe.stop();
    return ms;
}

// Peak memory of reading about 50 MB of one kind: the process's peak resident size is reset
// (/proc/self/clear_refs) with the file's bytes already held, so the figure is what reading
// adds on top of them, also as a multiple of the file's size.
template <class F>
void peakOfReading(const char* kind, const QByteArray& bytes, F&& read)
{
    const QByteArray only = qgetenv("BENCH_IMPORT_MEMORY");
    if (!only.isEmpty() && only != "only" && only != kind)
        return;
    malloc_trim(0); // what earlier readings freed goes back to the system first
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }
    const double before = Bench::rssMb();
    read(bytes);
    const double added = Bench::peakRssMb() - before;
    const double size = double(bytes.size()) / (1024.0 * 1024.0);
    figure((QByteArray(kind) + "_50mb_file_mb").constData(), size, "MB");
    figure((QByteArray(kind) + "_50mb_read_peak_mb").constData(), added, "MB");
    figure((QByteArray(kind) + "_50mb_read_peak_x_size").constData(), (added + size) / size, "x");
}

QByteArray repeatTo(const QByteArray& head, const QByteArray& unit, qint64 size)
{
    QByteArray out = head;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

void memoryPerKind()
{
    constexpr qint64 size = qint64(50) << 20;
    peakOfReading("iif", repeatTo("!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n",
                                  "TRNS\t3/14/2024\tChecking\tLakeside Stationery\t-30.00\t\n"
                                  "SPL\t3/14/2024\tOffice Supplies\tLakeside Stationery\t30.00\tpaper and ink\nENDTRNS\n",
                                  size),
                  [](const QByteArray& b) { (void)ImportIIF::parse(b, ImportIIF::Mode::Transactions); });
    peakOfReading("qif", repeatTo("!Type:Bank\n", "D3/14'24\nT-30.25\nPLakeside Stationery\nLOffice Supplies\nMpaper\n^\n", size),
                  [](const QByteArray& b) { (void)ImportQIF::parse(b); });
    peakOfReading("vcard",
                  repeatTo(QByteArray(), "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna;;;\nFN:Anna Smith\nEMAIL:anna@example.com\n"
                                         "TEL:555-1234\nORG:Smith & Co\nADR:;;1 Long Road;Springfield;IL;62701;USA\nEND:VCARD\n",
                           size),
                  [](const QByteArray& b) { (void)ImportVCard::parse(b); });
    peakOfReading("delimited", repeatTo("Date,Payee,Account,Amount,Memo\n", "03/14/2024,\"Lee, Ann\",Food,12.50,lunch\n", size),
                  [](const QByteArray& b) {
                      QByteArray text;
                      QString error;
                      if (!DelimitedText::decode(b, text, error))
                          return;
                      (void)ValueText::splitDelimited(text, {false, false, true, false, false}, QString(), false,
                                                           QStringLiteral("\""), QStringLiteral("\n"), 1);
                  });
}

// ---- the whole import, as a user runs it --------------------------------------------------

constexpr qint64 kWholeFileBytes = qint64(50) << 20;

// Answers every question with its first button (the one that goes on; the default is the safe
// one) and every file chooser with `file`.
class DefaultPrompter : public Prompter {
public:
    QString file;
    QString lastMessage;
    QString ask(const Request& r) override
    {
        lastMessage = r.message;
        return r.buttons.value(0);
    }
    QString openFileName(const QString&, const QString&, const QString&, QWidget*) override { return file; }
};


qint64 addAccount(const char* name, int type)
{
    SQLite::Statement ins(Db::conn(), "INSERT INTO Accounts (Type, AccountAttachedTo, StartingBalance, Name, "
                                      "Description, Association, TotalsFields, Inactive, Taxable) "
                                      "VALUES (?, -1, 0, ?, '', 'None', '', 0, 1)");
    ins.bind(1, type);
    ins.bind(2, name);
    ins.exec();
    return Db::conn().getLastInsertRowid();
}

// Records of a file as other programs write them: a few hundred payees, a few dozen
// accounts, dates over two years, amounts of every size.
struct Sample {
    static QByteArray payee(int i) { return "Payee Number " + QByteArray::number(i % 500); }
    static QByteArray account(int i) { return "Expense " + QByteArray::number(i % 40); }
    // "3/14/2024"; QIF: "3/14'24"
    static QByteArray date(int i, bool qif = false)
    {
        return QByteArray::number(1 + i % 12) + '/' + QByteArray::number(1 + (i / 12) % 28) + (qif ? "'" : "/20") +
               QByteArray::number(23 + i % 2);
    }
    static QByteArray amount(int i) { return QByteArray::number(1 + i % 997) + '.' + QByteArray::number(10 + i % 90); }
};

QByteArray wholeFile(const QByteArray& kind)
{
    QByteArray out;
    out.reserve(kWholeFileBytes + 4096);
    int i = 0;
    if (kind == "qif") {
        out = "!Type:Bank\n";
        while (out.size() < kWholeFileBytes) {
            out += 'D' + Sample::date(i, true) + "\nT-" + Sample::amount(i) + "\nP" + Sample::payee(i) + "\nL" +
                   Sample::account(i) + "\n^\n";
            ++i;
        }
    } else if (kind == "iif") {
        out = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n";
        while (out.size() < kWholeFileBytes) {
            const QByteArray date = Sample::date(i);
            out += "TRNS\t" + date + "\tChecking\t" + Sample::payee(i) + "\t-" + Sample::amount(i) + "\t\nSPL\t" + date +
                   '\t' + Sample::account(i) + '\t' + Sample::payee(i) + '\t' + Sample::amount(i) + "\tpaper and ink\nENDTRNS\n";
            ++i;
        }
    } else if (kind == "vcard") {
        while (out.size() < kWholeFileBytes) {
            const QByteArray n = QByteArray::number(i);
            out += "BEGIN:VCARD\nVERSION:3.0\nUID:card-" + n + "\nN:Smith " + n + ";Anna;;;\nFN:Anna Smith " + n +
                   "\nEMAIL:anna" + n + "@example.com\nTEL:555-" + n + "\nORG:Smith & Co\n"
                   "ADR:;;1 Long Road;Springfield;IL;62701;USA\nEND:VCARD\n";
            ++i;
        }
    } else {
        out = "Date,Payee,Amount,From,To,Memo\r\n";
        while (out.size() < kWholeFileBytes) {
            out += Sample::date(i) + ',' + Sample::payee(i) + ',' + Sample::amount(i) + ",Checking," + Sample::account(i) +
                   ",memo " + QByteArray::number(i) + "\r\n";
            ++i;
        }
    }
    return out;
}

// One kind's whole import in this process, into a fresh company file; prints its figures.
int measureWholeImport(const QByteArray& kind)
{
    QTemporaryDir dir;
    const QString companyPath = dir.filePath(QStringLiteral("fresh.qmkd"));
    App().companyDb = std::make_unique<SQLite::Database>(companyPath.toStdString(), SQLite::OPEN_READWRITE |
                                                                                       SQLite::OPEN_CREATE |
                                                                                       SQLite::OPEN_FULLMUTEX);
    App().companyFilePath = companyPath;
    CompanySchema::createComplete(*App().companyDb, Clock::instance().today().year());
    const qint64 checking = addAccount("Checking", 0);
    for (int i = 0; i < 40; ++i)
        addAccount(Sample::account(i).constData(), 4);
    DefaultPrompter prompter;
    Prompter::install(&prompter);
    Globals::openers().pickImportAccount = [checking](qint64) { return checking; };
    Globals::openers().pickAccountForName = [](const QString&) { return qint64(-1); };
    ImportFileWindows::registerImportFileWindows();
    DelimitedImportWindows::registerDelimitedImport();

    const QString path = dir.filePath(QStringLiteral("import.") + QString::fromLatin1(kind == "vcard" ? "vcf"
                                                                                      : kind == "delimited" ? "csv"
                                                                                                            : kind));
    qint64 size = 0;
    {
        const QByteArray bytes = wholeFile(kind);
        size = bytes.size();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size)
            return 1;
    }
    prompter.file = path;
    QCoreApplication::processEvents();
    malloc_trim(0);
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }
    const double before = Bench::rssMb();
    QElapsedTimer t;
    t.start();
    bool ok = true;
    if (kind == "qif") {
        AppCommands::hooks().importQIF(path);
    } else if (kind == "iif") {
        AppCommands::hooks().importIIF(path, QString());
    } else if (kind == "vcard") {
        AppCommands::hooks().showAddressBookImport(false);
        QPointer<AddressBookImportWindow> w = AddressBookImportWindow::existing();
        w->onContinueClicked();
        // The window lists every contact before any is chosen: what that list holds, apart.
        figure("vcard_50mb_import_listed_peak_mb", Bench::peakRssMb() - before, "MB");
        w->onSelectAllClicked();
        w->onImportClicked();
        ok = waitFor([&] { return w.isNull(); }, 600000);
    } else {
        AppCommands::hooks().showDelimitedImport(1);
        QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
        w->takeFile(path);
        w->delimiterCheckBoxes[0]->setChecked(false);
        w->delimiterCheckBoxes[2]->setChecked(true);
        ok = waitFor([&] { return !w->isBusy(); }, 60000);
        w->onNextClicked(); // page 2: read and split
        ok = ok && waitFor([&] { return !w->isBusy(); }, 600000);
        w->onNextClicked(); // page 3
        const char* labels[] = {"Date", "Payee", "Amount", "Account From", "Account To", "Memo"};
        for (int c = 0; c < 6; ++c)
            w->setColumnHeading(c, QString::fromLatin1(labels[c]));
        w->onNextClicked(); // Import
        ok = ok && waitFor([&] { return w.isNull(); }, 600000);
    }
    while (!Globals::waitForBalanceWorkers(5))
        QCoreApplication::processEvents();
    const double ms = double(t.elapsed());
    const double added = Bench::peakRssMb() - before;
    const double mb = double(size) / (1024.0 * 1024.0);
    const qint64 rows = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64();
    const qint64 people = Db::conn().execAndGet("SELECT COUNT(*) FROM People").getInt64();
    const QByteArray name = kind + "_50mb_import";
    figure((name + "_file_mb").constData(), mb, "MB");
    figure((name + "_rows").constData(), double(kind == "vcard" ? people : rows), kind == "vcard" ? "people" : "rows", 0);
    figure((name + "_ms").constData(), ms, "ms");
    figure((name + "_peak_mb").constData(), added, "MB");
    figure((name + "_peak_x_size").constData(), added / mb, "x", 2);
    figure((name + "_peak_x_size_target").constData(), 3.0, "x", 2);
    std::fprintf(stderr, "%s: %s\n", kind.constData(), qPrintable(prompter.lastMessage.left(200)));
    Prompter::install(nullptr);
    Db::waitForWorkers();
    App().companyDb.reset();
    return ok ? 0 : 1;
}

// Each kind's whole import in a process of its own (a fresh peak, nothing left by another).
void wholeImports(const QString& program)
{
    for (const char* kind : {"iif", "qif", "vcard", "delimited"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BENCH_IMPORT_WHOLE"), QString::fromLatin1(kind));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {});
        child.waitForFinished(-1);
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray whole = qgetenv("BENCH_IMPORT_WHOLE");
    if (whole.isEmpty() && !Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    const auto app = Bench::startApp(argc, argv);
    if (!whole.isEmpty())
        return measureWholeImport(whole);
    if (!qEnvironmentVariableIsEmpty("BENCH_IMPORT_MEMORY")) {
        memoryPerKind();
        return 0;
    }
    const Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const Names names = readNames();
    if (names.banks.isEmpty() || names.expenses.isEmpty()) {
        std::printf("the file has no bank or expense accounts\n");
        return 1;
    }
    memoryPerKind();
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
    wholeImports(QCoreApplication::applicationFilePath());
    return 0;
}
