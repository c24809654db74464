#pragma once
#include <QString>

// Fresh company files for tests.
namespace TestEnv {

// Creates a new company file with the full schema (tables, seed rows, one FiscalYears row
// for the clock's current year, version 2) at a new temporary path, opens it with
// SQLITE_OPEN_FULLMUTEX into App().companyDb (replacing any open connection) and returns the path.
QString openNewCompany();

// Closes App().companyDb (rolling back anything left open), after the workers still reading
// through it have stopped.
void closeCompany();

// Opens the open company file again with `flags` (SQLite::OPEN_READONLY to make it read-only
// underneath the windows), once the workers still reading through the old connection have
// stopped: the old connection can only close after them.
void reopenCompany(int flags);

} // namespace TestEnv
