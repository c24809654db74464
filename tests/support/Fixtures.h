#pragma once
// Rows for tests: inserting accounts, people, transactions and other records into the open
// company file (App().companyDb) and reading values back. Every value is bound; table and
// column names must be plain identifiers (letters, digits and '_'), anything else throws.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <initializer_list>
#include <string>

namespace Fixture {

// Columns of one row, in order: the column's name and its value. A null QVariant binds NULL;
// QDate and QDateTime bind as the stored date text; QByteArray binds as a BLOB. Where a helper
// has defaults, a column named here replaces the default of the same name.
using Columns = QList<QPair<QString, QVariant>>;

// Runs one statement with `values` bound in order and returns the last inserted row ID (an
// insert's own: the last row it made, 0 when it made none).
qint64 exec(const std::string& sql, const QVariantList& values = {});

// exec() over a connection of its own to the open company file, as another program writes
// (this program's connection notes nothing of it).
void execAsOtherProgram(const std::string& sql, const QVariantList& values = {});

// The first column of the first row: an invalid QVariant for NULL or no row, qint64 for an
// integer, double for a real, QString for text (and for bytes, unchanged).
QVariant value(const std::string& sql, const QVariantList& values = {});

// value() as a whole number: 0 for NULL, -1 when there is no row.
qint64 count(const std::string& sql, const QVariantList& values = {});

// The first column of every row, as text (NULL: the empty text), in the rows' order.
QStringList texts(const std::string& sql, const QVariantList& values = {});

// One column of the row with `id` in `table`, as value() reads it.
QVariant column(const char* table, qint64 id, const char* column);
inline QVariant accountColumn(qint64 id, const char* name) { return column("Accounts", id, name); }
inline QVariant transactionColumn(qint64 id, const char* name) { return column("Transactions", id, name); }

// Inserts one row and returns its ID.
qint64 insert(const char* table, const Columns& columns);

// An account: Name, Type, AccountAttachedTo -1 (top level), Association "None",
// StartingBalance 0, then `more`. Other columns stay NULL.
qint64 addAccount(const QString& name, qint64 type, const Columns& more = {});

// A person: Type 0, FirstName, LastName, Company "", then `more`.
qint64 addPerson(const QString& first, const QString& last = QString(), const Columns& more = {});

// A transaction row: AccountFrom, AccountTo, Amount, DateCreated (a QDateTime, or stored text
// as it stands), TransactionAttachedTo 0 (a one-line transaction or a parent), Currency
// "CU-1111", ExchangeRate 0, then `more`. Other columns stay NULL.
qint64 addTransaction(qint64 from, qint64 to, double amount, const QVariant& date, const Columns& more = {});

// A HistoricalData row of `account`.
qint64 addHistory(qint64 account, double amount, const QString& dateInfo);

// Replaces the FiscalYears table with `years`, in order; fiscalYears() reads it back by ID.
void setFiscalYears(const QList<qint64>& years);
void setFiscalYears(const QList<int>& years);
void setFiscalYears(std::initializer_list<qint64> years);
QVector<qint64> fiscalYears();

// A CompanySettings value by setting name (`valueColumn` is SettingStringValue,
// SettingNumberValue, ...), as value() reads it.
QVariant companySetting(const QString& name, const char* valueColumn);

// A fingerprint of every row of `tables` (ordered by ID), to show that a failed operation
// left them as they were.
QString snapshot(const QList<const char*>& tables);

} // namespace Fixture
