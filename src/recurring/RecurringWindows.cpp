#include "recurring/RecurringWindows.h"

#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "recurring/RecurringScan.h"
#include "recurring/RecurringReminderWindow.h"
#include "recurring/RecurringItemWindow.h"

namespace RecurringWindows {

void registerRecurringWindows()
{
    ValueText::RecurReminderHooks& hooks = ValueText::recurReminderHooks();
    hooks.addItem = [](const QDateTime& date, qint64 itemID) {
        // Shown over the main window without waiting; an open window keeps its rows.
        RecurringReminderWindow* w = RecurringReminderWindow::instance();
        if (!w->isVisible()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
        w->addOccurrence(date, itemID);
    };
    hooks.endSort = [] {
        if (RecurringReminderWindow* w = RecurringReminderWindow::existing())
            w->endScanSort();
    };
    hooks.showDue = [] {
        RecurringReminderWindow* w = RecurringReminderWindow::instance();
        if (!w->isVisible()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
        w->listDueOccurrences();
    };
    Globals::openers().openRecurringItem = [](qint64 itemID) {
        auto* w = new RecurringItemWindow(MainWindow::instance());
        w->itemID = itemID;
        // Loaded before it is shown: a sheet may wait in show() on some platforms.
        w->loadItem();
        w->show();
        w->raise();
        w->activateWindow();
    };
}

} // namespace RecurringWindows
