#include "model/AccountRowIDs.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <charconv>
#include <memory>
#include <sqlite3.h>

namespace AccountRowIDs {

HeldForRow::HeldForRow(sqlite3_mutex* connectionLock) : m_mutex(connectionLock) { sqlite3_mutex_enter(m_mutex); }
HeldForRow::~HeldForRow() { sqlite3_mutex_leave(m_mutex); }

Statement prepare(sqlite3* handle, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
    if (prepared != SQLITE_OK)
        throw SQLite::Exception(handle, prepared);
    return Statement(raw, sqlite3_finalize);
}

namespace {

Statement prepareFor(sqlite3* handle, const char* sql, qint64 account)
{
    Statement st = prepare(handle, sql);
    sqlite3_bind_int64(st.get(), 1, account);
    return st;
}

} // namespace

bool read(sqlite3* handle, qint64 account, std::vector<qint64>& out, const std::function<bool()>& cancelled)
{
    out.clear();
    sqlite3_mutex* connectionLock = sqlite3_db_mutex(handle);
    const char* const sides[] = {"SELECT ID FROM Transactions WHERE AccountTo = ?1",
                                 "SELECT ID FROM Transactions WHERE AccountFrom = ?1"};
    // The IDs are gathered in pieces of a fixed size, then moved into a list of their exact
    // number, each piece freed as soon as it is moved: the list never grows by copies of
    // itself, and no walk over the indexes counts them first (a count is one step, which
    // would hold the shared connection for its whole walk).
    constexpr size_t PieceSize = 8192;
    std::vector<std::unique_ptr<qint64[]>> pieces;
    size_t total = 0;
    size_t firstRunEnd = 0;
    int n = 0;
    for (const char* sql : sides) {
        const Statement st = prepareFor(handle, sql, account);
        for (;;) {
            // The step and its column under one turn of the connection's lock.
            sqlite3_mutex_enter(connectionLock);
            const int rc = sqlite3_step(st.get());
            const qint64 id = rc == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
            sqlite3_mutex_leave(connectionLock);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw SQLite::Exception(handle, rc);
            if ((++n & 16383) == 0 && cancelled && cancelled())
                return false;
            if (total % PieceSize == 0)
                pieces.push_back(std::make_unique<qint64[]>(PieceSize));
            pieces.back()[total % PieceSize] = id;
            ++total;
        }
        if (sql == sides[0])
            firstRunEnd = total;
    }
    out.reserve(total);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const size_t count = std::min(PieceSize, total - i * PieceSize);
        out.insert(out.end(), pieces[i].get(), pieces[i].get() + count);
        pieces[i].reset();
    }
    // Each index gives its IDs in ascending order (one account's entries are kept by ID): the
    // two runs are merged rather than sorted.
    const auto middle = out.begin() + std::ptrdiff_t(firstRunEnd);
    if (std::is_sorted(out.begin(), middle) && std::is_sorted(middle, out.end()))
        std::inplace_merge(out.begin(), middle, out.end());
    else
        std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !(cancelled && cancelled());
}

void jsonList(const std::vector<qint64>& ids, size_t first, size_t last, QByteArray& out)
{
    last = std::min(last, ids.size());
    // Room for the longest IDs, then trimmed to what was written: no piece made per ID.
    out.resize(qsizetype(2 + (last > first ? last - first : 0) * 21));
    char* w = out.data();
    *w++ = '[';
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            *w++ = ',';
        w = std::to_chars(w, w + 20, ids[i]).ptr;
    }
    *w++ = ']';
    out.resize(qsizetype(w - out.data()));
}

bool readByID(sqlite3* handle, sqlite3_stmt* statement, const std::vector<qint64>& ids,
              const std::function<void(sqlite3_stmt*)>& row, const std::function<bool()>& cancelled)
{
    sqlite3_mutex* connectionLock = sqlite3_db_mutex(handle);
    QByteArray idList;
    // However the read ends, the caller's statement keeps no binding to the list freed here.
    struct Unbind {
        sqlite3_stmt* statement;
        ~Unbind()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } unbind{statement};
    int n = 0;
    for (size_t first = 0; first < ids.size(); first += Batch) {
        sqlite3_reset(statement);
        jsonList(ids, first, first + Batch, idList);
        sqlite3_bind_text(statement, 1, idList.constData(), int(idList.size()), SQLITE_STATIC);
        for (;;) {
            if ((++n & 1023) == 0 && cancelled && cancelled())
                return false;
            const HeldForRow held(connectionLock);
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw SQLite::Exception(handle, rc);
            row(statement);
        }
    }
    return !(cancelled && cancelled());
}

} // namespace AccountRowIDs
