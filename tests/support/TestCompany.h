#pragma once
#include <QString>

#include <atomic>
#include <string>
#include <thread>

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

// Another program holding the open company file in BEGIN EXCLUSIVE (a connection of its own on
// a thread of its own) from construction until release() or destruction. With `begin`
// "BEGIN IMMEDIATE" it holds only the right to write: the program still reads, and its writes
// wait.
class OtherProgramLock {
public:
    explicit OtherProgramLock(const char* begin = "BEGIN EXCLUSIVE");
    ~OtherProgramLock();
    OtherProgramLock(const OtherProgramLock&) = delete;
    OtherProgramLock& operator=(const OtherProgramLock&) = delete;
    void release();

private:
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_holding{false}, m_release{false};
};

} // namespace TestEnv
