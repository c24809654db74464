#pragma once
#include <QtGlobal>

// What is known of the open company file beyond reading and writing it (implemented with the
// connection, in Db.cpp and DbWriteGroups.cpp).
namespace Db {

// The open file was opened for reading only (a read-only file or folder): nothing can be saved.
bool isReadOnly();
// How many groups of writes (runWrite, runBulkWrite) run on the user-interface thread have
// failed since the program started, reported or not: one more for each save that stored
// nothing.
quint64 failedWriteCount();
// How many statements of the calling thread the busy handling has given up on (another
// program's lock refused them). Work that carries on past a failed read (a balance) compares
// it before and after to learn that what it computed is not the file's figure.
quint64 busyRefusals();

} // namespace Db
