/*
 * Works out the currency of a row stored without one, from the currencies its two accounts keep.
 * Accounts reach m_kept through setAccountCurrency, called by the query in readAccounts or by a
 * caller that already has the data, and setAccountsRead then numbers the currencies. Lookups by
 * text search m_kept, while lookups by number use tables built from it, so a change made after
 * setAccountsRead leaves the numbers as they were until that runs again.
 */
#include "model/AccountCurrencies.h"

#include "platform/Db.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

AccountCurrencies::AccountCurrencies(const CurrencyRates::Snapshot& rates, SQLite::Database* db)
    : m_rates(rates), m_db(db), m_default(rates.defaultCurrency())
{
}

QString AccountCurrencies::ofAccountCurrency(const CurrencyRates::Snapshot& rates, const QString& storedCurrency)
{
    return rates.accountNamesCurrency(storedCurrency) ? storedCurrency.trimmed() : rates.defaultCurrency();
}

void AccountCurrencies::setAccountCurrency(qint64 account, const QString& storedCurrency)
{
    // Removing matters when an account is told twice: a later text that names no currency must
    // undo the earlier one.
    if (m_rates.accountNamesCurrency(storedCurrency))
        m_kept.insert(account, storedCurrency.trimmed());
    else
        m_kept.remove(account);
}

void AccountCurrencies::readAccounts()
{
    if (m_read)
        return;
    SQLite::Statement q(m_db ? *m_db : Db::conn(), "SELECT ID, Currency FROM Accounts");
    while (q.executeStep())
        setAccountCurrency(q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)));
    setAccountsRead();
}

void AccountCurrencies::setAccountsRead()
{
    m_read = true;
    m_list = QStringList{m_default};
    m_numberByID.clear();
    m_numberOfID.clear();
    qint64 largest = -1;
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it)
        largest = std::max(largest, it.key());
    // IDs below 1048576 go in a vector indexed by ID: with accounts 3 and 17 kept it has 18
    // entries, the other 16 being 0. A single larger ID would stretch it too far, so the hash then
    // takes them all.
    const bool flat = largest < (qint64(1) << 20);
    if (flat)
        m_numberByID.assign(size_t(largest + 1), 0);
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        qsizetype number = m_list.indexOf(it.value());
        if (number < 0) {
            number = m_list.size();
            m_list.append(it.value());
        }
        if (flat && it.key() >= 0)
            m_numberByID[size_t(it.key())] = int(number);
        else
            m_numberOfID.insert(it.key(), int(number));
    }
}

int AccountCurrencies::numberOf(qint64 account) const
{
    if (account >= 0 && quint64(account) < m_numberByID.size())
        return m_numberByID[size_t(account)];
    return m_numberOfID.value(account, 0);
}

int AccountCurrencies::numberOfRowWithout(qint64 fromAccount, qint64 toAccount)
{
    readAccounts();
    const int from = numberOf(fromAccount);
    // The From side wins; 0 also stands for an account that names none, so the To side is asked
    // then.
    return from != 0 ? from : numberOf(toAccount);
}

const QString& AccountCurrencies::ofAccount(qint64 account)
{
    readAccounts();
    const auto it = m_kept.constFind(account);
    return it != m_kept.constEnd() ? it.value() : m_default;
}

const QString& AccountCurrencies::ofRowWithout(qint64 fromAccount, qint64 toAccount)
{
    readAccounts();
    auto it = m_kept.constFind(fromAccount);
    if (it == m_kept.constEnd())
        it = m_kept.constFind(toAccount);
    return it != m_kept.constEnd() ? it.value() : m_default;
}

QString AccountCurrencies::ofRow(const QString& stored, qint64 fromAccount, qint64 toAccount)
{
    return stored.isEmpty() ? ofRowWithout(fromAccount, toAccount) : stored;
}
