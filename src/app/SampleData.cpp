/*
 * Fills the open database with three years of example bookkeeping ending now: accounts and people
 * first, because the transactions need their ids, then rent, sales with fees, and professional
 * fees. Everything is written inside one write group that is committed only after the balance
 * marks and the fiscal-year split are done. A failure leaves before that commit and ends in a
 * false result. Only after a commit are the open lists told to refresh and the charts hook run.
 */
#include "app/App.h"
#include "app/AppCommands.h"
#include "model/AccountTypes.h"
#include "model/FiscalYearSplit.h"
#include "model/TransactionWriter.h"
#include "model/Localization.h"
#include "model/RecordChanges.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "model/BalanceCacheMarks.h"
#include "platform/LocalDays.h"

#include <array>
#include <random>

namespace {

// Raised when a step failed that has already shown its error.
struct AlreadyReported {};

// Holds the two insert statements prepared once and run again for each row, while transactions go
// through TransactionWriter. It keeps a reference to the database, which must outlive it.
class SampleWriter {
public:
    explicit SampleWriter(SQLite::Database& db)
        : m_db(db),
          m_account(db, "INSERT INTO Accounts (Name, Type, TotalsFields, Taxable, StartDate, StartingBalance, "
                        "Association, AccountAttachedTo, Inactive) VALUES (?, ?, ?, ?, ?, ?, ?, -1, 0)"),
          m_person(db, "INSERT INTO People (Type, FirstName, LastName) VALUES (?, ?, ?)")
    {
    }

    qint64 account(const char* name, int type, bool taxable, const QDateTime& start,
                   std::optional<double> startingBalance)
    {
        m_account.reset();
        // A reset alone keeps the previous row's values bound, so they are dropped here before the
        // next account is bound.
        m_account.clearBindings();
        // The stored name is the localized one, so it depends on the language in use when the data
        // is generated.
        Db::bindText(m_account, 1, Localization::localText(QString::fromUtf8(name)));
        m_account.bind(2, type);
        Db::bindText(m_account, 3, AccountTypes::newAccountTotalsFields(type));
        Db::bindBool(m_account, 4, taxable);
        Db::bindDate(m_account, 5, start); // an invalid date binds NULL
        // Without a starting balance the column gets NULL, not 0.
        if (startingBalance)
            m_account.bind(6, *startingBalance);
        else
            m_account.bind(6);
        Db::bindText(m_account, 7, QStringLiteral("None"));
        m_account.exec();
        return m_db.getLastInsertRowid();
    }

    qint64 person(int type, const QString& first, const QString& last)
    {
        m_person.reset();
        m_person.bind(1, type);
        Db::bindText(m_person, 2, first);
        Db::bindText(m_person, 3, last);
        m_person.exec();
        return m_db.getLastInsertRowid();
    }

    // Money goes to the first account from the second: rent passes (rent, bank), a sale passes
    // (bank, sales). The returned id lets a later line attach itself to this one.
    qint64 transaction(const QDateTime& date, qint64 to, qint64 from, double amount, qint64 attachedTo, qint64 payee)
    {
        TransactionLine line;
        line.DateCreated = date;
        line.FiscalYear = FiscalYearSplit::fiscalYearForDate(date);
        line.AccountTo = to;
        line.AccountFrom = from;
        line.Amount = amount;
        line.TransactionAttachedTo = attachedTo;
        line.Payee = payee;
        return m_transactions.writeLine(line);
    }

private:
    SQLite::Database& m_db;
    SQLite::Statement m_account;
    SQLite::Statement m_person;
    TransactionWriter m_transactions;
};

} // namespace

bool QuillmarkApp::generateSampleData()
{
    int code = 0;
    QString message;
    try {
        SQLite::Database& db = Db::conn();
        Db::WriteGroup group(db);
        SampleWriter w(db);

        // Read once, so all three series end at the same moment.
        const QDateTime now = Clock::instance().now();
        const QDateTime start = now.addYears(-3); // 29 February becomes 28 February
        const QDateTime end = now;

        const qint64 bank = w.account("Bank Account", 0, false, start, 10000.0);
        const qint64 rent = w.account("Office Rent", 4, true, QDateTime(), std::nullopt);
        const qint64 fees = w.account("Payment Processing Fees", 4, true, QDateTime(), std::nullopt);
        const qint64 professional = w.account("Professional Fees", 4, true, QDateTime(), std::nullopt);
        const qint64 sales = w.account("General Sales", 3, true, QDateTime(), std::nullopt);
        w.account("Misc Income", 3, true, QDateTime(), std::nullopt);

        const qint64 landlord = w.person(0, QStringLiteral("Office Leasing Agency, LLC"), QString());
        const qint64 customer = w.person(2, QStringLiteral("Sample"), QStringLiteral("Customer"));
        const qint64 feePayee = w.person(0, QStringLiteral("Fee"), QString());
        const qint64 attorney = w.person(0, QStringLiteral("Attorney"), QString());

        // Rent on the 1st of every month.
        QDateTime cursor = LocalDays::at(QDate(start.date().year(), start.date().month(), 1), start.time());
        // Day 1 exists in every month, so addMonths never shortens the date. Run on 15 March, the
        // loop writes 37 rents, from 1 March three years back to 1 March this year.
        while (cursor <= end) {
            w.transaction(cursor, rent, bank, 850, 0, landlord);
            cursor = cursor.addMonths(1);
        }

        // With a fixed seed the figures repeat for the same dates and standard library. All draws
        // share this one generator, so adding or reordering a draw changes every figure after it.
        std::mt19937 random(sampleDataSeed ? *sampleDataSeed : std::random_device{}());
        auto draw = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

        std::array<int, 12> monthFactor{};
        for (int& f : monthFactor)
            f = draw(3, 10);

        // A sale every fourth day, with its card-processing fee as the second line.
        cursor = start;
        const int baseYear = cursor.date().year();
        while (cursor <= end) {
            const int r = draw(30, 50);
            // Sales grow with each calendar year and vary by month: two years after the base year,
            // with month factor 7 and r 40, the amount is (2 * 2 + 7) * 40 = 440. The possible
            // range is 90 to 800.
            const double amount = double(((cursor.date().year() - baseYear) * 2 + monthFactor[cursor.date().month() - 1]) * r);
            // The sale is written first because its fee line needs the returned id to attach to.
            const qint64 first = w.transaction(cursor, bank, sales, amount, -2, customer);
            w.transaction(cursor, bank, fees, -3.5, first, feePayee);
            cursor = cursor.addDays(4);
        }

        // Professional fees at random intervals.
        cursor = start;
        while (cursor <= end) {
            const int amount = draw(30, 2500);
            w.transaction(cursor, professional, bank, amount, 0, attorney);
            // The step is at least 15 days, so the loop ends; three years give between 17 and 74
            // entries.
            cursor = cursor.addDays(draw(15, 65));
        }

        // Lists the five accounts that received transactions; Misc Income has none. An account
        // given rows above belongs here too.
        BalanceCache::markNotComputed({bank, rent, fees, professional, sales});
        // The fiscal-year table and the accounts' year-start balances follow the new rows, so
        // the opening balance and the earlier years survive the first recalculation.
        if (!FiscalYearSplit::splitFiscalYears(false, true))
            throw AlreadyReported{};

        group.commit();
    } catch (const AlreadyReported&) {
        // The failed step has already shown its error, so no second message follows.
        return false;
    } catch (const SQLite::Exception& e) {
        code = e.getErrorCode();
        message = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // A nonzero code makes the check below report the failure even when the exception's text
        // is empty.
        code = -1;
        message = QString::fromUtf8(e.what());
    }
    // Both values are still at their defaults after a success. The error is shown here, outside
    // the try block, when the write group and the prepared statements have already been destroyed.
    if (!message.isEmpty() || code != 0) {
        showDatabaseError(false, code, message);
        return false;
    }
    // The open lists show the new accounts, people and rows.
    Globals::announceRecordsChanged(Globals::RecordKind::Accounts | Globals::RecordKind::People |
                                    Globals::RecordKind::Transactions);
    // The hook is optional and may be unset.
    if (AppCommands::hooks().showCharts)
        AppCommands::hooks().showCharts();
    return true;
}
