#include "model/AccountRowIDs.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace AccountRowIDs {

HeldForRow::HeldForRow(sqlite3_mutex* connectionLock) : m_mutex(connectionLock) { sqlite3_mutex_enter(m_mutex); }
HeldForRow::~HeldForRow() { sqlite3_mutex_leave(m_mutex); }

bool read(sqlite3* handle, qint64 account, std::vector<qint64>& out, const std::function<bool()>& cancelled)
{
    out.clear();
    sqlite3_mutex* connectionLock = sqlite3_db_mutex(handle);
    int n = 0;
    for (const char* sql : {"SELECT ID FROM Transactions WHERE AccountTo = ?1",
                            "SELECT ID FROM Transactions WHERE AccountFrom = ?1"}) {
        sqlite3_stmt* raw = nullptr;
        const int prepared = sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr);
        if (prepared != SQLITE_OK)
            throw SQLite::Exception(handle, prepared);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        sqlite3_bind_int64(st.get(), 1, account);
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
            out.push_back(id);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !(cancelled && cancelled());
}

void jsonList(const std::vector<qint64>& ids, size_t first, size_t last, QByteArray& out)
{
    out = "[";
    for (size_t i = first; i < last && i < ids.size(); ++i) {
        if (i > first)
            out += ',';
        out += QByteArray::number(ids[i]);
    }
    out += ']';
}

} // namespace AccountRowIDs
