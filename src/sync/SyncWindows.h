#pragma once

// Wiring of the Brackenwell sync into the program: the menu and settings-window commands that
// send requests, and dropping the connection when the company file is left.
namespace SyncWindows {
// Sets the command hooks. Called once at start-up.
void registerSyncWindows();
} // namespace SyncWindows
