#pragma once
#include <QString>
#include <functional>

// The trail of recently entered routines that a crash report shows. Core code notes a routine's
// code here; the application keeps the trail (and the debug file) and sets the sink once at
// start-up. Without a sink a note does nothing.
namespace MethodTrail {
using Sink = std::function<void(const QString& code)>;
void setSink(Sink sink);
void note(const QString& code);
} // namespace MethodTrail
