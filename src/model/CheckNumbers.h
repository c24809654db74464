#pragma once
#include <QString>

// Check numbers as the user types them.
namespace CheckNumbers {

// How a typed check number reads: a whole number of at most 18 digits (an empty text is 0),
// such a number below 0, or no whole number at all ("Acme", "12.9", twenty digits).
enum class Reading { Whole, Negative, Unreadable };

// Reads a typed check number strictly; `number` is set unless the text is Unreadable.
Reading read(const QString& text, qint64& number);

} // namespace CheckNumbers
