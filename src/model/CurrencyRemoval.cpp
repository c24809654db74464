#include "model/CurrencyRemoval.h"

#include "model/AccountCurrencies.h"
#include "model/DefaultCurrencyChange.h"
#include "model/Localization.h"
#include "model/ValueText.h"
#include "model/YearStartMarks.h"
#include "platform/Db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <tuple>
#include <vector>

namespace CurrencyRemoval {

namespace {

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool usable(double rate) { return std::isfinite(rate) && rate > 0; }

QString uiText(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The currency a row or an account counts in under one state of the table, by the rule every
// reader follows; the accounts are told once, then the rows are asked.
class CountedIn {
public:
    explicit CountedIn(const CurrencyRates::Snapshot& rates) : m_rates(rates), m_accounts(rates) {}

    void noteAccount(qint64 id, const QString& stored) { m_accounts.setAccountCurrency(id, stored); }
    void accountsNoted() { m_accounts.setAccountsRead(); }

    QString account(const QString& stored) const { return AccountCurrencies::ofAccountCurrency(m_rates, stored); }
    QString row(const QString& stored, qint64 from, qint64 to)
    {
        if (!stored.isEmpty())
            return m_rates.countedAs(stored);
        return m_rates.countedAs(m_accounts.ofRowWithout(from, to));
    }

private:
    CurrencyRates::Snapshot m_rates;
    AccountCurrencies m_accounts;
};

// One row of Transactions or RecurringTransactions as the removal reads it.
struct StoredRow {
    qint64 id = 0;
    QString currency;
    double rate = 0; // 0 for NULL (a recurring transaction has none)
    bool hasRate = false;
    qint64 from = 0, to = 0;
};

// Reads every row of `table` (unsorted, one pass), handing each to `take`; false when
// `cancelled` answered true.
bool forEachRow(SQLite::Database& db, const char* table, bool withRate, const std::function<bool()>& cancelled,
                const std::function<void(const StoredRow&)>& take)
{
    const std::string sql = std::string("SELECT ID, Currency, AccountFrom, AccountTo")
                            + (withRate ? ", ExchangeRate" : "") + " FROM " + table;
    SQLite::Statement q(db, sql);
    StoredRow r;
    qint64 read = 0;
    while (q.executeStep()) {
        if (cancelled && (++read & 4095) == 0 && cancelled())
            return false;
        r.id = q.getColumn(0).getInt64();
        r.currency = Db::readText(q.getColumn(1));
        r.from = q.getColumn(2).getInt64();
        r.to = q.getColumn(3).getInt64();
        if (withRate) {
            r.rate = CurrencyRates::readRate(q.getColumn(4));
            r.hasRate = !q.getColumn(4).isNull();
        }
        take(r);
    }
    return true;
}

// Reads the accounts into `before` (and calls `each` with each account's ID and stored Currency).
void readAccounts(SQLite::Database& db, CountedIn& before,
                  const std::function<void(qint64, const QString&)>& each = {})
{
    SQLite::Statement q(db, "SELECT ID, Currency FROM Accounts");
    while (q.executeStep()) {
        const qint64 id = q.getColumn(0).getInt64();
        const QString stored = Db::readText(q.getColumn(1));
        before.noteAccount(id, stored);
        if (each)
            each(id, stored);
    }
    before.accountsNoted();
}

// What a row is given: a currency (by its number in `Rules::currencies`, -1: kept) and a rate
// (NaN: kept).
struct RowChange {
    qint64 id = 0;
    int currency = -1;
    double rate = std::nan("");
    bool any() const { return currency >= 0 || !std::isnan(rate); }
};

// The rules of the removal (CurrencyRemoval.h), decided row by row.
class Rules {
public:
    explicit Rules(const Removal& removal)
        : m_removal(removal),
          m_before(CurrencyRates::Snapshot(removal.tableBefore, removal.oldDefault, removal.usesItemRates)),
          m_after(CurrencyRates::Snapshot(removal.table, removal.newDefault, removal.usesItemRates))
    {
        m_currencies << removal.newDefault;
    }

    // Reads the accounts under both tables; returns those that keep the removed currency.
    QVector<qint64> readAccounts(SQLite::Database& db)
    {
        QVector<qint64> kept;
        CurrencyRemoval::readAccounts(db, m_before, [&](qint64 id, const QString& stored) {
            const bool keepsRemoved = sameText(stored.trimmed(), m_removal.removed);
            if (keepsRemoved)
                kept.append(id);
            m_after.noteAccount(id, keepsRemoved ? m_removal.newDefault : stored);
        });
        m_after.accountsNoted();
        return kept;
    }

    RowChange decide(const StoredRow& r)
    {
        RowChange c;
        c.id = r.id;
        const QString in = m_before.row(r.currency, r.from, r.to);
        if (sameText(in, m_removal.removed)) {
            // Its amount is the default currency's from now on, at 1.
            c.currency = 0;
            if (m_transactions && !(r.hasRate && r.rate == 1.0))
                c.rate = 1.0;
            return c;
        }
        // Stored without a currency: it keeps the one it counted in when its accounts would
        // name another once they keep the default's.
        if (r.currency.isEmpty() && !sameText(m_after.row(QString(), r.from, r.to), in))
            c.currency = numberOf(in);
        // A rate of its own is in the old default: brought over as the table's are.
        if (m_removal.newDefaultRate != 1.0 && r.hasRate && usable(r.rate))
            c.rate = r.rate / m_removal.newDefaultRate;
        return c;
    }

    // Rows of Transactions (with a rate) or of RecurringTransactions (without).
    void setReadingTransactions(bool transactions) { m_transactions = transactions; }
    const QStringList& currencies() const { return m_currencies; }

private:
    int numberOf(const QString& id)
    {
        qsizetype n = m_currencies.indexOf(id);
        if (n < 0) {
            n = m_currencies.size();
            m_currencies.append(id);
        }
        return int(n);
    }

    const Removal& m_removal;
    CountedIn m_before;
    CountedIn m_after;
    QStringList m_currencies; // the IDs rows are given; the new default is number 0
    bool m_transactions = true;
};

// Reads `table`, decides each row and writes those that change. Returns how many did.
qint64 rewriteRows(SQLite::Database& db, Rules& rules, const char* table, bool withRate)
{
    rules.setReadingTransactions(withRate);
    std::vector<RowChange> changes;
    forEachRow(db, table, withRate, {}, [&](const StoredRow& r) {
        const RowChange c = rules.decide(r);
        if (c.any())
            changes.push_back(c);
    });
    const std::string sql = std::string("UPDATE ") + table + " SET Currency = coalesce(?1, Currency)"
                            + (withRate ? ", ExchangeRate = coalesce(?2, ExchangeRate)" : "") + " WHERE ID = ?3";
    SQLite::Statement up(db, sql);
    const QStringList& currencies = rules.currencies();
    for (const RowChange& c : changes) {
        up.reset();
        up.clearBindings();
        if (c.currency >= 0)
            Db::bindText(up, 1, currencies.at(c.currency));
        if (withRate && !std::isnan(c.rate))
            up.bind(2, c.rate);
        up.bind(3, static_cast<int64_t>(c.id));
        up.exec();
    }
    return qint64(changes.size());
}

} // namespace

std::optional<Removal> prepare(const QString& id, QString* message, QString* explanation)
{
    Removal r;
    CurrencyRates::currencyIndex(CurrencyRates::defaultCurrency()); // an empty table gets its built-in row
    r.oldDefault = CurrencyRates::defaultCurrency();
    r.tableBefore = CurrencyRates::currencies();
    r.usesItemRates = CurrencyRates::usesItemRates();
    r.table = r.tableBefore;
    qint64 spot = -1;
    for (qint64 i = 0; i < r.table.size() && spot < 0; ++i)
        if (sameText(r.table.at(i).value(0), id))
            spot = i;
    if (spot < 0 || r.table.size() <= 1)
        return std::nullopt; // nothing to remove; the last currency stays
    r.removed = r.table.at(spot).value(0);
    r.table.remove(spot);
    r.newDefault = r.oldDefault;
    if (!sameText(r.removed, r.oldDefault))
        return r;
    // The first currency left becomes the default, the rates rebased on it.
    const QString notRemoved = uiText("The currency is not removed.");
    r.newDefault = r.table.at(0).value(0);
    r.newDefaultRate = ValueText::readNumberText(r.table.at(0).value(3));
    if (!usable(r.newDefaultRate)) {
        *message = notRemoved;
        *explanation = CurrencyRates::currencyDescription(r.newDefault)
                       + uiText(" has no exchange rate, so amounts in the other currencies cannot be converted "
                                "into it. Give it its rate first.");
        return std::nullopt;
    }
    QStringList outside;
    r.table = DefaultCurrencyChange::rebasedTable(r.table, 0, &outside);
    if (!outside.isEmpty()) {
        *message = CurrencyRates::refusedRatesMessage(outside);
        *explanation = notRemoved + QLatin1Char(' ') + uiText("Change or remove the currencies named first.");
        return std::nullopt;
    }
    return r;
}

std::optional<Uses> countUses(const CurrencyRates::Snapshot& rates, const QString& removed,
                              const std::function<bool()>& cancelled)
{
    SQLite::Database& db = Db::conn();
    Uses uses;
    CountedIn in(rates);
    readAccounts(db, in, [&](qint64, const QString& stored) {
        if (sameText(in.account(stored), removed))
            ++uses.accounts;
    });
    for (const auto& [table, withRate, count] : {std::tuple{"Transactions", true, &uses.transactions},
                                                 std::tuple{"RecurringTransactions", false, &uses.recurring}}) {
        qint64* n = count;
        if (!forEachRow(db, table, withRate, cancelled, [&](const StoredRow& r) {
                if (sameText(in.row(r.currency, r.from, r.to), removed))
                    ++*n;
            }))
            return std::nullopt;
    }
    return uses;
}

bool apply(const Removal& removal, Outcome& outcome, Db::WriteError* error)
{
    bool swapped = false;
    const bool ok = Db::runBulkWrite(
        [&] {
            outcome = Outcome();
            SQLite::Database& db = Db::conn();
            Rules rules(removal);
            const QVector<qint64> accounts = rules.readAccounts(db);
            {
                // Every account's year-start balances are marked: the rows need no noting.
                YearStartMarks::RowsNotNoted unnoted;
                outcome.transactionsChanged = rewriteRows(db, rules, "Transactions", true);
                unnoted.restore();
            }
            outcome.recurringChanged = rewriteRows(db, rules, "RecurringTransactions", false);
            SQLite::Statement up(db, "UPDATE Accounts SET Currency = ? WHERE ID = ?");
            for (qint64 id : accounts) {
                up.reset();
                Db::bindText(up, 1, removal.newDefault);
                up.bind(2, static_cast<int64_t>(id));
                up.exec();
            }
            outcome.accountsChanged = accounts.size();
            // Readers waiting for the group read with the new table once it commits.
            CurrencyRates::setCurrenciesAndDefault(removal.table, removal.newDefault);
            swapped = true;
            CurrencyRates::writeCurrencies(); // and every cached balance marked
        },
        false, error);
    if (!ok && swapped)
        CurrencyRates::setCurrenciesAndDefault(removal.tableBefore, removal.oldDefault);
    return ok;
}

} // namespace CurrencyRemoval
