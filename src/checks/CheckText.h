#pragma once
#include <QString>
#include <QStringList>

namespace SQLite {
class Exception;
}

// What both check canvases print the same way, and how the check code reports a failed read.
namespace CheckText {

// The company's name on a check: LegalCompanyName, else CompanyName.
QString companyName();
// The company's address (CompanyAddress).
QString companyAddress();
// The amount in figures: rounded to cents, grouped, two decimals, no currency symbol.
QString amountFigures(double amount);
// The lines of a text of several lines (CR, LF or CR LF).
QStringList lines(const QString& text);
// Shows a failed statement with App().DisplayDatabaseError.
void reportFailure(const SQLite::Exception& e);

} // namespace CheckText
