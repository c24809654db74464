#pragma once
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace SQLite {
class Database;
}

// Which accounts' year-start balances (Accounts.YearStartBalances) may be out of date, kept in
// the company file itself (the company setting named SettingName: account IDs joined by
// commas), so a crash between a commit and the recalculation after it leaves a mark that the
// next opening finds and rebuilds.
//
// Every group of writes notes the accounts whose opening balance of a listed fiscal year it
// may change: a transaction row of a year before the last listed one added, changed or
// removed, an account's starting balance, start date or type changed, a new account, and any
// change of the fiscal-year list (every account then). The rows are noted by temporary
// triggers of the connection as they change; right before the group commits, the noted
// accounts are added to the stored mark in the same transaction. A rebuild that stores an
// account's year-start balances removes its mark in the group that stores them.
namespace YearStartMarks {

inline const QString SettingName = QStringLiteral("YearStartRebuildAccounts");

// Hooks the noting and the storing into every group of writes (Db::setGroupSteps). Called once
// when the application object is made.
void installGroupSteps();

// The accounts marked in the open company file (empty when none, when no file is open, or
// when the mark cannot be read).
QSet<qint64> read();
bool isMarked(qint64 accountID);

// Inside the caller's open group of writes (throw SQLite::Exception on failure):
// adds accounts to the mark (IDs of 0 or less are skipped),
void add(const QVector<qint64>& accountIDs);
// marks every account,
void addAllAccounts();
// and removes accounts from it (from the stored mark and from what the group noted so far).
// Returns the number of rows the removal changed.
int remove(const QVector<qint64>& accountIDs);

// Inside the caller's open group of writes, a rewrite of many rows without the noting of each
// changed row: the group marks every account here (addAllAccounts) instead, and the rows it
// changes while this lives are not noted one by one (a trigger per row costs about as much as
// the row's write). restore() brings the noting back (call it before the group's other
// writes; the end of this scope does it too, and a rollback of the group always does).
// Throws SQLite::Exception on failure.
class RowsNotNoted {
public:
    RowsNotNoted();
    ~RowsNotNoted();
    void restore();
    RowsNotNoted(const RowsNotNoted&) = delete;
    RowsNotNoted& operator=(const RowsNotNoted&) = delete;

private:
    bool m_dropped = false;
};

// Groups whose commit added marks, since the program started.
quint64 flushCount();

} // namespace YearStartMarks
