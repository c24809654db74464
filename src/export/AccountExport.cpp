#include "export/AccountExport.h"
#include "platform/DiskErrors.h"
#include <cerrno>

#include "model/AccountInfo.h"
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
#include <sqlite3.h>

using localizations::getlocalstring;

namespace AccountExport {
namespace {


// DateCreated as SQLite orders it: NULL, then numbers, then texts (bytewise), then blobs.
struct DateKey {
    int kind = 0;
    double number = 0.0;
    QByteArray bytes;
    bool operator<(const DateKey& o) const
    {
        if (kind != o.kind)
            return kind < o.kind;
        if (kind == 1)
            return number < o.number;
        return bytes < o.bytes;
    }
    bool operator==(const DateKey& o) const { return kind == o.kind && number == o.number && bytes == o.bytes; }
};

DateKey dateKey(const SQLite::Column& c)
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
    k.bytes = QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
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

bool readRows(qint64 accountID, const QDateTime& from, const QDateTime& to, const ModCurrency::Snapshot& currencies,
              std::vector<Row>& out, const std::function<bool()>& stop)
{
    out.clear();
    auto stopped = [&stop] { return stop && stop(); };
    SQLite::Database& db = Db::conn();

    // The account's own sign and currency, as ValueForAccount reads them.
    const AccountInfo account(accountID);
    const qint64 type = account.GetMyType();
    const QString accountCurrency = account.GetMyCurrencyID();
    const int sign = (type == 3 || type == 4 || type == 8 || type == 9) ? -1 : 1;

    // The rows of the account, unsorted. Every ID is kept, whatever its date: a further line
    // is left out when its first line has the account on either side, that is when the
    // first line is a row of the account.
    std::vector<RawRow> raw;
    QSet<qint64> accountRows;
    {
        SQLite::Statement q(db, "SELECT ID, TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, "
                                "Amount, ExchangeRate, Currency, Memo FROM Transactions "
                                "WHERE AccountTo = ? OR AccountFrom = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        q.bind(2, static_cast<int64_t>(accountID));
        int n = 0;
        while (q.executeStep()) {
            if ((++n & 1023) == 0 && stopped())
                return false;
            RawRow r;
            r.id = q.getColumn(0).getInt64();
            accountRows.insert(r.id);
            r.attachedTo = q.getColumn(1).getInt64();
            r.from = q.getColumn(2).getInt64();
            r.to = q.getColumn(3).getInt64();
            r.payee = q.getColumn(4).getInt64();
            r.key = dateKey(q.getColumn(5));
            r.date = readDay(q.getColumn(5));
            if (!inRange(r.date, from, to))
                continue;
            r.amount = q.getColumn(6).getDouble();
            r.rate = ModCurrency::readRate(q.getColumn(7));
            r.currency = Db::readText(q.getColumn(8));
            r.memo = Db::readText(q.getColumn(9));
            raw.push_back(std::move(r));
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

    std::sort(raw.begin(), raw.end(), [](const RawRow& a, const RawRow& b) {
        if (!(a.key == b.key))
            return a.key < b.key;
        return a.id < b.id;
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
            if (accountRows.contains(r.attachedTo))
                continue; // the first line stands for the whole transaction
        }
        out.push_back(std::move(row));
    }
    return true;
}

QString fieldText(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return s;
}

QString moneyText(double value) { return Formatters::formatmoney(ModDataDoers::cstb(value, false), false, false, QString()); }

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
