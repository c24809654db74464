#pragma once

// Makes the account editor, the account picker, the association rename and the historical
// data window reachable from the rest of the program (the Globals openers and the
// application's menu commands). Called once at start-up.
void registerAccountWindows();
