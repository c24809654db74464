#include "export/ExportWindows.h"

#include "app/AppCommands.h"
#include "export/UpdateCheck.h"
#include "export/WinAbout.h"
#include "export/WinExportAccountToText.h"
#include "mainwindow/WinMain.h"

void registerExportWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showExportAccount = [] {
        WinExportAccountToText* w = WinExportAccountToText::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    h.showAbout = [] {
        WinAbout* w = WinAbout::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    h.checkForUpdates = [] {
        Globals::ManualUpdateCheck = true;
        Globals::checkforupdates();
    };
    WinMain::hooks().checkforupdates = [] { Globals::checkforupdates(); };
}
