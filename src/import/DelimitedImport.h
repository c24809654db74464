#pragma once
// The writers of the delimited import: labelled rows of a split table in, Accounts, People
// or Transactions rows out. Window-free: the wizard asks its questions first (on the
// user-interface thread), then runs a writer on a worker; each writer is one group of writes,
// all or nothing.
#include "import/AccountUse.h"
#include "import/DelimitedText.h"
#include "import/ImportDates.h"
#include "platform/Db.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

namespace DelimitedImport {

// The table an import reads: the split table, shown with the qualifier treatment of the
// labelling page, under one heading per column (" " for a column without a label).
struct Labelled {
    std::shared_ptr<const DelimitedTable> table;
    int qualifierMode = 2; // 0 double quotation mark, 1 apostrophe, 2 none
    QStringList headings;

    int rowCount() const { return table ? table->rowCount() : 0; }
    int columnCount() const { return table ? table->columns : 0; }
    bool isEmpty() const { return rowCount() == 0 || columnCount() == 0; }
    QString cell(int row, int column) const;
    QString heading(int column) const;
    // Every cell of the row is the empty text (a cell of blanks is not empty).
    bool rowIsEmpty(int row) const;
    // The columns whose heading is `label` (letter case ignored), left to right.
    QVector<int> columnsOf(const QString& label) const;
};

// A cell that does not read as its label asks (a date, an amount, a number, a type word).
struct BadCell {
    int row = 0;    // in the table, from 0
    int column = 0; // from 0
    QString text;
};
struct cellCheck {
    static constexpr int Named = 10;
    QVector<BadCell> first; // the first Named of them, in reading order
    qint64 count = 0;
    void add(int row, int column, const QString& text);
};
// The question's explanation: one line per named cell ("Row 3, column 2 (Date): "12/45"").
// Rows are the file's lines, counted from 1, the start row included: a row is named by the
// line it begins on.
QString describeBadCells(const cellCheck& check, const Labelled& labelled, qint64 startRow);

using Progress = DelimitedText::Progress;

// How an import ended.
struct Outcome {
    bool ok = false;
    bool cancelled = false;  // stopped before its commit (window closed); nothing written
    Db::WriteError error;    // when !ok and !cancelled
    qint64 written = 0;
    qint64 skipped = 0;      // transactions: accounts that may not exchange money
    qint64 withoutAmount = 0; // transactions: rows left out, their amount empty or unreadable
    qint64 duplicates = 0;   // accounts: a name on file or earlier in the file
    QVector<qint64> touchedAccounts; // transactions: in first-touched order
};

// ---- transactions ----------------------------------------------------------------------
struct TransactionOptions {
    qint64 pickedFrom = -1; // the account of every row when no column is labelled for it
    qint64 pickedTo = -1;
    // The From account of each row is the one its Payee text names, as an Account From cell
    // would: a file without account columns imported into one account (pickedTo).
    bool fromPayeeText = false;
    bool invert = false;
    QString currency;
    double rate = 1;
    QDateTime now;          // the date of rows whose date is missing or unreadable
    // The field order of the Date cells (guessed from the file and chosen by the user);
    // none: the order of the user's own dates.
    std::optional<ImportDates::Order> dateOrder;
    // Accounts whose start date moves back to their first imported row (the user agreed),
    // written in the import's group of writes.
    QHash<qint64, QDate> newStartDates;
};
// What a pass over the rows finds before anything is asked or written.
struct TransactionScan {
    QStringList accountTexts;          // distinct account cells, in order of first appearance
    QHash<QString, qint64> accounts;   // the account each names on file (0: none)
    // How the rows use each account text (what a new account made for it must fit).
    QHash<QString, ImportFilePost::AccountUse> accountUses;
    cellCheck bad;                     // cells other than dates
    // Distinct non-empty Date cells in order of first appearance, each with its first cell
    // and how many cells hold it: checked once the order is known (checkDates).
    struct DateUse {
        int row = 0, column = 0;
        qint64 cells = 0;
    };
    QStringList dateTexts;
    QHash<QString, DateUse> dateUses;
};
// Adds the Date cells that do not read in the chosen order to scan.bad.
void checkDates(TransactionScan& scan, const std::optional<ImportDates::Order>& order);
// A Date cell in the chosen order (none: the user's own dates).
bool readDateCell(const QString& cell, const std::optional<ImportDates::Order>& order, QDateTime& date);
// Reads through the company file (account names) but writes nothing.
TransactionScan scanTransactions(const Labelled& labelled, const TransactionOptions& options,
                                 const Progress& progress = {});
// Debit and Credit amounts are counted from the account the file belongs to: a Debit is money
// out of it and a Credit money into it, whatever sign the cell has. That account is the one
// picked for every row's To side when there is one (a bank's file imported into one account),
// else the From side.
// The row's amount as the writer stores it: the right-most amount column whose cell gives an
// amount; none when no cell does (empty, or not beginning with a number), and then the row is
// not written. `readable` (optional) tells whether every amount cell read whole.
std::optional<double> rowAmount(const Labelled& labelled, int row, const TransactionOptions& options,
                                bool* readable = nullptr);
// Some column carries an amount label (Amount, Debit Amount or Credit Amount).
bool hasAmountColumn(const Labelled& labelled);
// The first row with content, -1 when there is none.
int firstRowWithContent(const Labelled& labelled);
// The first row the writer stores (the first with content and an amount), -1 when there is
// none; its amount in `amount`.
int firstRowWithAmount(const Labelled& labelled, const TransactionOptions& options, double* amount = nullptr);
// Per account, the day of the first row the writer would store in it (rows without an amount
// and rows whose accounts may not exchange money left out). Reads, writes nothing.
QHash<qint64, QDate> firstDays(const Labelled& labelled, const TransactionOptions& options,
                               const QHash<QString, qint64>& accounts, const Progress& progress = {});
// Per account text of `texts`, the day of the first row the writer would store that names it
// (the import's date for a row whose date is missing or does not read). Reads no company file.
QHash<QString, QDate> firstDaysOfTexts(const Labelled& labelled, const TransactionOptions& options,
                                       const QSet<QString>& texts, const Progress& progress = {});
// Writes the rows; `accounts` gives the ID of every account text, trimmed (-1 or 0: not found,
// the row is skipped). An account text that is not the name of its account (a bank's
// description the user gave an account for) is kept as the row's memo, before the memo cell's
// own text. A row without an amount is left out (Outcome::withoutAmount). One group of writes.
Outcome writeTransactions(const Labelled& labelled, const TransactionOptions& options,
                          const QHash<QString, qint64>& accounts, const Progress& progress = {});

// ---- accounts ----------------------------------------------------------------------------
cellCheck scanAccounts(const Labelled& labelled, const Progress& progress = {});
Outcome writeAccounts(const Labelled& labelled, const QDateTime& now, const Progress& progress = {});

// ---- people ------------------------------------------------------------------------------
// `type` 0 vendor, 1 employee, 2 customer, 3 other.
Outcome writePeople(const Labelled& labelled, qint64 type, const Progress& progress = {});

// The amount reader the writers use. An amount cell without "$", "£" and "€": the strict
// reading when it reads whole, else its leading number; none for an empty cell, a cell that
// does not begin with a number and an amount beyond the largest one.
std::optional<double> readAmountCell(const QString& cell, bool* readable = nullptr);

} // namespace DelimitedImport
