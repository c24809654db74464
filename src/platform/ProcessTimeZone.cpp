/*
 * Fills in TZ before tzset reads it, so the order matters.
 */
#include "platform/ProcessTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace ProcessTimeZone {

void lookUpOnce()
{
    if (std::getenv("TZ") == nullptr)
        setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

} // namespace ProcessTimeZone
