// Writes a realistic company file for the benchmarks.
//
//   bench_make_company PATH TRANSACTIONS [ACCOUNTS]
//
// About ACCOUNTS accounts (200 by default) of every type, with sub-accounts and associations,
// a few hundred people, and TRANSACTIONS transaction rows over six calendar years (2020-2025),
// of one line and of several lines (stored as the program stores them); the first bank account ("Main Checking") holds a tenth of
// all rows. Every row carries its fiscal year (fiscal years start January 1), the FiscalYears
// table lists them and the accounts' cached balances are computed. The same arguments always
// give the same file.
#include "BenchSupport.h"
#include "app/CompanySchema.h"
#include "model/AccountTypes.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "platform/Clock.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Account {
    qint64 id;
    // An index from 0 to 9 into the per-type tables in main (weights, counts, byType, typeNames),
    // so they must all keep the same order.
    int type;
};

// "None" stands twice among six entries, so a third of the picks give an account without an
// association. The other lists use repeats the same way, as with the three empty memos out of
// fourteen.
const char* const kAssociations[] = {"Operations", "Payroll", "Travel", "Office", "None", "None"};
const char* const kFirstNames[] = {"Ava", "Ben", "Chloe", "Dan", "Ella", "Finn", "Grace", "Hugo", "Iris", "Jack",
                                   "Kate", "Liam", "Maya", "Noah", "Olive", "Paul", "Quinn", "Rosa", "Sam", "Tara"};
const char* const kLastNames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Green", "Hill",
                                  "Irwin", "Jones", "King", "Lewis", "Moore", "Nash", "Owens", "Price"};
const char* const kCompanies[] = {"Supplies", "Hardware", "Consulting", "Printing", "Catering", "Logistics",
                                  "Telecom", "Insurance", "Software", "Cleaning"};
const char* const kMemos[] = {"", "", "", "monthly", "invoice", "refund", "supplies", "deposit", "rent",
                              "travel", "lunch meeting", "subscription", "repair", "fuel"};
const char* const kMethods[] = {"Check", "Cash", "Credit Card", "Debit Card", "Transfer", ""};

// The length N comes from the array itself, so a list can grow without other edits. Each call
// takes exactly one number from the generator, and changing a list's length changes which entries
// are picked for the same arguments.
template <size_t N> const char* pick(std::mt19937_64& rng, const char* const (&list)[N])
{
    return list[rng() % N];
}

} // namespace

// Works in a fixed order: create the schema, then accounts, people and transactions inside one
// write group, then the year table and balances over the committed rows. Transactions draw on the
// account IDs and the number of people, so those come first. Returns 2 for bad arguments and 1 for
// a failure while writing or computing.
int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 2, "PATH TRANSACTIONS [ACCOUNTS]"))
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Text that is not a number reads as 0, which gives a file with accounts and people but no
    // transactions.
    const qint64 transactionCount = std::atoll(argv[2]);
    // At least 20 accounts are asked for; a smaller or unreadable number becomes 20.
    const int accountCount = argc > 3 ? std::max(20, std::atoi(argv[3])) : 200;
    if (transactionCount < 0) {
        std::fprintf(stderr, "TRANSACTIONS must be 0 or more\n");
        return 2;
    }
    const auto app = Bench::startApp(argc, argv);

    // OPEN_CREATE would open a file that already exists, and its old contents would get in the way
    // of a fresh schema.
    QFile::remove(path);
    QElapsedTimer timer;
    timer.start();
    try {
        // The connection is held by app rather than by a local variable because later steps, such
        // as splitFiscalYears, are given no database and run while it is open.
        app->companyDb = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE
                                                                                  | SQLite::OPEN_FULLMUTEX);
        SQLite::Database& db = *app->companyDb;
        CompanySchema::createComplete(db, FiscalYearSplit::fiscalYearOf(Clock::instance().today(), 1, 1));
        // Connection settings only (nothing stored in the file): a faster bulk write.
        db.exec("PRAGMA synchronous = OFF");
        // Both settings come before the write group, as SQLite does not let them be changed freely
        // inside a transaction. With the rollback journal in memory only, a crash during the run
        // can leave a damaged file; it then has to be made again.
        db.exec("PRAGMA journal_mode = MEMORY");

        // Both arguments go into the seed, so another size gives other data. Every later value
        // depends on how many numbers were drawn before it: adding, removing or moving one rng()
        // call changes everything after it. Plain remainders are used because the standard
        // distributions may differ between libraries.
        std::mt19937_64 rng(0x5eedULL + quint64(transactionCount) * 31 + quint64(accountCount));
        std::vector<Account> accounts;
        // Account IDs by type, in the order created; the transactions pick their accounts from
        // here.
        std::vector<qint64> byType[10];

        Db::WriteGroup group(db);

        // ---- accounts: weights per type; one receivable and one payable account ----------
        {
            // The weights add up to 96, the divisor below. Types 5 and 6 weigh nothing because
            // they get one account each, the two taken off in spread.
            const int weights[10] = {3, 1, 2, 20, 55, 0, 0, 7, 5, 3};
            int counts[10] = {};
            const int spread = accountCount - 2;
            int given = 0;
            for (int t = 0; t < 10; ++t) {
                // The division rounds down. For 200 accounts spread is 198: banks get 198 * 3 / 96
                // = 6, income 41 and expenses 113, and all types together 196.
                counts[t] = spread * weights[t] / 96;
                given += counts[t];
            }
            // What rounding left over goes to the expense accounts: in the example 198 - 196 = 2,
            // making 115.
            counts[4] += spread - given;
            // Small files too have every type the transactions draw from.
            for (int t = 0; t < 10; ++t)
                if (weights[t] > 0)
                    counts[t] = std::max(counts[t], 1);
            // The first bank account is the main one, so a second is needed for rows that must
            // stay off it. These minimums can lift the total above the request: 20 accounts asked
            // for become 26.
            counts[0] = std::max(counts[0], 2);
            counts[5] = counts[6] = 1;

            // Parameters are numbered over the question marks only, not the columns: the literals
            // in between are skipped, so BankNo is parameter 8 and ID is parameter 10.
            SQLite::Statement ins(db,
                                  "INSERT INTO Accounts (TotalsFields, Type, StartDate, StartingBalance, CheckPrintFormat, "
                                  "Association, Name, AccountAttachedTo, Description, Notes, BankNo, Inactive, Taxable, "
                                  "TaxAccount, ID, Currency) VALUES (?, ?, ?, ?, 0, ?, ?, ?, '', '', ?, 0, ?, 0, ?, 'CU-1111')");
            qint64 nextID = 1;
            for (int t = 0; t < 10; ++t) {
                // Holds only accounts of the current type that have no parent. A sub-account
                // therefore shares its parent's type, and nesting is never deeper than one level.
                std::vector<qint64> topLevel;
                for (int k = 0; k < counts[t]; ++k) {
                    const qint64 id = nextID++;
                    // -1 is stored for an account that has no parent.
                    qint64 parent = -1;
                    // About a third of income and expense accounts are sub-accounts.
                    if ((t == 3 || t == 4) && !topLevel.empty() && rng() % 3 == 0)
                        parent = topLevel[rng() % topLevel.size()];
                    else
                        topLevel.push_back(id);
                    static const char* const typeNames[10] = {"Bank", "Cash", "Credit Card", "Income", "Expense",
                                                              "Accounts Receivable", "Accounts Payable", "Asset",
                                                              "Liability", "Equity"};
                    const std::string name = (t == 0 && k == 0) ? std::string("Main Checking")
                                                                : std::string(typeNames[t]) + " account " + std::to_string(k + 1);
                    Db::bindText(ins, 1, AccountTypes::newAccountTotalsFields(t));
                    ins.bind(2, t);
                    // The parameter is set to null explicitly because reset() keeps earlier
                    // bindings; otherwise the previous account's date would be stored again.
                    if (t == 3 || t == 4 || rng() % 2)
                        ins.bind(3);
                    else
                        ins.bind(3, "2019-12-31 00:00:00");
                    const bool carries = t != 3 && t != 4;
                    // Starting balances run from 0.00 to 4999.99; income and expense accounts
                    // start at zero.
                    ins.bind(4, carries ? double(rng() % 500000) / 100.0 : 0.0);
                    ins.bind(5, (t == 3 || t == 4) ? pick(rng, kAssociations) : "None");
                    ins.bind(6, name);
                    ins.bind(7, static_cast<int64_t>(parent));
                    ins.bind(8, t == 0 ? std::to_string(100000000 + id) : std::string());
                    ins.bind(9, (t == 3 || t == 4) && rng() % 2 ? 1 : 0);
                    ins.bind(10, static_cast<int64_t>(id));
                    ins.exec();
                    // SQLite refuses new bindings on a statement that has been stepped and not
                    // reset.
                    ins.reset();
                    accounts.push_back({id, t});
                    byType[t].push_back(id);
                }
            }
        }

        // ---- people -------------------------------------------------------------------
        const int peopleCount = std::max(50, accountCount * 2);
        {
            SQLite::Statement ins(db, "INSERT INTO People (ID, Company, Type, FirstName, LastName, City, Email, Phone1) "
                                      "VALUES (?, ?, ?, ?, ?, 'Springfield', ?, '555-0100')");
            // IDs run from 1 to peopleCount without gaps, which lets the transactions draw a payee
            // by number alone.
            for (int p = 1; p <= peopleCount; ++p) {
                const std::string first = pick(rng, kFirstNames);
                const std::string last = pick(rng, kLastNames);
                ins.bind(1, p);
                ins.bind(2, rng() % 2 ? last + " " + pick(rng, kCompanies) : std::string());
                ins.bind(3, int(rng() % 4));
                ins.bind(4, first);
                ins.bind(5, last);
                // First and last names repeat, so the person's number keeps the addresses
                // distinct.
                ins.bind(6, first + "." + last + std::to_string(p) + "@example.com");
                ins.exec();
                ins.reset();
            }
        }

        // ---- transactions ----------------------------------------------------------------
        {
            SQLite::Statement ins(
                db, "INSERT INTO Transactions (ID, TransactionAttachedTo, FiscalYear, AccountFrom, AccountTo, Payee, "
                    "DateCreated, Amount, ExchangeRate, Currency, Reconciled, CheckNumber, Memo, PaymentMethod, "
                    "ImageData) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 'CU-1111', ?, ?, ?, ?, ?)");
            const qint64 mainBank = byType[0][0];
            // The remainder needs a list that is not empty; the minimum counts above ensure that
            // for each type used below.
            auto any = [&](int type) { return byType[type][rng() % byType[type].size()]; };
            // Skips index 0, the main account: with six banks the index is 1 + (0 to 4).
            auto otherBank = [&] { return byType[0].size() > 1 ? byType[0][1 + rng() % (byType[0].size() - 1)] : mainBank; };
            const QDate first(2020, 1, 1);
            // Both end days count: 2191 days lie between them, so 2192 dates can be drawn.
            const int daySpan = int(first.daysTo(QDate(2025, 12, 31))) + 1;
            // Filled once and reused, so every row with a picture stores the same 16 KB.
            std::string picture(16384, '\0');
            for (char& c : picture)
                c = char(rng() & 0xff);
            picture[0] = char(0xff), picture[1] = char(0xd8);
            qint64 checkNumber = 1000;

            qint64 id = 1;
            // Only the inner loop advances id, by one for each row written.
            while (id <= transactionCount) {
                // One logical transaction: its accounts, date and number of lines.
                qint64 from, to;
                // 11.5% of the transactions give about 10% of the rows: the others average 1 +
                // 2/12 lines, so the share is 0.115 / (0.115 + 0.885 * 1.167), or about 0.10.
                const bool main = rng() % 1000 < 115; // a tenth of the rows, split lines counted
                // A percentage roll; each branch below covers the range from the previous limit up
                // to its own, so kind < 50 after kind < 25 means 25%.
                const int kind = int(rng() % 100);
                if (main) {
                    if (kind < 40) {
                        from = mainBank;
                        to = any(4);
                    } else if (kind < 90) {
                        from = any(3);
                        to = mainBank;
                    } else {
                        from = mainBank;
                        to = any(2);
                    }
                } else if (kind < 25) {
                    from = otherBank();
                    to = any(4);
                } else if (kind < 50) {
                    from = any(2);
                    to = any(4);
                } else if (kind < 62) {
                    from = any(3);
                    to = otherBank();
                } else if (kind < 67) {
                    from = any(3);
                    to = any(5);
                } else if (kind < 72) {
                    from = any(5);
                    to = otherBank();
                } else if (kind < 77) {
                    from = any(6);
                    to = any(4);
                } else if (kind < 82) {
                    from = any(1);
                    to = any(4);
                } else if (kind < 87) {
                    from = otherBank();
                    to = any(8);
                } else if (kind < 92) {
                    from = otherBank();
                    to = any(7);
                } else if (kind < 96) {
                    from = any(9);
                    to = otherBank();
                } else {
                    from = otherBank();
                    to = any(1);
                }
                // One in twelve transactions off the main account gets two to four lines; main
                // account transactions have one.
                const int lines = (!main && rng() % 12 == 0) ? 2 + int(rng() % 3) : 1;
                const QDate d = first.addDays(qint64(rng() % quint64(daySpan)));
                char dateText[24];
                std::snprintf(dateText, sizeof dateText, "%04d-%02d-%02d %02d:%02d:00", d.year(), d.month(), d.day(),
                              int(8 + rng() % 10), int(rng() % 60));
                // One row in ten has payee 0, which matches no person since their IDs start at 1.
                const qint64 payee = rng() % 10 == 0 ? 0 : qint64(1 + rng() % quint64(peopleCount));
                // Nothing in 2025 is reconciled; in earlier years about three transactions in four
                // are.
                const bool reconciled = d.year() < 2025 && rng() % 4 != 0;
                const std::string method = pick(rng, kMethods);
                const bool fromBank = from == mainBank || std::find(byType[0].begin(), byType[0].end(), from) != byType[0].end();
                // Only a payment out of a bank account by check uses up a number, the first being
                // 1001. All lines of one transaction share it.
                const qint64 check = fromBank && method == "Check" ? ++checkNumber : 0;
                const qint64 firstLine = id;
                // The second condition keeps the file at exactly the requested number of rows,
                // cutting a transaction short if it reaches the limit.
                for (int line = 0; line < lines && id <= transactionCount; ++line, ++id) {
                    qint64 lineTo = to;
                    if (line > 0)
                        lineTo = any(4); // further lines spread the payment over other expense accounts
                    // A transaction of several lines is stored as the program's writer stores
                    // it: every line holds the account the money leaves in AccountTo and its
                    // own account in AccountFrom, the amount negative (paid from the AccountTo
                    // account). A row of one line goes from `from` to `to`.
                    const bool several = lines > 1;
                    ins.bind(1, static_cast<int64_t>(id));
                    // 0 marks a row that stands alone, -2 the first line of several, and later
                    // lines hold the first line's ID. Three lines starting at ID 10 store -2, 10,
                    // 10.
                    ins.bind(2, static_cast<int64_t>(lines == 1 ? 0 : (line == 0 ? -2 : firstLine)));
                    // The calendar year serves as the fiscal year only because fiscal years start
                    // on January 1.
                    ins.bind(3, d.year());
                    ins.bind(4, static_cast<int64_t>(several ? lineTo : from));
                    ins.bind(5, static_cast<int64_t>(several ? from : lineTo));
                    ins.bind(6, static_cast<int64_t>(payee));
                    ins.bind(7, dateText);
                    // Mostly small amounts, now and then a large one.
                    const double amount = rng() % 20 == 0 ? double(100000 + rng() % 2000000) / 100.0
                                                          : double(100 + rng() % 50000) / 100.0;
                    // One amount in twenty lies between 1000.00 and 20999.99, the rest between
                    // 1.00 and 500.99. The sign follows the swapped accounts: 50.00 from bank 1 to
                    // expense 70 is 1 to 70 with 50.00 as a single row, but 70 to 1 with -50.00 as
                    // one of several lines.
                    ins.bind(8, several ? -amount : amount);
                    ins.bind(9, reconciled ? 1 : 0);
                    ins.bind(10, static_cast<int64_t>(check));
                    ins.bind(11, pick(rng, kMemos));
                    ins.bind(12, method);
                    // About one row in a thousand carries the picture. The others bind null
                    // explicitly, or the picture would stay bound for all following rows.
                    if (rng() % 1000 == 0)
                        ins.bind(13, picture.data(), int(picture.size()));
                    else
                        ins.bind(13);
                    ins.exec();
                    ins.reset();
                }
            }
        }
        // The figures and the balance computation come after this, so they deal with committed
        // rows.
        group.commit();
        Bench::figure("rows_written", double(transactionCount), "rows", 0);
        // The timer started before the database was opened, so this includes creating the schema
        // as well as the inserts.
        Bench::figure("write_ms", double(timer.elapsed()), "ms");

        // The year table and the accounts' cached balances, as after a renumbering.
        CurrencyRates::loadCurrenciesFromCompany();
        QElapsedTimer t2;
        t2.start();
        if (!FiscalYearSplit::splitFiscalYears(true, false)) {
            std::fprintf(stderr, "computing the year table and balances failed\n");
            return 1;
        }
        Bench::figure("year_table_and_balances_ms", double(t2.elapsed()), "ms");
        // The number really created, which can exceed the one requested for small files.
        Bench::figure("accounts", double(accounts.size()), "count", 0);
        Bench::figure("people", double(peopleCount), "count", 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    // Closes the database before the last figure is taken, so the total includes the closing.
    app->companyDb.reset();
    Bench::figure("total_ms", double(timer.elapsed()), "ms");
    return 0;
}
