#pragma once
#include <QString>
#include <QVariant>
#include <QVector>

// Settings that belong to one company and travel with its company file (table
// CompanySettings, one row per setting, the value in the column of its kind).
namespace Globals {

// The default value of each setting by index, filled once by the application when it starts
// (before any company file opens); model code reads them here.
inline QVector<QVariant> companySettingDefaults;

// Reads the named setting as "date" (QDateTime), "number" (double), "string" (QString) or
// "boolean" (bool). While the company file has no row for the name, returns the element of
// companySettingDefaults at `defaultIndex` unchanged; any other kind word with a row
// gives an empty QVariant. Never shows a message; when nothing can be read (no open file, an
// index outside the defaults) the result is the integer 0.
QVariant readCompanySetting(const QString& name, const QString& kind, qint64 defaultIndex);

// Stores the value under the name in the column of the value's kind (a date or date-time,
// a text, a Boolean, or a number stored as double), creating the row when missing; the
// other value columns keep what they held. A value of no known kind stores nothing but the
// row. Runs as one group of writes: on failure it rolls back, reports the error through
// Db's error sink and returns false.
bool saveCompanySetting(const QString& name, const QVariant& value);

// The write of saveCompanySetting inside the caller's group of writes (any thread): throws
// SQLite::Exception on failure and shows nothing, so the caller's group rolls back whole.
void writeCompanySetting(const QString& name, const QVariant& value);

} // namespace Globals
