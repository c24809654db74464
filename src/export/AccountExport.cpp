#include "export/AccountExport.h"
#include "platform/DiskErrors.h"
#include <cerrno>

#include "model/AccountCurrencies.h"
#include "model/AccountInfo.h"
#include "model/AccountRowIDs.h"
#include "model/MoneyText.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/SplitSides.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "register/RegisterRows.h"

#include <QHash>
#include <QMutexLocker>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <sqlite3.h>

using Localization::localText;

namespace AccountExport {
namespace {

const char* bytesOf(sqlite3_stmt* st, int col) { return static_cast<const char*>(sqlite3_column_blob(st, col)); }

using Line = Rows::Line;

constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
constexpr qint64 DaySeconds = 86400;

// A day and time of day as seconds on one scale, so that comparing two compares their clock
// fields (no time zone).
qint64 clockSeconds(const QDate& day, int hour, int minute, int second)
{
    return day.toJulianDay() * DaySeconds + hour * 3600 + minute * 60 + second;
}

qint64 dayOf(qint64 clock)
{
    return clock >= 0 ? clock / DaySeconds : -((-clock + DaySeconds - 1) / DaySeconds);
}

QDateTime clockDate(qint64 clock)
{
    if (clock == NoDate)
        return QDateTime();
    const qint64 day = dayOf(clock);
    const int second = int(clock - day * DaySeconds);
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(second * 1000), Qt::UTC);
}

// DateCreated as SQLite orders it: NULL, then numbers, then texts (bytewise), then blobs.
// The stored text "yyyy-MM-dd HH:mm:ss" of a real date and time (nearly every row) orders as
// its day and time: such a line keeps no more. Any other value keeps its number, or its bytes
// in a pool, in a side table (Line::storedDate is its index there).
enum DateKind : quint8 { NoValue, Number, Text, Blob };
constexpr quint32 PlainDate = std::numeric_limits<quint32>::max();

struct StoredDate {
    double number = 0.0;
    quint32 offset = 0, length = 0;
};

class LineOrder {
public:
    LineOrder(const std::vector<StoredDate>& stored, const std::string& pool) : m_stored(stored), m_pool(pool) {}

    bool operator()(const Line& a, const Line& b) const
    {
        if (a.dateKind != b.dateKind)
            return a.dateKind < b.dateKind;
        if (a.dateKind == Number) {
            const double x = m_stored[a.storedDate].number, y = m_stored[b.storedDate].number;
            if (x != y)
                return x < y;
        } else if (a.dateKind >= Text) {
            if (a.storedDate == PlainDate && b.storedDate == PlainDate) {
                if (a.clock != b.clock)
                    return a.clock < b.clock;
            } else {
                char x[19], y[19];
                const std::string_view ta = bytes(a, x), tb = bytes(b, y);
                if (ta != tb)
                    return ta < tb;
            }
        }
        return a.id < b.id;
    }

private:
    // The stored bytes: from the pool, or written again from the day and time.
    std::string_view bytes(const Line& line, char (&plain)[19]) const
    {
        if (line.storedDate != PlainDate) {
            const StoredDate& d = m_stored[line.storedDate];
            return std::string_view(m_pool.data() + d.offset, d.length);
        }
        const qint64 day = dayOf(line.clock);
        const int second = int(line.clock - day * DaySeconds);
        int y = 0, m = 0, d = 0;
        QDate::fromJulianDay(day).getDate(&y, &m, &d);
        const auto put = [&plain](int at, int value, int width) {
            for (int i = width - 1; i >= 0; --i, value /= 10)
                plain[at + i] = char('0' + value % 10);
        };
        put(0, y, 4);
        put(5, m, 2);
        put(8, d, 2);
        put(11, second / 3600, 2);
        put(14, second / 60 % 60, 2);
        put(17, second % 60, 2);
        plain[4] = plain[7] = '-';
        plain[10] = ' ';
        plain[13] = plain[16] = ':';
        return std::string_view(plain, 19);
    }

    const std::vector<StoredDate>& m_stored;
    const std::string& m_pool;
};

// The stored date's day and time (see clockSeconds), without time-zone work: the stored text
// "yyyy-MM-dd HH:mm:ss" read in place, any other value through the general date reader (as
// Db::readDateFields reads it). NoDate when the value is no date. `plain`: the value was that
// stored text.
qint64 readClock(const char* t, int n, int type, bool& plain)
{
    plain = false;
    if (type != SQLITE_TEXT) // only a text reads as a date (Db::readDate)
        return NoDate;
    qint64 key = 0;
    if (type == SQLITE_TEXT && n == 19 && RegisterRows::storedDateKey(t, n, key)) {
        plain = true;
        const qint64 day = key / 1000000;
        const int time = int(key % 1000000);
        return clockSeconds(QDate(int(day / 10000), int(day / 100 % 100), int(day % 100)), time / 10000,
                            time / 100 % 100, time % 100);
    }
    const QDateTime parsed = Db::parseStoredDate(QString::fromUtf8(t, n));
    if (!parsed.isValid())
        return NoDate;
    const QTime time = parsed.time();
    return clockSeconds(parsed.date(), time.hour(), time.minute(), time.second());
}

// The window's bounds on the same scale: a row is in the range when its day and time lie
// within [from, to], compared by clock fields (a bound's milliseconds count: a row at 09:00:00
// is before a bound of 09:00:00.500).
qint64 lowerClock(const QDateTime& from)
{
    const QTime t = from.time();
    return clockSeconds(from.date(), t.hour(), t.minute(), t.second()) + (t.msec() > 0 ? 1 : 0);
}

qint64 upperClock(const QDateTime& to)
{
    const QTime t = to.time();
    return clockSeconds(to.date(), t.hour(), t.minute(), t.second());
}

// The currencies of an export's rows, as stored and as text, and whether a row of each keeps
// its amount in the account's currency. Most rows share one: the last is tried first. A row
// stored without a currency is in the one its accounts keep.
class Currencies {
public:
    struct Currency {
        std::string bytes;
        QString text;
        bool keepsAmount = false;
    };
    Currencies(const CurrencyRates::Snapshot& rates, const QString& target, AccountCurrencies& accounts)
        : m_rates(rates), m_target(target), m_accounts(accounts)
    {
    }

    const Currency& of(const char* bytes, size_t n, qint64 from, qint64 to)
    {
        if (n == 0) {
            if (m_pair < 0 || from != m_from || to != m_to) {
                const QByteArray own = m_accounts.ofRowWithout(from, to).toUtf8();
                m_pair = index(own.constData(), size_t(own.size()));
                m_from = from;
                m_to = to;
            }
            return m_known[size_t(m_pair)];
        }
        m_last = index(bytes, n);
        return m_known[size_t(m_last)];
    }

private:
    int index(const char* bytes, size_t n)
    {
        if (m_last < 0 || m_known[size_t(m_last)].bytes.compare(0, std::string::npos, bytes, n) != 0) {
            m_last = -1;
            for (size_t i = 0; i < m_known.size() && m_last < 0; ++i)
                if (m_known[i].bytes.compare(0, std::string::npos, bytes, n) == 0)
                    m_last = int(i);
            if (m_last < 0) {
                m_last = int(m_known.size());
                Currency& c = m_known.emplace_back();
                c.bytes.assign(bytes ? bytes : "", n);
                c.text = QString::fromUtf8(bytes, qsizetype(n));
                c.keepsAmount = m_rates.recordKeepsAmount(c.text, m_target);
            }
        }
        return m_last;
    }

    const CurrencyRates::Snapshot& m_rates;
    const QString m_target;
    AccountCurrencies& m_accounts;
    std::vector<Currency> m_known;
    int m_last = -1;
    // The last pair of accounts of a row stored without a currency, and its currency's index.
    qint64 m_from = 0, m_to = 0;
    int m_pair = -1;
};

} // namespace

bool readRows(qint64 accountID, const QDateTime& fromDate, const QDateTime& toDate,
              const CurrencyRates::Snapshot& currencies, Rows& out, const std::function<bool()>& stop)
{
    out = Rows();
    auto stopped = [&stop] { return stop && stop(); };
    SQLite::Database& db = Db::conn();
    sqlite3* handle = db.getHandle();

    // The account's own sign and currency, as valueForAccount reads them.
    const AccountInfo account(accountID);
    const qint64 type = account.accountTypeOrThrow();
    // Its figures are in the currency it keeps (the default one when it names none).
    const QString accountCurrency = AccountCurrencies::ofAccountCurrency(currencies, account.currencyID());
    AccountCurrencies accountCurrencies(currencies, &db);
    accountCurrencies.readAccounts();
    const int sign = (type == 3 || type == 4 || type == 8 || type == 9) ? -1 : 1;

    const bool bounded = fromDate.isValid() || toDate.isValid();
    const qint64 lowest = fromDate.isValid() ? lowerClock(fromDate) : std::numeric_limits<qint64>::min();
    const qint64 highest = toDate.isValid() ? upperClock(toDate) : std::numeric_limits<qint64>::max();

    // The IDs of the account's rows, then the rows by ID. Every ID is kept, whatever its date:
    // a further line is left out when its first line has the account on either side, that is
    // when the first line is a row of the account.
    std::vector<qint64> accountRows;
    if (!AccountRowIDs::read(handle, accountID, accountRows, stop))
        return false;
    std::vector<Line>& lines = out.m_lines;
    lines.reserve(accountRows.size());
    out.m_memos.reserve(accountRows.size() * 12);
    std::vector<StoredDate> storedDates;
    std::string datePool;
    // The first lines of transactions of several lines: their value still takes the further
    // lines that touch the account, on either side.
    struct FirstLine {
        qint64 id = 0;
        size_t line = 0;
        SplitSides::SharedAccount shared;
        bool anyLine = false;
        bool operator<(const FirstLine& other) const { return id < other.id; }
    };
    std::vector<FirstLine> firstLines;
    Currencies rowCurrencies(currencies, accountCurrency, accountCurrencies);
    // The IDs' list drives the read (CROSS JOIN keeps it outside): each row is looked up in the
    // list's order, without first copying the list into a temporary index as "ID IN (...)"
    // does.
    const AccountRowIDs::Statement rowsByID = AccountRowIDs::prepare(
        handle, "SELECT t.ID, t.TransactionAttachedTo, t.AccountFrom, t.AccountTo, t.Payee, t.DateCreated, "
                "t.Amount, t.ExchangeRate, t.Currency, t.Memo "
                "FROM json_each(?1) AS j CROSS JOIN Transactions AS t ON t.ID = j.value");
    const bool whole = AccountRowIDs::readByID(handle, rowsByID.get(), accountRows, [&](sqlite3_stmt* st) {
        const qint64 from = sqlite3_column_int64(st, 2);
        const qint64 to = sqlite3_column_int64(st, 3);
        if (from != accountID && to != accountID)
            return; // changed to other accounts since the IDs were read
        const qint64 attachedTo = sqlite3_column_int64(st, 1);
        if (attachedTo > 0 && std::binary_search(accountRows.begin(), accountRows.end(), attachedTo))
            return; // the first line stands for the whole transaction
        // The type first: reading a number's bytes turns it into text.
        const int dateType = sqlite3_column_type(st, 5);
        const double dateNumber =
            dateType == SQLITE_INTEGER || dateType == SQLITE_FLOAT ? sqlite3_column_double(st, 5) : 0.0;
        const char* date = bytesOf(st, 5);
        const int dateLength = sqlite3_column_bytes(st, 5);
        bool plainDate = false;
        const qint64 clock = readClock(date, dateLength, dateType, plainDate);
        if (bounded && (clock == NoDate || clock < lowest || clock > highest))
            return;
        Line& line = lines.emplace_back();
        line.dateKind = dateType == SQLITE_NULL   ? NoValue
                        : dateType == SQLITE_TEXT ? Text
                        : dateType == SQLITE_BLOB ? Blob
                                                  : Number;
        line.storedDate = PlainDate;
        if (line.dateKind != NoValue && !plainDate) {
            line.storedDate = quint32(storedDates.size());
            StoredDate& stored = storedDates.emplace_back();
            stored.number = dateNumber;
            stored.offset = quint32(datePool.size());
            stored.length = quint32(dateLength);
            if (dateLength > 0)
                datePool.append(date, size_t(dateLength));
        }
        line.id = sqlite3_column_int64(st, 0);
        line.clock = clock;
        line.payee = sqlite3_column_int64(st, 4);
        const bool toSide = to == accountID;
        // AccountFrom is tested second, so it decides when both sides are the account.
        line.otherAccount = from == accountID ? to : from;
        line.split = attachedTo != 0 && attachedTo != -2; // a line of a transaction of several lines
        const double amount = sqlite3_column_double(st, 6);
        const Currencies::Currency& currency =
            rowCurrencies.of(bytesOf(st, 8), size_t(sqlite3_column_bytes(st, 8)), from, to);
        const double a = currency.keepsAmount ? amount
                                              : currencies.recordAmountIn(amount, CurrencyRates::storedRate(st, 7),
                                                                                 currency.text, accountCurrency);
        line.value = toSide ? sign * a : -sign * a;
        if (attachedTo == -2)
            firstLines.push_back({line.id, lines.size() - 1, SplitSides::SharedAccount(to, from)});
        const char* memo = bytesOf(st, 9);
        line.memoLength = quint32(sqlite3_column_bytes(st, 9));
        line.memoOffset = quint32(out.m_memos.size());
        if (line.memoLength > 0)
            out.m_memos.append(memo, line.memoLength);
    }, stop);
    if (!whole)
        return false;

    // The further lines of those first lines, over the TransactionAttachedTo index: each
    // transaction's lines in the index's order, each added to its first line's value with the
    // side it holds the account on (a line that does not touch the account adds nothing). The
    // account every line shares reads the transaction as one split row, as
    // TransactionInfo::valueForAccount does.
    if (!firstLines.empty()) {
        std::sort(firstLines.begin(), firstLines.end());
        std::vector<qint64> ids;
        ids.reserve(firstLines.size());
        for (const FirstLine& f : firstLines)
            ids.push_back(f.id);
        const AccountRowIDs::Statement linesOf = AccountRowIDs::prepare(
            handle, "SELECT l.TransactionAttachedTo, l.Amount, l.AccountTo, l.AccountFrom, l.Currency, l.ExchangeRate "
                    "FROM json_each(?1) AS j CROSS JOIN Transactions AS l ON l.TransactionAttachedTo = j.value");
        const bool allLines = AccountRowIDs::readByID(handle, linesOf.get(), ids, [&](sqlite3_stmt* st) {
            const qint64 owner = sqlite3_column_int64(st, 0);
            const auto it = std::lower_bound(ids.begin(), ids.end(), owner);
            if (it == ids.end() || *it != owner)
                return;
            FirstLine& first = firstLines[size_t(it - ids.begin())];
            const qint64 to = sqlite3_column_int64(st, 2), from = sqlite3_column_int64(st, 3);
            first.shared.addLine(to, from);
            first.anyLine = true;
            const int side = SplitSides::sideOf(accountID, to, from);
            if (side == 0)
                return;
            lines[first.line].value +=
                side * sign
                * currencies.recordAmountIn(sqlite3_column_double(st, 1), CurrencyRates::storedRate(st, 5),
                                            rowCurrencies.of(bytesOf(st, 4), size_t(sqlite3_column_bytes(st, 4)), from, to).text,
                                            accountCurrency);
        }, stop);
        if (!allLines)
            return false;
        for (const FirstLine& first : firstLines)
            if (first.anyLine && first.shared.account() == accountID)
                lines[first.line].split = true;
    }

    // Names, once per export.
    {
        SQLite::Statement q(db, "SELECT ID, Name FROM Accounts");
        while (q.executeStep())
            out.m_accounts.insert(q.getColumn(0).getInt64(), Db::readText(q.getColumn(1)));
    }
    out.m_payees = PayeeInfo::allNames(db);
    out.m_split = localText(QStringLiteral("- split -"));
    if (stopped())
        return false;

    std::sort(lines.begin(), lines.end(), LineOrder(storedDates, datePool));
    return true;
}

Row Rows::row(size_t index) const
{
    const Line& line = m_lines.at(index);
    Row r;
    r.id = line.id;
    r.date = clockDate(line.clock);
    r.payee = m_payees.value(line.payee);
    r.otherSide = line.split ? m_split : m_accounts.value(line.otherAccount);
    r.value = line.value;
    r.memo = QString::fromUtf8(m_memos.data() + line.memoOffset, qsizetype(line.memoLength));
    return r;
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

QString moneyText(double value) { return MoneyText().text(value); }

namespace {

// Appends fieldText of the stored text `bytes` as UTF-8: plain ASCII is copied as it stands
// (its breaks made blanks), any other text goes through QString as every text does.
void appendField(QByteArray& out, const char* bytes, qsizetype n)
{
    const qsizetype start = out.size();
    out.resize(start + n);
    char* w = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            out.resize(start);
            out += fieldText(QString::fromUtf8(bytes, n)).toUtf8();
            return;
        }
        w[i] = (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
}

// The field texts of names as UTF-8, made once per name.
class NameFields {
public:
    explicit NameFields(const QHash<qint64, QString>& names) : m_names(names) {}
    const QByteArray& of(qint64 id)
    {
        if (id == m_lastID && m_last)
            return *m_last;
        auto it = m_fields.find(id);
        if (it == m_fields.end())
            it = m_fields.insert(id, fieldText(m_names.value(id)).toUtf8());
        m_lastID = id;
        m_last = &*it;
        return *m_last;
    }

private:
    const QHash<qint64, QString>& m_names;
    QHash<qint64, QByteArray> m_fields;
    qint64 m_lastID = 0;
    const QByteArray* m_last = nullptr;
};

} // namespace

bool produceText(const Rows& rows, QByteArray& text, qsizetype chunk, const std::function<bool(QByteArray&)>& spill)
{
    const char tab = '\t', cr = '\r';
    const MoneyText money;
    NameFields payees(rows.m_payees), accounts(rows.m_accounts);
    const QByteArray split = fieldText(rows.m_split).toUtf8();
    const QChar t = u'\t';
    text += (localText(QStringLiteral("Date")) + t + localText(QStringLiteral("Payee")) + t
             + localText(QStringLiteral("Account")) + t + localText(QStringLiteral("Amount")) + t
             + localText(QStringLiteral("Memo")))
                .toUtf8();
    text += cr;
    double total = 0.0;
    qint64 lastDay = 0;
    QByteArray lastDayText;
    bool anyDay = false;
    for (const Line& line : rows.m_lines) {
        const qint64 day = line.clock == NoDate ? NoDate : dayOf(line.clock);
        if (!anyDay || day != lastDay) {
            anyDay = true;
            lastDay = day;
            lastDayText = ValueText::formatDate(day == NoDate ? QDate() : QDate::fromJulianDay(day)).toUtf8();
        }
        text += lastDayText;
        text += tab;
        text += payees.of(line.payee);
        text += tab;
        text += line.split ? split : accounts.of(line.otherAccount);
        text += tab;
        money.appendUtf8(line.value, text);
        text += tab;
        appendField(text, rows.m_memos.data() + line.memoOffset, qsizetype(line.memoLength));
        text += cr;
        total += line.value;
        if (text.size() >= chunk && !spill(text))
            return false;
    }
    text += cr;
    text += tab;
    text += tab;
    text += localText(QStringLiteral("Total")).toUtf8();
    text += tab;
    money.appendUtf8(total, text);
    return spill(text);
}

QByteArray buildText(const Rows& rows)
{
    // The usual line: a date, two names, an amount and a memo of a few words; longer texts
    // grow the buffer.
    QByteArray text;
    text.reserve(qsizetype(rows.memoBytes() + rows.size() * 64 + 256));
    produceText(rows, text, std::numeric_limits<qsizetype>::max(), [](QByteArray&) { return true; });
    return text;
}

bool writeFile(const QString& path, const Rows& rows, QString& error, const std::function<bool()>& stop,
               qsizetype chunk)
{
    // The text goes out in pieces: the whole text is never held at once.
    error.clear();
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        error = DiskErrors::writeFailure(path, chunk, file.errorString());
        return false;
    }
    qint64 written = 0;
    bool failed = false;
    QByteArray buffer;
    buffer.reserve(chunk + 4096);
    const bool whole = produceText(rows, buffer, chunk, [&](QByteArray& piece) {
        if (stop && stop())
            return false;
        if (file.write(piece) != piece.size()) {
            failed = true;
            return false;
        }
        written += piece.size();
        piece.resize(0); // keeps its room
        return true;
    });
    if (!whole) {
        if (failed)
            error = DiskErrors::writeFailure(path, written + chunk, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = DiskErrors::writeFailure(path, written, file.errorString());
        return false;
    }
    return true;
}

} // namespace AccountExport

AccountExportJob::AccountExportJob(QObject* parent) : WorkerThread(parent) {}

AccountExportJob::~AccountExportJob() { release(); }

AccountExportJob::Result AccountExportJob::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

void AccountExportJob::work()
{
    Result r;
    const auto stop = [this] { return stopRequested(); };
    try {
        AccountExport::Rows rows;
        QString error;
        if (!AccountExport::readRows(accountID, from, to, m_currencies, rows, stop)) {
            r.outcome = Outcome::Cancelled;
        } else if (!AccountExport::writeFile(path, rows, error, stop)) {
            r.outcome = error.isEmpty() ? Outcome::Cancelled : Outcome::FileError;
            r.message = error;
        } else {
            r.outcome = Outcome::Written;
            r.rows = static_cast<qint64>(rows.size());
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
