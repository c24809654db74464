/*
 * Holds the SQL that gives a company file its tables, seed rows, indexes and version number, and
 * runs it on the connection it is handed. createComplete builds a new file: tables and check
 * formats first, then the same upgrades an older file gets, then the fiscal year and the version.
 * applyUpgrades does not consult the stored version; it tries every statement and passes over
 * those that fail, so it can be repeated on the same file.
 */
#include "app/CompanySchema.h"

#include "model/Localization.h"
#include "platform/Db.h"

#include <SQLiteCpp/Statement.h>

namespace CompanySchema {

// Five entries numbered 0 to 4, each between two copies of its numbered tag: a field name, a dash
// and three numbers parted by commas. createTablesAndSeeds stores this text as the layout of the
// four preprinted formats.
const char* const DefaultCheckLayout =
    "<0>Amount Text-33,128,76.1543<0><1>Payee-52,99,32.90039<1><2>Date-454,58,26.78906<2>"
    "<3>Amount-472,100,46.23633<3><4>Memo-51,207,35.5957<4>";

namespace {
// Takes the place of %1 in the table statements. SQLite uses an integer primary key as the rowid,
// so an insert that leaves ID out, as the seed rows do, is given a number.
const char* const kKey = "ID integer NOT NULL PRIMARY KEY";
}

// The same eleven tables as in createStatements, but typed out separately: a table added there has
// to be added here too.
QStringList tableNames()
{
    return {QStringLiteral("Organizations"),  QStringLiteral("Accounts"),
            QStringLiteral("People"),         QStringLiteral("Transactions"),
            QStringLiteral("RecurringTransactions"), QStringLiteral("CompanySettings"),
            QStringLiteral("FiscalYears"),    QStringLiteral("HistoricalData"),
            QStringLiteral("LoginInfo"),      QStringLiteral("DatabaseVersion"),
            QStringLiteral("CheckPrintFormats")};
}

// There is no IF NOT EXISTS, so running these on a file that already has one of the tables raises
// an error. Accounts has no Currency column here; a new file gets it from upgradeStatements.
QStringList createStatements()
{
    const QString key = QString::fromLatin1(kKey);
    return {
        QStringLiteral("CREATE TABLE Organizations (Name varchar, %1)").arg(key),
        QStringLiteral("CREATE TABLE Accounts (TotalsFields varchar, Type integer, CurrentBalance double, "
                       "YearStartBalances varchar, StartDate date, StartingBalance double, BrackenwellID varchar, "
                       "CheckPrintFormat integer, Association varchar, Name varchar, AccountAttachedTo integer, "
                       "Description varchar, Notes varchar, BankNo varchar, LastCheckNumber integer, "
                       "Inactive boolean, Taxable boolean, TaxAccount boolean, TaxPercentage double, "
                       "DefaultAppliedTaxes varchar, %1)")
            .arg(key),
        QStringLiteral("CREATE TABLE People (%1, Company varchar, Type integer, Address1 varchar, "
                       "Address2 varchar, AddressBookID varchar, BrackenwellID varchar, City varchar, "
                       "Country varchar, CreditCard varchar, CreditCardExpire varchar, "
                       "CreditCardSecurityCode varchar, CreditCardType varchar, Email varchar, Fax varchar, "
                       "FirstName varchar, LastName varchar, Mobile varchar, Notes varchar, Other1 varchar, "
                       "Other2 varchar, Phone1 varchar, Phone2 varchar, State varchar, SyncingMode integer, "
                       "Title varchar, Zip varchar)")
            .arg(key),
        QStringLiteral("CREATE TABLE Transactions (%1, TransactionAttachedTo integer, FiscalYear integer, "
                       "AccountFrom integer, AccountTo integer, Payee integer, DateCreated date, Amount double, "
                       "ExchangeRate double, Currency varchar, Reconciled boolean, CheckNumber integer, "
                       "Memo varchar, PaymentMethod varchar, BrackenwellID varchar, BrackenwellType varchar, "
                       "ExtraNotes varchar, ImageData blob)")
            .arg(key),
        QStringLiteral("CREATE TABLE RecurringTransactions (%1, AccountFrom integer, AccountTo integer, "
                       "Payee integer, LastRecur date, RecurInterval integer, RecurValue integer, "
                       "Amount double, Currency varchar, Memo varchar, PaymentMethod varchar)")
            .arg(key),
        QStringLiteral("CREATE TABLE CompanySettings (%1, SettingName varchar, SettingStringValue varchar, "
                       "SettingBooleanValue boolean, SettingDateValue date, SettingNumberValue double)")
            .arg(key),
        QStringLiteral("CREATE TABLE FiscalYears (%1, YearNumber integer)").arg(key),
        QStringLiteral("CREATE TABLE HistoricalData (%1, AccountFor integer, Amount double, DateInfo varchar)")
            .arg(key),
        QStringLiteral("CREATE TABLE LoginInfo (%1, PWS varchar)").arg(key),
        QStringLiteral("CREATE TABLE DatabaseVersion (%1, dbVers integer)").arg(key),
        QStringLiteral("CREATE TABLE CheckPrintFormats (%1, ActualType Integer, Name varchar, "
                       "LayoutText varchar, PageSetupString blob)")
            .arg(key),
    };
}

// In a new file ten of these eleven statements fail, because createStatements has already made the
// column or table; only the Currency column of Accounts is really added. A column listed here
// reaches new and older files alike, while one listed only in createStatements reaches new files
// only.
QStringList upgradeStatements()
{
    const QString key = QString::fromLatin1(kKey);
    return {
        QStringLiteral("ALTER TABLE Accounts ADD COLUMN CheckPrintFormat integer"),
        QStringLiteral("ALTER TABLE Transactions ADD COLUMN ExchangeRate double"),
        QStringLiteral("ALTER TABLE Accounts ADD COLUMN TaxAccount boolean"),
        QStringLiteral("ALTER TABLE Accounts ADD COLUMN TaxPercentage double"),
        QStringLiteral("ALTER TABLE Accounts ADD COLUMN DefaultAppliedTaxes varchar"),
        QStringLiteral("ALTER TABLE Accounts ADD COLUMN YearStartBalances varchar"),
        QStringLiteral("ALTER TABLE Accounts ADD COLUMN Currency varchar"),
        QStringLiteral("ALTER TABLE Transactions ADD COLUMN FiscalYear integer"),
        QStringLiteral("CREATE TABLE LoginInfo (%1, PWS varchar)").arg(key),
        QStringLiteral("CREATE TABLE FiscalYears (%1, YearNumber integer)").arg(key),
        QStringLiteral("CREATE TABLE DatabaseVersion (%1, dbVers integer)").arg(key),
    };
}

// One write group covers the tables and the seed rows, so an error on the way leaves neither
// behind; it goes on to the caller as an exception.
void createTablesAndSeeds(SQLite::Database& db)
{
    Db::WriteGroup group(db);
    for (const QString& sql : createStatements())
        db.exec(sql.toStdString());

    // The full check is type 0 and gets no layout: its LayoutText stays NULL.
    SQLite::Statement full(db, "INSERT INTO CheckPrintFormats (ActualType, Name) VALUES (0, ?)");
    Db::bindText(full, 1, Localization::localText(QStringLiteral("Full Check")));
    full.exec();

    SQLite::Statement pre(db, "INSERT INTO CheckPrintFormats (ActualType, Name, LayoutText) VALUES (?, ?, ?)");
    for (int n = 1; n <= 4; ++n) {
        // SQLite refuses new bindings on a statement that has run until it is reset. The third
        // pass stores type 3 as "Onto Preprinted Check Type 3", of which only the words are
        // translated.
        pre.reset();
        pre.bind(1, n);
        Db::bindText(pre, 2,
                     Localization::localText(QStringLiteral("Onto Preprinted Check Type")) +
                         QStringLiteral(" ") + QString::number(n));
        Db::bindText(pre, 3, QString::fromLatin1(DefaultCheckLayout));
        pre.exec();
    }
    group.commit();
}

QStringList indexStatements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS TransactionsByAttachedTo ON Transactions (TransactionAttachedTo)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS TransactionsByAccountTo ON Transactions (AccountTo)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS TransactionsByAccountFrom ON Transactions (AccountFrom)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS TransactionsByBrackenwellID ON Transactions (BrackenwellID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS TransactionsByCheckNumber ON Transactions (CheckNumber)"),
        // A person's rows: the person window's list, and what deleting people counts and clears.
        QStringLiteral("CREATE INDEX IF NOT EXISTS TransactionsByPayee ON Transactions (Payee)"),
    };
}

// Each statement has its own try, so a failure does not keep the next one from running, and no
// SQLite error reaches the caller.
void applyUpgrades(SQLite::Database& db)
{
    for (const QString& sql : upgradeStatements()) {
        try {
            db.exec(sql.toStdString());
        } catch (const SQLite::Exception&) {
            // the column or table is already there
        }
    }
    for (const QString& sql : indexStatements()) {
        try {
            db.exec(sql.toStdString());
        } catch (const SQLite::Exception&) {
            // an index only makes lookups faster: without it every query still works
        }
    }
}

// Gives dbVers from the first row, and 0 when the table is missing or empty, has no such column or
// holds NULL there; the caller cannot tell these cases apart.
int readVersion(SQLite::Database& db)
{
    try {
        SQLite::Statement q(db, "SELECT * FROM DatabaseVersion");
        if (!q.executeStep())
            return 0;
        for (int i = 0; i < q.getColumnCount(); ++i) {
            if (QString::fromUtf8(q.getColumnName(i)).compare(QStringLiteral("dbVers"), Qt::CaseInsensitive) == 0) {
                const SQLite::Column c = q.getColumn(i);
                return c.isNull() ? 0 : c.getInt();
            }
        }
        return 0;
    } catch (const SQLite::Exception&) {
        return 0;
    }
}

// Leaves exactly one row, however many there were. Delete and insert share a group, so a failed
// insert does not cost the file its earlier version.
void storeCurrentVersion(SQLite::Database& db)
{
    Db::WriteGroup group(db);
    db.exec("DELETE FROM DatabaseVersion");
    SQLite::Statement ins(db, "INSERT INTO DatabaseVersion (dbVers) VALUES (?)");
    ins.bind(1, CurrentVersion);
    ins.exec();
    group.commit();
}

// Unless the caller holds a group of its own, the tables are committed before the upgrades run. If
// the last group then fails, they stay without a stored version, and readVersion answers 0.
void createComplete(SQLite::Database& db, int currentFiscalYear)
{
    createTablesAndSeeds(db);
    applyUpgrades(db);
    Db::WriteGroup group(db);
    SQLite::Statement fy(db, "INSERT INTO FiscalYears (YearNumber) VALUES (?)");
    fy.bind(1, currentFiscalYear);
    fy.exec();
    // Its write group joins the one opened above, so the year and the version are saved together
    // by the commit below.
    storeCurrentVersion(db);
    group.commit();
}

} // namespace CompanySchema
