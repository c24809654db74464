#pragma once
#include <QString>
#include <QtGlobal>

class QLabel;
class QPainter;
class QPushButton;
class QWidget;
class AlternatingListBox;

// The recurring-items pane of the main window (page 2) and its commands, working on the
// controls the main window places: the list recurringList, the header band's label
// recurringExplanationLabel and button reviewRecurringButton, and the bar's "+" and "-" buttons.
namespace RecurringPane {

struct Controls {
    AlternatingListBox* recurringList = nullptr;
    QLabel* recurringExplanationLabel = nullptr;
    QPushButton* reviewRecurringButton = nullptr;
};

// Prepares the list's six columns when it opens: "Next Recur" centred and sorted as dates,
// "Amount" right-aligned and sorted as numbers.
// Pressing a heading from then on is remembered, so reloads keep the user's order.
void prepareRecurringList(AlternatingListBox* list);

// Refills the list from RecurringTransactions, counts the due occurrences with a forced
// scan, sets the header band and sorts the list (by "Next Recur", earliest first, until the
// user picks another heading). Returns the count for the window's cachedRecurringCount.
qint64 reloadRecurringItems(const Controls& controls);
// Sets the header band for `count` due occurrences (the text, its colour, the button).
void showDueCount(const Controls& controls, qint64 count);

// The header band: white, a 34-pixel grey strip at the bottom with the title.
void paintRecurringHeader(QPainter& g, int width, int height);
// The bottom bar of the recurring and people panes.
void paintBottomBar(QPainter& g, int width, int height);

// The item ID of the selected row, or -1 when no row is selected.
qint64 selectedItemID(const AlternatingListBox* list);

// Commands. Each returns true when the pane must be loaded again.
// Double click: opens the editor on the selected item (nothing without a selection).
void editSelectedRecurringItem(AlternatingListBox* list);
// Delete (127) or Backspace (8) with a row selected asks and deletes; `deleted` tells whether
// the item was deleted (then reload). Always returns false, so the list handles the key too.
bool onRecurringListKey(AlternatingListBox* list, const QString& key, bool* deleted);
// The "-" button: the same deletion; true when the item was deleted (then reload).
bool deleteSelectedRecurringItem(AlternatingListBox* list);
// The "+" button: the editor on a new item.
void addRecurringItem();
// The review button: a forced showing scan (the reminder window lists every due occurrence).
void reviewDueRecurringItems();
// The Open handler the small buttons of both panes share: moves the button 3 pixels up.
void raiseBottomButton(QWidget* button);

} // namespace RecurringPane
