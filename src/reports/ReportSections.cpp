/*
 * Picks the accounts a report starts from and holds the small tests its reading and drawing share.
 * blockSections turns the report type into a list of sections, most of them filled by topAccounts,
 * which filters by account type and taxable value. Accounts come out in the order of d.byName, so
 * that order decides the order in the report.
 */
#include "reports/ReportSections.h"

#include "model/ValueText.h"

#include <QThread>

#include <algorithm>

namespace Reports::Internal {

bool sameID(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
bool isTrans(const QString& c) { return sameID(c, QStringLiteral("trans")); }
double cents(double v) { return ValueText::roundHalfAway(v, 2); }

// An empty stop test is skipped rather than called; an interruption asked of the current thread
// counts in either case.
bool cancelled(const StopTest& stop) { return (stop && stop()) || QThread::currentThread()->isInterruptionRequested(); }

bool isTopLevel(const AccountRec& a) { return a.parent == -1; }

bool passesTaxable(const AccountRec& a, int taxable) { return taxable < 0 || a.taxable == taxable; }

namespace {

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
    // The sort must be stable: accounts of one type keep the byName order they were gathered in.
    std::stable_sort(out.begin(), out.end(),
                     [&](qint64 a, qint64 b) { return d.accounts[a].type < d.accounts[b].type; });
    return out;
}

} // namespace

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
    // The chosen account is taken as it is, without the top-level test, so a subaccount can head
    // the section.
    case SpecificAccount: return {Section{-1, {o.accountID}}};
    // An unlisted type gives no sections at all, which differs from one section with no accounts.
    default: return {};
    }
}

} // namespace Reports::Internal
