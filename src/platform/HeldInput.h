#pragma once
// The user's input while the user-interface thread waits in a local event loop that paints but
// must not start anything new (a group of writes waiting for the company file's lock). Keys
// typed meanwhile are not lost: they are held, in the order typed, and once the wait is over
// and the event loop runs again each goes to the control that has the focus then, as if typed
// then (a key with Ctrl or Alt still chooses its menu item). Mouse buttons, the wheel and
// context-menu requests meanwhile are dropped: a click lands where the user saw something that
// may be gone by then.
#include <QObject>

namespace HeldInput {

// Holds input from construction to destruction (user-interface thread). Scopes nest; the
// outermost one's end hands the held keys on.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Whether input is being held now.
bool isHolding();
// How many keys are waiting to be handed on (held, or held and not yet delivered).
int pendingKeys();

} // namespace HeldInput
