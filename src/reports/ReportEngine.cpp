#include "reports/ReportEngine.h"

#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Db.h"

#include <QPainter>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <memory>
#include <string_view>

namespace Reports {

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

bool sameID(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool isTrans(const QString& c) { return sameID(c, QStringLiteral("trans")); }
double cents(double v) { return ValueText::roundHalfAway(v, 2); }

// A stop asked of the read or drawing, or of the thread it runs on (the company file closes).
bool cancelled(const StopTest& stop) { return (stop && stop()) || QThread::currentThread()->isInterruptionRequested(); }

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

QStringList defaultTypeNames()
{
    QStringList names;
    for (const char* n : {"Bank", "Cash", "Credit Card", "Income", "Expense", "Accounts Receivable",
                          "Accounts Payable", "Asset", "Liability", "Equity"})
        names << tr(n);
    return names;
}

bool isTopLevel(const AccountRec& a) { return a.parent == -1; }

// The taxable condition of a list: -1 none, else the Taxable value the accounts must have.
bool passesTaxable(const AccountRec& a, int taxable) { return taxable < 0 || a.taxable == taxable; }

// The top-level accounts a list or section starts from, in its query's order.
QVector<qint64> topAccounts(const Data& d, qint64 type, int taxable)
{
    QVector<qint64> out;
    for (qint64 id : d.byName) {
        const AccountRec& a = d.accounts[id];
        if (isTopLevel(a) && a.type == type && passesTaxable(a, taxable))
            out << id;
    }
    return out;
}

QVector<qint64> ledgerAccounts(const Data& d)
{
    QVector<qint64> out;
    for (qint64 id : d.byName)
        if (isTopLevel(d.accounts[id]))
            out << id;
    std::stable_sort(out.begin(), out.end(),
                     [&](qint64 a, qint64 b) { return d.accounts[a].type < d.accounts[b].type; });
    return out;
}

// What a kind lists through the account block: its sections, each a taxable condition and the
// top-level accounts.
struct Section {
    int taxable = -1;
    QVector<qint64> tops;
};

QVector<Section> blockSections(const Options& o, const Data& d)
{
    const auto list = [&](int taxable, qint64 type) { return Section{taxable, topAccounts(d, type, taxable)}; };
    switch (o.reportType) {
    case GeneralLedger: return {Section{-1, ledgerAccounts(d)}};
    case TaxableIncome: return {list(1, 3)};
    case DeductibleExpenses: return {list(1, 4)};
    case NonTaxableIncome: return {list(0, 3)};
    case NonDeductibleExpenses: return {list(0, 4)};
    case AllIncome: return {list(-1, 3)};
    case AllExpenses: return {list(-1, 4)};
    case TaxableIncomeAndDeductibleExpenses: return {list(1, 3), list(1, 4)};
    case NonTaxableIncomeAndNonDeductibleExpenses: return {list(0, 3), list(0, 4)};
    case AllIncomeAndExpenses:
    case ProfitAndLoss: return {list(-1, 3), list(-1, 4)};
    case SpecificAccount: return {Section{-1, {o.accountID}}};
    default: return {};
    }
}

QByteArray dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8(); }
QByteArray dayEndText(const QDate& d) { return Db::dateText(QDateTime(d, QTime(23, 59, 59))).toUtf8(); }

// A stored date text that reads as a day ("yyyy-MM-dd...").
bool readableDay(std::string_view t)
{
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[size_t(i)] < '0' || t[size_t(i)] > '9')
            return false;
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    const int day = (t[8] - '0') * 10 + (t[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

struct StatementCloser {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// A figure's currency as the balance computation resolves it for one account.
struct Target {
    QString target;    // "" for the account's own when that is unknown: the default then
    QString effective; // the currency rows are compared against
};

Target resolveTarget(const QString& asked, const AccountRec& a, const QString& defaultCurrency)
{
    QString currency = isTrans(asked) ? a.currency : asked;
    Target t;
    t.target = currency.isEmpty() ? a.currency : currency;
    t.effective = t.target.isEmpty() ? defaultCurrency : t.target;
    return t;
}

// Everything the pass needs per account it counts.
struct Watch {
    Block* block = nullptr;
    Figure* figure = nullptr;
    qint64 type = -1;
    int sign = 1;
    Target shownTarget, totalTarget;
};

class Loader {
public:
    Loader(const Options& o, const StopTest& cancel) : o(o), cancel(cancel) {}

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
            d.legalName = Globals::GetCompanySetting(QStringLiteral("LegalCompanyName"), QStringLiteral("string"), 1).toString();
        } catch (const std::exception& e) {
            d.error = QString::fromUtf8(e.what());
        }
        return std::move(d);
    }

private:
    Data flagCancelled()
    {
        d.cancelled = true;
        return std::move(d);
    }

    void readAccounts()
    {
        SQLite::Statement q(Db::conn(), "SELECT ID, Name, Type, AccountAttachedTo, Taxable, Currency, StartingBalance, "
                                        "StartDate FROM Accounts");
        QVector<QPair<QByteArray, qint64>> keys;
        while (q.executeStep()) {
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
            a.startingBalance = q.getColumn(6).getDouble();
            const QDateTime start = Db::readDate(q.getColumn(7));
            if (start.isValid())
                a.startDay = dayText(start.date());
            keys.append({nocaseKey(a.name), a.id});
            d.accounts.insert(a.id, a);
        }
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys)
            d.byName << k.second;
        for (qint64 id : d.byName) {
            const AccountRec& a = d.accounts[id];
            if (a.parent != id)
                d.children[a.parent] << id;
        }
        d.defaultCurrency = rates.defaultcurrency();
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

    void addFigure(qint64 id, const QByteArray& start, const QByteArray& end, bool withOpening, const QString& shown,
                   const QString& total)
    {
        Figure f;
        f.start = start;
        f.end = end;
        f.anyWindow = !start.isEmpty() || !end.isEmpty();
        f.withOpening = withOpening;
        f.shownCurrency = shown;
        f.totalCurrency = total;
        d.figures.insert(id, f);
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
                    addFigure(id, QByteArrayLiteral("1904-01-01"), dayEndText(o.startDate.date()), true, shown, total);
                else
                    addFigure(id, a.startDay, QByteArray(), true, shown, total);
            }
        } else if (o.reportType == CashFlows) {
            if (!o.startDate.isValid() || !o.stopDate.isValid())
                return;
            const QByteArray from = dayText(o.startDate.date());
            const QByteArray to = dayEndText(o.stopDate.date());
            const QByteArray dayBefore = dayEndText(o.startDate.date().addDays(-1));
            // The opening cash: in the default currency, or in the chosen one.
            const QString cash = trans || o.displayedCurrency.isEmpty() ? d.defaultCurrency : o.displayedCurrency;
            for (qint64 id : d.byName) {
                const AccountRec& a = d.accounts[id];
                if (a.type == 0 || a.type == 1)
                    addFigure(id, QByteArrayLiteral("1904-01-01"), dayBefore, true, cash, cash);
                else if (a.type >= 2 && a.type <= 9)
                    addFigure(id, from, to, false, shown, total);
            }
        } else {
            for (const Section& s : blockSections(o, d)) {
                for (qint64 top : s.tops) {
                    QSet<qint64> path;
                    addBlockTree(top, s.taxable, path);
                }
            }
            if (o.startDate.isValid())
                blockStart = dayText(o.startDate.date());
            if (o.stopDate.isValid())
                blockEnd = dayEndText(o.stopDate.date());
        }
    }

    int currencyIndex(const char* c, int n)
    {
        if (!c || n <= 0)
            return -1;
        if (lastCurrency >= 0 && size_t(n) == lastCurrencyBytes.size() &&
            std::memcmp(c, lastCurrencyBytes.data(), size_t(n)) == 0)
            return lastCurrency;
        lastCurrencyBytes.assign(c, size_t(n));
        const QString name = QString::fromUtf8(c, n);
        int idx = int(d.currencyNames.indexOf(name));
        if (idx < 0) {
            idx = int(d.currencyNames.size());
            d.currencyNames << name;
        }
        lastCurrency = idx;
        return idx;
    }

    double convert(double amount, double rate, int cur, const Target& t)
    {
        if (cur < 0)
            return amount;
        const QString& name = d.currencyNames[cur];
        if (name.isEmpty() || sameID(name, t.effective))
            return amount;
        return rates.recordtotalincurrency(amount, rate, name, t.target);
    }

    double convertRecord(double amount, double rate, int cur, const QString& target)
    {
        return rates.recordtotalincurrency(amount, rate, cur < 0 ? QString() : d.currencyNames[cur], target);
    }

    static bool insideFigure(const Figure& f, sqlite3_stmt* st, int dateCol)
    {
        if (!f.anyWindow)
            return true;
        switch (sqlite3_column_type(st, dateCol)) {
        case SQLITE_NULL: return false;
        case SQLITE_TEXT: {
            const std::string_view t(reinterpret_cast<const char*>(sqlite3_column_text(st, dateCol)),
                                     size_t(sqlite3_column_bytes(st, dateCol)));
            if (!f.start.isEmpty() && t < std::string_view(f.start.constData(), size_t(f.start.size())))
                return false;
            if (!f.end.isEmpty() && t > std::string_view(f.end.constData(), size_t(f.end.size())))
                return false;
            return true;
        }
        case SQLITE_BLOB: return f.end.isEmpty();
        default: return f.start.isEmpty();
        }
    }

    void readTransactions()
    {
        if (d.blocks.isEmpty() && d.figures.isEmpty())
            return;
        QHash<qint64, Watch> watches;
        const bool trans = isTrans(o.displayedCurrency);
        for (auto it = d.blocks.begin(); it != d.blocks.end(); ++it)
            watches[it.key()].block = &it.value();
        for (auto it = d.figures.begin(); it != d.figures.end(); ++it) {
            Watch& w = watches[it.key()];
            w.figure = &it.value();
            const AccountRec& a = d.accounts[it.key()];
            w.shownTarget = resolveTarget(it->shownCurrency, a, d.defaultCurrency);
            w.totalTarget = resolveTarget(it->totalCurrency, a, d.defaultCurrency);
        }
        for (auto it = watches.begin(); it != watches.end(); ++it) {
            const AccountRec* a = d.account(it.key());
            it->type = a ? a->type : -1;
            it->sign = AccountInfo::BalanceSign(it->type);
        }
        const QString countedIn = trans ? d.defaultCurrency : o.displayedCurrency;

        const bool items = o.drawEachItem && !d.blocks.isEmpty();
        std::string sql = "SELECT ID, AccountFrom, AccountTo, Amount, DateCreated, Currency, ExchangeRate";
        if (items)
            sql += ", CheckNumber, Payee, Memo";
        sql += " FROM Transactions";
        sqlite3* handle = Db::conn().getHandle();
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK || !prepared) {
            const std::string message = sqlite3_errmsg(handle);
            if (prepared)
                sqlite3_finalize(prepared);
            throw std::runtime_error(message);
        }
        std::unique_ptr<sqlite3_stmt, StatementCloser> q(prepared);
        sqlite3_stmt* st = q.get();
        int rc;
        qint64 n = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if ((++n & 4095) == 0 && cancelled(cancel))
                return;
            const qint64 from = sqlite3_column_int64(st, 1);
            const qint64 to = sqlite3_column_int64(st, 2);
            auto itTo = watches.find(to);
            Watch* wTo = itTo == watches.end() ? nullptr : &itTo.value();
            Watch* wFrom = nullptr;
            if (from != to) {
                auto itFrom = watches.find(from);
                wFrom = itFrom == watches.end() ? nullptr : &itFrom.value();
            }
            if (!wTo && !wFrom)
                continue;
            const double amount = sqlite3_column_double(st, 3);
            const int cur = currencyIndex(reinterpret_cast<const char*>(sqlite3_column_text(st, 5)),
                                          sqlite3_column_bytes(st, 5));
            const double rate = CurrencyRates::storedRate(st, 6);
            for (int side = 0; side < 2; ++side) {
                Watch* w = side == 0 ? wTo : wFrom;
                if (!w)
                    continue;
                const bool incoming = side == 0;
                if (Figure* f = w->figure) {
                    if (insideFigure(*f, st, 4)) {
                        const double s = incoming ? w->sign : -w->sign;
                        f->shown += s * convert(amount, rate, cur, w->shownTarget);
                        f->total += s * convert(amount, rate, cur, w->totalTarget);
                    }
                }
                if (Block* b = w->block) {
                    if (sqlite3_column_type(st, 4) != SQLITE_TEXT)
                        continue;
                    const std::string_view t(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)),
                                             size_t(sqlite3_column_bytes(st, 4)));
                    if (!readableDay(t))
                        continue;
                    if (!blockStart.isEmpty() &&
                        t < std::string_view(blockStart.constData(), size_t(blockStart.size())))
                        continue;
                    if (!blockEnd.isEmpty() && t > std::string_view(blockEnd.constData(), size_t(blockEnd.size())))
                        continue;
                    double counted = convertRecord(amount, rate, cur, countedIn);
                    double shownValue = trans ? convertRecord(amount, rate, cur, QStringLiteral("trans")) : counted;
                    if (!incoming) {
                        counted = -counted;
                        shownValue = -shownValue;
                    }
                    if (w->type == 3 || w->type == 9)
                        counted = -counted;
                    b->counted += counted;
                    if (items) {
                        ItemRow r;
                        r.id = sqlite3_column_int64(st, 0);
                        r.other = incoming ? from : to;
                        r.check = sqlite3_column_int64(st, 7);
                        r.payee = sqlite3_column_int64(st, 8);
                        r.shown = shownValue;
                        r.currency = cur;
                        r.dateOffset = quint32(d.dates.size());
                        r.dateLength = quint32(t.size());
                        d.dates.append(t);
                        const char* memo = reinterpret_cast<const char*>(sqlite3_column_text(st, 9));
                        const int mn = sqlite3_column_bytes(st, 9);
                        r.memoOffset = quint32(d.memos.size());
                        r.memoLength = quint32(memo ? mn : 0);
                        if (memo && mn > 0)
                            d.memos.append(memo, size_t(mn));
                        b->rows.push_back(r);
                    }
                }
            }
        }
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(handle));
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

    // Opening balances, historical figures, the income sign and cent rounding, as the balance
    // computation finishes a figure.
    void finishFigures()
    {
        for (auto it = d.figures.begin(); it != d.figures.end(); ++it) {
            const AccountRec& a = d.accounts[it.key()];
            Figure& f = it.value();
            if (f.withOpening) {
                const auto opening = [&](const QString& asked) {
                    const QString currency = isTrans(asked) ? a.currency : asked;
                    if (currency.isEmpty() || sameID(a.currency, currency))
                        return a.startingBalance;
                    return rates.totalincurrency(a.startingBalance, a.currency, currency, 0.0);
                };
                f.shown += opening(f.shownCurrency);
                f.total += opening(f.totalCurrency);
            }
            // Historical figures of income and expense stand for earnings of years kept
            // elsewhere: no cash moved in this file, so a statement of cash flows leaves them out
            // (its end cash would otherwise differ from what the cash accounts hold).
            if ((a.type == 3 || a.type == 4) && o.reportType != CashFlows) {
                const QDateTime start = f.start.isEmpty() ? QDateTime()
                                                          : QDateTime(QDate::fromString(QString::fromUtf8(f.start),
                                                                                        QStringLiteral("yyyy-MM-dd")),
                                                                      QTime(0, 0));
                const QDateTime end = f.end.isEmpty() ? QDateTime() : Db::parseStoredDate(QString::fromUtf8(f.end));
                for (double change : AccountInfo::HistoricalChanges(a.id, a.type, start, end)) {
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
            d.currencyTexts << CurrencyRates::getcurrencydescriptivestring(c);
    }

    void readPayees() { d.payees = PayeeInfo::AllNames(Db::conn()); }

    const Options& o;
    const StopTest& cancel;
    Data d;
    const CurrencyRates::Snapshot rates;
    QByteArray blockStart, blockEnd;
    std::string lastCurrencyBytes;
    int lastCurrency = -1;
};

// ---- drawing ------------------------------------------------------------------------------

class Drawer {
public:
    Drawer(const Options& o, const Data& d, Graphics& g, bool toScreen, const StopTest& cancel)
        : o(o), d(d), g(g), toScreen(toScreen), cancel(cancel), fa(o.fontAdjustment), lineUnit(o.fontAdjustment + 15)
    {
        typeNames = o.accountTypeNames.isEmpty() ? defaultTypeNames() : o.accountTypeNames;
    }

    DrawResult run()
    {
        DrawResult r;
        // The page and the title.
        g.setColor(QColor(255, 255, 255));
        g.fillRect(0, 0, g.width(), g.height());
        taxable = -1;
        g.setColor(QColor(0, 0, 0));
        g.setTextSize(int(fa + 12));
        g.setBold(true);
        const QString title = reportTitle(o, d);
        const int tw = g.stringWidth(title);
        if (o.reportType == BalanceSheet || o.reportType == CashFlows)
            g.drawString(title, 40, 20);
        else
            g.drawString(title, g.width() / 2.0 - tw / 2.0, 20);
        qint64 y = 50;
        qint64 usedWidth = 0;

        if (!d.error.isEmpty()) {
            g.drawString(readFailureNotice(d.error), 40, double(y));
            y += lineUnit;
            r.reportHeight = y + 40;
            r.reportWidth = g.width();
            return r;
        }

        bool stop = false;
        switch (o.reportType) {
        case GeneralLedger: {
            double total = 0;
            stop = drawSection(blockSections(o, d).value(0), y, total);
            usedWidth = g.width();
            break;
        }
        case TaxableIncome:
        case DeductibleExpenses:
        case NonTaxableIncome:
        case NonDeductibleExpenses:
        case AllIncome:
        case AllExpenses: {
            double total = 0;
            stop = listWithTotal(blockSections(o, d).value(0), tr("TOTAL"), y, total);
            if (!stop)
                usedWidth = g.width();
            break;
        }
        case TaxableIncomeAndDeductibleExpenses:
        case NonTaxableIncomeAndNonDeductibleExpenses:
        case AllIncomeAndExpenses:
        case ProfitAndLoss: {
            const QVector<Section> sections = blockSections(o, d);
            double income = 0, expense = 0;
            stop = listWithTotal(sections.value(0), tr("INCOME TOTAL"), y, income);
            if (stop)
                break;
            y += 2 * lineUnit;
            stop = listWithTotal(sections.value(1), tr("EXPENSE TOTAL"), y, expense);
            if (stop)
                break;
            y += 2 * lineUnit + 20;
            totalLine(o.reportType == ProfitAndLoss ? tr("NET INCOME") : tr("TOTAL (Income - Expenses)"),
                      income - expense, y, true);
            y += 2 * lineUnit;
            usedWidth = g.width();
            break;
        }
        case SpecificAccount: {
            double total = 0;
            stop = drawAccount(o.accountID, 10, y, total, true, false);
            if (stop)
                break;
            y += 10;
            totalLine(tr("TOTAL"), total, y, false);
            usedWidth = g.width();
            break;
        }
        case BalanceSheet: stop = balanceSheet(y); break;
        case CashFlows: stop = cashFlows(y, usedWidth); break;
        default: break;
        }
        r.reportHeight = y + 40;
        if (interrupted) {
            r.cancelled = true;
            return r;
        }
        if (stop) {
            r.stopped = true;
            r.reportWidth = -1;
            return r;
        }
        r.reportWidth = usedWidth;
        return r;
    }

private:
    bool checkCancel()
    {
        if (cancelled(cancel))
            interrupted = true;
        return interrupted;
    }

    // Loop over the top-level accounts of a list or section.
    bool drawSection(const Section& s, qint64& y, double& total)
    {
        taxable = s.taxable;
        for (qint64 id : s.tops) {
            if (drawAccount(id, 10, y, total, true, false))
                return true;
            if (checkPageEnd(y))
                return true;
        }
        return false;
    }

    // A list or section and its total line; true when the report stops.
    bool listWithTotal(const Section& s, const QString& label, qint64& y, double& total)
    {
        if (drawSection(s, y, total))
            return true;
        y += 10;
        totalLine(label, total, y, false);
        return false;
    }

    bool checkPageEnd(qint64& y)
    {
        if (checkCancel())
            return true;
        if (!toScreen) {
            if (!g.hasPageSetup())
                return false;
            const double limit = g.pageHeight() - std::fabs(2 * g.pageTop());
            if (double(y + 60) >= limit) {
                y = lineUnit * 2;
                g.nextPage();
            }
            return false;
        }
        if (y + 200 >= g.height()) {
            g.setColor(QColor(0, 0, 0));
            g.setBold(true);
            // The notice shows whole on the picture's width: smaller type, then one line per
            // sentence.
            const QString notice = tr("Report too long to load. Please print or Generate to PDF to continue viewing.");
            const qint64 room = g.width() - 20;
            int size = int(fa + 14);
            g.setTextSize(size);
            while (size > 8 && g.stringWidth(notice) > room)
                g.setTextSize(--size);
            if (g.stringWidth(notice) <= room) {
                g.drawString(notice, 10, double(y + 20));
                y += 20;
                return true;
            }
            const int split = int(notice.indexOf(QLatin1String(". "))) + 1;
            const QStringList parts = split > 0 ? QStringList{notice.left(split), notice.mid(split + 1)} : QStringList{notice};
            for (const QString& part : parts) {
                g.drawString(part, 10, double(y + 20));
                y += 20;
            }
            return true;
        }
        return false;
    }

    void rightAligned(const QString& text, qint64 rightEdge, qint64 y)
    {
        g.drawString(text, double(rightEdge - g.stringWidth(text)), double(y));
    }

    QString fit(const QString& text, qint64 maxWidth)
    {
        if (g.stringWidth(text) < maxWidth)
            return text;
        const QString dots = QStringLiteral("...");
        if (maxWidth <= g.stringWidth(dots))
            return QString(); // not even the dots fit: nothing is drawn past the room
        QString t = text;
        while (!t.isEmpty()) {
            t.chop(1);
            if (g.stringWidth(t + dots) < maxWidth)
                return t + dots;
        }
        return dots;
    }

    // Where a closing label of width `w` starts: 120 units left of the right edge, or further
    // left where the amount beside it (of width `amountWidth`, ending 20 units from the edge)
    // would reach it.
    qint64 labelLeft(qint64 w, qint64 amountWidth) const
    {
        return std::min<qint64>(g.width() - 120 - w, g.width() - 20 - amountWidth - 10 - w);
    }

    void totalLine(const QString& label, double value, qint64 y, bool last)
    {
        g.setColor(QColor(0, 0, 0));
        g.setBold(true);
        g.setTextSize(int(fa + (last ? 14 : 12)));
        const qint64 W = g.width();
        const qint64 w = g.stringWidth(label);
        const QString amount = amountText(value);
        const qint64 x = labelLeft(w, g.stringWidth(amount));
        g.drawString(label, double(x), double(y));
        const qint64 r1 = y - (fa + (last ? 19 : 17));
        const qint64 r2 = y - (fa + (last ? 21 : 19));
        g.drawLine(int(x), int(r1), int(W - 20), int(r1));
        g.drawLine(int(x), int(r2), int(W - 20), int(r2));
        rightAligned(amount, W - 20, y);
    }

    QString currencyText(int index) const { return index >= 0 && index < d.currencyTexts.size() ? d.currencyTexts[index] : QString(); }

    QString rowDate(const ItemRow& r) const
    {
        const QString dateText = QString::fromUtf8(d.dates.data() + r.dateOffset, int(r.dateLength));
        return ValueText::formatDate(Db::parseStoredDate(dateText));
    }
    QString rowAmount(const ItemRow& r, bool trans) const
    {
        QString amount = amountText(r.shown);
        if (trans)
            amount += QLatin1Char(' ') + currencyText(r.currency);
        return amount;
    }

    // Where the columns of a block's transaction rows stand. Each column starts at its designed
    // place, or further right where the widest date or check number of the block (at the
    // rows' size, and the heading above it) would reach it; the payee, account and memo move
    // right together, and the memo ends a gap before the widest amount of the block.
    struct RowColumns {
        qint64 date = 0, number = 0, payee = 0, account = 0, memo = 0;
        qint64 payeeWidth = 120, accountWidth = 130, memoWidth = 0;
    };
    RowColumns rowColumns(qint64 indent, const Block* block)
    {
        const qint64 gap = 8;
        qint64 dateWidth = 0, numberWidth = 0, amountWidth = 0;
        g.setBold(true);
        g.setTextSize(int(fa + 9));
        dateWidth = g.stringWidth(tr("Date"));
        numberWidth = g.stringWidth(tr("Num"));
        amountWidth = g.stringWidth(tr("Amount"));
        g.setBold(false);
        g.setTextSize(int(fa + 10));
        if (block) {
            const bool trans = isTrans(o.displayedCurrency);
            for (const ItemRow& r : block->rows) {
                dateWidth = std::max<qint64>(dateWidth, g.stringWidth(rowDate(r)));
                if (r.check != 0)
                    numberWidth = std::max<qint64>(numberWidth, g.stringWidth(QString::number(r.check)));
                amountWidth = std::max<qint64>(amountWidth, g.stringWidth(rowAmount(r, trans)));
            }
        }
        RowColumns c;
        const qint64 W = g.width();
        c.date = indent + 30;
        c.number = std::max(indent + 90, c.date + dateWidth + gap);
        c.payee = std::max(indent + 140, c.number + numberWidth + gap);
        const qint64 shift = c.payee - (indent + 140);
        c.account = indent + 265 + shift;
        c.memo = indent + 395 + shift;
        c.memoWidth = std::max<qint64>(0, std::min<qint64>(W - 515, W - 20 - amountWidth - gap - c.memo));
        // A memo column without room for its heading is left out.
        g.setBold(true);
        g.setTextSize(int(fa + 9));
        if (c.memoWidth < g.stringWidth(tr("Memo")) + gap)
            c.memoWidth = 0;
        g.setBold(false);
        g.setTextSize(int(fa + 10));
        return c;
    }

    // The account block: the account with its rows and sub-accounts; true when the report stops.
    bool drawAccount(qint64 id, qint64 indent, qint64& y, double& total, bool withSubAccounts, bool isSubAccount)
    {
        if (o.excludedAccounts.contains(id))
            return false;
        if (checkCancel())
            return true;
        const double atEntry = total;
        const qint64 W = g.width();
        const qint64 line = lineUnit;
        g.setColor(QColor(0, 0, 0));
        g.setTextSize(int(fa + 11));
        g.setBold(!isSubAccount);
        const AccountRec* a = d.account(id);
        const qint64 type = a ? a->type : -1;
        const bool balanceAccount = type != 3 && type != 4;
        QString head;
        if (a && type >= 0 && type < typeNames.size())
            head = a->name + QLatin1Char(' ') + typeNames.at(int(type));
        g.drawString(head, double(indent + 20), double(y));
        if (o.drawEachItem || !isSubAccount)
            g.drawLine(int(indent + 20), int(y + 2), int(W - 20), int(y + 2));
        if (o.drawEachItem)
            y += line;

        const auto blockIt = d.blocks.constFind(id);
        const RowColumns cols = o.drawEachItem ? rowColumns(indent, blockIt != d.blocks.constEnd() ? &*blockIt : nullptr)
                                               : RowColumns();
        if (o.drawEachItem && !isSubAccount) {
            g.setColor(QColor(150, 150, 150));
            g.setTextSize(int(fa + 9));
            g.setBold(true); // as the account line above it
            g.drawString(tr("Date"), double(cols.date), double(y));
            g.drawString(tr("Num"), double(cols.number), double(y));
            g.drawString(tr("Payee"), double(cols.payee), double(y));
            g.drawString(tr("Account To/From"), double(cols.account), double(y));
            if (cols.memoWidth > 0)
                g.drawString(tr("Memo"), double(cols.memo), double(y));
            const QString amount = tr("Amount");
            g.drawString(amount, double(W - g.stringWidth(amount) - 20), double(y));
            y += line;
        }

        if (blockIt != d.blocks.constEnd()) {
            total += blockIt->counted;
            if (o.drawEachItem) {
                const bool trans = isTrans(o.displayedCurrency);
                for (const ItemRow& r : blockIt->rows) {
                    g.setColor(QColor(0, 0, 0));
                    g.setTextSize(int(fa + 10));
                    g.setBold(false);
                    g.drawString(rowDate(r), double(cols.date), double(y));
                    if (r.check != 0)
                        g.drawString(QString::number(r.check), double(cols.number), double(y));
                    g.drawString(fit(d.payees.value(r.payee), cols.payeeWidth), double(cols.payee), double(y));
                    g.drawString(fit(d.accountName(r.other), cols.accountWidth), double(cols.account), double(y));
                    if (cols.memoWidth > 0)
                        g.drawString(fit(QString::fromUtf8(d.memos.data() + r.memoOffset, int(r.memoLength)),
                                         cols.memoWidth),
                                     double(cols.memo), double(y));
                    rightAligned(rowAmount(r, trans), W - 20, y);
                    y += line;
                    if (checkPageEnd(y))
                        return true;
                }
            }
        }

        bool subDrawn = false;
        QVector<qint64> subs;
        for (qint64 sub : d.children.value(id))
            if (passesTaxable(d.accounts[sub], taxable) && sub != id)
                subs << sub;
        if (!subs.isEmpty()) {
            if (o.drawEachItem)
                y += 3;
            g.setColor(QColor(0, 0, 0));
            g.setTextSize(int(fa + 10));
            g.setBold(false);
            const QString label = (a ? a->name : QString()) + QLatin1Char(' ') + tr("Subtotal");
            const qint64 w = g.stringWidth(label);
            const QString amount = amountText(total - atEntry, balanceAccount);
            const qint64 x = labelLeft(w, g.stringWidth(amount));
            if (o.drawEachItem) {
                g.drawLine(int(x), int(y - (fa + 12)), int(W - 20), int(y - (fa + 12)));
                g.drawString(label, double(x), double(y));
            }
            rightAligned(amount, W - 20, y);
            y += line;
            for (qint64 sub : subs) {
                if (onPath.contains(sub))
                    continue; // a damaged tree: each account once
                subDrawn = true;
                onPath.insert(id);
                const bool s = drawAccount(sub, indent, y, total, true, true);
                onPath.remove(id);
                if (s)
                    return true;
            }
        }

        if (o.drawEachItem)
            y += 3;
        g.setColor(QColor(0, 0, 0));
        g.setTextSize(int(fa + 10));
        g.setBold(!isSubAccount);
        const QString label =
            (a ? a->name : QString()) + QLatin1Char(' ') + (isSubAccount ? tr("Subtotal") : tr("Total"));
        const qint64 w = g.stringWidth(label);
        const QString amount = amountText(total - atEntry, balanceAccount);
        const qint64 x = labelLeft(w, g.stringWidth(amount));
        if (o.drawEachItem || (!isSubAccount && subDrawn))
            g.drawLine(int(x), int(y - (fa + 12)), int(W - 20), int(y - (fa + 12)));
        if (o.drawEachItem || subDrawn)
            g.drawString(label, double(x), double(y));
        rightAligned(amount, W - 20, y);
        y += isSubAccount ? line : 2 * line;
        if (o.reportType == GeneralLedger && balanceAccount)
            total = atEntry;
        return false;
    }

    // ---- balance sheet ----

    // On paper a fixed line of a statement (heading, total) goes to the next page too when the
    // page is full, so the statement's end never falls below the sheet.
    void paperCheck(qint64& y)
    {
        if (!toScreen)
            checkPageEnd(y);
    }

    void bsLine(const QString& label, const QString& amount, qint64 x, bool bold, qint64& y, qint64 step,
                bool setBlack)
    {
        paperCheck(y);
        if (setBlack)
            g.setColor(QColor(0, 0, 0));
        g.setBold(bold);
        g.setTextSize(int(fa + 12));
        g.drawString(label, double(x), double(y));
        if (!amount.isNull())
            rightAligned(amount, 500, y);
        y += step;
    }

    QString figureText(double shown, qint64 account) const
    {
        QString t = amountText(shown);
        if (isTrans(o.displayedCurrency)) {
            const AccountRec* a = d.account(account);
            const int idx = a ? int(d.currencyNames.indexOf(a->currency)) : -1;
            t += QLatin1Char(' ') + currencyText(idx);
        }
        return t;
    }

    // One section of the balance sheet; true when the report stops.
    bool bsSection(const QVector<qint64>& types, bool topLevelOnly, int section, qint64 x, double& sum, qint64& y)
    {
        for (qint64 type : types) {
            for (qint64 id : d.byName) {
                const AccountRec& a = d.accounts[id];
                if (a.type != type || (topLevelOnly && !isTopLevel(a)))
                    continue;
                const auto f = d.figures.constFind(id);
                double shown = f == d.figures.constEnd() ? 0 : f->shown;
                double counted = f == d.figures.constEnd() ? 0 : f->total;
                bool draw = true;
                if (type == 2) {
                    // A card in credit is an asset; a card that owes money a liability, shown as the
                    // positive amount owed.
                    draw = section == 0 ? shown < 0 : shown > 0;
                    if (section == 0) {
                        shown = -shown;
                        counted = -counted;
                    }
                } else if (type == 6) {
                    // Accounts payable is negative while money is owed: show what is owed.
                    shown = -shown;
                    counted = -counted;
                }
                if (draw) {
                    g.setBold(false);
                    g.setTextSize(int(fa + 12));
                    g.drawString(a.name, double(x), double(y));
                    sum += counted;
                    rightAligned(figureText(shown, id), 500, y);
                    y += 18;
                }
                if (checkPageEnd(y))
                    return true;
            }
        }
        return false;
    }

    bool balanceSheet(qint64& y)
    {
        double A = 0, L = 0, E = 0;
        bsLine(tr("ASSETS"), QString(), 20, true, y, 20, true);
        if (bsSection({0, 1, 2, 5, 7}, false, 0, 30, A, y))
            return true;
        A = cents(A);
        bsLine(tr("TOTAL ASSETS"), amountText(A), 40, true, y, 40, true);
        bsLine(tr("LIABILITIES AND STOCKHOLDERS EQUITY"), QString(), 20, true, y, 20, true);
        bsLine(tr("LIABILITIES"), QString(), 30, false, y, 20, true);
        if (bsSection({2, 6, 8}, false, 1, 40, L, y))
            return true;
        L = cents(L);
        bsLine(tr("TOTAL LIABILITIES"), amountText(L), 50, true, y, 18, true);
        bsLine(tr("STOCKHOLDERS' EQUITY"), QString(), 30, false, y, 20, true);
        if (bsSection({9}, true, 2, 40, E, y))
            return true;
        E = cents(E);
        const double R = cents(A - (L + E));
        bsLine(tr("Retained Earnings"), amountText(R), 40, false, y, 18, false);
        bsLine(tr("TOTAL EQUITY"), amountText(cents(E + R)), 50, true, y, 18, true);
        bsLine(tr("TOTAL LIABILITIES AND STOCKHOLDERS EQUITY"), amountText(A), 60, true, y, 40, true);
        return false;
    }

    // ---- cash flows ----

    void cfLine(const QString& label, qint64 x, int size, const QString& amount, qint64& y, qint64 step,
                std::initializer_list<int> rulesAt = {})
    {
        paperCheck(y);
        for (int offset : rulesAt)
            g.drawLine(400, int(y + offset), 500, int(y + offset));
        g.setColor(QColor(0, 0, 0));
        g.setBold(true);
        g.setTextSize(int(fa + size));
        g.drawString(label, double(x), double(y));
        if (!amount.isNull())
            rightAligned(amount, 500, y);
        y += step;
    }

    // The rows of one group of the statement; true when the report stops.
    bool cfRows(const QVector<qint64>& types, double& sum, qint64& y)
    {
        for (qint64 id : d.byName) {
            const AccountRec& a = d.accounts[id];
            if (!types.contains(a.type))
                continue;
            const auto f = d.figures.constFind(id);
            double shown = f == d.figures.constEnd() ? 0 : f->shown;
            double counted = f == d.figures.constEnd() ? 0 : f->total;
            if (a.type == 2 || a.type == 8) {
                // The balance computation reads what is owed as positive: the growth of the money
                // held in the account is its negation, as for every other adjustment.
                shown = -shown;
                counted = -counted;
            }
            cfLine(a.name, 60, 11, figureText(shown, id), y, 18 + fa);
            sum += counted;
            if (checkPageEnd(y))
                return true;
        }
        return false;
    }

    bool cashFlows(qint64& y, qint64& usedWidth)
    {
        if (!o.startDate.isValid() || !o.stopDate.isValid()) {
            usedWidth = g.width();
            g.drawString(tr("You must enter a start and stop date for Cash Flow Reports"), 40, 40);
            return false;
        }
        double I = 0, X = 0, A = 0, F = 0;
        for (qint64 id : d.byName) {
            const AccountRec& a = d.accounts[id];
            const auto f = d.figures.constFind(id);
            if (f == d.figures.constEnd())
                continue;
            if (a.type == 3)
                I += f->total;
            else if (a.type == 4)
                X += f->total;
        }
        const double N = cents(I - X);
        cfLine(tr("OPERATING ACTIVITIES"), 40, 12, QString(), y, 20 + fa);
        cfLine(tr("Net Income"), 50, 11, amountText(N), y, 18 + fa);
        cfLine(tr("Adjustments"), 50, 11, QString(), y, 18 + fa);
        if (cfRows({2, 5, 6, 7, 8}, A, y))
            return true;
        A = cents(A);
        const double O = cents(N - A);
        cfLine(tr("Net Cash from Operating Activities"), 40, 11, amountText(O), y, 38 + fa, {-16});
        cfLine(tr("FINANCING ACTIVITIES"), 40, 12, QString(), y, 20 + fa);
        if (cfRows({9}, F, y))
            return true;
        F = cents(F);
        cfLine(tr("Net Cash from Financing Activities"), 40, 11, amountText(F), y, 38 + fa, {-16, 2});
        const double C = cents(O + F);
        cfLine(tr("Net Cash increase for period"), 40, 11, amountText(C), y, 38 + fa);
        const double B = d.cashAtStart;
        cfLine(tr("Cash at beginning of period"), 40, 11, amountText(B), y, 18 + fa, {2});
        cfLine(tr("Cash at end of period"), 30, 11, amountText(cents(B + C)), y, 18 + fa, {2, 4});
        return false;
    }

    const Options& o;
    const Data& d;
    Graphics& g;
    bool toScreen;
    const StopTest& cancel;
    qint64 fa;
    qint64 lineUnit;
    int taxable = -1;
    bool interrupted = false;
    QStringList typeNames;
    QSet<qint64> onPath;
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

Data load(const Options& options, const StopTest& cancel)
{
    Data d;
    // A rollback on the shared connection while the rows were read may have taken some of
    // them away, or broken the read off: read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint64 rollbacks = Db::rollbackCount();
        d = Loader(options, cancel).run();
        if (d.cancelled || Db::rollbackCount() == rollbacks)
            break;
    }
    return d;
}

// ---- PainterGraphics ------------------------------------------------------------------------

PainterGraphics::PainterGraphics(QPainter& painter, int width, int height)
    : m_painter(painter), m_width(width), m_height(height)
{
    m_painter.setPen(QPen(m_color, 0));
    applyFont();
}

void PainterGraphics::setColor(const QColor& c)
{
    m_color = c;
    m_painter.setPen(QPen(m_color, 0));
}

void PainterGraphics::setTextSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    applyFont();
}

void PainterGraphics::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    applyFont();
}

void PainterGraphics::applyFont()
{
    QFont f = m_painter.font();
    f.setPixelSize(std::max(1, m_size));
    f.setBold(m_bold);
    m_painter.setFont(f);
}

void PainterGraphics::drawString(const QString& text, double x, double y) { m_painter.drawText(QPointF(x, y), text); }

void PainterGraphics::drawLine(int x1, int y1, int x2, int y2) { m_painter.drawLine(x1, y1, x2, y2); }

void PainterGraphics::fillRect(int x, int y, int w, int h) { m_painter.fillRect(x, y, w, h, m_color); }

int PainterGraphics::stringWidth(const QString& text)
{
    return int(std::trunc(m_painter.fontMetrics().horizontalAdvance(text)));
}

// ---- titles and texts -------------------------------------------------------------------

QString reportTitle(const Options& o, const Data& d)
{
    QString name;
    switch (o.reportType) {
    case TaxableIncome: name = tr("Taxable Income"); break;
    case DeductibleExpenses: name = tr("Deductible Expenses"); break;
    case TaxableIncomeAndDeductibleExpenses: name = tr("Taxable Income and Deductible Expenses"); break;
    case NonTaxableIncome: name = tr("Non-Taxable Income"); break;
    case NonDeductibleExpenses: name = tr("Non-Deductible Expenses"); break;
    case NonTaxableIncomeAndNonDeductibleExpenses: name = tr("Non-Taxable Income and Non-Deductible Expenses"); break;
    case AllIncome: name = tr("All Income"); break;
    case AllExpenses: name = tr("All Expenses"); break;
    case AllIncomeAndExpenses: name = tr("All Income and Expenses"); break;
    case SpecificAccount: name = d.accountName(o.accountID); break;
    case BalanceSheet: name = d.legalName + QLatin1Char(' ') + tr("Balance Sheet"); break;
    case ProfitAndLoss: name = tr("Profit and Loss Standard"); break;
    case CashFlows: name = tr("Statement of Cash Flows"); break;
    case GeneralLedger: name = tr("General Ledger"); break;
    default: break;
    }
    QString datePart;
    if (o.reportType == BalanceSheet) {
        datePart = ValueText::formatDate(o.startDate.isValid() ? o.startDate.date() : Clock::instance().now().date());
    } else if (!o.startDate.isValid() && !o.stopDate.isValid()) {
        datePart = tr("All Dates");
    } else if (o.startDate.isValid() && o.stopDate.isValid()) {
        datePart = tr("From") + QLatin1Char(' ') + ValueText::formatDate(o.startDate.date()) + QLatin1Char(' ') +
                   tr("To") + QLatin1Char(' ') + ValueText::formatDate(o.stopDate.date());
    } else if (o.startDate.isValid()) {
        datePart = tr("From") + QLatin1Char(' ') + ValueText::formatDate(o.startDate.date());
    } else {
        datePart = tr("To") + QLatin1Char(' ') + ValueText::formatDate(o.stopDate.date());
    }
    return name + QStringLiteral(" - ") + datePart;
}

DrawResult drawReport(const Options& options, const Data& data, Graphics& g, bool toScreen,
                     const StopTest& cancel)
{
    return Drawer(options, data, g, toScreen, cancel).run();
}

QString readFailureNotice(const QString& error)
{
    return tr("The report could not be read from the company file:") + QLatin1Char(' ') + error;
}

QString amountText(double value, bool plus)
{
    // An amount that rounds to no cents prints as ".00": neither "+.00" nor "-.00".
    if (std::isfinite(value) && std::llround(value * 100.0) == 0)
        return Formatters::formatMoney(ValueText::formatAmount(0.0), false, false);
    return Formatters::formatMoney(ValueText::formatAmount(value), false, plus);
}

} // namespace Reports
