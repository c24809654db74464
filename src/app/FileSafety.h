#pragma once
#include <QHash>
#include <functional>
#include <QString>
#include <QStringList>

struct sqlite3;

// What the program does about the company file as a file: another copy of the program using
// it, a file damaged on the disk, and database failures told in words.
namespace FileSafety {

// A database failure in words: what happened and what the user can do (by SQLite's result
// code; the message of SQLite is kept as a detail line).
struct Explained {
    QString message;     // "The disk is full." ...
    QString explanation; // the advice, then the detail
};
Explained explainDatabaseError(int code, const QString& sqliteMessage);
// SQLITE_CORRUPT (any extended code): parts of an open company file cannot be read.
bool isDamageCode(int code);

// Whether the company file at `path` can be written: the file, and its folder, where SQLite
// keeps its journal while it writes. A file that cannot be is opened for viewing only.
bool canWriteCompanyFile(const QString& path);
// Replaces that check when set (tests: a user who may write every file stands for one who may not).
inline std::function<bool(const QString&)> writeCheck;
// How often the open file is looked at for another program's commits (milliseconds).
extern int changeLookIntervalMs;
// How long the integrity check of an opening may take at most (milliseconds), whatever the
// writes and the room in the temporary folder; past it, it gives up and notes so in the trail.
extern int checkTimeLimitMs;
// The pages the check's copy in the temporary folder may hold (0: as many as there is room
// for; tests: a full temporary folder).
extern int checkCopyPageLimit;

// Right after a company file has been opened (the main window may not be shown yet): tells the
// user at once when the file is open for viewing only and when another copy of Quillmark has
// it open (the user goes on), starts the rebuild of year-start balances left marked (and of
// every figure when the file may hold changes this program did not see, see noteOpening), the
// integrity check on a worker and the watch for other programs' commits, which reads the main
// window's figures and the open registers again after each.
void afterOpen(const QString& path);
// Before a command that would only write (an import) asks anything: when the open file is for
// viewing only, says that nothing can be imported into it and answers true (the command stops).
bool refuseImportWhenViewingOnly();

// When the file closes: lets another copy open it without the notice.
void beforeClose();

// Before a company file is connected to: notes what tells whether another program changed it
// while it was closed (SQLite's change counter, remembered in the preferences when the program
// closes a file). afterOpen then has every balance and year-start balance computed again when
// it was, or when the program never closed the file; the counter is remembered at the close
// only once those figures were stored.
void noteOpening(const QString& path);
// After the file at `path` was closed (every write of the program done): remembers its counter.
void rememberClosedFile(const QString& path);
// Whether the work that writes after an opening (year-start balances, figures changed by
// another program) still waits for the file to be known sound or for the user's answer to
// the damage notice.
bool holdingWritesUntilSound();

// The notice for a damaged file, at most once per opening: "the file is damaged", the newest
// backup of this company in the backup folder named when there is one, with a button to open
// a copy of it, or the word that there is none. `detail` is SQLite's message. Returns false
// when the notice was already shown.
bool showDamageNotice(const QString& detail);
// After that notice: true once for each save that failed since the last one told (a failed
// read is none), so each failing save says so.
bool takeUntoldFailedSave();

// Whether the integrity check of the current opening has finished, and what it found.
bool integrityCheckRunning();
bool integrityCheckFoundDamage();
// It ended without a verdict: past its time, the file taken as it is.
bool integrityCheckGaveUp();
// The processor time the last finished check took, in seconds.
double integrityCheckCpuSeconds();

// What tells one company's file from another's, read from the file itself: the company name
// and texts, the accounts, the people and the first transactions (by ID) with their date,
// amount and accounts. Backups share one folder and their names do not say whose they are;
// what they hold does. A damaged file gives what can still be read of it.
struct CompanyMark {
    struct Row {
        QString date;
        double amount = 0;
        qint64 from = 0, to = 0;
        bool operator==(const Row&) const = default;
    };
    bool read = false;     // something of the file was read (false: nothing could be)
    bool rowsRead = false; // the first transactions were read
    QString name;
    QHash<qint64, Row> rows; // the first ones; where those cannot be read, the ones that can
    QHash<qint64, QString> accounts; // the first ones, ID: type and name (empty when unreadable)
    QHash<qint64, QString> people;   // the first ones, ID: type and names
    QHash<QString, QString> texts;   // the company's own settings that say who it is
    bool settingsUnread = false;     // the settings (the name among them) could not be read
};
// The mark of the file open on `db` (a plain SQLite handle). `rowIDs` are transactions read
// besides the first ones (those another file's mark holds, to compare with).
CompanyMark readCompanyMark(sqlite3* db, const QList<qint64>& rowIDs = {});
// The mark of the file at `path`, opened for reading only. A file whose first bytes (SQLite's
// header) are damaged is read through a copy with a sound header put in their place.
CompanyMark readCompanyMark(const QString& path, const QList<qint64>& rowIDs = {});
// How a backup's mark compares with a company's: the same company (their transactions mostly
// agree; without any transactions in common, the rest agrees and the company's first
// transactions were read), another company (anything both could read disagrees), or not known
// (what both could read agrees, but the company's transactions could not be read to tell).
enum class Likeness { Same, Other, Unknown };
Likeness compareCompanies(const CompanyMark& company, const CompanyMark& backup);
bool holdsSameCompany(const CompanyMark& company, const CompanyMark& backup);

// The newest file named as a backup ("*.qmkb") in the backup folder that holds the company of
// `company`. Where the company's transactions cannot be read, the backups that fit what can be
// read count when they all hold one company; backups of two or more companies fitting it leave
// the company's backup unknown (`ambiguous`).
struct FoundBackup {
    QString file;           // empty when none was found or known
    bool ambiguous = false; // backups of more than one company fit
};
FoundBackup findBackupOf(const CompanyMark& company);
// The mark of the open company file: read now, or, when that fails (damage), as read when the
// file was opened.
CompanyMark openCompanyMark();

// A company file that could not be opened because it is damaged (its header, or cut short):
// tells so and offers the newest backup of its company as the damage notice does. Returns the
// copy of the backup made for opening; empty when the file holds no company that can be
// recognised, none of its backups is known, or the user chose the other choices.
// `companyFile` (may be null) tells whether the file is a company file at all: one that can be
// read as one, `knownDamaged` (SQLite found it damaged), or one whose first page is zeros. A
// damaged file whose company cannot be known shows the backup folder.
QString offerBackupOfUnopenable(const QString& path, bool* companyFile = nullptr, bool knownDamaged = false);

// The lock that tells other copies of the program that this file is open. True when this
// process holds it; false when another live process does (the holder is then left alone).
bool takeOpenLock(const QString& path);
// Where that lock lives for the company file at `path`: beside the file (a hidden file named
// after it), so copies run by other users or sessions see it too; in the user's runtime folder
// where the file's folder cannot be written.
QString openLockPath(const QString& path);
// Whether another live copy of the program has the company file at `path` open (its mark);
// marks of copies that ended without closing are removed on the way.
bool isOpenInAnotherCopy(const QString& path);
// The files among `paths` that a live copy of the program has open, this copy included (as
// isOpenInAnotherCopy tells for each; each folder's marks are listed once for all).
QStringList filesOpenInAnyCopy(const QStringList& paths);
QString besideLockPath(const QString& path);
void releaseOpenLock();

} // namespace FileSafety
