#include "TestCompany.h"

#include "TestSupport.h"
#include "app/App.h"
#include "app/CompanySchema.h"
#include "model/BalanceCacheMarks.h"
#include "model/Globals.h"
#include "platform/Db.h"

namespace TestEnv {

QString openNewCompany()
{
    closeCompany();
    const QString path = newPath(QStringLiteral(".qmkd"));
    App().OrdersDB = std::make_unique<SQLite::Database>(
        path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
    App().OrdersDBPath = path;
    CompanySchema::createComplete(*App().OrdersDB, Clock::instance().today().year());
    return path;
}

void closeCompany()
{
    if (App().OrdersDB) {
        // Workers of windows still open read through the connection: it must outlive them.
        Globals::WaitForBalanceThreads(-1);
        Db::waitForWorkers();
        Db::rollbackOpenTransaction();
    }
    App().OrdersDB.reset();
    App().OrdersDBPath.clear();
    BalanceCache::forgetAll();
}

void reopenCompany(int flags)
{
    const std::string path = App().OrdersDB->getFilename();
    Globals::WaitForBalanceThreads(-1);
    Db::waitForWorkers();
    App().OrdersDB = std::make_unique<SQLite::Database>(path, flags | SQLite::OPEN_FULLMUTEX);
}

} // namespace TestEnv
