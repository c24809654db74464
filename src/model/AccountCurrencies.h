#pragma once
#include "model/CurrencyRates.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace SQLite {
class Database;
}

// The currency each row of a load is in, for a reader of many rows. A row stored with a
// Currency is in that one; a row stored without one is named its currency by the rule of
// CurrencyRates::currencyOfRow, from the Currency its two accounts keep. The accounts'
// currencies are read once, by one query over Accounts, when the first row without a currency
// comes by: a reader of rows that all carry their currency reads nothing more. One object
// serves one load on one thread.
class AccountCurrencies {
public:
    // `db` is the connection the accounts are read from (the shared one when null).
    explicit AccountCurrencies(const CurrencyRates::Snapshot& rates, SQLite::Database* db = nullptr);

    // A row's currency: `stored` when it names one, else the currency its accounts keep.
    QString ofRow(const QString& stored, qint64 fromAccount, qint64 toAccount);
    // The currency of a row stored without one between these two accounts.
    const QString& ofRowWithout(qint64 fromAccount, qint64 toAccount);
    // The currency an account's figures are in: the one it keeps, the default one for an
    // account that names none.
    const QString& ofAccount(qint64 account);
    // The currency of an account's figures from its stored Currency, by the same rule.
    static QString ofAccountCurrency(const CurrencyRates::Snapshot& rates, const QString& storedCurrency);

    // The same as a number, for a reader of many rows that keeps its own list of currencies:
    // an index into currencyList(), where the default currency is number 0.
    int numberOfRowWithout(qint64 fromAccount, qint64 toAccount);
    const QStringList& currencyList() const { return m_list; }

    // Reads the accounts now (a reader that must not query while it reads its rows).
    void readAccounts();
    // Tells the currency an account keeps without reading it (the reader read the accounts
    // already), and then that every account was told.
    void setAccountCurrency(qint64 account, const QString& storedCurrency);
    void setAccountsRead();

private:
    CurrencyRates::Snapshot m_rates;
    SQLite::Database* m_db;
    bool m_read = false;
    QHash<qint64, QString> m_kept; // the accounts that keep a currency other than the default
    QString m_default;
    // By account: the number of the currency it keeps (0: it names none), flat where the IDs
    // are small, else by ID; made once the accounts are known.
    QStringList m_list;
    std::vector<int> m_numberByID;
    QHash<qint64, int> m_numberOfID;
    int numberOf(qint64 account) const;
};
