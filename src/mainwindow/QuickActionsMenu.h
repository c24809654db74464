#pragma once
#include <QMenu>
#include <QObject>
#include <functional>

class QAction;

// The New and Other pop-up menus of the main window's toolbar. Every click makes a new
// QuickActionsMenu and calls chooseAction once: the menu is filled for its kind, popped up under
// the button that opens it, and the chosen item's action code goes to the main window's
// performQuickAction.
//
// Action codes: 0 new transaction, 1 new account, 2 new person, 3 new payable bill,
// 4 new receivable payment, 6 charts, 8 pay bills, 9 receive payments,
// 10 Brackenwell import, 11 preferences.
class QuickActionsMenu : public QMenu {
    Q_OBJECT
public:
    explicit QuickActionsMenu(QWidget* parent = nullptr);

    // "MenuTypeAdd" (New) or "MenuTypeOther" (Other); any other kind gives an empty menu.
    // Pops the menu up under `control` (at the pointer when there is none) and passes the
    // chosen code to `perform` (or, when none is given, to
    // the hook performQuickAction). Returns the code chosen, -1 when the menu was dismissed.
    qint64 chooseAction(const QString& kind, QWidget* control, const std::function<void(qint64)>& perform = {});
    // Fills the menu for the kind without showing it.
    void fillForKind(const QString& kind);
    // Appends the object when it is a menu item (QAction); anything else is ignored.
    void addItem(QObject* item);
    void AddSeparator();

    // The main window's performQuickAction, set by the window.
    static std::function<void(qint64)>& performQuickAction();
};
