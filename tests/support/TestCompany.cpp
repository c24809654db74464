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
    Db::addTextFunctions(*App().companyDb);
}

} // namespace TestEnv
