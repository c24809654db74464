#include "company/CompanySettingsWindows.h"

#include "app/AppCommands.h"
#include "company/WinCompanySettings.h"
#include "model/BalanceRebuild.h"

namespace CompanySettingsWindows {

void registerCompanySettingsWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showCompanySettingsAt = [](int row) { WinCompanySettings::OpenSettingsEditor(row); };
    h.showCompanySettings = [] { WinCompanySettings::OpenSettingsEditor(0); };
    h.runSetupAssistant = [] { WinCompanySettings::RunSetupAssistant(); };
}

void refreshAccounts()
{
    if (WinCompanySettings* w = WinCompanySettings::existing())
        w->IRFloadaccounts();
}

void refreshPeople()
{
    if (WinCompanySettings* w = WinCompanySettings::existing())
        w->IRFloadPeople();
}

void refreshTransactionCount()
{
    if (WinCompanySettings* w = WinCompanySettings::existing())
        w->IRFloadtransactionAmount();
}

void refreshCurrencies()
{
    // Whoever wrote the currencies may have changed how amounts convert: the stored balances
    // are rebuilt whether or not the window is open.
    BalanceRebuild::request();
    if (WinCompanySettings* w = WinCompanySettings::existing())
        w->loadcurrencylistbox();
}

} // namespace CompanySettingsWindows
