/*
 * Keeps one process-wide callback and runs it on the thread calling note.
 */
#include "platform/MethodTrail.h"

namespace {
MethodTrail::Sink g_sink;
}

namespace MethodTrail {

void setSink(Sink sink) { g_sink = std::move(sink); }

void note(const QString& code)
{
    if (g_sink)
        g_sink(code);
}

} // namespace MethodTrail
