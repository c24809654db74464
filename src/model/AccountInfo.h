#pragma once
#include <stdexcept>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The record of one account: holds only the row ID of the account in Accounts and reads
// every value from the company file when asked, so it may be made freely on any thread.
class AccountInfo {
public:
    AccountInfo() = default;
    explicit AccountInfo(qint64 id) : AccountNumber(id) {}

    qint64 AccountNumber = 0;

    QString association() const;
    // Gives the account's direct sub-accounts the association (one group of writes; joins
    // the caller's group when one is open). Returns false when the write failed (reported).
    bool updateNestedAssociations(const QString& association) const;
    // The same write inside the caller's open group, on any thread: throws SQLite::Exception on
    // failure, so that the caller's group rolls back and the caller reports it.
    void writeNestedAssociations(const QString& association) const;
    // The register's ten column widths for the account's type ("" for an unknown type).
    QString storedColumnWidths() const;
    QString name() const;
    // The opening balance: StartingBalance for fiscal year 0, -1 or -2, else that year's entry
    // of YearStartBalances; converted into `targetCurrency` when it is not empty.
    double startingBalance(const QString& targetCurrency, qint64 fiscalYear) const;
    // Thrown by accountTypeOrThrow for an ID that no account has.
    struct NoSuchAccount : std::runtime_error {
        explicit NoSuchAccount(qint64 id);
    };
    // The account's Type. Throws SQLite::Exception when it cannot be read (no company file
    // open, the file busy or unreadable) and NoSuchAccount when no account has the ID.
    qint64 accountTypeOrThrow() const;
    QString decreaseColumnCaption() const;  // caption of the decrease column
    // As accountTypeOrThrow, but 0 on any failure.
    qint64 accountType() const;

    // The account's balance over a period as money text ("" after any failure, and for an
    // Income or Expense account in the current-fiscal-year case).
    //  periodCode: 0 balance, 1 filtered balance, 2 all-time high, 3 all-time low, 4..20 the
    //    named periods, 55 the range fromDate..toDate; other codes have no window.
    //  asOf (when valid): everything up to the end of that day, whatever the code.
    //  Rows dated before the start date of an account other than Income or Expense count in
    //    none of its figures, whatever the code and the as-of date.
    //  Every window ends at the end of its last day (the "to date" codes at the end of today).
    //  currency: "" the account's own, "trans" likewise, else a currency ID. Sub-accounts are
    //    counted in that same currency, whatever currency they keep themselves.
    //  fiscalYear: <1 plain; -2 rebuilds YearStartBalances; the last fiscal year with code 0:
    //    that year's opening balance plus the rows from that year's start (or the account's
    //    start date, when later) on; any other year >= 1 acts as -2.
    //  A row whose date does not read counts in no figure, whatever the code (no as-of balance
    //    could place it): `leftOutCount` (when given) receives how many such rows of the account
    //    (and of the sub-accounts counted) were left out.
    // With code 0 and no as-of date it stores the running total in CurrentBalance (only when
    // the currency is the account's own).
    QString calculateBalance(qint64 periodCode, const QDateTime& asOf, const QDateTime& fromDate,
                               const QDateTime& toDate, bool includeSubAccounts, const QString& currency,
                               qint64 fiscalYear, qint64* leftOutCount = nullptr) const;
    // The account's balance as money text, from the cached CurrentBalance when it can ("" for
    // Income and Expense accounts). An empty currency means the account's own. A cache of 0
    // ("compute me") is computed again unless this program computed it since the file opened.
    QString balanceText(const QDateTime& asOf, const QString& currency) const;

    // The number to propose for the next check from this account, or -1.
    qint64 nextCheckNumber() const;
    QString increaseColumnCaption() const; // caption of the increase column
    QString currencyID() const;
    QDateTime startDate() const;     // invalid when none

    // The changes the account's historical figures make to its running total within the window
    // (open ends when invalid): income subtracts, expense adds, other types none.
    static QVector<double> historicalChanges(qint64 accountID, qint64 accountType, const QDateTime& windowStart,
                                             const QDateTime& windowEnd);

    // The sign of transaction rows in the balance of an account of this type (+1 or -1).
    static int balanceSign(qint64 accountType);
    // The StartingBalance that counts as a first row of `amountIntoIt` into an account of this
    // type would (a debit positive, as a file's lines and openings are written): a credit
    // card's or a liability's -500.00 is 500.00 owed.
    static double startingBalanceOf(qint64 accountType, double amountIntoIt);
};
