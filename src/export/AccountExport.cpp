#include "export/AccountExport.h"
#include "platform/DiskErrors.h"
#include <cerrno>

#include "model/AccountInfo.h"
#include "model/AccountRowIDs.h"
#include "model/Formatters.h"
#include "model/ModDataDoers.h"
#include "model/PayeeInfo.h"
#include "model/localizations.h"
#include "platform/Db.h"

#include <QHash>
#include <QSet>
#include <QMutexLocker>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <sqlite3.h>

using localizations::getlocalstring;

namespace AccountExport {
namespace {


// DateCreated as SQLite orders it: NULL, then numbers, then texts (bytewise), then blobs. The
// bytes of texts and blobs are kept one after the other in one pool per export.
struct DateKey {
    int kind = 0;
    double number = 0.0;
    quint32 offset = 0;
    qint32 length = 0;
};

struct DateOrder {
    const std::string* pool;
    int compare(const DateKey& a, const DateKey& b) const
    {
        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;
        if (a.kind == 1)
            return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
        const int n = std::min(a.length, b.length);
        const int c = n > 0 ? std::memcmp(pool->data() + a.offset, pool->data() + b.offset, size_t(n)) : 0;
        if (c != 0)
            return c;
        return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
    }
};

DateKey dateKey(const SQLite::Column& c, std::string& pool)
{
    DateKey k;
    if (c.isNull())
        return k;
    if (c.isInteger() || c.isFloat()) {
        k.kind = 1;
        k.number = c.getDouble();
        return k;
    }
    k.kind = c.isText() ? 2 : 3;
    k.offset = quint32(pool.size());
    k.length = c.getBytes();
    if (k.length > 0)
        pool.append(static_cast<const char*>(c.getBlob()), size_t(k.length));
    return k;
}

// One row of the account as read, before its value is worked out.
struct RawRow {
    qint64 id = 0, attachedTo = 0, from = 0, to = 0, payee = 0;
    DateKey key;
    QDateTime date;
    double amount = 0.0, rate = 0.0;
    QString currency, memo;
};

// A further line of a transaction of several lines whose first line has the account as its
// AccountTo.
struct FurtherLine {
    double amount = 0.0, rate = 0.0;
    qint64 to = 0;
    QString currency;
};

// A stored date as its day and time of day, without time-zone work (a local QDateTime per
// row costs a time-zone lookup). The result's clock fields are the stored ones.
QDateTime readDay(const SQLite::Column& c)
{
    Db::DateFields f;
    if (!Db::readDateFields(c, f))
        return QDateTime();
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::UTC);
}

// Compares by the clock fields alone, so stored dates and the window's local bounds meet.
bool notBefore(const QDateTime& a, const QDateTime& b)
{
    return a.date() != b.date() ? a.date() > b.date() : a.time() >= b.time();
}

bool inRange(const QDateTime& date, const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() && !to.isValid())
        return true;
    if (!date.isValid())
        return false;
    return (!from.isValid() || notBefore(date, from)) && (!to.isValid() || notBefore(to, date));
}

} // namespace

bool readRows(qint64 accountID, const QDateTime& fromDate, const QDateTime& toDate,
              const ModCurrency::Snapshot& currencies, std::vector<Row>& out, const std::function<bool()>& stop)
{
    out.clear();
    auto stopped = [&stop] { return stop && stop(); };
    SQLite::Database& db = Db::conn();

    // The account's own sign and currency, as ValueForAccount reads them.
    const AccountInfo account(accountID);
    const qint64 type = account.GetMyType();
    const QString accountCurrency = account.GetMyCurrencyID();
    const int sign = (type == 3 || type == 4 || type == 8 || type == 9) ? -1 : 1;

    // The IDs of the account's rows, then the rows by ID (as the register reads them). Every
    // ID is kept, whatever its date: a further line is left out when its first line has the
    // account on either side, that is when the first line is a row of the account.
    std::vector<qint64> accountRows;
    if (!AccountRowIDs::read(db.getHandle(), accountID, accountRows, stop))
        return false;
    std::vector<RawRow> raw;
    raw.reserve(accountRows.size());
    std::string datePool;
    datePool.reserve(accountRows.size() * 19);
    {
        SQLite::Statement q(db, "SELECT ID, TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, "
                                "Amount, ExchangeRate, Currency, Memo FROM Transactions "
                                "WHERE ID IN (SELECT value FROM json_each(?))");
        QByteArray idList;
        QString lastCurrency;
        int n = 0;
        // The connection serialises every call, column reads included: each row holds its lock
        // once for the step and its columns, and other threads get it between rows.
        sqlite3_mutex* connectionLock = sqlite3_db_mutex(db.getHandle());
        for (size_t first = 0; first < accountRows.size(); first += AccountRowIDs::Batch) {
            q.reset();
            AccountRowIDs::jsonList(accountRows, first, first + AccountRowIDs::Batch, idList);
            q.bindNoCopy(1, idList.constData()); // as text
            for (;;) {
                if ((++n & 1023) == 0 && stopped())
                    return false;
                const AccountRowIDs::HeldForRow held(connectionLock);
                if (!q.executeStep())
                    break;
                const qint64 from = q.getColumn(2).getInt64();
                const qint64 to = q.getColumn(3).getInt64();
                if (from != accountID && to != accountID)
                    continue; // changed to other accounts since the IDs were read
                const SQLite::Column dc = q.getColumn(5);
                const QDateTime date = readDay(dc);
                if (!inRange(date, fromDate, toDate))
                    continue;
                RawRow& r = raw.emplace_back();
                r.id = q.getColumn(0).getInt64();
                r.attachedTo = q.getColumn(1).getInt64();
                r.from = from;
                r.to = to;
                r.payee = q.getColumn(4).getInt64();
                r.key = dateKey(dc, datePool);
                r.date = date;
                r.amount = q.getColumn(6).getDouble();
                r.rate = ModCurrency::readRate(q.getColumn(7));
                // Most rows share one currency: its text is shared, not made again per row.
                const SQLite::Column cc = q.getColumn(8);
                const char* ct = cc.isNull() ? "" : static_cast<const char*>(cc.getBlob());
                const int cn = cc.isNull() ? 0 : cc.getBytes();
                if (lastCurrency.size() != cn || lastCurrency != QLatin1StringView(ct, cn))
                    lastCurrency = Db::readText(cc);
                r.currency = lastCurrency;
                r.memo = Db::readText(q.getColumn(9));
            }
        }
    }
    if (stopped())
        return false;

    // The further lines of every first line whose AccountTo is the account, in one query
    // over the TransactionAttachedTo index.
    QHash<qint64, std::vector<FurtherLine>> further;
    {
        SQLite::Statement q(db, "SELECT l.TransactionAttachedTo, l.Amount, l.AccountTo, l.Currency, l.ExchangeRate "
                                "FROM Transactions f JOIN Transactions l ON l.TransactionAttachedTo = f.ID "
                                "WHERE f.TransactionAttachedTo = -2 AND f.AccountTo = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        while (q.executeStep()) {
            FurtherLine line;
            line.amount = q.getColumn(1).getDouble();
            line.to = q.getColumn(2).getInt64();
            line.currency = Db::readText(q.getColumn(3));
            line.rate = ModCurrency::readRate(q.getColumn(4));
            further[q.getColumn(0).getInt64()].push_back(std::move(line));
        }
    }
    if (stopped())
        return false;

    // Names, once per export.
    QHash<qint64, QString> accountNames;
    {
        SQLite::Statement q(db, "SELECT ID, Name FROM Accounts");
        while (q.executeStep())
            accountNames.insert(q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)));
    }
    const QHash<qint64, QString> payeeNames = PayeeInfo::AllNames(db);
    if (stopped())
        return false;

    const DateOrder order{&datePool};
    std::sort(raw.begin(), raw.end(), [&order](const RawRow& a, const RawRow& b) {
        const int c = order.compare(a.key, b.key);
        return c != 0 ? c < 0 : a.id < b.id;
    });

    const QString split = getlocalstring(QStringLiteral("- split -"));
    out.reserve(raw.size());
    for (const RawRow& r : raw) {
        Row row;
        row.id = r.id;
        row.date = r.date;
        row.memo = r.memo;
        row.payee = payeeNames.value(r.payee);
        const bool toSide = r.to == accountID;
        const bool fromSide = r.from == accountID;
        // AccountFrom is tested second, so it decides when both sides are the account.
        row.otherSide = accountNames.value(fromSide ? r.to : r.from);
        const double a = currencies.recordtotalincurrency(r.amount, r.rate, r.currency, accountCurrency);
        row.value = toSide ? sign * a : -sign * a;
        if (r.attachedTo == -2) {
            const auto it = further.constFind(r.id);
            if (toSide && it != further.constEnd() && !it->empty()) {
                row.otherSide = split;
                for (const FurtherLine& line : *it) {
                    const double la = sign * currencies.recordtotalincurrency(line.amount, line.rate, line.currency,
                                                                              accountCurrency);
                    row.value += line.to == r.to ? la : -la;
                }
            }
        } else if (r.attachedTo != 0) {
            row.otherSide = split;
            if (std::binary_search(accountRows.begin(), accountRows.end(), r.attachedTo))
                continue; // the first line stands for the whole transaction
        }
        out.push_back(std::move(row));
    }
    return true;
}

QString fieldText(const QString& text)
{
    // Most texts hold no break: they are handed on shared, without a copy.
    const auto isBreak = [](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; };
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString s = text;
    for (QChar& c : s)
        if (isBreak(c))
            c = u' ';
    return s;
}

// The amount as the register shows it: rounded to cents, grouped, no currency symbol.
QString moneyText(double value) { return ModDataDoers::FRMmoney(value, false); }

QByteArray buildText(const std::vector<Row>& rows)
{
    const QChar tab = u'\t', cr = u'\r';
    QString text;
    text.reserve(static_cast<qsizetype>(rows.size()) * 64 + 64);
    text += getlocalstring(QStringLiteral("Date")) + tab + getlocalstring(QStringLiteral("Payee")) + tab
        + getlocalstring(QStringLiteral("Account")) + tab + getlocalstring(QStringLiteral("Amount")) + tab
        + getlocalstring(QStringLiteral("Memo")) + cr;
    double total = 0.0;
    QDate lastDay;
    QString lastDayText;
    for (const Row& r : rows) {
        if (r.date.date() != lastDay || lastDayText.isEmpty()) {
            lastDay = r.date.date();
            lastDayText = ModDataDoers::FRMDate(lastDay);
        }
        text += lastDayText;
        text += tab;
        text += fieldText(r.payee);
        text += tab;
        text += fieldText(r.otherSide);
        text += tab;
        text += moneyText(r.value);
        text += tab;
        text += fieldText(r.memo);
        text += cr;
        total += r.value;
    }
    text += cr;
    text += tab;
    text += tab;
    text += getlocalstring(QStringLiteral("Total"));
    text += tab;
    text += moneyText(total);
    return text.toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        error = DiskErrors::writeFailure(path, bytes.size(), file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        error = DiskErrors::writeFailure(path, bytes.size(), file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = DiskErrors::writeFailure(path, bytes.size(), file.errorString());
        return false;
    }
    return true;
}

} // namespace AccountExport

THRExportAccount::THRExportAccount(QObject* parent) : WorkerThread(parent) {}

THRExportAccount::~THRExportAccount() { release(); }

THRExportAccount::Result THRExportAccount::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

void THRExportAccount::work()
{
    Result r;
    try {
        std::vector<AccountExport::Row> rows;
        if (!AccountExport::readRows(AccountID, From, To, m_currencies, rows, [this] { return stopRequested(); })) {
            r.outcome = Outcome::Cancelled;
        } else {
            const QByteArray bytes = AccountExport::buildText(rows);
            if (stopRequested()) {
                r.outcome = Outcome::Cancelled;
            } else if (QString error; !AccountExport::writeFile(Path, bytes, error)) {
                r.outcome = Outcome::FileError;
                r.message = error;
            } else {
                r.outcome = Outcome::Written;
                r.rows = static_cast<qint64>(rows.size());
            }
        }
    } catch (const SQLite::Exception& e) {
        // an interrupted statement is a cancelled export, not a failure
        const bool interrupted = e.getErrorCode() == SQLITE_INTERRUPT || stopRequested();
        r.outcome = interrupted ? Outcome::Cancelled : Outcome::DatabaseError;
        r.code = e.getErrorCode();
        r.message = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        r.outcome = Outcome::DatabaseError;
        r.message = QString::fromUtf8(e.what());
    }
    QMutexLocker lock(&m_mutex);
    m_result = r;
}
