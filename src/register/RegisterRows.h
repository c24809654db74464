#pragma once
// The content of one register row, worked out from a Transactions row as the viewed account
// sees it. The background loader and the one-row reload of the register both build rows here,
// so a row looks the same whichever of them made it.
#include "model/AccountCurrencies.h"
#include "model/CurrencyRates.h"
#include "model/MoneyText.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <memory>

namespace SQLite {
class Database;
class Statement;
}

namespace RegisterColumns {
// Column 0 is hidden and carries the transaction ID in its tag.
enum : int {
    ID = 0,
    Date = 1,
    Number = 2,
    Payee = 3,
    Account = 4,
    Amount5 = 5,
    Reconciled = 6,
    Amount7 = 7,
    Currency = 8,
    Balance = 9,
    Count = 10
};
}

// The cells of one register row: a text, a tag and a check mark per column, plus the bold
// mark of the balance cell.
struct RegisterRow {
    std::array<QString, RegisterColumns::Count> text;
    std::array<QVariant, RegisterColumns::Count> tag;
    std::array<bool, RegisterColumns::Count> check{};
    bool balanceBold = false;

    qint64 id() const { return tag[RegisterColumns::ID].toLongLong(); }
};

// What a row shows, as the builder works it out from its record: IDs, figures and marks, no
// texts. A loaded register keeps it packed (CompactRow) until its texts are asked for;
// RegisterRows::expandRow turns it into the cells buildRow gives for the same record.
struct RowFacts {
    enum : quint8 { NoColour = 255, Black = 254, AccountColour = 16 };
    qint64 id = 0;
    qint64 sortKey = -1;      // the date (see TransactionRecord::sortKey), -1 for none
    qint64 payee = 0;
    qint64 other = 0;         // the other account
    qint64 checkNumber = 0;
    double shown = 0;         // the figure of the amount cell
    double convertedTag = 0;  // its tag while currencies are on
    quint16 currency = 0;     // the currency ID as stored (RegisterRows::currencyNumber)
    quint16 msec = 0;         // milliseconds of the date, beyond the sort key
    qint16 amountColumn = -1; // 5, 7 or -1 (no amount cell)
    bool editable = true;
    bool splitMark = false;
    bool reconciled = false;
    bool hasConvertedTag = false;
    // The row colour: NoColour, Black, 0..AccountColour-1 an entry of the other colours,
    // AccountColour + t the colour of account type t.
    quint8 colour = NoColour;

    QDateTime date() const;
    // The row's change to the running balance, as its cells read back (see balanceChange).
    double balanceChange(bool useCurrencies, qint64 viewedType) const;
};

// The facts of rows that do not fit a CompactRow (large IDs or check numbers, a converted
// figure other than the amount, milliseconds, a currency numbered past the narrow range), by
// number. Rows of one load share one table; rows are added from any thread.
class RowExtras {
public:
    quint32 add(const RowFacts& facts);
    // Only once every row is added (no add meanwhile).
    const RowFacts& at(quint32 number) const { return m_facts[number]; }
    size_t size() const { return m_facts.size(); }
    // Appends the facts of `other`; returns the number its first one gets here.
    quint32 append(const RowExtras& other);

private:
    mutable QMutex m_mutex;
    std::deque<RowFacts> m_facts;
};

// A loaded row, packed to 40 bytes (a loaded register holds one per row): the facts most rows
// have in place, the others in the load's RowExtras (hasExtra; `check` is then its number).
struct CompactRow {
    enum : quint8 { NoColour = RowFacts::NoColour, Black = RowFacts::Black, AccountColour = RowFacts::AccountColour };
    qint64 id = 0;
    qint64 sortKey = -1;
    double shown = 0;
    qint32 payee = 0;
    qint32 other = 0;
    qint32 check = 0;
    quint8 currency : 7 = 0;
    // The converted figure is the amount's own (a row in the viewed currency).
    bool tagIsShown : 1 = false;
    quint8 colour = NoColour;
    // Kept here for the list that holds the row (RegisterModel): which of its name tables the
    // row refers to, and whether its cells are made (the list keeps them aside, by row).
    quint8 lookups : 7 = 0;
    bool hasCells : 1 = false;
    quint8 amountColumn : 2 = 0; // 0: none, 1: column 5, 2: column 7
    bool editable : 1 = true;
    bool splitMark : 1 = false;
    bool reconciled : 1 = false;
    // Kept here for the list that holds the row: its running balance is set, and bold.
    bool hasBalance : 1 = false;
    bool balanceBold : 1 = false;
    bool hasExtra : 1 = false;

    static constexpr quint8 MaxLookups = 127;
    static constexpr quint16 NarrowCurrencies = 127;

    // Packs `facts`, adding to `extras` what does not fit.
    static CompactRow pack(const RowFacts& facts, RowExtras& extras);
    // The row's facts; `extras` is the table of its load.
    RowFacts facts(const RowExtras* extras) const;
    // The row's change to the running balance (RowFacts::balanceChange), read in place.
    double balanceChange(const RowExtras* extras, bool useCurrencies, qint64 viewedType) const;
};

// The names, currency texts and colours the compact rows of one load refer to.
struct RowLookups {
    QHash<qint64, QString> accounts;
    QHash<qint64, QString> people;
    QHash<QString, QString> currencies;
    QVector<QColor> accountColors;
    QVector<QColor> otherColors;
    QString splitMark;
    // The facts of the load's rows that do not fit them.
    std::shared_ptr<RowExtras> extras;
    // Adds what `other` knows and this does not (names and texts; the rows' extras stay).
    void merge(const RowLookups& other);
};

// One Transactions row as the loader reads it (no picture).
struct TransactionRecord {
    qint64 id = 0;
    qint64 attachedTo = 0;
    qint64 accountTo = 0;
    qint64 accountFrom = 0;
    qint64 payee = 0;
    qint64 checkNumber = 0;
    qint64 fiscalYear = 0;
    QDateTime date;
    double amount = 0;
    double exchangeRate = 0;
    QString currency;
    bool reconciled = false;
    qint64 sortKey = -1; // the stored date as yyyyMMddHHmmss (-1: none); orders like the text
};

// A further line of a transaction of several lines: what its first line's total needs.
struct SplitLine {
    qint64 attachedTo = 0;
    qint64 accountTo = 0;
    qint64 accountFrom = 0;
    double amount = 0;
    double exchangeRate = 0;
    QString currency;
};

namespace RegisterRows {

// Fast text forms used for every row. Both give exactly what the model's helpers give
// (Formatters::formatMoney of ValueText::formatAmount, and ValueText::formatDate), without
// their per-call cost; the caches are per load and per thread.
class TextCache {
public:
    QString money(double value) const;
    QString date(const QDateTime& dt);

private:
    MoneyText m_money;
    QHash<qint64, QString> m_dates; // by Julian day
    qint64 m_lastDay = std::numeric_limits<qint64>::min();
    QString m_lastDate;
};

// Register rows keep DateCreated as its wall-clock date and time, in a QDateTime without a
// time zone (Qt::UTC): reading it needs no time-zone lookup per row, and every use in the
// register (calendar-day tests, ordering by the stored fields) reads date() and time() only.
QDateTime wallClock(const QDateTime& dt);
// Reads the stored date text "yyyy-MM-dd HH:mm:ss" quickly (as wallClock); any other form goes
// through the general reader. Invalid for NULL or unreadable text.
QDateTime readStoredDate(const char* text, int length);
// The sort key of a date (see TransactionRecord::sortKey).
qint64 sortKeyOf(const QDateTime& dt);
// The sort key straight from stored text of the form "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd"
// holding a real date and time, without making the date; false for any other text.
bool storedDateKey(const char* text, int length, qint64& key);
// The date and time a sort key stands for (as wallClock); invalid for -1.
QDateTime dateOfKey(qint64 key);
// Finds the current-date line of rows met in display order: the last row before the first one
// dated after `referenceKey` (oldest first), or before the first one dated before it after a
// later one (newest first). Rows are named by marks of the caller's choosing (transaction IDs,
// row indices); `before` names the place before the first row, where the line falls when the
// first row already lies past the boundary (a place no row has, so no line is drawn).
class DateLine {
public:
    DateLine(qint64 referenceKey, bool oldestFirst, qint64 before)
        : m_reference(referenceKey), m_oldestFirst(oldestFirst), m_lastShown(before)
    {
    }
    void see(qint64 key, qint64 mark);
    // Whether the line's place is known, and its mark.
    bool found() const { return m_found; }
    qint64 line() const { return m_line; }

private:
    qint64 m_reference;
    bool m_oldestFirst;
    qint64 m_lastShown;
    bool m_seenLater = false;
    bool m_found = false;
    qint64 m_line = -1;
};

// Whether a row dated `date` counts in the running balance of an account that starts at
// `start`: a dated row on or after the start date; with no start date every dated row counts,
// as in the account's balance.
bool countsInBalance(const QDateTime& date, const QDateTime& start);
// The same for a row's sort key (-1: no date) against the sort key of the start date's
// midnight (-1: no start date).
bool countsInBalance(qint64 sortKey, qint64 startKey);

// The preferences a row is coloured by, copied on the user-interface thread for a worker.
struct RowPrefs {
    qint64 colorMode = 0;
    QVector<QColor> accountColors;
    QVector<QColor> otherColors;
    static RowPrefs current(); // from Preferences (user-interface thread)
};

// Everything the row builder needs that stays the same for a whole load. Names and types of
// accounts and people are read through prepared statements once per ID and kept.
class RowContext {
public:
    RowContext(SQLite::Database& db, qint64 viewedAccount, qint64 viewedType, const RowPrefs& prefs);
    ~RowContext();

    qint64 viewedAccount = 0;
    qint64 viewedType = 0;         // the register's account type (viewedAccountType)
    qint64 viewedTypeOnFile = 0;   // the account's Type as stored
    QString viewedCurrency;        // the viewed account's currency ID ("" for none)
    bool useCurrencies = false;
    qint64 colorMode = 0;
    QVector<QColor> accountColors;
    QVector<QColor> otherColors;
    QString splitMark;             // " [split]"
    CurrencyRates::Snapshot currencies;
    TextCache texts;

    QString accountName(qint64 id);
    qint64 accountType(qint64 id);
    QString personName(qint64 id);
    QString currencyText(const QString& id);
    // The currency of a row stored with `stored` between the two accounts: that one, else the
    // one its accounts keep (CurrencyRates::currencyOfRow).
    QString rowCurrency(const QString& stored, qint64 fromAccount, qint64 toAccount);
    // A row's amount in the viewed account's currency.
    double converted(double amount, double rate, const QString& currency, qint64 fromAccount, qint64 toAccount);
    // Reads the names and types of every account and person at once, in two statements,
    // when the company has at most `limit` of each (a table above it stays read one ID at a
    // time): a large load then asks no statement per ID.
    void readAllNames(int limit);
    // Every name and text the rows compacted so far refer to.
    const RowLookups& lookups() const { return m_lookups; }
    // Rows compacted here put what does not fit them into `other`'s table (one table for every
    // row of a load built on several threads).
    void shareExtrasOf(const RowContext& other) { m_lookups.extras = other.m_lookups.extras; }

private:
    struct AccountFacts {
        QString name;
        qint64 type = 0;
    };
    const AccountFacts& account(qint64 id);
    SQLite::Database& m_db;
    AccountCurrencies m_accountCurrencies;
    QString m_viewedFigures; // the currency the viewed account's figures are in
    std::unique_ptr<SQLite::Statement> m_accountQuery;
    std::unique_ptr<SQLite::Statement> m_personQuery;
    QHash<qint64, AccountFacts> m_accounts;
    QHash<qint64, QString> m_people;
    QHash<QString, QString> m_currencyTexts;
    QString currencyTextLookup(const QString& id);
    QString m_lastNumberedCurrency;
    quint16 m_lastCurrencyNumber = 0;
    bool m_hasNumberedCurrency = false;
public:
    // currencyNumber, the one of the row before tried first.
    quint16 numberOfCurrency(const QString& id);
private:
    bool m_lastCurrencyValid = false;
    QString m_lastCurrency;
    QString m_lastCurrencyText;
    RowLookups m_lookups;
};

// How a shown row stands to its transaction.
struct RowShape {
    bool editable = true;    // may be edited in place
    bool severalLines = false; // belongs to a transaction of several lines (colours)
    bool splitMark = false;  // the other account's name carries " [split]"
    bool totalled = false;   // amount and converted amount below replace the record's
    double total = 0;
    double convertedTotal = 0;
};

// Sums a first line with its further lines from the viewed account's side. `lines` are all
// further lines of the transaction.
void totalSplit(const TransactionRecord& first, const QVector<const SplitLine*>& lines, RowContext& ctx, RowShape& shape);

// Builds the cells of a shown row: expandRow of compactRow.
RegisterRow buildRow(const TransactionRecord& rec, const RowShape& shape, RowContext& ctx);
// What a shown row shows of its record; the names it refers to are in ctx.lookups() after.
RowFacts rowFacts(const TransactionRecord& rec, const RowShape& shape, RowContext& ctx);
// The same, packed (what does not fit goes into ctx.lookups().extras).
CompactRow compactRow(const TransactionRecord& rec, const RowShape& shape, RowContext& ctx);
// The cells of a row, texts made now.
RegisterRow expandRow(const RowFacts& row, const RowLookups& lookups, TextCache& texts);

// Amount placement on its own (also used by tests): the two amount cells of a row with the
// amount `s` (converted `c`) of a record that flows into the viewed account or not.
struct Placement {
    int column = -1;          // 5 or 7; -1 for an unknown account type
    double shown = 0;         // the figure written (amount text of it)
    double factor = 1;        // sign applied to s and c
    bool clearOther = false;  // the other amount cell is emptied
    bool payment = false;     // money counts as a payment for the colours
};
Placement placeAmount(qint64 viewedType, double s, bool inflowing);

// Rows keep the currency ID they store as a number: each ID the register meets gets the next
// one, for as long as the program runs (a company names few currencies). Safe on any thread.
// When every number is taken, IDs not met before share the last one and show as "".
quint16 currencyNumber(const QString& id);
QString currencyOfNumber(quint16 number);

// The longest balance text of a run whose balances lay between `lowest` and `highest` (a
// balance's text grows with its size: the largest and the most negative give the longest).
QString longestBalanceText(double highest, double lowest);

// The running balances of rows standing in display order (the newest first when `newestFirst`):
// from the oldest row on, each row that counts adds its change to `opening`. `change(i, c)`
// says whether row i counts and gives its change in c; `store(i, balance)` receives its balance;
// `stop()` is asked every few thousand rows. Returns the row counted last (the newest, shown
// bold), -1 for none, -2 when stopped. `longest` (may be null) receives the longest text.
template <typename Change, typename Store, typename Stop>
long runningBalances(size_t n, bool newestFirst, double opening, Change change, Store store, Stop stop,
                     QString* longest)
{
    double balance = opening, highest = 0, lowest = 0;
    long last = -1;
    for (size_t k = 0; k < n; ++k) {
        if ((k & 4095) == 0 && stop())
            return -2;
        const size_t i = newestFirst ? n - 1 - k : k;
        double c = 0;
        if (!change(i, c))
            continue;
        balance += c;
        store(i, balance);
        highest = last < 0 ? balance : std::max(highest, balance);
        lowest = last < 0 ? balance : std::min(lowest, balance);
        last = long(i);
    }
    if (longest)
        *longest = last >= 0 ? longestBalanceText(highest, lowest) : QString();
    return last;
}

// Column 5 or 7 read back as a number (amount texts are written by TextCache::money).
double readAmountText(const QString& text);

// The signed change a row brings to the balance, from its cells (as the balance records
// and the immediate recalculation both read it).
double balanceChange(const RegisterRow& row, bool useCurrencies, qint64 viewedType);

} // namespace RegisterRows
