#include "company/CompanySettingsWindows.h"

#include "app/AppCommands.h"
#include "company/CompanySettingsWindow.h"
#include "model/BalanceRebuild.h"

namespace CompanySettingsWindows {

void registerCompanySettingsWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showCompanySettingsAt = [](int row) { CompanySettingsWindow::openSettingsEditor(row); };
    h.showCompanySettings = [] { CompanySettingsWindow::openSettingsEditor(0); };
    h.runSetupAssistant = [] { CompanySettingsWindow::runSetupAssistantModal(); };
}

void refreshCurrencies()
{
    // Whoever wrote the currencies may have changed how amounts convert: the stored balances
    // are rebuilt whether or not the window is open.
    BalanceRebuild::request();
    if (CompanySettingsWindow* w = CompanySettingsWindow::existing())
        w->loadCurrencyList();
}

} // namespace CompanySettingsWindows
