#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace SQLite {
class Column;
class Statement;
}
struct sqlite3_stmt;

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
void setcurrencies(const CurrencyTable& table); // rows are padded/cut to 7 columns
QString defaultcurrency();
void setdefaultcurrency(const QString& id);
bool enablecurrencies();
void setenablecurrencies(bool on);
qint64 updatecurrenciesfrom(); // 0 Internet, 1 Brackenwell, 2 none
void setupdatecurrenciesfrom(qint64 source);
bool useindividualexchangerates();
void setuseindividualexchangerates(bool on);
// The same state under the names other windows know it by: the default currency's ID,
// the "Enable Currencies" switch and the per-item exchange-rate option.
inline QString defaultcurrencyid() { return defaultcurrency(); }
inline void setdefaultcurrencyid(const QString& id) { setdefaultcurrency(id); }
inline bool usecurrencies() { return enablecurrencies(); }
inline void setusecurrencies(bool on) { setenablecurrencies(on); }
inline bool saveperitem() { return useindividualexchangerates(); }
inline void setsaveperitem(bool on) { setuseindividualexchangerates(on); }
// Entries of the last exchange-rate page: name, online tag, rate text.
CurrencyTable onlinecurrencydata();
// Back to the state before any company file was opened (empty table, empty default).
void reset();

// ---- lookup ----------------------------------------------------------------------------
// Index of the currency's row (IDs compared without letter case). An unknown ID stands
// for the default currency; an empty table first gets the built-in row.
qint64 findcurrencyspot(const QString& id);
QString getcurrencysymbol(const QString& id);
// The online tag (or the symbol when the tag is empty); when the default currency's tag
// is "None", the symbol comes first and the rate source becomes 2 (none).
QString getcurrencydescriptivestring(const QString& id);
double grabexchangerate(const QString& id);

// ---- conversion --------------------------------------------------------------------------
// `amount` of currency `from` expressed in currency `to`. itemRate is the transaction's own
// rate (0 for none), used instead of the table's when the per-item option is on. A rate of
// 0 or less is never used: the amount then stays unconverted.
double totalincurrency(double amount, const QString& from, const QString& to, double itemRate);
// A Transactions row's Amount in `target` (a currency ID, empty for the default currency,
// "trans" for the row's own currency). Reads the columns Amount, ExchangeRate and Currency
// when the statement has them; without a statement 0. A missing Amount column throws.
double recordtotalincurrency(SQLite::Statement* row, const QString& target);
// A row's stored ExchangeRate: a number, or the locale-independent number text; 0 for NULL.
double readRate(const SQLite::Column& c);
// The same from values already read.
double recordtotalincurrency(double amount, double exchangeRate, const QString& currency,
                             const QString& target);

// The exchange rate stored in a column of a row being read: a number, or the
// locale-independent number text; 0 for NULL.
double storedRate(sqlite3_stmt* row, int column);

// A frozen copy of the table and options for a long run of conversions on a worker: no
// locking per row. Lookups on the copy never change the shared state.
class Snapshot {
public:
    Snapshot(); // copies the current shared state
    double totalincurrency(double amount, const QString& from, const QString& to, double itemRate) const;
    double recordtotalincurrency(double amount, double exchangeRate, const QString& currency,
                                 const QString& target) const;
    // Whether recordtotalincurrency gives a record of `currency` its amount unchanged, whatever
    // the amount and rate: a reader of many rows then needs neither.
    bool recordKeepsAmount(const QString& currency, const QString& target) const;
    QString defaultcurrency() const { return m_default; }

private:
    double rateOf(const QString& id) const;
    CurrencyTable m_table;
    QVector<double> m_rates;
    QString m_default;
    bool m_useItemRates = false;
};

// ---- stored texts --------------------------------------------------------------------------
// With empty text: the table's stored text. With any other text: replaces the table by
// the rows read from it and returns the empty text.
QString toorfromstring(const QString& text);
// Sets the default currency and the three options from the CURRENCYSETTINGS text.
void loadCurrencySettings(const QString& text);
// The CURRENCYSETTINGS text of the current options.
QString settingsstring();
// Stores CURRENCIESSTRING then CURRENCYSETTINGS; false (reported) when a write failed.
bool savecurrenciestodb();
// Loads the table and options of the open company file (company-file open).
void LoadFromCompanySettings();

// ---- exchange-rate page ------------------------------------------------------------------
// Replaces onlinecurrencydata with the entries of `page` (lines "tag::name::rate").
void parsepageintocurrencies(const QString& page);
// When rates come from the Internet: sets each currency's rate from the page's entries
// (the default currency's tag gets 1) and stores the table. An entry whose rate is
// missing, not a number, zero or negative leaves the currency's rate as it was.
// Returns false when storing failed.
bool updateallexchangerates();

} // namespace CurrencyRates
