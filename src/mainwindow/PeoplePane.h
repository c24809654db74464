#pragma once
#include <QString>
#include <QVector>
#include <QtGlobal>

class QComboBox;
class QPushButton;
class QWidget;
class AlternatingListBox;

// The people pane of the main window (page 3), working on the controls the main window
// places: the list peopleList (column-0 cell tag: the person's ID), the type filter
// peopleFilterPopup ("All People Types", "Vendors", "Employees", "Customers", "Other") and the
// buttons peopleDeleteButton and peopleMergeButton. The rows themselves come from the main
// window's people-only search run (startSearchRun).
namespace PeoplePane {

struct Controls {
    AlternatingListBox* peopleList = nullptr;
    QComboBox* peopleFilterPopup = nullptr;
    QPushButton* peopleDeleteButton = nullptr;
    QPushButton* peopleMergeButton = nullptr;
};

// The person type the filter selects: its item index minus one (-1: every type).
qint64 personTypeFilter(const QComboBox* filter);
// Fills the filter's five items and chooses the first.
void fillPeopleFilter(QComboBox* filter);
// Prepares the list when it opens (rows keep the order they arrive in).
void preparePeopleList(AlternatingListBox* list);
// Enables Merge and Delete while a row is selected.
void onPeopleSelectionChanged(const Controls& controls);
// Opens the person editor on the selected person (nothing without a selection).
void editSelectedPerson(AlternatingListBox* list);
// The IDs of the selected rows, in list order.
QVector<qint64> selectedPeople(const AlternatingListBox* list);
// Asks "Are you sure you want to delete the selected Person(s)?", saying first how many
// transaction rows and recurring items lose their payee (Cancel the default); on "Delete" removes every
// selected person in one group of writes (their transactions keep their rows with payee 0).
// True when the pane must be loaded again ("Delete" was pressed, also with nothing selected
// and also after a failed delete, which is shown and changes nothing).
bool deleteSelectedPeople(AlternatingListBox* list);
// How many transaction rows and recurring items name any of `people` as payee.
struct PayeeUses {
    qint64 transactionRows = 0;
    qint64 recurringItems = 0;
};
PayeeUses countPayeeUses(const QVector<qint64>& people);
// Backspace (8) or Delete (127): deleteSelectedPeople, and true (the key is handled; `reload`
// tells whether to load the pane again). Other keys: false.
bool onPeopleListKey(AlternatingListBox* list, const QString& key, bool* reload);
// "Merge Selected": the merge window for the selected people (a message when fewer than
// two are selected). Returns the window, or nullptr.
QWidget* mergeSelectedPeople(AlternatingListBox* list, QWidget* parent = nullptr);
// "+": the person editor on a new person.
void addNewPerson();

} // namespace PeoplePane
