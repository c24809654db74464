#include "app/FileSafetyInternal.h"
#include "app/CompanyFile.h"

#include "app/App.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <sqlite3.h>

// What tells one company's file from another's, the newest backup of a company, and the offers
// made when a company file is found damaged.
namespace FileSafety {

using Internal::g_damageShown;
using Internal::g_openedMark;
using Internal::g_toldFailedWrites;
using Internal::releaseHeldWork;
using Internal::tr_;

namespace Internal {

bool g_damageShown = false;
quint64 g_toldFailedWrites = 0;
CompanyMark g_openedMark;

} // namespace Internal

namespace {

// A copy of the backup beside the company file at `companyPath`, so that neither the damaged
// file nor the backup itself is changed by working in it. It gets the company file's
// permissions (older backups were private).
QString copyOfBackup(const QString& backup, const QString& companyPath)
{
    const QFileInfo company(companyPath);
    QDir folder = company.absoluteDir();
    if (!QFileInfo(folder.absolutePath()).isWritable())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString base = company.completeBaseName().isEmpty() ? QStringLiteral("Quillmark") : company.completeBaseName();
    QString target = folder.filePath(base + QStringLiteral(" (from backup).qmkd"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder.filePath(base + QStringLiteral(" (from backup %1).qmkd").arg(n));
    if (!QFile::copy(backup, target))
        return QString();
    CompanyFile::copyPermissions(company.absoluteFilePath(), target);
    return target;
}

// Runs `sql` (with `bind` for its values) and hands each row to `row`. False when it could not
// be read to its end (the damage may lie in its pages).
bool readRows(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
              const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    if (bind)
        bind(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

QString columnText(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column))).trimmed();
}

void addRow(CompanyMark& mark, sqlite3_stmt* st)
{
    CompanyMark::Row row;
    row.date = columnText(st, 1).left(10);
    row.amount = sqlite3_column_double(st, 2);
    row.from = sqlite3_column_int64(st, 3);
    row.to = sqlite3_column_int64(st, 4);
    mark.rows.insert(sqlite3_column_int64(st, 0), row);
}

// The settings that say which company a file holds (what a user types about the company).
constexpr const char* kIdentifyingSettings[] = {"CompanyName", "LegalCompanyName", "TaxID", "CompanyEmail",
                                                "CompanyAddress"};

// Compares what both marks hold under the same keys: Other when any differs, Same when some
// agree, Unknown when none is in common.
template <class Key>
Likeness compareEntries(const QHash<Key, QString>& a, const QHash<Key, QString>& b)
{
    bool agreed = false;
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        const auto other = a.constFind(it.key());
        if (other == a.cend())
            continue;
        if (other->compare(*it, Qt::CaseInsensitive) != 0)
            return Likeness::Other;
        agreed = true;
    }
    return agreed ? Likeness::Same : Likeness::Unknown;
}

const QByteArray kSqliteMagic("SQLite format 3\0", 16);

// The page size a SQLite header gives (0 when it gives none that SQLite would accept).
quint32 headerPageSize(const QByteArray& head)
{
    if (head.size() < 100 || !head.startsWith(kSqliteMagic))
        return 0;
    const quint32 size = (quint32(uchar(head[16])) << 8) | uchar(head[17]);
    if (size == 1)
        return 65536;
    return size >= 512 && size <= 32768 && (size & (size - 1)) == 0 ? size : 0;
}

// The page size of a file whose first page was overwritten with zeros: its first bytes are all
// zero up to a page of a SQLite table or index (0 when the file is not one of those).
quint32 zeroedFirstPageSize(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(65536 + 1);
    qsizetype zeros = 0; // the bytes known to be zero
    for (quint32 size = 512; size <= 65536; size *= 2) {
        if (head.size() <= qsizetype(size))
            return 0;
        for (; zeros < qsizetype(size); ++zeros)
            if (head[zeros] != '\0')
                return 0;
        const uchar kind = uchar(head[qsizetype(size)]);
        if (kind == 0x02 || kind == 0x05 || kind == 0x0a || kind == 0x0d)
            return size;
    }
    return 0;
}

// A copy of the damaged file at `path` that SQLite reads as far as its pages go: a sound header
// in place of its first 100 bytes, and a page count that fits its length (a file cut short
// keeps its whole pages). With `firstPage` (the first page of another file of the program,
// which holds where each table begins), that page stands for a first page that is gone.
// Empty when the file is not one to read so (too short, or nothing says it holds the company
// tables).
QString readableCopy(const QString& path, QTemporaryDir& folder, const QByteArray& firstPage = {})
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    const QByteArray head = f.read(65536);
    f.close();
    quint32 pageSize = firstPage.isEmpty() ? headerPageSize(head) : quint32(firstPage.size());
    QByteArray first;
    if (!firstPage.isEmpty()) {
        first = firstPage;
    } else if (pageSize > 0) {
        first = head.left(100);
    } else {
        if (size < 1024 || !head.contains("CREATE TABLE Transactions"))
            return {};
        // The page size: the first at which the file divides evenly, the program's own first.
        for (quint32 candidate : {4096u, 1024u, 2048u, 8192u, 16384u, 32768u, 65536u})
            if (size % candidate == 0) {
                pageSize = candidate;
                break;
            }
        if (pageSize == 0)
            pageSize = 4096; // cut short as well: the program's own
        first = QByteArray(100, '\0');
        first.replace(0, 16, kSqliteMagic);
        first[16] = char(pageSize == 65536 ? 0 : (pageSize >> 8) & 0xff);
        first[17] = char(pageSize == 65536 ? 1 : pageSize & 0xff);
        first[18] = 1; // legacy journal, as the program writes its files
        first[19] = 1;
        first[21] = 64; // payload fractions, fixed by SQLite
        first[22] = 32;
        first[23] = 32;
        first[27] = 1; // change counter
        first[43] = 1; // schema cookie
        first[47] = 4; // schema format
        first[59] = 1; // UTF-8
        for (int i = 0; i < 4; ++i)
            first[96 + i] = char((quint32(SQLITE_VERSION_NUMBER) >> (24 - 8 * i)) & 0xff);
    }
    const qint64 pages = size / pageSize;
    if (pages < 1 || !folder.isValid())
        return {};
    // The page count, and the change it holds for (that of the header itself).
    for (int i = 0; i < 4; ++i) {
        first[28 + i] = char((quint64(pages) >> (24 - 8 * i)) & 0xff);
        first[92 + i] = first[24 + i];
    }
    const QString copy = folder.filePath(QStringLiteral("readable.qmkd"));
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return {};
    QFile out(copy);
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.resize(pages * pageSize) ||
        !out.open(QIODevice::ReadWrite) || out.write(first) != first.size())
        return {};
    return copy;
}

// The first pages of the backups in the backup folder of `pageSize` bytes, newest first.
QList<QByteArray> backupFirstPages(quint32 pageSize)
{
    QList<QByteArray> pages;
    const QString folder = Preferences::automaticBackupFolder();
    if (folder.isEmpty())
        return pages;
    for (const QFileInfo& b :
         QDir(folder).entryInfoList({QStringLiteral("*.qmkb")}, QDir::Files | QDir::Readable, QDir::Time)) {
        QFile f(b.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray page = f.read(pageSize);
        if (headerPageSize(page) == pageSize && page.size() == qsizetype(pageSize) && !pages.contains(page))
            pages.append(page);
    }
    return pages;
}

} // namespace

CompanyMark readCompanyMark(sqlite3* db, const QList<qint64>& rowIDs)
{
    CompanyMark mark;
    if (!db)
        return mark;
    for (const char* setting : kIdentifyingSettings) {
        const bool ok = readRows(
            db, "SELECT SettingStringValue FROM CompanySettings WHERE SettingName = ? ORDER BY ID LIMIT 1",
            [setting](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, setting, -1, SQLITE_STATIC); },
            [&](sqlite3_stmt* st) {
                const QString value = columnText(st, 0);
                if (!value.isEmpty())
                    mark.texts.insert(QString::fromLatin1(setting), value);
            });
        if (!ok) {
            mark.texts.clear();
            mark.settingsUnread = true;
            break;
        }
        mark.read = true;
    }
    mark.name = mark.texts.value(QStringLiteral("CompanyName"));
    // The oldest accounts and people, as many as the transactions below: enough to tell two
    // companies apart, and quick to read at every opening whatever the size of the file.
    QHash<qint64, QString> accounts;
    if (readRows(db, "SELECT ID, Type, Name FROM Accounts ORDER BY ID LIMIT 64", {}, [&](sqlite3_stmt* st) {
            accounts.insert(sqlite3_column_int64(st, 0), QString::number(sqlite3_column_int64(st, 1)) +
                                                             QLatin1Char('|') + columnText(st, 2));
        })) {
        mark.accounts = accounts;
        mark.read = true;
    }
    QHash<qint64, QString> people;
    if (readRows(db, "SELECT ID, Type, FirstName, LastName, Company FROM People ORDER BY ID LIMIT 64", {}, [&](sqlite3_stmt* st) {
            people.insert(sqlite3_column_int64(st, 0), QString::number(sqlite3_column_int64(st, 1)) + QLatin1Char('|') +
                                                           columnText(st, 2) + QLatin1Char('|') + columnText(st, 3) +
                                                           QLatin1Char('|') + columnText(st, 4));
        })) {
        mark.people = people;
        mark.read = true;
    }
    // The oldest rows: the ones least likely to have changed since any backup was made.
    static const char* const rowsSql = "SELECT ID, DateCreated, Amount, AccountFrom, AccountTo FROM Transactions ";
    const std::string first = std::string(rowsSql) + "ORDER BY ID LIMIT 64";
    mark.rowsRead = readRows(db, first.c_str(), {}, [&](sqlite3_stmt* st) { addRow(mark, st); });
    if (!mark.rowsRead) {
        mark.rows.clear();
        // The pages that can still be read: a few rows from each part of the table.
        qint64 last = 0;
        readRows(db, "SELECT MAX(ID) FROM Transactions", {}, [&](sqlite3_stmt* st) { last = sqlite3_column_int64(st, 0); });
        const std::string from = std::string(rowsSql) + "WHERE ID >= ? ORDER BY ID LIMIT 8";
        for (int part = 1; part < 16 && last > 0; ++part) {
            const qint64 at = last * part / 16;
            readRows(db, from.c_str(), [at](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, at); },
                     [&](sqlite3_stmt* st) { addRow(mark, st); });
        }
    }
    if (mark.rowsRead || !mark.rows.isEmpty())
        mark.read = true;
    const std::string one = std::string(rowsSql) + "WHERE ID = ?";
    for (qint64 id : rowIDs) {
        if (mark.rows.contains(id))
            continue;
        readRows(db, one.c_str(), [id](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, id); },
                 [&](sqlite3_stmt* st) { addRow(mark, st); });
    }
    return mark;
}

CompanyMark readCompanyMark(const QString& path, const QList<qint64>& rowIDs)
{
    auto readAt = [&rowIDs](const QString& file) {
        sqlite3* db = nullptr;
        CompanyMark mark;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK)
            mark = readCompanyMark(db, rowIDs);
        sqlite3_close(db);
        return mark;
    };
    CompanyMark mark = readAt(path);
    if (mark.read)
        return mark;
    QTemporaryDir folder;
    const QString copy = readableCopy(path, folder);
    if (!copy.isEmpty())
        mark = readAt(copy);
    // The first page gone (zeros): it held where each table begins, which a backup's first page
    // says too; the first one through which the file's own pages read stands for it.
    if (const quint32 pageSize = mark.read ? 0 : zeroedFirstPageSize(path)) {
        for (const QByteArray& page : backupFirstPages(pageSize)) {
            const QString patched = readableCopy(path, folder, page);
            if (!patched.isEmpty())
                mark = readAt(patched);
            if (mark.read)
                break;
        }
    }
    return mark;
}

Likeness compareCompanies(const CompanyMark& company, const CompanyMark& backup)
{
    if (!company.read || !backup.read)
        return Likeness::Unknown;
    // The transactions both hold tell best: rows edited since the backup still leave most agreeing.
    int common = 0;
    int agreeing = 0;
    for (auto it = backup.rows.cbegin(); it != backup.rows.cend(); ++it) {
        const auto other = company.rows.constFind(it.key());
        if (other == company.rows.cend())
            continue;
        ++common;
        if (*other == *it)
            ++agreeing;
    }
    if (common > 0)
        return agreeing * 2 >= common ? Likeness::Same : Likeness::Other;
    // Two files whose first transactions were read and have none in common are two companies.
    if (company.rowsRead && backup.rowsRead && !company.rows.isEmpty() && !backup.rows.isEmpty())
        return Likeness::Other;
    // What else both could read: anything that differs tells them apart.
    bool agreed = false;
    for (Likeness l : {compareEntries(company.accounts, backup.accounts), compareEntries(company.people, backup.people),
                       compareEntries(company.texts, backup.texts)}) {
        if (l == Likeness::Other)
            return Likeness::Other;
        agreed = agreed || l == Likeness::Same;
    }
    if (!company.settingsUnread && !backup.settingsUnread && company.name.compare(backup.name, Qt::CaseInsensitive) != 0)
        return Likeness::Other;
    // A backup made before any transaction, or a company without any: the rest tells, once the
    // company's own first transactions were read. Unread, they might have told otherwise.
    if (company.rowsRead)
        return Likeness::Same;
    return agreed ? Likeness::Unknown : Likeness::Other;
}

bool holdsSameCompany(const CompanyMark& company, const CompanyMark& backup)
{
    return compareCompanies(company, backup) == Likeness::Same;
}

FoundBackup findBackupOf(const CompanyMark& company)
{
    FoundBackup found;
    const QString folder = Preferences::automaticBackupFolder();
    if (folder.isEmpty() || !company.read)
        return found;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.qmkb")}, QDir::Files | QDir::Readable, QDir::Time);
    const QList<qint64> ids = company.rows.keys();
    // Backups that fit what could be read, newest first, with what they hold.
    QList<QPair<QString, CompanyMark>> fitting;
    for (const QFileInfo& f : files) {
        const CompanyMark backup = readCompanyMark(f.absoluteFilePath(), ids);
        switch (compareCompanies(company, backup)) {
        case Likeness::Same:
            found.file = f.absoluteFilePath();
            return found;
        case Likeness::Unknown:
            fitting.append({f.absoluteFilePath(), backup});
            break;
        case Likeness::Other:
            break;
        }
    }
    if (fitting.isEmpty())
        return found;
    // Fitting backups all of one company: that company is this one. Two companies among them:
    // nothing here tells which one this file holds.
    for (qsizetype i = 1; i < fitting.size(); ++i) {
        if (!holdsSameCompany(fitting.first().second, fitting.at(i).second)) {
            found.ambiguous = true;
            return found;
        }
    }
    found.file = fitting.first().first;
    return found;
}

CompanyMark openCompanyMark()
{
    if (!Db::isOpen())
        return g_openedMark;
    CompanyMark now = readCompanyMark(Db::conn().getHandle());
    if (!now.read || (!now.rowsRead && g_openedMark.rowsRead))
        return g_openedMark;
    return now;
}

bool takeUntoldFailedSave()
{
    const quint64 failed = Db::failedWriteCount();
    if (failed == g_toldFailedWrites)
        return false;
    g_toldFailedWrites = failed;
    return true;
}

namespace {

// The notice for the damaged company file at `companyPath` whose mark is `mark`, with the
// newest backup of its company when one is known: "Open Newest Backup" opens a copy of it; when
// backups of more than one company fit, the backup folder is shown instead of a file. `goOn`
// names the other button. True when a copy of the backup is being opened.
bool askAboutDamage(const QString& companyPath, const CompanyMark& mark, const QString& detail, const QString& goOn,
                    QString* copyMade = nullptr)
{
    const QString fileName = QFileInfo(companyPath).fileName();
    QString explanation =
        tr_("Quillmark found damage in the company file \"%1\": some rows or figures may be wrong or missing, and "
            "changes may not be saved. Open your newest backup, or go on at your own risk.")
            .arg(fileName);
    FoundBackup found = findBackupOf(mark);
    // A file that cannot be opened and holds no company's backup that can be known: the backup
    // folder is shown, so the user can choose.
    const bool unidentified = !goOn.isEmpty() && found.file.isEmpty();
    if (!mark.read) {
        explanation += QStringLiteral("\n\n") +
                       tr_("No backup of this company could be identified: nothing that can still be read of the "
                           "file tells which company it holds. The backup folder is shown, so you can choose:") +
                       QLatin1Char(' ') + QDir::toNativeSeparators(Preferences::automaticBackupFolder());
    } else if (found.ambiguous) {
        explanation += QStringLiteral("\n\n") +
                       tr_("No backup of this company could be identified: what can still be read of the file fits "
                           "the backups of more than one company. The backup folder is shown, so you can choose.");
    } else if (found.file.isEmpty()) {
        explanation += QStringLiteral("\n\n") + tr_("No backup of this company was found in the backup folder.");
        if (unidentified)
            explanation += QLatin1Char(' ') + tr_("The backup folder is shown, so you can choose:") + QLatin1Char(' ') +
                           QDir::toNativeSeparators(Preferences::automaticBackupFolder());
    } else {
        const QFileInfo b(found.file);
        explanation += QStringLiteral("\n\n") + tr_("Newest backup of this company: %1 (%2).")
                                                    .arg(QDir::toNativeSeparators(b.absoluteFilePath()),
                                                         QLocale().toString(b.lastModified(), QLocale::ShortFormat));
    }
    if (!detail.isEmpty())
        explanation += QStringLiteral("\n\n") + tr_("Details:") + QLatin1Char(' ') + detail;
    const QString title = tr_("The company file is damaged.");
    found.ambiguous = found.ambiguous || unidentified;
    if (found.file.isEmpty() && !found.ambiguous) {
        // A file that could not be opened at all is told so by the choices that follow.
        if (goOn.isEmpty())
            prompter().showMessageBox(title, explanation);
        return false;
    }
    const QString openBackup = found.ambiguous ? tr_("Show Backup Folder") : tr_("Open Newest Backup");
    const QString otherwise = goOn.isEmpty() ? tr_("Go On at My Own Risk") : goOn;
    if (prompter().askButtons(Prompter::Kind::Report, title, explanation, {openBackup, otherwise}, 1, Prompter::Icon::Caution, nullptr)
        != openBackup)
        return false;
    if (found.ambiguous) {
        UrlOpener::open(QUrl::fromLocalFile(Preferences::automaticBackupFolder()));
        return false;
    }
    const QString copy = copyOfBackup(found.file, companyPath);
    if (copy.isEmpty()) {
        prompter().showMessageBox(tr_("The backup could not be copied."),
                          tr_("A copy of %1 could not be made beside the company file.").arg(found.file));
        return false;
    }
    if (copyMade) {
        *copyMade = copy;
        return true;
    }
    // Outside whatever found the damage (a failed save may still be unwinding).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [copy] {
            // The switch refused (its question cancelled): the user stays on this file.
            if (!App().switchToCompanyFile(copy) && Db::isOpen())
                releaseHeldWork();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

bool showDamageNotice(const QString& detail)
{
    if (g_damageShown)
        return false;
    g_damageShown = true;
    g_toldFailedWrites = Db::failedWriteCount(); // the notice speaks for a save failing now
    // Answered without leaving the file: what was held is written now.
    if (!askAboutDamage(App().companyFilePath, openCompanyMark(), detail, QString()))
        releaseHeldWork();
    return true;
}

QString offerBackupOfUnopenable(const QString& path, bool* companyFile, bool knownDamaged)
{
    const CompanyMark mark = readCompanyMark(path);
    // A file SQLite found damaged (cut short, say), or one whose first page is zeros, is a
    // damaged company file even when nothing of it can be read.
    const bool damaged = mark.read || knownDamaged || zeroedFirstPageSize(path) > 0;
    if (companyFile)
        *companyFile = damaged;
    if (!damaged)
        return {};
    QString copy;
    askAboutDamage(path, mark, QString(), tr_("Other Choices..."), &copy);
    return copy;
}

} // namespace FileSafety
