/*
 * Connects the preferences window and the scheduled backup check to the hook tables; registering
 * creates no window, since instance() runs only when the hook is called.
 */
#include "prefs/PrefsWindows.h"

#include "app/AppCommands.h"
#include "mainwindow/MainWindow.h"
#include "prefs/ScheduledBackup.h"
#include "prefs/PreferencesWindow.h"

void registerPrefsWindows()
{
    AppCommands::hooks().showPreferences = [] {
        PreferencesWindow* w = PreferencesWindow::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    MainWindow::hooks().checkScheduledBackup = [] { Preferences::checkScheduledBackup(); };
}
