#pragma once
// The rows of the review window for one reply, worked out without the window (on a worker for
// large replies): the cells' texts, their tags and the marks that say whether a row may be
// imported.
#include "sync/SyncLookups.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace SyncReview {

struct Row {
    QStringList cells;         // texts from column 0 on
    QHash<int, QVariant> tags; // cell tags by column
    qint64 paneMode = -1;      // people: the check-box mode the row sets (-1: none)
};

using Sink = std::function<void(QVector<Row>&&)>;

// importMode -1: list replies (dataType 1 types, 2 people); any other: transfers (dataType 1
// debts, 2 payments). Other data types give no rows. `cancelled` is asked between records.
// With a sink, the rows go to it in batches as they are made (and none are returned).
QVector<Row> buildRows(qint64 importMode, qint64 dataType, const QString& payload, const SyncLookups::Cache& cache,
                       const std::function<bool()>& cancelled = {}, const Sink& sink = {});

// The page a reply fills (-1: none).
int pageFor(qint64 importMode, qint64 dataType);

} // namespace SyncReview
