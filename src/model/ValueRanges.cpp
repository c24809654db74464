/*
 * Tests amounts, rates, years and dates against fixed limits; NaN and infinities fail.
 */
#include "model/ValueRanges.h"

#include <cmath>

namespace ValueRanges {

bool amountInRange(double value)
{
    // Bounds the value first, so llround cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) >= 1e10)
        return false;
    // 999999999.99 gives 99999999999 and passes; 1000000000.00 gives 100000000000 and fails.
    return std::llround(std::fabs(value) * 100.0) <= 99999999999LL;
}

bool rateInRange(double rate)
{
    return std::isfinite(rate) && rate >= kSmallestRate && rate <= kLargestRate;
}

bool yearInRange(int year)
{
    return year >= kFirstYear && year <= kLastYear;
}

bool dateInRange(const QDate& date)
{
    return date.isValid() && yearInRange(date.year());
}

} // namespace ValueRanges
