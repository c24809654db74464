/*
 * Manages the one company connection held in App(): creating, closing and reopening its file, and
 * locking that file from a second connection. Workers read through the shared connection, so
 * closing and reopening wait for them before it is replaced.
 */
#include "TestCompany.h"

#include "TestSupport.h"
#include "app/App.h"
#include "app/CompanySchema.h"
#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "platform/Db.h"

#include <chrono>

namespace TestEnv {

QString openNewCompany()
{
    closeCompany();
    const QString path = newPath(QStringLiteral(".qmkd"));
    App().companyDb = std::make_unique<SQLite::Database>(
        path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
    App().companyFilePath = path;
    Db::addTextFunctions(*App().companyDb);
    CompanySchema::createComplete(*App().companyDb, Clock::instance().today().year());
    return path;
}

void closeCompany()
{
    if (App().companyDb) {
        // Workers of windows still open read through the connection: it must outlive them.
        Globals::waitForBalanceWorkers(-1);
        Db::waitForWorkers();
        Db::rollbackOpenTransaction();
    }
    App().companyDb.reset();
    App().companyFilePath.clear();
    BalanceCache::forgetAll();
}

void reopenCompany(int flags)
{
    const std::string path = App().companyDb->getFilename();
    Globals::waitForBalanceWorkers(-1);
    Db::waitForWorkers();
    App().companyDb = std::make_unique<SQLite::Database>(path, flags | SQLite::OPEN_FULLMUTEX);
    // SQL functions belong to a connection, not to the file, so the new connection needs them
    // added again.
    Db::addTextFunctions(*App().companyDb);
}

OtherProgramLock::OtherProgramLock(const char* begin) : m_path(Db::conn().getFilename())
{
    // Started in the body rather than the initialiser list: the two flags are declared after
    // m_thread and must be initialised before the thread reads them.
    m_thread = std::thread([this, begin] {
        SQLite::Database db(m_path, SQLite::OPEN_READWRITE);
        db.setBusyTimeout(5000); // waits for the program's brief reads
        db.exec(begin);
        m_holding = true;
        while (!m_release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        db.exec("ROLLBACK");
    });
    // The constructor returns only once the lock is held, so the caller's next statement already
    // meets it.
    while (!m_holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

OtherProgramLock::~OtherProgramLock() { release(); }

void OtherProgramLock::release()
{
    // After the first join the thread is no longer joinable, so the destructor may call this again
    // after an explicit release.
    m_release = true;
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace TestEnv
