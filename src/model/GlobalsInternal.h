#pragma once
// Helpers shared by the Globals source files; not for use elsewhere.
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace Globals {

// True when `type` is one of the comma-separated numbers of a partner list.
bool typeInPartnerList(const QString& list, qint64 type);
// The partner list of an account type ("" when the type is unknown).
QString partnerListForType(qint64 type);
// Starts the recalculation of each account in order; the views reload once, with the last.
void recalculateAccounts(const QVector<qint64>& accounts, qint64 fiscalYearSelection);
// Queues accounts whose recalculation has been stored, for the main window's timer (each once).
void queueUpdatedAccounts(const QVector<qint64>& accountIDs);
// Tells the listener (on the user-interface thread) that accounts are queued (any thread).
void announceBalanceUpdates();

} // namespace Globals
