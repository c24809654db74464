#pragma once
// Writing what Brackenwell sent: reviewed types, people, debts and payments, and invoices.
// Each call is one group of writes (all or nothing); nothing here shows a window. Failures
// come back in `error` (already shown when `reported`).
#include "sync/SyncProtocol.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace SyncImport {

struct Outcome {
    bool ok = false;
    QString message;        // why nothing was written, when not ok
    bool dbError = false;   // the group failed: message and code are the database's
    int code = 0;
};

// Shows a failed outcome: a database failure as the program's database error, a precondition
// as a plain message. User-interface thread only.
void showFailure(const Outcome& out);

// One write of received items at a time. While it runs, replies that arrive wait in the syncer
// (they are handled once it has ended), so nothing a write reads can change under it.
class WriteGate : public QObject {
    Q_OBJECT
public:
    static WriteGate& instance();
    bool busy() const { return m_busy; }

signals:
    // The write has ended and its `done` has run.
    void idle();

private:
    friend void startWrite(std::function<void()>, std::function<void()>, bool);
    bool m_busy = false;
};

// Runs `work` (a write of this module, working on its own copies) on a worker while the user
// interface goes on, then `done` on the user-interface thread; returns at once, with no event
// loop of its own. Runs both here instead when this thread holds an open group of writes or
// `here` is set. The gate is busy from the start until `done` has returned.
void startWrite(std::function<void()> work, std::function<void()> done, bool here = false);
// The company file is being closed: lets the running write end whole and runs its `done` now,
// while the file is still open.
void finishWrite();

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
// A person whose Brackenwell ID is on file already is not written again; `skippedIDs` lists
// them.
Outcome writePeople(const QVector<PersonRow>& rows, QStringList* skippedIDs = nullptr);

// ---- debts and payments ------------------------------------------------------------------------
struct TransferRow {
    SyncProtocol::TransferItem item;
    qint64 account = 0; // the income (or expense) account the money comes from
    qint64 state = 1;   // 1 first import, 2 update to paid
};
struct TransferOutcome : Outcome {
    int written = 0;
    int settled = 0;
    QVector<qint64> touched; // first-touched order
    QStringList alreadyOnFile;   // IDs a transaction on file carries already: not written again
    QStringList unknownCurrency; // "ID (currency)" of items in a currency the company lacks
};
// Why debts and payments cannot be written into `bank` (empty when they can).
QString transferRefusal(qint64 bank);
// The message naming what a write passed over (empty when nothing was).
QString passedOverMessage(const QStringList& alreadyOnFile, const QStringList& unknownCurrency);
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
    QStringList unknownCurrency; // "ID (currency)" of invoices in a currency the company lacks
    qint64 bank = 0, receivable = 0;
    QVector<qint64> touched;
};
// Whether the Accounts Receivable and Payable accounts are both on file (else writeInvoices
// creates them, which may show a failure: it then runs on the user-interface thread).
bool receivableAndPayableOnFile();
// Mode "04" settles known paid invoices still in Accounts Receivable; any other mode only
// adds new ones. Creates the Accounts Receivable and Payable accounts when missing, inside
// the group.
InvoiceOutcome writeInvoices(const QVector<SyncProtocol::SyncInvoice>& invoices, const QString& mode,
                             const QDateTime& now);
// The message that ends an invoice import: what was added, updated, skipped and passed over.
QString invoiceResultMessage(const InvoiceOutcome& out);

// Whether the company has the currency (the empty ID stands for the default currency).
bool currencyOnFile(const QString& currency);
// "ID (currency)" for a message.
QString itemWithCurrency(const QString& id, const QString& currency);

// The exchange rate a received item is stored with: 1 in the default currency, else its own
// rate when it has one, else the currency table's.
double exchangeRateFor(const QString& currency, bool hasOwnRate, double ownRate);
// Whether a received amount, converted into the default currency at the rate it is stored with
// (and at the rate the balances use), stays within the amounts the company file takes. An item
// beyond it is shown as unreadable and never written.
bool convertsWithinRange(double amount, const QString& currency, bool hasOwnRate, double ownRate);
// The people of the company file by BrackenwellID (lowest ID), loaded once per import.
QHash<QString, qint64> peopleByBrackenwellID();

} // namespace SyncImport
