#include "model/AccountInfo.h"
#include "model/AccountCurrencies.h"
#include "model/StoredDates.h"

#include "model/AccountRowIDs.h"
#include "model/BalanceCacheMarks.h"
#include "model/YearStartMarks.h"
#include "model/YearStartRefresh.h"
#include <QCoreApplication>

#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalDates.h"
#include "model/FiscalYearSplit.h"
#include "model/ShownBalances.h"
#include "model/Localization.h"
#include "model/PreferenceValues.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Memory.h"
#include "platform/DbFileState.h"
#include "platform/LocalDays.h"

#include <QSet>
#include <sqlite3.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <QThread>
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace {

bool sameID(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isTrans(const QString& currency) { return sameID(currency, QStringLiteral("trans")); }

// The money text of a balance: rounded to cents, grouped by thousands, "-" before a negative value.
QString moneyText(double value) { return Formatters::formatMoney(ValueText::formatAmount(value)); }

// The value a money text of `value` stands for.
double centsOf(double value) { return ValueText::roundHalfAway(value, 2); }

// The leading number of a text, cut to a whole number ("2024" -> 2024, "3x" -> 3, "x" -> 0).
int leadingWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    while (i < t.size() && (t[i].isDigit() || t[i] == QLatin1Char('.')))
        ++i;
    return int(t.left(i).toDouble());
}

QDateTime dayStart(const QDate& d) { return LocalDays::start(d); }

// A period's last day counts whole: rows stored later that day (imports, other programs
// keep times) belong to it as much as those stored at its midnight.
QDateTime dayEnd(const QDate& d) { return LocalDays::end(d); }
QDateTime dayEnd(const QDateTime& d) { return d.isValid() ? LocalDays::end(d.date()) : QDateTime(); }

// Reads columns of the account's row. nullopt when the query fails or finds no row; throws
// when no company file is open.
template <typename F>
auto readAccountColumn(qint64 id, const char* columns, F read) -> std::optional<decltype(read(std::declval<SQLite::Statement&>()))>
{
    SQLite::Database& db = Db::conn();
    try {
        SQLite::Statement st(db, std::string("SELECT ") + columns + " FROM Accounts WHERE ID = ?");
        st.bind(1, static_cast<int64_t>(id));
        if (!st.executeStep())
            return std::nullopt;
        return read(st);
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

std::optional<qint64> readType(qint64 id)
{
    return readAccountColumn(id, "Type", [](SQLite::Statement& st) { return qint64(st.getColumn(0).getInt64()); });
}

// One transaction row of an account, ready to be added up in date order (32 bytes: an account
// of a million rows holds one per row). A DateCreated text of the usual forms is kept as its
// packed key (FiscalYearSplit::packedDateKey); any other text (and bytes) in one buffer for all
// rows.
struct BalanceRow {
    // The storage class of DateCreated, in the order SQLite sorts them.
    enum DateKind : quint8 { Null = 0, Number = 1, Text = 2, Blob = 3 };
    struct Span {
        quint32 offset; // in the buffer
        qint32 length;
    };
    qint64 id = 0;
    double amount = 0.0; // in the target currency
    union {
        double number;   // a date stored as a number
        qint64 packed;   // a text of the usual forms (usualForm)
        Span span;       // any other text or bytes
    } date{};
    qint32 fiscalYear = 0; // held to 32 bits (a year out of that range keeps its order)
    DateKind dateKind = Null;
    bool usualForm = false;
    bool intoAccount = false; // AccountTo is the account
};
static_assert(sizeof(BalanceRow) <= 32);

// The same order as ORDER BY DateCreated, ID: NULL first, then numbers by value, then texts
// by their bytes (BINARY), then BLOBs by their bytes; equal dates by ID.
struct RowOrder {
    const std::string* dates;
    bool operator()(const BalanceRow& a, const BalanceRow& b) const
    {
        if (a.dateKind != b.dateKind)
            return a.dateKind < b.dateKind;
        if (a.dateKind == BalanceRow::Number) {
            if (a.date.number != b.date.number)
                return a.date.number < b.date.number;
        } else if (a.usualForm && b.usualForm) {
            if (a.date.packed != b.date.packed)
                return a.date.packed < b.date.packed;
        } else if (a.dateKind != BalanceRow::Null) {
            char textA[19], textB[19];
            const char* da = a.usualForm ? textA : dates->data() + a.date.span.offset;
            const char* db = b.usualForm ? textB : dates->data() + b.date.span.offset;
            const int la = a.usualForm ? int(FiscalYearSplit::unpackDateKey(a.date.packed, textA)) : a.date.span.length;
            const int lb = b.usualForm ? int(FiscalYearSplit::unpackDateKey(b.date.packed, textB)) : b.date.span.length;
            const int n = std::min(la, lb);
            const int c = n > 0 ? std::memcmp(da, db, size_t(n)) : 0;
            if (c != 0)
                return c < 0;
            if (la != lb)
                return la < lb;
        }
        return a.id < b.id;
    }
};

struct StatementCloser {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using RawStatement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The cached columns of the account's row, written in one short group. A failure rolls the
// group back; it is shown when it happens on the user-interface thread (a worker cannot show
// a window; the balance it computed stays right, only the cache is not refreshed).
// Nothing is stored when the rows may have changed since they were read: a rollback took
// some away, or a write (a save and its mark) came in between.
void writeBalanceCache(qint64 accountID, std::optional<QString> yearStartBalances,
                       std::optional<double> currentBalance, quint64 rollbacksBeforeReading,
                       qint64 stampBeforeReading)
{
    if (!yearStartBalances && !currentBalance)
        return;
    // While another thread writes an import, what was read may count its rows before they
    // are committed, and the write lock is held for the whole import: nothing is kept.
    if (Db::bulkWriteOpen())
        return;
    const bool computedCurrent = currentBalance.has_value();
    // Rebuilt year-start balances also take the account's stored "out of date" mark away.
    const bool unmark = yearStartBalances.has_value() && YearStartMarks::isMarked(accountID);
    // Values that are already stored are not written again (no write lock, no commit).
    try {
        SQLite::Statement st(Db::conn(), "SELECT CurrentBalance, YearStartBalances FROM Accounts WHERE ID = ?");
        st.bind(1, static_cast<int64_t>(accountID));
        if (st.executeStep()) {
            const SQLite::Column cb = st.getColumn(0);
            if (currentBalance && !cb.isNull() && (cb.isFloat() || cb.isInteger()) && cb.getDouble() == *currentBalance)
                currentBalance.reset();
            const SQLite::Column ys = st.getColumn(1);
            if (yearStartBalances && !ys.isNull() && Db::readText(ys) == *yearStartBalances)
                yearStartBalances.reset();
        }
    } catch (const SQLite::Exception&) {
        // read nothing: write both
    }
    const auto unchangedSinceReading = [&] {
        return Db::rollbackCount() == rollbacksBeforeReading && BalanceCache::writeStamp() == stampBeforeReading;
    };
    if (!yearStartBalances && !currentBalance && !unmark) {
        // Already stored. A balance of 0 is remembered as computed (0 on file also means
        // "compute me"), under the write lock so that no mark slips in between.
        if (computedCurrent) {
            std::lock_guard<std::recursive_mutex> lock(Db::writeLock());
            if (Db::WriteGroup::openDepth() == 0 && unchangedSinceReading())
                BalanceCache::noteComputed(accountID);
        }
        return;
    }
    // A file open for viewing only keeps its caches as they are, and so does one not yet known
    // to be sound: the figure is still shown.
    if (Db::isReadOnly() || BalanceCache::cacheWritesHeld())
        return;
    const bool onUiThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    bool noted = false;
    const bool stored = Db::runWrite(
        [&] {
            if (!unchangedSinceReading())
                return; // nothing written
            if (yearStartBalances) {
                SQLite::Statement up(Db::conn(), "UPDATE Accounts SET YearStartBalances = ? WHERE ID = ?");
                Db::bindText(up, 1, *yearStartBalances);
                up.bind(2, static_cast<int64_t>(accountID));
                BalanceCache::noteCacheWrite(up.exec());
            }
            if (unmark)
                BalanceCache::noteCacheWrite(YearStartMarks::remove({accountID}));
            if (currentBalance) {
                SQLite::Statement up(Db::conn(), "UPDATE Accounts SET CurrentBalance = ? WHERE ID = ?");
                up.bind(1, currentBalance.value_or(0.0));
                up.bind(2, static_cast<int64_t>(accountID));
                BalanceCache::noteCacheWrite(up.exec());
            }
            // Remembered only when this write is a group of its own: a caller's group may
            // still roll it back.
            if (computedCurrent && Db::WriteGroup::openDepth() == 1) {
                BalanceCache::noteComputed(accountID);
                noted = true;
            }
        },
        onUiThread);
    if (!stored && noted)
        BalanceCache::forgetAll(); // the figure was not stored after all
}

// The rows a computation left out because their date does not read: their IDs where the rows
// were read, and the counts last found of accounts whose rows were not read again.
struct LeftOut {
    QSet<qint64> rowIDs;
    qint64 notRead = 0;
    qint64 count() const { return qint64(rowIDs.size()) + notRead; }
};

// The balance computation. Returns the value the money text stands for before it is rounded,
// or nullopt for the empty text. `visited` holds the accounts of this computation already
// counted, so a cycle in AccountAttachedTo ends.
std::optional<double> computeBalance(const AccountInfo& acct, qint64 periodCode, const QDateTime& asOf,
                                     const QDateTime& fromDate, const QDateTime& toDate, bool includeSubAccounts,
                                     QString currency, qint64 fiscalYear, QSet<qint64>& visited, LeftOut& leftOut)
{
    const qint64 id = acct.AccountNumber;
    visited.insert(id);
    const quint64 rollbacksBeforeReading = Db::rollbackCount();
    const qint64 stampBeforeReading = BalanceCache::writeStamp();
    const quint64 marksBeforeReading = BalanceCache::markCount();

    // 1. Today at 00:00:00 and now.
    const QDateTime now = Clock::instance().now();
    const QDate today = now.date();

    // 2. Currency.
    // The account's figures are in the currency it keeps (the default one when its Currency
    // names none), as its rows without a currency are.
    const CurrencyRates::Snapshot rates;
    const QString ownCurrency = acct.currencyID();
    const QString ownFigures = AccountCurrencies::ofAccountCurrency(rates, ownCurrency);
    if (isTrans(currency))
        currency = ownCurrency;
    const QString target = currency.isEmpty() ? ownFigures : currency;
    const bool ownCurrencyAsked = currency.isEmpty() || sameID(currency, ownCurrency);

    // 3. Fiscal-year argument.
    bool currentFiscalYear = false;
    if (fiscalYear >= 1) {
        if (periodCode == 0 && FiscalYearSplit::maxFiscalYear() == fiscalYear)
            currentFiscalYear = true;
        else
            fiscalYear = -2;
    }
    const bool rebuild = fiscalYear == -2;
    std::optional<FiscalYearSplit::YearOpenings> openings;
    if (rebuild)
        openings.emplace(FiscalYearSplit::listFiscalYears(true));

    // 4. Type and sign.
    const qint64 type = acct.accountType();
    const int s = AccountInfo::balanceSign(type);
    const bool incomeOrExpense = type == 3 || type == 4;

    // 5. and 6. Starting value and window.
    double total = 0.0;
    QDateTime windowStart, windowEnd;
    switch (periodCode) {
    case 0:
    case 2:
    case 3:
        if (incomeOrExpense) {
            if (currentFiscalYear)
                return std::nullopt;
        } else {
            windowStart = acct.startDate();
            if (currentFiscalYear) {
                QDateTime fyStart, fyEnd;
                FiscalYearSplit::fiscalYearDateRange(fiscalYear, fyStart, fyEnd);
                // The year's opening balance counts no row dated before the start date, so
                // neither do the year's rows: an account that starts inside the year gets the
                // same balance here as from a full computation.
                if (!windowStart.isValid() || windowStart.date() < fyStart.date())
                    windowStart = fyStart;
                // No end: this is the last listed year, and rows dated after it (post-dated, or
                // of a year not yet listed) belong to the balance stored as CurrentBalance too.
            }
        }
        total = acct.startingBalance(currency, fiscalYear);
        break;
    case 1: break;
    case 4:
        windowStart = dayStart(today);
        windowEnd = dayEnd(today);
        break;
    case 5:
    case 6:
    case 16: {
        QDate sunday = today;
        while (sunday.dayOfWeek() != Qt::Sunday)
            sunday = sunday.addDays(-1);
        if (periodCode == 16)
            sunday = sunday.addDays(-7);
        windowStart = dayStart(sunday);
        windowEnd = periodCode == 6 ? dayEnd(today) : dayEnd(sunday.addDays(6));
        break;
    }
    case 7:
    case 8: {
        const QDate first(today.year(), today.month(), 1);
        windowStart = dayStart(first);
        windowEnd = periodCode == 8 ? dayEnd(today) : dayEnd(first.addMonths(1).addDays(-1));
        break;
    }
    case 9:
        windowStart = FiscalDates::thisFiscalQuarterStart();
        windowEnd = dayEnd(FiscalDates::thisFiscalQuarterStop());
        break;
    case 10:
        windowStart = FiscalDates::thisFiscalQuarterStart();
        windowEnd = dayEnd(today);
        break;
    case 11:
        windowStart = FiscalDates::thisFiscalYearStart();
        windowEnd = dayEnd(FiscalDates::thisFiscalYearStop());
        break;
    case 12:
        windowStart = FiscalDates::thisFiscalYearStart();
        windowEnd = dayEnd(today);
        break;
    case 13:
    case 14: {
        const QDate first(today.year(), 1, 1);
        windowStart = dayStart(first);
        windowEnd = periodCode == 14 ? dayEnd(today) : dayEnd(first.addYears(1).addDays(-1));
        break;
    }
    case 15:
        windowStart = dayStart(today.addDays(-1));
        windowEnd = dayEnd(today.addDays(-1));
        break;
    case 17: {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        windowStart = dayStart(first);
        windowEnd = dayEnd(first.addMonths(1).addDays(-1));
        break;
    }
    case 18:
        windowStart = FiscalDates::lastFiscalQuarterStart();
        windowEnd = dayEnd(FiscalDates::lastFiscalQuarterStop());
        break;
    case 19:
        windowStart = FiscalDates::lastFiscalYearStart();
        windowEnd = dayEnd(FiscalDates::lastFiscalYearStop());
        break;
    case 20: {
        const QDate first(today.year() - 1, 1, 1);
        windowStart = dayStart(first);
        windowEnd = dayEnd(first.addYears(1).addDays(-1));
        break;
    }
    case 55:
        windowStart = dayStart(fromDate.isValid() ? fromDate.date() : today);
        windowEnd = dayEnd(toDate.isValid() ? toDate.date() : today);
        break;
    default: break;
    }

    // 7. As-of date: everything up to the end of that day.
    if (asOf.isValid()) {
        windowStart = dayStart(QDate(1904, 1, 1));
        windowEnd = dayEnd(asOf);
    }
    // Rows dated before the start date of an account that keeps a running balance never count
    // in any of its figures (as-of balances and period changes included), as in its register.
    if (!incomeOrExpense) {
        const QDateTime start = acct.startDate();
        if (start.isValid() && (!windowStart.isValid() || windowStart.date() < start.date()))
            windowStart = dayStart(start.date());
    }

    // 8. High and low.
    double high = total, low = total;

    // 9. The account's rows. They are read unsorted (so the shared connection is never held
    // for a whole sort) and put in date order here.
    // The hot loop reads through the C interface of the shared connection (serialised per
    // call, as every statement on it).
    bool rowsRead = false;
    // Only the high, the low and the opening balance of each year need the rows in date order;
    // any other figure is added up as the rows arrive, so no row is held (a large account's
    // rows would otherwise be held all at once, 32 bytes each).
    const bool inDateOrder = rebuild || periodCode == 2 || periodCode == 3;
    // A high or a low of a large account whose rows were just summed in date order (its
    // balances rebuilt after an import, or the other of the two) is taken from that sum.
    const BalanceCache::DateOrderKey dateOrderKey{id, windowStart, windowEnd, target, s, total};
    const std::optional<BalanceCache::DateOrderTotals> known =
        inDateOrder && !rebuild ? BalanceCache::dateOrderTotals(dateOrderKey) : std::nullopt;
    if (known) {
        total = known->total;
        high = known->high;
        low = known->low;
    }
    double streamedCompensation = 0.0; // Neumaier's running error of the unordered sum
    std::vector<BalanceRow> rows;
    std::string dates;
    std::optional<Memory::LargePass> turn; // a large account's rows are held in their turn
    QVector<qint64> unreadable;            // the IDs of the rows whose date does not read
    {
        // The date window is applied here, not in the statement: a window that holds few of the
        // account's rows would make one step scan them all while holding the shared connection.
        // Rows compare as SQLite compares them (NULL never inside, numbers before text, text
        // by its bytes, BLOBs after text).
        // The IDs of the account's rows first, then the rows by sorted ID (AccountRowIDs says
        // why); a row moved to other accounts in between is passed over.
        const std::string sql =
            "SELECT ID, AccountTo, Amount, DateCreated, Currency, ExchangeRate, FiscalYear, AccountFrom "
            "FROM Transactions WHERE ID IN (SELECT value FROM json_each(?1))";
        const StoredDates::Window window = StoredDates::Window::ofDays(windowStart.date(), windowEnd.date());
        const auto insideWindow = [&](sqlite3_stmt* st) { return window.holds(st, 3); };
        sqlite3* handle = Db::conn().getHandle();
        std::vector<qint64> ids;
        bool idsRead = false;
        try {
            idsRead = !known && AccountRowIDs::read(handle, id, ids);
        } catch (const SQLite::Exception&) {
            if (!Db::isOpen())
                throw;
        }
        if (idsRead)
            turn.emplace(ids.size());
        sqlite3_stmt* prepared = nullptr;
        if (idsRead && sqlite3_prepare_v2(handle, sql.c_str(), -1, &prepared, nullptr) == SQLITE_OK && prepared) {
            RawStatement q(prepared);
            // The connection serialises every call, column reads included: each row holds its
            // lock once for the step and its columns, and other threads get it between rows.
            sqlite3_mutex* connectionLock = sqlite3_db_mutex(handle);
            QByteArray idList;

            const QString effectiveTarget = target.isEmpty() ? rates.defaultCurrency() : target;
            // Whether the stored currency text of the last row is the target's (most rows
            // share one currency and need no conversion).
            std::string lastCurrency;
            bool lastKnown = false, lastSame = true;
            // A row stored without a currency is in the one its accounts keep: the accounts'
            // currencies are read when the first such row comes by, and the last pair of
            // accounts is remembered.
            AccountCurrencies accountCurrencies(rates);
            qint64 lastFrom = 0, lastTo = 0;
            bool lastPairKnown = false, lastPairSame = true;
            QString lastPairCurrency;
            if (inDateOrder)
                rows.reserve(ids.size());
            int rc = SQLITE_DONE;
            bool anyRow = false;
            for (size_t first = 0; first < ids.size() && rc == SQLITE_DONE; first += AccountRowIDs::Batch) {
                sqlite3_reset(q.get());
                AccountRowIDs::jsonList(ids, first, first + AccountRowIDs::Batch, idList);
                sqlite3_bind_text(q.get(), 1, idList.constData(), int(idList.size()), SQLITE_STATIC);
                for (;;) {
                    const AccountRowIDs::HeldForRow held(connectionLock);
                    rc = sqlite3_step(q.get());
                    if (rc != SQLITE_ROW)
                        break;
                    sqlite3_stmt* st = q.get();
                    anyRow = true;
                    if (sqlite3_column_int64(st, 1) != id && sqlite3_column_int64(st, 7) != id)
                        continue;
                    if (!insideWindow(st)) {
                        // A date that does not read is inside no window: the row counts in
                        // no figure of the account, and is named as left out.
                        if (!StoredDates::reads(st, 3))
                            unreadable.append(sqlite3_column_int64(st, 0));
                        continue;
                    }
                    BalanceRow r;
                    r.id = sqlite3_column_int64(st, 0);
                    r.intoAccount = sqlite3_column_int64(st, 1) == id;
                    const double amount = sqlite3_column_double(st, 2);
                    switch (inDateOrder ? sqlite3_column_type(st, 3) : SQLITE_NULL) {
                    case SQLITE_NULL: break;
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT:
                        r.dateKind = BalanceRow::Number;
                        r.date.number = sqlite3_column_double(st, 3);
                        break;
                    default: {
                        const bool blob = sqlite3_column_type(st, 3) == SQLITE_BLOB;
                        const char* d = blob ? static_cast<const char*>(sqlite3_column_blob(st, 3))
                                             : reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
                        const int n = sqlite3_column_bytes(st, 3);
                        r.dateKind = blob ? BalanceRow::Blob : BalanceRow::Text;
                        if (!blob && d) {
                            r.date.packed = FiscalYearSplit::packedDateKey(d, size_t(n));
                            if (r.date.packed >= 0) {
                                r.usualForm = true;
                                break;
                            }
                        }
                        r.date.span = {quint32(dates.size()), n};
                        if (d && n > 0)
                            dates.append(d, size_t(n));
                        break;
                    }
                    }
                    const char* c = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
                    const int cn = c ? sqlite3_column_bytes(st, 4) : 0;
                    if (!lastKnown || size_t(cn) != lastCurrency.size() ||
                        (cn > 0 && std::memcmp(c, lastCurrency.data(), size_t(cn)) != 0)) {
                        lastCurrency.assign(c ? c : "", size_t(cn));
                        const QString cur = QString::fromUtf8(lastCurrency.data(), cn);
                        lastSame = !effectiveTarget.isEmpty() && sameID(cur, effectiveTarget);
                        lastKnown = true;
                    }
                    if (cn == 0) {
                        const qint64 from = sqlite3_column_int64(st, 7), to = sqlite3_column_int64(st, 1);
                        if (!lastPairKnown || from != lastFrom || to != lastTo) {
                            lastPairCurrency = accountCurrencies.ofRowWithout(from, to);
                            lastPairSame = sameID(lastPairCurrency, effectiveTarget);
                            lastFrom = from;
                            lastTo = to;
                            lastPairKnown = true;
                        }
                        r.amount = lastPairSame ? amount
                                                : rates.recordAmountIn(amount, CurrencyRates::storedRate(st, 5),
                                                                       lastPairCurrency, target);
                    } else {
                        r.amount = lastSame ? amount
                                            : rates.recordAmountIn(amount, CurrencyRates::storedRate(st, 5),
                                                                   QString::fromUtf8(lastCurrency.data(), cn), target);
                    }
                    r.fiscalYear = qint32(std::clamp<qint64>(sqlite3_column_int64(st, 6),
                                                             std::numeric_limits<qint32>::min(),
                                                             std::numeric_limits<qint32>::max()));
                    if (inDateOrder) {
                        rows.push_back(r);
                        continue;
                    }
                    const double change = r.intoAccount ? s * r.amount : -(s * r.amount);
                    const double sum = total + change;
                    streamedCompensation += std::abs(total) >= std::abs(change) ? (total - sum) + change
                                                                                 : (change - sum) + total;
                    total = sum;
                }
            }
            if (rc == SQLITE_DONE)
                rowsRead = true;
            else if (anyRow) // broken off part-way (a rollback on the connection): no figure
                throw SQLite::Exception(handle, rc);
        } else if (prepared) {
            sqlite3_finalize(prepared);
        }
    }

    if (!inDateOrder)
        total += streamedCompensation;
    if (rowsRead) {
        StoredDates::noteLeftOut(id, unreadable.size());
        for (qint64 row : std::as_const(unreadable))
            leftOut.rowIDs.insert(row);
    } else if (known) {
        leftOut.notRead += std::max<qint64>(0, StoredDates::knownLeftOut(id));
    }
    if (rowsRead) {
        std::sort(rows.begin(), rows.end(), RowOrder{&dates});
        // 10. Add the rows up in date order.
        for (const BalanceRow& r : rows) {
            if (openings)
                openings->beforeRow(r.fiscalYear, total);
            if (r.intoAccount)
                total += s * r.amount;
            else
                total -= s * r.amount;
            if (total > high)
                high = total;
            if (low > total)
                low = total;
        }
        if (rows.size() >= Memory::LargePass::LargeRows)
            BalanceCache::rememberDateOrderTotals(dateOrderKey, {total, high, low}, rollbacksBeforeReading,
                                                  stampBeforeReading, marksBeforeReading);

        // 11. The cached balances, before historical figures and sub-accounts. They are kept
        // in the account's own currency only.
        std::optional<QString> yearText;
        std::optional<double> current;
        if (ownCurrencyAsked) {
            if (openings)
                yearText = openings->finish(total);
            if (periodCode == 0 && !asOf.isValid())
                current = total;
        }
        std::vector<BalanceRow>().swap(rows);
        turn.reset();
        writeBalanceCache(id, yearText, current, rollbacksBeforeReading, stampBeforeReading);
    }
    turn.reset(); // on every way past the rows

    // 12. Historical figures.
    for (double change : AccountInfo::historicalChanges(id, type, windowStart, windowEnd)) {
        total += change;
        if (total > high)
            high = total;
        if (low > total)
            low = total;
    }

    // 13. Sub-accounts.
    if (includeSubAccounts && PreferenceValues::includeSubAccountTotals()) {
        QVector<qint64> subs;
        try {
            SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE AccountAttachedTo = ? ORDER BY Type, Name");
            q.bind(1, static_cast<int64_t>(id));
            while (q.executeStep())
                subs << q.getColumn(0).getInt64();
        } catch (const SQLite::Exception&) {
            if (!Db::isOpen())
                throw;
            subs.clear();
        }
        // A sub-account may keep another currency: its figure is asked for in the currency of
        // this one (the own currency when none was named; the default one for an account that
        // keeps none), so both add up in one currency.
        const QString subCurrency =
            !currency.isEmpty() ? currency : !target.isEmpty() ? target : CurrencyRates::defaultCurrency();
        for (qint64 sub : subs) {
            if (visited.contains(sub))
                continue; // a damaged tree: each account is counted once
            std::optional<double> v;
            try {
                v = computeBalance(AccountInfo(sub), periodCode, asOf, fromDate, toDate, includeSubAccounts,
                                   subCurrency, fiscalYear, visited, leftOut);
            } catch (...) {
                v.reset();
            }
            const double value = v ? centsOf(*v) : 0.0;
            if (type == 3)
                total -= value;
            else
                total += value;
        }
    }

    // 14. Result.
    if (periodCode == 2)
        return high;
    if (periodCode == 3)
        return low;
    return type == 3 ? -total : total;
}

} // namespace

QVector<double> AccountInfo::historicalChanges(qint64 accountID, qint64 accountType, const QDateTime& windowStart,
                                               const QDateTime& windowEnd)
{
    QVector<double> changes;
    try {
        SQLite::Statement h(Db::conn(), "SELECT Amount, DateInfo FROM HistoricalData WHERE AccountFor = ? ORDER BY DateInfo");
        h.bind(1, static_cast<int64_t>(accountID));
        bool modeRead = false;
        qint64 mode = 0;
        while (h.executeStep()) {
            if (!modeRead) {
                mode = qint64(Globals::readCompanySetting(QStringLiteral("HistoricalDataMode"), QStringLiteral("number"), 4)
                                  .toDouble());
                modeRead = true;
            }
            const double stored = h.getColumn(0).getDouble();
            const QString info = Db::readText(h.getColumn(1));
            const QDateTime current = Clock::instance().now();
            int year = current.date().year(), month = current.date().month();
            if (mode == 0) {
                const QStringList parts = info.split(QLatin1Char('-'));
                year = leadingWholeNumber(parts.value(0));
                month = leadingWholeNumber(parts.value(1));
            } else if (mode == 1) {
                year = leadingWholeNumber(info);
                month = 1;
            }
            const QDateTime when = LocalDays::at(FiscalDates::dateRollingOver(year, month, 1), current.time());
            bool inside;
            if (!windowStart.isValid() && !windowEnd.isValid())
                inside = true;
            else if (!when.isValid())
                inside = false;
            else
                inside = (!windowStart.isValid() || windowStart <= when) && (!windowEnd.isValid() || when <= windowEnd);
            if (!inside)
                continue;
            const double amount = ValueText::readNumber(Formatters::formatMoney(ValueText::formatAmount(stored)));
            if (accountType == 3)
                changes.append(-amount);
            else if (accountType == 4)
                changes.append(amount);
        }
    } catch (const SQLite::Exception&) {
        if (!Db::isOpen())
            throw;
    }
    return changes;
}

int AccountInfo::balanceSign(qint64 accountType)
{
    return (accountType == 2 || accountType == 8 || accountType == 9) ? -1 : 1;
}

double AccountInfo::startingBalanceOf(qint64 accountType, double amountIntoIt)
{
    return balanceSign(accountType) * amountIntoIt + 0.0; // never -0
}

QString AccountInfo::association() const
{
    return readAccountColumn(AccountNumber, "Association", [](SQLite::Statement& st) {
               return Db::readText(st.getColumn(0));
           }).value_or(QString());
}

bool AccountInfo::updateNestedAssociations(const QString& association) const
{
    return Db::runWrite([&] { writeNestedAssociations(association); });
}

void AccountInfo::writeNestedAssociations(const QString& association) const
{
    SQLite::Statement up(Db::conn(), "UPDATE Accounts SET Association = ? WHERE AccountAttachedTo = ?");
    Db::bindText(up, 1, association);
    up.bind(2, static_cast<int64_t>(AccountNumber));
    up.exec();
}

QString AccountInfo::storedColumnWidths() const
{
    const auto type = readType(AccountNumber);
    if (!type)
        return {};
    switch (*type) {
    case 0:
    case 1:
    case 2:
    case 7:
    case 8:
    case 9: return QStringLiteral("0,80,50,*,*,80,28,80,40,100");
    case 3:
    case 4:
    case 5:
    case 6: return QStringLiteral("0,80,50,*,*,80,0,0,40,0");
    default: return {};
    }
}

QString AccountInfo::name() const
{
    return readAccountColumn(AccountNumber, "Name", [](SQLite::Statement& st) {
               return Db::readText(st.getColumn(0));
           }).value_or(QString());
}

double AccountInfo::startingBalance(const QString& targetCurrency, qint64 fiscalYear) const
{
    try {
        double balance = 0.0;
        // A year's opening balance marked out of date is rebuilt first (on a worker; the
        // register asks YearStartRefresh::mustWaitFor before it reads one on the UI thread).
        if (fiscalYear >= 1)
            YearStartRefresh::ensureFresh(AccountNumber);
        {
            SQLite::Statement st(Db::conn(), "SELECT StartingBalance, YearStartBalances FROM Accounts WHERE ID = ?");
            st.bind(1, static_cast<int64_t>(AccountNumber));
            if (st.executeStep()) {
                if (fiscalYear == 0 || fiscalYear == -1 || fiscalYear == -2)
                    balance = st.getColumn(0).getDouble();
                else
                    balance = FiscalYearSplit::yearStartBalanceFromText(Db::readText(st.getColumn(1)), fiscalYear);
            }
        }
        if (targetCurrency.isEmpty())
            return balance;
        // The starting balance is in the currency the account keeps (the default one when it
        // names none).
        const QString own = CurrencyRates::currencyOfRow(QString(), currencyID(), QString());
        if (!sameID(own, targetCurrency))
            balance = CurrencyRates::convertAmount(balance, own, targetCurrency, 0.0);
        return balance;
    } catch (...) {
        return 0.0;
    }
}

qint64 AccountInfo::accountTypeOrThrow() const
{
    // A read that fails is no account of type 0 (Bank): it is passed on to the caller.
    SQLite::Statement st(Db::conn(), "SELECT Type FROM Accounts WHERE ID = ?");
    st.bind(1, static_cast<int64_t>(AccountNumber));
    if (!st.executeStep())
        throw NoSuchAccount(AccountNumber);
    return st.getColumn(0).getInt64();
}

AccountInfo::NoSuchAccount::NoSuchAccount(qint64 id)
    : std::runtime_error("No account has the ID " + std::to_string(id) + ".")
{
}

qint64 AccountInfo::accountType() const
{
    try {
        return readType(AccountNumber).value_or(0);
    } catch (...) {
        return 0;
    }
}

QString AccountInfo::decreaseColumnCaption() const
{
    const auto type = readType(AccountNumber);
    if (!type)
        return {};
    const char* caption = nullptr;
    switch (*type) {
    case 0:
    case 1: caption = "Payment"; break;
    case 2: caption = "Charge"; break;
    case 3: caption = "Income"; break;
    case 4: caption = "Expense"; break;
    case 5: caption = "You're Owed"; break;
    case 6: caption = "You Owe"; break;
    case 7:
    case 8:
    case 9: caption = "Decrease"; break;
    default: return {};
    }
    return Localization::localText(QString::fromUtf8(caption));
}

QString AccountInfo::increaseColumnCaption() const
{
    const auto type = readType(AccountNumber);
    if (!type)
        return {};
    const char* caption = nullptr;
    switch (*type) {
    case 0:
    case 1: caption = "Deposit"; break;
    case 2: caption = "Payment"; break;
    case 7:
    case 8:
    case 9: caption = "Increase"; break;
    default: caption = ""; break;
    }
    return Localization::localText(QString::fromUtf8(caption));
}

qint64 AccountInfo::nextCheckNumber() const
{
    try {
        const qint64 type = accountType();
        if (type == 3 || type == 4)
            return -1;
        const auto highest = [this](const char* sql) {
            SQLite::Statement st(Db::conn(), sql);
            st.bind(1, static_cast<int64_t>(AccountNumber));
            st.bind(2, static_cast<int64_t>(AccountNumber));
            return st.executeStep() && !st.getColumn(0).isNull() ? qint64(st.getColumn(0).getInt64()) : qint64(0);
        };
        // Asked as the entry row's Number cell opens, so at the typist's pace. An account's last
        // check is most often among the highest numbers on file: those are read by the check
        // number's index, a few rows. The account's highest among them is its highest of all
        // (every check left out has a lower number). Only when none of them is the account's
        // are all of the account's rows read (a hundred thousand in a large file).
        qint64 number = highest("SELECT MAX(CheckNumber) FROM (SELECT CheckNumber, AccountTo, AccountFrom, Amount "
                                "FROM Transactions WHERE CheckNumber > 0 ORDER BY CheckNumber DESC LIMIT 2000) "
                                "WHERE (AccountTo = ? AND Amount < 0) OR (AccountFrom = ? AND Amount > 0)");
        if (number <= 0)
            number = highest("SELECT MAX(CheckNumber) FROM Transactions WHERE CheckNumber > 0 AND "
                             "((AccountTo = ? AND Amount < 0) OR (AccountFrom = ? AND Amount > 0))");
        return number > 0 ? number + 1 : -1;
    } catch (...) {
        return -1;
    }
}

QString AccountInfo::currencyID() const
{
    // A failed query (a file without the Currency column) gives the empty text.
    return readAccountColumn(AccountNumber, "Currency", [](SQLite::Statement& st) {
               return Db::readText(st.getColumn(0));
           }).value_or(QString());
}

QDateTime AccountInfo::startDate() const
{
    return readAccountColumn(AccountNumber, "StartDate", [](SQLite::Statement& st) {
               return Db::readDate(st.getColumn(0));
           }).value_or(QDateTime());
}

QString AccountInfo::calculateBalance(qint64 periodCode, const QDateTime& asOf, const QDateTime& fromDate,
                                        const QDateTime& toDate, bool includeSubAccounts, const QString& currency,
                                        qint64 fiscalYear, qint64* leftOutCount) const
{
    if (leftOutCount)
        *leftOutCount = 0;
    try {
        // Rows are read through the shared connection, so a group open elsewhere shows its
        // uncommitted rows. When that group rolls back while this computation runs, the figure
        // may count rows that are gone: compute again (the cache is not stored from such a run).
        std::optional<double> value;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const quint64 rollbacks = Db::rollbackCount();
            QSet<qint64> visited;
            LeftOut leftOut;
            value = computeBalance(*this, periodCode, asOf, fromDate, toDate, includeSubAccounts, currency,
                                   fiscalYear, visited, leftOut);
            if (leftOutCount)
                *leftOutCount = leftOut.count();
            if (Db::rollbackCount() == rollbacks)
                break;
        }
        if (!value)
            return {};
        return moneyText(*value);
    } catch (...) {
        return {};
    }
}

QString AccountInfo::balanceText(const QDateTime& asOf, const QString& currency) const
{
    QString cur = currency;
    if (isTrans(cur))
        cur = currencyID();
    const qint64 type = accountType();
    if (type == 3 || type == 4)
        return {};
    if (asOf.isValid())
        return calculateBalance(0, asOf, QDateTime(), QDateTime(), false, cur, -1);

    const QString own = currencyID();
    const std::optional<double> cached = readAccountColumn(
        AccountNumber, "CurrentBalance", [](SQLite::Statement& st) { return st.getColumn(0).getDouble(); });
    if (!cached)
        return {};
    // An empty currency is the account's own, as the computation reads it.
    const bool ownAsked = cur.isEmpty() || sameID(cur, own);
    if (ShownBalances::cacheNeedsComputing(AccountNumber, *cached) || !ownAsked)
        return calculateBalance(0, QDateTime(), QDateTime(), QDateTime(), false, cur, -1);
    return moneyText(*cached);
}
