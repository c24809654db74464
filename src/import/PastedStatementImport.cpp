/*
 * Decides whether a pasted statement may be imported, remembers the choices made for it, and
 * writes its payments as transaction lines. An import first passes its three accounts through
 * choicePasses, then uses firstDays to find accounts whose start date may have to move, and at
 * last hands the plan to writePlan. firstDays and writePlan share one test for whether a payment
 * has a fee line, so the days gathered match the lines written. settingsText builds the text that
 * readSettings takes apart, so a change of format must be made in both.
 */
#include "import/PastedStatementImport.h"

#include "import/ImportFilePost.h"
#include "model/ConfirmStartDate.h"
#include "model/FiscalDates.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeIndex.h"
#include "model/TransactionWriter.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/LocalDays.h"

#include <sqlite3.h>
#include <stdexcept>

using Localization::localText;

namespace PastedImport {

bool tooLarge(const QString& text)
{
    // The length is compared first, so the character scan below has an upper bound.
    if (text.size() > MaxPasteChars)
        return true;
    qsizetype lines = 0;
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            // Leaves at the limit instead of counting on: the 200,000th line break refuses the
            // text, even with nothing after it.
            if (++lines >= MaxPasteLines)
                return true;
        }
    }
    return false;
}

QString tooLargeMessage()
{
    return localText(QStringLiteral("The pasted text is too large to import.")) + QStringLiteral("\r\r")
           + localText(QStringLiteral("Paste at most 200,000 lines and 20 MB of text at a time."));
}

// ---- the remembered choices ----------------------------------------------------------------

namespace {

qint64 readField(const QStringList& fields, int n)
{
    // value() gives an empty string for a field past the end, so a short or empty preference reads
    // as 0 here.
    const QString f = fields.value(n).trimmed();
    if (f.isEmpty())
        return 0;
    // A number with any fraction dropped; anything else reads as no account.
    bool ok = false;
    const qint64 whole = f.toLongLong(&ok);
    if (ok)
        return whole;
    const double d = f.toDouble(&ok);
    // "12.7" fails as an integer and arrives here as 12. The bounds keep the cast defined, and a
    // NaN fails both comparisons and falls through to 0.
    if (ok && d > -9e15 && d < 9e15)
        return static_cast<qint64>(d);
    return 0;
}

} // namespace

QString Settings::typeOf(int column) const
{
    const QString t = types.value(column);
    // Compares without case but returns the spelling of columnTypes(), so callers can test the
    // result with a plain comparison. A column past the stored list gives "None".
    for (const QString& known : columnTypes())
        if (t.compare(known, Qt::CaseInsensitive) == 0)
            return known;
    return QStringLiteral("None");
}

Settings readSettings(const QString& text)
{
    Settings s;
    const QStringList parts = text.split(QStringLiteral("---"));
    const QStringList accounts = parts.value(0).split(u'/');
    s.bank = readField(accounts, 0);
    s.income = readField(accounts, 1);
    s.fees = readField(accounts, 2);
    if (parts.size() > 1) {
        s.types = parts[1].split(u'/');
        // Each type is stored with a "/" after it, so the split leaves an empty last entry:
        // "Date/Gross/" gives three parts, of which two are kept. An empty part in the middle
        // stays, because the position is the column number.
        if (!s.types.isEmpty() && s.types.last().isEmpty())
            s.types.removeLast();
    }
    return s;
}

QString settingsText(qint64 bank, qint64 income, qint64 fees, const QStringList& types)
{
    auto field = [](qint64 id) { return id > 0 ? QString::number(id) : QStringLiteral("-1"); };
    // With bank 5, income 7, no fees account and the types Date and Gross the text is
    // "5/7/-1---Date/Gross/"; with fees account 9 it begins "5/7/9/---". The extra empty field
    // that slash makes is ignored by readSettings.
    QString text = field(bank) + u'/' + field(income) + u'/' + (fees > 0 ? QString::number(fees) + u'/' : QStringLiteral("-1"));
    text += QStringLiteral("---");
    for (const QString& t : types)
        text += t + u'/';
    return text;
}

// ---- the three accounts --------------------------------------------------------------------

qint64 requiredType(int choice)
{
    switch (choice) {
    case BankChoice: return 0;
    case IncomeChoice: return 3;
    // Anything but bank or income counts as the fees choice; choiceMessage falls back the same
    // way, so check and message stay paired.
    default: return 4;
    }
}

QString choiceMessage(int choice)
{
    switch (choice) {
    case BankChoice: return localText(QStringLiteral("Your selected PayPal account must be a Bank Account."));
    case IncomeChoice: return localText(QStringLiteral("Your selected Income Account must be an Income Account."));
    default: return localText(QStringLiteral("Your selected PayPal Fees Account must be an Expense Account."));
    }
}

bool choicePasses(int choice, qint64 accountID)
{
    if (accountID <= 0)
        return false;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Type FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        // A missing account, a NULL type and a failed query all come out as a choice that does not
        // pass, so callers need no error handling.
        return q.executeStep() && !q.getColumn(0).isNull() && q.getColumn(0).getInt64() == requiredType(choice);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- writing -------------------------------------------------------------------------------

qint64 balanceYear(const WriteResult& result) { return result.fiscalYears.size() == 1 ? result.fiscalYears[0] : -2; }

namespace {

// Thrown inside the write group, so a stop leaves it the same way a failed write does.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("The import was stopped before it finished; nothing was imported.") {}
};

// The person for a text, from the index (created in the caller's group when missing). A
// failed insert ends the whole import.
qint64 personFor(PayeeIndex& index, const QString& name)
{
    if (name.trimmed().isEmpty())
        return 0;
    Db::WriteError failure;
    // An ID of 0 or less means failure. It is thrown, not returned, because 0 already stands for a
    // payment without a person.
    const qint64 id = index.findOrCreate(name, &failure);
    if (id <= 0)
        throw SQLite::Exception(failure.message.isEmpty() ? std::string("The payee could not be stored.")
                                                          : failure.message.toStdString(),
                                failure.code > 0 ? failure.code : SQLITE_ERROR);
    return id;
}

} // namespace

// Whether the payment's fee is written as a line of its own (a fee of 0.00 is no fee: the
// payment stands alone).
static bool writesFee(const Plan& plan, const Payment& p) { return plan.withFees && ValueText::roundHalfAway(p.fee, 2) != 0; }

QHash<qint64, QDate> firstDays(const Plan& plan)
{
    ImportFilePost::FirstDays days;
    for (const Payment& p : plan.payments) {
        ImportFilePost::noteFirstDay(days, plan.bank, p.date);
        ImportFilePost::noteFirstDay(days, plan.income, p.date);
        // The fees account is noted only for payments that get a fee line; otherwise the user
        // could be asked to move a start date for an account that receives no row.
        if (writesFee(plan, p))
            ImportFilePost::noteFirstDay(days, plan.fees, p.date);
    }
    return days;
}

bool writePlan(const Plan& plan, WriteResult& result, Db::WriteError& error, const std::function<void(int)>& progress,
               const std::function<bool()>& stop)
{
    WriteResult out;
    const bool ok = Db::runBulkWrite(
        [&] {
            // Written in the same group as the payments, so a stopped or failed import leaves the
            // start dates unmoved too.
            Globals::writeStartDates(plan.newStartDates);
            PayeeIndex payees;
            payees.load();
            TransactionWriter writer;
            // Every line is in the money of the bank the statement is imported into.
            const CurrencyRates::RowCurrency money = writer.currencyOfAccount(plan.bank);
            const FiscalDates::YearStartDay start = FiscalDates::readYearStartSetting("FiscalYearStartDate");
            const int total = int(plan.payments.size());
            for (int i = 0; i < total; ++i) {
                // Every 64th payment, counted from the first, asks for a stop and reports
                // progress. With 130 payments stop is asked at 0, 64 and 128, and progress reports
                // 64 and 128, then 130 after the commit.
                if ((i & 63) == 0) {
                    if (stop && stop())
                        throw Stopped();
                    if (progress && i > 0)
                        progress(i);
                }
                const Payment& p = plan.payments[i];
                const QDateTime day = LocalDays::start(p.date);
                const qint64 year = FiscalYearSplit::fiscalYearOf(p.date, start.month, start.day);
                if (!out.fiscalYears.contains(year))
                    out.fiscalYears.append(year);

                const bool withFee = writesFee(plan, p);
                TransactionLine pay;
                pay.DateCreated = day;
                pay.FiscalYear = year;
                pay.Amount = p.gross;
                pay.AccountTo = plan.bank;
                pay.AccountFrom = plan.income;
                pay.Currency = money.currency;
                pay.ExchangeRate = money.rate;
                pay.Payee = plan.withPayees ? personFor(payees, p.payee) : 0;
                // -2 marks a payment that has a fee line, 0 one that stands alone. The payment
                // must be written first, since its new ID is what the fee line attaches to.
                pay.TransactionAttachedTo = withFee ? -2 : 0;
                const qint64 payID = writer.writeLine(pay);
                if (payID <= 0)
                    throw SQLite::Exception("The payment line was not stored.", SQLITE_ERROR);

                if (withFee) {
                    // The fee line names the payment's person: a fee is paid to no one of its own.
                    TransactionLine fee;
                    fee.DateCreated = day;
                    fee.FiscalYear = year;
                    fee.Amount = p.fee;
                    // Both lines go into the bank account, so the fee's sign matters: a gross of
                    // 100.00 with a fee of -3.20 adds 96.80 to it.
                    fee.AccountTo = plan.bank;
                    fee.AccountFrom = plan.fees;
                    fee.Currency = money.currency;
                    fee.ExchangeRate = money.rate;
                    fee.Payee = pay.Payee;
                    fee.TransactionAttachedTo = payID; // always its own payment line
                    writer.writeLine(fee);
                }
                ++out.written;
            }
            // Catches a stop requested after the last check in the loop, while everything can
            // still be rolled back.
            if (stop && stop())
                throw Stopped();
        },
        false, &error);
    if (ok) {
        if (progress)
            progress(out.written);
        // Assigned only after success, so a failed or stopped import leaves the caller's result as
        // it was.
        result = out;
    }
    return ok;
}

QString rowList(const QVector<int>& rows)
{
    QStringList shown;
    // Twelve rows give ten "Row n" entries followed by "and 2 more"; an empty list gives an empty
    // text.
    for (int i = 0; i < rows.size() && i < 10; ++i)
        shown.append(localText(QStringLiteral("Row")) + u' ' + QString::number(rows[i]));
    QString text = shown.join(QStringLiteral(", "));
    if (rows.size() > 10)
        text += QStringLiteral(" ") + localText(QStringLiteral("and")) + u' ' + ValueText::formatCount(rows.size() - 10)
                + u' ' + localText(QStringLiteral("more"));
    return text;
}

} // namespace PastedImport
