#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class QPainter;

// Text forms of numbers, money and dates, the locale-independent number text of stored
// exchange rates, the Boolean words of stored settings and the stored form of pictures.
// Nothing here holds state but the short-date field order (worked out once, guarded), so
// every function may be called from the user-interface thread and from workers alike.
//
// A missing date is an invalid QDateTime.
namespace ValueText {

// ---- numbers -----------------------------------------------------------------------
// Writes `value` with a number pattern over the default locale's separators:
//   '#' digit where the value has one (no leading zero: an integer part of 0 writes no
//       digit; after the point a '#' drops trailing zeros of the value),
//   '0' digit or padding zero, '.' the locale decimal separator, ',' in the integer part
//   asks for grouping in threes, leading '-' writes a minus before a negative value,
//   leading '+' writes '+' or '-', '\x' writes x unchanged.
// Rounding takes halves away from zero; a value that rounds to zero has no sign.
QString formatNumber(double value, const QString& pattern);
// A count as figures are shown: whole, grouped in threes by the locale ("36,500").
QString formatCount(qint64 count);
// The lenient locale number reader: skips grouping separators where the money text puts
// them (after the first one to three integer digits, then after every three), reads the locale decimal
// separator (a lone ".50" included), a leading '-' (or '+') and one currency sign after it
// ("-$1,234.50", as the money text writes it); empty text is 0. Text that is
// no number reads as far as it is a number (nothing readable gives 0); a misplaced grouping
// separator ("1,2,3", "12,50", ",5") makes it no number and only the digits before the first
// separator read. `ok` tells whether the whole text was a number.
double readNumber(const QString& text, bool* ok = nullptr);
// A typed exchange rate: what readNumber reads, and such a number followed by a power of ten
// ("1e9", "2.5E-3", "1e+12"), as the tiny and huge rates of the rate limits are often written.
// A power without digits ("1e") makes the text no number. Amounts take no power of ten.
double readTypedRate(const QString& text, bool* ok = nullptr);
// How a typed amount reads: wholly and within ValueRanges::amountInRange, not as a number,
// or as a number too large for the company file.
enum class AmountText { Read, Unreadable, TooLarge };
// Reads a typed amount strictly: the whole text must read with readNumber (an empty text
// is 0), or be such a number in parentheses, which is negative ("(50)" is -50, as
// accounting writes it). `value` is set only when the text reads and is in range.
AmountText checkAmount(const QString& text, double& value);
// checkAmount's answer is AmountText::Read.
bool readAmount(const QString& text, double& value);
// The money text of a typed amount that reads (Formatters::formatMoney of its value);
// the text unchanged when it does not read, so the cell shows what was typed.
QString amountCellText(const QString& typed);
// The locale decimal separator that formatNumber writes.
QString decimalSeparator();
// Rounds half away from zero to `decimals` places.
double roundHalfAway(double value, int decimals);

// Grouped text with two decimals ("-###,###,###,###,###.00"); with `full`, up to fourteen
// decimals.
QString formatAmount(double value, bool full = false);
// With longDecimals: two to eight decimals; otherwise the money text of formatAmount(value).
QString formatMoneyValue(double value, bool longDecimals);

// Locale-independent number text: "stdbl/\<integer>/\<fraction>" (8 decimals at most).
QString storedNumberText(double value);
// Reads the text above under any locale; any other text is read with readNumber.
double readNumberText(const QString& text);

// Boolean words of stored texts: "true" / "false"; only "true" (any case) reads as true.
QString booleanText(bool value);
bool readBoolean(const QString& text);

void copyList(const QStringList& source, QStringList& destination);
void copyList(const QVector<double>& source, QVector<double>& destination);

// ---- amounts in words (checks) -------------------------------------------------------
// The amount in English words with the cents as a fraction: 1234.56 gives "One Thousand Two
// Hundred Thirty Four and 56/100". The amount is rounded to cents (halves away from zero)
// first, the same rounding the money text uses, so figures and words always agree. Amounts
// from 0 to 999,999,999.99 are written; any other amount gives the empty text. With a
// painter, "*" are added until the text is at least `width` wide in the painter's font (none
// when "*" has no width there).
QString wordsForAmount(double amount, QPainter* g, qint64 width);
// The words of exactly three digits ("000".."999"), without a scale word; may end in a blank.
QString threeDigitWords(const QString& digits);
// "One".."Nine"; the empty text for anything else.
QString digitWord(qint64 n);
// The largest amount a check can carry (the nine-digit picture of the words).
constexpr double MaxCheckAmount = 999999999.99;

// ---- dates -------------------------------------------------------------------------
// The format of the short date shown in lists and fields: the locale's short date with
// a four-digit year (so a shown date reads back in the right century).
QString shortDateFormat();
// The start-up probe: writes February 1, 2010 as the short date and reads it back with
// the locale's reader; returns 0 when it reads back to the same moment, otherwise 2.
// The application's Open event stores the result in dateReaderKind.
qint64 probeShortDateFormat();
// How typed dates are read: 0 Qt's short-date reader, 2 validDate. 2 while no application
// runs; the application sets 0 when it starts and its Open event the probe's result.
inline qint64 dateReaderKind = 2;
// Forgets the short-date field order so that it is worked out again from the current
// default locale (used when the locale changes).
void resetDateFieldOrder();

// Reads a typed date. Numeric dates are always read tolerantly ("/", "-", "." or the locale's
// own as separator, in the locale's field order; "1,2,3" is no date); the locale's own short date is read too. With
// addYear, a text without year gets the current year. A year of one or two digits is in the
// current century, a year of four digits stands as typed, three digits are no year; a date
// outside ValueRanges::dateInRange is refused. On success `date` holds the day at 00:00:00.
bool parseDate(const QString& text, QDateTime& date, bool addYear);
// How a typed date reads (as parseDate reads it): as a date, not at all, as a date whose
// year lies outside ValueRanges::yearInRange, or in the form of a date whose day or month
// does not exist ("2/30/2025", "13/13/13"). `date` is set only when it reads; `year`, when
// given, gets the year of a date out of range.
enum class DateText { Read, Unreadable, YearOutOfRange, NoSuchDate };
DateText checkDate(const QString& text, QDateTime& date, bool addYear, int* year = nullptr);
// The tolerant numeric reader (see parseDate). The field order comes from the locale's
// short date of December 31, 2005; when that is not numeric, month/day/year is used.
bool validDate(const QString& text, QDateTime& date);
// The text with a separator ("/", "-" or "." as the text uses, else none) and the
// current year appended.
QString withCurrentYear(const QString& text);
// A day at midnight: of `date` when present, else of `text` read with parseDate, else
// of today.
QDateTime dayFromDateOrText(const QDateTime& date, const QString& text = QString());
// The short date of `date` (four-digit year); the empty text for a missing date.
QString formatDate(const QDateTime& date);
QString formatDate(const QDate& date);
// Calendar-day comparisons; false when a date is missing.
bool isOnOrAfter(const QDateTime& a, const QDateTime& b);
bool isSameDay(const QDateTime& a, const QDateTime& b);

// ---- pictures ------------------------------------------------------------------------
// The JPEG bytes of `image` (encoded in memory); empty for a null image.
QByteArray imageBytes(const QImage& image);
// Decodes stored picture bytes (JPEG or any format Qt reads); a null image for empty
// bytes or bytes that are no picture.
QImage imageFromBytes(const QByteArray& bytes);

} // namespace ValueText
