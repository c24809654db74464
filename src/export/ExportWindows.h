#pragma once

// Sets the commands of the account export, the version check and the about box into the
// application's and the main window's hook tables.
void registerExportWindows();
