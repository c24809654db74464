#include "app/App.h"
#include "app/AppWindows.h"
#include "accounts/AccountWindows.h"
#include "bills/BillWindows.h"
#include "charts/ChartsWindow.h"
#include "checks/CheckPrinting.h"
#include "company/CompanySettingsWindows.h"
#include "company/CompanySettingsWindow.h"
#include "entry/EntryWindows.h"
#include "export/ExportWindows.h"
#include "export/UpdateCheck.h"
#include "import/PastedImportWindows.h"
#include "import/DelimitedImportWindow.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/TotalsBarView.h"
#include "model/ValueText.h"
#include "people/PeopleWindows.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindows.h"
#include "recurring/RecurringWindows.h"
#include "register/AccountRegisterWindow.h"
#include "sync/SyncWindows.h"
#include "reports/ReportWindows.h"

#include <QGuiApplication>
#include <QPrinter>

void AppWindows::registerAll()
{
    PeopleWindows::registerPeopleWindows();
    registerAccountWindows();
    registerRegisterWindows();
    registerEntryWindows();
    registerTotalsBar();
    registerExportWindows();
    CheckPrinting::registerCheckWindows();
    CompanySettingsWindows::registerCompanySettingsWindows();
    registerReportWindows();
    registerPrefsWindows();
    registerChartWindows();
    RecurringWindows::registerRecurringWindows();
    SyncWindows::registerSyncWindows();
    PastedImportWindows::registerPastedImportWindows();
    DelimitedImportWindows::registerDelimitedImport();
    Bills::registerBillWindows();
    ImportFileWindows::registerImportFileWindows();
}

// The Open event: the first event of the run. Prepares the shared state, then opens the
// company file (the remembered one, or a new one).
void QuillmarkApp::onOpen()
{
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();

    // The menu bar's commands; the card-processor statement import stays only on a debug
    // computer or with Alt held.
    installMenuBar();

    ValueText::dateReaderKind = ValueText::probeShortDateFormat();
    setUpDebugTrace(keys.testFlag(Qt::ControlModifier));
    printerPageSetup = std::make_unique<QPrinter>();
    loadAccountTypes();
    Preferences::loadPreferences();
    // The web services' addresses come from the preferences file only.
    CompanySettingsWindow::currencyServiceUrl = Preferences::currencyServiceAddress.trimmed();
    UpdateCheck::ServiceURL = Preferences::updateCheckAddress.trimmed();
    UpdateCheck::ReleaseNotesURL = Preferences::updateCheckAddress.trimmed();
    UpdateCheck::DownloadURL = Preferences::downloadAddress.trimmed();
    UpdateCheck::WebSiteURL = Preferences::webSiteAddress.trimmed();
    loadCompanySettingDefaults();
    AppWindows::registerAll();
    loadCompanyFile(QString(), true, true);
}
