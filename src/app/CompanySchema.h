#pragma once
#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>

// The company file's format: its eleven tables, the seed rows of a new file, the statements
// that bring an older file up to date and the schema version.
namespace CompanySchema {

// Current schema version stored in DatabaseVersion.dbVers.
constexpr int CurrentVersion = 2;

// The layout of the preprinted check types seeded into a new file.
extern const char* const DefaultCheckLayout;

// The eleven table names in creation order.
QStringList tableNames();

// The CREATE TABLE statements of a new file, in creation order (Accounts without Currency,
// which the first upgrade adds).
QStringList createStatements();

// The eleven upgrade statements, in order. On a file that already has a column or table the
// statement fails, which is expected and ignored.
QStringList upgradeStatements();

// Creates the tables and the five CheckPrintFormats rows in one transaction on an empty
// database. Throws SQLite::Exception on failure (nothing is left half made).
void createTablesAndSeeds(SQLite::Database& db);

// The indexes of a company file: the further lines of a transaction of several lines
// (TransactionAttachedTo: the register, the transaction window, deletes and copies) and an
// account's rows (AccountTo, AccountFrom: balances, registers, totals; a query on
// "AccountTo = ? OR AccountFrom = ?" uses both). Without them each lookup reads the whole
// Transactions table. Older files get them at their next open; older versions of the program
// simply keep them up to date.
QStringList indexStatements();

// Runs the upgrade statements; those that fail (column or table already there) are skipped.
// Then creates the indexes that are missing (a failure there is skipped too).
// Each statement runs on its own, outside any transaction.
void applyUpgrades(SQLite::Database& db);

// The schema version of the file: dbVers of the first DatabaseVersion row; 0 when the table
// cannot be read, holds no row, or the value is NULL.
int readVersion(SQLite::Database& db);

// Replaces every DatabaseVersion row by one row holding the current version. Throws on failure.
void storeCurrentVersion(SQLite::Database& db);

// Makes a complete new company file on an empty database: tables, seeds, the upgrade, one
// FiscalYears row for `currentFiscalYear` and version 2. Used where no numbering of existing
// transactions is needed (there are none). Throws on failure.
void createComplete(SQLite::Database& db, int currentFiscalYear);

} // namespace CompanySchema
