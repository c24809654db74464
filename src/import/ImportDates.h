#pragma once
// The dates of imported files (QIF and delimited text): read in a field order the user
// chooses, with the order guessed from the file first. Files of other programs and banks
// write "03/04/2025" in either order, "2012/3/22", "04 Nov 2009" or "Nov 4, 2009", and QIF
// files mark the century of a two-digit year by its separator. Nothing here knows the
// company file.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

namespace ImportDates {

enum class Order { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };
inline constexpr int kOrders = 3;

// How a year of one or two digits is read.
enum class Years {
    // As a typed date: 20yy.
    Typed,
    // As QIF files write them: after "'" 20yy, after "/" or "-" 19yy (a year of 1997 is
    // written 12/31/97, one of 2004 1/2'04); after any other separator 20yy.
    Qif,
};

// Reads a date in the given field order. Numeric fields are separated by "/", "-", ".",
// "'" or blanks; a first field of four digits is always a year ("2012/3/22"); a month may be
// written as its name or its abbreviation in English or the user's language ("04 Nov 2009",
// "Nov 4, 2009", "2009-Nov-04"). A year of three digits, or one outside the years the
// company file keeps, does not read. False for anything else (a date that does not exist).
bool read(QStringView text, Order order, Years years, QDate& date);

// Whether read() settles the text: three numeric fields, or a month name and two numbers
// (read or not, no other reader should take such a text in another order).
bool isFieldDate(QStringView text);

// What the dates of a file tell about their order.
struct Guess {
    Order order = Order::MonthDayYear;
    // Only this order reads every date of the file (a day above 12, a four-digit first
    // field): nothing needs asking.
    bool certain = false;
    // Dates that read differently in another order (for the question), at most a few.
    QStringList ambiguous;
    Years years = Years::Typed;
    // The orders in which every date of the file reads (the only ones the question offers).
    QVector<Order> readable;
};
// Guesses the order of `texts` (each a date as the file writes it; repeats cost little):
// the orders that read every date; among several, `preferred` when it is one of them, else
// month-day-year before day-month-year. With none that reads all, the one that reads most.
Guess guess(const QStringList& texts, Order preferred, Years years = Years::Typed);

// The field order of the user's short date (month-day-year when it is not numeric).
Order localeOrder();

// "Month/Day/Year", "Day/Month/Year", "Year/Month/Day" (the texts of the choice).
QString orderName(Order order);
// The order named (the texts above, letter case ignored); false for any other text.
bool orderFromName(const QString& name, Order& order);

// The choice of the order of an ambiguous file through the Prompter: only the orders in which
// every date of the file reads, the dates that differ shown as each of them would store
// them, the guessed order first and Cancel the default button. False when the user cancelled.
bool askOrder(const Guess& guess, Order& chosen);

} // namespace ImportDates
