/*
 * Drives the application core through whole scenarios: company files are created, upgraded,
 * opened, refused, switched, replaced, protected by a password and backed up, and the results are
 * read back with plain SQL through the shared connection. User input is scripted beforehand: the
 * test prompter holds queued button answers and chooser paths and records what was asked, while
 * PromptDriver works the modal password window from a timer. App(), Preferences, the prompter and
 * the connection are shared by the whole process, so init() resets state and cleanup() closes
 * windows and file around each test. A script therefore has to be queued before the call that uses
 * it, and db() fetched again after another file is opened.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include <QLabel>
#include <QPushButton>

#include "app/CompanyFile.h"
#include "app/CompanySchema.h"
#include "app/FileSafety.h"
#include "app/MenuBar.h"
#include "app/PasswordHash.h"
#include "company/PasswordEntryWindow.h"
#include "company/CompanyPasswordWindow.h"
#include "controls/LocalizedListBox.h"
#include "mainwindow/MainWindow.h"
#include "model/CompanySettings.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <sys/stat.h>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Asks Db for the connection on each call instead of keeping a reference, because the tests close
// one file and open another in mid-test and must then read from the new one.
SQLite::Database& db() { return Db::conn(); }

// The column definitions of a table as declared in its stored CREATE statement, in order.
QStringList columnsOf(SQLite::Database& d, const QString& table)
{
    // Reads the stored CREATE text, not the parsed column list, so the declared types and
    // constraints are compared as well as the names. SQLite adds the text of an ALTER TABLE ...
    // ADD COLUMN to the end of that statement, which is how the upgrade test can see the order in
    // which columns were added.
    SQLite::Statement q(d, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    Db::bindText(q, 1, table);
    // A table that does not exist gives an empty list, so the caller's comparison fails with a
    // readable difference instead of an exception.
    if (!q.executeStep())
        return {};
    const QString sql = Db::readText(q.getColumn(0));
    // The first "(" and the last ")" enclose the column list, and each comma inside separates two
    // columns. "T (A varchar, B integer)" gives "A varchar" and "B integer". A type that has a
    // comma of its own, such as decimal(10,2), would be cut in two, so this works only while the
    // format has no such column.
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
    QStringList out;
    for (const QString& c : sql.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
        out << c.simplified();
    return out;
}

// Gives the first column of the first row, or -1 when there is no row. A COUNT(*) query always
// yields a row, so for those -1 cannot be mistaken for a count; a NULL value reads as 0.
qint64 scalar(SQLite::Database& d, const std::string& sql)
{
    SQLite::Statement q(d, sql);
    return q.executeStep() ? q.getColumn(0).getInt64() : -1;
}

// Turns each row into one string with "|" between the columns, so a whole result can be compared
// with a QStringList. An SQL NULL is written as the word NULL and so looks the same as a text
// "NULL".
QStringList texts(SQLite::Database& d, const std::string& sql)
{
    QStringList out;
    SQLite::Statement q(d, sql);
    while (q.executeStep()) {
        QStringList row;
        for (int i = 0; i < q.getColumnCount(); ++i)
            row << (q.getColumn(i).isNull() ? QStringLiteral("NULL") : Db::readText(q.getColumn(i)));
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Every row of every table plus the schema text, to compare a file before and after an open.
QStringList dump(SQLite::Database& d)
{
    // Both queries are ordered, by name here and by ID for the rows below, so that two dumps of
    // equal content are equal lists. The row query needs an ID column in each table that
    // tableNames() gives.
    QStringList out = texts(d, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    for (const QString& t : CompanySchema::tableNames())
        out += texts(d, ("SELECT * FROM " + t + " ORDER BY ID").toStdString());
    return out;
}

// Answers the password prompt when it shows: each entry in turn is typed and OK pressed;
// after the last entry Cancel is pressed when `cancelAtEnd`.
struct PromptDriver {
    // Used up from the front, one entry for each tick that finds the prompt.
    QStringList entries;
    bool cancelAtEnd = false;
    // Stays true once a tick has seen the application locked while the prompt was up; the lock is
    // gone again by the time the load returns, so it has to be noted here.
    bool sawLock = false;
    // Counts the ticks that met a visible prompt, not the windows: one prompt that takes three
    // entries counts three.
    int shown = 0;
    // The driver has to exist before the call that opens the prompt, because that call does not
    // return while the prompt waits and only the timer gets a turn. As a member, the timer ends
    // with the driver, and its connection, which captures this, ends with it.
    QTimer timer;

    PromptDriver(QStringList e, bool cancel) : entries(std::move(e)), cancelAtEnd(cancel)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
    }
    void tick()
    {
        // The cast gives null both when no window is modal and when another kind of window is, so
        // the driver touches nothing but the password prompt and simply waits for the next tick.
        auto* w = qobject_cast<PasswordEntryWindow*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        ++shown;
        sawLock = sawLock || App().isLocked;
        if (!entries.isEmpty()) {
            w->passwordField->setText(entries.takeFirst());
            w->okButton->click();
            // A correct entry hides the window on the OK click. If it is still visible after the
            // last entry, that entry was refused, and Cancel follows in the same tick.
            if (w->isVisible() && entries.isEmpty() && cancelAtEnd)
                w->cancelButton->click();
        } else {
            // A prompt met with no entries left is cancelled whatever cancelAtEnd says, so a
            // refused last entry cannot keep the test waiting in the dialog for good.
            w->cancelButton->click();
        }
    }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly empties an existing file first, so passing no bytes leaves a file of zero length.
    // QVERIFY in a helper marks the test as failed but returns only from the helper; the calling
    // test goes on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened gives empty bytes, the same as an empty file, so comparisons
    // are meaningful only for files known to have content.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A company file made by an earlier version: the columns and tables that later versions
// added are missing. `versionSql` sets up DatabaseVersion (empty: no such table).
QString makeOldFile(const QStringList& versionSql)
{
    // The connection is local, so it closes on return and the application opens the file without
    // meeting a lock held here.
    const QString path = TestEnv::newPath();
    SQLite::Database d(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    d.exec("CREATE TABLE Organizations (Name varchar, ID integer NOT NULL PRIMARY KEY)");
    // Six columns of the present format are absent here: CheckPrintFormat, TaxAccount,
    // TaxPercentage, DefaultAppliedTaxes, YearStartBalances and Currency. upgradeOlderFile()
    // expects them in that order after the ID.
    d.exec("CREATE TABLE Accounts (TotalsFields varchar, Type integer, CurrentBalance double, StartDate date, "
           "StartingBalance double, BrackenwellID varchar, Association varchar, Name varchar, "
           "AccountAttachedTo integer, Description varchar, Notes varchar, BankNo varchar, "
           "LastCheckNumber integer, Inactive boolean, Taxable boolean, ID integer NOT NULL PRIMARY KEY)");
    d.exec("CREATE TABLE People (ID integer NOT NULL PRIMARY KEY, Company varchar, Type integer)");
    // ExchangeRate and FiscalYear are left out here; the upgrade has to add both and, for some
    // versions, fill in FiscalYear from DateCreated.
    d.exec("CREATE TABLE Transactions (ID integer NOT NULL PRIMARY KEY, TransactionAttachedTo integer, "
           "AccountFrom integer, AccountTo integer, Payee integer, DateCreated date, Amount double, "
           "Currency varchar, Reconciled boolean, CheckNumber integer, Memo varchar, PaymentMethod varchar, "
           "BrackenwellID varchar, BrackenwellType varchar, ExtraNotes varchar, ImageData blob)");
    d.exec("CREATE TABLE RecurringTransactions (ID integer NOT NULL PRIMARY KEY, AccountFrom integer)");
    d.exec("CREATE TABLE CompanySettings (ID integer NOT NULL PRIMARY KEY, SettingName varchar, "
           "SettingStringValue varchar, SettingBooleanValue boolean, SettingDateValue date, "
           "SettingNumberValue double)");
    d.exec("CREATE TABLE HistoricalData (ID integer NOT NULL PRIMARY KEY, AccountFor integer, Amount double, "
           "DateInfo varchar)");
    d.exec("CREATE TABLE CheckPrintFormats (ID integer NOT NULL PRIMARY KEY, ActualType Integer, Name varchar, "
           "LayoutText varchar, PageSetupString blob)");
    // The IDs are given by SQLite in order of insertion, so Checking becomes 1 and Rent 2, the
    // numbers the two transactions below use for AccountFrom and AccountTo.
    d.exec("INSERT INTO Accounts (Type, Name, AccountAttachedTo, Association, StartingBalance) "
           "VALUES (0, 'Checking', -1, 'None', 100)");
    d.exec("INSERT INTO Accounts (Type, Name, AccountAttachedTo, Association) VALUES (4, 'Rent', -1, 'None')");
    // The two dates lie in different years, and the second is the last day of its year, so
    // numbering by calendar year must give 2024 and 2025.
    d.exec("INSERT INTO Transactions (TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, Amount) "
           "VALUES (0, 1, 2, 0, '2024-03-05 00:00:00', 40)");
    d.exec("INSERT INTO Transactions (TransactionAttachedTo, AccountFrom, AccountTo, Payee, DateCreated, Amount) "
           "VALUES (0, 1, 2, 0, '2025-12-31 00:00:00', 10)");
    for (const QString& s : versionSql)
        d.exec(s.toStdString());
    return path;
}

// Passes only if LoginInfo has exactly one row and that row is a hashed record. A clear password
// that happens to match is not enough, and neither is a good record with an old row left beside
// it.
bool verifiesStored(const QString& typed)
{
    const QStringList pws = texts(db(), "SELECT PWS FROM LoginInfo");
    return pws.size() == 1 && PasswordHash::isRecord(pws.first()) && PasswordHash::verify(typed, pws.first());
}

} // namespace

// Creating, upgrading, opening and switching company files; the password gate; backups.
const QString kNotCompanyFile =
    QStringLiteral("The selected file is not a Quillmark company file. What would you like to do now?");

// Qt Test calls the private slots in the order they are declared, runs init() and cleanup() around
// each one and around each data row, and takes the rows from the slot of the same name ending in
// _data. The last test relies on that order, so new tests belong above it.
class TestAppCore : public QObject {
    Q_OBJECT
private slots:
    // Tests change these process-wide objects freely, so each starts from known values.
    // gateFailsClosed() and firstStartWithoutDocumentsFolder() compare lastOpenedFilePath with
    // "-1" without setting it and so depend on resetToDefaults(). The test clock is not reset
    // here: a time set by one test stays for the next unless that test puts it back.
    void init()
    {
        TestEnv::prompter().reset();
        TestEnv::beeper().count = 0;
        App().quitRequested = false;
        App().isLocked = false;
        Preferences::resetToDefaults();
    }
    void cleanup()
    {
        // The windows are closed while the connection they show data from is still open. Qt Test
        // also calls this after a failed check has left a test early, so a failure does not hand
        // an open company to the next test.
        CompanyFile::closeAllWindows();
        CompanyFile::closeConnection();
    }

    // ---- schema ------------------------------------------------------------------------
    void newFileSchema_data()
    {
        // One row for each table of the format. The lists are compared as text and in order, so
        // the position of a column and the spelling of its type both count, down to the capital in
        // "ActualType Integer".
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("Organizations") << "Organizations" << QStringList{"Name varchar", "ID integer NOT NULL PRIMARY KEY"};
        // In a new file only Currency follows the ID, while in an upgraded file all six added
        // columns do. Code that reads Accounts must therefore go by column name, not by position.
        QTest::newRow("Accounts") << "Accounts"
                                  << QStringList{"TotalsFields varchar", "Type integer", "CurrentBalance double",
                                                 "YearStartBalances varchar", "StartDate date",
                                                 "StartingBalance double", "BrackenwellID varchar",
                                                 "CheckPrintFormat integer", "Association varchar", "Name varchar",
                                                 "AccountAttachedTo integer", "Description varchar",
                                                 "Notes varchar", "BankNo varchar", "LastCheckNumber integer",
                                                 "Inactive boolean", "Taxable boolean", "TaxAccount boolean",
                                                 "TaxPercentage double", "DefaultAppliedTaxes varchar",
                                                 "ID integer NOT NULL PRIMARY KEY", "Currency varchar"};
        QTest::newRow("People") << "People"
                                << QStringList{"ID integer NOT NULL PRIMARY KEY", "Company varchar", "Type integer",
                                               "Address1 varchar", "Address2 varchar", "AddressBookID varchar",
                                               "BrackenwellID varchar", "City varchar", "Country varchar",
                                               "CreditCard varchar", "CreditCardExpire varchar",
                                               "CreditCardSecurityCode varchar", "CreditCardType varchar",
                                               "Email varchar", "Fax varchar", "FirstName varchar",
                                               "LastName varchar", "Mobile varchar", "Notes varchar",
                                               "Other1 varchar", "Other2 varchar", "Phone1 varchar",
                                               "Phone2 varchar", "State varchar", "SyncingMode integer",
                                               "Title varchar", "Zip varchar"};
        // FiscalYear is the third column in a new file but the last one in an upgraded file, as
        // upgradeOlderFile() shows.
        QTest::newRow("Transactions") << "Transactions"
                                      << QStringList{"ID integer NOT NULL PRIMARY KEY", "TransactionAttachedTo integer",
                                                     "FiscalYear integer", "AccountFrom integer",
                                                     "AccountTo integer", "Payee integer", "DateCreated date",
                                                     "Amount double", "ExchangeRate double", "Currency varchar",
                                                     "Reconciled boolean", "CheckNumber integer", "Memo varchar",
                                                     "PaymentMethod varchar", "BrackenwellID varchar",
                                                     "BrackenwellType varchar", "ExtraNotes varchar",
                                                     "ImageData blob"};
        QTest::newRow("RecurringTransactions")
            << "RecurringTransactions"
            << QStringList{"ID integer NOT NULL PRIMARY KEY", "AccountFrom integer", "AccountTo integer", "Payee integer",
                           "LastRecur date", "RecurInterval integer", "RecurValue integer", "Amount double",
                           "Currency varchar", "Memo varchar", "PaymentMethod varchar"};
        QTest::newRow("CompanySettings")
            << "CompanySettings"
            << QStringList{"ID integer NOT NULL PRIMARY KEY", "SettingName varchar", "SettingStringValue varchar",
                           "SettingBooleanValue boolean", "SettingDateValue date", "SettingNumberValue double"};
        QTest::newRow("FiscalYears") << "FiscalYears" << QStringList{"ID integer NOT NULL PRIMARY KEY", "YearNumber integer"};
        QTest::newRow("HistoricalData") << "HistoricalData"
                                        << QStringList{"ID integer NOT NULL PRIMARY KEY", "AccountFor integer", "Amount double",
                                                       "DateInfo varchar"};
        QTest::newRow("LoginInfo") << "LoginInfo" << QStringList{"ID integer NOT NULL PRIMARY KEY", "PWS varchar"};
        QTest::newRow("DatabaseVersion") << "DatabaseVersion" << QStringList{"ID integer NOT NULL PRIMARY KEY", "dbVers integer"};
        QTest::newRow("CheckPrintFormats") << "CheckPrintFormats"
                                           << QStringList{"ID integer NOT NULL PRIMARY KEY", "ActualType Integer", "Name varchar",
                                                          "LayoutText varchar", "PageSetupString blob"};
    }

    // A file created by opening a path that does not exist, and the test fixture's file, have
    // exactly the tables and columns of the format.
    void newFileSchema()
    {
        // The same list is checked against a file the application makes and then against the
        // fixture's file. Many tests build on the fixture, so they would prove little if its
        // schema drifted away from the real one.
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        QCOMPARE(columnsOf(db(), table), columns);
        TestEnv::openNewCompany();
        QCOMPARE(columnsOf(db(), table), columns);
        TestEnv::closeCompany();
    }

    // Checks everything a new file holds besides its column lists: the number of tables, the
    // indexes, the starting rows, and that creating it asks nothing and remembers the path.
    void newFileContent()
    {
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        // newFileSchema() looks at named tables only and would not notice an extra one; the total
        // of 11 does.
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 11);
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
        // An integer primary key needs no index of its own in SQLite, so these six are the
        // complete list and an unplanned index would make the comparison fail.
        QCOMPARE(texts(db(), "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
                 (QStringList{"TransactionsByAccountFrom|Transactions", "TransactionsByAccountTo|Transactions",
                              "TransactionsByAttachedTo|Transactions", "TransactionsByBrackenwellID|Transactions",
                              "TransactionsByCheckNumber|Transactions", "TransactionsByPayee|Transactions"}));
        // The duplicate check-number lookup of a save, a person's rows and what deleting people
        // counts and clears read an index, not the whole table.
        QVERIFY(texts(db(), "EXPLAIN QUERY PLAN SELECT AccountTo, AccountFrom, Amount, ID FROM Transactions "
                            "WHERE CheckNumber = 5").join(QLatin1Char(' ')).contains(QStringLiteral("TransactionsByCheckNumber")));
        // Three shapes of statement are tried, a plain lookup, a count over a list and an update,
        // since the planner decides for each one separately. QVERIFY2 prints the statement whose
        // plan does not use the index.
        for (const char* sql : {"EXPLAIN QUERY PLAN SELECT * FROM Transactions WHERE Payee = 5",
                                "EXPLAIN QUERY PLAN SELECT COUNT(*) FROM Transactions WHERE Payee IN (5, 6)",
                                "EXPLAIN QUERY PLAN UPDATE Transactions SET Payee = 0 WHERE Payee = 5"})
            QVERIFY2(texts(db(), sql).join(QLatin1Char(' ')).contains(QStringLiteral("TransactionsByPayee")), sql);
        const QString layout = QString::fromLatin1(CompanySchema::DefaultCheckLayout);
        // The rows below are compared with the constant itself and would follow any change to it.
        // The fixed length at least catches an edit that makes the text longer or shorter.
        QCOMPARE(layout.size(), 138);
        QCOMPARE(texts(db(), "SELECT ID, ActualType, Name, LayoutText, PageSetupString FROM CheckPrintFormats ORDER BY ID"),
                 (QStringList{"1|0|Full Check|NULL|NULL", "2|1|Onto Preprinted Check Type 1|" + layout + "|NULL",
                              "3|2|Onto Preprinted Check Type 2|" + layout + "|NULL",
                              "4|3|Onto Preprinted Check Type 3|" + layout + "|NULL",
                              "5|4|Onto Preprinted Check Type 4|" + layout + "|NULL"}));
        QCOMPARE(texts(db(), "SELECT dbVers FROM DatabaseVersion"), QStringList{"2"});
        // The one year listed is the year of the test clock; the years of transactions are added
        // by the upgrade, and a new file has none.
        QCOMPARE(texts(db(), "SELECT YearNumber FROM FiscalYears"), QStringList{"2026"});
        for (const char* t : {"Accounts", "People", "Transactions", "RecurringTransactions", "CompanySettings",
                              "HistoricalData", "LoginInfo", "Organizations"})
            QCOMPARE(scalar(db(), std::string("SELECT COUNT(*) FROM ") + t), 0);
        // The remembered path is the absolute form, so it still points to the file when the
        // program is next started from another folder.
        QCOMPARE(Preferences::lastOpenedFilePath, QFileInfo(path).absoluteFilePath());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // Opening a current file runs the same upgrade check as opening an old one, and that check
    // must be without effect here. The dump covers the schema text and the rows, so an added
    // column, a second version row or a repeated fiscal year would show.
    void reopeningCurrentFileChangesNothing()
    {
        const QString path = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(path, false, false));
        db().exec("INSERT INTO Accounts (Type, Name, AccountAttachedTo, Association, Currency) "
                  "VALUES (0, 'Checking', -1, 'None', 'CU-1111')");
        const QStringList before = dump(db());
        // Closing first makes the next call a real opening from disk instead of a second use of
        // the live connection.
        CompanyFile::closeConnection();
        QVERIFY(App().loadCompanyFile(path, false, false));
        QCOMPARE(dump(db()), before);
    }

    // ---- upgrade -----------------------------------------------------------------------
    void upgradeOlderFile_data()
    {
        // Each row gives the statements that set up DatabaseVersion, whether the upgrade fills in
        // fiscal years (numbered), and the version rows expected afterwards. A missing table, a
        // missing row and a NULL are all handled like version 1: the transactions are numbered and
        // a single row with 2 remains.
        QTest::addColumn<QStringList>("versionSql");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QStringList>("versionsAfter");
        const QString create = QStringLiteral("CREATE TABLE DatabaseVersion (ID integer NOT NULL PRIMARY KEY, dbVers integer)");
        QTest::newRow("no version table") << QStringList{} << true << QStringList{"2"};
        QTest::newRow("no version row") << QStringList{create} << true << QStringList{"2"};
        QTest::newRow("NULL version")
            << QStringList{create, "INSERT INTO DatabaseVersion (dbVers) VALUES (NULL)"} << true << QStringList{"2"};
        // The first row decides: 1 comes before 2, so the file counts as old, and the two rows are
        // reduced to one.
        QTest::newRow("version 1 of two rows")
            << QStringList{create, "INSERT INTO DatabaseVersion (dbVers) VALUES (1)",
                           "INSERT INTO DatabaseVersion (dbVers) VALUES (2)"}
            << true << QStringList{"2"};
        // A version above the present one is not numbered again, yet its row is expected to read 2
        // after the opening.
        QTest::newRow("version 3")
            << QStringList{create, "INSERT INTO DatabaseVersion (dbVers) VALUES (3)"} << false << QStringList{"2"};
        // The reverse of the case above: the first row says 2, so the file counts as current and
        // both rows stay as they were, the later 1 included.
        QTest::newRow("version 2 of two rows")
            << QStringList{create, "INSERT INTO DatabaseVersion (dbVers) VALUES (2)",
                           "INSERT INTO DatabaseVersion (dbVers) VALUES (1)"}
            << false << QStringList{"2", "1"};
    }

    void upgradeOlderFile()
    {
        QFETCH(QStringList, versionSql);
        QFETCH(bool, numbered);
        QFETCH(QStringList, versionsAfter);
        const QString path = makeOldFile(versionSql);
        QVERIFY(App().loadCompanyFile(path, false, false));

        // added columns stand at the end of their tables, in the order of the upgrade
        const QStringList accounts = columnsOf(db(), QStringLiteral("Accounts"));
        // The old table has 16 columns with the ID last, and 6 are added, which makes 22. Starting
        // at 22 - 7 = 15 takes the ID and all that follows it, so the check also proves that
        // nothing else was added in between.
        QCOMPARE(accounts.mid(accounts.size() - 7),
                 (QStringList{"ID integer NOT NULL PRIMARY KEY", "CheckPrintFormat integer", "TaxAccount boolean",
                              "TaxPercentage double", "DefaultAppliedTaxes varchar", "YearStartBalances varchar",
                              "Currency varchar"}));
        const QStringList trans = columnsOf(db(), QStringLiteral("Transactions"));
        QCOMPARE(trans.mid(trans.size() - 2), (QStringList{"ExchangeRate double", "FiscalYear integer"}));
        QCOMPARE(columnsOf(db(), QStringLiteral("LoginInfo")), (QStringList{"ID integer NOT NULL PRIMARY KEY", "PWS varchar"}));
        QCOMPARE(columnsOf(db(), QStringLiteral("FiscalYears")), (QStringList{"ID integer NOT NULL PRIMARY KEY", "YearNumber integer"}));

        QCOMPARE(texts(db(), "SELECT dbVers FROM DatabaseVersion ORDER BY ID"), versionsAfter);
        if (numbered) {
            // The transactions of 2024-03-05 and 2025-12-31 get the years 2024 and 2025.
            QCOMPARE(texts(db(), "SELECT FiscalYear FROM Transactions ORDER BY ID"), (QStringList{"2024", "2025"}));
            // The first two years come from the transactions; 2026 is the year of the test clock,
            // listed although no transaction falls in it.
            QCOMPARE(texts(db(), "SELECT YearNumber FROM FiscalYears ORDER BY YearNumber"),
                     (QStringList{"2024", "2025", "2026"}));
        } else {
            // The FiscalYear column is added here too, but a file that counts as current keeps its
            // values, so they stay NULL.
            QCOMPARE(texts(db(), "SELECT FiscalYear FROM Transactions ORDER BY ID"), (QStringList{"NULL", "NULL"}));
            // Only the fiscal year of today is listed (every opening lists it).
            QCOMPARE(texts(db(), "SELECT YearNumber FROM FiscalYears"),
                     QStringList{QString::number(FiscalYearSplit::fiscalYearForDate(Clock::instance().today()))});
        }
        // the rows of the old file are untouched; further lines are found through the index
        QCOMPARE(texts(db(), "SELECT Name, StartingBalance FROM Accounts WHERE ID = 1"), QStringList{"Checking|100.0"});
        // The old file had no index on Transactions; opening it has to create this one.
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                              "AND name = 'TransactionsByAttachedTo'"), 1);
        QVERIFY(texts(db(), "EXPLAIN QUERY PLAN SELECT ID FROM Transactions WHERE TransactionAttachedTo = 5")
                    .join(QLatin1Char(' ')).contains(QStringLiteral("USING COVERING INDEX TransactionsByAttachedTo")));
    }

    // An account's rows are read through the two account indexes, which a file without them
    // gets at its open; a file that has them keeps its schema, and a file opened read-only
    // (the indexes cannot be made) still reads as before.
    void accountIndexes()
    {
        const QString path = TestEnv::openNewCompany();
        // Dropping both indexes turns a current file into one that lacks them while its version
        // number still says 2, so they must be restored without relying on that number.
        db().exec("DROP INDEX TransactionsByAccountTo");
        db().exec("DROP INDEX TransactionsByAccountFrom");
        // Account 2 stands in AccountFrom only, so the count of 1 below depends on the second half
        // of the OR condition.
        db().exec("INSERT INTO Transactions (AccountTo, AccountFrom, Amount) VALUES (1, 2, 5)");
        TestEnv::closeCompany();
        {
            // The block closes this connection before the application opens the same file for
            // writing.
            SQLite::Database readOnly(path.toStdString(), SQLite::OPEN_READONLY);
            CompanySchema::applyUpgrades(readOnly); // nothing can be made: nothing fails
            QCOMPARE(scalar(readOnly, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'TransactionsByAccount%'"), 0);
            QCOMPARE(scalar(readOnly, "SELECT COUNT(*) FROM Transactions WHERE AccountTo = 2 OR AccountFrom = 2"), 1);
        }
        QVERIFY(App().loadCompanyFile(path, false, false));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'TransactionsByAccount%'"), 2);
        // "MULTI-INDEX OR" means that SQLite looks up each side of the OR in its own index and
        // joins the results. It needs both indexes: with one of them missing the whole table would
        // have to be read.
        const QString plan =
            texts(db(), "EXPLAIN QUERY PLAN SELECT Amount FROM Transactions WHERE AccountTo = 2 OR AccountFrom = 2")
                .join(QLatin1Char(' '));
        QVERIFY2(plan.contains(QStringLiteral("MULTI-INDEX OR")) && plan.contains(QStringLiteral("TransactionsByAccountTo"))
                     && plan.contains(QStringLiteral("TransactionsByAccountFrom")),
                 qPrintable(plan));
        // The schema text after the indexes have been made is the reference, and a second opening
        // must leave it exactly so, without creating them again under other names.
        const QStringList schema = texts(db(), "SELECT type, name, sql FROM sqlite_master ORDER BY name");
        CompanyFile::closeConnection();
        QVERIFY(App().loadCompanyFile(path, false, false));
        QCOMPARE(texts(db(), "SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
    }

    // ---- open failures -----------------------------------------------------------------
    // Another program's SQLite database is refused like any other file that is not a company
    // file, and is left exactly as it was.
    void foreignDatabaseIsLeftAlone()
    {
        // The other database has a table called Accounts too, so the name of one familiar table
        // must not be enough to take a file for a company file.
        const QString path = TestEnv::newPath();
        {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec("CREATE TABLE Accounts (ID integer PRIMARY KEY, Name varchar)");
            other.exec("INSERT INTO Accounts (Name) VALUES ('kept')");
        }
        // Read after the block has closed the other connection, so these are the final bytes.
        // Comparing bytes at the end catches any write, even one such as an added index that
        // leaves the rows alone.
        const QByteArray before = readFile(path);
        Preferences::lastOpenedFilePath = QStringLiteral("-1");
        ScriptedPrompter& p = TestEnv::prompter();
        // Answers are used in the order of the questions: OK for the database error, then Quit for
        // the choices, which would otherwise be offered again.
        p.answers = {QStringLiteral("OK"), QStringLiteral("Quit Quillmark")};
        QVERIFY(!App().loadCompanyFile(path, true, false));
        QCOMPARE(p.asked.size(), 2);
        QVERIFY(p.asked[0].message.startsWith(QStringLiteral("Database Error: The file is not a Quillmark company file.")));
        QCOMPARE(p.asked[1].message, QStringLiteral("Quillmark was unable to load the selected file!"));
        QCOMPARE(p.asked[1].explanation, kNotCompanyFile);
        QVERIFY(!Db::isOpen());
        QCOMPARE(Preferences::lastOpenedFilePath, QStringLiteral("-1"));
        QCOMPARE(readFile(path), before);
    }

    // A file that is not a SQLite database is refused (reason 3) and never remembered;
    // "Open Another File..." then opens the chosen file.
    void notADatabaseThenOpenAnother()
    {
        const QString good = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(good, false, false));
        CompanyFile::closeConnection();
        Preferences::lastOpenedFilePath = QStringLiteral("-1");

        const QString bad = TestEnv::newPath();
        // The line has 40 bytes, so 50 copies make 2,000. That is well beyond the 100-byte header
        // SQLite looks at, and the file is refused for its content rather than taken for an empty
        // database.
        writeFile(bad, QByteArray("This is plain text, not a company file.\n").repeated(50));
        ScriptedPrompter& p = TestEnv::prompter();
        // The chosen button leads to a file chooser, which takes its path from p.files.
        p.answers = {QStringLiteral("Open Another File...")};
        p.files = {good};
        // The result speaks of the file that was asked for. It is false although, by the time the
        // call returns, the other file is open and remembered, as the checks below show.
        QVERIFY(!App().loadCompanyFile(bad, true, false));
        // The cause is named at once (not "permission"), with no database error before it.
        QCOMPARE(p.asked.size(), 1);
        QCOMPARE(p.asked[0].message, QStringLiteral("Quillmark was unable to load the selected file!"));
        QCOMPARE(p.asked[0].explanation, kNotCompanyFile);
        QCOMPARE(p.asked[0].buttons, (QStringList{"Open Another File...", "Create New File", "Quit Quillmark"}));
        QCOMPARE(App().companyFilePath, QFileInfo(good).absoluteFilePath());
        QCOMPARE(Preferences::lastOpenedFilePath, QFileInfo(good).absoluteFilePath());
        QVERIFY(MainWindow::existing());
        QCOMPARE(MainWindow::existing()->windowTitle(), QStringLiteral("Quillmark - ") + QFileInfo(good).fileName());
    }

    // A company file cut short is named as damaged; the company that was open before can be
    // opened again from the choices.
    void truncatedFileThenReopenPrevious()
    {
        const QString previous = TestEnv::openNewCompany();
        // "Reopen Previous Company" must lead back to this path, so it is set before the switch.
        App().companyFilePath = previous;
        // The accounts make the file grow well past its starting size, and their number is used at
        // the end to show that the reopened company is complete.
        for (int i = 0; i < 300; ++i)
            Fixture::addAccount(QStringLiteral("Account %1").arg(i), 0);
        const QString damaged = TestEnv::newPath();
        {
            QFile copy(previous);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            const QByteArray bytes = copy.readAll();
            // Half of more than 8,192 bytes still contains the whole SQLite header. The cut file
            // is therefore recognised as a database, but is shorter than its header says, which
            // makes it a damaged file and not a foreign one.
            QVERIFY(bytes.size() > 8192);
            writeFile(damaged, bytes.left(bytes.size() / 2));
        }
        ScriptedPrompter& p = TestEnv::prompter();
        // The first answer leaves the notice about the damage, the second picks the way back from
        // the general choices.
        p.answers = {QStringLiteral("Other Choices..."), QStringLiteral("Reopen Previous Company")};
        QVERIFY(!App().switchToCompanyFile(damaged));
        QCOMPARE(p.asked.size(), 2);
        // Nothing of it tells its company: the notice says so and offers to show the folder.
        QCOMPARE(p.asked[0].message, QStringLiteral("The company file is damaged."));
        QVERIFY2(p.asked[0].explanation.contains(QStringLiteral("No backup of this company could be identified")),
                 qPrintable(p.asked[0].explanation));
        QVERIFY(p.asked[0].explanation.contains(QDir::toNativeSeparators(Preferences::automaticBackupFolder())));
        QCOMPARE(p.asked[0].buttons, (QStringList{"Show Backup Folder", "Other Choices..."}));
        QVERIFY(p.asked[1].explanation.startsWith(QStringLiteral("The selected company file is damaged")));
        QCOMPARE(p.asked[1].buttons,
                 (QStringList{"Reopen Previous Company", "Open Another File...", "Create New File", "Quit Quillmark"}));
        // The switch itself reported failure, yet a company is open again afterwards: the earlier
        // one, with all of its 300 accounts.
        QVERIFY(Db::isOpen());
        QCOMPARE(App().companyFilePath, QFileInfo(previous).absoluteFilePath());
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name LIKE 'Account %'"), qint64(300));
    }

    // The cancelled password prompt gives reason 1; "Create New File" creates the default file
    // in Documents; a cancelled open dialog gives reason 2; quitting ends the loop.
    void openFailureLoop()
    {
        const QString path = TestEnv::openNewCompany();
        // The record is made with 1000 rounds instead of the default count, which keeps the test
        // quick; the count is part of the record, so checking an entry needs no other setting.
        db().exec("INSERT INTO LoginInfo (PWS) VALUES ('" + PasswordHash::makeRecord(QStringLiteral("pw"), 1000).toStdString() + "')");
        TestEnv::closeCompany();
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString defaultFile = QDir(docs).filePath(QStringLiteral("New Quillmark Company.qmkd"));
        // A file left by an earlier run would satisfy the exists check below without anything
        // having been created.
        QFile::remove(defaultFile);

        ScriptedPrompter& p = TestEnv::prompter();
        p.answers = {QStringLiteral("Create New File")};
        {
            // With no entries the driver cancels at the first sight of the prompt. The inner block
            // ends it before the second half of the test, which expects no password window.
            PromptDriver driver({}, true);
            // The default company is created and opened within this call, but the result is still
            // false because the protected file was not opened.
            QVERIFY(!App().loadCompanyFile(path, true, false));
            QCOMPARE(driver.shown, 1);
        }
        QCOMPARE(p.asked.first().explanation,
                 QStringLiteral("You did not provide the correct password to open the selected file. What would you "
                                "like to do now?"));
        QVERIFY(QFileInfo::exists(defaultFile));
        QCOMPARE(App().companyFilePath, QFileInfo(defaultFile).absoluteFilePath());
        QCOMPARE(Preferences::lastOpenedFilePath, QFileInfo(defaultFile).absoluteFilePath());
        QVERIFY(App().hasOpenedMainWindow);
        QVERIFY(MainWindow::existing());

        // Open, Cancel in the dialog from the choices: reason 2, then quit.
        p.reset();
        // No chooser path is queued after the reset, which counts as cancelling the dialog. The
        // loop then asks again, this time for the reason that no file was selected, and the second
        // answer ends it.
        p.answers = {QStringLiteral("Open Another File..."), QStringLiteral("Quit Quillmark")};
        App().offerOpenChoices(3);
        QCOMPARE(p.asked.size(), 2);
        QCOMPARE(p.asked[1].explanation, QStringLiteral("It seems that a file was not selected. What would you like to do now?"));
        QVERIFY(App().quitRequested);
        // the open file stayed open: a cancelled dialog closes nothing
        QCOMPARE(App().companyFilePath, QFileInfo(defaultFile).absoluteFilePath());
        QFile::remove(defaultFile);
    }

    // With no remembered file and no usable default, the welcome message and save dialog
    // run; cancelling them offers the choices with reason 2.
    void firstStartWithoutDocumentsFolder()
    {
        // A regular file stands where a parent folder would be needed, so the Documents folder
        // below it cannot be created, whatever rights the user has.
        const QString blocker = TestEnv::newPath(QStringLiteral(".file"));
        writeFile(blocker, "x");
        // On Linux, QStandardPaths takes the Documents folder from this file, so writing it moves
        // the folder for the running process.
        const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/user-dirs.dirs");
        writeFile(userDirs, "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(blocker) + "/Documents\"\n");
        ScriptedPrompter& p = TestEnv::prompter();
        p.answers = {QStringLiteral("OK"), QStringLiteral("Quit Quillmark")};
        // An empty path asks for the remembered file. There is none after init(), and the default
        // place cannot be used, so the welcome message is the next step.
        QVERIFY(!App().loadCompanyFile(QString(), true, true));
        // Removed before the first check and not at the end, because a failing check leaves the
        // function at once and later tests would then keep the unusable Documents folder.
        QFile::remove(userDirs);
        QCOMPARE(p.asked.size(), 2);
        QCOMPARE(p.asked[0].message, QStringLiteral("Welcome to Quillmark!\r\rPlease select where you would like to "
                                                    "save your new company file."));
        QCOMPARE(p.fileCaptions.size(), 1);
        QCOMPARE(p.asked[1].explanation, QStringLiteral("It seems that a file was not selected. What would you like to do now?"));
        QVERIFY(App().quitRequested);
        QCOMPARE(Preferences::lastOpenedFilePath, QStringLiteral("-1"));
    }

    // Another company starts with the view choices at their start; the same file opened
    // again keeps them.
    void anotherCompanyStartsClean()
    {
        // Both files are made and closed first, so that each opening below goes through
        // loadCompanyFile() like one made by the user.
        const QString first = TestEnv::openNewCompany();
        TestEnv::closeCompany();
        const QString second = TestEnv::openNewCompany();
        TestEnv::closeCompany();
        QVERIFY(App().loadCompanyFile(first, true, false));
        MainWindow* w = MainWindow::existing();
        QVERIFY(w);
        // Sets the year, the people filter, the search text and a result row to something other
        // than their starting values, so that a value left over from the company before can be
        // told from a reset one.
        auto chooseViews = [w] {
            FiscalYearSplit::selectedFiscalYear = Clock::instance().today().year();
            w->reloadAccountList();
            w->peopleFilterPopup->setCurrentIndex(2);
            w->searchField->setText(QStringLiteral("rent")); // a search runs while the file is switched
            w->searchResults->addRow(QStringLiteral("a row of the file before"));
        };
        chooseViews();
        QVERIFY(App().loadCompanyFile(first, true, false)); // the same file: kept
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(Clock::instance().today().year()));
        QCOMPARE(w->peopleFilterPopup->currentIndex(), 2);

        QVERIFY(App().loadCompanyFile(second, true, false));
        // The window object is reused for the second company. Nothing starts clean by being
        // constructed anew, so each view choice has to be put back explicitly.
        QCOMPARE(MainWindow::existing(), w);
        // The two resets look different: the stored selection becomes 0, while the entry shown in
        // the popup carries -1.
        QCOMPARE(FiscalYearSplit::selectedFiscalYear, qint64(0));
        QCOMPARE(w->yearPopup->currentData().toLongLong(), qint64(-1)); // "All Time"
        QCOMPARE(w->peopleFilterPopup->currentIndex(), 0);
        QVERIFY(w->searchField->text().isEmpty());
        QCOMPARE(w->searchResults->listCount(), 0);
        QCOMPARE(Preferences::accountFilterMode, qint64(0));
        QCOMPARE(w->windowTitle(), QStringLiteral("Quillmark - ") + QFileInfo(second).fileName());
    }

    // A file opened on New Year's Day lists the fiscal year just begun: the year menu offers it.
    void openingListsTheCurrentFiscalYear()
    {
        const QDateTime before = Clock::instance().now();
        // The guard puts the clock back even when a check fails and the test returns early;
        // otherwise the tests that follow would run in 2027.
        const auto restore = qScopeGuard([before] { TestEnv::clock().set(before); });
        TestEnv::clock().set(QDateTime(QDate(2026, 12, 31), QTime(23, 50)));
        const QString path = TestEnv::openNewCompany();
        QCOMPARE(Fixture::fiscalYears(), QVector<qint64>{2026});
        TestEnv::closeCompany();
        // Only 15 minutes later, from 23:50 to 00:05, but in a new fiscal year. The file has no
        // transaction in 2027, so the year can come only from the opening itself.
        TestEnv::clock().set(QDateTime(QDate(2027, 1, 1), QTime(0, 5)));
        QVERIFY(App().loadCompanyFile(path, true, false));
        QCOMPARE(Fixture::fiscalYears(), (QVector<qint64>{2026, 2027}));
        MainWindow* w = MainWindow::existing();
        QVERIFY(w);
        // Retries for a while, so the test also passes if the popup is filled only when events are
        // processed.
        QTRY_VERIFY(w->yearPopup->findText(QStringLiteral("2027")) >= 0);
        // Opening it again lists nothing twice.
        QVERIFY(App().loadCompanyFile(path, true, false));
        QCOMPARE(Fixture::fiscalYears(), (QVector<qint64>{2026, 2027}));
    }

    // File choosers open in the open company file's folder, or in Documents without one.
    void choosersOpenInTheCompanyFolder()
    {
        const QString path = TestEnv::openNewCompany();
        ScriptedPrompter& p = TestEnv::prompter();
        p.files = {QString()}; // cancelled
        App().chooseFileToOpen(false);
        // value(0) gives an empty string when no chooser was shown, so the comparison fails
        // cleanly instead of reading past the end of the list.
        QCOMPARE(p.suggestedPaths.value(0), QFileInfo(path).absolutePath());
        TestEnv::closeCompany();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The test account may have no Documents folder yet, and the chooser is expected to start
        // in it, so it is created first.
        QVERIFY(QDir().mkpath(documents));
        QCOMPARE(App().chooserFolder(), documents);
    }

    // An empty path makes the load fall back on lastOpenedFilePath. The name contains "&" to check
    // that the window title shows it as it is, and the empty list of questions shows that no
    // welcome or chooser came up on the way.
    void rememberedFileOpensAtStart()
    {
        const QString path = TestEnv::openNewCompany();
        Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Bits & Bobs"));
        TestEnv::closeCompany();
        Preferences::lastOpenedFilePath = path;
        QVERIFY(App().loadCompanyFile(QString(), true, true));
        QCOMPARE(App().companyFilePath, path);
        QCOMPARE(MainWindow::existing()->windowTitle(),
                 QStringLiteral("Quillmark (Bits & Bobs) - ") + QFileInfo(path).fileName());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    // A file that cannot be created: one message, then the choices of reason 3; nothing made.
    void creationRefused()
    {
        const QString blocker = TestEnv::newPath(QStringLiteral(".file"));
        writeFile(blocker, "x");
        // The parent of the new file is a regular file, so creation fails for every user, the
        // superuser included.
        const QString path = blocker + QStringLiteral("/Company.qmkd");
        ScriptedPrompter& p = TestEnv::prompter();
        // The first answer closes the error message and the second ends the choices that follow
        // it.
        p.answers = {QStringLiteral("OK"), QStringLiteral("Quit Quillmark")};
        QVERIFY(!App().loadCompanyFile(path, true, false));
        QCOMPARE(p.messages(), (QStringList{"Database Error\n\nThere was an error when creating the database.",
                                            "Quillmark was unable to load the selected file!"}));
        QCOMPARE(p.asked[1].explanation, QStringLiteral("It seems Quillmark does not have permission to access that file."));
        QVERIFY(!Db::isOpen());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(App().quitRequested);
    }

    // An existing file with no tables at all gets the whole schema, not a partial one.
    void emptyFileGetsFullSchema()
    {
        const QString path = TestEnv::newPath();
        // SQLite accepts a file of zero length as a database without tables. It therefore opens
        // without an error, and the missing content has to be noticed separately.
        writeFile(path, QByteArray());
        QVERIFY(App().loadCompanyFile(path, false, false));
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 11);
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM CheckPrintFormats"), 5);
        QCOMPARE(texts(db(), "SELECT dbVers FROM DatabaseVersion"), QStringList{"2"});
    }

    void showDataFile()
    {
        // init() does not clear this list, so addresses opened by an earlier test could still be
        // in it.
        TestEnv::urlOpener().opened.clear();
        Preferences::lastOpenedFilePath = QStringLiteral("-1");
        App().showCompanyFileInFolder();
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        Preferences::lastOpenedFilePath = QStringLiteral("/gone/folder/Company.qmkd");
        App().showCompanyFileInFolder();
        QCOMPARE(TestEnv::urlOpener().opened, QStringList{"file:///gone/folder"});
    }

    // ---- password ----------------------------------------------------------------------
    void passwordRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        // The accented first letter makes the rule cover more than ASCII: É and é must count as
        // the same letter, while a plain E must not match either of them.
        const QString rec = PasswordHash::makeRecord(QStringLiteral("Émile Pw"), 1000);
        QTest::newRow("record, same") << rec << "Émile Pw" << true;
        QTest::newRow("record, other case") << rec << "éMILE pW" << true;
        // Only case is ignored. Blanks at either end are part of the password, here for a record
        // and further down for a clear one.
        QTest::newRow("record, trailing space") << rec << "Émile Pw " << false;
        QTest::newRow("record, wrong") << rec << "Emile Pw" << false;
        QTest::newRow("record, empty entry") << rec << "" << false;
        // A stored text that is not a record is compared as a clear password, under the same rule
        // for case.
        QTest::newRow("clear, other case") << "Secret" << "sECRET" << true;
        QTest::newRow("clear, leading space") << "Secret" << " Secret" << false;
        QTest::newRow("empty stored") << "" << "" << false;
        QString tampered = rec;
        // Changes one character near the end of the record. An A becomes B and anything else
        // becomes A, so the result differs whatever the record held there.
        tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QTest::newRow("tampered record") << tampered << "Émile Pw" << false;
        // It begins like a record, but its round count is not a number, so it must be refused and
        // not be tried as a clear password.
        QTest::newRow("unreadable record") << "qmpw$pbkdf2-sha256$zero$$" << "" << false;
    }

    void passwordRule()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QCOMPARE(PasswordHash::verify(typed, stored), ok);
    }

    // Two records of the same password must differ, so equal passwords cannot be recognised from
    // the stored text. Checking therefore has to take the salt from the record and cannot compare
    // a fresh record with the stored one.
    void passwordRecordIsSalted()
    {
        const QString a = PasswordHash::makeRecord(QStringLiteral("same"));
        const QString b = PasswordHash::makeRecord(QStringLiteral("same"));
        QVERIFY(PasswordHash::isRecord(a));
        QVERIFY(a != b);
        QVERIFY(!a.contains(QStringLiteral("same")));
        // The round count stands between "$" signs in the record. Because each record carries its
        // own, the records with 1000 rounds used in these tests are accepted beside those with the
        // default.
        QVERIFY(a.contains(QStringLiteral("$%1$").arg(PasswordHash::DefaultIterations)));
        QVERIFY(PasswordHash::verify(QStringLiteral("SAME"), a));
    }

    // Wrong entries beep and keep the prompt; the commands are locked while it is open.
    void promptRefusesWrongEntry()
    {
        const QString path = TestEnv::openNewCompany();
        db().exec("INSERT INTO LoginInfo (PWS) VALUES ('" + PasswordHash::makeRecord(QStringLiteral("Open Up"), 1000).toStdString() + "')");
        TestEnv::closeCompany();
        // "open up " fails for its trailing blank and "nope" is wrong, which makes two beeps and
        // two messages. "OPEN UP" differs only in case and opens the file.
        PromptDriver driver({QStringLiteral("open up "), QStringLiteral("nope"), QStringLiteral("OPEN UP")}, false);
        QVERIFY(App().loadCompanyFile(path, false, false));
        // The driver noted the lock while the prompt was up; the next line checks that it was
        // released afterwards.
        QVERIFY(driver.sawLock);
        QVERIFY(!App().isLocked);
        QCOMPARE(TestEnv::beeper().count, 2);
        QCOMPARE(TestEnv::prompter().messages(),
                 (QStringList{"You've entered an incorrect password.", "You've entered an incorrect password."}));
        QVERIFY(verifiesStored(QStringLiteral("open up")));
    }

    // A clear password from an earlier version opens in any case and is replaced by a record.
    void legacyClearPasswordIsReplaced()
    {
        const QString path = TestEnv::openNewCompany();
        db().exec("INSERT INTO LoginInfo (PWS) VALUES ('Secret')");
        // The first row holds the password that counts. After the opening verifiesStored() accepts
        // one row only, so this second row has to go when the clear password is replaced.
        db().exec("INSERT INTO LoginInfo (PWS) VALUES ('other')");
        TestEnv::closeCompany();
        PromptDriver driver({QStringLiteral("SECRET")}, false);
        QVERIFY(App().loadCompanyFile(path, false, false));
        QVERIFY(verifiesStored(QStringLiteral("secret")));
        QVERIFY(!texts(db(), "SELECT PWS FROM LoginInfo").first().contains(QStringLiteral("Secret")));
    }

    // A password table that cannot be read keeps the file shut.
    void gateFailsClosed()
    {
        const QString path = TestEnv::openNewCompany();
        // The table is put back without its PWS column, so the query for the password fails. That
        // is different from a table without rows, which means that no password is set.
        db().exec("DROP TABLE LoginInfo");
        db().exec("CREATE TABLE LoginInfo (ID integer NOT NULL PRIMARY KEY, Other varchar)");
        TestEnv::closeCompany();
        ScriptedPrompter& p = TestEnv::prompter();
        p.answers = {QStringLiteral("OK"), QStringLiteral("Quit Quillmark")};
        // If a prompt appeared the driver would cancel it and count it, so the 0 below proves that
        // the password was never asked for: the opening stops at the read error.
        PromptDriver driver({}, true);
        QVERIFY(!App().loadCompanyFile(path, true, false));
        QCOMPARE(driver.shown, 0);
        QVERIFY(p.asked[0].message.startsWith(QStringLiteral("Database Error: ")));
        QCOMPARE(p.asked[1].explanation, QStringLiteral("It seems Quillmark does not have permission to access that file."));
        QVERIFY(!Db::isOpen());
        QVERIFY(!MainWindow::existing());
        QCOMPARE(Preferences::lastOpenedFilePath, QStringLiteral("-1"));
    }

    // Every text of the dialog shows whole at its designed size, and it says what the
    // password does (it is asked on opening; the file is not encrypted).
    void setPasswordDialogTextsFit()
    {
        TestEnv::openNewCompany();
        CompanyPasswordWindow* w = CompanyPasswordWindow::instance();
        w->show();
        // The size is fixed here because the measurements below are only meaningful for the
        // designed layout.
        QCOMPARE(w->size(), QSize(497, 326));
        QVERIFY(w->introLabel->text().contains(QStringLiteral("not encrypted")));
        QVERIFY(!w->introLabel->text().contains(QStringLiteral("cannot be opened, viewed, or modified")));
        // Each text is laid out in the real width of its label with 10,000 pixels of height to
        // spare. The rectangle that comes back is the room the text needs, and it must fit into
        // the label both ways.
        for (QLabel* l : w->findChildren<QLabel*>()) {
            const QFontMetrics m(l->font());
            const QRect need = m.boundingRect(QRect(0, 0, l->width(), 10000),
                                              int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0), l->text());
            QVERIFY2(need.width() <= l->width() && need.height() <= l->height(),
                     qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                    .arg(l->objectName()).arg(need.width()).arg(need.height())
                                    .arg(l->width()).arg(l->height())));
        }
        // Asks for 8 pixels beyond the text, so that it does not touch the button's edges.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            QVERIFY(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 8 <= b->width());
        w->close();
        // Carries out the pending deleteLater() of the closed window at once. Without it the
        // single instance could still exist when the next test asks for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Goes through the life of a password in one company: mismatch, set, wrong current password,
    // removal, unreadable table. The stages build on each other, so their order matters, and w has
    // to be fetched again with open() after each finish(), which destroys the window.
    void setPasswordDialog()
    {
        TestEnv::openNewCompany();
        ScriptedPrompter& p = TestEnv::prompter();
        auto open = [] {
            CompanyPasswordWindow* w = CompanyPasswordWindow::instance();
            w->show();
            return w;
        };
        auto finish = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };

        // no password yet: the current field is disabled; mismatching entries store nothing
        CompanyPasswordWindow* w = open();
        // With no password stored there is nothing to confirm, so only the two new fields are in
        // use.
        QVERIFY(!w->currentPasswordField->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Set Company Password")); // no dangling " - "
        w->newPasswordField->setText(QStringLiteral("Alpha"));
        w->repeatPasswordField->setText(QStringLiteral("Beta"));
        w->okButton->click();
        QCOMPARE(p.lastMessage(), QStringLiteral("The New Password and Repeat New Password fields must match. Please try again."));
        // After a mismatch the new password has to be typed again, and the window stays open with
        // nothing stored.
        QVERIFY(w->newPasswordField->text().isEmpty());
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM LoginInfo"), 0);
        // entries differing only in case match; the New Password text is stored
        w->newPasswordField->setText(QStringLiteral("Alpha"));
        // "Alpha" and "ALPHA" are accepted as equal, in line with the check at opening, which
        // ignores case too.
        w->repeatPasswordField->setText(QStringLiteral("ALPHA"));
        w->okButton->click();
        QCOMPARE(p.lastMessage(), QStringLiteral("Your password has been successfully updated!"));
        finish();
        QVERIFY(!CompanyPasswordWindow::existing());
        QVERIFY(verifiesStored(QStringLiteral("alpha")));

        // a wrong current password stores nothing and keeps the new fields
        w = open();
        QVERIFY(w->currentPasswordField->isEnabled());
        w->currentPasswordField->setText(QStringLiteral("wrong"));
        // The new entries do not match either, but the message must be about the current password:
        // that is checked first, and the new fields are then left as typed.
        w->newPasswordField->setText(QStringLiteral("x"));
        w->repeatPasswordField->setText(QStringLiteral("y"));
        w->okButton->click();
        QVERIFY(p.lastMessage().startsWith(QStringLiteral("You've entered an incorrect Current Password.")));
        QCOMPARE(w->newPasswordField->text(), QStringLiteral("x"));
        QVERIFY(verifiesStored(QStringLiteral("alpha")));
        // the right current password and blank new fields remove the protection
        w->currentPasswordField->setText(QStringLiteral("aLpHa"));
        // Empty new fields with a correct current password mean removal. The row itself is
        // deleted, since a company without protection has no row in LoginInfo.
        w->newPasswordField->clear();
        w->repeatPasswordField->clear();
        w->okButton->click();
        QCOMPARE(p.lastMessage(), QStringLiteral("Your password has been successfully removed!"));
        finish();
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM LoginInfo"), 0);

        // the stored password cannot be read: nothing can be changed
        db().exec("DROP TABLE LoginInfo");
        db().exec("CREATE TABLE LoginInfo (ID integer NOT NULL PRIMARY KEY, Other varchar)");
        p.reset();
        w = open();
        QVERIFY(p.lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(!w->okButton->isEnabled());
        // Calls the slot directly, because click() on a disabled button does nothing. The count of
        // one message below shows that the slot itself refuses as well, without writing or
        // reporting again.
        w->onOkClicked();
        QCOMPARE(p.asked.size(), 1);
        w->cancelButton->click();
        finish();
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM LoginInfo"), 0);
    }

    // A failed write of a new password leaves the old one in place.
    void setPasswordWriteFailureKeepsOld()
    {
        TestEnv::openNewCompany();
        db().exec("INSERT INTO LoginInfo (PWS) VALUES ('" + PasswordHash::makeRecord(QStringLiteral("old"), 1000).toStdString() + "')");
        // The trigger makes each INSERT into LoginInfo fail, while reading and deleting still
        // work, so the failure comes in the middle of the change.
        db().exec("CREATE TRIGGER refuse BEFORE INSERT ON LoginInfo BEGIN SELECT RAISE(ABORT, 'refused'); END");
        CompanyPasswordWindow* w = CompanyPasswordWindow::instance();
        w->show();
        w->currentPasswordField->setText(QStringLiteral("old"));
        w->newPasswordField->setText(QStringLiteral("new"));
        w->repeatPasswordField->setText(QStringLiteral("new"));
        w->okButton->click();
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(QStringLiteral("Database Error: ")));
        QVERIFY(w->isVisible());
        // verifiesStored() wants exactly one valid row. If the old row had been deleted before the
        // failing insert, that deletion must have been undone for this to pass.
        QVERIFY(verifiesStored(QStringLiteral("old")));
        w->cancelButton->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- switching ---------------------------------------------------------------------
    void switchCommitsPendingWork()
    {
        const QString first = TestEnv::openNewCompany();
        App().companyFilePath = first;
        MainWindow::instance();
        // Leaves a transaction open on the application's own connection, as unfinished work would.
        // Closing the file without a commit would lose the row.
        db().exec("BEGIN");
        db().exec("INSERT INTO Organizations (Name) VALUES ('pending')");
        const QString second = TestEnv::newPath();
        // The second path does not exist yet, so the switch also creates that company.
        QVERIFY(App().switchToCompanyFile(second));
        QCOMPARE(App().companyFilePath, QFileInfo(second).absoluteFilePath());
        // A separate connection sees only what was committed, so a count of 1 proves that the row
        // reached the first file before it was closed.
        SQLite::Database old(first.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(scalar(old, "SELECT COUNT(*) FROM Organizations"), 1);
    }

    // File > Open chosen in the main window's own menu bar replaces that window while its menu
    // is still handling the click.
    void openFromMainWindowMenu()
    {
        App().installMenuBar(false);
        const QString current = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(current, true, false));
        // Becomes null when the window is destroyed, which lets the test wait for the deletion
        // without touching a dead object.
        QPointer<MainWindow> before = MainWindow::existing();
        QVERIFY(before);
        before->show();
        // The click below is sent to a position in the menu bar, which needs a window that is
        // really on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(before));
        QMenuBar* bar = before->menuBar();
        QMenu* file = MenuBar::instance().menu(QStringLiteral("FileMenu"));
        QAction* open = MenuBar::instance().item(QStringLiteral("FileOpen"));
        QVERIFY(bar && file && open);

        const QString other = TestEnv::newPath();
        TestEnv::prompter().reset();
        TestEnv::prompter().files = {other};
        // A real click and a real key press are used instead of triggering the action, so that the
        // menu is still at work when its window is replaced. That is the situation under test.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        QTRY_VERIFY(file->isVisible());
        file->setActiveAction(open);
        QVERIFY(open->isEnabled());
        QTest::keyClick(file, Qt::Key_Return);
        // The switch and the deletion of the old window may come only in a later turn of the event
        // loop, so both are waited for.
        QTRY_COMPARE(App().companyFilePath, QFileInfo(other).absoluteFilePath());
        QTRY_VERIFY(before.isNull());
        QVERIFY(MainWindow::existing());
        QVERIFY(!file->isVisible());
    }

    // A pending commit that fails cancels the switch before anything is closed.
    void switchCancelledWhenCommitFails()
    {
        const QString first = TestEnv::openNewCompany();
        App().companyFilePath = first;
        MainWindow* main = MainWindow::instance();
        SQLite::Database reader(first.toStdString(), SQLite::OPEN_READONLY);
        // The table has five rows, so after one step the statement is unfinished and keeps its
        // read lock. A query that had run to its end would have released it.
        SQLite::Statement hold(reader, "SELECT * FROM CheckPrintFormats");
        QVERIFY(hold.executeStep()); // a read lock that keeps the commit from finishing
        db().exec("BEGIN");
        db().exec("INSERT INTO Organizations (Name) VALUES ('pending')");
        // The only question expected is the error message; no choices follow, because the switch
        // stops before it closes anything.
        TestEnv::prompter().answers = {QStringLiteral("OK")};
        QVERIFY(!App().switchToCompanyFile(TestEnv::newPath()));
        QVERIFY(TestEnv::prompter().lastMessage().startsWith(
            QStringLiteral("Database Error: The company file is locked by another program.")));
        QCOMPARE(MainWindow::existing(), main);
        QVERIFY(main->isVisible());
        QCOMPARE(App().companyFilePath, first);
        // The read lock is released first and the transaction then rolled back, so that cleanup()
        // closes a connection with nothing pending.
        hold.reset();
        db().exec("ROLLBACK");
    }

    // New Company from the menu: Cancel changes nothing; an existing file chosen in the save
    // dialog (which asked before replacing it) becomes a new, empty company; a file that cannot
    // be replaced stays whole, the user is told why and the open company comes back.
    void newCompanyFromMenu()
    {
        const QString existing = TestEnv::openNewCompany();
        db().exec("INSERT INTO Organizations (Name) VALUES ('keep me')");
        TestEnv::closeCompany();
        const QString current = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(current, true, false));
        ScriptedPrompter& p = TestEnv::prompter();
        p.reset();
        // No chooser path is queued, so the save dialog counts as cancelled and the open company
        // must stay as it was.
        App().createNewCompany(false, false);
        QCOMPARE(p.fileCaptions.size(), 1);
        QCOMPARE(App().companyFilePath, QFileInfo(current).absoluteFilePath());
        QVERIFY(MainWindow::existing());

        p.files = {existing};
        p.answers = {QStringLiteral("OK"), QStringLiteral("Replace")}; // the welcome, then the question: the file holds a company
        App().createNewCompany(false, false);
        QCOMPARE(App().companyFilePath, existing);
        // The row "keep me" is gone, so the file was replaced and not merely opened.
        QCOMPARE(texts(db(), "SELECT Name FROM Organizations"), QStringList{});
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM CheckPrintFormats") > 0, true); // a whole new company
        QVERIFY(App().hasOpenedMainWindow);
        QVERIFY(MainWindow::existing());
        // No file ending in .new may remain beside the company, neither after a replacement that
        // worked nor, further down, after one that failed.
        QCOMPARE(QDir(QFileInfo(existing).absolutePath()).entryList({QStringLiteral("*.new")}, QDir::Files), QStringList{});

        // A path that cannot be replaced (a folder holding files): it is kept as it was, the
        // user is told why and the company that was open comes back.
        db().exec("INSERT INTO Organizations (Name) VALUES ('open one')");
        const QString blocked = TestEnv::newPath();
        QVERIFY(QDir().mkpath(blocked));
        // The file inside keeps the folder from being removed as an empty one, so putting a
        // company in its place has to fail.
        writeFile(blocked + QStringLiteral("/inside.txt"), "kept");
        p.reset();
        p.files = {blocked};
        App().createNewCompany(false, false);
        QCOMPARE(p.lastMessage(), QStringLiteral("The new company could not be made in place of the existing file."));
        QCOMPARE(App().companyFilePath, existing);
        QCOMPARE(texts(db(), "SELECT Name FROM Organizations"), QStringList{"open one"});
        QVERIFY(QFile::exists(blocked + QStringLiteral("/inside.txt")));
        QCOMPARE(QDir(QFileInfo(blocked).absolutePath()).entryList({QStringLiteral("*.new")}, QDir::Files), QStringList{});
        QVERIFY(MainWindow::existing());
    }

    // New Company keeps the open company open until the new file exists: a folder that does
    // not exist, a "folder" that is a file and a folder that may not be written in are refused
    // at the chooser in words that say so (the user chooses again; here Cancel), and nothing of
    // the open company is closed; a folder that takes the file gets the new company.
    void newCompanyFolderRefusedInWords_data()
    {
        // place is a keyword that the test turns into a real folder. The last three columns say
        // what the user is told and whether the new company is open at the end.
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("said");      // the message after the welcome (empty: none)
        QTest::addColumn<QString>("explained"); // words of its explanation
        QTest::addColumn<bool>("madeNew");      // the new company is open afterwards
        QTest::newRow("folder missing") << "missing" << "The folder for the new company file does not exist."
                                        << "was not found" << false;
        QTest::newRow("folder is a file") << "under a file" << "The new company file cannot be made there."
                                          << "is a file, not a folder." << false;
        QTest::newRow("folder not writable") << "read-only"
                                             << "Quillmark does not have permission to make a file in that folder."
                                             << "cannot be written in" << false;
        QTest::newRow("folder that exists") << "writable" << QString() << QString() << true;
    }
    void newCompanyFolderRefusedInWords()
    {
        QFETCH(QString, place);
        QFETCH(QString, said);
        QFETCH(QString, explained);
        QFETCH(bool, madeNew);
        const QString open = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(open, true, false));
        db().exec("INSERT INTO Organizations (Name) VALUES ('open one')");
        // Holds the window without owning it. Comparing it at the end shows that this very window
        // survived, and not that an equal one was opened again.
        const QPointer<MainWindow> window = MainWindow::existing();
        QVERIFY(window);

        const QString base = TestEnv::newPath(QStringLiteral(".place"));
        QString folder = base;
        // Only the read-only folder needs to be put back, so the guard stays empty for the other
        // places. Once filled, it runs on any way out of the test, including a failed check.
        std::optional<QScopeGuard<std::function<void()>>> undo;
        if (place == QLatin1String("missing")) {
            // Neither this folder nor its parent exists, so a single missing level is not what is
            // tested here.
            folder = base + QStringLiteral("/not made");
        } else if (place == QLatin1String("under a file")) {
            writeFile(base, "a file");
        } else {
            QVERIFY(QDir().mkpath(base));
            if (place == QLatin1String("read-only")) {
                // Mode 0555 lets a user list and enter the folder but not write in it. It does not
                // hold back the superuser, so that case needs the read-only mount below.
                if (::geteuid() != 0) {
                    QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0555), 0);
                    undo.emplace([base] { ::chmod(QFile::encodeName(base).constData(), 0755); });
                } else {
                    // The superuser writes in any folder it may enter: a read-only file system
                    // stands in for a folder without permission.
                    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                    QStringLiteral("-o"), QStringLiteral("ro,size=64k"),
                                                                    QStringLiteral("tmpfs"), base}) != 0)
                        QSKIP("running as the superuser, and no read-only disk can be mounted here");
                    undo.emplace([base] { QProcess::execute(QStringLiteral("umount"), {base}); });
                }
            }
        }
        const QString chosen = folder + QStringLiteral("/Company.qmkd");

        ScriptedPrompter& p = TestEnv::prompter();
        p.reset();
        p.files = {chosen, QString()}; // a refused place is chosen again: then Cancel
        App().createNewCompany(false, false);

        // The welcome is expected once, even when the chooser is shown twice: only the choice of
        // the place is repeated after a refusal.
        QStringList expected{QStringLiteral("Welcome to Quillmark!\r\rPlease select where you would like to save your new company file.")};
        if (!said.isEmpty())
            expected << said;
        QCOMPARE(p.messages(), expected);
        if (!said.isEmpty()) {
            QVERIFY2(p.asked.value(1).explanation.contains(explained), qPrintable(p.asked.value(1).explanation));
            QVERIFY2(p.asked.value(1).explanation.contains(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath())),
                     qPrintable(p.asked.value(1).explanation));
        }
        // An accepted folder needs one chooser. A refused one is followed by a second, which takes
        // the empty path from the queue and so ends the command.
        QCOMPARE(p.fileCaptions.size(), madeNew ? 1 : 2);
        QVERIFY(Db::isOpen());
        QVERIFY(App().hasOpenedMainWindow);
        if (madeNew) {
            QCOMPARE(App().companyFilePath, QFileInfo(chosen).absoluteFilePath());
            QCOMPARE(texts(db(), "SELECT Name FROM Organizations"), QStringList{});
            QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM CheckPrintFormats") > 0, true); // a whole new company
            QCOMPARE(Preferences::lastOpenedFilePath, QFileInfo(chosen).absoluteFilePath());
            // Hidden files are listed too, so a leftover working file with a leading dot would
            // also be found.
            QCOMPARE(QDir(folder).entryList({QStringLiteral("*.new")}, QDir::Files | QDir::Hidden), QStringList{});
        } else {
            // Never closed: the same company, its data and its very window.
            QCOMPARE(App().companyFilePath, QFileInfo(open).absoluteFilePath());
            QCOMPARE(texts(db(), "SELECT Name FROM Organizations"), QStringList{"open one"});
            QCOMPARE(MainWindow::existing(), window.data());
            QVERIFY(!QFileInfo::exists(chosen));
            QCOMPARE(Preferences::lastOpenedFilePath, QFileInfo(open).absoluteFilePath());
        }
    }

    // New Company never erases a company unasked: the open company's file is refused under
    // any spelling (the user chooses again), another company's file is replaced only after a
    // question naming it and its transactions (Cancel the default), and only once a copy of
    // it is in the backup folder. The chooser asks nothing itself and proposes a free name.
    void newCompanyNeverErasesACompany()
    {
        // The backup copy made further down carries the date in its name, so the day has to be
        // fixed.
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
        const QString other = TestEnv::openNewCompany();
        Globals::writeCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Birch Ltd"));
        // The head of a split is marked with -2 in TransactionAttachedTo, and its line below
        // carries the ID of the head instead.
        const qint64 head = Fixture::addTransaction(1, 2, 5, QStringLiteral("2026-01-02 00:00:00"),
                                                    {{QStringLiteral("TransactionAttachedTo"), -2}});
        Fixture::addTransaction(1, 2, 3, QStringLiteral("2026-01-02 00:00:00"),
                                {{QStringLiteral("TransactionAttachedTo"), head}});
        Fixture::addTransaction(1, 2, 7, QStringLiteral("2026-01-03 00:00:00"));
        // The recursive query counts i from 1 to 999 and inserts one transaction for each. With
        // the split counted once and the single transaction above, the file holds 1 + 1 + 999 =
        // 1,001, enough to show the thousands separator in the question.
        Fixture::exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
                      "INSERT INTO Transactions (AccountFrom, AccountTo, Amount, DateCreated, TransactionAttachedTo) "
                      "SELECT 1, 2, i, '2026-01-04 00:00:00', 0 FROM n");
        TestEnv::closeCompany();
        const QString open = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(open, true, false));
        db().exec("INSERT INTO Organizations (Name) VALUES ('open one')");
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(docs));
        writeFile(QDir(docs).filePath(QStringLiteral("New Quillmark Company.qmkd")), "taken");
        ScriptedPrompter& p = TestEnv::prompter();

        // The open company's own file, with and without its extension: refused, chosen again.
        QString spelledShort = open;
        // The five characters cut off are the extension with its dot. The shortened name must
        // still be recognised as the open company's file.
        spelledShort.chop(5);
        for (const QString& chosen : {open, spelledShort}) {
            p.reset();
            p.files = {chosen, QString()};
            App().createNewCompany(false, false);
            QCOMPARE(p.fileCaptions.size(), 2);
            QVERIFY(p.messages().contains(
                QStringLiteral("This is the file of the open company, so a new company cannot replace it.")));
            QCOMPARE(App().companyFilePath, QFileInfo(open).absoluteFilePath());
            QCOMPARE(texts(db(), "SELECT Name FROM Organizations"), QStringList{"open one"});
        }
        // Two choosers were shown in the last pass, and neither was told to ask about overwriting,
        // since the application asks its own question.
        QCOMPARE(p.saveChoosersAsking, (QList<bool>{false, false}));
        // The default name is taken by the file written above, so the proposal moves on to 2.
        QCOMPARE(QFileInfo(p.suggestedPaths.first()).fileName(), QStringLiteral("New Quillmark Company 2.qmkd"));

        // Another company's file: named with its transactions (a split counts once); Cancel,
        // the default, chooses again and keeps the file.
        const QByteArray before = [&] {
            QFile f(other);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        p.reset();
        p.files = {other, QString()};
        App().createNewCompany(false, false);
        QCOMPARE(p.fileCaptions.size(), 2);
        // mid(1) skips the welcome; the question must be the only other message.
        QCOMPARE(p.messages().mid(1), QStringList{QStringLiteral("Replace the company \"Birch Ltd\" (1,001 transactions)?")});
        const Prompter::Request q = p.asked.at(1);
        QCOMPARE(q.buttons, (QStringList{QStringLiteral("Replace"), QStringLiteral("Cancel")}));
        // Both the default and the cancel position point to Cancel, so neither confirming at once
        // nor closing the question can replace the file.
        QCOMPARE(q.buttons.at(q.defaultIndex), QStringLiteral("Cancel"));
        QCOMPARE(q.buttons.at(q.cancelIndex), QStringLiteral("Cancel"));
        const QString backups = Preferences::automaticBackupFolder();
        QVERIFY2(q.explanation.contains(QDir::toNativeSeparators(backups)), qPrintable(q.explanation));
        QCOMPARE(App().companyFilePath, QFileInfo(open).absoluteFilePath());
        QFile kept(other);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        // Closed before the next part, which puts another file in its place.
        kept.close();

        // Replace: first a copy in the backup folder (said where), then the new company.
        p.reset();
        p.files = {other};
        p.answers = {QStringLiteral("OK"), QStringLiteral("Replace")};
        App().createNewCompany(false, false);
        // The name is built from the company's name and the date of the test clock, not from the
        // name of the file.
        const QString copy = QDir(backups).filePath(QStringLiteral("Birch Ltd Backup 2026-06-15.qmkb"));
        // Message 0 is the welcome and 1 the question, so the notice about the copy comes at 2.
        QCOMPARE(p.messages().value(2), QStringLiteral("A copy of the file being replaced was saved in the backup folder:"));
        QCOMPARE(p.asked.value(2).explanation, QDir::toNativeSeparators(copy));
        QFile saved(copy);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved copy must equal the old file byte for byte; otherwise replacing the company
        // would lose something.
        QCOMPARE(saved.readAll(), before);
        QCOMPARE(App().companyFilePath, QFileInfo(other).absoluteFilePath());
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM Transactions"), 0);
    }

    // Every copy the program makes of a company (a backup, the copy made before New Company
    // replaces a file) and the company that replaces one keep the company file's mode.
    void companyCopiesKeepTheFileMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("private") << 0600;
        QTest::newRow("group reads") << 0640;
        QTest::newRow("everyone reads") << 0644;
    }
    void companyCopiesKeepTheFileMode()
    {
        QFETCH(int, mode);
        // Keeps only the nine permission bits. A file that cannot be examined gives -1, which is
        // not equal to any of the modes tried.
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
        const QString company = TestEnv::openNewCompany();
        // Sets the mode directly, so it does not depend on the umask the test runs under, and does
        // so before any copy is made from the file.
        QCOMPARE(::chmod(QFile::encodeName(company).constData(), mode_t(mode)), 0);
        const QString backup = TestEnv::newPath(QStringLiteral(".qmkb"));
        QVERIFY(CompanyFile::writeBackup(backup));
        QCOMPARE(modeOf(backup), mode);
        TestEnv::closeCompany();

        // Another company has to be open now, because New Company refuses to replace the file of
        // the open one.
        QVERIFY(App().loadCompanyFile(TestEnv::newPath(), true, false));
        const QDir backups(Preferences::automaticBackupFolder());
        // Earlier tests may have left copies in this folder. Once they are removed, the single
        // file found below must be the one made by this replacement.
        for (const QString& old : backups.entryList({QStringLiteral("*.qmkb")}, QDir::Files))
            QVERIFY(QFile::remove(backups.filePath(old)));
        ScriptedPrompter& p = TestEnv::prompter();
        p.reset();
        p.files = {company};
        p.answers = {QStringLiteral("OK"), QStringLiteral("Replace")};
        App().createNewCompany(false, false);
        QCOMPARE(App().companyFilePath, QFileInfo(company).absoluteFilePath());
        QCOMPARE(scalar(db(), "SELECT COUNT(*) FROM Transactions"), 0);
        const QStringList copies = backups.entryList({QStringLiteral("*.qmkb")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(modeOf(backups.filePath(copies.first())), mode);
        // The new company is another file under the old name, so the mode has to be carried over
        // to it deliberately. A private 0600 must not turn into the default of a fresh file.
        QCOMPARE(modeOf(company), mode);
    }

    // New Company refuses to replace a company another copy of the program has open (its mark
    // beside the file) or another program holds at this moment, writing or reading, in the same
    // words; the file stays.
    void newCompanyLeavesAFileInUse_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("another copy of Quillmark") << "copy";
        QTest::newRow("another program writing") << "writer";
        QTest::newRow("another program reading") << "reader";
    }
    void newCompanyLeavesAFileInUse()
    {
        QFETCH(QString, holder);
        const QString other = TestEnv::openNewCompany();
        db().exec("INSERT INTO Organizations (Name) VALUES ('in use')");
        TestEnv::closeCompany();
        const QString open = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(open, true, false));
        // Read before any lock is taken, so the holder set up below cannot disturb it.
        const QByteArray before = [&] {
            QFile f(other);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QLockFile copyMark(FileSafety::besideLockPath(other));
        // Declared in this order so that the statement is destroyed before its connection, even
        // when a failed check ends the test early.
        std::unique_ptr<SQLite::Database> writer;
        std::unique_ptr<SQLite::Statement> reading;
        if (holder == QLatin1String("copy")) {
            // Zero means no waiting: the mark must be free at this point, and the test fails at
            // once if it is not.
            QVERIFY(copyMark.tryLock(0));
        } else {
            writer = std::make_unique<SQLite::Database>(other.toStdString(), SQLite::OPEN_READWRITE);
            if (holder == QLatin1String("writer")) {
                // Takes the write lock at once, without a change having to be made; a plain BEGIN
                // would take no lock yet.
                writer->exec("BEGIN IMMEDIATE");
            } else {
                // A read transaction, as the sqlite3 tool holds one through a long query.
                writer->exec("BEGIN");
                reading = std::make_unique<SQLite::Statement>(*writer, "SELECT Name FROM Organizations");
                // The read lock begins with the first step, not with BEGIN, and lasts as long as
                // the transaction is open.
                QVERIFY(reading->executeStep());
            }
        }
        ScriptedPrompter& p = TestEnv::prompter();
        p.reset();
        p.files = {other, QString()};
        // Replace is queued, but the question must not come up: the file in use is refused first,
        // and so message 1 is the refusal.
        p.answers = {QStringLiteral("OK"), QStringLiteral("Replace")};
        App().createNewCompany(false, false);
        QCOMPARE(p.fileCaptions.size(), 2); // chosen again
        QCOMPARE(p.messages().value(1),
                 QStringLiteral("This company file is open in another program, so a new company cannot replace it."));
        QCOMPARE(App().companyFilePath, QFileInfo(open).absoluteFilePath());
        // The statement is ended before the transaction is rolled back, and both before the file
        // is read again for the comparison.
        reading.reset();
        if (writer)
            writer->exec("ROLLBACK");
        QFile kept(other);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }

    // New Company onto a full disk says the disk is full, leaves nothing there and opens the
    // company that was open again. The full disk is a small memory disk, mounted where the
    // system allows it.
    void newCompanyOntoFullDisk()
    {
        const QString disk = TestEnv::newPath(QStringLiteral(".disk"));
        QVERIFY(QDir().mkpath(disk));
        // Mounting needs rights that a normal user lacks, so the test is skipped where it fails.
        // The 24 KB are too little for a company: eleven tables and six indexes take at least a
        // page each, which at SQLite's usual 4,096 bytes makes 68 KB.
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                         QStringLiteral("size=24k"), QStringLiteral("tmpfs"), disk}) != 0)
            QSKIP("a small disk cannot be mounted here");
        // Created only after the mount has worked, so a skipped test does not try to unmount
        // anything.
        const auto unmount = qScopeGuard([disk] { QProcess::execute(QStringLiteral("umount"), {disk}); });
        const QString open = TestEnv::newPath();
        QVERIFY(App().loadCompanyFile(open, true, false));
        ScriptedPrompter& p = TestEnv::prompter();
        p.reset();
        p.files = {disk + QStringLiteral("/Full.qmkd")};
        p.answers = {QStringLiteral("OK")};
        App().createNewCompany(false, false);
        QCOMPARE(p.messages().value(1), QStringLiteral("The new company file could not be made: the disk is full."));
        QVERIFY2(p.asked.value(1).explanation.startsWith(QStringLiteral("The disk is full")),
                 qPrintable(p.asked.value(1).explanation));
        // The failure is reported by its cause only; the general message of a failed opening must
        // not be added to it.
        QVERIFY(!p.messages().contains(QStringLiteral("Quillmark was unable to load the selected file!")));
        // The part of the file written before the disk was full has to be removed again, hidden
        // names included.
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{});
        QVERIFY(Db::isOpen());
        QCOMPARE(App().companyFilePath, QFileInfo(open).absoluteFilePath());
    }

    // ---- backup ------------------------------------------------------------------------
    void backupWritesConsistentCopy()
    {
        TestEnv::openNewCompany();
        db().exec("INSERT INTO Organizations (Name) VALUES ('kept')");
        // Neither of the two folders exists yet, so the backup has to create them; the blanks in
        // the names check that the path is passed on whole.
        const QString target = TestEnv::tempDir() + QStringLiteral("/backups/new folder/Co Backup.qmkb");
        QVERIFY(CompanyFile::backupCompanyFile(target));
        {
            SQLite::Database copy(target.toStdString(), SQLite::OPEN_READONLY);
            // Compares the schema and the rows of the copy with those of the live connection,
            // which shows that the copy is a complete company and not merely a file that opens.
            QCOMPARE(dump(copy), dump(db()));
        }
        // a second backup replaces the first; no temporary file stays behind
        db().exec("INSERT INTO Organizations (Name) VALUES ('second')");
        QVERIFY(CompanyFile::backupCompanyFile(target));
        SQLite::Database copy(target.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(scalar(copy, "SELECT COUNT(*) FROM Organizations"), 2);
        // The listing includes hidden files, so a temporary file left by either backup would
        // appear beside the one expected name.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"Co Backup.qmkb"});
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }

    void backupFailureIsReported()
    {
        TestEnv::openNewCompany();
        const QString blocker = TestEnv::newPath(QStringLiteral(".file"));
        writeFile(blocker, "not a folder");
        // The parent of the target is a regular file, so the folder for the backup can be neither
        // found nor made.
        QVERIFY(!CompanyFile::backupCompanyFile(blocker + QStringLiteral("/Co Backup.qmkb")));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The backup could not be saved."));
        // an existing target that cannot be replaced stays as it was
        const QString dirTarget = TestEnv::newPath(QStringLiteral(".qmkb"));
        // A folder that is not empty stands under the target's name and cannot be replaced by a
        // file.
        QVERIFY(QDir().mkpath(dirTarget + QStringLiteral("/inside")));
        QVERIFY(!CompanyFile::writeBackup(dirTarget));
        QVERIFY(QFileInfo(dirTarget + QStringLiteral("/inside")).isDir());
        // The pattern matches hidden names that carry more text after .qmkb, so a working file
        // left beside the target would be found.
        QCOMPARE(QDir(QFileInfo(dirTarget).absolutePath()).entryList({QStringLiteral(".*.qmkb.*")}, QDir::Files | QDir::Hidden),
                 QStringList{});
    }

    // A backup named like the open company file (a backup opened as a document and backed up
    // under its proposed name, or any other spelling of the same file) must not replace it:
    // the connection would go on writing into the replaced file, and every later change
    // would be gone with it.
    void backupNeverReplacesOpenFile_data()
    {
        // The three spellings lead to the same file. Comparing path texts would catch the first
        // only, and tidying away "./" the second; the link is recognised only by resolving it.
        QTest::addColumn<QString>("spelling");
        QTest::newRow("same path") << QStringLiteral("same");
        QTest::newRow("path through ./") << QStringLiteral("dotted");
        QTest::newRow("folder reached through a link") << QStringLiteral("link");
    }
    void backupNeverReplacesOpenFile()
    {
        QFETCH(QString, spelling);
        const QString path = TestEnv::openNewCompany();
        db().exec("INSERT INTO Organizations (Name) VALUES ('before')");
        const QFileInfo info(path);
        QString target = path;
        if (spelling == QLatin1String("dotted")) {
            target = info.absolutePath() + QStringLiteral("/./") + info.fileName();
        } else if (spelling == QLatin1String("link")) {
            const QString folderLink = TestEnv::newPath(QStringLiteral(".folder"));
            // Links to the folder rather than to the file, so the last part of the path is the
            // same and only the way to it differs.
            QVERIFY(QFile::link(info.absolutePath(), folderLink));
            target = folderLink + QLatin1Char('/') + info.fileName();
        }
        QVERIFY(!CompanyFile::backupCompanyFile(target));
        QCOMPARE(TestEnv::prompter().lastMessage(), QStringLiteral("The backup could not be saved."));
        QVERIFY(!TestEnv::prompter().asked.last().explanation.isEmpty());

        // what is written afterwards reaches the file on disk
        db().exec("INSERT INTO Organizations (Name) VALUES ('after')");
        // Reads through a second connection from the path itself. If the file had been replaced,
        // the application would be writing into the old one and "after" would not be found here.
        SQLite::Database onDisk(path.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(texts(onDisk, "SELECT Name FROM Organizations ORDER BY ID"), (QStringList{"before", "after"}));
        QCOMPARE(QDir(info.absolutePath()).entryList({QStringLiteral(".*.qmk*.*")}, QDir::Files | QDir::Hidden),
                 QStringList{});
    }

    // Covers the three sources of the name in turn: the company file's name, the program's name
    // when no file is set, and the company's own name once one is stored, which is then preferred.
    void proposedBackupName()
    {
        TestEnv::openNewCompany();
        const QString date = Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd"));
        // No company name: the company file's name, never a name starting with a blank.
        App().companyFilePath = QStringLiteral("/tmp/Smith Plumbing.qmkd");
        QCOMPARE(CompanyFile::suggestedBackupName(), QStringLiteral("Smith Plumbing Backup %1.qmkb").arg(date));
        App().companyFilePath.clear();
        QCOMPARE(CompanyFile::suggestedBackupName(), QStringLiteral("Quillmark Backup %1.qmkb").arg(date));
        // The blanks at both ends must go, and "/" must become "-", since it would otherwise be
        // read as a folder: "  A/B Traders " gives "A-B Traders".
        Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("  A/B Traders "));
        QCOMPARE(CompanyFile::suggestedBackupName(), QStringLiteral("A-B Traders Backup %1.qmkb").arg(date));
    }

    // Start-up reads the preferences file and opens the file it remembers. (Runs last: the
    // Open event fills the application's tables a second time in this process.)
    void startupOpensRememberedFile()
    {
        const QString path = TestEnv::openNewCompany();
        TestEnv::closeCompany();
        Preferences::lastOpenedFilePath = path;
        // The path is written to disk and the values in memory are then reset, so onOpen() can
        // know the file only by reading the preferences again.
        QVERIFY(Preferences::savePreferences());
        Preferences::resetToDefaults();
        App().onOpen();
        QCOMPARE(App().companyFilePath, path);
        QVERIFY(App().hasOpenedMainWindow);
        QVERIFY(App().printerPageSetup);
        QVERIFY(MainWindow::existing() && MainWindow::existing()->isVisible());
        QVERIFY(TestEnv::prompter().asked.isEmpty());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included below; without it the slots could not be found and the program would not
// link.
QM_TEST_MAIN(TestAppCore)
#include "tst_appcore.moc"
