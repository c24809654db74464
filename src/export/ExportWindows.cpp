/*
 * Ties the export, about and update commands to hook tables; a window is looked up when its hook
 * runs, so registering opens none.
 */
#include "export/ExportWindows.h"

#include "app/AppCommands.h"
#include "export/UpdateCheck.h"
#include "export/AboutWindow.h"
#include "export/AccountExportWindow.h"
#include "mainwindow/MainWindow.h"

void registerExportWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showExportAccount = [] {
        AccountExportWindow* w = AccountExportWindow::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    h.showAbout = [] {
        AboutWindow* w = AboutWindow::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    h.checkForUpdates = [] {
        Globals::isManualUpdateCheck = true;
        Globals::checkForUpdates();
    };
    // Does not set isManualUpdateCheck, so on its own this check stays silent unless there is an
    // offer.
    MainWindow::hooks().checkForUpdates = [] { Globals::checkForUpdates(); };
}
