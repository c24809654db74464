/*
 * Turns typed text into a number by way of a double, accepting whole values alone.
 */
#include "model/CheckNumbers.h"

#include "model/ValueText.h"

#include <cmath>

namespace CheckNumbers {

Reading read(const QString& typed, qint64& number)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        number = 0;
        return Reading::Whole;
    }
    bool whole = false;
    const double v = ValueText::readNumber(text, &whole);
    // Below 1e18 the cast to qint64 cannot overflow; 12.9 fails because trunc gives 12.
    if (!whole || !std::isfinite(v) || v != std::trunc(v) || std::fabs(v) >= 1e18)
        return Reading::Unreadable;
    number = qint64(v);
    return number < 0 ? Reading::Negative : Reading::Whole;
}

} // namespace CheckNumbers
