#pragma once
#include <QString>
#include <QStringList>

class CommandHandler;
class QAction;
class QKeyEvent;
class QWidget;

// The menu command router. Every menu item is a QAction owned by the application whose
// objectName is the item name. Choosing an item (or pressing its shortcut) routes the item
// name, matched without regard to letter case, to:
//   1. the focused control and its parents that derive from CommandHandler,
//   2. the window in front (when it was not among them),
//   3. the application's handler (setAppHandler),
//   4. the platform: the editing items (EditUndo, EditCut, EditCopy, EditPaste,
//      EditSelectAll) act on the focused text field, FileQuit quits.
// The first handler that returns true ends the routing.
//
// The enabling pass runs before a menu shows and before a menu shortcut is matched:
//   - items the application answers are enabled, the editing items while a text field has the
//     focus, every other command item (window-level items such as FilePrint, EditFind,
//     FilePrintSelectedTransactionasCheck) is disabled;
//   - then the application's enableMenuItems() runs, then the front window's, then those of
//     the focused control's parents and of the focused control itself (outermost first), so a
//     window or control enables the items it answers with MenuCommands::enable(name).
namespace MenuCommands {

// Registers an item (called by the menu bar when it builds its actions).
void registerAction(QAction* action);
// The item of that name (letter case ignored), or nullptr.
QAction* action(const QString& itemName);
// Every registered item, in the order registered.
QList<QAction*> actions();

// The application's handler (step 3); `boundNames` are the items it answers (their items
// are enabled by every pass).
void setAppHandler(CommandHandler* handler, const QStringList& boundNames);
bool isAppBound(const QString& itemName);

// Routes a command as above; true when some handler took it.
bool dispatch(const QString& itemName);

// Chooses the enabled item whose shortcut is the key pressed (not an editing item: those act
// on the focused field by its own keys), after an enabling pass; true when there was one.
bool triggerShortcut(const QKeyEvent* key);

// Enables or disables an item (for enableMenuItems() overrides); unknown names do nothing.
void enable(const QString& itemName, bool on = true);
// Runs the enabling pass now: before a menu shows, or before a key is matched against the
// items' shortcuts, when only which items are enabled counts.
enum class Pass { MenuShows, ShortcutMatch };
void runEnablingPass(Pass pass = Pass::MenuShows);
// True during a pass run for a shortcut: what only a menu on screen shows (a caption, a list of
// names) is left for the pass before it shows.
bool isShortcutPass();

// Items that are never enabled (captions only).
void setAlwaysDisabled(const QString& itemName);

} // namespace MenuCommands
