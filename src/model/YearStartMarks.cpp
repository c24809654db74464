#include "model/YearStartMarks.h"

#include "model/BalanceCacheMarks.h"
#include "model/CompanySettings.h"
#include "model/FiscalYearSplit.h"
#include "model/StoredDates.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <sqlite3.h>

namespace YearStartMarks {

namespace {

std::atomic<quint64> g_flushes{0};

// The noting of changed rows, which RowsNotNoted takes away for a while.
const char* const kNoteChangedRows =
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_tr_update AFTER UPDATE ON main.Transactions "
    "WHEN OLD.FiscalYear < (SELECT MAX(YearNumber) FROM main.FiscalYears) "
    "OR NEW.FiscalYear < (SELECT MAX(YearNumber) FROM main.FiscalYears) BEGIN "
    "INSERT OR IGNORE INTO qm_year_start_touched (account) VALUES "
    "(OLD.AccountFrom), (OLD.AccountTo), (NEW.AccountFrom), (NEW.AccountTo); END";

// What the connection notes while a group writes. The table and the triggers are temporary:
// they belong to this connection only and never reach the company file.
const char* const kNoting[] = {
    "CREATE TEMP TABLE IF NOT EXISTS qm_year_start_touched (account INTEGER PRIMARY KEY)",
    // A row of a year before the last listed one moves the opening balances of the years after it.
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_tr_insert AFTER INSERT ON main.Transactions "
    "WHEN NEW.FiscalYear < (SELECT MAX(YearNumber) FROM main.FiscalYears) BEGIN "
    "INSERT OR IGNORE INTO qm_year_start_touched (account) VALUES (NEW.AccountFrom), (NEW.AccountTo); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_tr_delete AFTER DELETE ON main.Transactions "
    "WHEN OLD.FiscalYear < (SELECT MAX(YearNumber) FROM main.FiscalYears) BEGIN "
    "INSERT OR IGNORE INTO qm_year_start_touched (account) VALUES (OLD.AccountFrom), (OLD.AccountTo); END",
    kNoteChangedRows,
    // The opening balance an account's years start from.
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_acct_update AFTER UPDATE OF StartingBalance, StartDate, Type "
    "ON main.Accounts BEGIN INSERT OR IGNORE INTO qm_year_start_touched (account) VALUES (NEW.ID); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_acct_insert AFTER INSERT ON main.Accounts BEGIN "
    "INSERT OR IGNORE INTO qm_year_start_touched (account) VALUES (NEW.ID); END",
    // A row of a fiscal year the list lacks: its year joins the list before the group commits.
    "CREATE TEMP TABLE IF NOT EXISTS qm_unlisted_year_rows (row INTEGER PRIMARY KEY)",
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_fy_tr_insert AFTER INSERT ON main.Transactions "
    "WHEN NEW.FiscalYear IS NOT NULL AND NEW.FiscalYear != 0 "
    "AND NOT EXISTS (SELECT 1 FROM main.FiscalYears WHERE YearNumber = NEW.FiscalYear) BEGIN "
    "INSERT OR IGNORE INTO qm_unlisted_year_rows (row) VALUES (NEW.ID); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_fy_tr_update AFTER UPDATE OF FiscalYear, DateCreated ON main.Transactions "
    "WHEN NEW.FiscalYear IS NOT NULL AND NEW.FiscalYear != 0 "
    "AND NOT EXISTS (SELECT 1 FROM main.FiscalYears WHERE YearNumber = NEW.FiscalYear) BEGIN "
    "INSERT OR IGNORE INTO qm_unlisted_year_rows (row) VALUES (NEW.ID); END",
    // Another year list: every account's list of opening balances changes.
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_years_insert AFTER INSERT ON main.FiscalYears BEGIN "
    "INSERT OR IGNORE INTO qm_year_start_touched (account) SELECT ID FROM main.Accounts; END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qm_ys_years_delete AFTER DELETE ON main.FiscalYears BEGIN "
    "INSERT OR IGNORE INTO qm_year_start_touched (account) SELECT ID FROM main.Accounts; END",
};

bool hasNotingTable(SQLite::Database& db)
{
    return sqlite3_table_column_metadata(db.getHandle(), "temp", "qm_year_start_touched", "account", nullptr, nullptr,
                                         nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool hasColumn(SQLite::Database& db, const char* table, const char* column)
{
    return sqlite3_table_column_metadata(db.getHandle(), "main", table, column, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

void prepare(SQLite::Database& db)
{
    if (hasNotingTable(db))
        return;
    // A file still being made gets the noting once its tables are there (a later group).
    if (!hasColumn(db, "Transactions", "FiscalYear") || !hasColumn(db, "Accounts", "StartingBalance") ||
        !hasColumn(db, "FiscalYears", "YearNumber") || !hasColumn(db, "CompanySettings", "SettingStringValue"))
        return;
    // A connection met for the first time (also one opened without prepareConnection).
    Db::setBusyHandling(db);
    for (const char* sql : kNoting)
        db.exec(sql);
}

QSet<qint64> parse(const QString& text)
{
    QSet<qint64> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && id > 0)
            ids.insert(id);
    }
    return ids;
}

QSet<qint64> readStored()
{
    return parse(Globals::readCompanySetting(SettingName, QStringLiteral("string"), -1).toString());
}

void store(const QSet<qint64>& ids)
{
    QVector<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    parts.reserve(sorted.size());
    for (qint64 id : sorted)
        parts.append(QString::number(id));
    Globals::writeCompanySetting(SettingName, parts.join(QLatin1Char(',')));
}

// The years of the rows the group stored in a fiscal year the list lacks, each once, for the
// rows whose date reads (a row without a readable date belongs to no year).
QVector<qint64> unlistedYearsOfNotedRows(SQLite::Database& db)
{
    QVector<qint64> years;
    bool noted = false;
    {
        SQLite::Statement q(db, "SELECT t.FiscalYear, t.DateCreated FROM temp.qm_unlisted_year_rows n "
                                "LEFT JOIN main.Transactions t ON t.ID = n.row");
        while (q.executeStep()) {
            noted = true;
            const qint64 year = q.getColumn(0).getInt64();
            if (year != 0 && !years.contains(year) && StoredDates::Window().holds(q.getColumn(1)))
                years.append(year);
        }
    }
    // Forgetting the noted rows changes no figure.
    if (noted)
        BalanceCache::noteCacheWrite(db.exec("DELETE FROM temp.qm_unlisted_year_rows"));
    return years;
}

// Right before a group commits: the years its rows need join the year list, and what it noted
// joins the stored mark.
void flush(SQLite::Database& db)
{
    if (!hasNotingTable(db))
        return;
    // A new year changes every account's opening balances (it is a write of figures, noted
    // by the year list's triggers below).
    FiscalYearSplit::addListedYears(unlistedYearsOfNotedRows(db));
    // Storing marks changes no figure: balance computations under way may still store theirs.
    const sqlite3_int64 before = sqlite3_total_changes64(db.getHandle());
    struct Counted {
        sqlite3* h;
        sqlite3_int64 before;
        ~Counted() { BalanceCache::noteCacheWrite(int(sqlite3_total_changes64(h) - before)); }
    } counted{db.getHandle(), before};
    QVector<qint64> noted;
    {
        SQLite::Statement q(db, "SELECT account FROM temp.qm_year_start_touched WHERE account > 0");
        while (q.executeStep())
            noted.append(q.getColumn(0).getInt64());
    }
    db.exec("DELETE FROM temp.qm_year_start_touched");
    if (noted.isEmpty())
        return;
    add(noted);
    ++g_flushes;
    YearStartRefresh::request();
}

} // namespace

void installGroupSteps() { Db::setGroupSteps(&prepare, &flush); }

QSet<qint64> read()
{
    if (!Db::isOpen())
        return {};
    return readStored();
}

bool isMarked(qint64 accountID) { return accountID > 0 && read().contains(accountID); }

void add(const QVector<qint64>& accountIDs)
{
    QSet<qint64> ids = readStored();
    const qsizetype before = ids.size();
    for (qint64 id : accountIDs)
        if (id > 0)
            ids.insert(id);
    if (ids.size() != before)
        store(ids);
}

void addAllAccounts()
{
    QVector<qint64> all;
    SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts");
    while (q.executeStep())
        all.append(q.getColumn(0).getInt64());
    add(all);
}

int remove(const QVector<qint64>& accountIDs)
{
    SQLite::Database& db = Db::conn();
    const sqlite3_int64 before = sqlite3_total_changes64(db.getHandle());
    if (hasNotingTable(db)) {
        SQLite::Statement del(db, "DELETE FROM temp.qm_year_start_touched WHERE account = ?");
        for (qint64 id : accountIDs) {
            del.bind(1, static_cast<int64_t>(id));
            del.exec();
            del.reset();
        }
    }
    QSet<qint64> ids = readStored();
    const qsizetype count = ids.size();
    for (qint64 id : accountIDs)
        ids.remove(id);
    if (ids.size() != count)
        store(ids);
    return int(sqlite3_total_changes64(db.getHandle()) - before);
}

quint64 flushCount() { return g_flushes.load(); }

// The trigger is dropped inside the caller's transaction: a rollback brings it back with
// everything else, and so does the end of this scope on every other path.
RowsNotNoted::RowsNotNoted()
{
    SQLite::Database& db = Db::conn();
    if (!hasNotingTable(db))
        return;
    addAllAccounts();
    db.exec("DROP TRIGGER IF EXISTS temp.qm_ys_tr_update");
    m_dropped = true;
}

void RowsNotNoted::restore()
{
    if (!std::exchange(m_dropped, false))
        return;
    Db::conn().exec(kNoteChangedRows);
}

RowsNotNoted::~RowsNotNoted()
{
    try {
        restore();
    } catch (...) {
        // The group fails on its way out: its rollback brings the trigger back.
    }
}

} // namespace YearStartMarks
