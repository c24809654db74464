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
    ImportDelimWindows::registerDelimitedImport();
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
    InstallMenuBar();

    ValueText::DateFormatUsed = ValueText::probeShortDateFormat();
    SetUpDebugTrace(keys.testFlag(Qt::ControlModifier));
    GlobalPageSetup = std::make_unique<QPrinter>();
    loadAccountTypes();
    Preferences::LoadPreferences();
    // The web services' addresses come from the preferences file only.
    CompanySettingsWindow::CurrencyServiceURL = Preferences::CurrencyServiceAddress.trimmed();
    UpdateCheck::ServiceURL = Preferences::UpdateCheckAddress.trimmed();
    UpdateCheck::ReleaseNotesURL = Preferences::UpdateCheckAddress.trimmed();
    UpdateCheck::DownloadURL = Preferences::DownloadAddress.trimmed();
    UpdateCheck::WebSiteURL = Preferences::WebSiteAddress.trimmed();
    LoadCompanySettingDefaults();
    AppWindows::registerAll();
    LoadDataBase(QString(), true, true);
}
