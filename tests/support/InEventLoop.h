#pragma once
#include <functional>

namespace TestEnv {
// Runs `steps` from an event loop, as the program's code runs from its main loop (a test
// function runs outside any event loop): a window closed there closes at the loop level the
// program closes it at. A failed check inside ends them.
void inEventLoop(const std::function<void()>& steps);
} // namespace TestEnv
