#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class QWidget;

// The windows of the pasted statement imports: their menu commands, and the steps the
// PayPal and Braintree windows share (the three account choices, the question about cells
// that do not read, what follows a committed import).
namespace PastedImportWindows {

// Sets the application's PayPal and Braintree import commands.
void registerPastedImportWindows();

// The account chosen in a box: the tag of its selected row, -1 when none is selected or
// the typed text names no listed row.
qint64 chosenAccount(const QComboBox* combo);

// Fills the three boxes (bank, income, fees) with every account and selects the ones the
// preference remembers.
void loadAccountChoices(QComboBox* const combos[3]);

// Checks the three choices in the order bank, income, fees, sets `statuses` and the status
// pictures ("success" / "problem"), and with `showMessages` shows the message of each failed
// choice. True when all three pass.
bool checkAccountChoices(QComboBox* const combos[3], QLabel* const canvases[3], bool statuses[3], bool showMessages,
                         QWidget* parent);

// Asks whether to import although some cells do not read: `lines` names them (the first ten
// are shown), `consequence` says what Import Anyway does. True for "Import Anyway".
bool askImportAnyway(const QString& message, const QStringList& lines, const QString& consequence, QWidget* parent);

// Removes the rows `gone` from the list, keeping the order of the others; one pass however
// many rows go.
void removeRows(QTreeWidget* list, const QSet<QTreeWidgetItem*>& gone);

// After the commit: the bank account is recalculated (fiscal year `year`), the preference
// stores the three accounts and `types`, and "Imported N Item(s)." is shown.
void finishImport(const qint64 accounts[3], qint64 year, const QStringList& types, int count, QWidget* parent);

} // namespace PastedImportWindows
