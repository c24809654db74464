// Reading what a report needs from the company file: one unsorted pass over the accounts, the
// transaction rows and the historical figures, summed and ordered here (Reports::load).
#include "reports/ReportEngine.h"
#include "reports/ReportSections.h"

#include "model/AccountCurrencies.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/CurrencyRates.h"
#include "model/PayeeInfo.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"

#include <QCryptographicHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace Reports {

using namespace Internal;

namespace {

// The first day a balance up to a day counts from, as the balance computation's.
const QDate kFirstDay(1904, 1, 1);

// Names compare as SQLite's NOCASE collation compares them: bytes of the UTF-8 text with
// A-Z folded to a-z.
QByteArray nocaseKey(const QString& name)
{
    QByteArray k = name.toUtf8();
    for (char& c : k)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return k;
}

struct StatementCloser {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// A figure's currency as the balance computation resolves it for one account.
struct Target {
    QString target;    // the currency the figure is in
    QString effective; // the currency rows are compared against (the same)
    // By currency index + 1: whether a row of that currency keeps its amount here (1), is
    // converted (0), or not known yet (-1). Found once per currency, not per row.
    std::vector<qint8> keeps;
};

// `own` is the currency the account's figures are in (the default one when it keeps none).
Target resolveTarget(const QString& asked, const QString& own)
{
    Target t;
    t.target = t.effective = isTrans(asked) || asked.isEmpty() ? own : asked;
    return t;
}

// Everything the pass needs per account it counts, side by side for all of them: a row finds
// its accounts' figures, windows and currency decisions in one place.
struct Watch {
    Block* block = nullptr;
    Figure* figure = nullptr;
    // The figure's sums of the rows counted so far, added to it when the pass is done.
    double shown = 0;
    double total = 0;
    int sign = 1;
    qint64 type = -1;
    StoredDates::Window window; // the figure's
    // Whether a row in the currency `keptCurrency` (an index, or kNoCurrencyYet) keeps its
    // amount in the shown and the total figure: the last currency seen, as most rows have it.
    int keptCurrency = kNoCurrencyYet;
    bool keepsShown = true;
    bool keepsTotal = true;
    Target shownTarget, totalTarget;

    static constexpr int kNoCurrencyYet = std::numeric_limits<int>::min();
};

// The pass over the transaction rows was broken off and may not go on: read again.
struct ReadAgain {};

class Loader {
public:
    Loader(const Options& o, const StopTest& cancel, SQLite::Database& db) : o(o), cancel(cancel), db(db) {}

    // Called when the reader broke a statement off to let a write through, with the ID of the
    // last transaction row counted: true goes on after that row, false reads again.
    std::function<bool(qint64 lastID)> goOnAfter;
    bool mustReadAgain = false;

    Data run()
    {
        try {
            readAccounts();
            if (cancelled(cancel))
                return flagCancelled();
            planRequests();
            readTransactions();
            if (cancelled(cancel))
                return flagCancelled();
            finishFigures();
            if (o.drawEachItem && !d.blocks.isEmpty())
                readPayees();
            d.legalName = Globals::readCompanySetting(QStringLiteral("LegalCompanyName"), QStringLiteral("string"), 1).toString();
        } catch (const ReadAgain&) {
            mustReadAgain = true;
        } catch (const SQLite::Exception& e) {
            d.error = QString::fromUtf8(e.what());
            d.errorCode = e.getErrorCode();
        } catch (const std::exception& e) {
            d.error = QString::fromUtf8(e.what());
        }
        return std::move(d);
    }

    // What the accounts read now hold of what a report uses: equal fingerprints, equal reports.
    static QByteArray accountsFingerprint(SQLite::Database& db)
    {
        SQLite::Statement q(db, kAccountsQuery);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        while (q.executeStep())
            addRow(hash, q);
        return hash.result();
    }
    QByteArray readFingerprint() const { return m_accountsFingerprint; }

private:
    Data flagCancelled()
    {
        d.cancelled = true;
        return std::move(d);
    }

    static constexpr const char* kAccountsQuery =
        "SELECT ID, Name, Type, AccountAttachedTo, Taxable, Currency, StartingBalance, StartDate FROM Accounts";

    static void addRow(QCryptographicHash& hash, SQLite::Statement& q)
    {
        for (int c = 0; c < q.getColumnCount(); ++c) {
            const SQLite::Column col = q.getColumn(c);
            const char type = char(col.getType());
            hash.addData(QByteArrayView(&type, 1));
            const int n = col.getBytes();
            const char* bytes = static_cast<const char*>(col.getBlob());
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
            if (bytes && n > 0)
                hash.addData(QByteArrayView(bytes, n));
        }
    }

    void readAccounts()
    {
        SQLite::Statement q(db, kAccountsQuery);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        QVector<QPair<QByteArray, qint64>> keys;
        while (q.executeStep()) {
            addRow(hash, q);
            AccountRec a;
            a.id = q.getColumn(0).getInt64();
            a.name = Db::readText(q.getColumn(1));
            a.type = q.getColumn(2).isNull() ? -1 : q.getColumn(2).getInt64();
            a.parent = q.getColumn(3).isNull() ? std::numeric_limits<qint64>::min() : q.getColumn(3).getInt64();
            const SQLite::Column tx = q.getColumn(4);
            a.taxable = tx.isNull() ? -1 : tx.getInt64();
            if (a.taxable != 0 && a.taxable != 1)
                a.taxable = -1;
            a.currency = Db::readText(q.getColumn(5));
            accountCurrencies.setAccountCurrency(a.id, a.currency);
            a.startingBalance = q.getColumn(6).getDouble();
            a.startDay = Db::readDate(q.getColumn(7)).date();
            keys.append({nocaseKey(a.name), a.id});
            d.accounts.insert(a.id, a);
        }
        m_accountsFingerprint = hash.result();
        accountCurrencies.setAccountsRead();
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys)
            d.byName << k.second;
        for (qint64 id : d.byName) {
            const AccountRec& a = d.accounts[id];
            if (a.parent != id)
                d.children[a.parent] << id;
        }
        d.defaultCurrency = rates.defaultCurrency();
    }

    // Adds a block for the account and, through the sub-account rule, its sub-accounts
    // (excluded accounts and what hangs below them are left out).
    void addBlockTree(qint64 id, int taxable, QSet<qint64>& path)
    {
        if (o.excludedAccounts.contains(id) || path.contains(id))
            return;
        d.blocks[id];
        path.insert(id);
        for (qint64 sub : d.children.value(id)) {
            if (passesTaxable(d.accounts[sub], taxable))
                addBlockTree(sub, taxable, path);
        }
        path.remove(id);
    }

    // The figure of the account over the days `first` through `last` (an invalid day: open).
    void addFigure(qint64 id, const QDate& first, const QDate& last, bool withOpening, const QString& shown,
                   const QString& total)
    {
        Figure f;
        f.window = StoredDates::Window::ofDays(first, last);
        f.withOpening = withOpening;
        f.shownCurrency = shown;
        f.totalCurrency = total;
        d.figures.insert(id, f);
    }

    // The first day of a window starting on `from` whose rows count in the account's figures:
    // rows dated before the start date of an account other than Income or Expense never count,
    // as in its balance.
    static QDate firstCountedDay(const AccountRec& a, const QDate& from)
    {
        if (a.type == 3 || a.type == 4 || !a.startDay.isValid())
            return from;
        return std::max(a.startDay, from);
    }

    void planRequests()
    {
        const bool trans = isTrans(o.displayedCurrency);
        const QString shown = trans ? QString() : o.displayedCurrency;
        const QString total = trans ? d.defaultCurrency : o.displayedCurrency;
        if (o.reportType == BalanceSheet) {
            for (qint64 id : d.byName) {
                const AccountRec& a = d.accounts[id];
                const bool listed = (a.type >= 0 && a.type <= 8 && a.type != 3 && a.type != 4) ||
                                    (a.type == 9 && isTopLevel(a));
                if (!listed)
                    continue;
                if (o.startDate.isValid())
                    addFigure(id, firstCountedDay(a, kFirstDay), o.startDate.date(), true, shown, total);
                else
                    addFigure(id, a.startDay, QDate(), true, shown, total);
            }
        } else if (o.reportType == CashFlows) {
            if (!o.startDate.isValid() || !o.stopDate.isValid())
                return;
            const QDate from = o.startDate.date();
            const QDate to = o.stopDate.date();
            const QDate dayBefore = from.addDays(-1);
            // The opening cash: in the default currency, or in the chosen one.
            const QString cash = trans || o.displayedCurrency.isEmpty() ? d.defaultCurrency : o.displayedCurrency;
            for (qint64 id : d.byName) {
                const AccountRec& a = d.accounts[id];
                if (a.type == 0 || a.type == 1)
                    addFigure(id, firstCountedDay(a, kFirstDay), dayBefore, true, cash, cash);
                else if (a.type >= 2 && a.type <= 9)
                    addFigure(id, firstCountedDay(a, from), to, false, shown, total);
            }
        } else {
            for (const Section& s : blockSections(o, d)) {
                for (qint64 top : s.tops) {
                    QSet<qint64> path;
                    addBlockTree(top, s.taxable, path);
                }
            }
            blockWindow = StoredDates::Window::ofDays(o.startDate.date(), o.stopDate.date());
        }
    }

    // The currency an account's figures are in: the one it keeps, else the default one.
    QString ownCurrency(const AccountRec& a) const { return AccountCurrencies::ofAccountCurrency(rates, a.currency); }

    int nameIndex(const QString& name)
    {
        int idx = int(d.currencyNames.indexOf(name));
        if (idx < 0) {
            idx = int(d.currencyNames.size());
            d.currencyNames << name;
        }
        return idx;
    }

    // The index of a row's currency: the one stored, else the one its accounts keep.
    int currencyIndex(const char* c, int n, qint64 from, qint64 to)
    {
        if (!c || n <= 0) {
            const int number = accountCurrencies.numberOfRowWithout(from, to);
            if (size_t(number) >= indexOfNumber.size())
                indexOfNumber.resize(size_t(number) + 1, -1);
            int& index = indexOfNumber[size_t(number)];
            if (index < 0)
                index = nameIndex(accountCurrencies.currencyList().value(number));
            return index;
        }
        if (lastCurrency >= 0 && std::string_view(c, size_t(n)) == lastCurrencyBytes)
            return lastCurrency;
        lastCurrencyBytes.assign(c, size_t(n));
        lastCurrency = nameIndex(QString::fromUtf8(c, n));
        return lastCurrency;
    }

    // Whether a row in currency `cur` keeps its amount when counted in `t`.
    bool keepsIn(int cur, Target& t)
    {
        const size_t k = size_t(cur + 1);
        if (k >= t.keeps.size())
            t.keeps.resize(k + 1, -1);
        if (t.keeps[k] < 0) {
            const bool keeps = sameID(cur < 0 ? d.defaultCurrency : d.currencyNames[cur], t.effective);
            t.keeps[k] = keeps ? 1 : 0;
        }
        return t.keeps[k] != 0;
    }

    double convertRecord(double amount, double rate, int cur, const QString& target)
    {
        return rates.recordAmountIn(amount, rate, cur < 0 ? QString() : d.currencyNames[cur], target);
    }

    // A row's amount counted in `countedIn` (the same target for every row of the pass): most
    // rows keep theirs, which is known once per currency.
    template <typename RateOfRow>
    double countedAmount(double amount, const RateOfRow& rate, int cur, const QString& countedIn)
    {
        const size_t k = size_t(cur + 1);
        if (k >= keepsCounted.size())
            keepsCounted.resize(k + 1, -1);
        if (keepsCounted[k] < 0)
            keepsCounted[k] = rates.recordKeepsAmount(cur < 0 ? QString() : d.currencyNames[cur], countedIn) ? 1 : 0;
        return keepsCounted[k] ? amount : convertRecord(amount, rate(), cur, countedIn);
    }

    void readTransactions()
    {
        if (d.blocks.isEmpty() && d.figures.isEmpty())
            return;
        trans = isTrans(o.displayedCurrency);
        QHash<qint64, int> slot; // where each account's watch is
        const auto watchFor = [&](qint64 id) -> Watch& {
            const auto it = slot.constFind(id);
            if (it != slot.constEnd())
                return watches[size_t(it.value())];
            slot.insert(id, int(watches.size()));
            watches.emplace_back();
            return watches.back();
        };
        for (auto it = d.blocks.begin(); it != d.blocks.end(); ++it)
            watchFor(it.key()).block = &it.value();
        for (auto it = d.figures.begin(); it != d.figures.end(); ++it) {
            Watch& w = watchFor(it.key());
            w.figure = &it.value();
            w.window = it->window;
            const AccountRec& a = d.accounts[it.key()];
            w.shownTarget = resolveTarget(it->shownCurrency, ownCurrency(a));
            w.totalTarget = resolveTarget(it->totalCurrency, ownCurrency(a));
        }
        // Account IDs are small numbers as a rule: a row's accounts are then found by index.
        qint64 largestID = 0;
        for (auto it = slot.cbegin(); it != slot.cend(); ++it) {
            Watch& w = watches[size_t(it.value())];
            const AccountRec* a = d.account(it.key());
            w.type = a ? a->type : -1;
            w.sign = AccountInfo::balanceSign(w.type);
            largestID = std::max(largestID, it.key());
        }
        for (auto it = slot.cbegin(); it != slot.cend(); ++it)
            otherIDs.insert(it.key(), &watches[size_t(it.value())]);
        if (largestID < 1 << 20) {
            byID.assign(size_t(largestID) + 1, nullptr);
            for (auto it = slot.cbegin(); it != slot.cend(); ++it)
                if (it.key() >= 0)
                    byID[size_t(it.key())] = &watches[size_t(it.value())];
        }
        countedIn = trans ? d.defaultCurrency : o.displayedCurrency;
        items = o.drawEachItem && !d.blocks.isEmpty();

        // Each row is handed to countRow by SQLite itself, as the argument values of a function
        // in the statement's WHERE: the values are taken where SQLite has them, without a step
        // and a column call per value. The function holds for one row in kRowsPerStep, so a step
        // comes back now and then (the stop is asked, and a shared connection is free to others
        // between steps). The rows go in the order of their IDs (the table's own order, nothing
        // to sort), so that a pass broken off can go on after the last row it counted.
        std::string sql = "SELECT 1 FROM Transactions WHERE ";
        const std::string row = std::string(kRowFunction) +
                                "(ID, AccountFrom, AccountTo, Amount, DateCreated, Currency, ExchangeRate" +
                                (items ? ", CheckNumber, Payee, Memo)" : ")");
        const std::string fromStart = sql + row + " ORDER BY ID";
        const std::string goingOn = sql + "ID > ? AND " + row + " ORDER BY ID";
        sqlite3* handle = db.getHandle();
        std::unique_ptr<sqlite3_stmt, StatementCloser> q;
        const auto prepare = [&](bool after) {
            q.reset();
            const std::string& text = after ? goingOn : fromStart;
            sqlite3_stmt* prepared = nullptr;
            int prc = sqlite3_prepare_v2(handle, text.c_str(), -1, &prepared, nullptr);
            if (prc != SQLITE_OK) {
                // The connection does not know the function yet.
                sqlite3_create_function_v2(handle, kRowFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                           &Loader::rowFunction, nullptr, nullptr, nullptr);
                prc = sqlite3_prepare_v2(handle, text.c_str(), -1, &prepared, nullptr);
            }
            if (prc != SQLITE_OK || !prepared) {
                if (prepared)
                    sqlite3_finalize(prepared);
                throw SQLite::Exception(handle, prc);
            }
            q.reset(prepared);
            if (after)
                sqlite3_bind_int64(prepared, 1, lastID);
        };
        prepare(false);
        // The reader broke the pass off to let a write through: after the write, on from the
        // last row counted when that may be, else from the start.
        const auto goOnAfterWrite = [&] {
            if (!goOnAfter || cancelled(cancel))
                return false;
            q.reset(); // the pause holds no statement of the reader open
            if (!goOnAfter(lastID))
                throw ReadAgain{};
            prepare(true);
            return true;
        };
        int rc;
        {
            const CountingOnThisThread counting(this);
            while ((rc = sqlite3_step(q.get())) == SQLITE_ROW || (rc == SQLITE_INTERRUPT && goOnAfterWrite())) {
                if (rc == SQLITE_ROW && cancelled(cancel))
                    return;
            }
        }
        if (rowFailure)
            std::rethrow_exception(rowFailure);
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(handle, rc);
        for (const Watch& w : watches) {
            if (w.figure) {
                w.figure->shown += w.shown;
                w.figure->total += w.total;
            }
        }
        if (items) {
            const std::string& dates = d.dates;
            for (auto it = d.blocks.begin(); it != d.blocks.end(); ++it) {
                std::sort(it->rows.begin(), it->rows.end(), [&](const ItemRow& a, const ItemRow& b) {
                    const std::string_view da(dates.data() + a.dateOffset, a.dateLength);
                    const std::string_view db(dates.data() + b.dateOffset, b.dateLength);
                    if (da != db)
                        return da < db;
                    return a.id < b.id;
                });
            }
        }
    }

    static constexpr const char* kRowFunction = "quillmark_report_row";

    // The loader whose statement this thread steps: SQLite calls the row function on the
    // thread that steps the statement, inside the step.
    static inline thread_local Loader* t_counting = nullptr;
    struct CountingOnThisThread {
        explicit CountingOnThisThread(Loader* l) : previous(std::exchange(t_counting, l)) {}
        ~CountingOnThisThread() { t_counting = previous; }
        Loader* previous;
    };

    static constexpr qint64 kRowsPerStep = 1024;

    // The row function: the row's values in the order of countRow's columns. A failure ends
    // the statement with an error (the loader keeps what it was).
    static void rowFunction(sqlite3_context* context, int count, sqlite3_value** values)
    {
        Loader* self = t_counting;
        if (!self || count < 7) {
            sqlite3_result_error(context, "the report's row function was called outside a report's read", -1);
            return;
        }
        try {
            self->countRow(values);
            sqlite3_result_int(context, ++self->rowsSeen % kRowsPerStep == 0 ? 1 : 0);
        } catch (...) {
            self->rowFailure = std::current_exception();
            sqlite3_result_error(context, "the report could not count a row", -1);
        }
    }

    Watch* watchOf(qint64 id)
    {
        if (quint64(id) < byID.size())
            return byID[size_t(id)];
        if (!byID.empty() && id >= 0)
            return nullptr; // beyond the largest ID watched
        return otherIDs.value(id, nullptr);
    }

    // Text or bytes of a value as stored (a number as its text; none for NULL).
    static std::string_view bytesOf(sqlite3_value* v)
    {
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        return p ? std::string_view(p, size_t(sqlite3_value_bytes(v))) : std::string_view();
    }

    // Counts one row: v holds ID, AccountFrom, AccountTo, Amount, DateCreated, Currency,
    // ExchangeRate, and with items CheckNumber, Payee, Memo.
    void countRow(sqlite3_value** v)
    {
        const qint64 id = sqlite3_value_int64(v[0]);
        const qint64 from = sqlite3_value_int64(v[1]);
        const qint64 to = sqlite3_value_int64(v[2]);
        Watch* wTo = watchOf(to);
        Watch* wFrom = from != to ? watchOf(from) : nullptr;
        if (!wTo && !wFrom) {
            lastID = id;
            return;
        }
        const double amount = sqlite3_value_double(v[3]);
        const std::string_view currency = bytesOf(v[5]);
        const int cur = currencyIndex(currency.data(), int(currency.size()), from, to);
        // The rate is read only for a row that is converted; the stored date once for every
        // window that asks.
        double storedRate = 0;
        bool rateRead = false;
        const auto rate = [&] {
            if (!rateRead) {
                storedRate = CurrencyRates::storedRate(v[6]);
                rateRead = true;
            }
            return storedRate;
        };
        int dateType = -1; // not read yet
        std::string_view t;
        const auto readDate = [&] {
            if (dateType < 0) {
                dateType = sqlite3_value_type(v[4]);
                if (dateType == SQLITE_TEXT || dateType == SQLITE_BLOB)
                    t = bytesOf(v[4]); // no number reads as a date
            }
        };
        // A date that does not read is inside no window, not even an open one.
        const auto inWindow = [&](const StoredDates::Window& window) {
            readDate();
            return window.holds(dateType, t);
        };
        // Whether the row's day falls in the blocks' window, and its amount as counted there:
        // the same for both sides, so found at most once.
        int inBlocks = -1; // not known yet
        double rowCounted = 0;
        const auto inBlockWindow = [&] {
            if (inBlocks < 0) {
                inBlocks = 0;
                readDate();
                if (blockWindow.holds(dateType, t)) {
                    inBlocks = 1;
                    rowCounted = countedAmount(amount, rate, cur, countedIn);
                }
            }
            return inBlocks == 1;
        };
        const auto converted = [&](const Target& target) {
            return rates.recordAmountIn(amount, rate(), d.currencyNames[cur], target.target);
        };
        bool leftOut = false; // a side of the row fell outside its window
        for (int side = 0; side < 2; ++side) {
            Watch* w = side == 0 ? wTo : wFrom;
            if (!w)
                continue;
            const bool incoming = side == 0;
            if (w->figure) {
                if (!inWindow(w->window)) {
                    leftOut = true;
                } else {
                    if (w->keptCurrency != cur) {
                        w->keepsShown = keepsIn(cur, w->shownTarget);
                        w->keepsTotal = keepsIn(cur, w->totalTarget);
                        w->keptCurrency = cur;
                    }
                    const double s = incoming ? w->sign : -w->sign;
                    w->shown += s * (w->keepsShown ? amount : converted(w->shownTarget));
                    w->total += s * (w->keepsTotal ? amount : converted(w->totalTarget));
                }
            }
            if (Block* b = w->block) {
                if (!inBlockWindow()) {
                    leftOut = true;
                    continue;
                }
                double blockCounted = rowCounted;
                double shownValue = trans ? convertRecord(amount, rate(), cur, QStringLiteral("trans")) : blockCounted;
                if (!incoming) {
                    blockCounted = -blockCounted;
                    shownValue = -shownValue;
                }
                if (w->type == 3 || w->type == 9)
                    blockCounted = -blockCounted;
                b->counted += blockCounted;
                if (items) {
                    ItemRow r;
                    r.id = id;
                    r.other = incoming ? from : to;
                    r.check = sqlite3_value_int64(v[7]);
                    r.payee = sqlite3_value_int64(v[8]);
                    r.shown = shownValue;
                    r.currency = cur;
                    r.dateOffset = quint32(d.dates.size());
                    r.dateLength = quint32(t.size());
                    d.dates.append(t);
                    const std::string_view memo = bytesOf(v[9]);
                    r.memoOffset = quint32(d.memos.size());
                    r.memoLength = quint32(memo.size());
                    d.memos.append(memo);
                    b->rows.push_back(r);
                }
            }
        }
        // A row left out because its stored date does not read is named in a note.
        if (leftOut && !StoredDates::reads(dateType, t))
            ++d.unreadableLeftOut;
        lastID = id;
    }

    // Opening balances, historical figures, the income sign and cent rounding, as the balance
    // computation finishes a figure.
    void finishFigures()
    {
        for (auto it = d.figures.begin(); it != d.figures.end(); ++it) {
            const AccountRec& a = d.accounts[it.key()];
            Figure& f = it.value();
            if (f.withOpening) {
                const QString own = ownCurrency(a);
                const auto opening = [&](const QString& asked) {
                    const QString currency = isTrans(asked) ? own : asked;
                    if (currency.isEmpty() || sameID(own, currency))
                        return a.startingBalance;
                    return rates.convertAmount(a.startingBalance, own, currency, 0.0);
                };
                f.shown += opening(f.shownCurrency);
                f.total += opening(f.totalCurrency);
            }
            // Historical figures of income and expense stand for earnings of years kept
            // elsewhere: no cash moved in this file, so a statement of cash flows leaves them out
            // (its end cash would otherwise differ from what the cash accounts hold).
            if ((a.type == 3 || a.type == 4) && o.reportType != CashFlows) {
                // The window's days from the start of the first to the end of the last, as the
                // balance computation passes them.
                const QDateTime start = LocalDays::start(f.window.firstDay());
                const QDateTime end = LocalDays::end(f.window.lastDay());
                for (double change : AccountInfo::historicalChanges(a.id, a.type, start, end)) {
                    f.shown += change;
                    f.total += change;
                }
            }
            if (a.type == 3) {
                f.shown = -f.shown;
                f.total = -f.total;
            }
            f.shown = cents(f.shown);
            f.total = cents(f.total);
            if (a.type == 0 || a.type == 1)
                d.cashAtStart += f.total;
        }
        d.cashAtStart = cents(d.cashAtStart);
        if (isTrans(o.displayedCurrency)) {
            for (const AccountRec& a : d.accounts)
                if (!d.currencyNames.contains(a.currency))
                    d.currencyNames << a.currency;
        }
        for (const QString& c : d.currencyNames)
            d.currencyTexts << CurrencyRates::currencyDescription(c);
    }

    void readPayees() { d.payees = PayeeInfo::allNames(db); }

    const Options& o;
    const StopTest& cancel;
    SQLite::Database& db;
    Data d;
    const CurrencyRates::Snapshot rates;
    AccountCurrencies accountCurrencies{rates};
    StoredDates::Window blockWindow;
    std::string lastCurrencyBytes;
    int lastCurrency = -1;
    // By number of AccountCurrencies: the index of that currency here (-1: not known yet).
    std::vector<int> indexOfNumber;
    std::vector<qint8> keepsCounted; // by currency index + 1: -1 not known yet
    // The pass over the rows.
    std::vector<Watch> watches;      // not added to once the pass begins
    std::vector<Watch*> byID;        // by account ID where IDs are small
    QHash<qint64, Watch*> otherIDs;  // by account ID
    bool trans = false;
    bool items = false;
    QString countedIn;
    qint64 lastID = std::numeric_limits<qint64>::min(); // the last row counted
    qint64 rowsSeen = 0;
    std::exception_ptr rowFailure;
    QByteArray m_accountsFingerprint;
};

} // namespace

// ---- Data ---------------------------------------------------------------------------------

const AccountRec* Data::account(qint64 id) const
{
    const auto it = accounts.constFind(id);
    return it == accounts.constEnd() ? nullptr : &it.value();
}

QString Data::accountName(qint64 id) const
{
    const AccountRec* a = account(id);
    return a ? a->name : QString();
}

// One read transaction of the reader: every statement between begin and end sees one state
// of the file, and the file's read lock is held from the first of them to the end.
class ReadTransaction {
public:
    explicit ReadTransaction(SQLite::Database& db) : m_db(db) { m_db.exec("BEGIN"); }
    ~ReadTransaction() { end(); }
    void end() noexcept
    {
        if (sqlite3_get_autocommit(m_db.getHandle()) == 0)
            sqlite3_exec(m_db.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void begin() { m_db.exec("BEGIN"); }

private:
    SQLite::Database& m_db;
};

// A read begun again from the start (a write of this program changed rows it had passed) holds
// its read to the end the next time: what was read before the restart is at most one whole
// read, so the report is ready within about twice its time alone however often the program
// writes; the writes of that second read wait for it, as for another program's read.
constexpr int kRestartsBeforeHolding = 1;

Data load(const Options& options, const StopTest& cancel)
{
    Data d;
    // The rows are read over a connection of the report's own: the shared connection stays
    // free, and what is read is what the file holds committed. Another program's lock is not
    // waited out here: the report says the file is busy and is read again when it is free.
    Db::OwnReader reader(Db::OwnReader::sharedFilePath(), [&cancel] { return cancelled(cancel); },
                         Db::WorkerBusyWaitMs);
    // A write of the user-interface thread that found the file held asks again every few
    // milliseconds while it waits: the reader goes on soon after the last ask.
    reader.setPauses(30, 2);
    const bool trace = qEnvironmentVariableIsSet("QM_REPORT_TRACE");
    if (reader.isOpen()) {
        // The pass reads each page of the rows once: a page cache of SQLite's usual 2 MB keeps
        // nothing it reads again, and only pushes the report's own sums out of the processor's
        // caches. A small one keeps both close (only the speed hangs on it).
        sqlite3_exec(reader.db().getHandle(), "PRAGMA cache_size = -128", nullptr, nullptr, nullptr);
        Db::RowChangeWatch written;
        for (int restarts = 0;; ++restarts) {
            if (restarts >= kRestartsBeforeHolding)
                reader.setStepsAside(false);
            written.clear();
            // Another program's commit shows in the shared connection's data version.
            const qint64 versionAtStart = Db::dataVersion();
            Loader loader(options, cancel, reader.db());
            std::optional<ReadTransaction> transaction;
            try {
                transaction.emplace(reader.db());
            } catch (const SQLite::Exception& e) {
                d = Data();
                d.error = QString::fromUtf8(e.what());
                d.errorCode = e.getErrorCode();
                return d;
            }
            // Stepped aside in the pass over the rows: the write is let through, then the pass
            // goes on after the last row counted when no row it passed was written (the
            // program's writes are noted by row; another program's commit, or changed accounts,
            // start the read again).
            loader.goOnAfter = [&](qint64 lastID) {
                transaction->end();
                reader.waitForWrites();
                if (cancelled(cancel))
                    return false;
                try {
                    transaction->begin();
                    // The accounts are read first, which takes the file's read lock: nothing is
                    // committed from here until the read ends.
                    if (Loader::accountsFingerprint(reader.db()) != loader.readFingerprint())
                        return false;
                } catch (const SQLite::Exception&) {
                    return false;
                }
                const bool goOn = Db::dataVersion() == versionAtStart && written.lowestWritten("Transactions") > lastID;
                if (trace)
                    std::fprintf(stderr, "report: stepped aside after row %lld, %s\n", (long long)lastID,
                                 goOn ? "going on" : "reading again");
                return goOn;
            };
            d = loader.run();
            transaction.reset();
            if (cancelled(cancel))
                d.cancelled = true;
            if (d.cancelled)
                return d;
            if (!loader.mustReadAgain && !reader.steppedAside())
                return d;
            if (trace)
                std::fprintf(stderr, "report: read again (%d)\n", restarts + 1);
            reader.waitForWrites();
        }
    }
    // A file in memory is read through the shared connection. A rollback there while the rows
    // were read may have taken some of them away, or broken the read off: read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint64 rollbacks = Db::rollbackCount();
        d = Loader(options, cancel, Db::conn()).run();
        if (d.cancelled || Db::rollbackCount() == rollbacks)
            break;
    }
    return d;
}

} // namespace Reports
