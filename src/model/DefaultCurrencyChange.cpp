#include "model/DefaultCurrencyChange.h"

#include "model/Localization.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "model/YearStartMarks.h"
#include "platform/Db.h"

#include <QHash>
#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DefaultCurrencyChange {

namespace {

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool usable(double rate) { return std::isfinite(rate) && rate > 0; }

// A row's rate is the table's when the two agree as the table stores rates (to 8 decimals) or
// to a billionth: a row given 1 / k at full precision carries the rate that the rebased table
// holds rounded, and a change back must not take it for a rate of the row's own.
bool sameRate(double rowRate, double tableRate)
{
    return std::abs(rowRate - tableRate) <= std::max(tableRate * 1e-9, 0.6e-8);
}

QString uiText(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

qint64 indexOf(const CurrencyRates::CurrencyTable& table, const QString& id)
{
    for (qint64 i = 0; i < table.size(); ++i)
        if (sameText(table[i].value(0), id))
            return i;
    return -1;
}

// What a stored currency text stands for in the change.
enum class Kind { None, OldDefault, NewDefault, Listed, Unknown };

// How a row is brought over to the new default.
struct Decision {
    const std::string* stamp = nullptr; // the currency ID the row is given, when it gets one
    bool setsRate = false;              // the row's ExchangeRate becomes `rate`
    double rate = 0;
    bool ownRate = false; // a row of the new default at a rate of its own other than k
};

// The rules of the change (DefaultCurrencyChange.h), decided row by row.
class Rules {
public:
    explicit Rules(const Change& change)
        : m_change(change), m_oldRate(1.0 / change.newDefaultRate), m_oldDefault(change.oldDefault.toStdString())
    {
        for (const QStringList& row : change.table)
            m_listed.insert(row.value(0).toCaseFolded());
    }

    Kind kindOf(const char* text, int bytes)
    {
        if (!text || bytes <= 0)
            return Kind::None;
        if (m_lastKnown && m_lastText.size() == size_t(bytes) && std::memcmp(m_lastText.data(), text, size_t(bytes)) == 0)
            return m_lastKind;
        const Kind kind = kindOfID(QString::fromUtf8(text, bytes));
        m_lastText.assign(text, size_t(bytes));
        m_lastKind = kind;
        m_lastKnown = true;
        return kind;
    }

    // An account's stored Currency: whether it names a currency (by the rule every reader
    // follows, CurrencyRates::currencyOfRow: an ID of the table other than the old default's),
    // kept for the rows without a currency of their own. Returns its kind.
    Kind noteAccount(qint64 id, const QString& stored)
    {
        const QString trimmed = stored.trimmed();
        const Kind kind = kindOfID(trimmed);
        if (kind == Kind::NewDefault || kind == Kind::Listed) {
            const auto [named, added] = m_named.insert(trimmed.toStdString());
            m_accounts.insert(id, Named{kind, &*named});
        }
        return kind;
    }

    Decision decide(Kind kind, double rate, qint64 from, qint64 to) const
    {
        Decision d;
        const std::string* currency = nullptr;
        if (kind == Kind::None) {
            // A row without a currency is in the one its accounts keep: it is given that
            // currency, so that it keeps it once the accounts in the old default name it.
            const auto kept = m_accounts.constFind(from) != m_accounts.constEnd() ? m_accounts.constFind(from)
                                                                                 : m_accounts.constFind(to);
            if (kept != m_accounts.constEnd()) {
                kind = kept->kind;
                currency = kept->id;
            } else {
                currency = &m_oldDefault;
            }
        }
        const double k = m_change.newDefaultRate;
        const auto rescale = [&](double r) {
            const double rebased = r / k;
            if (rebased != r) {
                d.setsRate = true;
                d.rate = rebased;
            }
        };
        switch (kind) {
        case Kind::None: // in the old default, by its accounts
            d.stamp = currency;
            d.setsRate = true;
            d.rate = m_oldRate;
            return d;
        case Kind::OldDefault:
            // While it was the default a row's own rate counted for nothing.
            if (usable(rate) && rate != m_oldRate) {
                d.setsRate = true;
                d.rate = m_oldRate;
            }
            break;
        case Kind::NewDefault:
            if (usable(rate) && sameRate(rate, k)) {
                // The table's rate of the new default, which becomes 1.
                if (rate != 1.0) {
                    d.setsRate = true;
                    d.rate = 1.0;
                }
            } else if (usable(rate)) {
                rescale(rate);
                d.ownRate = m_change.usesItemRates;
            }
            break;
        case Kind::Listed:
            if (usable(rate))
                rescale(rate);
            break;
        case Kind::Unknown: // counted in the old default, whatever rate it carries
            d.stamp = &m_oldDefault;
            d.setsRate = true;
            d.rate = m_oldRate;
            break;
        }
        if (currency)
            d.stamp = currency;
        return d;
    }

private:
    Kind kindOfID(const QString& id) const
    {
        if (id.isEmpty())
            return Kind::None;
        if (sameText(id, m_change.oldDefault))
            return Kind::OldDefault;
        if (sameText(id, m_change.newDefault))
            return Kind::NewDefault;
        if (m_listed.contains(id.toCaseFolded()))
            return Kind::Listed;
        return Kind::Unknown;
    }

    struct Named {
        Kind kind;
        const std::string* id;
    };
    const Change& m_change;
    const double m_oldRate; // the old default's rate in the new one
    const std::string m_oldDefault;
    QSet<QString> m_listed;
    std::set<std::string> m_named;   // the currencies accounts name (stable addresses)
    QHash<qint64, Named> m_accounts; // accounts that name a currency, with it
    std::string m_lastText;
    Kind m_lastKind = Kind::None;
    bool m_lastKnown = false;
};

// Reads the accounts into the rules; with `stamp`, the accounts counted in the old default
// without naming it (no currency, "none", one the table lacks) are given its ID. Returns how
// many were.
qint64 readAccounts(SQLite::Database& db, Rules& rules, const Change& change, bool stamp)
{
    QVector<qint64> unnamed;
    {
        SQLite::Statement q(db, "SELECT ID, Currency FROM Accounts");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(0).getInt64();
            const Kind kind = rules.noteAccount(id, QString::fromStdString(q.getColumn(1).getString()));
            if (kind == Kind::None || kind == Kind::Unknown)
                unnamed.append(id);
        }
    }
    if (!stamp)
        return 0;
    SQLite::Statement up(db, "UPDATE Accounts SET Currency = ? WHERE ID = ?");
    for (qint64 id : std::as_const(unnamed)) {
        up.reset();
        Db::bindText(up, 1, change.oldDefault);
        up.bind(2, static_cast<int64_t>(id));
        up.exec();
    }
    return unnamed.size();
}

// The rules as one SQL function of a row, so that one statement brings over a whole range of
// rows, run for the pass of the calling thread (it fails outside one):
//  - qm_currency_change(0, ID, Currency, ExchangeRate, AccountFrom, AccountTo) decides the
//    row, counts it as looked at and its risks, and is 1 when the row changes, else 0;
//  - qm_currency_change(1, ID) then gives the currency ID the row is given, NULL when it keeps
//    its own, and qm_currency_change(2, ID) its new ExchangeRate, NULL when it keeps its own
//    (the statement keeps the stored values itself, with no copy of them).
// The two calls on a changing row read the decision the first one kept, and take only its ID:
// each column handed to a function is read out of the row anew, and reading them three times
// over cost the rewrite of a million rows more than all the decisions together. A call on a
// row that was not decided fails (and with it the group), never guessing.
constexpr const char* kRowFunction = "qm_currency_change";

struct RowPass {
    RowPass(Rules& r, Risks& f, const Risks& a) : rules(r), found(f), accepted(a) {}
    Rules& rules;
    Risks& found;
    const Risks& accepted;
    // Cleared once more rows would lose worth than were accepted: the rest are only counted.
    bool writing = true;
    qint64 looked = 0;
    // The rows of the range being gone over that change, in ID order, with their decisions.
    // SQLite asks for a row's new values right after deciding it, or, when a trigger on the
    // table makes it collect the rows first, once every row of the range is decided.
    std::vector<std::pair<qint64, Decision>> changing;

    const Decision* decisionOf(qint64 id) const
    {
        if (!changing.empty() && changing.back().first == id)
            return &changing.back().second;
        const auto found = std::lower_bound(changing.begin(), changing.end(), id,
                                            [](const auto& row, qint64 key) { return row.first < key; });
        return found != changing.end() && found->first == id ? &found->second : nullptr;
    }
};
thread_local RowPass* t_pass = nullptr;

// A stored rate as CurrencyRates::readRate reads the column.
double rateOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return 0.0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default:
        return ValueText::readNumberText(
            QString::fromUtf8(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    }
}

void rowFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    RowPass* pass = t_pass;
    const int what = argc > 0 ? sqlite3_value_int(argv[0]) : -1;
    if (!pass || argc != (what == 0 ? 6 : 2)) {
        sqlite3_result_error(context, "qm_currency_change runs only within a change of the default currency", -1);
        return;
    }
    const qint64 id = sqlite3_value_int64(argv[1]);
    if (what == 0) {
        sqlite3_value* currency = argv[2];
        Kind kind = Kind::None;
        if (sqlite3_value_type(currency) != SQLITE_NULL) {
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(currency));
            kind = pass->rules.kindOf(text, sqlite3_value_bytes(currency));
        }
        const Decision d =
            pass->rules.decide(kind, rateOf(argv[3]), sqlite3_value_int64(argv[4]), sqlite3_value_int64(argv[5]));
        ++pass->looked;
        if (d.ownRate && ++pass->found.ownRateRows > pass->accepted.ownRateRows)
            pass->writing = false;
        const bool changes = pass->writing && (d.stamp || d.setsRate);
        if (changes)
            pass->changing.emplace_back(id, d);
        sqlite3_result_int(context, changes ? 1 : 0);
        return;
    }
    const Decision* d = pass->decisionOf(id);
    if (!d) {
        sqlite3_result_error(context, "qm_currency_change was asked about a row it has not decided", -1);
        return;
    }
    if (what == 1 && d->stamp)
        sqlite3_result_text(context, d->stamp->data(), int(d->stamp->size()), SQLITE_STATIC);
    else if (what == 2 && d->setsRate)
        sqlite3_result_double(context, d->rate);
    else
        sqlite3_result_null(context);
}

// The function on the connection (once per connection), and the pass it runs for on this
// thread while this lives.
class RowPassScope {
public:
    RowPassScope(SQLite::Database& db, RowPass& pass)
    {
        sqlite3* handle = db.getHandle();
        sqlite3_stmt* probe = nullptr;
        const std::string probeSql = std::string("SELECT ") + kRowFunction + "(0, 0, NULL, NULL, NULL, NULL)";
        const bool known = sqlite3_prepare_v2(handle, probeSql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        if (!known) {
            for (const int arguments : {6, 2}) {
                const int rc = sqlite3_create_function_v2(handle, kRowFunction, arguments,
                                                          SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, rowFunction,
                                                          nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK)
                    throw SQLite::Exception(handle, rc);
            }
        }
        t_pass = &pass;
    }
    ~RowPassScope() { t_pass = nullptr; }
    RowPassScope(const RowPassScope&) = delete;
    RowPassScope& operator=(const RowPassScope&) = delete;
};

std::string rowCall(int what)
{
    return std::string(kRowFunction) + '(' + std::to_string(what)
           + (what == 0 ? ", ID, Currency, ExchangeRate, AccountFrom, AccountTo)" : ", ID)");
}

// The rows are taken in ranges of ID order, kRange rows each: one step of a statement over a
// range holds the shared connection only while that range is gone through, and other threads
// (the user interface first) get it between two ranges. The changed pages go through the
// connection's page cache as it is: a cache that kept them all until the commit (256 MB for a
// million rows) made the change slower, not faster, and raised the program's peak memory by as
// much, where a small cache writes them out as it goes at no more cost.
constexpr int kRange = 10000;

// Runs `statement`, whose ?1 and ?2 bound a range ("WHERE ID > ?1 AND ID <= ?2"), once for
// every range of the rows, first to last.
void forEachRange(SQLite::Database& db, SQLite::Statement& statement, const std::function<void()>& ranged)
{
    SQLite::Statement rangeEnd(db, "SELECT ID FROM Transactions WHERE ID > ? ORDER BY ID LIMIT 1 OFFSET ?");
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        rangeEnd.reset();
        rangeEnd.bind(1, static_cast<int64_t>(after));
        rangeEnd.bind(2, kRange - 1);
        const bool full = rangeEnd.executeStep();
        const qint64 last = full ? rangeEnd.getColumn(0).getInt64() : std::numeric_limits<qint64>::max();
        rangeEnd.reset();
        statement.reset();
        statement.bind(1, static_cast<int64_t>(after));
        statement.bind(2, static_cast<int64_t>(last));
        ranged();
        if (!full)
            return;
        after = last;
    }
}

} // namespace

CurrencyRates::CurrencyTable rebasedTable(const CurrencyRates::CurrencyTable& source, qint64 defaultIndex,
                                          QStringList* outside)
{
    CurrencyRates::CurrencyTable table = source;
    if (defaultIndex < 0 || defaultIndex >= table.size())
        return table;
    const double base = ValueText::readNumberText(table.at(int(defaultIndex)).value(3));
    if (!usable(base))
        return table;
    for (int i = 0; i < table.size(); ++i) {
        QStringList& c = table[i];
        const double r = ValueText::readNumberText(c.value(3));
        if (i == defaultIndex || !usable(r))
            continue;
        const double rebased = r / base;
        if (ValueRanges::rateInRange(rebased)) {
            while (c.size() < 4)
                c.append(QString());
            c[3] = ValueText::storedNumberText(rebased);
        } else if (outside) {
            *outside << (c.value(2).isEmpty() ? c.value(1) : c.value(2)) + QLatin1Char(' ')
                            + CurrencyRates::rateText(rebased);
        }
    }
    while (table[int(defaultIndex)].size() < 4)
        table[int(defaultIndex)].append(QString());
    table[int(defaultIndex)][3] = ValueText::storedNumberText(1.0);
    return table;
}

std::optional<Change> prepare(const QString& newDefault, QString* message, QString* explanation)
{
    const QString notChanged = uiText("The default currency is not changed.");
    Change change;
    change.oldDefault = CurrencyRates::defaultCurrency();
    CurrencyRates::currencyIndex(change.oldDefault); // an empty table gets its built-in row
    change.oldDefault = CurrencyRates::defaultCurrency();
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    change.usesItemRates = CurrencyRates::usesItemRates();
    const qint64 oldIndex = indexOf(table, change.oldDefault);
    const qint64 newIndex = indexOf(table, newDefault);
    if (newIndex < 0) {
        *message = notChanged;
        *explanation = uiText("The currency is no longer in the table.");
        return std::nullopt;
    }
    change.newDefault = table.at(int(newIndex)).value(0);
    change.newDefaultRate = ValueText::readNumberText(table.at(int(newIndex)).value(3));
    if (!usable(change.newDefaultRate)) {
        *message = notChanged;
        *explanation = CurrencyRates::currencyDescription(change.newDefault)
                       + uiText(" has no exchange rate, so amounts in the other currencies cannot be converted "
                                "into it. Give it its rate first.");
        return std::nullopt;
    }
    // The old default is worth one of itself, whatever its row says.
    if (oldIndex >= 0 && oldIndex != newIndex)
        table[int(oldIndex)][3] = ValueText::storedNumberText(1.0);
    QStringList outside;
    change.table = rebasedTable(table, newIndex, &outside);
    if (!outside.isEmpty()) {
        *message = CurrencyRates::refusedRatesMessage(outside);
        *explanation = notChanged + QLatin1Char(' ') + uiText("Change or remove the currencies named first.");
        return std::nullopt;
    }
    return change;
}

QString risksText(const Change& change, const Risks& risks)
{
    const QString newName = CurrencyRates::currencyDescription(change.newDefault);
    QStringList parts;
    if (risks.ownRateRows == 1)
        parts << uiText("1 transaction in ") + newName
                     + uiText(" carries an exchange rate of its own. Amounts in the default currency count as they "
                              "stand, so in other currencies it will count at the table's rate of ")
                     + newName + uiText(" instead of its own.");
    else if (risks.ownRateRows > 1)
        parts << ValueText::formatCount(risks.ownRateRows) + uiText(" transactions in ") + newName
                     + uiText(" carry exchange rates of their own. Amounts in the default currency count as they "
                              "stand, so in other currencies they will count at the table's rate of ")
                     + newName + uiText(" instead of their own.");
    return parts.join(QStringLiteral("\n\n"));
}

bool apply(const Change& change, const Risks& accepted, Outcome& outcome, Db::WriteError* error,
           std::atomic<qint64>* done)
{
    const CurrencyRates::CurrencyTable tableBefore = CurrencyRates::currencies();
    const QString defaultBefore = CurrencyRates::defaultCurrency();
    bool swapped = false;
    const bool ok = Db::runBulkWrite(
        [&] {
            outcome = Outcome();
            SQLite::Database& db = Db::conn();
            Rules rules(change);
            outcome.accountsChanged = readAccounts(db, rules, change, true);

            // Every account's year-start balances are marked: the rows need no noting.
            YearStartMarks::RowsNotNoted unnoted;
            RowPass pass{rules, outcome.found, accepted};
            const RowPassScope scope(db, pass);
            SQLite::Statement up(db, "UPDATE Transactions SET Currency = coalesce(" + rowCall(1)
                                         + ", Currency), ExchangeRate = coalesce(" + rowCall(2)
                                         + ", ExchangeRate) WHERE ID > ?1 AND ID <= ?2 AND " + rowCall(0));
            pass.changing.reserve(kRange);
            forEachRange(db, up, [&] {
                pass.changing.clear();
                const qint64 lookedBefore = pass.looked;
                outcome.transactionsChanged += up.exec();
                if (done)
                    done->fetch_add(pass.looked - lookedBefore);
            });
            // Rows that would lose worth unasked: the caller asks first (rows written since the
            // question was answered are counted too).
            if (!pass.writing) {
                outcome.risksGrew = true;
                throw Db::AlreadyReported{};
            }
            unnoted.restore();
            // Readers waiting for the group read with the new table once it commits.
            CurrencyRates::setCurrenciesAndDefault(change.table, change.newDefault);
            swapped = true;
            CurrencyRates::writeCurrencies(); // and every cached balance marked
        },
        false, error);
    if (!ok && swapped)
        CurrencyRates::setCurrenciesAndDefault(tableBefore, defaultBefore);
    return ok;
}

} // namespace DefaultCurrencyChange
