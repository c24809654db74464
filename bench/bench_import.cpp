// The IIF and QIF imports on a large company file: an IIF of 100,000 split lines (50,000
// transactions of two lines) and a QIF of 100,000 records, both naming accounts and people of
// the file (and some people that are new). Reading and writing are timed apart; the write is
// one group of writes on a worker behind the progress window, while a 10 ms probe timer on the
// user-interface thread measures how long it ever waits.
//
// Then the memory of the whole import a user runs, for a file of 50 MB of each kind (IIF, QIF,
// vCard, delimited text) into a fresh company file shown in the main window: the command
// chosen, the file read, the questions answered, the plan made, every row written, the
// balances recalculated and the views refreshed after the last row, each kind in a process of
// its own, twice: with the main window on another account ("KIND_50mb_import_…"), and on the
// register of the file's own account, which then loads every imported row while the import's
// summary is read ("KIND_50mb_import_own_register_…"; not for vCards). The figure is the peak
// resident memory above what the program held before the import, against the file's size; the
// target is 3 times the file. The delimited text of these is a program's export (about 66
// bytes a row, six columns, accounts named), also after the wizard's second and third steps;
// then a 200 MB file of it and of a bank's short rows read to the second step.
//
// A bank's statement of 50 MB (date, description, amount) with rows of 25, 27 and 66 bytes is
// imported as the user does it on screen ("bankN_50mb_screen_…"), five times each unless
// BENCH_IMPORT_RUNS says otherwise, each in a process of its own: the program started on a
// fresh folder makes its new company and leaves the setup assistant, the Default Bank
// Account's register is shown (its totals bar with the high and the low), the delimited
// wizard is driven by keys (the columns labelled Date, Payee and Amount, One Account for Every
// Row, the two accounts picked in the account picker), and the summary is read while the
// register loads every row. The figure is the peak resident size (VmHWM) from the file's
// choice on, above the resident size then, against the file's size, as /proc shows it for the
// same steps by hand; the lowest and the highest of the runs follow each size's.
//
// Last, Cancel pressed while a file of 200 MB of each kind is being read: how long the user
// waits from the press until the import has ended, and that nothing was written.
//
//   bench_import COMPANY_FILE      (works on a copy; the file itself is not changed)
//   BENCH_IMPORT_MEMORY=only         measures only the peak memory of reading each kind
//   BENCH_IMPORT_MEMORY=KIND         ... of reading that kind alone (iif, qif, vcard, delimited)
//   BENCH_IMPORT_WHOLE=KIND          measures only the whole import of that kind (no file needed),
//                                    on the file's own register with BENCH_IMPORT_SHOW_FILE_ACCOUNT=1
//   BENCH_IMPORT_SCREEN=all          measures only the on-screen imports of the bank's files (no
//                                    file needed); =25, =27 or =66 one run of that row size
//   BENCH_IMPORT_CANCEL=KIND         measures only the cancel while reading that kind (no file needed)
//   BENCH_IMPORT_STEPS_ONLY=1        with BENCH_IMPORT_WHOLE=delimited(_short): the wizard's steps only
//   BENCH_IMPORT_STEP2_200MB=KIND    measures only a 200 MB file of that kind (delimited, delimited_short)
//                                    read to the delimited wizard's second step
#include "BenchSupport.h"
#include "accounts/SelectAccountDialog.h"
#include "app/AppCommands.h"
#include "app/CompanySchema.h"
#include "company/CompanySettingsWindow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "import/AddressBookImportWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/DelimitedPreview.h"
#include "import/DelimitedText.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/TotalsBarView.h"
#include "prefs/Preferences.h"
#include "register/RegisterModel.h"
#include "register/RegisterView.h"
#include "model/Globals.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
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

// Gives what was freed back to the system and starts the process's peak resident size
// afresh (/proc/self/clear_refs); returns the resident size now, which figures are taken above.
double peakFromHere()
{
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return Bench::rssMb();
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
    const double before = peakFromHere();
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
    // Runs while the import's summary is shown (a user reads it while the views refresh).
    std::function<void()> whileSummaryShows;
    // The answer given where a question offers it, else the first button.
    QString firstAnswer;
    QString ask(const Request& r) override
    {
        lastMessage = r.message;
        if (whileSummaryShows && r.message.startsWith(QLatin1String("Imported")))
            whileSummaryShows();
        if (!firstAnswer.isEmpty() && r.buttons.contains(firstAnswer))
            return firstAnswer;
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

QByteArray wholeFile(const QByteArray& kind, qint64 size = kWholeFileBytes)
{
    QByteArray out;
    out.reserve(size + 4096);
    int i = 0;
    if (kind == "qif") {
        out = "!Type:Bank\n";
        while (out.size() < size) {
            out += 'D' + Sample::date(i, true) + "\nT-" + Sample::amount(i) + "\nP" + Sample::payee(i) + "\nL" +
                   Sample::account(i) + "\n^\n";
            ++i;
        }
    } else if (kind == "iif") {
        out = "!TRNS\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!SPL\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\n!ENDTRNS\n";
        while (out.size() < size) {
            const QByteArray date = Sample::date(i);
            out += "TRNS\t" + date + "\tChecking\t" + Sample::payee(i) + "\t-" + Sample::amount(i) + "\t\nSPL\t" + date +
                   '\t' + Sample::account(i) + '\t' + Sample::payee(i) + '\t' + Sample::amount(i) + "\tpaper and ink\nENDTRNS\n";
            ++i;
        }
    } else if (kind == "vcard") {
        while (out.size() < size) {
            const QByteArray n = QByteArray::number(i);
            out += "BEGIN:VCARD\nVERSION:3.0\nUID:card-" + n + "\nN:Smith " + n + ";Anna;;;\nFN:Anna Smith " + n +
                   "\nEMAIL:anna" + n + "@example.com\nTEL:555-" + n + "\nORG:Smith & Co\n"
                   "ADR:;;1 Long Road;Springfield;IL;62701;USA\nEND:VCARD\n";
            ++i;
        }
    } else if (kind == "delimited_short") {
        // A bank's statement of short rows: "1/1/2024,Payee 000,-5.00", about 27 bytes each.
        out = "Date,Payee,Amount\r\n";
        while (out.size() < size) {
            out += Sample::date(i) + ",Payee " + QByteArray::number(100 + i % 900) + ",-" +
                   QByteArray::number(1 + i % 9) + '.' + QByteArray::number(10 + i % 90) + "\r\n";
            ++i;
        }
    } else {
        out = "Date,Payee,Amount,From,To,Memo\r\n";
        while (out.size() < size) {
            out += Sample::date(i) + ',' + Sample::payee(i) + ',' + Sample::amount(i) + ",Checking," + Sample::account(i) +
                   ",memo " + QByteArray::number(i) + "\r\n";
            ++i;
        }
    }
    return out;
}

// A fresh company file in `dir` with the accounts "Checking" (the imports' own), "Savings" and
// 40 expense accounts, shown in the main window on the register of "Savings" (or, with
// BENCH_IMPORT_SHOW_FILE_ACCOUNT set, of "Checking": its register then loads every imported
// row), with every question answered by `prompter`; returns the ID of "Checking".
qint64 openFreshCompany(const QTemporaryDir& dir, DefaultPrompter& prompter)
{
    const QString companyPath = dir.filePath(QStringLiteral("fresh.qmkd"));
    App().companyDb = std::make_unique<SQLite::Database>(companyPath.toStdString(), SQLite::OPEN_READWRITE |
                                                                                       SQLite::OPEN_CREATE |
                                                                                       SQLite::OPEN_FULLMUTEX);
    App().companyFilePath = companyPath;
    CompanySchema::createComplete(*App().companyDb, Clock::instance().today().year());
    const qint64 checking = addAccount("Checking", 0);
    const qint64 savings = addAccount("Savings", 0);
    for (int i = 0; i < 40; ++i)
        addAccount(Sample::account(i).constData(), 4);
    const qint64 shown = qEnvironmentVariableIsSet("BENCH_IMPORT_SHOW_FILE_ACCOUNT") ? checking : savings;
    Prompter::install(&prompter);
    Globals::openers().pickImportAccount = [checking](qint64) { return checking; };
    Globals::openers().pickAccountForName = [](const QString&, const AccountForRow&) { return qint64(-1); };
    ImportFileWindows::registerImportFileWindows();
    DelimitedImportWindows::registerDelimitedImport();
    Preferences::resetToDefaults();
    App().hasOpenedMainWindow = true;
    MainWindow* w = MainWindow::instance();
    w->resize(1000, 650);
    w->show();
    w->reloadAccountList();
    w->showCompanyName();
    w->selectAccountRow(shown);
    waitFor([w, shown] { return w->registerView->viewedAccountID == shown && !w->registerView->IsLoading(); }, 10000);
    return checking;
}

// Closes the main window and the company file openFreshCompany opened.
void closeCompany()
{
    if (MainWindow* w = MainWindow::existing())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Prompter::install(nullptr);
    Db::waitForWorkers();
    App().companyDb.reset();
}

// Whether the main window's register has loaded, with `rows` rows or more.
bool registerShows(qint64 rows)
{
    MainWindow* w = MainWindow::existing();
    return w && !w->registerView->IsLoading() && w->registerView->model()->rowCount() >= rows;
}

// The file of `kind` and `size` written into `dir`; its path, empty when it could not be written.
QString writeImportFile(const QTemporaryDir& dir, const QByteArray& kind, qint64 size, qint64* written = nullptr)
{
    const QString path = dir.filePath(QStringLiteral("import.") + QString::fromLatin1(kind == "vcard" ? "vcf"
                                                                                      : kind.startsWith("delimited") ? "csv"
                                                                                                            : kind));
    const QByteArray bytes = wholeFile(kind, size);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    if (written)
        *written = bytes.size();
    return path;
}

// Steps the delimited import's window to its import: comma-delimited, the columns labelled.
QPointer<DelimitedImportWindow> delimitedUpToReading(const QString& path)
{
    AppCommands::hooks().showDelimitedImport(1);
    QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
    w->takeFile(path);
    w->delimiterCheckBoxes[0]->setChecked(false);
    w->delimiterCheckBoxes[2]->setChecked(true);
    waitFor([&] { return !w->isBusy(); }, 60000);
    w->onNextClicked(); // page 2: read and split
    return w;
}

// One kind's whole import in this process, into a fresh company file shown in the main
// window; prints its figures.
int measureWholeImport(const QByteArray& kind)
{
    QTemporaryDir dir;
    DefaultPrompter prompter;
    const qint64 checking = openFreshCompany(dir, prompter);
    qint64 size = 0;
    const QString path = writeImportFile(dir, kind, kWholeFileBytes, &size);
    if (path.isEmpty())
        return 1;
    prompter.file = path;
    // The summary stays up until the register of the file's account has loaded every row, as
    // it does for a user who reads it meanwhile: what the import's window still holds counts.
    if (qEnvironmentVariableIsSet("BENCH_IMPORT_SHOW_FILE_ACCOUNT") && kind != "vcard")
        prompter.whileSummaryShows = [] {
            const qint64 rows = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64();
            if (qEnvironmentVariableIsSet("QM_REGISTER_TIMING"))
                std::fprintf(stderr, "summary shown: rss %.1f peak %.1f\n", Bench::rssMb(), Bench::peakRssMb());
            waitFor([&] { return registerShows(rows); }, 600000);
            if (qEnvironmentVariableIsSet("QM_REGISTER_TIMING"))
                std::fprintf(stderr, "register shown: rss %.1f peak %.1f\n", Bench::rssMb(), Bench::peakRssMb());
            waitFor([] { return false; }, 500);
            if (qEnvironmentVariableIsSet("QM_REGISTER_TIMING"))
                std::fprintf(stderr, "summary read: rss %.1f peak %.1f\n", Bench::rssMb(), Bench::peakRssMb());
        };
    QCoreApplication::processEvents();
    const double before = peakFromHere();
    QElapsedTimer t;
    t.start();
    bool ok = true;
    if (kind == "qif") {
        ok = AppCommands::run(QStringLiteral("QIFFileTransactionsfromQIFFile")); // the menu command, the file chosen
    } else if (kind == "iif") {
        ok = !AppCommands::run(QStringLiteral("TransactionsIIF"));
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
        const double mb = double(size) / (1024.0 * 1024.0);
        // The wizard's own steps, each as a user leaves it a while (the event loop runs).
        auto stepFigure = [&](const char* step) {
            waitFor([] { return false; }, 300);
            const double added = Bench::peakRssMb() - before;
            figure((kind + "_50mb_" + step + "_peak_mb").constData(), added, "MB");
            figure((kind + "_50mb_" + step + "_peak_x_size").constData(), added / mb, "x", 2);
        };
        QPointer<DelimitedImportWindow> w = delimitedUpToReading(path);
        ok = waitFor([&] { return !w->isBusy(); }, 600000);
        stepFigure("step2");
        w->onNextClicked(); // page 3
        const bool isShort = kind == "delimited_short";
        const QStringList labels = isShort ? QStringList{"Date", "Payee", "Amount"}
                                           : QStringList{"Date", "Payee", "Amount", "Account From", "Account To", "Memo"};
        for (int c = 0; c < labels.size(); ++c)
            w->setColumnHeading(c, labels[c]);
        stepFigure("step3");
        if (qEnvironmentVariableIsSet("BENCH_IMPORT_STEPS_ONLY")) { // the wizard's steps alone
            w->close();
            closeCompany();
            return ok ? 0 : 1;
        }
        if (isShort) {
            // No account column: every row goes into "Checking", out of the first expense account.
            prompter.firstAnswer = QStringLiteral("One Account for Every Row");
            const qint64 other = Db::conn().execAndGet("SELECT ID FROM Accounts WHERE Type = 4 ORDER BY ID LIMIT 1").getInt64();
            w->pickSideAccount = [checking, other](qint64 mode, const AccountForRow&) {
                return mode == DelimitedImportWindow::PickFileAccount ? checking : other;
            };
        }
        w->onNextClicked(); // Import
        ok = ok && waitFor([&] { return w.isNull(); }, 600000);
    }
    while (!Globals::waitForBalanceWorkers(5))
        QCoreApplication::processEvents();
    const qint64 rows = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64();
    // The views refresh after the last row (the register of the file's account, when shown,
    // holding them all); the reloads they post run before the register is looked at again.
    const bool fileAccountShown = qEnvironmentVariableIsSet("BENCH_IMPORT_SHOW_FILE_ACCOUNT") && kind != "vcard";
    bool shown = waitFor([&] { return registerShows(fileAccountShown ? rows : 0); }, 600000);
    waitFor([] { return false; }, 500);
    shown = waitFor([&] { return registerShows(fileAccountShown ? rows : 0); }, 600000) && shown;
    const double ms = double(t.elapsed());
    // What the views compute after showing (the totals bar's figures, balances recalculated
    // late) counts too: the peak is read once the program has been idle a while.
    waitFor([] { return false; }, 3000);
    while (!Globals::waitForBalanceWorkers(5))
        QCoreApplication::processEvents();
    waitFor([] { return false; }, 1000);
    const double added = Bench::peakRssMb() - before;
    const double mb = double(size) / (1024.0 * 1024.0);
    const qint64 people = Db::conn().execAndGet("SELECT COUNT(*) FROM People").getInt64();
    const QByteArray name = kind + (fileAccountShown ? "_50mb_import_own_register" : "_50mb_import");
    figure((name + "_file_mb").constData(), mb, "MB");
    figure((name + "_rows").constData(), double(kind == "vcard" ? people : rows), kind == "vcard" ? "people" : "rows", 0);
    figure((name + "_ms").constData(), ms, "ms");
    figure((name + "_peak_mb").constData(), added, "MB");
    figure((name + "_peak_x_size").constData(), added / mb, "x", 2);
    figure((name + "_peak_x_size_target").constData(), 3.0, "x", 2);
    figure((name + "_register_rows").constData(),
           MainWindow::existing() ? MainWindow::existing()->registerView->model()->rowCount() : 0, "rows", 0);
    std::fprintf(stderr, "%s: %s%s\n", kind.constData(), qPrintable(prompter.lastMessage.left(200)),
                 shown ? "" : " (the register did not finish loading)");
    closeCompany();
    return ok ? 0 : 1;
}

// Cancel pressed while a file of 200 MB of one kind is being read (the progress window's
// Cancel; the delimited import's window Cancel while it reads and splits): the wait from the
// press until the import has ended, and the rows written (none).
int measureCancel(const QByteArray& kind)
{
    QTemporaryDir dir;
    DefaultPrompter prompter;
    openFreshCompany(dir, prompter);
    const QString path = writeImportFile(dir, kind, qint64(200) << 20);
    if (path.isEmpty())
        return 1;
    prompter.file = path;
    bool ok = true;
    // Cancel pressed early (the file being read) and later (its lines being read), or only at
    // BENCH_IMPORT_CANCEL_AFTER_MS.
    QVector<int> delays{300, 1200, 2500};
    if (qEnvironmentVariableIsSet("BENCH_IMPORT_CANCEL_AFTER_MS"))
        delays = {qEnvironmentVariableIntValue("BENCH_IMPORT_CANCEL_AFTER_MS")};
    for (const int after : delays) {
        QElapsedTimer sincePress;
        bool pressed = false;
        // Presses Cancel `after` ms after the window showing the reading appeared.
        auto pressWhenShown = [&](const std::function<QPushButton*()>& cancel) {
            auto* timer = new QTimer;
            timer->setInterval(20);
            QElapsedTimer shown;
            QObject::connect(timer, &QTimer::timeout, timer, [=, &pressed, &sincePress]() mutable {
                QPushButton* button = cancel();
                if (!button || !button->isVisible() || !button->isEnabled()) {
                    shown.invalidate();
                    return;
                }
                if (!shown.isValid())
                    shown.start();
                if (shown.elapsed() < after)
                    return;
                timer->stop();
                pressed = true;
                sincePress.start();
                button->click();
                timer->deleteLater();
            });
            timer->start();
        };
        double waitMs = -1;
        if (kind == "delimited") {
            QPointer<DelimitedImportWindow> w;
            pressWhenShown([&]() -> QPushButton* {
                return w && w->isBusy() ? static_cast<QPushButton*>(w->cancelButton) : nullptr;
            });
            w = delimitedUpToReading(path);
            ok = waitFor([&] { return w.isNull(); }, 600000) && ok;
            waitMs = pressed ? double(sincePress.nsecsElapsed()) / 1e6 : -1;
        } else {
            pressWhenShown([]() -> QPushButton* {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<ImportProgressDialog*>(top); d && d->isVisible())
                        return d->cancelButton;
                return nullptr;
            });
            if (kind == "qif") {
                AppCommands::run(QStringLiteral("QIFFileTransactionsfromQIFFile"));
            } else if (kind == "iif") {
                AppCommands::run(QStringLiteral("TransactionsIIF"));
            } else {
                AppCommands::hooks().showAddressBookImport(false);
                QPointer<AddressBookImportWindow> w = AddressBookImportWindow::existing();
                w->onContinueClicked();
                w->close();
            }
            waitMs = pressed ? double(sincePress.nsecsElapsed()) / 1e6 : -1;
        }
        const qint64 rows = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64() +
                            Db::conn().execAndGet("SELECT COUNT(*) FROM People").getInt64();
        const QByteArray name = kind + "_200mb_cancel_after_" + QByteArray::number(after) + "ms";
        figure((name + "_wait_ms").constData(), waitMs, "ms", "<= 1000 ms");
        figure((name + "_rows_written").constData(), double(rows), "rows", 0);
        if (!pressed)
            std::fprintf(stderr, "%s: the reading ended before Cancel was pressed\n", kind.constData());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    closeCompany();
    return ok ? 0 : 1;
}

// A delimited file of 200 MB read to the wizard's second step: the peak above what the
// program held before, against the file's size (or the wizard's reason it cannot).
int measureLargeStep2(const QByteArray& kind)
{
    QTemporaryDir dir;
    DefaultPrompter prompter;
    openFreshCompany(dir, prompter);
    qint64 size = 0;
    const QString path = writeImportFile(dir, kind, qint64(200) << 20, &size);
    if (path.isEmpty())
        return 1;
    QCoreApplication::processEvents();
    const double before = peakFromHere();
    QElapsedTimer t;
    t.start();
    QPointer<DelimitedImportWindow> w = delimitedUpToReading(path);
    const bool ok = waitFor([&] { return !w->isBusy(); }, 600000);
    waitFor([] { return false; }, 300);
    const double added = Bench::peakRssMb() - before;
    const double mb = double(size) / (1024.0 * 1024.0);
    const QByteArray name = kind + "_200mb_step2";
    figure((name + "_ms").constData(), double(t.elapsed()), "ms");
    figure((name + "_rows").constData(), w ? w->splitPreview->listCount() : 0, "rows", 0);
    figure((name + "_peak_mb").constData(), added, "MB");
    figure((name + "_peak_x_size").constData(), added / mb, "x", 2);
    if (!prompter.lastMessage.isEmpty())
        std::fprintf(stderr, "%s: %s\n", kind.constData(), qPrintable(prompter.lastMessage.left(200)));
    if (w)
        w->close();
    closeCompany();
    return ok ? 0 : 1;
}

// ---- a bank's file imported as a user does it on screen -------------------------------------

// A bank's statement of about 50 MB with rows of `rowBytes` bytes (25, 27 or 66): date,
// description, amount, the longer rows with a longer description.
QByteArray bankFile(int rowBytes, qint64 size = kWholeFileBytes)
{
    if (rowBytes == 27)
        return wholeFile("delimited_short", size); // "1/1/2023,Payee 100,-1.10", 26 to 28 bytes
    QByteArray out = rowBytes == 25 ? "Date,Description,Amount\n" : "Date,Description,Amount\r\n";
    out.reserve(size + 4096);
    char row[128];
    for (int i = 0; out.size() < size; ++i) {
        const int month = 1 + i % 12, day = 1 + (i / 12) % 28, year = 2023 + i % 2;
        if (rowBytes == 25) // "01/01/2023,Shop 00,-1.00"
            std::snprintf(row, sizeof row, "%02d/%02d/%d,Shop %02d,-%d.%02d\n", month, day, year, i % 100, 1 + i % 9,
                          i % 100);
        else // "01/01/2023,Card payment at Lakeside Stationery Shop 0000,-100.00"
            std::snprintf(row, sizeof row, "%02d/%02d/%d,Card payment at Lakeside Stationery Shop %04d,-%03d.%02d\r\n",
                          month, day, year, i % 10000, 100 + i % 900, i % 100);
        out += row;
    }
    return out;
}

// Presses a key where a user's key goes: the focused control (else the active window).
void pressKey(int key, const QString& text = QString())
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Answers as the user of the on-screen import does: leaves the setup assistant, chooses the
// file, labels the column a menu is opened for, takes one account for every row, confirms the
// direction, and reads the summary while the views load (`whileSummaryShows`). Any other
// question gets the button Return presses, and is named on stderr.
class UserPrompter : public Prompter {
public:
    QString file;
    QStringList labels; // the label for each column menu, in turn
    std::function<void()> whileSummaryShows;
    QString summary;
    QString ask(const Request& r) override
    {
        if (r.message.contains(QLatin1String("exit the setup assistant")))
            return QStringLiteral("Yes");
        if (r.message.contains(QLatin1String("no Account To or Account From column")))
            return QStringLiteral("One Account for Every Row");
        if (r.message.startsWith(QLatin1String("Please confirm your desired Account")))
            return r.buttons.value(0); // OK
        if (r.message.startsWith(QLatin1String("Imported"))) {
            summary = r.message;
            if (whileSummaryShows)
                whileSummaryShows();
            return r.buttons.value(0);
        }
        std::fprintf(stderr, "asked: %s [%s]\n", qPrintable(r.message), qPrintable(r.buttons.join(QLatin1Char('/'))));
        return r.buttons.value(r.defaultIndex);
    }
    QString openFileName(const QString&, const QString&, const QString&, QWidget*) override { return file; }
    QAction* execMenu(QMenu* menu, const QPoint&) override
    {
        const QString label = labels.isEmpty() ? QString() : labels.takeFirst();
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->text() == label)
                return a;
        return nullptr;
    }
};

// The modal account pickers of the import, answered by keys: Return takes the account the
// list opens on for the file (its first, the Default Bank Account), Down and Return the one
// after the account it opens on for the other side (the Default Expense Account).
class PickerKeys : public QTimer {
public:
    PickerKeys()
    {
        setInterval(100);
        connect(this, &QTimer::timeout, this, [this] {
            auto* picker = qobject_cast<SelectAccountDialog*>(QApplication::activeModalWidget());
            if (!picker || picker == m_last || ++m_seen < 3) // shown a moment before the keys
                return;
            m_last = picker;
            m_seen = 0;
            if (m_answered++ > 0)
                pressKey(Qt::Key_Down);
            pressKey(Qt::Key_Return, QStringLiteral("\r"));
        });
    }

private:
    QPointer<SelectAccountDialog> m_last;
    int m_seen = 0;
    int m_answered = 0;
};

// Waits until the program has settled: the register of `rows` rows or more loaded with its
// balances, no balance or totals computation running, and the resident size unchanged for
// two seconds.
void waitUntilSettled(qint64 rows)
{
    double last = -1;
    int steady = 0;
    while (steady < 4) {
        waitFor([] { return false; }, 500);
        const bool busy = !registerShows(rows) || !Globals::waitForBalanceWorkers(0) || !TotalsBarJob::waitForAll(0);
        const double now = Bench::rssMb();
        steady = !busy && std::abs(now - last) < 0.05 ? steady + 1 : 0;
        last = now;
    }
}

// One import of a bank's file with rows of `rowBytes` bytes, in this process, as the user
// runs it on screen: the program started on a fresh folder makes its new company file and
// shows its setup assistant, which Escape leaves (Yes); the Default Bank Account's register
// shown; File > Import > Delimited Text > Delimited Transactions...; Space on Choose File,
// Return for Next on the first two steps, the columns labelled Date, Payee and Amount with
// Space in the labelled list, Return for Import, One Account for Every Row, the Default Bank
// Account and the Default Expense Account picked by keys, OK; the summary read while the
// register loads every row. The figure is the peak resident size from the file's choice on
// (/proc/self/status VmHWM) above the size then, against the file's size.
// `home` is the program's fresh folder (HOME), set before the application was made.
int measureScreenImport(int rowBytes, const QTemporaryDir& home)
{
    const QString path = home.filePath(QStringLiteral("bank%1.csv").arg(rowBytes));
    qint64 size = 0;
    {
        const QByteArray bytes = bankFile(rowBytes);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        size = bytes.size();
    }
    UserPrompter prompter;
    prompter.file = path;
    prompter.labels = {QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")};
    Prompter::install(&prompter);

    // The program's start: the new company's setup assistant is left by Escape.
    QTimer leaveAssistant;
    leaveAssistant.setInterval(200);
    QObject::connect(&leaveAssistant, &QTimer::timeout, [&leaveAssistant] {
        if (qobject_cast<CompanySettingsWindow*>(QApplication::activeModalWidget())) {
            leaveAssistant.stop();
            pressKey(Qt::Key_Escape, QString(QChar(27)));
        }
    });
    leaveAssistant.start();
    App().onOpen();
    leaveAssistant.stop();
    MainWindow* main = MainWindow::existing();
    if (!main || !Db::isOpen()) {
        std::fprintf(stderr, "the program did not open its new company\n");
        return 1;
    }
    const qint64 bank =
        Db::conn().execAndGet("SELECT ID FROM Accounts WHERE Name = 'Default Bank Account'").getInt64();
    main->selectAccountRow(bank);
    waitFor([main, bank] { return main->registerView->viewedAccountID == bank && !main->registerView->IsLoading(); },
            10000);
    waitFor([] { return false; }, 1000);

    AppCommands::run(QStringLiteral("DelimitedTextDeliimitedTransactions"));
    QPointer<DelimitedImportWindow> w = DelimitedImportWindow::existing();
    if (!w)
        return 1;
    waitFor([] { return false; }, 300);
    w->chooseFileButton->setFocus(); // where the window opens its focus
    pressKey(Qt::Key_Space, QStringLiteral(" ")); // Choose File
    waitFor([] { return false; }, 300);
    // From here on the import's own memory: what the program holds now is its start.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const double before = Bench::rssMb();
    const double mb = double(size) / (1024.0 * 1024.0);
    auto stepFigure = [&](const QByteArray& step) {
        const QByteArray name = "bank" + QByteArray::number(rowBytes) + "_50mb_screen_" + step;
        figure((name + "_peak_x_size").constData(), (Bench::peakRssMb() - before) / mb, "x", 2);
    };
    pressKey(Qt::Key_Return, QStringLiteral("\r")); // Next: the file read and split
    bool ok = waitFor([&] { return w && w->pages->currentIndex() == 1 && !w->isBusy(); }, 600000);
    waitFor([] { return false; }, 1000);
    stepFigure("step2");
    pressKey(Qt::Key_Return, QStringLiteral("\r")); // Next: the labels
    ok = ok && waitFor([&] { return w && w->pages->currentIndex() == 2; }, 60000);
    waitFor([] { return false; }, 500);
    pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_Tab); // into the labelled list
    for (int c = 0; c < 3; ++c) {
        pressKey(Qt::Key_Space, QStringLiteral(" ")); // the column's menu: Date, Payee, Amount
        pressKey(Qt::Key_Right);
    }
    if (w && w->headings().mid(0, 3) != QStringList{"Date", "Payee", "Amount"}) {
        std::fprintf(stderr, "the columns were not labelled by keys: %s\n", qPrintable(w->headings().join(QLatin1Char(','))));
        return 1;
    }
    stepFigure("step3");

    const qint64 rowsBefore = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64();
    prompter.whileSummaryShows = [&] {
        const qint64 rows = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64() - rowsBefore;
        waitUntilSettled(rows);
        stepFigure("summary");
    };
    PickerKeys pickers;
    pickers.start();
    QElapsedTimer t;
    t.start();
    pressKey(Qt::Key_Return, QStringLiteral("\r")); // Import
    ok = ok && waitFor([&] { return w.isNull(); }, 1200000);
    pickers.stop();
    const qint64 rows = Db::conn().execAndGet("SELECT COUNT(*) FROM Transactions").getInt64() - rowsBefore;
    waitUntilSettled(rows);
    const double ms = double(t.elapsed());
    const QByteArray name = "bank" + QByteArray::number(rowBytes) + "_50mb_screen_import";
    figure((name + "_file_mb").constData(), mb, "MB");
    figure((name + "_rows").constData(), double(rows), "rows", 0);
    figure((name + "_register_rows").constData(), main->registerView->model()->rowCount(), "rows", 0);
    figure((name + "_ms").constData(), ms, "ms");
    figure((name + "_rss_before_mb").constData(), before, "MB");
    figure((name + "_vmhwm_mb").constData(), Bench::peakRssMb(), "MB");
    figure((name + "_peak_mb").constData(), Bench::peakRssMb() - before, "MB");
    figure((name + "_peak_x_size").constData(), (Bench::peakRssMb() - before) / mb, "x", "<= 3.00", 2);
    std::fprintf(stderr, "bank%d: %s\n", rowBytes, qPrintable(prompter.summary));
    if (MainWindow* m = MainWindow::existing())
        m->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Prompter::install(nullptr);
    Db::waitForWorkers();
    return ok && rows > 0 ? 0 : 1;
}

// Each kind's whole import, then its cancel, in a process of its own (a fresh peak, nothing
// left by another).
// Runs this program again with `variable` set to `kind` (and the file's own register shown
// when `ownRegister`), in a process of its own; passes its figures on.
void runChild(const QString& program, const char* variable, const char* kind, bool ownRegister)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QString::fromLatin1(kind));
    if (ownRegister)
        env.insert(QStringLiteral("BENCH_IMPORT_SHOW_FILE_ACCOUNT"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("BENCH_IMPORT_SHOW_FILE_ACCOUNT"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {});
    child.waitForFinished(-1);
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    std::fflush(stdout);
}

void wholeImports(const QString& program, const char* variable = "BENCH_IMPORT_WHOLE")
{
    const bool whole = std::strcmp(variable, "BENCH_IMPORT_WHOLE") == 0;
    for (const char* kind : {"iif", "qif", "vcard", "delimited"}) {
        // The whole import twice: with the main window on another account, and on the
        // register of the file's own account (every imported row loads into it).
        for (const bool ownRegister : {false, true}) {
            if (ownRegister && (!whole || std::strcmp(kind, "vcard") == 0))
                continue;
            runChild(program, variable, kind, ownRegister);
        }
    }
    if (whole)
        for (const char* kind : {"delimited", "delimited_short"})
            runChild(program, "BENCH_IMPORT_STEP2_200MB", kind, false);
}

// The on-screen import of a bank's file of each row size, BENCH_IMPORT_RUNS times (5 unless
// set), each in a process of its own; passes their figures on and adds the lowest and highest
// peak of each size.
void screenImports(const QString& program)
{
    const int runs = qEnvironmentVariableIsSet("BENCH_IMPORT_RUNS") ? qEnvironmentVariableIntValue("BENCH_IMPORT_RUNS") : 5;
    for (const int rowBytes : {25, 27, 66}) {
        std::vector<double> peaks;
        const QByteArray name = "bank" + QByteArray::number(rowBytes) + "_50mb_screen_import_peak_x_size";
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BENCH_IMPORT_SCREEN"), QString::number(rowBytes));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(program, {});
            child.waitForFinished(-1);
            const QByteArray out = child.readAllStandardOutput();
            std::fputs(out.constData(), stdout);
            for (const QByteArray& line : out.split('\n'))
                if (line.startsWith(name + ' '))
                    peaks.push_back(line.split(' ').value(1).toDouble());
        }
        if (peaks.empty())
            continue;
        figure((name + "_min").constData(), *std::min_element(peaks.begin(), peaks.end()), "x", 2);
        figure((name + "_max").constData(), *std::max_element(peaks.begin(), peaks.end()), "x", "<= 3.00", 2);
        figure((name + "_runs").constData(), double(peaks.size()), "runs", 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray whole = qgetenv("BENCH_IMPORT_WHOLE");
    const QByteArray cancel = qgetenv("BENCH_IMPORT_CANCEL");
    const QByteArray step2 = qgetenv("BENCH_IMPORT_STEP2_200MB");
    const QByteArray screen = qgetenv("BENCH_IMPORT_SCREEN");
    if (whole.isEmpty() && cancel.isEmpty() && step2.isEmpty() && screen.isEmpty()
        && !Bench::checkArguments(argc, argv, 1, "COMPANY_FILE"))
        return 2;
    // The on-screen import starts the program on a fresh folder of its own.
    QTemporaryDir home;
    if (!screen.isEmpty() && screen != "all")
        Bench::useFreshHome(home);
    const auto app = Bench::startApp(argc, argv);
    if (screen == "all") {
        screenImports(QCoreApplication::applicationFilePath());
        return 0;
    }
    if (!screen.isEmpty())
        return measureScreenImport(screen.toInt(), home);
    if (!whole.isEmpty())
        return measureWholeImport(whole);
    if (!cancel.isEmpty())
        return measureCancel(cancel);
    if (!step2.isEmpty())
        return measureLargeStep2(step2);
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
    ImportFilePost::AccountUses iifNames;
    double stall = 0;
    const double iifParse = timed("Reading the file...", 0,
                                  [&](ImportFilePost::Control&) {
                                      parsed = ImportIIF::parse(iif, ImportIIF::Mode::Transactions);
                                      iifNames = ImportFilePost::accountUses(parsed);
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
    ImportFilePost::AccountUses qifNames;
    const double qifParse = timed("Reading the file...", 0,
                                  [&](ImportFilePost::Control&) {
                                      qparsed = ImportQIF::parse(qif);
                                      qifNames = ImportFilePost::accountUses(qparsed);
                                  },
                                  stall);
    figure("qif_records", 100000, "records", 0);
    figure("qif_parse_ms", qifParse, "ms");
    figure("qif_parse_ui_stall_ms", stall, "ms");
    figure("qif_problems", qparsed.problems.size(), "lines", 0);
    SQLite::Statement bank(Db::conn(), "SELECT ID FROM Accounts WHERE Type = 0 ORDER BY ID LIMIT 1");
    const qint64 target = bank.executeStep() ? bank.getColumn(0).getInt64() : 0;
    planTimer.restart();
    const ImportFilePost::AccountIDs qifIDs = ImportFilePost::resolveAccounts(qifNames, target);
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
    screenImports(QCoreApplication::applicationFilePath());
    wholeImports(QCoreApplication::applicationFilePath(), "BENCH_IMPORT_CANCEL");
    return 0;
}
