#include "model/BalanceCacheMarks.h"

#include "platform/Db.h"

namespace BalanceCache {

void markNotComputed(const QVector<qint64>& accountIDs)
{
    if (accountIDs.isEmpty())
        return;
    SQLite::Statement up(Db::conn(), "UPDATE Accounts SET CurrentBalance = 0 WHERE ID = ?");
    for (qint64 id : accountIDs) {
        up.reset();
        up.bind(1, static_cast<int64_t>(id));
        up.exec();
    }
}

} // namespace BalanceCache
