#pragma once
// Posting what the IIF, QIF and vCard readers read: account names turned into accounts (the
// user asked once per name not on file, on the user-interface thread, before anything is
// written), then every row written in one group of writes (run on a worker): all of it or,
// on any failure or a cancel, none of it.
#include "import/AccountUse.h"
#include "import/ImportIIF.h"
#include "import/ImportQIF.h"
#include "import/ImportVCard.h"
#include "model/TransactionWriter.h"
#include "platform/Db.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <optional>
#include <functional>

class QWidget;

namespace ImportFilePost {

// Account names to account IDs for one import, by the name's letter-case-folded form.
using AccountIDs = QHash<QString, qint64>;
QString accountKey(const QString& name);
// Per account of an import's rows, the day of its first row.
using FirstDays = QHash<qint64, QDate>;

// The account names a file uses, each once (letter case ignored), in order of first use:
// for IIF the head's account, then each split line's, with what the file's own account list
// gives the name and the type its rows imply, every pairing of types accepted (the file is a
// journal); for QIF the other side of each row (category, memo, payee or "Unknown Account"),
// a category in square brackets standing for the transfer account it names. Safe on a worker
// (the IIF names read the types of the accounts on file).
AccountUses accountUses(const ImportIIF::Result& parsed);
AccountUses accountUses(const ImportQIF::Result& parsed);
// Looks each name up once (a QIF transfer's bracketed name, else the name inside the
// brackets), asking the user when it is not on file (askForMissingAccounts:
// where neither side of a row is on file, the bank side first); -1 (cancelled) is kept like
// any answer. `otherSide`: the account of every row's other side (QIF's target).
// User-interface thread.
AccountIDs resolveAccounts(const AccountUses& uses, qint64 otherSide = 0);

// One row to write and the texts it names (in the plan's texts).
struct Line {
    TransactionLine row; // its memo and payee not yet set
    FileText memo;
    FileText payee;      // the payee's name
    FileText notes;      // the transaction's notes (ExtraNotes), on its first line
};

// The transactions of a plan, made one at a time while they are written (a file's rows are
// never all held at once): calls `take` with the lines of each transaction in turn, only the
// lines whose two accounts resolved. It reads the parsed file, which must outlive it.
using Transactions = std::function<void(const std::function<void(const QVector<Line>&)>& take)>;

// What a QIF file's opening-balance record (ImportQIF::openingBalance) does to the import's
// target account: it becomes the account's starting balance and start date (Set), or it is
// left out because the user kept the account's own (Kept) or the account keeps no starting
// balance (an income or expense account). Never a row.
struct OpeningBalance {
    enum class Use { Set, Kept, NoStartingBalance };
    qint64 account = 0;
    QString accountName;
    QDate date;
    double startingBalance = 0; // the file's opening as the account counts it (StartingBalance)
    Use use = Use::Set;
};

// What the question about an opening balance needs to know of the target account: read on a
// worker (it counts the account's rows), then asked on the user-interface thread.
struct OpeningCheck {
    OpeningBalance opening;
    double storedBalance = 0;    // StartingBalance
    QDateTime storedStart;       // StartDate (none: not set)
    qint64 rowsThatStopCounting = 0; // counted now and dated before the opening's day
};
// Reads the target's name, type, starting balance and start date and counts its rows the
// opening's start date would leave out. Safe on a worker; throws on a failed read.
OpeningCheck readOpeningCheck(qint64 account, const ImportQIF::Opening& opening);
// Decides what the opening does: Set, unless the account keeps no starting balance; when it
// would replace a starting balance the account has, or leave out rows that count now, asks
// first (Replace / Keep / Cancel, Cancel for Return and Escape). False when the user cancelled.
bool offerOpeningBalance(const OpeningCheck& check, OpeningBalance& decided, QWidget* parent = nullptr);

// What one import writes.
struct Plan {
    Transactions transactions;
    qint64 transactionRows = 0; // the lines `transactions` gives
    // Per account of those lines, the day of its first line.
    FirstDays firstDays;
    // What the texts of the lines, accounts, people and contacts below name (the file read).
    FileTexts texts;
    QVector<ImportIIF::Account> accounts;
    QVector<ImportIIF::Person> people;
    QVector<ImportIIF::PersonValue> personValues; // the people's values (see ImportIIF::Result)
    // Contacts: those of `addressBook` at the indexes in `contacts` (the book outlives the plan).
    const QVector<AddressBookContact>* addressBook = nullptr;
    QVector<int> contacts;
    qint64 contactType = 1;
    // Lines left out: one of their accounts was not found and not chosen, or (toItself) both
    // their sides name one account.
    qint64 leftOut = 0;
    qint64 toItself = 0;
    // Accounts whose start date moves back to their first imported row, written in the
    // import's group (the user agreed before anything was written).
    FirstDays newStartDates;
    // A QIF file's opening balance; when Set, written before the moved start dates.
    std::optional<OpeningBalance> opening;

    qint64 rowCount() const;
    bool isEmpty() const { return rowCount() == 0; }
};

// IIF transactions: AccountTo the head's account, AccountFrom the split line's, the amount
// times -1, whatever the two accounts' types (the file's journal stands as it is: each side
// counts in its own account's balance). Safe on a worker; `parsed` must outlive the plan.
Plan planIIF(const ImportIIF::Result& parsed, const AccountIDs& accounts);
// QIF records into the target account: AccountFrom from the category, memo, payee or
// "Unknown Account"; the amount as the file gives it; the check number of an N line. A split
// record's own memo (M) is its first row's memo when that split line has no memo (E) of its
// own, and the transaction's notes (the first row's ExtraNotes) in any case. Safe on
// a worker; `parsed` must outlive the plan.
// The file's opening-balance record makes no row; `opening` is what it does instead.
Plan planQIF(const ImportQIF::Result& parsed, qint64 target, const AccountIDs& accounts,
             const std::optional<OpeningBalance>& opening = std::nullopt);
// The rows a file gives at most (before names the user cancelled leave lines out).
qint64 rowCount(const ImportIIF::Result& parsed);
qint64 rowCount(const ImportQIF::Result& parsed);

// Keeps `day` as the account's first day when it is earlier (accounts of 0 or less: none).
void noteFirstDay(FirstDays& days, qint64 account, const QDate& day);

// Rows dated before an account's start date do not count in its balance: for the accounts
// whose start date lies after their first imported row, asks (once, on the user-interface
// thread, before anything is written) whether to move the start date to that row. "Move"
// fills `newStartDates` (written with the rows, in their group: Globals::writeStartDates),
// "Keep" leaves the dates; false when the user cancelled. Every import asks through it.
// `startsSet`: start dates the import itself sets, in place of the stored ones.
bool offerStartDates(const FirstDays& firstDays, FirstDays& newStartDates, QWidget* parent = nullptr,
                     const FirstDays& startsSet = {});
bool offerStartDates(Plan& plan);

// Shared between the writing worker and the window that shows its progress.
struct Control {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    // Called on the worker before each row is written (tests).
    std::function<void(qint64 row)> beforeRow;
};

struct Outcome {
    bool ok = false;
    bool cancelled = false;
    Db::WriteError error;
    QVector<qint64> touched;     // accounts, in first-touched order
    QVector<qint64> fiscalYears; // met, in first-met order
    int imported = 0;            // rows (people, accounts) added
    int transactions = 0;        // transactions written (of one or several rows)
    int rows = 0;                // their rows
    int payeesAdded = 0;         // people added for payee names not on file
    int updated = 0;             // people updated (contacts)
    int skipped = 0;             // accounts left out: their name is in use
};

// Writes the whole plan as one group of writes. Safe on a worker: reports nothing itself.
Outcome write(const Plan& plan, Control& control);

} // namespace ImportFilePost
