#pragma once
// What the FileSafety source files share; not for use elsewhere.
#include "app/FileSafety.h"
#include "model/Localization.h"

namespace FileSafety::Internal {

inline QString tr_(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The damage notice of the current opening was shown.
extern bool g_damageShown;
// Failed saves up to the last one told (Db::failedWriteCount).
extern quint64 g_toldFailedWrites;
// The open file's mark as read when it was opened, for when the damage keeps it from being read.
extern CompanyMark g_openedMark;

// Writes what waited for the file to be known sound.
void releaseHeldWork();

} // namespace FileSafety::Internal
