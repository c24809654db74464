#pragma once

// Wiring of the company settings window into the rest of the program, and the refreshers
// that importers and the sync client call after they wrote accounts, people, transactions or
// currencies. A refresher acts on the open window only: with no window open it does nothing
// (it never makes or shows one).
namespace CompanySettingsWindows {

// Sets the command hooks: Company Settings (page row 0), the settings editor at a page row,
// and the setup assistant run by New Company. Called once at start-up.
void registerCompanySettingsWindows();

void refreshAccounts();          // the accounts page's list
void refreshPeople();            // the people page's list
void refreshTransactionCount();  // the transactions page's count
void refreshCurrencies();        // the currencies page's list

} // namespace CompanySettingsWindows
