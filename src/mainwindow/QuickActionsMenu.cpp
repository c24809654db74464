/*
 * Builds a pop-up menu from fixed tables, shows it and hands on the code of the chosen item.
 * chooseAction drives the run: fillForKind turns table entries into actions through addItem, the
 * prompter shows the menu, and the code is read back from the chosen action's data. Filling only
 * appends, so a second fill of the same object would list its items twice.
 */
#include "mainwindow/QuickActionsMenu.h"

#include "controls/ContextMenu.h"
#include "mainwindow/InterfacePictures.h"
#include "model/Globals.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QPixmap>

QuickActionsMenu::QuickActionsMenu(QWidget* parent) : QMenu(parent) {}

std::function<void(qint64)>& QuickActionsMenu::performQuickAction()
{
    // One hook is shared by all menus. It is returned by reference so that the window can assign
    // it, and it is empty until then.
    static std::function<void(qint64)> hook;
    return hook;
}

void QuickActionsMenu::addItem(QObject* item)
{
    auto* action = qobject_cast<QAction*>(item);
    if (!action)
        return;
    // QMenu::addAction does not take ownership, so an action without a parent is adopted here and
    // deleted with the menu. One that has a parent stays with it.
    if (!action->parent())
        action->setParent(this);
    addAction(action);
}

void QuickActionsMenu::AddSeparator()
{
    addItem(Globals::makeMenuSeparator());
}

void QuickActionsMenu::fillForKind(const QString& kind)
{
    struct Entry {
        const char* caption;
        const char* icon;
        const char* icon2x;
        qint64 code; // -1: separator
    };
    static const Entry add[] = {
        {"New Transaction", "IMGPayable", "IMGPayable2x", 0},
        {"New Account", "IMGBankAccount", "IMGBankAccount2x", 1},
        {"New Person", "IMGPeople", "IMGPeople2x", 2},
        {nullptr, nullptr, nullptr, -1},
        {"New Payable Bill", "IMGAccountsPayable", "IMGAccountsPayable2x", 3},
        {"New Receivable Payment", "IMGAccountsReceivable", "IMGAccountsReceivable2x", 4},
    };
    static const Entry other[] = {
        {"Charts", "IMGCharts", "IMGCharts2x", 6},
        {nullptr, nullptr, nullptr, -1},
        {"Pay Bills", "IMGAccountsPayable", "IMGAccountsPayable2x", 8},
        {"Receive Payments", "IMGAccountsReceivable", "IMGAccountsReceivable2x", 9},
        {"Import Brackenwell Transactions", "Brackenwell32", "Brackenwell64", 10},
        {nullptr, nullptr, nullptr, -1},
        {"Preferences", "ICNPrefs20", "ICNPrefs40", 11},
    };
    auto addEntries = [this](const Entry* begin, const Entry* end) {
        for (const Entry* e = begin; e != end; ++e) {
            // Separators must be caught first, because their caption and icon names are null.
            // "MenuTypeAdd" gives three items, a separator and two more items.
            if (e->code < 0) {
                AddSeparator();
                continue;
            }
            const QPixmap icon = QPixmap::fromImage(InterfacePictures::picture(QString::fromLatin1(e->icon)));
            const QPixmap icon2x = QPixmap::fromImage(InterfacePictures::picture(QString::fromLatin1(e->icon2x)));
            addItem(Globals::makeMenuItem(QString::fromLatin1(e->caption), icon, icon2x, e->code, true, false, false));
        }
    };
    if (kind == QLatin1String("MenuTypeAdd"))
        addEntries(std::begin(add), std::end(add));
    else if (kind == QLatin1String("MenuTypeOther"))
        addEntries(std::begin(other), std::end(other));
}

qint64 QuickActionsMenu::chooseAction(const QString& kind, QWidget* control, const std::function<void(qint64)>& perform)
{
    fillForKind(kind);
    QAction* chosen = prompter().execMenu(this, ContextMenu::placeBelow(control));
    // Dismissal returns -1 and calls nothing. Callers must not test the result for zero, since 0
    // is the code of New Transaction.
    if (!chosen)
        return -1;
    const qint64 code = chosen->data().toLongLong();
    // A given callback replaces the hook, so the action is not performed twice. With neither set,
    // the code is only returned.
    if (perform)
        perform(code);
    else if (performQuickAction())
        performQuickAction()(code);
    return code;
}
