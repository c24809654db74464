#pragma once
// Fills the hooks that open reports windows: the Reports menu commands and the items of the
// "Specific Account Report" submenu.
void registerReportWindows();
