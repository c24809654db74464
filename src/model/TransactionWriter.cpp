#include "model/TransactionWriter.h"

#include "model/BalanceCacheMarks.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"

#include <QStringList>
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
    listColumnCount
};

const char* const kNames[listColumnCount] = {"DateCreated", "FiscalYear",   "Amount",      "AccountTo",
                                         "AccountFrom", "Currency",     "ExchangeRate", "Memo",
                                         "CheckNumber", "Payee",        "PaymentMethod", "ExtraNotes",
                                         "TransactionAttachedTo", "Reconciled", "ImageData",
                                         "BrackenwellID"};

void bindInt(SQLite::Statement& st, int& k, qint64 v) { st.bind(k++, static_cast<int64_t>(v)); }

} // namespace

TransactionWriter::TransactionWriter() = default;
TransactionWriter::~TransactionWriter() = default;

void TransactionWriter::touch(qint64 from, qint64 to)
{
    for (qint64 a : {from, to}) {
        if (a > 0 && !m_touched.contains(a)) {
            m_touched.append(a);
            m_unmarked.append(a);
        }
    }
}

quint32 TransactionWriter::columnSet(const TransactionLine& line, const std::optional<qint64>& year)
{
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
    return k;
}

std::optional<CurrencyRates::RowCurrency> TransactionWriter::currencyOfAccounts(qint64 from, qint64 to)
{
    QString shared;
    for (qint64 account : {from, to}) {
        if (account <= 0)
            continue;
        auto it = m_currencyOf.find(account);
        if (it == m_currencyOf.end()) {
            std::optional<QString> currency;
            if (!m_accountCurrency && !m_accountsWithoutCurrency) {
                try {
                    m_accountCurrency =
                        std::make_unique<SQLite::Statement>(Db::conn(), "SELECT Currency FROM Accounts WHERE ID = ?");
                } catch (const SQLite::Exception&) {
                    m_accountsWithoutCurrency = true; // a file without the column: all in the default currency
                }
            }
            if (m_accountsWithoutCurrency)
                return std::nullopt;
            SQLite::Statement& q = *m_accountCurrency;
            q.reset();
            q.bind(1, static_cast<int64_t>(account));
            if (q.executeStep())
                currency = q.getColumn(0).isNull() ? QString() : Db::readText(q.getColumn(0)).trimmed();
            q.reset();
            it = m_currencyOf.emplace(account, currency).first;
        }
        if (!it->second || it->second->isEmpty())
            continue; // not on file, or kept in no currency: it says nothing of the row's currency
        if (shared.isEmpty())
            shared = *it->second;
        else if (shared.compare(*it->second, Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }
    if (shared.isEmpty())
        return std::nullopt;
    auto known = m_rowCurrencyOf.find(shared);
    if (known == m_rowCurrencyOf.end()) {
        // An ID the table lacks counts as the default, as the default itself does.
        std::optional<CurrencyRates::RowCurrency> money;
        if (CurrencyRates::currencyIndex(shared) != CurrencyRates::currencyIndex(CurrencyRates::defaultCurrency()))
            money = CurrencyRates::rowCurrency(shared);
        known = m_rowCurrencyOf.insert(shared, money);
    }
    return known.value();
}

qint64 TransactionWriter::insert(const TransactionLine& given)
{
    TransactionLine stamped;
    const bool hasCurrency = given.Currency && !given.Currency->isEmpty();
    const std::optional<CurrencyRates::RowCurrency> money =
        hasCurrency ? std::nullopt : currencyOfAccounts(given.AccountFrom.value_or(0), given.AccountTo.value_or(0));
    if (money) {
        stamped = given;
        stamped.Currency = money->currency;
        // A rate given without a currency was the rate of no currency: the row's rate is the
        // one of the currency it is stored in, as a register row's is.
        stamped.ExchangeRate = money->rate;
    }
    const TransactionLine& line = money ? stamped : given;
    std::optional<qint64> year = line.FiscalYear;
    if (!year && line.DateCreated)
        year = FiscalYearSplit::fiscalYearForDate(*line.DateCreated);
    const quint32 mask = columnSet(line, year);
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
    ins.reset();
    ins.clearBindings();
    bindColumns(ins, line, year);
    ins.exec();
    touch(line.AccountFrom.value_or(0), line.AccountTo.value_or(0));
    return Db::conn().getLastInsertRowid();
}

std::optional<CurrencyRates::RowCurrency> TransactionWriter::currencyKeepingWorth(qint64 transactionID,
                                                                                  const TransactionLine& changes)
{
    if ((!changes.AccountFrom && !changes.AccountTo) || (changes.Currency && !changes.Currency->isEmpty()))
        return std::nullopt;
    if (!m_storedRow) {
        try {
            m_storedRow = std::make_unique<SQLite::Statement>(
                Db::conn(), "SELECT Currency, AccountFrom, AccountTo FROM Transactions WHERE ID = ?");
        } catch (const SQLite::Exception&) {
            return std::nullopt; // a file without the column: rows are changed as given
        }
    }
    SQLite::Statement& q = *m_storedRow;
    q.reset();
    q.bind(1, static_cast<int64_t>(transactionID));
    if (!q.executeStep()) {
        q.reset();
        return std::nullopt;
    }
    const QString currency = q.getColumn(0).isNull() ? QString() : Db::readText(q.getColumn(0)).trimmed();
    const qint64 from = q.getColumn(1).getInt64();
    const qint64 to = q.getColumn(2).getInt64();
    q.reset();
    if (!currency.isEmpty() || currencyOfAccounts(from, to))
        return std::nullopt;
    if (!currencyOfAccounts(changes.AccountFrom.value_or(from), changes.AccountTo.value_or(to)))
        return std::nullopt;
    return CurrencyRates::rowCurrency(QString());
}

int TransactionWriter::update(qint64 transactionID, const TransactionLine& given, const QVector<qint64>& accountsBefore)
{
    Db::WriteGroup group;
    TransactionLine stamped;
    const std::optional<CurrencyRates::RowCurrency> money = currencyKeepingWorth(transactionID, given);
    if (money) {
        stamped = given;
        stamped.Currency = money->currency;
        stamped.ExchangeRate = money->rate;
    }
    const TransactionLine& changes = money ? stamped : given;
    std::optional<qint64> year = changes.FiscalYear;
    if (!year && changes.DateCreated)
        year = FiscalYearSplit::fiscalYearForDate(*changes.DateCreated);
    const quint32 mask = columnSet(changes, year);
    int changed = 0;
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
        if (!line.TransactionAttachedTo && lines.size() > 1)
            line.TransactionAttachedTo = ids.isEmpty() ? -2 : ids.first();
        ids.append(insert(line));
    }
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
        names.append(QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO Transactions (%1) VALUES (%2)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    SQLite::Statement ins(Db::conn(), sql.toStdString());
    int index = 1;
    qint64 from = 0, to = 0;
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(row.getColumnName(i));
        if (name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        const SQLite::Column c = row.getColumn(i);
        if (name.compare(QStringLiteral("TransactionAttachedTo"), Qt::CaseInsensitive) == 0) {
            const qint64 v = c.getInt64();
            bindInt(ins, index, v == -2 || v == 0 ? v : newFirstLineID);
            continue;
        }
        if (name.compare(QStringLiteral("AccountFrom"), Qt::CaseInsensitive) == 0)
            from = c.getInt64();
        else if (name.compare(QStringLiteral("AccountTo"), Qt::CaseInsensitive) == 0)
            to = c.getInt64();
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
