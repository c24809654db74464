#include "model/FiscalYearSplit.h"

#include "model/AccountCurrencies.h"
#include "model/AccountInfo.h"
#include "model/AccountRowIDs.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalDates.h"
#include "model/RecordChanges.h"
#include "model/StoredDates.h"
#include "model/YearStartMarks.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "platform/LocalDays.h"

#include <QHash>
#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace FiscalYearSplit {

namespace {

const QString kRowSep = QStringLiteral("<rowsep>");
const QString kColSep = QStringLiteral("<colSep>");

FiscalDates::YearStartDay readStart() { return FiscalDates::readYearStartSetting("FiscalYearStartDate"); }

void setSelectedYear(qint64 year) { std::atomic_ref<qint64>(selectedFiscalYear).store(year); }
qint64 selectedYear() { return std::atomic_ref<qint64>(selectedFiscalYear).load(); }

// Fiscal-year numbers of calendar days, for one start day; cached per calendar year.
class YearNumberer {
public:
    explicit YearNumberer(const FiscalDates::YearStartDay& start) : m_start(start) {}

    qint64 of(int y, int m, int d)
    {
        auto it = m_years.find(y);
        if (it == m_years.end()) {
            PerYear p;
            const QDate s = FiscalDates::dateRollingOver(y, m_start.month, m_start.day);
            // s lies in year y, or in January of y + 1 at the latest (a start of December 32 cannot be stored)
            p.startKey = s.year() == y ? s.month() * 100 + s.day() : 1300;
            p.fromStart = fiscalYearOf(s, m_start.month, m_start.day);
            p.beforeStart = fiscalYearOf(s.addDays(-1), m_start.month, m_start.day);
            it = m_years.insert(y, p);
        }
        return (m * 100 + d >= it->startKey) ? it->fromStart : it->beforeStart;
    }

private:
    struct PerYear {
        int startKey = 0;
        qint64 fromStart = 0;
        qint64 beforeStart = 0;
    };
    FiscalDates::YearStartDay m_start;
    QHash<int, PerYear> m_years;
};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The calendar day of a stored DateCreated, as Db::readDate reads it; false when none.
bool storedDay(const SQLite::Column& c, int& y, int& m, int& d)
{
    if (!c.isText())
        return false;
    return Db::storedDayOf(static_cast<const char*>(c.getBlob()), size_t(c.getBytes()), y, m, d);
}

// The same for column `col` of a stepped statement, read without converting the value (the
// caller may read it again as it is stored). Only a text reads: no number, no bytes.
bool storedDay(sqlite3_stmt* st, int col, int& y, int& m, int& d)
{
    if (sqlite3_column_type(st, col) != SQLITE_TEXT)
        return false;
    const char* p = static_cast<const char*>(sqlite3_column_blob(st, col));
    return Db::storedDayOf(p, size_t(sqlite3_column_bytes(st, col)), y, m, d);
}

// Collects, during a pass over the transactions, the rows whose FiscalYear is missing or is
// not the fiscal year of their date.
class RowYearFinder {
public:
    RowYearFinder(RowYears& out, const FiscalDates::YearStartDay& start) : m_out(out), m_numberer(start)
    {
        m_out.startMonth = start.month;
        m_out.startDay = start.day;
    }

    // The year row `st` counts in: that of its date, or the one stored in `yearColumn` when
    // the date does not read. Column 0 holds the row's ID, `dateColumn` its DateCreated.
    qint64 yearOf(sqlite3_stmt* st, int dateColumn, int yearColumn)
    {
        const qint64 year = yearOfRow(st, dateColumn, yearColumn);
        if (year != 0 && !m_out.years.contains(year) && StoredDates::reads(st, dateColumn))
            m_out.years.append(year);
        return year;
    }
    // The pass reads again from the start.
    void restart()
    {
        m_out.rows.clear();
        m_out.dates.clear();
        m_out.years.clear();
    }

private:
    qint64 yearOfRow(sqlite3_stmt* st, int dateColumn, int yearColumn)
    {
        const bool storedAsNumber = sqlite3_column_type(st, yearColumn) == SQLITE_INTEGER;
        const qint64 stored = sqlite3_column_int64(st, yearColumn);
        int y, m, d;
        if (!storedDay(st, dateColumn, y, m, d))
            return stored;
        const qint64 year = m_numberer.of(y, m, d);
        if (year == stored && storedAsNumber)
            return year;
        RowYears::Row row;
        row.id = sqlite3_column_int64(st, 0);
        row.year = year;
        row.storage = sqlite3_column_type(st, dateColumn);
        if (row.storage == SQLITE_INTEGER) {
            row.integer = sqlite3_column_int64(st, dateColumn);
        } else if (row.storage == SQLITE_FLOAT) {
            row.real = sqlite3_column_double(st, dateColumn);
        } else {
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, dateColumn));
            row.length = quint32(sqlite3_column_bytes(st, dateColumn));
            row.offset = quint32(m_out.dates.size());
            if (p)
                m_out.dates.append(p, row.length);
        }
        m_out.rows.push_back(row);
        return year;
    }

    RowYears& m_out;
    YearNumberer m_numberer;
};

// An upper bound of the number of transactions, read without a scan (for reserving memory).
qint64 rowCountHint()
{
    SQLite::Statement q(Db::conn(), "SELECT MAX(ID) FROM Transactions");
    if (!q.executeStep())
        return 0;
    const qint64 maxID = q.getColumn(0).getInt64();
    return std::clamp<qint64>(maxID, 0, 16 * 1024 * 1024);
}

// ---- the steps, each throwing on failure (the caller's group rolls back) -----------------

void putYears()
{
    YearNumberer numberer(readStart());
    std::vector<std::pair<qint64, qint64>> numbers; // ID, fiscal year
    numbers.reserve(size_t(rowCountHint()));
    {
        SQLite::Statement q(Db::conn(), "SELECT ID, DateCreated FROM Transactions");
        while (q.executeStep()) {
            int y, m, d;
            if (!storedDay(q.getColumn(1), y, m, d))
                continue; // no date: the row keeps its FiscalYear
            numbers.emplace_back(q.getColumn(0).getInt64(), numberer.of(y, m, d));
        }
    }
    // Rows whose number does not change are not written again.
    SQLite::Statement up(Db::conn(), "UPDATE Transactions SET FiscalYear = ?1 WHERE ID = ?2 AND FiscalYear IS NOT ?1");
    for (const auto& [id, year] : numbers) {
        up.bind(1, static_cast<int64_t>(year));
        up.bind(2, static_cast<int64_t>(id));
        up.exec();
        up.reset();
    }
}

// Rebuilds FiscalYears; returns the current fiscal year.
qint64 rebuildYearTable()
{
    QVector<qint64> years;
    {
        // The years of the rows whose date reads; a row without one (its year 0 or missing)
        // belongs to no year. The date is looked at once per year not yet found.
        SQLite::Statement q(Db::conn(), "SELECT FiscalYear, DateCreated FROM Transactions "
                                        "WHERE FiscalYear IS NOT NULL AND FiscalYear != 0");
        while (q.executeStep()) {
            const qint64 y = q.getColumn(0).getInt64();
            if (y != 0 && !years.contains(y) && StoredDates::Window().holds(q.getColumn(1)))
                years.append(y);
        }
    }
    const FiscalDates::YearStartDay start = readStart();
    const qint64 current = fiscalYearOf(Clock::instance().today(), start.month, start.day);
    if (!years.contains(current))
        years.append(current);
    std::sort(years.begin(), years.end());

    Db::conn().exec("DELETE FROM FiscalYears WHERE 1");
    SQLite::Statement ins(Db::conn(), "INSERT INTO FiscalYears (YearNumber) VALUES (?)");
    for (qint64 y : years) {
        ins.bind(1, static_cast<int64_t>(y));
        ins.exec();
        ins.reset();
    }
    return current;
}


// One balance-carrying account during the pass.
struct AccountPass {
    qint64 id = 0;
    int sign = 1;
    double total = 0.0;
    QString target;       // the account's currency ID (the rows are converted into it)
    QString targetOrDefault;
    bool hasStart = false;
    std::string startText; // "yyyy-MM-dd": rows dated before it are not counted
    qint64 startKey = 0;   // its packed key
    std::optional<YearOpenings> openings;
};

// One transaction row that touches at least one balance-carrying account.
struct PassRow {
    qint64 id = 0;
    qint64 fiscalYear = 0;
    double amount = 0.0;
    double rate = 0.0;
    // DateCreated: for the stored forms "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd" a number that
    // sorts as the text does; for any other text (or BLOB) its place in the text pool; for a
    // date stored as a number the bits of its double value.
    qint64 dateKey = 0;
    uint32_t dateLength = 0;
    uint8_t dateKind = 0;    // DateNull, DatePacked, DatePooled, DateNumber, DateBlob
    int32_t currency = 0;    // index into the currency pool
    int32_t toIndex = -1;    // account indexes (-1: not a balance-carrying account)
    int32_t fromIndex = -1;
};

enum : uint8_t { DateNull = 0, DatePacked = 1, DatePooled = 2, DateNumber = 3, DateBlob = 4 };

// The storage classes in the order SQLite sorts them: NULL, numbers, texts, BLOBs.
int storageRank(uint8_t kind)
{
    switch (kind) {
    case DateNull: return 0;
    case DateNumber: return 1;
    case DateBlob: return 3;
    default: return 2;
    }
}


// `only`, when given, names the accounts to compute (of any type); without it every account
// that is neither income nor expense is computed.
YearStartBalanceSet computeAllBalances(const std::function<bool()>& stop, const QSet<qint64>* only = nullptr,
                                       RowYearRule rule = RowYearRule::AsStored)
{
    YearStartBalanceSet result;
    std::optional<RowYearFinder> rowYears;
    if (rule == RowYearRule::OfDates)
        rowYears.emplace(result.rowYears, readStart());
    const QVector<qint64> years = listFiscalYears(true);

    // The accounts and what their balance starts from.
    std::vector<AccountPass> accounts;
    QHash<qint64, int> indexOf;
    {
        SQLite::Statement q(Db::conn(), only ? "SELECT ID, Type, StartingBalance, StartDate, Currency FROM Accounts"
                                             : "SELECT ID, Type, StartingBalance, StartDate, Currency FROM Accounts "
                                               "WHERE Type != '3' AND Type != '4'");
        while (q.executeStep()) {
            AccountPass a;
            a.id = q.getColumn(0).getInt64();
            if (only && !only->contains(a.id))
                continue;
            const qint64 type = q.getColumn(1).getInt64();
            a.sign = AccountInfo::balanceSign(type);
            a.total = q.getColumn(2).getDouble();
            // Income and expense balances have no window: every row counts.
            const QDateTime start = type == 3 || type == 4 ? QDateTime() : Db::readDate(q.getColumn(3));
            if (start.isValid()) {
                a.hasStart = true;
                a.startText = start.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
                a.startKey = packedDateKey(a.startText.data(), a.startText.size());
            }
            a.target = Db::readText(q.getColumn(4));
            a.openings.emplace(years);
            if (!indexOf.contains(a.id)) {
                indexOf.insert(a.id, int(accounts.size()));
                accounts.push_back(std::move(a));
            }
        }
    }
    if (accounts.empty())
        return result;

    // Each balance is in the currency its account keeps (the default one when it names none);
    // a row stored without a currency is in the one its accounts keep.
    const CurrencyRates::Snapshot rates;
    for (AccountPass& a : accounts)
        a.target = a.targetOrDefault = AccountCurrencies::ofAccountCurrency(rates, a.target);
    AccountCurrencies accountCurrencies(rates);
    accountCurrencies.readAccounts();

    // Every row of those accounts, read once and unsorted: a large pass, in its turn.
    const Memory::LargePass turn(size_t(rowCountHint()), stop);
    if (stop && stop()) {
        result.stopped = true;
        return result;
    }
    std::vector<PassRow> rows;
    std::string datePool;
    std::vector<std::string> currencyBytes;
    QVector<QString> currencyIDs;
    // By account index: the rows left out of every figure because their date does not read.
    std::vector<qint64> unreadable(accounts.size(), 0);
    {
        rows.reserve(size_t(rowCountHint()));
        // Account IDs are small numbers: a flat table finds a row's accounts without hashing.
        qint64 maxID = 0;
        for (const AccountPass& a : accounts)
            maxID = std::max(maxID, a.id);
        std::vector<int> flatIndex;
        if (maxID < (qint64(1) << 22)) {
            flatIndex.assign(size_t(maxID) + 1, -1);
            for (size_t k = 0; k < accounts.size(); ++k)
                if (accounts[k].id >= 0)
                    flatIndex[size_t(accounts[k].id)] = int(k);
        }
        auto accountIndex = [&](qint64 id) {
            if (flatIndex.empty())
                return indexOf.value(id, -1);
            return id >= 0 && id < qint64(flatIndex.size()) ? flatIndex[size_t(id)] : -1;
        };
        // The rows are read over a connection of the pass's own: a pass over a million rows
        // would hold the shared connection, row by row, for a second and more, and on a busy
        // machine the user-interface thread's short statements could wait that long for their
        // turn. What it reads is what the file holds committed. It steps aside while a group of
        // writes of this program commits and then goes on (or reads again from the start when a
        // row it had passed was written); the callers store its figures only when nothing was
        // written meanwhile. Inside a group of writes, and for a file in memory, the rows come
        // through the shared connection.
        Db::OwnReader reader(Db::OwnReader::sharedFilePath(), stop, Db::WorkerBusyWaitMs);
        // It goes on a few milliseconds after the write it stepped aside for.
        reader.setPauses(30, 2);
        const AccountRowIDs::Statement statement = AccountRowIDs::prepare(
            reader.handle(), "SELECT ID, AccountTo, AccountFrom, Amount, DateCreated, Currency, ExchangeRate, FiscalYear "
                             "FROM Transactions WHERE ID > ?1 ORDER BY ID");
        int lastCurrency = -1;
        // The index of a currency's stored bytes in the pool, added when new.
        const auto poolIndex = [&](const char* cp, size_t cn) {
            for (size_t k = 0; k < currencyBytes.size(); ++k)
                if (currencyBytes[k].size() == cn && std::memcmp(currencyBytes[k].data(), cp, cn) == 0)
                    return int(k);
            currencyBytes.emplace_back(cp, cn);
            currencyIDs.append(QString::fromUtf8(cp, qsizetype(cn)));
            return int(currencyBytes.size()) - 1;
        };
        // The last pair of accounts of a row stored without a currency, and its currency.
        qint64 lastFrom = 0, lastTo = 0;
        bool lastPairKnown = false;
        QByteArray lastPairBytes;
        int lastPairIndex = -1;
        const bool whole = reader.readInIDOrder(
            statement.get(), "Transactions",
            [&](sqlite3_stmt* st) {
                // Every row gets the year of its date, also one of no account computed here.
                const qint64 fiscalYear = rowYears ? rowYears->yearOf(st, 4, 7) : sqlite3_column_int64(st, 7);
                const int ti = accountIndex(sqlite3_column_int64(st, 1));
                const int fi = accountIndex(sqlite3_column_int64(st, 2));
                if (ti < 0 && fi < 0)
                    return;
                if (!StoredDates::reads(st, 4)) { // counted in no balance (StoredDates)
                    if (ti >= 0)
                        ++unreadable[size_t(ti)];
                    if (fi >= 0 && fi != ti)
                        ++unreadable[size_t(fi)];
                    return;
                }
                PassRow r;
                r.id = sqlite3_column_int64(st, 0);
                r.toIndex = ti;
                r.fromIndex = fi;
                r.amount = sqlite3_column_double(st, 3);
                const int dateType = sqlite3_column_type(st, 4);
                if (dateType == SQLITE_INTEGER || dateType == SQLITE_FLOAT) {
                    // Numbers sort by value, before every text, as the balance routine sorts them.
                    r.dateKind = DateNumber;
                    r.dateKey = std::bit_cast<qint64>(sqlite3_column_double(st, 4));
                } else if (dateType != SQLITE_NULL) {
                    const bool blob = dateType == SQLITE_BLOB;
                    const char* p = blob ? static_cast<const char*>(sqlite3_column_blob(st, 4))
                                         : reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
                    const size_t n = size_t(sqlite3_column_bytes(st, 4));
                    const qint64 key = blob ? -1 : packedDateKey(p, n);
                    if (key >= 0) {
                        r.dateKind = DatePacked;
                        r.dateKey = key;
                    } else {
                        r.dateKind = blob ? DateBlob : DatePooled;
                        r.dateKey = qint64(datePool.size());
                        r.dateLength = uint32_t(n);
                        if (p && n > 0)
                            datePool.append(p, n);
                    }
                }
                const bool noCurrency = sqlite3_column_type(st, 5) == SQLITE_NULL;
                const char* cp = noCurrency ? "" : static_cast<const char*>(sqlite3_column_blob(st, 5));
                const size_t cn = noCurrency ? 0 : size_t(sqlite3_column_bytes(st, 5));
                if (!cp)
                    cp = "";
                if (cn == 0) {
                    // Stored without a currency: the one its accounts keep.
                    const qint64 from = sqlite3_column_int64(st, 2), to = sqlite3_column_int64(st, 1);
                    if (!lastPairKnown || from != lastFrom || to != lastTo) {
                        lastPairBytes = accountCurrencies.ofRowWithout(from, to).toUtf8();
                        lastFrom = from;
                        lastTo = to;
                        lastPairKnown = true;
                        lastPairIndex = -1;
                    }
                    if (lastPairIndex >= 0) {
                        r.currency = lastPairIndex;
                    } else {
                        r.currency = lastPairIndex = poolIndex(lastPairBytes.constData(), size_t(lastPairBytes.size()));
                    }
                } else if (lastCurrency >= 0 && currencyBytes[size_t(lastCurrency)].size() == cn
                           && std::memcmp(currencyBytes[size_t(lastCurrency)].data(), cp, cn) == 0) {
                    r.currency = lastCurrency;
                } else {
                    r.currency = lastCurrency = poolIndex(cp, cn);
                }
                r.rate = CurrencyRates::storedRate(st, 6);
                r.fiscalYear = fiscalYear;
                rows.push_back(r);
            },
            [&] {
                rows.clear();
                datePool.clear();
                if (rowYears)
                    rowYears->restart();
                std::fill(unreadable.begin(), unreadable.end(), 0);
            });
        if (!whole) {
            result.stopped = true;
            return result;
        }
    }
    for (size_t k = 0; k < accounts.size(); ++k)
        StoredDates::noteLeftOut(accounts[k].id, unreadable[k]);

    // Date order as ORDER BY DateCreated, ID in the balance routine: NULL dates first, then
    // numbers by value, then texts by their bytes, then BLOBs by their bytes; then ID. The
    // rows are sorted through small keys held side by side: a stored date text (nearly every
    // row) or a number compares as one integer, other texts by their bytes.
    struct OrderKey {
        uint64_t key;   // packed date, or a number's value as bits that sort as the value does
        qint64 id;
        uint32_t index; // into rows
        uint8_t rank;   // storage class
        bool byText;    // a text or BLOB compared by its bytes
    };
    std::vector<OrderKey> order(rows.size());
    for (uint32_t k = 0; k < order.size(); ++k) {
        const PassRow& r = rows[k];
        OrderKey& o = order[k];
        o.index = k;
        o.id = r.id;
        o.rank = uint8_t(storageRank(r.dateKind));
        o.byText = o.rank >= 2 && r.dateKind != DatePacked;
        if (r.dateKind == DatePacked) {
            o.key = uint64_t(r.dateKey);
        } else if (r.dateKind == DateNumber) {
            double v = std::bit_cast<double>(r.dateKey);
            if (v == 0)
                v = 0; // -0 and 0 are the same value
            const uint64_t bits = std::bit_cast<uint64_t>(v);
            o.key = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
        } else {
            o.key = 0;
        }
    }
    const char* pool = datePool.data();
    auto textOf = [pool](const PassRow& r, char* buf, const char*& p) -> size_t {
        if (r.dateKind == DatePacked) {
            p = buf;
            return unpackDateKey(r.dateKey, buf);
        }
        p = pool + r.dateKey;
        return r.dateLength;
    };
    auto compareText = [](const char* a, size_t an, const char* b, size_t bn) {
        const int c = std::memcmp(a, b, std::min(an, bn));
        if (c != 0)
            return c;
        return an < bn ? -1 : (an > bn ? 1 : 0);
    };
    std::sort(order.begin(), order.end(), [&](const OrderKey& a, const OrderKey& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.byText || b.byText) {
            char ba[24], bb[24];
            const char *pa, *pb;
            const size_t na = textOf(rows[a.index], ba, pa), nb = textOf(rows[b.index], bb, pb);
            const int c = compareText(pa, na, pb, nb);
            if (c != 0)
                return c < 0;
        } else if (a.key != b.key) {
            return a.key < b.key;
        }
        return a.id < b.id;
    });

    // Whether a row's currency needs converting into an account's currency (most do not).
    const int accountCount = int(accounts.size());
    std::vector<signed char> sameCurrency(size_t(currencyIDs.size()) * size_t(accountCount), -1);
    auto amountFor = [&](const PassRow& r, int ai) {
        AccountPass& a = accounts[size_t(ai)];
        signed char& same = sameCurrency[size_t(r.currency) * size_t(accountCount) + size_t(ai)];
        if (same < 0) {
            const QString& c = currencyIDs[r.currency];
            same = (!a.targetOrDefault.isEmpty() && c.compare(a.targetOrDefault, Qt::CaseInsensitive) == 0) ? 1 : 0;
        }
        if (same)
            return r.amount;
        return rates.recordAmountIn(r.amount, r.rate, currencyIDs[r.currency], a.target);
    };
    auto inWindow = [&](const PassRow& r, const AccountPass& a) {
        if (!a.hasStart)
            return true;
        // DateCreated >= the start text: NULL is never inside, numbers compare below any
        // text and BLOBs above it.
        if (r.dateKind == DateNull || r.dateKind == DateNumber)
            return false;
        if (r.dateKind == DateBlob)
            return true;
        if (r.dateKind == DatePacked && a.startKey >= 0)
            return r.dateKey >= a.startKey;
        char buf[24];
        const char* p;
        const size_t n = textOf(r, buf, p);
        return compareText(p, n, a.startText.data(), a.startText.size()) >= 0;
    };
    auto apply = [&](const PassRow& r, int ai, bool moneyIn) {
        AccountPass& a = accounts[size_t(ai)];
        if (!inWindow(r, a))
            return;
        a.openings->beforeRow(r.fiscalYear, a.total);
        const double amount = amountFor(r, ai);
        if (moneyIn)
            a.total += a.sign * amount;
        else
            a.total -= a.sign * amount;
    };
    for (const OrderKey& o : order) {
        const PassRow& r = rows[o.index];
        if (r.toIndex >= 0)
            apply(r, r.toIndex, true);
        if (r.fromIndex >= 0 && r.fromIndex != r.toIndex)
            apply(r, r.fromIndex, false);
    }
    rows.clear();
    rows.shrink_to_fit();
    datePool.clear();
    datePool.shrink_to_fit();

    if (stop && stop()) {
        result.stopped = true;
        return result;
    }
    result.accounts.reserve(accounts.size());
    for (AccountPass& a : accounts)
        result.accounts.push_back({a.id, a.openings->finish(a.total), a.total});
    return result;
}

void grabAllBalances() { storeYearStartBalances(computeAllBalances({})); }

} // namespace

qint64 packedDateKey(const char* p, size_t n)
{
    if (n != 19 && n != 10)
        return -1;
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    qint64 v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (pattern[i] == 'd') {
            if (!isDigit(p[i]))
                return -1;
            v = v * 10 + (p[i] - '0');
        } else if (p[i] != pattern[i]) {
            return -1;
        }
    }
    if (n == 10)
        v *= 1000000; // a bare date sorts before every time of that day
    return v * 2 + (n == 19 ? 1 : 0);
}

size_t unpackDateKey(qint64 key, char* out)
{
    const bool withTime = key & 1;
    qint64 v = key / 2;
    char digitsBuf[14];
    for (int i = 13; i >= 0; --i) {
        digitsBuf[i] = char('0' + v % 10);
        v /= 10;
    }
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    const size_t n = withTime ? 19 : 10;
    int k = 0;
    for (size_t i = 0; i < n; ++i)
        out[i] = pattern[i] == 'd' ? digitsBuf[k++] : pattern[i];
    return n;
}

// ---- fiscal-year arithmetic ----------------------------------------------------------------

qint64 fiscalYearOf(const QDate& day, int startMonth, int startDay)
{
    if (!day.isValid())
        return 0;
    const int y = day.year();
    const QDate startThisYear = FiscalDates::dateRollingOver(y, startMonth, startDay);
    const int startYear = day >= startThisYear ? y : y - 1;
    const QDate next = FiscalDates::dateRollingOver(startYear + 1, startMonth, startDay);
    return next.addDays(-1).year();
}

void fiscalYearDays(qint64 year, int startMonth, int startDay, QDate& first, QDate& last)
{
    // The last day of year N is the day before the first start day after January 1 of N.
    auto lastDayOf = [&](int n) {
        QDate s = FiscalDates::dateRollingOver(n, startMonth, startDay);
        if (s <= QDate(n, 1, 1))
            s = FiscalDates::dateRollingOver(n + 1, startMonth, startDay);
        return s.addDays(-1);
    };
    last = lastDayOf(int(year));
    first = lastDayOf(int(year) - 1).addDays(1);
}

qint64 fiscalYearForDate(const QDate& date)
{
    if (!date.isValid())
        return 0;
    const FiscalDates::YearStartDay start = readStart();
    return fiscalYearOf(date, start.month, start.day);
}

qint64 fiscalYearForDate(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    return fiscalYearForDate(date.date());
}

void fiscalYearDateRange(qint64 year, QDateTime& startDate, QDateTime& endDate)
{
    const FiscalDates::YearStartDay start = readStart();
    QDate first, last;
    fiscalYearDays(year, start.month, start.day, first, last);
    startDate = LocalDays::start(first);
    endDate = LocalDays::end(last);
}

// ---- renumbering ---------------------------------------------------------------------------

bool assignFiscalYears(bool report)
{
    return Db::runWrite(putYears, report);
}

bool updateAllYearStartBalances(bool report)
{
    return Db::runWrite(grabAllBalances, report);
}

YearStartBalanceSet computeAllYearStartBalances(const std::function<bool()>& stop)
{
    return computeAllBalances(stop);
}

YearStartBalanceSet computeYearStartBalances(const QVector<qint64>& accountIDs,
                                                       const std::function<bool()>& stop, RowYearRule rule)
{
    const QSet<qint64> only(accountIDs.cbegin(), accountIDs.cend());
    return computeAllBalances(stop, &only, rule);
}

bool storeRowYears(const RowYears& rows)
{
    if (rows.isEmpty())
        return true;
    const FiscalDates::YearStartDay start = readStart();
    if (start.month != rows.startMonth || start.day != rows.startDay)
        return false;
    SQLite::Statement up(Db::conn(), "UPDATE Transactions SET FiscalYear = ?1 WHERE ID = ?2 AND DateCreated IS ?3");
    for (const RowYears::Row& row : rows.rows) {
        up.bind(1, static_cast<int64_t>(row.year));
        up.bind(2, static_cast<int64_t>(row.id));
        const char* bytes = rows.dates.data() + row.offset;
        switch (row.storage) {
        case SQLITE_INTEGER: up.bind(3, static_cast<int64_t>(row.integer)); break;
        case SQLITE_FLOAT: up.bind(3, row.real); break;
        case SQLITE_BLOB: up.bind(3, static_cast<const void*>(bytes), int(row.length)); break;
        default: up.bind(3, std::string(bytes, row.length)); break;
        }
        up.exec();
        up.reset();
    }
    return true;
}

int storeYearStartBalances(const YearStartBalanceSet& set)
{
    SQLite::Statement up(Db::conn(), "UPDATE Accounts SET YearStartBalances = ?, CurrentBalance = ? WHERE ID = ?");
    int changed = 0;
    for (const YearStartBalanceSet::Account& a : set.accounts) {
        Db::bindText(up, 1, a.yearStartText);
        up.bind(2, a.total);
        up.bind(3, static_cast<int64_t>(a.id));
        changed += up.exec();
        up.reset();
    }
    // These accounts' year-start balances are now those of the rows: their marks go.
    QVector<qint64> ids;
    ids.reserve(qsizetype(set.accounts.size()));
    for (const YearStartBalanceSet::Account& a : set.accounts)
        ids.append(a.id);
    changed += YearStartMarks::remove(ids);
    return changed;
}

bool splitFiscalYears(bool makeCurrentSelected, bool report)
{
    qint64 current = 0;
    const bool ok = Db::runWrite(
        [&] {
            current = rebuildYearTable();
            grabAllBalances();
        },
        report);
    if (ok && makeCurrentSelected)
        setSelectedYear(current);
    return ok;
}

bool renumberFiscalYears(bool report, QString* errorText, int* errorCode, const QDateTime& newFiscalStart)
{
    qint64 current = 0;
    Db::WriteError error;
    const bool ok = Db::runWrite(
        [&] {
            if (newFiscalStart.isValid())
                Globals::writeCompanySetting(QStringLiteral("FiscalYearStartDate"), newFiscalStart);
            putYears();
            current = rebuildYearTable();
            grabAllBalances();
        },
        report, &error);
    if (!ok && errorText)
        *errorText = error.message;
    if (!ok && errorCode)
        *errorCode = error.code;
    if (ok)
        setSelectedYear(current);
    return ok;
}

// ---- reading the year table ------------------------------------------------------------------

QVector<qint64> listFiscalYears(bool fill)
{
    QVector<qint64> years;
    try {
        SQLite::Statement q(Db::conn(), "SELECT YearNumber FROM FiscalYears ORDER BY YearNumber");
        while (q.executeStep())
            years.append(q.getColumn(0).getInt64());
    } catch (const std::exception&) {
        return {};
    }
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    // A stray year far from the others (a damaged row) would ask for billions of entries:
    // such a list is given unfilled.
    constexpr qint64 kMaxFilledYears = 100000;
    if (fill && years.size() >= 2 && years.last() - years.first() < kMaxFilledYears) {
        const qint64 first = years.first(), last = years.last();
        QVector<qint64> all;
        all.reserve(qsizetype(last - first + 1));
        for (qint64 y = first; y <= last; ++y)
            all.append(y);
        return all;
    }
    return years;
}

QVector<qint64> addListedYears(const QVector<qint64>& years)
{
    QVector<qint64> added;
    if (years.isEmpty())
        return added;
    SQLite::Statement ins(Db::conn(), "INSERT INTO FiscalYears (YearNumber) SELECT ?1 "
                                      "WHERE NOT EXISTS (SELECT 1 FROM FiscalYears WHERE YearNumber = ?1)");
    for (qint64 y : years) {
        if (y == 0 || added.contains(y))
            continue;
        ins.bind(1, static_cast<int64_t>(y));
        if (ins.exec() > 0)
            added.append(y);
        ins.reset();
    }
    // The year menus offer them once the group has committed.
    if (!added.isEmpty())
        Globals::announceRecordsChanged(Globals::RecordKind::FiscalYears);
    return added;
}

bool listCurrentFiscalYear(bool report)
{
    const qint64 current = fiscalYearForDate(Clock::instance().today());
    if (listFiscalYears(false).contains(current))
        return true;
    return Db::runWrite([current] { addListedYears({current}); }, report);
}

qint64 maxFiscalYear()
{
    const QVector<qint64> years = listFiscalYears(false);
    return years.isEmpty() ? 0 : years.last();
}

qint64 fiscalYearOfTransaction(qint64 transactionID)
{
    try {
        SQLite::Statement q(Db::conn(), "SELECT FiscalYear FROM Transactions WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(transactionID));
        if (q.executeStep())
            return q.getColumn(0).getInt64();
    } catch (const std::exception&) {
    }
    return 0;
}

// ---- year-start balance text ------------------------------------------------------------------

QString combinedYearStartBalanceText(const QVector<qint64>& years, QVector<double>& balances)
{
    balances.resize(years.size());
    QString text;
    for (qsizetype i = 0; i < years.size(); ++i) {
        if (!text.isEmpty())
            text += kRowSep;
        text += QString::number(years[i]);
        text += kColSep;
        // The shortest text that reads back as the same double, with '.' under every locale.
        text += QString::number(balances[i], 'g', QLocale::FloatingPointShortest);
    }
    return text;
}

QString YearOpenings::finish(double total)
{
    beforeRow(std::numeric_limits<qint64>::max(), total);
    return combinedYearStartBalanceText(m_years, m_balances);
}

namespace {
// The leading decimal number of a text: optional sign, digits, optional point with digits,
// optional exponent. 0 when the text does not begin with one.
double leadingNumber(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i].isSpace())
        ++i;
    const qsizetype begin = i;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    qsizetype digitsSeen = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digitsSeen;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        qsizetype frac = 0;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            ++j;
            ++frac;
        }
        if (frac > 0 || digitsSeen > 0) {
            i = j;
            digitsSeen += frac;
        }
    }
    if (digitsSeen == 0)
        return 0.0;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+')))
            ++j;
        const qsizetype expBegin = j;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128)
            ++j;
        if (j > expBegin)
            i = j;
    }
    bool ok = false;
    const double v = s.mid(begin, i - begin).toDouble(&ok);
    return ok ? v : 0.0;
}
} // namespace

double yearStartBalanceFromText(const QString& text, qint64 year)
{
    if (text.isEmpty())
        return 0.0;
    const QString wanted = QString::number(year);
    const QStringList rows = text.split(kRowSep, Qt::KeepEmptyParts, Qt::CaseInsensitive);
    for (const QString& row : rows) {
        const qsizetype sep = row.indexOf(kColSep, 0, Qt::CaseInsensitive);
        const QStringView first = sep < 0 ? QStringView(row) : QStringView(row).left(sep);
        if (first != wanted)
            continue;
        if (sep < 0)
            return 0.0;
        const qsizetype valueBegin = sep + kColSep.size();
        const qsizetype next = row.indexOf(kColSep, valueBegin, Qt::CaseInsensitive);
        const QStringView value = next < 0 ? QStringView(row).mid(valueBegin) : QStringView(row).mid(valueBegin, next - valueBegin);
        return leadingNumber(value);
    }
    return 0.0;
}

// ---- the viewed-year condition ------------------------------------------------------------------

void FiscalYearFilter::bind(SQLite::Statement& statement) const
{
    if (sql.isEmpty())
        return;
    statement.bind(":fiscalyear", static_cast<int64_t>(year));
}

FiscalYearFilter fiscalYearFilter(qint64 year)
{
    FiscalYearFilter f;
    if (year > 0) {
        f.sql = QStringLiteral(" AND FiscalYear = :fiscalyear ");
        f.year = year;
    }
    return f;
}

FiscalYearFilter fiscalYearFilter() { return fiscalYearFilter(selectedYear()); }

} // namespace FiscalYearSplit
