#pragma once

// The local time zone of the process, looked up once.
//
// With TZ unset, the C library checks the zone file (/etc/localtime) again on every local-time
// conversion (mktime, localtime), which QDateTime makes for every local date: a scan of many
// dated rows spent a good part of its time in those file checks. Naming that same file in TZ
// makes the library read it once. Call first thing in main(), before any thread starts.
namespace ProcessTimeZone {

// Sets TZ to ":/etc/localtime" when it is unset (a TZ already set is kept) and reads the zone.
void lookUpOnce();

} // namespace ProcessTimeZone
