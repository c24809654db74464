#pragma once
#include <QPicture>
#include <QString>

class QPainter;

// The MICR glyphs of the standard check's bottom line: the digits 0-9, the transit symbol
// and the on-us symbol, drawn by the program as filled shapes (vector pictures, so they
// print sharp at any resolution). Each glyph cell is Width x Height points; placed glyphs
// overlap by one column.
namespace MicrGlyphs {

constexpr int Width = 10;
constexpr int Height = 13;

// The glyph of a key: "0".."9" a digit, "-1" the transit symbol, "-2" the on-us symbol;
// any other key gives the glyph of 0. Made on first use and kept for the life of the process.
const QPicture& glyph(const QString& key);

// Draws the MICR line from (x, top): the routing number between two transit symbols, a gap
// of 14, the account number closed by the on-us symbol, a gap of 14, and the check number
// written with at least four digits. Only the digits of the routing and account numbers are
// placed (blanks, dashes and letters have no MICR glyph); a group without digits is left
// out. Returns the pen's x after the last glyph.
double drawLine(QPainter& g, double x, double top, const QString& routingNumber, const QString& accountNumber,
                qint64 checkNumber);

// The check number as printed: at least four digits, zeros in front ("0007").
QString checkNumberText(qint64 checkNumber);

} // namespace MicrGlyphs
