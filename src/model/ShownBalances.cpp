#include "model/ShownBalances.h"

#include "model/BalanceCacheMarks.h"
#include "model/BalanceRebuild.h"
#include "model/BalanceRecalcQueue.h"
#include "model/Formatters.h"
#include "model/StoredDates.h"
#include "model/ValueText.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"

#include <QSet>
#include <algorithm>

namespace ShownBalances {

bool cacheNeedsComputing(qint64 accountID, double stored)
{
    return ValueText::roundHalfAway(stored, 2) == 0.0 && !(stored == 0.0 && BalanceCache::wasComputed(accountID));
}

QHash<qint64, Figure> read(const QVector<qint64>& accountIDs, const QHash<qint64, QString>& lastShown)
{
    QHash<qint64, Figure> figures;
    if (accountIDs.isEmpty())
        return figures;
    figures.reserve(accountIDs.size());
    const QSet<qint64> wanted(accountIDs.cbegin(), accountIDs.cend());
    // One statement for every account: the view's refresh costs one short read of the small
    // Accounts table, whatever the workers are doing.
    struct Stored {
        qint64 type = 0;
        double balance = 0;
    };
    QHash<qint64, Stored> stored;
    SQLite::Database& db = Db::conn();
    try {
        SQLite::Statement q(db, "SELECT ID, Type, CurrentBalance FROM Accounts");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(0).getInt64();
            if (wanted.contains(id))
                stored.insert(id, {q.getColumn(1).getInt64(), q.getColumn(2).getDouble()});
        }
    } catch (const SQLite::Exception& e) {
        // Another program holds the file: the texts shown stay until it can be read again.
        if (BusyFile::isBusyCode(e.getErrorCode())) {
            for (qint64 id : accountIDs)
                figures.insert(id, Figure{lastShown.value(id), false});
            return figures;
        }
        stored.clear(); // a failed read shows no balances, as a failed read of one does
    }
    for (qint64 id : accountIDs) {
        if (figures.contains(id))
            continue;
        Figure f;
        f.leftOut = std::max<qint64>(0, StoredDates::knownLeftOut(id));
        const auto it = stored.constFind(id);
        if (it == stored.cend() || it->type == 3 || it->type == 4) {
            figures.insert(id, f); // no row, or an income or expense account: no balance shown
            continue;
        }
        if (!cacheNeedsComputing(id, it->balance)) {
            f.text = Formatters::formatMoney(ValueText::formatAmount(it->balance));
            // Every balance is being computed again (another program changed the file, or the
            // rates changed): the stored figure shows, flagged, until the new one is stored.
            f.computing = BalanceRebuild::isPending();
        } else {
            // The last text shown, or the stored figure for an account not shown yet: either
            // way greyed until the worker has stored the computed one.
            const auto last = lastShown.constFind(id);
            f.text = last != lastShown.cend() ? *last : Formatters::formatMoney(ValueText::formatAmount(it->balance));
            f.computing = true;
            // Asked for once the file may be written (the views read again then).
            if (!BalanceCache::cacheWritesHeld() && !BalanceRecalcQueue::isPending(id))
                BalanceRecalcQueue::request(id, -1);
        }
        figures.insert(id, f);
    }
    return figures;
}

QHash<qint64, Figure> ViewMemory::refresh(const QVector<qint64>& accountIDs)
{
    const std::string file = Db::conn().getFilename();
    if (file != m_file) {
        m_file = file;
        m_shown.clear();
    }
    QHash<qint64, Figure> figures = read(accountIDs, m_shown);
    m_computing.clear();
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        m_shown.insert(it.key(), it->text);
        if (it->computing)
            m_computing.insert(it.key());
    }
    return figures;
}

} // namespace ShownBalances
