#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The windows and operations that the application's menu commands open. Each subsystem sets
// its entries from its registration function, called at start-up (QuillmarkApp::onOpen)
// and by the test set-up; static initialisers of the library do not run. A command whose
// entry is empty stays in the menu, disabled.
struct AppCommandHooks {
    std::function<void()> showPreferences;                 // PreferencesWindow
    std::function<void()> showCompanySettings;             // CompanySettingsWindow, isSetupAssistant false
    std::function<void(int row)> showCompanySettingsAt;   // CompanySettingsWindow at that page row
    std::function<void()> showHistoricalData;              // HistoricalDataWindow
    // The setup assistant over a company file New Company has just made; returns once it closed.
    std::function<void()> runSetupAssistant;               // CompanySettingsWindow, isSetupAssistant true
    std::function<void()> showCharts;                      // ChartsWindow
    std::function<void()> showExportAccount;               // AccountExportWindow
    std::function<void()> showAbout;                       // AboutWindow
    std::function<void(int reportType)> openReport;        // a new ReportWindow of that kind
    // The IIF import with mode "", "accounts" or "people"; the QIF import.
    std::function<void(const QString& path, const QString& mode)> importIIF;
    std::function<void(const QString& path)> importQIF;
    std::function<void(int importAsRow)> showDelimitedImport; // DelimitedImportWindow, its pop-up row
    std::function<void()> showPayPalImport;
    std::function<void()> showBraintreeImport;
    std::function<void(int kind)> newBillOrPayment;        // 6 payable bill, 5 receivable payment
    std::function<void(int kind)> payBillsOrPayments;      // 6 pay bills, 5 receive payments
    std::function<void(const QString& request)> brackenwellRequest; // "01-CURRENCIES", ...
    std::function<void()> brackenwellTransactions;         // Globals.requestBrackenwellTransfers("")
    // The same two started from the company settings window: the request marked as coming
    // from it ("01-CURRENCIES", ...), the import with mode "" (new items) or "all".
    std::function<void(const QString& request)> brackenwellRequestFromSettings;
    std::function<void(const QString& mode)> brackenwellImportFromSettings;
    // The delimited-text import of a chosen file, its pop-up row preset, from the setup assistant.
    std::function<void(const QString& path, int importAsRow)> showDelimitedImportFromSetup;
    // A manual update check: sets isManualUpdateCheck, then Globals::checkForUpdates.
    std::function<void()> checkForUpdates;
    // Delete and Duplicate of the Edit menu; when unset, the main window's register
    // (MainWindow::registerView) deletes or duplicates its selected row.
    std::function<void()> deleteSelectedTransaction;
    std::function<void()> duplicateSelectedTransaction;
    // The address-book import window; fromCompanySetup: opened by the setup assistant.
    std::function<void(bool fromCompanySetup)> showAddressBookImport;
};

namespace AppCommands {
// The hooks of the running program.
AppCommandHooks& hooks();
// The item names the application answers (bound at start-up).
QStringList boundNames();
// The items whose command is available now (hook set or built in); the others stay disabled.
bool isAvailable(const QString& itemName);
// Runs the application's handler of the item (letter case ignored) as the router does;
// false when it has none or it passed the command on.
bool run(const QString& itemName);
// The backup command's copy of the open company file at `target`; false when no file is
// open or the copy failed (reported).
bool backupTo(const QString& target);
} // namespace AppCommands
