#pragma once
// What the pasted statement imports (PayPal history, Braintree payouts) share, without any
// window: the size limit of a paste, the remembered choices of the preference
// payPalImportSettings, the checks of the three chosen accounts, and the writing of the
// payments as one group of writes.
#include "platform/Db.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace PastedImport {

// ---- pasted text ---------------------------------------------------------------------------
// A paste larger than this is refused (with tooLargeMessage()), before it is split.
inline constexpr qsizetype MaxPasteChars = 20 * 1024 * 1024;
inline constexpr int MaxPasteLines = 200000;
bool tooLarge(const QString& text);
QString tooLargeMessage();

// How a pasted cell read: an empty cell, a value, or text that is not one.
enum class CellRead { Empty, Ok, Bad };

// ---- the remembered choices ----------------------------------------------------------------
// The column types of the PayPal rows; "None" for a column that is not imported.
inline const QStringList& columnTypes()
{
    static const QStringList types = {QStringLiteral("Payee"), QStringLiteral("Date"), QStringLiteral("Gross"),
                                      QStringLiteral("Fee")};
    return types;
}

// The preference: "bank/income/fees" (the fees field without its "/" when none is chosen),
// "---", then one "Type/" per PayPal column.
struct Settings {
    qint64 bank = 0;   // 0: none (also for "-1", a missing or unreadable field)
    qint64 income = 0;
    qint64 fees = 0;
    QStringList types; // as stored; typeOf() reads them
    // The stored type of column k: "Payee", "Date", "Gross" or "Fee", else "None".
    QString typeOf(int column) const;
};
Settings readSettings(const QString& text);
// The text stored after an import; an account of 0 or less is written as none.
QString settingsText(qint64 bank, qint64 income, qint64 fees, const QStringList& types);

// ---- the three accounts --------------------------------------------------------------------
enum Choice { BankChoice = 0, IncomeChoice = 1, FeesChoice = 2 };
// The account type a choice needs: 0 Bank, 3 Income, 4 Expense.
qint64 requiredType(int choice);
// The message of a failed choice.
QString choiceMessage(int choice);
// Whether the account exists and has the type the choice needs (0 or less: no account).
bool choicePasses(int choice, qint64 accountID);

// ---- the rows to write ---------------------------------------------------------------------
// One payment: a payment line from the income account into the bank account and, when the
// import writes fees, a fee line from the fees account attached to it.
struct Payment {
    QDate date;
    double gross = 0;
    double fee = 0;   // the fee line's amount as written (its sign included)
    QString payee;    // looked up when the import has payees; empty: no person
};

struct Plan {
    qint64 bank = 0, income = 0, fees = 0;
    bool withFees = true;   // each payment with a fee (not 0.00) gets a fee line (the payment line is then -2)
    bool withPayees = true; // payment lines name the person of their payee text
    QVector<Payment> payments;
    // Accounts whose start date moves back to their first payment (the user agreed), written
    // in the import's group of writes.
    QHash<qint64, QDate> newStartDates;
};

// Per account the plan writes into (bank and income; fees with fee lines), the day of its
// first payment.
QHash<qint64, QDate> firstDays(const Plan& plan);

struct WriteResult {
    int written = 0;             // payments written (a payment with its fee line counts once)
    QVector<qint64> fiscalYears; // the fiscal years of the rows, in first-seen order
};

// The fiscal year to recalculate the bank account with: the one year of the rows, else -2.
qint64 balanceYear(const WriteResult& result);

// Writes every payment in one group of writes: all or nothing. People for payee texts come
// from one payee index (created when missing, in the same group); a fee line names its
// payment's person. Calls
// `progress` with the number of payments written now and then, and stops (rolling back)
// when `stop` answers true. False on any failure, with `error` filled and nothing stored;
// nothing is shown (it may run on a worker).
bool writePlan(const Plan& plan, WriteResult& result, Db::WriteError& error,
               const std::function<void(int done)>& progress = {}, const std::function<bool()>& stop = {});

// "Row 3, Row 7, ..." with the first ten of `rows` (1-based numbers) and how many more.
QString rowList(const QVector<int>& rows);

} // namespace PastedImport
