#include "model/AccountCurrencies.h"

#include "platform/Db.h"

#include <SQLiteCpp/SQLiteCpp.h>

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
    m_read = true;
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
