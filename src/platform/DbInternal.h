#pragma once
// What the Db source files (Db.cpp, DbWriteGroups.cpp) share; not for use elsewhere.
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

namespace Db {

// The connection of the open company file, null when none is open. Unlike conn(), the calling
// thread is not counted as a worker of the connection.
SQLite::Database* connection();
// The calling thread is the application's user-interface thread.
bool onUserInterfaceThread();
// A group of writes is alive on the calling thread.
bool isInWriteGroup();
// The connection's update hook: notes each row written for the RowChangeWatch objects alive.
void rowWritten(void*, int, const char*, const char* table, sqlite3_int64 rowid);

} // namespace Db
