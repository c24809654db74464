/*
 * Stores, changes and copies rows of the Transactions table, stamping inserted rows with a
 * currency and a rate above 0. New lines pass through insert, which settles the money and fiscal
 * year, picks a prepared statement by the set of columns present, binds and runs it. An update
 * first works out which currency and rate the stored row keeps, then takes the same mask and bind
 * path. Accounts of written rows collect in a shared list, and their cached balances are marked as
 * not computed before the write group commits. Statements and currency lookups are kept for the
 * writer's life, so later lines reuse them.
 */
#include "model/TransactionWriter.h"

#include "model/BalanceCacheMarks.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"

#include <QStringList>
#include <cmath>
#include <sqlite3.h>

namespace {

// The columns in the order they are written; the bit of a column is 1 << its index.
enum Column : quint32 {
    ColDate,
    ColYear,
    ColAmount,
    ColTo,
    ColFrom,
    ColCurrency,
    ColRate,
    ColMemo,
    ColCheck,
    ColPayee,
    ColMethod,
    ColNotes,
    ColAttached,
    ColReconciled,
    ColImage,
    ColBrackenwell,
    // Has to stay last, since it sizes the name table and bounds the mask loops. The sixteen
    // columns above it fit the 32-bit mask.
    listColumnCount
};

// Indexed by Column, so both lists must keep the same order; a swap would put values under the
// wrong column name.
const char* const kNames[listColumnCount] = {"DateCreated", "FiscalYear",   "Amount",      "AccountTo",
                                         "AccountFrom", "Currency",     "ExchangeRate", "Memo",
                                         "CheckNumber", "Payee",        "PaymentMethod", "ExtraNotes",
                                         "TransactionAttachedTo", "Reconciled", "ImageData",
                                         "BrackenwellID"};

// Advances k itself, so callers pass k and not k++. The cast picks the 64-bit overload on
// platforms where qint64 and int64_t are different types.
void bindInt(SQLite::Statement& st, int& k, qint64 v) { st.bind(k++, static_cast<int64_t>(v)); }

} // namespace

TransactionWriter::TransactionWriter() = default;
TransactionWriter::~TransactionWriter() = default;

// An account enters both lists only the first time it is seen. m_touched keeps it for the caller,
// while m_unmarked is emptied after each marking, so one account is not marked again by this
// writer. IDs of 0 or below stand for no account and are skipped.
void TransactionWriter::touch(qint64 from, qint64 to)
{
    for (qint64 a : {from, to}) {
        if (a > 0 && !m_touched.contains(a)) {
            m_touched.append(a);
            m_unmarked.append(a);
        }
    }
}

// Builds the key of the statement caches. A line with a date, a year, an amount, AccountTo, a
// currency and a rate gives 1 + 2 + 4 + 8 + 32 + 64 = 111.
quint32 TransactionWriter::columnSet(const TransactionLine& line, const std::optional<qint64>& year)
{
    // Tests whether a value is present, not what it is: an amount of 0 or a Reconciled of false
    // still sets its bit.
    const bool has[listColumnCount] = {bool(line.DateCreated),  bool(year),          bool(line.Amount),
                                   bool(line.AccountTo),    bool(line.AccountFrom), bool(line.Currency),
                                   bool(line.ExchangeRate), bool(line.Memo),     bool(line.CheckNumber),
                                   bool(line.Payee),        bool(line.PaymentMethod), bool(line.ExtraNotes),
                                   bool(line.TransactionAttachedTo), bool(line.Reconciled), bool(line.ImageData),
                                   bool(line.BrackenwellID)};
    quint32 mask = 0;
    for (int c = 0; c < int(listColumnCount); ++c)
        if (has[c])
            mask |= 1u << c;
    return mask;
}

// The order of these tests must match Column, because the SQL lists its placeholders in bit order.
// A new column needs an entry in the enum, in kNames, in columnSet and here.
int TransactionWriter::bindColumns(SQLite::Statement& ins, const TransactionLine& line, const std::optional<qint64>& year)
{
    int k = 1;
    if (line.DateCreated)
        Db::bindDate(ins, k++, *line.DateCreated);
    if (year)
        bindInt(ins, k, *year);
    if (line.Amount)
        ins.bind(k++, *line.Amount);
    if (line.AccountTo)
        bindInt(ins, k, *line.AccountTo);
    if (line.AccountFrom)
        bindInt(ins, k, *line.AccountFrom);
    if (line.Currency)
        Db::bindText(ins, k++, *line.Currency);
    if (line.ExchangeRate)
        ins.bind(k++, *line.ExchangeRate);
    if (line.Memo)
        Db::bindText(ins, k++, *line.Memo);
    if (line.CheckNumber)
        bindInt(ins, k, *line.CheckNumber);
    if (line.Payee)
        bindInt(ins, k, *line.Payee);
    if (line.PaymentMethod)
        Db::bindText(ins, k++, *line.PaymentMethod);
    if (line.ExtraNotes)
        Db::bindText(ins, k++, *line.ExtraNotes);
    if (line.TransactionAttachedTo)
        bindInt(ins, k, *line.TransactionAttachedTo);
    if (line.Reconciled)
        Db::bindBool(ins, k++, *line.Reconciled);
    if (line.ImageData) {
        if (line.ImageData->isEmpty())
            Db::bindText(ins, k++, QString(""));
        else
            ins.bind(k++, line.ImageData->constData(), int(line.ImageData->size()));
    }
    if (line.BrackenwellID)
        Db::bindText(ins, k++, *line.BrackenwellID);
    // The next free index: with only Memo set, Memo takes 1 and 2 is returned, which update uses
    // for the row ID.
    return k;
}

QString TransactionWriter::accountCurrency(qint64 account)
{
    if (account <= 0)
        return QString();
    // Empty answers are cached too, so an account without a currency is queried once per writer.
    auto it = m_currencyOf.find(account);
    if (it != m_currencyOf.end())
        return it->second;
    QString currency;
    // Prepared on first use. After a failure the flag stops further attempts, and each account
    // then reads as naming no currency.
    if (!m_accountCurrency && !m_accountsWithoutCurrency) {
        try {
            m_accountCurrency =
                std::make_unique<SQLite::Statement>(Db::conn(), "SELECT Currency FROM Accounts WHERE ID = ?");
        } catch (const SQLite::Exception&) {
            m_accountsWithoutCurrency = true; // a file without the column: every account names none
        }
    }
    if (m_accountCurrency) {
        SQLite::Statement& q = *m_accountCurrency;
        q.reset();
        q.bind(1, static_cast<int64_t>(account));
        if (q.executeStep() && !q.getColumn(0).isNull())
            currency = Db::readText(q.getColumn(0)).trimmed();
        // Ends the read at once, so the kept statement does not stay open on the table between
        // calls.
        q.reset();
    }
    m_currencyOf.emplace(account, currency);
    return currency;
}

// The rate is looked up once per currency and reused for the writer's life, so the lines of a
// batch that take their money from their accounts share one rate per currency.
CurrencyRates::RowCurrency TransactionWriter::currencyOfAccounts(qint64 from, qint64 to)
{
    const QString currency = CurrencyRates::currencyOfRow(QString(), accountCurrency(from), accountCurrency(to));
    auto known = m_rowCurrencyOf.find(currency);
    if (known == m_rowCurrencyOf.end())
        known = m_rowCurrencyOf.insert(currency, CurrencyRates::rowCurrency(currency));
    return known.value();
}

CurrencyRates::RowCurrency TransactionWriter::currencyOfAccount(qint64 account)
{
    // 0 is no account, so only this account's currency can decide.
    return currencyOfAccounts(account, 0);
}

// Callers pass a rate of 0 to ask for the current one: "EUR" with 1.1 stays at 1.1, "EUR" with 0
// takes the rate looked up now.
CurrencyRates::RowCurrency TransactionWriter::storedMoney(const QString& given, double rate)
{
    QString currency = given.trimmed();
    // "none" is the text of no currency (an account's None Specified): the default's.
    if (currency.isEmpty() || currency.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        currency = CurrencyRates::rowCurrency(QString()).currency;
    if (std::isfinite(rate) && rate > 0)
        return {currency, rate};
    // The currency's rate now: 1 for the default and for an ID the table lacks (it counts as
    // the default), and for a rate that does not read (such a currency is never converted).
    double now = CurrencyRates::rowCurrency(currency).rate;
    if (!std::isfinite(now) || now <= 0)
        now = 1;
    return {currency, now};
}

qint64 TransactionWriter::insert(const TransactionLine& given)
{
    TransactionLine line = given;
    // A currency of blanks counts as not given, while "none" does not and becomes the default in
    // storedMoney.
    if (given.Currency && !given.Currency->trimmed().isEmpty()) {
        const CurrencyRates::RowCurrency money = storedMoney(*given.Currency, given.ExchangeRate.value_or(0));
        line.Currency = money.currency;
        line.ExchangeRate = money.rate;
    } else {
        // A rate given without a currency was the rate of no currency: the row's rate is the
        // one of the currency it is stored in, as a register row's is.
        const CurrencyRates::RowCurrency money =
            currencyOfAccounts(given.AccountFrom.value_or(0), given.AccountTo.value_or(0));
        line.Currency = money.currency;
        line.ExchangeRate = money.rate;
    }
    // A given year wins over the date's. With neither a year nor a date, the column is left out.
    std::optional<qint64> year = line.FiscalYear;
    if (!year && line.DateCreated)
        year = FiscalYearSplit::fiscalYearForDate(*line.DateCreated);
    const quint32 mask = columnSet(line, year);
    // A mask not seen before yields an empty pointer here, which the next block fills; the
    // reference writes straight into the cache.
    std::unique_ptr<SQLite::Statement>& st = m_statements[mask];
    if (!st) {
        QStringList names, marks;
        for (int c = 0; c < int(listColumnCount); ++c) {
            if (mask & (1u << c)) {
                names.append(QString::fromLatin1(kNames[c]));
                marks.append(QStringLiteral("?"));
            }
        }
        const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO Transactions DEFAULT VALUES")
                                            : QStringLiteral("INSERT INTO Transactions (%1) VALUES (%2)")
                                                  .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        st = std::make_unique<SQLite::Statement>(Db::conn(), sql.toStdString());
    }
    SQLite::Statement& ins = *st;
    // A kept statement must be reset before it can be bound again, and clearing drops the values
    // of the line before.
    ins.reset();
    ins.clearBindings();
    bindColumns(ins, line, year);
    ins.exec();
    touch(line.AccountFrom.value_or(0), line.AccountTo.value_or(0));
    // Must be read before anything else inserts on this connection; touch only fills lists.
    return Db::conn().getLastInsertRowid();
}

// May add Currency and ExchangeRate to `changes`, so update calls it before building the mask.
void TransactionWriter::keepWorth(qint64 transactionID, TransactionLine& changes)
{
    if (!m_storedRow) {
        m_storedRow = std::make_unique<SQLite::Statement>(
            Db::conn(), "SELECT Currency, ExchangeRate, AccountFrom, AccountTo FROM Transactions WHERE ID = ?");
    }
    SQLite::Statement& q = *m_storedRow;
    q.reset();
    q.bind(1, static_cast<int64_t>(transactionID));
    if (!q.executeStep()) {
        q.reset();
        return; // no such row: nothing is changed
    }
    // All four columns are copied out before the reset, after which the row can no longer be read.
    const QString storedCurrency = q.getColumn(0).isNull() ? QString() : Db::readText(q.getColumn(0)).trimmed();
    const double storedRate = CurrencyRates::readRate(q.getColumn(1));
    const qint64 from = q.getColumn(2).getInt64();
    const qint64 to = q.getColumn(3).getInt64();
    q.reset();
    // A new currency in `changes` comes without the stored rate, which belonged to the old one:
    // with no rate given, 0 goes on and storedMoney looks up the current rate.
    QString currency = changes.Currency ? changes.Currency->trimmed() : QString();
    double rate = changes.ExchangeRate.value_or(0);
    if (currency.isEmpty()) {
        // The money the row is in now, at the rate it counts at: its own, else the currency its
        // accounts name before the change (a rate stored beside no currency counts only for a
        // currency other than the default).
        const bool own = !storedCurrency.isEmpty();
        // Uses the accounts as stored, not those in `changes`, so moving a row to another account
        // does not change its money.
        currency = own ? storedCurrency : currencyOfAccounts(from, to).currency;
        if (!changes.ExchangeRate && (own || CurrencyRates::accountNamesCurrency(currency)))
            rate = storedRate;
    }
    const CurrencyRates::RowCurrency money = storedMoney(currency, rate);
    // A row stored as EUR at 1.1 that only gets a new memo leaves here, and the UPDATE sets Memo
    // alone.
    if (money.currency == storedCurrency && money.rate == storedRate && !changes.Currency && !changes.ExchangeRate)
        return; // stored as it should be: the columns stay out of the change
    changes.Currency = money.currency;
    changes.ExchangeRate = money.rate;
}

int TransactionWriter::update(qint64 transactionID, const TransactionLine& given, const QVector<qint64>& accountsBefore)
{
    // Opened before the stored row is read, so the read, the change and the marking belong to one
    // group.
    Db::WriteGroup group;
    TransactionLine changes = given;
    keepWorth(transactionID, changes);
    std::optional<qint64> year = changes.FiscalYear;
    // A new date also moves the row to that date's fiscal year unless the caller sets one.
    if (!year && changes.DateCreated)
        year = FiscalYearSplit::fiscalYearForDate(*changes.DateCreated);
    const quint32 mask = columnSet(changes, year);
    int changed = 0;
    // With no column to set, the SQL would have an empty SET list, so nothing is run and 0 is
    // returned.
    if (mask != 0) {
        std::unique_ptr<SQLite::Statement>& st = m_updates[mask];
        if (!st) {
            QStringList sets;
            for (int c = 0; c < int(listColumnCount); ++c)
                if (mask & (1u << c))
                    sets.append(QString::fromLatin1(kNames[c]) + QStringLiteral(" = ?"));
            const QString sql =
                QStringLiteral("UPDATE Transactions SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", ")));
            st = std::make_unique<SQLite::Statement>(Db::conn(), sql.toStdString());
        }
        SQLite::Statement& up = *st;
        up.reset();
        up.clearBindings();
        int k = bindColumns(up, changes, year);
        bindInt(up, k, transactionID);
        changed = up.exec();
    }
    // The old accounts count as well as the new ones, since a row moved between accounts alters
    // both balances. If no row matched, nothing is marked.
    if (changed > 0) {
        for (qint64 a : accountsBefore)
            touch(a, 0);
        touch(changes.AccountFrom.value_or(0), changes.AccountTo.value_or(0));
        BalanceCache::markNotComputed(m_unmarked);
        m_unmarked.clear();
    }
    group.commit();
    return changed;
}

QVector<qint64> TransactionWriter::write(const QVector<TransactionLine>& lines)
{
    QVector<qint64> ids;
    if (lines.isEmpty())
        return ids;
    Db::WriteGroup group;
    ids.reserve(lines.size());
    for (const TransactionLine& given : lines) {
        TransactionLine line = given;
        // Three lines stored as 41, 42 and 43 get -2, 41 and 41. A value the caller set is kept.
        if (!line.TransactionAttachedTo && lines.size() > 1)
            line.TransactionAttachedTo = ids.isEmpty() ? -2 : ids.first();
        ids.append(insert(line));
    }
    // Runs once after all lines, so an account shared by several lines is marked once, and inside
    // the group, so marks and rows are committed together.
    BalanceCache::markNotComputed(m_unmarked);
    m_unmarked.clear();
    group.commit();
    return ids;
}

qint64 TransactionWriter::writeLine(const TransactionLine& line)
{
    Db::WriteGroup group;
    const qint64 id = insert(line);
    BalanceCache::markNotComputed(m_unmarked);
    m_unmarked.clear();
    group.commit();
    return id;
}

// Takes the column list from the row itself, so columns that TransactionLine does not know are
// copied too. `row` must already stand on a result; it is not stepped here.
qint64 TransactionWriter::copyLine(SQLite::Statement& row, qint64 newFirstLineID)
{
    Db::WriteGroup group;
    QStringList names;
    QStringList marks;
    const int n = row.getColumnCount();
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(row.getColumnName(i));
        if (name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        // Quoted as an SQL identifier, with inner quotes doubled: a"b becomes "a""b".
        names.append(QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO Transactions (%1) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    SQLite::Statement ins(Db::conn(), sql.toStdString());
    // A row stored without a currency or rate is copied with the currency it counts in and a
    // rate above 0: the copy is worth what the row is.
    qint64 from = 0, to = 0;
    QString currency;
    double rate = 0;
    bool hasCurrency = false, hasRate = false;
    // A pass of its own, because the money depends on both accounts and may be needed before their
    // columns come up in the binding loop.
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(row.getColumnName(i));
        const SQLite::Column c = row.getColumn(i);
        if (name.compare(QStringLiteral("AccountFrom"), Qt::CaseInsensitive) == 0)
            from = c.getInt64();
        else if (name.compare(QStringLiteral("AccountTo"), Qt::CaseInsensitive) == 0)
            to = c.getInt64();
        else if (name.compare(QStringLiteral("Currency"), Qt::CaseInsensitive) == 0)
            hasCurrency = true, currency = c.isNull() ? QString() : Db::readText(c).trimmed();
        else if (name.compare(QStringLiteral("ExchangeRate"), Qt::CaseInsensitive) == 0)
            hasRate = true, rate = CurrencyRates::readRate(c);
    }
    std::optional<CurrencyRates::RowCurrency> money;
    // Left unset for a row with a currency and a usable rate, whose values are then copied as
    // stored. EUR at 0 becomes EUR at its current rate; an empty currency takes the one its
    // accounts name.
    if (hasCurrency && hasRate && (currency.isEmpty() || !(std::isfinite(rate) && rate > 0)))
        money = currency.isEmpty() ? currencyOfAccounts(from, to) : storedMoney(currency, 0);
    int index = 1;
    // Must skip ID just as the name loop does, or every later value would land one placeholder
    // off.
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(row.getColumnName(i));
        if (name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        const SQLite::Column c = row.getColumn(i);
        if (name.compare(QStringLiteral("TransactionAttachedTo"), Qt::CaseInsensitive) == 0) {
            const qint64 v = c.getInt64();
            // With a new first line of 90, a stored 41 becomes 90, while -2 stays and NULL reads
            // as 0 and is stored as 0.
            bindInt(ins, index, v == -2 || v == 0 ? v : newFirstLineID);
            continue;
        }
        if (money && name.compare(QStringLiteral("Currency"), Qt::CaseInsensitive) == 0) {
            Db::bindText(ins, index++, money->currency);
            continue;
        }
        if (money && name.compare(QStringLiteral("ExchangeRate"), Qt::CaseInsensitive) == 0) {
            ins.bind(index++, money->rate);
            continue;
        }
        // Binding by the stored type keeps a number a number and a text a text. Text goes with its
        // byte length, so an embedded zero byte does not cut it short; NULL falls to the default
        // case.
        switch (c.getType()) {
        case SQLITE_INTEGER: ins.bind(index++, static_cast<int64_t>(c.getInt64())); break;
        case SQLITE_FLOAT: ins.bind(index++, c.getDouble()); break;
        case SQLITE_TEXT: ins.bind(index++, std::string(c.getText(), static_cast<size_t>(c.getBytes()))); break;
        case SQLITE_BLOB: ins.bind(index++, c.getBlob(), c.getBytes()); break;
        default: ins.bind(index++); break;
        }
    }
    ins.exec();
    const qint64 id = Db::conn().getLastInsertRowid();
    touch(from, to);
    BalanceCache::markNotComputed(m_unmarked);
    m_unmarked.clear();
    group.commit();
    return id;
}
