// Opening, creating and switching the company file, its password gate and the choices
// offered when a file cannot be opened.
#include "app/App.h"
#include "app/AppCommands.h"
#include "app/CompanyFile.h"
#include "app/CompanySchema.h"
#include "app/FileSafety.h"
#include "app/FileTypes.h"
#include "app/PasswordHash.h"
#include "company/PasswordEntryWindow.h"
#include "company/CompanyPasswordWindow.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "model/FiscalYearSplit.h"
#include "model/CurrencyRates.h"
#include "company/FiscalYearProgressDialog.h"
#include "model/Localization.h"
#include "model/ValueText.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/BusyFile.h"
#include "platform/DbFileState.h"
#include "platform/DiskErrors.h"
#include "platform/Prompter.h"
#include "platform/UnsavedWork.h"
#include "prefs/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <QThread>
#include <sqlite3.h>

namespace {

const QString kDefaultFileBase = QStringLiteral("New Quillmark Company");
const QString kDefaultFileName = kDefaultFileBase + QStringLiteral(".qmkd");

QString tr_(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

void showMainWindow(bool anotherCompany)
{
    App().hasOpenedMainWindow = true;
    MainWindow* w = MainWindow::instance();
    if (anotherCompany)
        w->startCleanForAnotherCompany();
    w->reloadAccountList();
    w->showCompanyName();
}

enum class OpenFailure { None, Other, NotCompanyFile, Damaged };

quint32 bigEndian32(const QByteArray& b, int at)
{
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8)
           | quint32(uchar(b[at + 3]));
}

// What the first bytes of an existing file say: no SQLite database at all, or one shorter
// than its own header says (cut off by a copy or a full disk). An empty file passes (it
// receives the schema).
OpenFailure headerVerdict(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return OpenFailure::None; // the connection reports why it cannot be read
    const qint64 size = f.size();
    if (size == 0)
        return OpenFailure::None;
    const QByteArray head = f.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (!head.startsWith(magic))
        return OpenFailure::NotCompanyFile;
    if (head.size() < 100)
        return OpenFailure::Damaged;
    qint64 pageSize = (qint64(uchar(head[16])) << 8) | qint64(uchar(head[17]));
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = bigEndian32(head, 28);
    // The page count in the header holds only when written by the change it belongs to.
    const bool countValid = bigEndian32(head, 24) == bigEndian32(head, 92);
    if (pageSize >= 512 && pages > 0 && countValid && size < qint64(pages) * pageSize)
        return OpenFailure::Damaged;
    return OpenFailure::None;
}

qint64 whatNowReason(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::NotCompanyFile:
        return 4;
    case OpenFailure::Damaged:
        return 5;
    default:
        return 3;
    }
}

// Opens the connection on an existing file and checks that it is a SQLite database.
OpenFailure connectExisting(const QString& path)
{
    const OpenFailure verdict = headerVerdict(path);
    if (verdict != OpenFailure::None)
        return verdict;
    try {
        // A file that cannot be written opens for viewing only (FileSafety::afterOpen says so).
        const int access = FileSafety::canWriteCompanyFile(path) ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY;
        auto db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                                     access | SQLite::OPEN_FULLMUTEX);
        Db::prepareConnection(*db);
        // Connecting succeeds for any file; reading the schema fails for one that is not a
        // SQLite database.
        SQLite::Statement probe(*db, "SELECT COUNT(*), "
                                     "COUNT(CASE WHEN type = 'table' AND name IN ('Accounts', 'Transactions') "
                                     "THEN 1 END) FROM sqlite_master");
        probe.executeStep();
        // Another program's database is not brought up to date (that would add this program's
        // tables to it): only an empty database or one holding the company tables is opened.
        if (probe.getColumn(0).getInt() > 0 && probe.getColumn(1).getInt() < 2)
            throw SQLite::Exception("the file is a database of another kind, not a Quillmark company file",
                                    SQLITE_NOTADB);
        App().companyDb = std::move(db);
        App().companyFilePath = QFileInfo(path).absoluteFilePath();
        return OpenFailure::None;
    } catch (const SQLite::Exception& e) {
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        switch (e.getErrorCode() & 0xff) {
        case SQLITE_NOTADB:
            return OpenFailure::NotCompanyFile;
        case SQLITE_CORRUPT:
            return OpenFailure::Damaged;
        default:
            return OpenFailure::Other;
        }
    }
}

// True when the open database holds no table at all (an empty file).
bool hasNoTables()
{
    try {
        SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
        return q.executeStep() && q.getColumn(0).getInt() == 0;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

enum class Gate { Open, Cancelled, Failed };

// The password gate. A legacy clear password, once verified, is replaced by a password record.
Gate passwordGate()
{
    QString stored;
    try {
        SQLite::Statement q(Db::conn(), "SELECT PWS FROM LoginInfo WHERE 1");
        if (q.executeStep())
            stored = Db::readText(q.getColumn(0));
    } catch (const SQLite::Exception& e) {
        // Without the stored value the file cannot be known to be unprotected: fail closed.
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return Gate::Failed;
    }
    if (stored.isEmpty())
        return Gate::Open;

    PasswordEntryWindow prompt;
    if (!prompt.askForPassword(stored))
        return Gate::Cancelled;
    if (!PasswordHash::isRecord(stored) && !Db::isReadOnly()) {
        const QString typed = prompt.enteredPassword();
        // Failure is reported; the file still opens with its old stored value.
        Db::runWrite([&typed] {
            SQLite::Database& db = Db::conn();
            db.exec("DELETE FROM LoginInfo WHERE 1");
            SQLite::Statement ins(db, "INSERT INTO LoginInfo (PWS) VALUES (?)");
            Db::bindText(ins, 1, PasswordHash::makeRecord(typed));
            ins.exec();
        });
    }
    return Gate::Open;
}

// Why no company file can be made at `path` in its folder, as a message and its explanation:
// the folder does not exist, is a file, or may not be written in. Nothing when it can.
struct Refusal {
    QString message;
    QString explanation;
    bool any() const { return !message.isEmpty(); }
};

QString quoted(const QString& path) { return QStringLiteral("\u201C") + QDir::toNativeSeparators(path) + QStringLiteral("\u201D"); }

Refusal folderRefusal(const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return {tr_("The folder for the new company file does not exist."),
                quoted(folder.absoluteFilePath()) + QLatin1Char(' ') +
                    tr_("was not found. Choose a folder that exists, or make the folder first.")};
    if (!folder.isDir())
        return {tr_("The new company file cannot be made there."),
                quoted(folder.absoluteFilePath()) + QLatin1Char(' ') + tr_("is a file, not a folder.")};
    if (!folder.isWritable())
        return {tr_("Quillmark does not have permission to make a file in that folder."),
                tr_("The folder") + QLatin1Char(' ') + quoted(folder.absoluteFilePath()) + QLatin1Char(' ') +
                    tr_("cannot be written in. Choose another folder.")};
    return {};
}

// Moves the file made at `from` to `to`: over the file there when `replace`, else only while
// no file has that name (one that appeared meanwhile is never replaced unasked).
bool moveIntoPlace(const QString& from, const QString& to, bool replace, QString& why)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (!replace) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return true;
        const int failure = errno;
        if (failure == EEXIST) {
            why = quoted(to) + QLatin1Char(' ') + tr_("was made by another program meanwhile. Choose another name.");
            return false;
        }
        // A file system without the exclusive rename: an ordinary one, the name still free.
        if ((failure != EINVAL && failure != ENOSYS) || QFileInfo::exists(to)) {
            why = QString::fromLocal8Bit(std::strerror(failure));
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(source.toStdString(), target.toStdString(), failed);
    if (failed) {
        why = QString::fromStdString(failed.message());
        return false;
    }
    return true;
}

// Makes a new, empty company file at `path` while the open company stays open: in its folder
// beside it, then moved into place, so a failure leaves nothing half made and a file that was
// there (the user chose to replace it) whole. False with the reason in `refused`.
bool makeEmptyCompany(const QString& path, Refusal& refused)
{
    const QFileInfo target(path);
    const bool replacing = target.exists();
    const QString failedMessage = replacing ? tr_("The new company could not be made in place of the existing file.")
                                            : tr_("The new company file could not be made.");
    refused = folderRefusal(path);
    if (refused.any())
        return false;
    if (replacing && !target.isWritable()) {
        refused = {failedMessage, tr_("The file is read-only:") + QLatin1Char(' ') +
                                      QDir::toNativeSeparators(target.absoluteFilePath())};
        return false;
    }
    QString fresh;
    {
        QTemporaryFile reserve(target.absoluteFilePath() + QStringLiteral(".XXXXXX.new"));
        if (!reserve.open()) {
            refused = {failedMessage, reserve.errorString()};
            return false;
        }
        fresh = reserve.fileName(); // removed when `reserve` goes; SQLite makes it again
    }
    // A full disk in words, as saves say it.
    const auto writeFailed = [&](const SQLite::Exception& e, int systemError) {
        QFile::remove(fresh);
        QFile::remove(fresh + QStringLiteral("-journal"));
        refused = {DiskErrors::isDiskFull(e.getErrorCode(), systemError)
                       ? tr_("The new company file could not be made: the disk is full.")
                       : failedMessage,
                   DiskErrors::sqliteWriteFailure(target.absoluteFilePath(), e.getErrorCode(), systemError,
                                                  QString::fromUtf8(e.what()))};
        return false;
    };
    int systemError = 0;
    try {
        SQLite::Database db(QFile::encodeName(fresh).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        try {
            CompanySchema::createTablesAndSeeds(db);
        } catch (const SQLite::Exception&) {
            systemError = sqlite3_system_errno(db.getHandle());
            throw;
        }
    } catch (const SQLite::Exception& e) {
        return writeFailed(e, systemError);
    }
    // A new company in place of a file is the same kind of file as the one it replaces: whoever
    // could read that one reads this one, and nobody else.
    CompanyFile::copyPermissions(target.absoluteFilePath(), fresh);
    QString why;
    if (!moveIntoPlace(fresh, target.absoluteFilePath(), replacing, why)) {
        QFile::remove(fresh);
        refused = {failedMessage, why};
        return false;
    }
    // A journal left beside the old file would be played into the new one at its first open.
    QFile::remove(target.absoluteFilePath() + QStringLiteral("-journal"));
    return true;
}


// What a company file about to be replaced holds, read through a connection of its own.
struct HeldCompany {
    bool readable = false;
    QString name;             // the company's name, else the file's
    qint64 transactions = 0;  // one for each transaction, however many lines it has
};

HeldCompany readHeldCompany(const QString& path)
{
    HeldCompany held;
    held.name = QFileInfo(path).completeBaseName();
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement count(db, "SELECT COUNT(*) FROM Transactions WHERE TransactionAttachedTo IS NULL "
                                    "OR TransactionAttachedTo <= 0");
        if (count.executeStep())
            held.transactions = count.getColumn(0).getInt64();
        SQLite::Statement name(db, "SELECT SettingStringValue FROM CompanySettings WHERE SettingName = ? "
                                   "ORDER BY ID LIMIT 1");
        name.bind(1, "CompanyName");
        if (name.executeStep()) {
            const QString stored = Db::readText(name.getColumn(0)).trimmed();
            if (!stored.isEmpty())
                held.name = stored;
        }
        held.readable = true;
    } catch (const SQLite::Exception&) {
        // not a company file this program reads: asked about by its file name
    }
    return held;
}

// Whether another program holds the file at `path` at this moment, writing or reading: the
// exclusive lock, which any other connection's transaction keeps from being taken (its read
// lock included), asked for at once without waiting, and let go again.
bool isHeldByAnotherProgram(const QString& path)
{
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        db.exec("BEGIN EXCLUSIVE");
        db.exec("ROLLBACK");
        return false;
    } catch (const SQLite::Exception& e) {
        return BusyFile::isBusyCode(e.getErrorCode());
    }
}

enum class ChosenFile { Use, ChooseAgain };

// A name chosen for a new company: the open company's own file is never replaced; another
// existing file is replaced only when the user agrees (Cancel the default), and only after a
// copy of it is in the backup folder.
ChosenFile checkNewCompanyFile(const QString& file)
{
    const QFileInfo chosen(file);
    // A folder that does not exist or may not be written in is refused here, in those words,
    // before anything of the open company is closed.
    if (const Refusal refused = folderRefusal(file); refused.any()) {
        prompter().showMessageBox(refused.message, refused.explanation);
        return ChosenFile::ChooseAgain;
    }
    // A folder cannot be replaced; making the company there says why.
    if (!chosen.exists() || chosen.size() == 0 || chosen.isDir())
        return ChosenFile::Use;
    const QString fileName = QStringLiteral("\"") + chosen.fileName() + QStringLiteral("\"");
    const std::filesystem::path chosenPath(QFile::encodeName(chosen.absoluteFilePath()).toStdString());
    std::error_code sameEc;
    if (Db::isOpen()
        && std::filesystem::equivalent(chosenPath, QFile::encodeName(App().companyFilePath).toStdString(), sameEc)) {
        prompter().showMessageBox(tr_("This is the file of the open company, so a new company cannot replace it."),
                                  tr_("Please choose another name for the new company file."));
        return ChosenFile::ChooseAgain;
    }
    // A company open in another copy of the program, or held by another program at this
    // moment, would be replaced under it.
    if (FileSafety::isOpenInAnotherCopy(chosen.absoluteFilePath()) || isHeldByAnotherProgram(chosen.absoluteFilePath())) {
        prompter().showMessageBox(
            tr_("This company file is open in another program, so a new company cannot replace it."),
            tr_("Another copy of Quillmark, or another program, is using") + QLatin1Char(' ') + fileName +
                QStringLiteral(". ") +
                tr_("Close it there first, or choose another name for the new company file."));
        return ChosenFile::ChooseAgain;
    }
    const HeldCompany held = readHeldCompany(file);
    QString folderWhy;
    const QString folder = Preferences::automaticBackupFolder(&folderWhy);
    const QString message =
        held.readable ? tr_("Replace the company \"") + held.name + QStringLiteral("\" (")
                            + Localization::countedText(held.transactions, "transaction", "transactions")
                            + QStringLiteral(")?")
                      : tr_("Replace the file ") + fileName + QLatin1Char('?');
    const QString explanation =
        (held.readable ? fileName + QLatin1Char(' ') + tr_("holds this company. A new company in its place erases it.")
                       : tr_("It is not a company file that can be read. A new company in its place erases it."))
        + QStringLiteral("\n\n") + tr_("A copy of the file is saved in the backup folder first:") + QLatin1Char(' ')
        + QDir::toNativeSeparators(folder);
    const QString replace = tr_("Replace");
    if (prompter().askButtons(Prompter::Kind::Warn, message, explanation, {replace, tr_("Cancel")}, 1, Prompter::Icon::Caution) != replace)
        return ChosenFile::ChooseAgain;
    QString why = folderWhy;
    QString base = held.name;
    base.replace(QLatin1Char('/'), QLatin1Char('-')); // a name, not a path
    const QString copy = folder.isEmpty()
                             ? QString()
                             : CompanyFile::unusedFileName(folder, base + QStringLiteral(" Backup ")
                                                                       + Clock::instance().today().toString(
                                                                           QStringLiteral("yyyy-MM-dd")),
                                                           QStringLiteral(".qmkb"));
    if (copy.isEmpty() || !CompanyFile::copyFile(chosen.absoluteFilePath(), copy, &why)) {
        prompter().showMessageBox(tr_("The file could not be copied into the backup folder, so it was not replaced."),
                                  why);
        return ChosenFile::ChooseAgain;
    }
    prompter().showMessageBox(tr_("A copy of the file being replaced was saved in the backup folder:"),
                              QDir::toNativeSeparators(copy));
    return ChosenFile::Use;
}

} // namespace

bool QuillmarkApp::createCompanyFile(const QString& path)
{
    bool created = false;
    QString diskFull;
    try {
        const QByteArray native = QFile::encodeName(path);
        App().companyDb = std::make_unique<SQLite::Database>(
            native.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
        Db::prepareConnection(*App().companyDb);
        App().companyFilePath = QFileInfo(path).absoluteFilePath();
        created = true;
        CompanySchema::createTablesAndSeeds(*companyDb);
        return true;
    } catch (const SQLite::Exception& e) {
        const int systemError = companyDb ? sqlite3_system_errno(companyDb->getHandle()) : 0;
        if (DiskErrors::isDiskFull(e.getErrorCode(), systemError))
            diskFull = DiskErrors::diskFull(path);
    }
    // Nothing half made is left: the file made by this attempt is removed again (a full disk
    // leaves it with part of the schema).
    companyDb.reset();
    companyFilePath.clear();
    if (created && QFileInfo(path).exists() && (QFileInfo(path).size() == 0 || !diskFull.isEmpty())) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
    if (!diskFull.isEmpty()) {
        // The disk is full, not a question of permission: said so, and the company that was
        // open comes back.
        prompter().showMessageBox(tr_("The new company file could not be made: the disk is full."), diskFull);
        const QString previous = previousCompanyPath;
        if (!previous.isEmpty() && previous != QFileInfo(path).absoluteFilePath() && QFileInfo::exists(previous))
            loadCompanyFile(previous, true, false);
        else
            offerOpenChoices(3);
        return false;
    }
    prompter().showMessageBox(tr_("Database Error") + QStringLiteral("\n\n") +
                      tr_("There was an error when creating the database."));
    offerOpenChoices(3);
    return false;
}

void QuillmarkApp::upgradeCompanyFile()
{
    if (companyDb)
        CompanySchema::applyUpgrades(*companyDb);
}

void QuillmarkApp::runVersionSteps()
{
    if (!companyDb)
        return;
    const int version = CompanySchema::readVersion(*companyDb);
    if (version == CompanySchema::CurrentVersion)
        return;
    if (version < CompanySchema::CurrentVersion) {
        // Shown, reported and rolled back inside on failure; the version stays, so the
        // numbering runs again at the next open.
        if (!FiscalYearProgressDialog::runRenumbering())
            return;
    }
    try {
        CompanySchema::storeCurrentVersion(*companyDb);
    } catch (const SQLite::Exception& e) {
        showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

bool QuillmarkApp::loadCompanyFile(const QString& file, bool refreshMainWindow, bool proposeDefaultFile)
{
    // Only here is the connection replaced; whatever was open is closed first.
    CompanyFile::closeConnection();

    QString path = file;
    if (path.isEmpty()) {
        const QString remembered = Preferences::lastOpenedFilePath;
        if (remembered != QStringLiteral("-1") && !remembered.isEmpty() && QFileInfo::exists(remembered)) {
            path = remembered;
        } else {
            createNewCompany(proposeDefaultFile, true);
            return Db::isOpen();
        }
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();

    FileSafety::noteOpening(absolute); // nothing for a file made here
    if (QFileInfo::exists(absolute)) {
        const OpenFailure failure = connectExisting(absolute);
        if (failure != OpenFailure::None) {
            // A company file damaged in its header or cut short is offered its company's
            // newest backup, as a file damaged inside is.
            qint64 reason = whatNowReason(failure);
            if (failure == OpenFailure::NotCompanyFile || failure == OpenFailure::Damaged) {
                bool companyFile = false;
                const QString copy =
                    FileSafety::offerBackupOfUnopenable(absolute, &companyFile, failure == OpenFailure::Damaged);
                if (!copy.isEmpty())
                    return loadCompanyFile(copy, refreshMainWindow, false);
                // A company file whose header is damaged is no file of another kind.
                if (companyFile)
                    reason = whatNowReason(OpenFailure::Damaged);
            }
            offerOpenChoices(reason);
            return false;
        }
        // An empty database (no table at all) gets the full schema instead of a partial one.
        if (hasNoTables()) {
            try {
                CompanySchema::createTablesAndSeeds(*companyDb);
            } catch (const SQLite::Exception& e) {
                showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
                CompanyFile::closeConnection();
                offerOpenChoices(3);
                return false;
            }
        }
    } else if (!createCompanyFile(absolute)) {
        return false;
    }

    // A file open for viewing only is read as it is: nothing is written to it.
    const bool viewOnly = Db::isReadOnly();
    if (!viewOnly)
        upgradeCompanyFile();

    switch (passwordGate()) {
    case Gate::Open:
        break;
    case Gate::Cancelled:
        CompanyFile::closeConnection();
        offerOpenChoices(1);
        return false;
    case Gate::Failed:
        CompanyFile::closeConnection();
        offerOpenChoices(3);
        return false;
    }

    if (!viewOnly) {
        runVersionSteps();
        // The year menu offers this fiscal year from the first day of it on. A failure leaves
        // the list as it was: the year is listed with the first row saved in it.
        FiscalYearSplit::listCurrentFiscalYear(false);
    }

    // The fiscal year and the other view choices belong to the file that was open before.
    const bool anotherCompany = Preferences::lastOpenedFilePath != absolute;
    Preferences::lastOpenedFilePath = absolute;
    Preferences::savePreferences();
    previousCompanyPath.clear();

    CurrencyRates::loadCurrenciesFromCompany();

    // Another copy of the program on the file, year-start balances left marked by a crash,
    // the integrity check.
    FileSafety::afterOpen(absolute);

    if (refreshMainWindow)
        showMainWindow(anotherCompany);
    return true;
}

void QuillmarkApp::createNewCompany(bool proposeDefaultFile, bool offerChoicesOnCancel)
{
    if (!UnsavedWork::settleAll())
        return;
    QString file;
    bool chosenByUser = false; // picked in the save dialog, and agreed to replace a file there
    if (proposeDefaultFile) {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!docs.isEmpty() && QDir().mkpath(docs)) {
            const QFileInfo candidate(QDir(docs).filePath(kDefaultFileName));
            const bool writable = candidate.exists() ? candidate.isWritable() : QFileInfo(docs).isWritable();
            if (writable)
                file = candidate.absoluteFilePath();
        }
    }
    if (file.isEmpty()) {
        prompter().showMessageBox(tr_("Welcome to Quillmark!") + QStringLiteral("\r\r") +
                          tr_("Please select where you would like to save your new company file."));
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The chooser does not ask before replacing a file: the question below names the
        // company that would be lost, and the open company's file is refused.
        for (;;) {
            file = prompter().saveFileName(tr_("New Company File"),
                                           CompanyFile::unusedFileName(docs, kDefaultFileBase, QStringLiteral(".qmkd")),
                                           FileTypes::quillmarkCompanyFile().filter(), nullptr, false);
            if (file.isEmpty()) {
                if (offerChoicesOnCancel)
                    offerOpenChoices(2);
                return;
            }
            // A name typed without the company file's extension gets it, so the file is found
            // as a company file again.
            if (QFileInfo(file).suffix().compare(QLatin1String("qmkd"), Qt::CaseInsensitive) != 0)
                file += QStringLiteral(".qmkd");
            if (checkNewCompanyFile(file) == ChosenFile::Use)
                break;
        }
        chosenByUser = true;
    }

    if (!CompanyFile::commitPending())
        return; // shown; the open file and its windows stay

    // The setup assistant is for a company file made here, never for one found at the path.
    const QFileInfo chosen(file);
    bool makesNewFile = !chosen.exists() || chosen.size() == 0;
    // The new file is made before anything of the open company is closed (a file the user
    // chose to replace: never the open company's own, and backed up first): when that cannot
    // be done the user is told why, and the open company and its windows stay as they were.
    if (makesNewFile || chosenByUser) {
        Refusal refused;
        if (!makeEmptyCompany(chosen.absoluteFilePath(), refused)) {
            prompter().showMessageBox(refused.message, refused.explanation);
            if (!Db::isOpen())
                offerOpenChoices(6); // at start-up, or from the choices: a company file is still needed
            return;
        }
        makesNewFile = true;
    }

    if (Db::isOpen())
        previousCompanyPath = companyFilePath;
    CompanyFile::closeAllWindows();
    CompanyFile::closeConnection();
    hasOpenedMainWindow = false;

    if (!loadCompanyFile(file, false, false))
        return;

    if (makesNewFile && AppCommands::hooks().runSetupAssistant)
        AppCommands::hooks().runSetupAssistant();

    hasOpenedMainWindow = true;
    showMainWindow(true); // a new company: nothing of the file before carries over
}

void QuillmarkApp::chooseFileToOpen(bool offerChoicesOnCancel)
{
    // Typed work is settled before anything else is asked; Cancel keeps it and the file.
    if (!UnsavedWork::settleAll())
        return;
    const QString file = prompter().openFileName(tr_("Open Company File"), App().chooserFolder(), FileTypes::quillmarkCompanyFile().filter());
    if (file.isEmpty()) {
        if (offerChoicesOnCancel)
            offerOpenChoices(2);
        return;
    }
    switchToCompanyFile(file);
}

bool QuillmarkApp::switchToCompanyFile(const QString& file)
{
    if (!UnsavedWork::settleAll())
        return false;
    if (!CompanyFile::commitPending())
        return false;
    if (Db::isOpen())
        previousCompanyPath = companyFilePath;
    CompanyFile::closeAllWindows();
    // A window may have stored something while closing.
    if (!CompanyFile::commitPending())
        return false;
    CompanyFile::closeConnection();
    return loadCompanyFile(file, true, false);
}

void QuillmarkApp::offerOpenChoices(qint64 reason)
{
    QString explanation;
    switch (reason) {
    case 1:
        explanation = tr_("You did not provide the correct password to open the selected file. What would you like to do now?");
        break;
    case 2:
        explanation = tr_("It seems that a file was not selected. What would you like to do now?");
        break;
    case 4:
        explanation = tr_("The selected file is not a Quillmark company file. What would you like to do now?");
        break;
    case 6:
        explanation = tr_("The new company file could not be made. What would you like to do now?");
        break;
    case 5:
        explanation = tr_("The selected company file is damaged: it is shorter than it should be or parts of it cannot "
                          "be read. A backup of it may still open. What would you like to do now?");
        break;
    default:
        explanation = tr_("It seems Quillmark does not have permission to access that file.");
        break;
    }
    const QString open = tr_("Open Another File...");
    const QString create = tr_("Create New File");
    const QString quit = tr_("Quit Quillmark");
    const QString reopen = tr_("Reopen Previous Company");
    // The company that was open before the failed open can be opened again.
    const QString previous = previousCompanyPath;
    const bool canReopen = !Db::isOpen() && !previous.isEmpty() && QFileInfo::exists(previous);
    QStringList buttons{open, create, quit};
    if (canReopen)
        buttons.prepend(reopen);
    // None of the answers risks data: Return keeps offering the file to open.
    const QString answer = prompter().askButtons(Prompter::Kind::Report, tr_("Quillmark was unable to load the selected file!"), explanation,
                                                 buttons, int(buttons.size() - 1), Prompter::Icon::Caution, nullptr);
    if (canReopen && answer == reopen) {
        previousCompanyPath.clear();
        loadCompanyFile(previous, true, false);
    } else if (answer == open) {
        chooseFileToOpen(true);
    } else if (answer == create) {
        createNewCompany(true, true);
    } else {
        quitRequested = true;
        // Ends the running event loop (and with it the program). Without a running loop there
        // is nothing to end, and exit() would make every later modal loop return at once.
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
    }
}

void QuillmarkApp::setCompanyPassword()
{
    if (!Db::isOpen())
        return;
    CompanyPasswordWindow::instance()->exec();
}

void QuillmarkApp::showCompanyFileInFolder()
{
    const QString path = Preferences::lastOpenedFilePath;
    if (path == QStringLiteral("-1") || path.isEmpty())
        return;
    Globals::revealInFileBrowser(path);
}

void QuillmarkApp::closeCalendarWindows() {}
