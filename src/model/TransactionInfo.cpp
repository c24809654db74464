#include "model/TransactionInfo.h"
#include "model/AccountCurrencies.h"

#include "model/AccountInfo.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "model/SplitSides.h"
#include "platform/Db.h"

namespace {


// Reads one integer column of the Transactions row. 0 when there is no row or the query failed,
// -1 when nothing could be read at all.
qint64 readOneInt(qint64 id, const char* column)
{
    try {
        SQLite::Statement st(Db::conn(), std::string("SELECT ") + column + " FROM Transactions WHERE ID = ?");
        st.bind(1, static_cast<int64_t>(id));
        if (!st.executeStep())
            return 0;
        return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception&) {
        return Db::isOpen() ? 0 : -1; // a failed query gives 0, no company file -1
    } catch (...) {
        return -1;
    }
}

} // namespace

bool TransactionInfo::isAttachedToAccount(qint64 accountID) const
{
    try {
        SQLite::Statement st(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE ID = ?");
        st.bind(1, static_cast<int64_t>(TransactionID));
        if (!st.executeStep())
            return false;
        return st.getColumn(0).getInt64() == accountID || st.getColumn(1).getInt64() == accountID;
    } catch (...) {
        return false;
    }
}

qint64 TransactionInfo::AccountTo() const { return readOneInt(TransactionID, "AccountTo"); }
qint64 TransactionInfo::AccountFrom() const { return readOneInt(TransactionID, "AccountFrom"); }
qint64 TransactionInfo::TransactionAttachedTo() const { return readOneInt(TransactionID, "TransactionAttachedTo"); }

QString TransactionInfo::memo() const
{
    try {
        SQLite::Statement st(Db::conn(), "SELECT Memo FROM Transactions WHERE ID = ?");
        st.bind(1, static_cast<int64_t>(TransactionID));
        if (!st.executeStep())
            return {};
        return Db::readText(st.getColumn(0));
    } catch (...) {
        return {};
    }
}

double TransactionInfo::valueForAccount(qint64 accountID, bool& counted, QString& otherSide) const
{
    try {
        qint64 rowTo = 0, rowFrom = 0, attachedTo = 0;
        double amount = 0.0, rate = 0.0;
        QString currency;
        {
            SQLite::Statement st(Db::conn(),
                                 "SELECT AccountTo, AccountFrom, TransactionAttachedTo, Amount, Currency, "
                                 "ExchangeRate FROM Transactions WHERE ID = ?");
            st.bind(1, static_cast<int64_t>(TransactionID));
            if (!st.executeStep()) {
                counted = false;
                return 0.0;
            }
            rowTo = st.getColumn(0).getInt64();
            rowFrom = st.getColumn(1).getInt64();
            attachedTo = st.getColumn(2).getInt64();
            amount = st.getColumn(3).getDouble();
            currency = Db::readText(st.getColumn(4));
            rate = CurrencyRates::readRate(st.getColumn(5));
        }

        bool toSide = false, fromSide = false;
        QString accountCurrency;
        qint64 accountType = 0;
        if (rowTo == accountID) {
            toSide = true;
            otherSide = AccountInfo(rowFrom).name();
            const AccountInfo acct(rowTo);
            accountCurrency = acct.currencyID();
            accountType = acct.accountTypeOrThrow();
        }
        if (rowFrom == accountID) {
            fromSide = true;
            otherSide = AccountInfo(rowTo).name();
            const AccountInfo acct(rowFrom);
            accountCurrency = acct.currencyID();
            accountType = acct.accountTypeOrThrow();
        }
        if (!toSide && !fromSide) {
            counted = false;
            return 0.0;
        }

        const int s = (accountType == 3 || accountType == 4 || accountType == 8 || accountType == 9) ? -1 : 1;
        // Rows stored without a currency are in the one their accounts keep; the account's
        // figure is in the one it keeps (the default one when it names none).
        const CurrencyRates::Snapshot rates;
        AccountCurrencies accountCurrencies(rates);
        accountCurrency = AccountCurrencies::ofAccountCurrency(rates, accountCurrency);
        const double a = rates.recordAmountIn(amount, rate, accountCurrencies.ofRow(currency, rowFrom, rowTo), accountCurrency);
        const double v = toSide ? s * a : -s * a;

        if (attachedTo == 0)
            return v;

        if (attachedTo == -2) {
            SQLite::Statement lines(Db::conn(),
                                    "SELECT Amount, AccountTo, AccountFrom, Currency, ExchangeRate FROM Transactions "
                                    "WHERE TransactionAttachedTo = ?");
            lines.bind(1, static_cast<int64_t>(TransactionID));
            // Each further line adds its own value for the account, on whichever side it holds
            // the account, so that the row carries the account's whole movement in the
            // transaction; lines that do not touch the account add nothing.
            SplitSides::SharedAccount shared(rowTo, rowFrom);
            bool anyLine = false;
            double result = v;
            while (lines.executeStep()) {
                anyLine = true;
                const qint64 to = lines.getColumn(1).getInt64(), from = lines.getColumn(2).getInt64();
                shared.addLine(to, from);
                const int side = SplitSides::sideOf(accountID, to, from);
                if (side != 0)
                    result += side * s
                              * rates.recordAmountIn(lines.getColumn(0).getDouble(),
                                                     CurrencyRates::readRate(lines.getColumn(4)),
                                                     accountCurrencies.ofRow(Db::readText(lines.getColumn(3)), from, to),
                                                     accountCurrency);
            }
            // The account the transaction belongs to reads it as one split row; any other
            // account as a row to or from that account.
            if (anyLine && shared.account() == accountID)
                otherSide = Localization::localText(QStringLiteral("- split -"));
            return result;
        }

        otherSide = Localization::localText(QStringLiteral("- split -"));
        if (TransactionInfo(attachedTo).isAttachedToAccount(accountID)) {
            counted = false;
            return 0.0;
        }
        return v;
    } catch (...) {
        counted = false;
        return 0.0;
    }
}
