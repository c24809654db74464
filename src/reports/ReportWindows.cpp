#include "reports/ReportWindows.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "model/Globals.h"
#include "platform/Beeper.h"
#include "reports/ReportWindow.h"

void registerReportWindows()
{
    AppCommands::hooks().openReport = [](int reportType) { ReportWindow::open(reportType, -1); };
    Globals::openAccountReport = [](qint64 accountID) {
        // The menu item of one account; while the password prompt is open it only beeps.
        if (App().isLocked) {
            Beeper::beep();
            return;
        }
        ReportWindow::open(12, accountID);
    };
}
