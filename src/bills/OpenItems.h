#pragma once
// The open items of Accounts Payable or Accounts Receivable and paying them, without any
// window: the pay window lists what list() gives and hands the checked items to pay().
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

// One listed row: a Transactions row that touches an account of the kind, as seen from one
// such account (a transfer between two of them is listed once under each). Names are kept
// by ID (OpenItemNames); equal memo and currency texts share one copy across the rows.
struct OpenItem {
    qint64 id = 0;             // the row's ID (column-0 tag)
    qint64 firstLineID = 0;    // the ID of its transaction's first line (column-1 tag)
    qint64 listedAccount = 0;  // the account of the kind it is listed under
    qint64 otherAccount = 0;   // the account on the other side (column-3 tag)
    qint64 payee = 0;          // the row's Payee (0: none)
    qint64 checkNumber = 0;
    qint64 fiscalYear = 0;
    double storedAmount = 0;   // Amount as stored
    double shownAmount = 0;    // signed for the list (sign table of the kind)
    double exchangeRate = 0;   // the row's own rate (0: none)
    QDate day;                 // the day of DateCreated (invalid: the row has no date)
    bool furtherLine = false;  // a further line of a transaction of several lines (column-2 tag)
    bool listedOnToSide = false;
    QString memo;
    QString currency;          // the stored Currency text (column-7 tag)
    QString rowCurrency;       // the currency the amount is in: the stored one, else the one
                               // its accounts keep
};

// The names the listed rows show, by ID, read once for a whole listing.
struct OpenItemNames {
    QHash<qint64, QString> payees;
    QHash<qint64, QString> accounts;
    QString payee(qint64 id) const { return id > 0 ? payees.value(id) : QString(); }
    QString account(qint64 id) const { return accounts.value(id); }
};

namespace OpenItems {

// +1 or -1: the factor between a row's stored Amount and the amount the list shows for
// it, by kind (6 payable, 5 receivable) and the side the listed account is on.
double signFactor(qint64 kind, bool listedOnToSide);

// Every row that touches an account of `kind`, once per such account: accounts by ID, each
// account's rows by DateCreated then ID (as the stored texts sort), a further line directly
// below the first row of its first line already listed (so further lines come in reverse
// reading order), otherwise appended. Reads through the shared connection without sorting
// in SQL; `cancelled` (when set) is asked between rows and ends the read early (the result
// is then incomplete). `names` (when given) receives the names the rows show. Throws
// SQLite::Exception when a read fails.
QVector<OpenItem> list(qint64 kind, const std::function<bool()>& cancelled = {}, OpenItemNames* names = nullptr);

// The text of the Amount column for a shown amount: grouped, two decimals, a leading minus
// when negative, no currency sign.
QString amountText(double shownAmount);

// What the user settles for one listed row.
struct PayItem {
    qint64 id = 0;
    qint64 listedOther = 0;             // the column-3 account
    std::optional<double> amount;       // the edited amount as the list shows it; unset: keep
    std::optional<QDateTime> date;      // an edited date; unset: keep the stored date
    qint64 fiscalYear = 0;              // of `date` (when set)
    qint64 checkNumber = 0;
    QString memo;
};

struct PayOutcome {
    QVector<qint64> written;       // rows changed, in list order
    QVector<qint64> touched;       // replaced, payment and (when an amount or a date changed)
                                   // kept accounts in first-touched order
    QVector<int> passedOver;       // indexes into the items: no longer as listed
};

// Pays (kind 6) or receives (kind 5) the items into `paymentAccount`, all in one group of
// writes (joining the caller's group when one is open). A row is written only while it
// still holds an account of the kind on the side replaced and the listed account on the
// other; each row at most once. `progress` (when set) gets the count of items handled.
// Throws on any failure: nothing of the group is then stored.
PayOutcome pay(qint64 kind, qint64 paymentAccount, const QString& paymentMethod, const QVector<PayItem>& items,
               const std::function<void(int done)>& progress = {});

} // namespace OpenItems
