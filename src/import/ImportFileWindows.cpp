#include "import/ImportFileWindows.h"

#include "app/AppCommands.h"
#include "company/CompanySettingsWindows.h"
#include "import/ImportFilePost.h"
#include "import/WinImportFromAddressBook.h"
#include "mainwindow/WinMain.h"
#include "model/Globals.h"
#include "model/localizations.h"
#include "platform/AnchorLayout.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/WindowStacking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

QString L(const char* text) { return localizations::getlocalstring(QString::fromUtf8(text)); }

} // namespace

// ---- the progress window ------------------------------------------------------------------

WinImportProgress::WinImportProgress(const QString& caption, qint64 total, ImportFilePost::Control& control)
    : QDialog(QApplication::activeWindow()), m_control(control), m_total(total)
{
    setObjectName(QStringLiteral("WinImportProgress"));
    setWindowTitle(L("Import"));
    setModal(true);
    setFixedSize(400, 110);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    auto* layout = new AnchorLayout(this, QSize(400, 110));
    StaticText1 = new QLabel(caption, this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    layout->place(StaticText1, 20, 14, 360, 20, QStringLiteral("LT"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, total > 0 ? 1000 : 0);
    ProgressBar1->setTextVisible(false);
    layout->place(ProgressBar1, 20, 42, 360, 16, QStringLiteral("LT"));
    PushButton1 = new QPushButton(L("Cancel"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setAutoDefault(false);
    layout->place(PushButton1, 300, 74, 80, 20, QStringLiteral("LT"));
    connect(PushButton1, &QPushButton::clicked, this, [this] { cancelWork(); });
}

void WinImportProgress::cancelWork()
{
    m_control.cancel.store(true);
    PushButton1->setEnabled(false);
    StaticText1->setText(L("Cancelling..."));
}

void WinImportProgress::tick()
{
    if (m_total <= 0)
        return;
    const qint64 done = m_control.done.load();
    ProgressBar1->setValue(int(std::min<qint64>(1000, done * 1000 / m_total)));
    if (!m_control.cancel.load())
        StaticText1->setText(L("Importing...") + QLatin1Char(' ') + QString::number(done) + QLatin1Char(' ') +
                             L("of") + QLatin1Char(' ') + QString::number(m_total));
}

void WinImportProgress::closeEvent(QCloseEvent* event)
{
    if (m_done) {
        event->accept();
        return;
    }
    event->ignore();
    cancelWork();
}

void WinImportProgress::reject()
{
    if (m_done)
        QDialog::reject();
    else
        cancelWork(); // Esc cancels; the window stays until the work has ended
}

bool WinImportProgress::run(const QString& caption, qint64 total, ImportFilePost::Control& control,
                            const std::function<void()>& work)
{
    WinImportProgress w(caption, total, control);
    BackgroundJob<int> job;
    job.reportErrors = false;
    QEventLoop loop;
    bool ended = false;
    job.onFinished = [&](BackgroundJobOutcome, const QString&) {
        ended = true;
        loop.quit();
    };
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        w.tick();
        if (!job.isActive()) {
            ended = true;
            loop.quit();
        }
    });
    job.start([&work](JobRun<int>&) { work(); });
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    poll.start();
    if (!ended)
        loop.exec();
    poll.stop();
    job.cancelAndWait(); // the work has ended; the thread is joined here
    w.m_done = true;
    w.close();
    return !control.cancel.load();
}

// ---- the imports --------------------------------------------------------------------------

namespace ImportFileWindows {

std::function<void(qint64 row)> beforeRowHook;

bool readOnWorker(const QString& path, qint64 limit, const std::function<void(const QByteArray&)>& parse)
{
    ImportFilePost::Control control;
    QString error;
    bool binary = false, ok = false;
    const bool finished = WinImportProgress::run(L("Reading the file..."), 0, control, [&] {
        QByteArray bytes;
        if (!ImportFileText::readFile(path, bytes, error, limit))
            return;
        if (ImportFileText::isBinary(bytes)) {
            binary = true;
            return;
        }
        parse(bytes);
        ok = true;
    });
    if (!finished)
        return false;
    if (binary)
        prompter().msgBox(L("This file is not a text file and cannot be imported."));
    else if (!ok)
        prompter().msgBox(error);
    return ok;
}

bool refuseProblems(const QVector<ImportProblem>& problems)
{
    if (problems.isEmpty())
        return false;
    prompter().msgBox(L("The file cannot be imported, so nothing was imported. Lines that cannot be read:") +
                          QLatin1Char(' ') + QString::number(problems.size()),
                      ImportFileText::problemsText(problems));
    return true;
}

bool writeWithProgress(const ImportFilePost::Plan& plan, ImportFilePost::Outcome& out)
{
    return writeWithProgress(plan.rowCount(), [&plan] { return plan; }, out);
}

bool writeWithProgress(qint64 total, const std::function<ImportFilePost::Plan()>& makePlan,
                       ImportFilePost::Outcome& out)
{
    ImportFilePost::Control control;
    control.beforeRow = beforeRowHook;
    WinImportProgress::run(L("Importing..."), total, control, [&] {
        const ImportFilePost::Plan plan = makePlan();
        out = ImportFilePost::write(plan, control);
    });
    if (out.ok)
        return true;
    if (out.cancelled)
        prompter().msgBox(L("The import was cancelled. Nothing was imported."));
    else
        Db::reportError(out.error.code, out.error.message);
    return false;
}

} // namespace ImportFileWindows

namespace {

bool companyOpen()
{
    if (Db::isOpen())
        return true;
    prompter().msgBox(L("Please open a company file first. There is no company file to import into."));
    return false;
}

bool hasEnding(const QString& path, const char* ending)
{
    return !path.isEmpty() &&
           QFileInfo(path).fileName().right(4).compare(QLatin1String(ending), Qt::CaseInsensitive) == 0;
}

void nothingToImport(const QString& why = QString())
{
    prompter().msgBox(L("There is nothing to import in this file."), why);
}

// After the commit: the touched accounts recalculated (the views reloaded once, after the
// last) and an open company settings window refreshed.
void afterImport(const ImportFilePost::Outcome& out)
{
    const qint64 year = out.fiscalYears.size() == 1 ? out.fiscalYears.first() : -2;
    for (int i = 0; i < out.touched.size(); ++i)
        Globals::UpdateAccountBalances(out.touched.at(i), year, i + 1 < out.touched.size());
    CompanySettingsWindows::refreshTransactionCount();
    CompanySettingsWindows::refreshAccounts();
    CompanySettingsWindows::refreshPeople();
}

QString skippedText(int skipped)
{
    return QString::number(skipped) + QLatin1Char(' ') +
           L("records of lists (categories, classes, memorized transactions or accounts) were left out: only the "
              "transactions of bank, cash, credit card and other asset or liability sections are imported.");
}

} // namespace

namespace ModDataDoers {

void importQuickBooksFile(const QString& path, const QString& mode)
{
    if (!companyOpen())
        return;
    if (!hasEnding(path, ".iif") || !QFileInfo(path).isFile()) {
        prompter().msgBox(L("This file cannot be imported as an IIF file."));
        return;
    }
    const ImportIIF::Mode m = ImportIIF::modeFromText(mode);
    ImportIIF::Result parsed;
    QStringList names;
    if (!ImportFileWindows::readOnWorker(path, -1, [&](const QByteArray& bytes) {
            parsed = ImportIIF::parse(bytes, m);
            names = ImportFilePost::accountNames(parsed);
        }))
        return;
    if (ImportFileWindows::refuseProblems(parsed.problems))
        return;
    if (parsed.transactions.isEmpty() && parsed.accounts.isEmpty() && parsed.people.isEmpty()) {
        nothingToImport();
        return;
    }
    const ImportFilePost::AccountIDs accounts = ImportFilePost::resolveAccounts(names);
    ImportFilePost::Outcome out;
    if (ImportFileWindows::writeWithProgress(ImportFilePost::rowCount(parsed),
                                             [&] { return ImportFilePost::planIIF(parsed, accounts); }, out))
        afterImport(out);
}

void importQIFFile(const QString& path)
{
    if (!companyOpen())
        return;
    if (!hasEnding(path, ".qif") || !QFileInfo(path).isFile()) {
        prompter().msgBox(L("This file cannot be imported as a QIF file."));
        return;
    }
    ImportQIF::Result parsed;
    QStringList names;
    if (!ImportFileWindows::readOnWorker(path, -1, [&](const QByteArray& bytes) {
            parsed = ImportQIF::parse(bytes);
            names = ImportFilePost::accountNames(parsed);
        }))
        return;
    if (ImportFileWindows::refuseProblems(parsed.problems))
        return;
    if (parsed.records.isEmpty()) {
        nothingToImport(parsed.skippedRecords > 0 ? skippedText(parsed.skippedRecords) : QString());
        return;
    }
    const auto& pick = Globals::openers().pickImportAccount;
    const qint64 target = pick ? pick(3) : -1;
    if (target <= 0)
        return; // cancelled: nothing is written
    const ImportFilePost::AccountIDs accounts = ImportFilePost::resolveAccounts(names);
    ImportFilePost::Outcome out;
    if (!ImportFileWindows::writeWithProgress(ImportFilePost::rowCount(parsed),
                                              [&] { return ImportFilePost::planQIF(parsed, target, accounts); }, out))
        return;
    afterImport(out);
    if (parsed.skippedRecords > 0)
        prompter().msgBox(skippedText(parsed.skippedRecords));
}

} // namespace ModDataDoers

namespace ImportFileWindows {

void registerImportFileWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.importIIF = [](const QString& path, const QString& mode) { ModDataDoers::importQuickBooksFile(path, mode); };
    h.importQIF = [](const QString& path) { ModDataDoers::importQIFFile(path); };
    h.reloadMainRegister = [] {
        if (WinMain* w = WinMain::existing())
            w->IRFLoadTransactions();
    };
    h.showAddressBookImport = [](bool fromCompanySetup) {
        WinImportFromAddressBook* w = WinImportFromAddressBook::instance();
        WindowStacking::showInFront(w);
        if (fromCompanySetup)
            w->IsFromCompanySetup = true;
    };
}

} // namespace ImportFileWindows
