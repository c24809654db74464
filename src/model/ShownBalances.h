#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <string>

// The balance texts the views show beside accounts (the main window's sidebar, the account
// trees), read from the balances cached in Accounts.CurrentBalance without waiting for a
// computation on the user-interface thread.
//
// A balance whose cache is marked "not computed" (a write touched the account) keeps the text
// the view showed last, flagged as being computed, and the background recalculation is asked
// for it when it is not already on its way; the view takes the new figure when the worker has
// stored it (the main window's balance timer). An account the view has never shown gets the
// stored figure, flagged alike: nothing is computed on the user-interface thread, not even
// when a file opens with every balance marked.
namespace ShownBalances {

struct Figure {
    QString text;
    bool computing = false; // the text is the last one shown; a new figure is on its way
    // Rows the balance leaves out because their date does not read, as last found by a
    // computation over the account's rows (0 while none has read them).
    qint64 leftOut = 0;
};

// Figures for the accounts (their balance in their own currency, "" for income and expense
// accounts and for IDs without a row). `lastShown` holds the texts the view showed by account.
// Throws SQLite::Exception when no company file is open.
QHash<qint64, Figure> read(const QVector<qint64>& accountIDs, const QHash<qint64, QString>& lastShown);

// Whether a stored CurrentBalance must be computed before it is shown: 0 on file means
// "compute me", unless this program computed that 0 since the file was opened.
bool cacheNeedsComputing(qint64 accountID, double stored);

// What one view showed, by account, so its next refresh can keep those texts for balances
// being computed. Forgotten when another company file is open.
class ViewMemory {
public:
    // The texts for the accounts (as read() gives them), remembered for the next refresh.
    QHash<qint64, Figure> refresh(const QVector<qint64>& accountIDs);
    // The account's shown text is the last one; a new figure is on its way.
    bool computing(qint64 accountID) const { return m_computing.contains(accountID); }

private:
    std::string m_file;
    QHash<qint64, QString> m_shown;
    QSet<qint64> m_computing;
};

} // namespace ShownBalances
