#include "model/AccountCurrencyChange.h"

#include "model/AccountCurrencies.h"
#include "model/CurrencyRates.h"
#include "platform/Db.h"

#include <QHash>
#include <QStringList>
#include <QVector>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <memory>
#include <string>

namespace AccountCurrencyChange {

namespace {

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The currency an account's stored Currency names for its rows without one: empty when it names
// none (the rows then follow the other account, else the default).
QString namedBy(const CurrencyRates::Snapshot& rates, const QString& stored)
{
    return rates.accountNamesCurrency(stored) ? stored.trimmed() : QString();
}

// Account IDs as the JSON array the statements read them from ("[3,17]").
std::string idList(const QVector<qint64>& ids)
{
    std::string text = "[";
    for (qint64 id : ids) {
        if (text.size() > 1)
            text += ',';
        text += std::to_string(id);
    }
    return text + ']';
}

// Which rows of the account one statement gives a currency: those with the account on `side`
// whose other account is (or, with `otherIn` false, is not) one of a list. A row without an
// account on a side counts as account 0 there, as the readers take it.
enum class Side { From, To };

class Stamper {
public:
    explicit Stamper(qint64 account) : m_account(account) {}

    // The rows get `currency`, and `rate` unless `keepsOwnRate` and they have one.
    qint64 stamp(Side side, bool otherIn, const QVector<qint64>& others, const QString& currency, double rate,
                 bool keepsOwnRate)
    {
        SQLite::Statement& st = statement(side, otherIn);
        st.reset();
        Db::bindText(st, 1, currency);
        st.bind(2, rate);
        st.bind(3, keepsOwnRate ? 1 : 0);
        st.bind(4, static_cast<int64_t>(m_account));
        st.bind(5, idList(others));
        return st.exec();
    }

private:
    SQLite::Statement& statement(Side side, bool otherIn)
    {
        std::unique_ptr<SQLite::Statement>& st = m_statements[(side == Side::From ? 0 : 2) + (otherIn ? 1 : 0)];
        if (st)
            return *st;
        const char* own = side == Side::From ? "AccountFrom" : "AccountTo";
        const std::string other = side == Side::From ? "ifnull(AccountTo, 0)" : "ifnull(AccountFrom, 0)";
        // The rate it converts at now (?3: per-item rates count for it): a rate of its own above
        // 0 (a text rate is read as such, so it stays); otherwise ?2.
        std::string sql =
            "UPDATE Transactions SET Currency = ?1, ExchangeRate = CASE WHEN ?3 AND ExchangeRate IS NOT NULL "
            "AND NOT (typeof(ExchangeRate) IN ('integer', 'real') AND NOT (ExchangeRate > 0 AND ExchangeRate < 9e999)) "
            "THEN ExchangeRate ELSE ?2 END WHERE ";
        sql += own;
        sql += " = ?4 AND (Currency IS NULL OR length(Currency) = 0) AND " + other;
        sql += otherIn ? " IN " : " NOT IN ";
        sql += "(SELECT value FROM json_each(?5))";
        // A row with the account on both sides is taken once, with its From side.
        if (side == Side::To)
            sql += " AND " + other + " <> ?4";
        st = std::make_unique<SQLite::Statement>(Db::conn(), sql);
        return *st;
    }

    qint64 m_account;
    std::unique_ptr<SQLite::Statement> m_statements[4];
};

} // namespace

bool changesCurrency(const QString& before, const QString& after)
{
    const CurrencyRates::Snapshot rates;
    return !sameText(AccountCurrencies::ofAccountCurrency(rates, before), AccountCurrencies::ofAccountCurrency(rates, after));
}

bool hasRows(qint64 accountID)
{
    SQLite::Statement q(Db::conn(), "SELECT EXISTS (SELECT 1 FROM Transactions WHERE AccountFrom = ?1) "
                                    "OR EXISTS (SELECT 1 FROM Transactions WHERE AccountTo = ?1)");
    q.bind(1, static_cast<int64_t>(accountID));
    return q.executeStep() && q.getColumn(0).getInt() != 0;
}

bool mayGiveRowsCurrency(qint64 accountID, const QString& after)
{
    SQLite::Statement q(Db::conn(), "SELECT Currency FROM Accounts WHERE ID = ?");
    q.bind(1, static_cast<int64_t>(accountID));
    if (!q.executeStep())
        return false;
    const CurrencyRates::Snapshot rates;
    return !sameText(namedBy(rates, Db::readText(q.getColumn(0))), namedBy(rates, after)) && hasRows(accountID);
}

qint64 keepRowsWorth(qint64 accountID, const QString& before, const QString& after)
{
    const CurrencyRates::Snapshot rates;
    const QString oldNamed = namedBy(rates, before);
    const QString newNamed = namedBy(rates, after);
    if (sameText(oldNamed, newNamed))
        return 0;
    const QString def = rates.defaultCurrency();

    // The other accounts that name a currency, by currency (the first spelling met stands for
    // every spelling of it).
    QVector<qint64> naming;
    QStringList currencies;
    QVector<QVector<qint64>> namingEach;
    {
        SQLite::Statement q(Db::conn(), "SELECT ID, Currency FROM Accounts WHERE ID <> ?");
        q.bind(1, static_cast<int64_t>(accountID));
        while (q.executeStep()) {
            const QString named = namedBy(rates, Db::readText(q.getColumn(1)));
            if (named.isEmpty())
                continue;
            const qint64 id = q.getColumn(0).getInt64();
            naming.append(id);
            qsizetype i = 0;
            while (i < currencies.size() && !sameText(currencies.at(i), named))
                ++i;
            if (i == currencies.size()) {
                currencies.append(named);
                namingEach.append(QVector<qint64>());
            }
            namingEach[i].append(id);
        }
    }
    const auto namingOf = [&](const QString& currency) {
        for (qsizetype i = 0; i < currencies.size(); ++i)
            if (sameText(currencies.at(i), currency))
                return namingEach.at(i);
        return QVector<qint64>();
    };
    Stamper stamper(accountID);
    const bool itemRates = CurrencyRates::usesItemRates();
    // Gives the rows the currency at the rate they convert at now, as a writer stores it: 1 for
    // the default currency (whose rows never convert at a rate of their own), else their own
    // rate where per-item rates count, else the table's.
    const auto stamp = [&](Side side, bool otherIn, const QVector<qint64>& others, const QString& currency) {
        if (sameText(currency, def))
            return stamper.stamp(side, otherIn, others, currency, 1.0, false);
        double rate = CurrencyRates::rowCurrency(currency).rate;
        if (!std::isfinite(rate) || rate <= 0)
            rate = 1; // such a currency is never converted
        return stamper.stamp(side, otherIn, others, currency, rate, itemRates);
    };

    qint64 stamped = 0;
    // Rows into the account from one that names no currency were in the account's currency.
    stamped += stamp(Side::To, false, naming, oldNamed.isEmpty() ? def : oldNamed);
    // Rows out of the account: the From side decides.
    if (!oldNamed.isEmpty()) {
        // They were all in its old currency; once it names none, those whose other account
        // names that currency stay in it without help.
        stamped += stamp(Side::From, false, newNamed.isEmpty() ? namingOf(oldNamed) : QVector<qint64>(), oldNamed);
    } else {
        // They followed the other account, else the default; they now follow the account,
        // except those whose other account names the account's new currency.
        stamped += stamp(Side::From, false, naming, def);
        for (qsizetype i = 0; i < currencies.size(); ++i)
            if (!sameText(currencies.at(i), newNamed))
                stamped += stamp(Side::From, true, namingEach.at(i), currencies.at(i));
    }
    return stamped;
}

} // namespace AccountCurrencyChange
