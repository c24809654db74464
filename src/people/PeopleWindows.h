#pragma once
#include <QVector>
#include <QtGlobal>
#include <functional>

class QWidget;

// Wiring of the people windows into the rest of the program.
namespace PeopleWindows {

// The people lists that the person editor and the merge window refill after a change. The
// main window sets the first (its people pane, MainWindow.reloadPeoplePane), the company settings
// window the second (its people page, CompanySettingsWindow.loadPeople). An unset entry
// refills nothing.
struct ListHooks {
    std::function<void()> reloadMainWindowPeople;
    std::function<void()> reloadCompanySettingsPeople;
};
ListHooks& listHooks();

// Sets the person opener of Globals::openers() (Globals::editPerson then opens the person
// editor). Called once at start-up.
void registerPeopleWindows();

// The main window's "Merge Selected" command: given the IDs of the selected people in the
// list's order, shows "Please select two or more people to merge." when fewer than two
// real people (ID above 0) are among them; otherwise opens a new merge window for them.
// Returns the window opened, or nullptr.
QWidget* mergeSelectedPeople(const QVector<qint64>& selectedIDs, QWidget* parent = nullptr);

// The quick add for a payee name not on file (the register's row save, the transaction
// window's save, the bill window's payee check): shows the "Add Person" dialog and returns
// the new person's ID, or -1 when nobody was added.
qint64 quickAddPersonNamed(const QString& typedName, QWidget* parent = nullptr, int personType = 0);

} // namespace PeopleWindows
