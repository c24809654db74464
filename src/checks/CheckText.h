#pragma once
#include <QString>
#include <QStringList>

class QFont;
class QPainter;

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
// How the amount in words stands on a check's amount line of `room` units: at the largest
// pixel size from `size` down to MinWordsSize at which the words fit on one line, filled with
// stars up to the room; when they do not fit even at the smallest size, at that size on two
// lines broken between words, the first above the line's baseline and the second, filled with
// stars, on it. No line is wider than the room (a single word wider than the room is the one
// exception, and no amount's words hold one).
struct WordsLayout {
    int pixelSize = 0;
    QStringList lines;   // one or two
    int lineSpacing = 0; // from the first line's baseline to the second's
};
constexpr int MinWordsSize = 8;
WordsLayout wordsLayout(double amount, const QPainter& g, int size, int room);

// The largest amount a check carries, in figures.
QString largestAmountFigures();
// The longest amount in words a check can carry in `font` (the widest, not the one of the
// largest amount).
QString longestAmountWords(const QFont& font);

// Shows a failed statement with App().showDatabaseError.
void reportFailure(const SQLite::Exception& e);

} // namespace CheckText
