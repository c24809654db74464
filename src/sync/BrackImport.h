#pragma once
// Writing what Brackenwell sent: reviewed types, people, debts and payments, and invoices.
// Each call is one group of writes (all or nothing); nothing here shows a window. Failures
// come back in `error` (already shown when `reported`).
#include "sync/BrackProtocol.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace BrackImport {

struct Outcome {
    bool ok = false;
    QString message;        // why nothing was written, when not ok
    bool dbError = false;   // the group failed: message and code are the database's
    int code = 0;
};

// Shows a failed outcome: a database failure as the program's database error, a precondition
// as a plain message. User-interface thread only.
void showFailure(const Outcome& out);

// Runs `work` (a write of this module) on a worker while the user interface keeps painting, and
// returns when it is done. Runs it here instead when this thread holds an open group of writes
// or `here` is set.
void runOnWorker(const std::function<void()>& work, bool here = false);

// ---- types as accounts -------------------------------------------------------------------------
struct AccountRow {
    QString name;
    qint64 type = 3;
    QString brackenwellID;
};
// Stores the accounts; a name already used by an account (letter case aside), or twice in the
// batch, is skipped and listed in `skippedNames`.
Outcome writeAccounts(const QVector<AccountRow>& rows, QStringList* skippedNames);

// ---- people ------------------------------------------------------------------------------------
struct PersonRow {
    QString recordText;
    qint64 type = 2;
};
Outcome writePeople(const QVector<PersonRow>& rows);

// ---- debts and payments ------------------------------------------------------------------------
struct TransferRow {
    BrackProtocol::TransferItem item;
    qint64 account = 0; // the income (or expense) account the money comes from
    qint64 state = 1;   // 1 first import, 2 update to paid
};
struct TransferOutcome : Outcome {
    int written = 0;
    int settled = 0;
    QVector<qint64> touched; // first-touched order
};
// Stores the first imports into `bank` and settles the "Update to Paid" rows (their Accounts
// Receivable side becomes `bank`, dated `today`); stores `requestTime` as BRKSYNClasttime in
// the same group. `now` dates items without a date.
TransferOutcome writeTransfers(const QVector<TransferRow>& rows, qint64 bank, const QDateTime& requestTime,
                               const QDateTime& now);

// ---- invoices ----------------------------------------------------------------------------------
struct InvoiceOutcome : Outcome {
    int added = 0;
    int updated = 0;
    int skipped = 0; // unreadable or without ID
    qint64 bank = 0, receivable = 0;
    QVector<qint64> touched;
};
// Whether the Accounts Receivable and Payable accounts are both on file (else writeInvoices
// creates them, which may show a failure: it then runs on the user-interface thread).
bool receivableAndPayableOnFile();
// Mode "04" settles known paid invoices still in Accounts Receivable; any other mode only
// adds new ones. Creates the Accounts Receivable and Payable accounts when missing, inside
// the group.
InvoiceOutcome writeInvoices(const QVector<BrackProtocol::BRKInvoiceInfo>& invoices, const QString& mode,
                             const QDateTime& now);

// The exchange rate a received item is stored with: 1 in the default currency, else its own
// rate when it has one, else the currency table's.
double exchangeRateFor(const QString& currency, bool hasOwnRate, double ownRate);
// The people of the company file by BrackenwellID (lowest ID), loaded once per import.
QHash<QString, qint64> peopleByBrackenwellID();

} // namespace BrackImport
