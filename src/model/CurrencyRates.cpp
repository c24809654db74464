/*
 * Keeps the currency table, the default currency and the conversion options in one state under a
 * mutex, and converts amounts with rates that give the worth of one unit in the default currency.
 * Shared lookups go through findSpot, which may repair the table or the default as it searches.
 * Snapshot copies the state once and applies the same conversion rules without the lock. The state
 * is turned into two texts for the company file and read back from them, and a downloaded rates
 * page is first parsed into its own table, then merged into the currencies and saved.
 */
#include "model/CurrencyRates.h"

#include "model/BalanceCacheMarks.h"
#include "model/BalanceRebuild.h"
#include "model/CompanySettings.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "model/RecordChanges.h"
#include "platform/Db.h"
#include "platform/MethodTrail.h"

#include <QLocale>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace CurrencyRates {

namespace {

// Column 0 is the ID, 1 the symbol, 2 the tag that rates pages are matched by, and 3 the rate as
// text; the others are carried along uninterpreted.
constexpr int kColumns = 7;

// Helpers that take a State expect the caller to hold g_mutex. The numbers in rates match the
// table row by row, so code that changes the table has to set ratesDirty.
struct State {
    CurrencyTable table;
    QVector<double> rates; // column 3 read as numbers, rebuilt when the table changes
    bool ratesDirty = true;
    QLocale ratesLocale;   // plain locale rate texts read differently under another locale
    QString def;
    bool enable = false;
    CurrencyTable online;
    qint64 source = 0;
    bool useItemRates = false;
};

// Not recursive: code that holds it must use the helpers above the public functions, because a
// public function that locks again would deadlock.
std::mutex g_mutex;
State g_state;

// The open lists of currencies (a report's choice of currency, ...) follow a change of the
// table or of the default. Called after the lock is let go: a listener reads the state.
void announceChange(bool changed)
{
    if (changed)
        Globals::announceRecordsChanged(Globals::RecordKind::Currencies);
}

void trace(const char* code)
{
    MethodTrail::note(QString::fromLatin1(code));
}

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Brings a row to exactly kColumns fields, padding with empty texts or cutting the rest.
QStringList normalRow(QStringList row)
{
    while (row.size() < kColumns)
        row.append(QString());
    if (row.size() > kColumns)
        row = row.mid(0, kColumns);
    return row;
}

CurrencyTable normalTable(const CurrencyTable& table)
{
    CurrencyTable rows;
    rows.reserve(table.size());
    for (const QStringList& row : table)
        rows.append(normalRow(row));
    return rows;
}

QStringList builtInRow()
{
    return {BuiltInID, QStringLiteral("$"), QStringLiteral("USD"), QStringLiteral("1"), QString(), QString(), QString()};
}

// Index of the row with this ID, -1 when none.
qint64 indexOf(const CurrencyTable& table, const QString& id)
{
    // The first match wins if an ID occurs twice; letter case is ignored.
    for (qint64 i = 0; i < table.size(); ++i)
        if (sameText(table[i].value(0), id))
            return i;
    return -1;
}

// The lookup of the shared table (under the guard): may add the built-in row and move the
// default currency to row 0.
qint64 findSpot(State& s, const QString& id)
{
    const qint64 i = indexOf(s.table, id);
    if (i >= 0)
        return i;
    // An unknown ID stands for the default currency. The recursion goes one level deep at most,
    // since the second call searches for the default itself.
    if (!sameText(id, s.def))
        return findSpot(s, s.def);
    if (s.table.isEmpty()) {
        s.table.append(builtInRow());
        s.ratesDirty = true;
    }
    // Reached when the default is not in the table either. With rows EUR and GBP and the default
    // XYZ, a search for ABC makes EUR the default and returns 0. The parameter may be a reference
    // to s.def itself, so it must not be read after this assignment.
    s.def = s.table[0].value(0);
    return 0;
}

double rateAt(State& s, qint64 index)
{
    // Parsing texts for each converted amount would be slow, so the numbers are kept until the
    // table or the locale changes.
    if (s.ratesDirty || !(s.ratesLocale == QLocale())) {
        s.ratesLocale = QLocale();
        s.rates.clear();
        for (const QStringList& r : s.table)
            s.rates.append(ValueText::readNumberText(r.value(3)));
        s.ratesDirty = false;
    }
    // An index outside the list gives 0, which the conversion treats as no usable rate.
    return s.rates.value(index);
}

// A usable rate is a finite number above zero.
bool usable(double rate) { return std::isfinite(rate) && rate > 0; }

double rateOfRow(const QStringList& row) { return ValueText::readNumberText(row.value(3)); }

// The conversion rules over any table: `known` tells the IDs it holds, `rateOf` their rates. An
// ID the table lacks stands for the default currency, as every lookup reads it: an amount in it
// counts at 1 in the default, never at a rate stored for a currency that is gone.
template <typename Known, typename RateOf>
double convert(double amount, const QString& givenFrom, const QString& givenTo, double itemRate,
               const QString& def, bool useItemRates, Known known, RateOf rateOf)
{
    // These are references to the caller's texts or to the default, so the callbacks must not
    // change the default while the conversion runs.
    const QString& from = known(givenFrom) ? givenFrom : def;
    const QString& to = known(givenTo) ? givenTo : def;
    if (sameText(from, to))
        return amount;
    // A row's own rate replaces the rate of the source currency, never that of the target; 0 means
    // the row has none.
    const bool itemRateApplies = useItemRates && usable(itemRate);
    // Into the default the amount is multiplied: 100 at a rate of 1.25 gives 125. Without a usable
    // rate the amount passes unchanged.
    if (sameText(to, def)) {
        const double r = itemRateApplies ? itemRate : rateOf(from);
        return usable(r) ? amount * r : amount;
    }
    // Out of the default the amount is divided, 125 at 1.25 giving 100; the row's own rate plays
    // no part here.
    if (sameText(from, def)) {
        const double target = rateOf(to);
        return usable(target) ? amount / target : amount;
    }
    const double r = itemRateApplies ? itemRate : rateOf(from);
    const double target = rateOf(to);
    if (!usable(r) || !usable(target))
        return amount;
    // Between two other currencies the way leads through the default: 100 at 1.25 into a currency
    // at 0.5 gives 250.
    return (r / target) * amount;
}

// The currency a record's amount is shown in: `target`, the default for none; "trans" keeps
// the record's own. A record without a currency, or already in that one, keeps its amount.
// The rule naming a row's currency, over a table and a default (the shared state under its
// guard, or a snapshot's copy).
bool namesCurrency(const CurrencyTable& table, const QString& def, const QString& accountCurrency)
{
    const QString id = accountCurrency.trimmed();
    // The default currency answers false just like an empty or unknown ID, so that rowCurrencyBy
    // goes on to the other account before it settles on the default.
    return !id.isEmpty() && !sameText(id, def) && indexOf(table, id) >= 0;
}

// The first currency found wins: the row's own, taken as it stands even if the table lacks it,
// then that of the from account, then that of the to account, then the default.
QString rowCurrencyBy(const CurrencyTable& table, const QString& def, const QString& rowCurrency,
                      const QString& from, const QString& to)
{
    if (!rowCurrency.isEmpty())
        return rowCurrency;
    if (namesCurrency(table, def, from))
        return from.trimmed();
    if (namesCurrency(table, def, to))
        return to.trimmed();
    return def;
}

QString recordTarget(const QString& currency, QString target, const QString& def)
{
    if (target.isEmpty())
        target = def;
    // "trans" resolves to the record's own currency, so keepsAmount then holds and the amount is
    // left as it is.
    if (sameText(target, QStringLiteral("trans")))
        target = currency;
    return target;
}

bool keepsAmount(const QString& currency, const QString& target) { return sameText(currency, target); }

// Holds the record rules shared by the live state and Snapshot; the conversion itself is passed in
// as total, because the two look up rates differently.
double convertRecord(double amount, double exchangeRate, QString currency, QString target,
                     const QString& def, const std::function<double(double, const QString&, const QString&, double)>& total)
{
    if (currency.isEmpty())
        currency = def; // a row whose accounts name no currency is in the default one
    target = recordTarget(currency, target, def);
    if (keepsAmount(currency, target))
        return amount;
    try {
        // A conversion that throws leaves the record with its own amount, so one bad row does not
        // stop a caller that adds up many.
        return total(amount, currency, target, exchangeRate);
    } catch (...) {
        return amount;
    }
}

// The same marker text opens and closes a row, and likewise a field, with the column number in the
// field's marker. readTable depends on this layout.
QString tableText(const CurrencyTable& table)
{
    static const QString rowTag = QStringLiteral("<CURRENCYINFO>");
    QString out;
    for (const QStringList& row : table) {
        out += rowTag;
        for (int j = 0; j < kColumns; ++j) {
            const QString tag = QStringLiteral("<INFOITEM%1>").arg(j);
            out += tag;
            out += row.value(j);
            out += tag;
        }
        out += rowTag;
    }
    return out;
}

CurrencyTable readTable(const QString& text)
{
    CurrencyTable table;
    // Closing and opening row markers stand next to each other, so two rows split into five
    // pieces, of which the first, third and fifth are empty and get skipped.
    const QStringList pieces = text.split(QStringLiteral("<CURRENCYINFO>"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        QStringList row;
        for (int j = 0; j < kColumns; ++j) {
            const QString tag = QStringLiteral("<INFOITEM%1>").arg(j);
            const auto first = piece.indexOf(tag, 0, Qt::CaseInsensitive);
            // A field without its marker becomes an empty text, so the columns after it keep their
            // positions.
            if (first < 0) {
                row.append(QString());
                continue;
            }
            const auto start = first + tag.size();
            const auto second = piece.indexOf(tag, start, Qt::CaseInsensitive);
            // Without a closing marker the field takes the rest of the piece.
            row.append(second < 0 ? piece.mid(start) : piece.mid(start, second - start));
        }
        table.append(row);
    }
    return table;
}

// loadCurrencySettings reads these four fields by position, so their order must stay the same in
// both.
QString settingsText(const State& s)
{
    return s.def + QStringLiteral("////") + QString::number(s.source) + QStringLiteral("////")
           + ValueText::booleanText(s.useItemRates) + QStringLiteral("////")
           + ValueText::booleanText(s.enable);
}

} // namespace

// ---- shared state ----------------------------------------------------------------------------

CurrencyTable currencies()
{
    std::lock_guard lock(g_mutex);
    return g_state.table;
}

void setCurrencies(const CurrencyTable& table)
{
    CurrencyTable rows = normalTable(table);
    bool changed = false;
    {
        std::lock_guard lock(g_mutex);
        // Compared before the move, which empties rows.
        changed = g_state.table != rows;
        g_state.table = std::move(rows);
        g_state.ratesDirty = true;
    }
    announceChange(changed);
}

QString defaultCurrency()
{
    std::lock_guard lock(g_mutex);
    return g_state.def;
}

void setDefaultCurrency(const QString& id)
{
    bool changed = false;
    {
        std::lock_guard lock(g_mutex);
        // An exact comparison, unlike the lookups: a change of letter case alone is announced too.
        changed = g_state.def != id;
        g_state.def = id;
    }
    announceChange(changed);
}

void setCurrenciesAndDefault(const CurrencyTable& table, const QString& id)
{
    CurrencyTable rows = normalTable(table);
    bool changed = false;
    {
        // Table and default change under one lock. Set one after the other, a lookup in between
        // could miss the old default in the new table and move the default to row 0.
        std::lock_guard lock(g_mutex);
        changed = g_state.table != rows || g_state.def != id;
        g_state.table = std::move(rows);
        g_state.ratesDirty = true;
        g_state.def = id;
    }
    announceChange(changed);
}

bool currenciesEnabled()
{
    std::lock_guard lock(g_mutex);
    return g_state.enable;
}

void setCurrenciesEnabled(bool on)
{
    std::lock_guard lock(g_mutex);
    g_state.enable = on;
}

qint64 rateSource()
{
    std::lock_guard lock(g_mutex);
    return g_state.source;
}

void setRateSource(qint64 source)
{
    std::lock_guard lock(g_mutex);
    g_state.source = source;
}

bool usesItemRates()
{
    std::lock_guard lock(g_mutex);
    return g_state.useItemRates;
}

void setUsesItemRates(bool on)
{
    std::lock_guard lock(g_mutex);
    g_state.useItemRates = on;
}

CurrencyTable downloadedRates()
{
    std::lock_guard lock(g_mutex);
    return g_state.online;
}

void reset()
{
    bool changed = false;
    {
        std::lock_guard lock(g_mutex);
        // The options and the downloaded rates are cleared as well but announce nothing by
        // themselves.
        changed = !g_state.table.isEmpty() || !g_state.def.isEmpty();
        g_state = State();
    }
    announceChange(changed);
}

// ---- lookup ------------------------------------------------------------------------------------

qint64 currencyIndex(const QString& id)
{
    // The index holds until the table next changes; the lookup may itself add the built-in row or
    // move the default.
    trace("0000637");
    std::lock_guard lock(g_mutex);
    return findSpot(g_state, id);
}

QString currencySymbol(const QString& id)
{
    trace("0000806ccw");
    std::lock_guard lock(g_mutex);
    return g_state.table[findSpot(g_state, id)].value(1);
}

QString currencyDescription(const QString& id)
{
    trace("0000806");
    const QString none = Localization::localText(QStringLiteral("None"));
    std::lock_guard lock(g_mutex);
    const QStringList defRow = g_state.table[findSpot(g_state, g_state.def)];
    int first = 2, second = 1;
    // When the default currency's tag is the localized word "None", the symbol comes first and the
    // tag second.
    if (sameText(defRow.value(2), none)) {
        // This lookup writes to the state: a source other than 0 makes updateAllExchangeRates
        // return without touching the rates.
        g_state.source = 2;
        first = 1;
        second = 2;
    }
    const QStringList row = g_state.table[findSpot(g_state, id)];
    // The other column steps in when the preferred one is empty.
    return row.value(first).isEmpty() ? row.value(second) : row.value(first);
}

double currentExchangeRate(const QString& id)
{
    trace("0000806ccaw");
    std::lock_guard lock(g_mutex);
    // Gives the rate as stored, without the check for a usable value that conversions make; an
    // unknown ID yields the default currency's rate.
    return rateOfRow(g_state.table[findSpot(g_state, id)]);
}

RowCurrency rowCurrency(const QString& accountCurrency)
{
    std::lock_guard lock(g_mutex);
    State& s = g_state;
    findSpot(s, s.def); // an empty table gets its built-in row first
    // The default counts at 1 here whatever rate its row holds.
    if (!namesCurrency(s.table, s.def, accountCurrency))
        return {s.def, 1};
    const QString id = accountCurrency.trimmed();
    return {id, rateOfRow(s.table[findSpot(s, id)])};
}

bool accountNamesCurrency(const QString& accountCurrency)
{
    std::lock_guard lock(g_mutex);
    State& s = g_state;
    // Called for its side effect: the default has to be a currency in the table before names are
    // compared with it.
    findSpot(s, s.def);
    return namesCurrency(s.table, s.def, accountCurrency);
}

QString currencyOfRow(const QString& rowCurrency, const QString& fromAccountCurrency, const QString& toAccountCurrency)
{
    std::lock_guard lock(g_mutex);
    State& s = g_state;
    findSpot(s, s.def);
    return rowCurrencyBy(s.table, s.def, rowCurrency, fromAccountCurrency, toAccountCurrency);
}

// ---- conversion ----------------------------------------------------------------------------------

double convertAmount(double amount, const QString& from, const QString& to, double itemRate)
{
    std::lock_guard lock(g_mutex);
    State& s = g_state;
    if (sameText(from, to))
        return amount;
    findSpot(s, s.def); // an empty table gets its built-in row first
    // Both callbacks run under the lock held here, so they use the helpers and not the public
    // lookups. The rate is asked for a known ID or for the default settled above, so findSpot
    // finds it at once and leaves s.def alone.
    return convert(
        amount, from, to, itemRate, s.def, s.useItemRates,
        [&s](const QString& id) { return indexOf(s.table, id) >= 0; },
        [&s](const QString& id) { return rateAt(s, findSpot(s, id)); });
}

double storedRate(sqlite3_stmt* st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    // A missing rate reads as 0, which conversions take as no rate of its own.
    case SQLITE_NULL: return 0.0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_column_double(st, col);
    default:
        return ValueText::readNumberText(QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col)));
    }
}

// Follows the same three cases as the overload for statement columns; they have to stay alike for
// a rate to count the same in both places.
double storedRate(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return 0.0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_value_double(value);
    default:
        return ValueText::readNumberText(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value)));
    }
}

double recordAmountIn(double amount, double exchangeRate, const QString& currency, const QString& target)
{
    // defaultCurrency and convertAmount lock one after the other. Holding the lock around both
    // would deadlock.
    return convertRecord(amount, exchangeRate, currency, target, defaultCurrency(),
                         [](double a, const QString& f, const QString& t, double r) { return convertAmount(a, f, t, r); });
}

double recordAmountIn(SQLite::Statement* row, const QString& target)
{
    if (!row)
        return 0;
    // Columns are found by name in whatever order the query lists them, ignoring letter case; the
    // first of two equal names is used.
    int amountCol = -1, rateCol = -1, currencyCol = -1;
    const int n = row->getColumnCount();
    for (int i = 0; i < n; ++i) {
        const char* name = row->getColumnName(i);
        if (qstricmp(name, "Amount") == 0 && amountCol < 0)
            amountCol = i;
        else if (qstricmp(name, "ExchangeRate") == 0 && rateCol < 0)
            rateCol = i;
        else if (qstricmp(name, "Currency") == 0 && currencyCol < 0)
            currencyCol = i;
    }
    // The rate and currency columns may be absent: the rate is then 0 and the empty currency means
    // the default.
    if (amountCol < 0)
        throw std::invalid_argument("the result set has no Amount column");
    // Read outside the try block, so a failure here reaches the caller, while a failure to read
    // the rate or the currency falls back to the plain amount.
    const double amount = row->getColumn(amountCol).getDouble();
    double rate = 0;
    QString currency;
    try {
        if (rateCol >= 0) {
            // a number, or a rate kept as text (the locale-independent form), read as the
            // balance routines read it
            const SQLite::Column c = row->getColumn(rateCol);
            if (c.isText())
                rate = ValueText::readNumberText(Db::readText(c));
            else if (!c.isNull())
                rate = c.getDouble();
        }
        if (currencyCol >= 0)
            currency = Db::readText(row->getColumn(currencyCol));
    } catch (...) {
        return amount;
    }
    return recordAmountIn(amount, rate, currency, target);
}

Snapshot::Snapshot()
{
    {
        // The lock covers just the copying; settle works on the members and needs none.
        std::lock_guard lock(g_mutex);
        m_table = g_state.table;
        m_default = g_state.def;
        m_useItemRates = g_state.useItemRates;
    }
    settle();
}

Snapshot::Snapshot(const CurrencyTable& table, const QString& defaultID, bool useItemRates)
    : m_table(normalTable(table)), m_default(defaultID), m_useItemRates(useItemRates)
{
    settle();
}

void Snapshot::settle()
{
    // what the first shared lookup would make of it
    if (m_table.isEmpty())
        m_table.append(builtInRow());
    // Follows findSpot: a default the table lacks gives way to the first row, which exists because
    // an empty table has just received the built-in one. The shared state is not changed by this.
    if (indexOf(m_table, m_default) < 0)
        m_default = m_table[0].value(0);
    // Parsed once, in table order, under the locale of this moment; unlike rateAt, a later change
    // of locale does not reread them.
    for (const QStringList& r : m_table)
        m_rates.append(rateOfRow(r));
}

double Snapshot::rateOf(const QString& id) const
{
    qint64 i = indexOf(m_table, id);
    // An unknown ID takes the default's rate, as findSpot does for the shared table.
    if (i < 0)
        i = indexOf(m_table, m_default);
    return m_rates.value(i < 0 ? 0 : i);
}

double Snapshot::convertAmount(double amount, const QString& from, const QString& to, double itemRate) const
{
    return convert(
        amount, from, to, itemRate, m_default, m_useItemRates,
        [this](const QString& id) { return indexOf(m_table, id) >= 0; },
        [this](const QString& id) { return rateOf(id); });
}

double Snapshot::recordAmountIn(double amount, double exchangeRate, const QString& currency,
                                       const QString& target) const
{
    return convertRecord(amount, exchangeRate, currency, target, m_default,
                         [this](double a, const QString& f, const QString& t, double r) {
                             return convertAmount(a, f, t, r);
                         });
}

// Tells beforehand whether a conversion would leave the amount alone. Both sides are first mapped
// to the currency they count as, so a record in a removed currency shown in the default gives
// true.
bool Snapshot::recordKeepsAmount(const QString& currency, const QString& target) const
{
    const QString own = countedAs(currency);
    return keepsAmount(own, countedAs(recordTarget(own, target, m_default)));
}

// Returns the ID as the table spells it, or the default for an empty or unknown one.
QString Snapshot::countedAs(const QString& currency) const
{
    const qint64 i = currency.isEmpty() ? -1 : indexOf(m_table, currency);
    return i < 0 ? m_default : m_table[i].value(0);
}

bool Snapshot::accountNamesCurrency(const QString& accountCurrency) const
{
    return namesCurrency(m_table, m_default, accountCurrency);
}

QString Snapshot::currencyOfRow(const QString& rowCurrency, const QString& fromAccountCurrency,
                                const QString& toAccountCurrency) const
{
    return rowCurrencyBy(m_table, m_default, rowCurrency, fromAccountCurrency, toAccountCurrency);
}

// ---- stored texts ------------------------------------------------------------------------------------

QString currenciesText(const QString& text)
{
    // Works in two directions: an empty text returns the current table as text, any other text
    // replaces the table and returns an empty one.
    if (text.isEmpty()) {
        std::lock_guard lock(g_mutex);
        return tableText(g_state.table);
    }
    setCurrencies(readTable(text)); // rows of seven columns already
    return QString();
}

void loadCurrencySettings(const QString& text)
{
    const QStringList fields = text.split(QStringLiteral("////"));
    // Fields missing from a short text read as empty ones.
    const double source = ValueText::readNumber(fields.value(1));
    bool changed = false;
    {
        std::lock_guard lock(g_mutex);
        changed = g_state.def != fields.value(0);
        g_state.def = fields.value(0);
        // The fraction is dropped, 2.7 becoming 2, and a value that is not finite becomes 0
        // because casting it would be undefined.
        g_state.source = std::isfinite(source) ? static_cast<qint64>(std::trunc(source)) : 0;
        g_state.useItemRates = ValueText::readBoolean(fields.value(2));
        g_state.enable = ValueText::readBoolean(fields.value(3));
    }
    announceChange(changed);
}

QString currencySettingsText()
{
    std::lock_guard lock(g_mutex);
    return settingsText(g_state);
}

// Must run inside the caller's group of writes, so that the marks and both settings are stored or
// rolled back together. The result tells the caller whether a rebuild is needed after the commit.
bool writeCurrencies()
{
    QString table, options;
    {
        // Both texts come from one moment of the state, and the lock is released before the
        // database is used.
        std::lock_guard lock(g_mutex);
        table = tableText(g_state.table);
        options = settingsText(g_state);
    }
    // Balances count rows of other currencies at these rates: a change of rates or options
    // marks every cached balance as not computed, in the same group.
    const QVariant tableBefore =
        Globals::readCompanySetting(QStringLiteral("CURRENCIESSTRING"), QStringLiteral("string"), 13);
    const QVariant optionsBefore =
        Globals::readCompanySetting(QStringLiteral("CURRENCYSETTINGS"), QStringLiteral("string"), 14);
    // Compares with what the company file holds, or the default setting if it has no row, and not
    // with an earlier state in memory.
    const bool changed = tableBefore.toString() != table || optionsBefore.toString() != options;
    if (changed)
        BalanceCache::markAllNotComputed();
    Globals::writeCompanySetting(QStringLiteral("CURRENCIESSTRING"), table);
    Globals::writeCompanySetting(QStringLiteral("CURRENCYSETTINGS"), options);
    return changed;
}

bool saveCurrencies()
{
    // Set inside the write and looked at only once it has succeeded, since a rebuild has nothing
    // to do after a rollback.
    bool changed = false;
    const bool ok = Db::runWrite([&] { changed = writeCurrencies(); });
    // The year-start balances and cached balances of the new conversion are rebuilt on a
    // worker once the change is committed (a rebuild that runs before the caller's own group
    // ends reads again when that group commits or rolls back).
    if (ok && changed)
        BalanceRebuild::request();
    return ok;
}

void loadCurrenciesFromCompany()
{
    // a setting that could not be read comes back as a number, not as text: keep what is loaded
    const QVariant table = Globals::readCompanySetting(QStringLiteral("CURRENCIESSTRING"), QStringLiteral("string"), 13);
    if (table.typeId() == QMetaType::QString)
        currenciesText(table.toString());
    // The options follow the table on purpose: were the default loaded first, a lookup against the
    // old table could fail to find it and replace it with that table's first row.
    const QVariant options = Globals::readCompanySetting(QStringLiteral("CURRENCYSETTINGS"), QStringLiteral("string"), 14);
    if (options.typeId() == QMetaType::QString)
        loadCurrencySettings(options.toString());
}

// ---- exchange-rate page ----------------------------------------------------------------------------------

void readRatesPage(const QString& page)
{
    trace("0000808");
    const QString dec = ValueText::decimalSeparator();
    CurrencyTable entries;
    for (QString line : page.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1); // CR LF line ends
        if (line.isEmpty() || line == QStringLiteral(" "))
            continue;
        // The first field, the tag, goes to column 1 of the entry and the second to column 0;
        // updateAllExchangeRates matches on column 1 and takes the rate from column 2.
        const QStringList fields = line.split(QStringLiteral("::"));
        QString rate = fields.value(2);
        // The page writes a decimal point, but the rate is later read with the user's separator:
        // where that is a comma, 1.0842 becomes 1,0842.
        if (dec != QStringLiteral("."))
            rate.replace(u'.', dec);
        entries.append({fields.value(1), fields.value(0), rate});
    }
    // Parsing is finished by now, so the lock is held just for the exchange. The currency table is
    // untouched, hence no announcement.
    std::lock_guard lock(g_mutex);
    g_state.online = std::move(entries);
}

QString rateText(double rate)
{
    QString text = ValueText::formatNumber(rate, QStringLiteral("-###,###,###,###,###,###,###,##0.##############"));
    // The pattern leaves its decimal separator behind a whole number, so 3 would otherwise show as
    // "3.".
    if (text.endsWith(ValueText::decimalSeparator()))
        text.chop(ValueText::decimalSeparator().size()); // a whole number
    return text;
}

QString refusedRatesMessage(const QStringList& refused)
{
    if (refused.isEmpty())
        return QString();
    // Two refused entries "EUR 0" and "GBP abc" give "2 rates were not taken: EUR 0, GBP abc",
    // followed by the accepted range in brackets.
    const QString count = refused.size() == 1
                              ? Localization::localText(QStringLiteral("1 rate was not taken: "))
                              : QString::number(refused.size()) +
                                    Localization::localText(QStringLiteral(" rates were not taken: "));
    return count + refused.join(QStringLiteral(", ")) + QStringLiteral(" (") +
           Localization::localText(QStringLiteral("outside")) + QLatin1Char(' ') +
           rateText(ValueRanges::kSmallestRate) + QStringLiteral(" \u2013 ") + rateText(ValueRanges::kLargestRate) +
           QLatin1Char(')');
}

bool updateAllExchangeRates(QStringList* refused)
{
    trace("0000809");
    bool changed = false;
    {
        std::lock_guard lock(g_mutex);
        State& s = g_state;
        // With another source there is nothing to update, which counts as success and saves
        // nothing.
        if (s.source != 0)
            return true;
        // Copied before findSpot runs, so that a built-in row added by it is noticed as a change
        // too.
        const CurrencyTable before = s.table;
        const QString defaultTag = s.table[findSpot(s, s.def)].value(2);
        for (QStringList& row : s.table) {
            // The code below indexes columns 2 and 3 directly, which needs a row of full length.
            while (row.size() < kColumns)
                row.append(QString());
            // Rows with the default currency's tag are fixed at 1, whatever the page says about
            // that tag.
            if (sameText(row[2], defaultTag)) {
                row[3] = ValueText::storedNumberText(1);
                continue;
            }
            // The last line of the tag that gives a rate decides; a line without one passes.
            const QStringList* decides = nullptr;
            // The pointer leads into s.online and stays valid because the lock is held until the
            // loop is done.
            for (const QStringList& entry : s.online)
                if (sameText(entry.value(1), row[2]) && !entry.value(2).trimmed().isEmpty())
                    decides = &entry;
            if (!decides)
                continue;
            bool ok = false;
            const QString text = decides->value(2).trimmed();
            const double rate = ValueText::readNumber(text, &ok);
            // A rate is taken when it reads as a number within the permitted range; otherwise the
            // row keeps its old one, and the caller learns of it if it passed a list.
            if (ok && ValueRanges::rateInRange(rate)) {
                row[3] = ValueText::storedNumberText(rate);
            } else if (refused) {
                // the rate on file stays; the page's rate is named as it reads
                *refused << row[2] + QLatin1Char(' ') + (ok ? rateText(rate) : text);
            }
        }
        s.ratesDirty = true;
        changed = s.table != before;
    }
    announceChange(changed);
    // Runs after the lock is released, as saving locks again to build its texts. It is called even
    // without a change in memory, because the company file may still hold older texts.
    return saveCurrencies();
}

// Reads a rate by the same rules as storedRate, for callers that work with SQLiteCpp columns.
double readRate(const SQLite::Column& c)
{
    if (c.isNull())
        return 0.0;
    if (c.isInteger() || c.isFloat())
        return c.getDouble();
    return ValueText::readNumberText(Db::readText(c));
}

} // namespace CurrencyRates
