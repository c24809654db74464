#pragma once
#include <QDate>

// The ranges every amount, exchange rate and date must lie in before it reaches the company file, whether
// typed, imported or received from the sync. One place, so that every reader refuses the same.
namespace ValueRanges {

// The largest amount, in either sign: the largest a check can carry.
inline constexpr double kLargestAmount = 999999999.99;
// True for a finite amount of at most kLargestAmount in either sign (compared in cents, so
// 999,999,999.99 read back from its text passes and 1,000,000,000.00 does not).
bool amountInRange(double value);

// The exchange rates (the worth of one unit in the default currency), typed or received: the
// currency table keeps eight decimals, so the smallest is one hundred-millionth.
inline constexpr double kSmallestRate = 0.00000001;
inline constexpr double kLargestRate = 1e12;
// True for a finite rate from kSmallestRate to kLargestRate.
bool rateInRange(double rate);

// The years a date may have: 1900 to 2199.
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2199;
bool yearInRange(int year);
// A valid date whose year is in range.
bool dateInRange(const QDate& date);

} // namespace ValueRanges
