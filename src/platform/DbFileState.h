#pragma once
#include <QtGlobal>

// What is known of the open company file beyond reading and writing it (implemented with the
// connection, in Db.cpp).
namespace Db {

// The open file was opened for reading only (a read-only file or folder): nothing can be saved.
bool isReadOnly();
// How many groups of writes (runWrite, runBulkWrite) run on the user-interface thread have
// failed since the program started, reported or not: one more for each save that stored
// nothing.
quint64 failedWriteCount();

} // namespace Db
