#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace SQLite {
class Column;
class Statement;
}
struct sqlite3_stmt;
struct sqlite3_value;

// The currencies of the open company file: the table (one row of seven texts per
// currency: ID, symbol, online tag, rate, three spare columns), the default currency and
// the options, kept in the company settings CURRENCIESSTRING and CURRENCYSETTINGS.
//
// The state is shared by the whole process and guarded by one mutex: workers convert
// amounts while the user interface may change the table. Readers get copies; a lookup
// that has to create the built-in row does so under the same guard.
namespace CurrencyRates {

using CurrencyTable = QVector<QStringList>; // rows of 7 columns

inline const QString BuiltInID = QStringLiteral("CU-1111");

// ---- shared state (copies in, copies out) ---------------------------------------------
CurrencyTable currencies();
void setCurrencies(const CurrencyTable& table); // rows are padded/cut to 7 columns
QString defaultCurrency();
void setDefaultCurrency(const QString& id);
// The table and the default currency at once: no reader sees one without the other.
void setCurrenciesAndDefault(const CurrencyTable& table, const QString& id);
bool currenciesEnabled();
void setCurrenciesEnabled(bool on);
qint64 rateSource(); // 0 Internet, 1 Brackenwell, 2 none
void setRateSource(qint64 source);
bool usesItemRates();
void setUsesItemRates(bool on);
// Entries of the last exchange-rate page: name, online tag, rate text.
CurrencyTable downloadedRates();
// Back to the state before any company file was opened (empty table, empty default).
void reset();

// ---- lookup ----------------------------------------------------------------------------
// Index of the currency's row (IDs compared without letter case). An unknown ID stands
// for the default currency; an empty table first gets the built-in row.
qint64 currencyIndex(const QString& id);
QString currencySymbol(const QString& id);
// The online tag (or the symbol when the tag is empty); when the default currency's tag
// is "None", the symbol comes first and the rate source becomes 2 (none).
QString currencyDescription(const QString& id);
double currentExchangeRate(const QString& id);
// The currency and rate a new row entered from an account is stored with: the account's
// currency (the default currency when it has none) at that currency's rate in the table now
// (1 for the default currency).
struct RowCurrency {
    QString currency;
    double rate = 1;
};
RowCurrency rowCurrency(const QString& accountCurrency);

// ---- the currency of a row -----------------------------------------------------------------
// The one rule every reader and writer names a row's currency by. A row's amount is in its own
// Currency. A row stored without one (earlier files, rows of other programs) is in the currency
// its accounts keep: an account's Currency names a currency only when it is an ID of the table
// other than the default's (NULL, empty, "none", an ID the table lacks or the default's say
// nothing). When both accounts name currencies of their own and they differ, the row is in its
// From account's: a register stores its own account as the From side, so that is the money
// the amount was typed in. When neither names one, the row is in the default currency.
//
// Whether an account's stored Currency names a currency other than the default.
bool accountNamesCurrency(const QString& accountCurrency);
// The currency a row's amount is in, by the rule above (never empty once a table exists).
QString currencyOfRow(const QString& rowCurrency, const QString& fromAccountCurrency,
                      const QString& toAccountCurrency);

// ---- conversion --------------------------------------------------------------------------
// `amount` of currency `from` expressed in currency `to`. itemRate is the transaction's own
// rate (0 for none), used instead of the table's when the per-item option is on. A rate of
// 0 or less is never used: the amount then stays unconverted. An ID the table lacks (a currency
// removed) is the default currency's: such an amount counts at 1 in it, never at its own rate.
double convertAmount(double amount, const QString& from, const QString& to, double itemRate);
// A Transactions row's Amount in `target` (a currency ID, empty for the default currency,
// "trans" for the row's own currency). `currency` is the row's currency by the rule above: an
// empty one counts as the default currency (a reader that knows the row's accounts resolves it
// with currencyOfRow first). Reads the columns Amount, ExchangeRate and Currency
// when the statement has them; without a statement 0. A missing Amount column throws.
double recordAmountIn(SQLite::Statement* row, const QString& target);
// A row's stored ExchangeRate: a number, or the locale-independent number text; 0 for NULL.
double readRate(const SQLite::Column& c);
// The same from values already read.
double recordAmountIn(double amount, double exchangeRate, const QString& currency,
                             const QString& target);

// The exchange rate stored in a column of a row being read: a number, or the
// locale-independent number text; 0 for NULL.
double storedRate(sqlite3_stmt* row, int column);
// The same from a value SQLite hands to a function.
double storedRate(sqlite3_value* value);

// A frozen copy of the table and options for a long run of conversions on a worker: no
// locking per row. Lookups on the copy never change the shared state.
class Snapshot {
public:
    Snapshot(); // copies the current shared state
    // A state given whole (a change being prepared), read as the shared one would be.
    Snapshot(const CurrencyTable& table, const QString& defaultID, bool useItemRates);
    double convertAmount(double amount, const QString& from, const QString& to, double itemRate) const;
    double recordAmountIn(double amount, double exchangeRate, const QString& currency,
                                 const QString& target) const;
    // Whether recordAmountIn gives a record of `currency` its amount unchanged, whatever
    // the amount and rate: a reader of many rows then needs neither.
    bool recordKeepsAmount(const QString& currency, const QString& target) const;
    // The currency a stored ID counts in: the table's row of it, the default currency for
    // none or for an ID the table lacks.
    QString countedAs(const QString& currency) const;
    QString defaultCurrency() const { return m_default; }
    // The rule above over the copy.
    bool accountNamesCurrency(const QString& accountCurrency) const;
    QString currencyOfRow(const QString& rowCurrency, const QString& fromAccountCurrency,
                          const QString& toAccountCurrency) const;

private:
    void settle();
    double rateOf(const QString& id) const;
    CurrencyTable m_table;
    QVector<double> m_rates;
    QString m_default;
    bool m_useItemRates = false;
};

// ---- stored texts --------------------------------------------------------------------------
// With empty text: the table's stored text. With any other text: replaces the table by
// the rows read from it and returns the empty text.
QString currenciesText(const QString& text);
// Sets the default currency and the three options from the CURRENCYSETTINGS text.
void loadCurrencySettings(const QString& text);
// The CURRENCYSETTINGS text of the current options.
QString currencySettingsText();
// Stores CURRENCIESSTRING then CURRENCYSETTINGS; false (reported) when a write failed.
bool saveCurrencies();
// The same inside the caller's group of writes (any thread): when the stored texts change,
// every cached balance is marked as not computed in the group too. Throws on failure.
// Returns whether anything changed (the caller asks for the balances to be rebuilt after the
// commit).
bool writeCurrencies();
// Loads the table and options of the open company file (company-file open).
void loadCurrenciesFromCompany();

// ---- exchange-rate page ------------------------------------------------------------------
// Replaces downloadedRates with the entries of `page` (lines "tag::name::rate").
void readRatesPage(const QString& page);
// When rates come from the Internet: sets each currency's rate from the page's entries
// (the default currency's tag gets 1) and stores the table. The last entry of a tag that
// gives a rate decides; a rate that is not a number or lies outside ValueRanges::rateInRange
// leaves the currency's rate as it was and is added to `refused` ("EUR 5,000,000,000,000").
// Returns false when storing failed.
bool updateAllExchangeRates(QStringList* refused = nullptr);
// A rate as the messages name it: grouped, with as many decimals as it has.
QString rateText(double rate);
// The one message naming the rates an update did not take, with the limits; empty for none.
QString refusedRatesMessage(const QStringList& refused);

} // namespace CurrencyRates
