#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

// Reading all rows of one account the fast way: first the IDs of its rows from the two account
// indexes alone, then the rows by sorted ID, a few thousand at a time. Read through
// "AccountTo = ? OR AccountFrom = ?", SQLite walks the table once per index and looks every
// row up from the top of the table; asked for by sorted ID the rows come in one walk, each
// page read once. (One statement "ID IN (... UNION ...)" would collect every ID in its first
// step and hold the shared connection that long.)
namespace AccountRowIDs {

// Holds the connection's lock (sqlite3_db_mutex, recursive) for one row: the step and its
// column reads take it once instead of once per call, and other threads get it between rows.
class HeldForRow {
public:
    explicit HeldForRow(sqlite3_mutex* connectionLock);
    ~HeldForRow();
    HeldForRow(const HeldForRow&) = delete;
    HeldForRow& operator=(const HeldForRow&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

// IDs bound at once in the rows' statement.
constexpr size_t Batch = 4096;

// A prepared statement, finalized when it goes.
using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
// Prepares `sql` on the connection; throws SQLite::Exception when it fails.
Statement prepare(sqlite3* handle, const char* sql);

// The IDs of the account's Transactions rows (either side), sorted, each once: the two
// indexes' runs (each in ID order) merged, in a list of their exact number. Every step holds
// the connection for one row only. False when `cancelled` turned true on the way; throws
// SQLite::Exception when a statement fails.
bool read(sqlite3* handle, qint64 account, std::vector<qint64>& out, const std::function<bool()>& cancelled = {});

// The JSON array of ids[first, last) ("[1,2,3]"), to bind to "ID IN (SELECT value FROM
// json_each(?))", or to let the list drive the read: "FROM json_each(?1) AS j CROSS JOIN
// Transactions AS t ON t.ID = j.value" looks the rows up in the list's order without first
// copying the list into a temporary index (about a fifth less work per row).
void jsonList(const std::vector<qint64>& ids, size_t first, size_t last, QByteArray& out);

// Steps `statement` over `ids`, Batch at a time, each batch's list bound as ?1 (see
// jsonList), and hands every row to `row`: the step and the reading of its row under one turn
// of the connection's lock, other threads getting it between rows. False when `cancelled`
// turned true on the way; throws SQLite::Exception when a step fails.
bool readByID(sqlite3* handle, sqlite3_stmt* statement, const std::vector<qint64>& ids,
              const std::function<void(sqlite3_stmt*)>& row, const std::function<bool()>& cancelled = {});

} // namespace AccountRowIDs
