#pragma once

// Sets the entries of the preferences window and of the scheduled backup in the hook tables
// (File > Preferences, the main window's command 11 and its ten-minute backup check).
void registerPrefsWindows();
