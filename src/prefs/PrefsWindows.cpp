#include "prefs/PrefsWindows.h"

#include "app/AppCommands.h"
#include "mainwindow/WinMain.h"
#include "prefs/ScheduledBackup.h"
#include "prefs/WinPrefs.h"

void registerPrefsWindows()
{
    AppCommands::hooks().showPreferences = [] {
        WinPrefs* w = WinPrefs::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    WinMain::hooks().CheckDoBackup = [] { ModPrefs::CheckDoBackup(); };
}
