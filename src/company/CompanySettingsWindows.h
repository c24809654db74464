#pragma once

// Wiring of the company settings window into the rest of the program, and the refresher that
// the sync client calls after it wrote currencies. It acts on the open window only: with no
// window open it does nothing (it never makes or shows one). Accounts, people and
// transactions stored elsewhere reach the window through Globals::announceRecordsChanged.
namespace CompanySettingsWindows {

// Sets the command hooks: Company Settings (page row 0), the settings editor at a page row,
// and the setup assistant run by New Company. Called once at start-up.
void registerCompanySettingsWindows();

void refreshCurrencies(); // the currencies page's list

} // namespace CompanySettingsWindows
