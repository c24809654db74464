#pragma once
#include <functional>

class QLineEdit;
class QObject;

// A date field that proposes a day counted from today (a new transaction's date, a new
// account's opening date, a new recurring item's first date). While the user has not edited
// it, the field moves on with the calendar: a window left open across midnight proposes the
// new day. A field the user edited, or that was given another date, keeps its text.
namespace TodayField {

// Wraps a change that is no work of the user's, so the window's unsaved-work check sees
// nothing new (see TransactionWindow::keepCleanAcrossRefill).
using Quietly = std::function<void(const std::function<void()>& change)>;

// The Quietly of a window that compares its content with what it was when last clean: a
// window clean before the change is marked clean after it. Does nothing once `window` is gone.
Quietly keepingClean(QObject* window, std::function<bool()> hasUnsavedWork, std::function<void()> markClean);

// Puts today (plus `daysAhead`) into `field` as its proposal, and from now on keeps it on the
// current day while it still shows the proposal unedited. `quietly` wraps each such change.
void propose(QLineEdit* field, int daysAhead = 0, const Quietly& quietly = {});

} // namespace TodayField
