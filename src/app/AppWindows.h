#pragma once

namespace AppWindows {
// Plugs every window into the hook and opener tables; the program's Open event does it first.
void registerAll();
} // namespace AppWindows
