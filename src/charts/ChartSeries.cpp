/*
 * Sums the transactions and historical figures of a chart's accounts into interval buckets, then
 * derives the value limits, date range and column count that go with them. load() runs one Loader:
 * pass() picks the accounts, feeds their rows through a Pass of buckets, and closes with the
 * limits, the columns and the sort. For expensevsincome it calls itself once more for the income
 * side and then joins both series in buildNet(). The date range and value limits are reset by the
 * first pass alone, so the second widens what the first left. chartAccountType must be set before
 * load(), since the sign of every sum depends on it.
 */
#include "charts/ChartSeries.h"

#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/AccountCurrencies.h"
#include "model/CurrencyRates.h"
#include "model/FiscalDates.h"
#include "platform/Clock.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <sqlite3.h>

namespace ChartSeries {
namespace {

// The statement that chooses the accounts of a group word; empty for an account ID.
const char* groupStatement(const QString& word, bool secondPass)
{
    if (word == QLatin1String("allexpense"))
        return "SELECT ID FROM Accounts WHERE Type = '4'";
    if (word == QLatin1String("taxexpense"))
        return "SELECT ID FROM Accounts WHERE Type = '4' AND Taxable = '1'";
    if (word == QLatin1String("nontaxexpense"))
        return "SELECT ID FROM Accounts WHERE Type = '4' AND Taxable = '0'";
    if (word == QLatin1String("allincome"))
        return "SELECT ID FROM Accounts WHERE Type = '3'";
    if (word == QLatin1String("taxincome"))
        return "SELECT ID FROM Accounts WHERE Type = '3' AND Taxable = '1'";
    if (word == QLatin1String("nontaxincome"))
        return "SELECT ID FROM Accounts WHERE Type = '3' AND Taxable = '0'";
    // The same word selects expense accounts on the first pass and income accounts on the second;
    // only this word depends on secondPass.
    if (word == ExpenseVsIncome)
        return secondPass ? "SELECT ID FROM Accounts WHERE Type = '3' AND Taxable = '1'"
                          : "SELECT ID FROM Accounts WHERE Type = '4' AND Taxable = '1'";
    return nullptr;
}

// A moment as one ordered number (clock fields, no time zone).
qint64 stampOf(int y, int mo, int d, int h, int mi, int s)
{
    // Each factor exceeds the largest value of the field after it, so comparing stamps compares
    // the fields from year down to second. To the day, 2024-01-31 gives 842047 and 2024-02-01
    // gives 842049. The number is for ordering only, not a count of seconds.
    return ((((qint64(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}

// A date as plain clock fields, so rows can be compared and bucketed without building a QDateTime
// for each. The fields mean something only while valid is true; stamp() does not check it.
struct Moment {
    bool valid = false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    qint64 stamp() const { return stampOf(y, mo, d, h, mi, s); }
    // UTC has no daylight-saving gaps, so the clock fields come back exactly as they were put in.
    QDateTime toDateTime() const { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }
    static Moment of(const QDateTime& dt)
    {
        Moment m;
        if (!dt.isValid())
            return m;
        m.valid = true;
        m.y = dt.date().year();
        m.mo = dt.date().month();
        m.d = dt.date().day();
        m.h = dt.time().hour();
        m.mi = dt.time().minute();
        m.s = dt.time().second();
        return m;
    }
};

// DateCreated of a row; invalid when the value does not read as a date.
Moment readMoment(const SQLite::Column& c)
{
    Moment m;
    Db::DateFields f;
    if (Db::readDateFields(c, f)) {
        m.valid = true;
        m.y = f.year;
        m.mo = f.month;
        m.d = f.day;
        m.h = f.hour;
        m.mi = f.minute;
        m.s = f.second;
    }
    return m;
}

// The buckets of one pass: its two arrays, found by interval through a hash (keys are unique,
// so the first equal key is the only one).
class Pass {
public:
    // Holds references to the caller's two arrays, which must outlive it and stay parallel: index
    // i is one bucket in both. Sorting them makes the indexes kept here stale, so pass() sorts
    // only after the last bucket() call.
    Pass(QVector<double>& amounts, QVector<QString>& keys, qint64 mode, int startMonth)
        : m_amounts(amounts), m_keys(keys), m_mode(mode), m_startMonth(startMonth)
    {
        for (int i = 0; i < m_keys.size(); ++i)
            m_byKey.insert(m_keys.at(i), i);
    }

    // The bucket of the month (year, month); -1 when the mode makes no key.
    int bucket(int year, int month)
    {
        // The factor 13 keeps months 1 to 12 of neighbouring years apart: December 2023 is 26311
        // and January 2024 is 26313.
        const qint64 code = (qint64(year) * 13 + month);
        // Consecutive rows of the same month skip both hashes and the building of the key text.
        if (code == m_lastCode)
            return m_lastIndex;
        int index = -1;
        auto found = m_byMonth.constFind(code);
        if (found != m_byMonth.cend()) {
            index = found.value();
        } else {
            const QString key = keyFor(year, month, m_mode, m_startMonth);
            // Several months can share one key (three months of a quarter, twelve of a year), so a
            // month not met before may still find its bucket in m_byKey. Otherwise a new bucket is
            // appended with a sum of 0.
            if (!key.isEmpty()) {
                auto k = m_byKey.constFind(key);
                if (k != m_byKey.cend()) {
                    index = k.value();
                } else {
                    index = int(m_keys.size());
                    m_keys.append(key);
                    m_amounts.append(0.0);
                    m_byKey.insert(key, index);
                }
            }
            // A result of -1 is remembered as well, so a mode without keys does not ask keyFor()
            // again for the same month.
            m_byMonth.insert(code, index);
        }
        m_lastCode = code;
        m_lastIndex = index;
        return index;
    }
    // The reference holds only until the next bucket() call, because an append may move the array.
    // An index of -1 must be filtered out by the caller first.
    double& amount(int index) { return m_amounts[index]; }

private:
    QVector<double>& m_amounts;
    QVector<QString>& m_keys;
    qint64 m_mode;
    int m_startMonth;
    QHash<qint64, int> m_byMonth;
    QHash<QString, int> m_byKey;
    qint64 m_lastCode = -1;
    int m_lastIndex = -1;
};

// The earliest and latest moment met so far. An end that is not valid yet takes the first moment
// given; among equal stamps the earlier arrival stays.
struct Range {
    Moment oldest, newest;
    void widen(const Moment& m)
    {
        const qint64 s = m.stamp();
        if (!oldest.valid || oldest.stamp() > s)
            oldest = m;
        if (!newest.valid || newest.stamp() < s)
            newest = m;
    }
};

// Sorts the keys in ascending text order with their amounts alongside.
void sortByKey(QVector<double>& amounts, QVector<QString>& keys)
{
    // Sorts positions instead of the values, so that both arrays can be rebuilt in one order and
    // each sum stays with its key.
    std::vector<int> order(size_t(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys.at(a) < keys.at(b); });
    QVector<double> a;
    QVector<QString> k;
    a.reserve(amounts.size());
    k.reserve(keys.size());
    for (int i : order) {
        a.append(amounts.at(i));
        k.append(keys.at(i));
    }
    amounts = std::move(a);
    keys = std::move(k);
}

// Carries one load from start to end. It keeps references to the chart, the input, the currencies
// and the stop function, so all four must outlive it; load() makes it as a local for that reason.
class Loader {
public:
    Loader(ChartData& d, const LoadInput& in, const CurrencyRates::Snapshot& cur, const std::function<bool()>& stop)
        : m_d(d), m_in(in), m_cur(cur), m_stop(stop)
    {
    }

    // One pass; false when stopped.
    bool pass(bool secondPass)
    {
        ChartData& d = m_d;
        // Only the first pass resets the results. Clearing them again in the second would lose the
        // expense series and the range it contributed.
        if (!secondPass) {
            d.firstAmounts.clear();
            d.firstKeys.clear();
            d.secondAmounts.clear();
            d.secondKeys.clear();
            m_range = Range();
            d.unreadableLeftOut = 0;
            d.maxAmount = 0.0;
            d.minAmount = 0.0;
        }
        QVector<double>& amounts = secondPass ? d.secondAmounts : d.firstAmounts;
        QVector<QString>& keys = secondPass ? d.secondKeys : d.firstKeys;
        const QString word = d.chartChoice.toString();
        const bool vsIncome = word == ExpenseVsIncome;
        qint64 passType = d.chartAccountType;
        // For the combined chart chartAccountType is -2, so the type of the accounts being read
        // comes from the pass: 4 for expenses, then 3 for income.
        if (vsIncome)
            passType = secondPass ? 3 : 4;

        // The accounts of the pass.
        QSet<qint64> accounts;
        qint64 single = 0;
        if (const char* sql = groupStatement(word, secondPass)) {
            SQLite::Statement q(Db::conn(), sql);
            while (q.executeStep())
                accounts.insert(q.getColumn(0).getInt64());
        } else {
            // The ID is looked up in Accounts rather than taken as given. A choice that is no
            // number, or an ID without an account, leaves the set empty; nothing is read and the
            // series stay empty.
            bool ok = false;
            single = d.chartChoice.toLongLong(&ok);
            if (ok) {
                SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE ID = ?");
                q.bind(1, static_cast<int64_t>(single));
                while (q.executeStep())
                    accounts.insert(q.getColumn(0).getInt64());
            }
        }

        Pass buckets(amounts, keys, d.displayMode, m_in.fiscalStartMonth);
        // A row of both passes whose date does not read is counted as left out by the first.
        if (!secondPass)
            m_firstAccounts.clear();
        const QSet<qint64>& countedBefore = m_firstAccounts;
        if (!accounts.isEmpty()) {
            if (!readTransactions(accounts, single, passType, d.chartAccountType, buckets, countedBefore))
                return false;
            readHistory(accounts, passType, d.chartAccountType, buckets);
        }

        // Closing steps: the range of the sums, the step, the columns, the keys in order.
        for (double sum : amounts) {
            // A sum that is infinite or not a number would spoil the limits for all other buckets,
            // so it takes no part in them. Both limits start at 0, which keeps the zero line
            // inside the range.
            if (!std::isfinite(sum))
                continue;
            if (sum > d.maxAmount)
                d.maxAmount = sum;
            if (d.minAmount > sum)
                d.minAmount = sum;
        }
        fitValueRange(d.minAmount, d.maxAmount, d.axisStep);
        QDateTime oldest = m_range.oldest.valid ? m_range.oldest.toDateTime() : QDateTime();
        QDateTime newest = m_range.newest.valid ? m_range.newest.toDateTime() : QDateTime();
        countColumns(oldest, newest, d.displayMode, m_in.fiscalStartMonth, d.columnCount);
        // countColumns() may have stretched a range within one month to its whole year. Writing
        // that back lets the second pass widen the stretched range.
        m_range.oldest = Moment::of(oldest);
        m_range.newest = Moment::of(newest);
        d.oldestDate = oldest;
        d.newestDate = newest;
        sortByKey(amounts, keys);

        if (vsIncome) {
            if (!secondPass) {
                // Kept for the second pass, which uses the set to avoid counting an unreadable row
                // twice. The local set is not used after the move.
                m_firstAccounts = std::move(accounts);
                return pass(true);
            }
            buildNet();
        }
        return true;
    }

private:
    bool stopped() { return m_stop && m_stop(); }

    // `countedBefore`: the accounts of an earlier pass, whose rows were counted there.
    bool readTransactions(const QSet<qint64>& accounts, qint64 single, qint64 passType, qint64 accountType, Pass& buckets,
                          const QSet<qint64>& countedBefore)
    {
        // With one account the database filters the rows. With several, the whole table is read
        // and each row is tested against the set below.
        SQLite::Statement q(Db::conn(),
                            single != 0 || accounts.size() == 1
                                ? "SELECT AccountFrom, AccountTo, DateCreated, Amount, Currency, ExchangeRate "
                                  "FROM Transactions WHERE AccountTo = ?1 OR AccountFrom = ?1"
                                : "SELECT AccountFrom, AccountTo, DateCreated, Amount, Currency, ExchangeRate "
                                  "FROM Transactions");
        // The two uses of ?1 share this one binding. The set cannot be empty here, because pass()
        // calls this method only when it holds an account.
        if (single != 0 || accounts.size() == 1)
            q.bind(1, static_cast<int64_t>(*accounts.cbegin()));
        // Money into an account counts negative for income accounts and throughout the combined
        // chart, positive for an expense account charted alone. In the combined chart 50 paid into
        // an expense account gives -50 and 80 out of an income account gives +80, so the net is a
        // plain sum of 30. For any other type neither flag is set: rows still widen the range and
        // create buckets, but add no amount.
        const bool subtractIn = passType == 3 || accountType == -2;
        const bool addIn = !subtractIn && passType == 4;
        QString lastCurrency;
        bool lastIsDefault = true;
        const QString defaultCurrency = m_cur.defaultCurrency();
        // A row stored without a currency is in the one its accounts keep.
        AccountCurrencies accountCurrencies(m_cur);
        quint32 n = 0;
        while (q.executeStep()) {
            // Asks for a stop every 1024 rows read, counting rows that are not charted too, so a
            // long scan with few matches still ends promptly.
            if ((++n & 1023) == 0 && stopped())
                return false;
            const qint64 from = q.getColumn(0).getInt64();
            const qint64 to = q.getColumn(1).getInt64();
            const bool toIn = accounts.contains(to);
            // A row whose two sides are the same account is counted once, on the To side.
            const bool fromIn = from != to && accounts.contains(from);
            if (!toIn && !fromIn)
                continue;
            // A row has no place on the time axis when its stored date does not read.
            const Moment m = readMoment(q.getColumn(2));
            if (!m.valid) {
                // An unreadable row is counted once even if both its sides are charted. In the
                // second pass it is skipped when it touches an account of the first, which already
                // counted it.
                if (!countedBefore.contains(to) && !countedBefore.contains(from))
                    ++m_d.unreadableLeftOut;
                continue;
            }
            const double amount = q.getColumn(3).getDouble();
            double value = 0.0;
            if (subtractIn || addIn) {
                const SQLite::Column currency = q.getColumn(4);
                {
                    const QString code = currency.isNull() || currency.getBytes() == 0
                                             ? accountCurrencies.ofRowWithout(from, to)
                                             : Db::readText(currency);
                    // The comparison with the default currency is repeated only when the code
                    // changes from one row to the next.
                    if (code != lastCurrency) {
                        lastCurrency = code;
                        lastIsDefault = code.compare(defaultCurrency, Qt::CaseInsensitive) == 0;
                    }
                    // An amount already in the default currency is used as stored; any other goes
                    // through recordAmountIn() with the rate stored in its own row.
                    value = lastIsDefault ? amount
                                          : m_cur.recordAmountIn(amount, CurrencyRates::readRate(q.getColumn(5)),
                                                                        code, QString());
                }
                // Only the size is kept here. The direction is taken further down from the sign of
                // the stored amount, so converting cannot turn it round.
                value = std::fabs(value);
            }
            // Once for each charted side: a row between two charted accounts counts for both.
            for (int side = 0; side < 2; ++side) {
                // In an expense group, 50 moved from one charted account to another adds 50 for
                // the To side and takes 50 off for the From side, leaving the bucket unchanged.
                if (side == 0 ? !toIn : !fromIn)
                    continue;
                const qint64 account = side == 0 ? to : from;
                m_range.widen(m);
                const int b = buckets.bucket(m.y, m.mo);
                if (b < 0)
                    continue;
                // A negative amount reverses the row's direction: -20 to an account is money
                // leaving it, and -20 from an account is money entering it.
                const bool moneyIn = (to == account && amount > 0) || (to != account && amount < 0);
                if (subtractIn)
                    buckets.amount(b) += moneyIn ? -value : value;
                else if (addIn)
                    buckets.amount(b) += moneyIn ? value : -value;
            }
        }
        // Asked once more at the end, since a table shorter than 1024 rows never reaches the check
        // inside the loop.
        return !stopped();
    }

    // The date of a historical figure; invalid when its DateInfo is not of the form of the
    // mode (a year, and a month 1 to 12 when kept by month).
    Moment historyMoment(const QString& info) const
    {
        // Starts from the current moment, which supplies whatever DateInfo does not give. In a
        // mode other than 0 or 1 the text is not read at all and the figure falls in the current
        // month. Without a valid current moment all figures are left out.
        Moment m = Moment::of(m_in.now);
        if (!m.valid)
            return m;
        // The first day exists in every month. Keeping today's day could make a date such as 31
        // February, which QDate rejects.
        m.d = 1;
        auto number = [](const QString& text, bool& ok) {
            const double v = text.trimmed().toDouble(&ok);
            // The bound keeps the cast to int in range. Text is read as a decimal and cut, so
            // "2024.0" reads as 2024.
            ok = ok && std::isfinite(v) && std::fabs(v) < 1e6;
            return ok ? int(std::trunc(v)) : 0;
        };
        if (m_in.historicalDataMode == 0) {
            const QStringList parts = info.split(QLatin1Char('-'));
            bool okY = false, okM = false;
            // value() gives an empty text for a missing part, which fails to read as a number;
            // "2024" without a month is therefore rejected, as is "2024-13".
            const int y = number(parts.value(0), okY);
            const int mo = number(parts.value(1), okM);
            if (!okY || !okM || y < 1 || y > 9999 || mo < 1 || mo > 12)
                return Moment();
            m.y = y;
            m.mo = mo;
        } else if (m_in.historicalDataMode == 1) {
            bool ok = false;
            const int y = number(info, ok);
            if (!ok || y < 1 || y > 9999)
                return Moment();
            m.y = y;
            m.mo = 1;
        }
        return m;
    }

    void readHistory(const QSet<qint64>& accounts, qint64 passType, qint64 accountType, Pass& buckets)
    {
        SQLite::Statement q(Db::conn(), "SELECT AccountFor, Amount, DateInfo FROM HistoricalData");
        // Expense figures in the combined chart are negated to match the sign readTransactions()
        // gives expenses there. Otherwise figures are added as stored.
        const bool subtract = accountType == -2 && passType == 4;
        while (q.executeStep()) {
            if (!accounts.contains(q.getColumn(0).getInt64()))
                continue;
            const Moment m = historyMoment(Db::readText(q.getColumn(2)));
            if (!m.valid)
                continue;
            m_range.widen(m);
            const int b = buckets.bucket(m.y, m.mo);
            if (b < 0)
                continue;
            const double figure = q.getColumn(1).getDouble();
            buckets.amount(b) += subtract ? -figure : figure;
        }
    }

    // Series c: series a in its order, then each entry of series b added to the entry of the
    // same key or appended after them.
    void buildNet()
    {
        ChartData& d = m_d;
        // With -50 for 2024-01 in series a, and 80 for 2024-01 and 20 for 2024-02 in series b, the
        // net is 30 and 20. Appended keys may stand out of text order, so the net series has to be
        // searched by key, as ChartView does.
        d.netAmounts = d.firstAmounts;
        d.netKeys = d.firstKeys;
        QHash<QString, int> at;
        for (int i = 0; i < d.netKeys.size(); ++i)
            at.insert(d.netKeys.at(i), i);
        for (int i = 0; i < d.secondKeys.size(); ++i) {
            const QString& key = d.secondKeys.at(i);
            auto found = at.constFind(key);
            if (found != at.cend()) {
                d.netAmounts[found.value()] = d.secondAmounts.at(i) + d.netAmounts.at(found.value());
            } else {
                at.insert(key, int(d.netKeys.size()));
                d.netKeys.append(key);
                d.netAmounts.append(d.secondAmounts.at(i));
            }
        }
    }

    ChartData& m_d;
    const LoadInput& m_in;
    const CurrencyRates::Snapshot& m_cur;
    const std::function<bool()>& m_stop;
    Range m_range;
    QSet<qint64> m_firstAccounts; // the accounts of the first pass (expense versus income)
};

} // namespace

QString keyFor(int year, int month, qint64 mode, int fiscalStartMonth)
{
    switch (mode) {
    case MonthYearToYear:
    case MonthContinuous:
        // The zero padding makes text order equal time order: "2024-09" sorts before "2024-10",
        // which "2024-9" would not.
        return QString::number(year) + QLatin1Char('-') + QString::number(month).rightJustified(2, QLatin1Char('0'));
    case QuarterYearToYear:
    case QuarterContinuous:
    case FiscalYear: {
        qint64 fy = 0, q = 0;
        FiscalDates::quarterAndYearFor(fiscalStartMonth, year, month, fy, q);
        if (mode == FiscalYear)
            return QString::number(fy);
        // ChartView builds its quarter columns with this same year-dash-quarter text and finds
        // sums by equal keys. A change of form has to be made in both places, or the points fall
        // to zero.
        return QString::number(fy) + QLatin1Char('-') + QString::number(q);
    }
    case CalendarYear:
        return QString::number(year);
    default:
        return QString();
    }
}

void fitValueRange(double& min, double& max, qint64& scale)
{
    // Leaves about a tenth of room beyond each end. A range of -320 to 870 becomes -352 to 957,
    // takes step 50 from the top, and ends as -400 to 1000.
    max = std::round(max * 1.1);
    min = min < 0 ? std::round(min * 1.1) : std::round(min * 0.9);
    // A positive bottom drops to zero when the spread is more than half the top: 100 to 900
    // becomes 90 to 990, and the spread of 900 exceeds 495.
    if ((max - min) > max / 2 && min > 0)
        min = 0;
    if (max < 100)
        scale = 5;
    else if (max < 1000)
        scale = 50;
    else if (max < 10000)
        scale = 500;
    else if (max < 100000)
        scale = 5000;
    else
        scale = 100000;
    const double s = double(scale);
    // The nearest multiples at or below the bottom and at or above the top, computed directly.
    if (min != 0 && std::isfinite(min))
        min = std::floor(min / s) * s;
    // The bottom is a multiple of the step by now, so the division comes out whole only if the top
    // is one too; a top that already fits is not raised.
    if (std::isfinite(max) && (max - min) / s != std::round((max - min) / s))
        max = std::ceil(max / s) * s;
    // Without this an empty chart would have a range of no height.
    if (max == 0 && min == 0)
        max = 100000;
}

void countColumns(QDateTime& oldest, QDateTime& newest, qint64 mode, int fiscalStartMonth, qint64& columns)
{
    if (!oldest.isValid() || !newest.isValid())
        return;
    // One month alone would give a single point on a continuous monthly axis. The caller's dates
    // are changed too, and ChartView walks its columns between those same dates.
    if (oldest.date().year() == newest.date().year() && oldest.date().month() == newest.date().month()) {
        oldest.setDate(QDate(oldest.date().year(), 1, 1));
        newest.setDate(QDate(newest.date().year(), 12, 1));
    }
    const int oy = oldest.date().year(), om = oldest.date().month();
    const int ny = newest.date().year(), nm = newest.date().month();
    switch (mode) {
    case MonthYearToYear:
        // Years are drawn over one another in this mode, so the width is one year whatever the
        // range; the same goes for the four quarters below.
        columns = 12;
        break;
    case MonthContinuous:
        // Months are numbered through the years and both ends count: November 2023 to February
        // 2024 is 24290 - 24287 + 1 = 4.
        columns = std::max<qint64>(0, (qint64(ny) * 12 + nm) - (qint64(oy) * 12 + om) + 1);
        break;
    case QuarterYearToYear:
        columns = 4;
        break;
    case QuarterContinuous: {
        qint64 fy0 = 0, q0 = 0, fy1 = 0, q1 = 0;
        FiscalDates::quarterAndYearFor(fiscalStartMonth, oy, om, fy0, q0);
        FiscalDates::quarterAndYearFor(fiscalStartMonth, ny, nm, fy1, q1);
        // The same count in quarters: quarter 4 of 2023 to quarter 2 of 2024 is 8098 - 8096 + 1 =
        // 3.
        columns = std::max<qint64>(0, (fy1 * 4 + q1) - (fy0 * 4 + q0) + 1);
        break;
    }
    case FiscalYear:
    case CalendarYear:
        columns = std::max<qint64>(0, qint64(ny) - oy + 1);
        break;
    default:
        break;
    }
}

qint64 accountTypeFor(const QVariant& choice)
{
    // The words here must match those of groupStatement(). One known only there would get type 0,
    // and its transactions would then add nothing to the sums.
    const QString word = choice.toString();
    if (word == QLatin1String("allexpense") || word == QLatin1String("taxexpense") || word == QLatin1String("nontaxexpense"))
        return 4;
    if (word == QLatin1String("allincome") || word == QLatin1String("taxincome") || word == QLatin1String("nontaxincome"))
        return 3;
    if (word == ExpenseVsIncome)
        return -2;
    bool ok = false;
    const qint64 id = choice.toLongLong(&ok);
    return ok ? AccountInfo(id).accountType() : 0;
}

LoadInput readInput()
{
    LoadInput in;
    in.fiscalStartMonth = FiscalDates::readYearStartSetting("FiscalYearStartDate").month;
    in.historicalDataMode =
        int(Globals::readCompanySetting(QStringLiteral("HistoricalDataMode"), QStringLiteral("number"), 4).toDouble());
    // The time is taken once, so all historical figures of a load start from the same moment.
    in.now = Clock::instance().now();
    return in;
}

Outcome load(ChartData& data, const LoadInput& input, const CurrencyRates::Snapshot& currencies,
             const std::function<bool()>& stop, QString& error)
{
    // Stored with the result, so that ChartView makes its column keys with the month used here
    // even if the setting has changed since.
    data.keysFiscalStartMonth = input.fiscalStartMonth;
    quint64 rollbacks = 0;
    try {
        // Taken before the first row is read; a different count afterwards means the rows may
        // include some that were rolled back.
        rollbacks = Db::rollbackCount();
        Loader loader(data, input, currencies, stop);
        if (!loader.pass(false))
            return Outcome::Cancelled;
    } catch (const SQLite::Exception& e) {
        // The order of these tests matters. A stop can surface as a database error and has to end
        // as Cancelled, and a rollback has to ask for a new load instead of showing a failure.
        // Only the last two outcomes fill in error.
        if (e.getErrorCode() == SQLITE_INTERRUPT || (stop && stop()))
            return Outcome::Cancelled;
        if (e.getExtendedErrorCode() == SQLITE_ABORT_ROLLBACK || Db::rollbackCount() != rollbacks)
            return Outcome::RolledBack;
        error = QString::fromUtf8(e.what());
        return BusyFile::isBusyCode(e.getErrorCode()) ? Outcome::Busy : Outcome::Failed;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return Outcome::Failed;
    }
    // A rollback need not raise an error in the reading loop, so the count is compared after a
    // normal end as well.
    if (Db::rollbackCount() != rollbacks)
        return Outcome::RolledBack;
    return Outcome::Done;
}

} // namespace ChartSeries
