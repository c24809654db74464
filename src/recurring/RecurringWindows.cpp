#include "recurring/RecurringWindows.h"

#include "mainwindow/WinMain.h"
#include "model/Globals.h"
#include "recurring/RecurringScan.h"
#include "recurring/WinAlertRecur.h"
#include "recurring/WinEditRecurringItem.h"

namespace RecurringWindows {

void registerRecurringWindows()
{
    ModDataDoers::RecurReminderHooks& hooks = ModDataDoers::recurReminderHooks();
    hooks.addItem = [](const QDateTime& date, qint64 itemID) {
        // Shown over the main window without waiting; an open window keeps its rows.
        WinAlertRecur* w = WinAlertRecur::instance();
        if (!w->isVisible()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
        w->AddItem(date, itemID);
    };
    hooks.endSort = [] {
        if (WinAlertRecur* w = WinAlertRecur::existing())
            w->domyendsort();
    };
    Globals::openers().openRecurringItem = [](qint64 itemID) {
        auto* w = new WinEditRecurringItem(WinMain::instance());
        w->myrecurID = itemID;
        // Loaded before it is shown: a sheet may wait in show() on some platforms.
        w->loadinitem();
        w->show();
        w->raise();
        w->activateWindow();
    };
}

} // namespace RecurringWindows
