#include "platform/MenuCommands.h"

#include "platform/CommandHandler.h"
#include "platform/UnsavedWork.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

namespace MenuCommands {
namespace {

struct Registry {
    QList<QPointer<QAction>> actions;
    QHash<QString, QPointer<QAction>> byName; // lower-cased item name
    CommandHandler* app = nullptr;
    QSet<QString> appBound;                   // lower-cased
    QSet<QString> alwaysDisabled;             // lower-cased
    bool inPass = false;
    bool shortcutPass = false;
    // The state each item is given by the pass running now: set once the pass is over, on the
    // items whose state changes (an item turned off and on again would have every menu and
    // shortcut that shows it updated, twice, on each key with Ctrl).
    QHash<QAction*, bool> wanted;
    bool hookInstalled = false;
};

Registry& reg()
{
    static Registry r;
    return r;
}

const QStringList& editItems()
{
    static const QStringList items = {QStringLiteral("editundo"), QStringLiteral("editcut"),
                                      QStringLiteral("editcopy"), QStringLiteral("editpaste"),
                                      QStringLiteral("editselectall")};
    return items;
}

// The focused widget when it is a text field the editing items act on.
QWidget* focusedTextField()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return nullptr;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

// The receivers in routing order: the focused control and its parents, then the front window.
QList<CommandHandler*> receivers()
{
    QList<CommandHandler*> out;
    QSet<QObject*> seen;
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        seen.insert(w);
        if (auto* h = dynamic_cast<CommandHandler*>(w))
            out.append(h);
    }
    QWidget* front = QApplication::activeWindow();
    if (!front && focus)
        front = focus->window();
    if (front && !seen.contains(front))
        if (auto* h = dynamic_cast<CommandHandler*>(front))
            out.append(h);
    return out;
}

bool platformServes(const QString& lower)
{
    if (lower == QStringLiteral("filequit")) {
        // Typed work is settled first; Cancel keeps the program running.
        if (UnsavedWork::settleAll())
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    }
    const int edit = editItems().indexOf(lower);
    if (edit < 0)
        return false;
    QWidget* field = focusedTextField();
    if (!field)
        return false;
    static const char* const methods[] = {"undo", "cut", "copy", "paste", "selectAll"};
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
        if (edit == 4) {
            spin->selectAll();
            return true;
        }
        return false;
    }
    return QMetaObject::invokeMethod(field, methods[edit]);
}

// The enabled menu item (not one of the editing items, which act on the field anyway)
// whose shortcut is the key pressed.
QAction* enabledMenuShortcut(const QKeyEvent* key)
{
    const QKeySequence pressed(key->keyCombination());
    for (const QPointer<QAction>& a : reg().actions)
        if (a && a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed
            && !editItems().contains(a->objectName().toLower()))
            return a;
    return nullptr;
}

// Menu shortcuts work from every window the user works in, also while no window showing the
// menu bar is open (the main window hidden by Close Window beside an account window): Qt
// matches an action's shortcut only while a widget that holds it is shown, so every document
// window holds the items that have a shortcut. A modal window, a sheet and a pop-up hold none:
// the menus wait for them as the menu bar does.
void offerShortcutsTo(QWidget* window)
{
    static const char* const offered = "menuShortcutsOffered";
    const Qt::WindowType type = window->windowType();
    const bool works = !window->isModal() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
    if (!works && !window->property(offered).toBool())
        return; // a menu's own items are its own
    window->setProperty(offered, works);
    const QList<QAction*> held = window->actions();
    QList<QAction*> adding;
    for (const QPointer<QAction>& a : reg().actions) {
        if (!a || a->shortcut().isEmpty())
            continue;
        if (!works && held.contains(a))
            window->removeAction(a); // a window shown as a document before, modal now
        else if (works && !held.contains(a))
            adding.append(a);
    }
    window->addActions(adding);
}

// Ctrl, Shift, Alt or Meta pressed alone: no shortcut of an item.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

// Runs the enabling pass before a menu shortcut is matched: Qt matches shortcuts right after
// the ShortcutOverride event, and only enabled actions answer. A text field claims some
// Ctrl keys for itself (Ctrl+E moves to the end of the line, Ctrl+K cuts to it): a menu
// item's shortcut goes to the menu item instead, as it does from any other control.
class ShortcutHook : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            offerShortcutsTo(static_cast<QWidget*>(watched));
        if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if ((ke->modifiers() & Qt::ControlModifier) && !isModifierKey(ke->key())) {
                runEnablingPass(Pass::ShortcutMatch);
                if (watched == QApplication::focusWidget() && focusedTextField() && enabledMenuShortcut(ke)) {
                    ke->ignore(); // not the field's: Qt goes on to the menu item's shortcut
                    return true;
                }
            }
        }
        return false;
    }
};

void installHook()
{
    if (reg().hookInstalled || !qApp)
        return;
    reg().hookInstalled = true;
    qApp->installEventFilter(new ShortcutHook(qApp));
}

} // namespace

void registerAction(QAction* action)
{
    if (!action)
        return;
    Registry& r = reg();
    r.actions.append(action);
    r.byName.insert(action->objectName().toLower(), action);
    installHook();
}

QAction* action(const QString& itemName) { return reg().byName.value(itemName.toLower()); }

QList<QAction*> actions()
{
    QList<QAction*> out;
    for (const QPointer<QAction>& a : reg().actions)
        if (a)
            out.append(a);
    return out;
}

void setAppHandler(CommandHandler* handler, const QStringList& boundNames)
{
    Registry& r = reg();
    r.app = handler;
    r.appBound.clear();
    for (const QString& n : boundNames)
        r.appBound.insert(n.toLower());
}

bool isAppBound(const QString& itemName) { return reg().appBound.contains(itemName.toLower()); }

void setAlwaysDisabled(const QString& itemName) { reg().alwaysDisabled.insert(itemName.toLower()); }

bool dispatch(const QString& itemName)
{
    const QString lower = itemName.toLower();
    if (reg().alwaysDisabled.contains(lower))
        return false;
    for (CommandHandler* h : receivers())
        if (h->handleMenuCommand(itemName))
            return true;
    if (reg().app && reg().appBound.contains(lower) && reg().app->handleMenuCommand(itemName))
        return true;
    return platformServes(lower);
}

bool triggerShortcut(const QKeyEvent* key)
{
    runEnablingPass(Pass::ShortcutMatch);
    QAction* item = key ? enabledMenuShortcut(key) : nullptr;
    if (!item)
        return false;
    item->trigger();
    return true;
}

void enable(const QString& itemName, bool on)
{
    const QString lower = itemName.toLower();
    QAction* a = reg().byName.value(lower);
    if (!a)
        return;
    const bool state = on && !reg().alwaysDisabled.contains(lower);
    if (reg().inPass)
        reg().wanted.insert(a, state);
    else
        a->setEnabled(state);
}

bool isShortcutPass() { return reg().inPass && reg().shortcutPass; }

void runEnablingPass(Pass pass)
{
    Registry& r = reg();
    if (r.inPass)
        return;
    r.inPass = true;
    r.shortcutPass = pass == Pass::ShortcutMatch;
    r.wanted.clear();
    const bool textFocus = focusedTextField() != nullptr;
    for (const QPointer<QAction>& a : r.actions) {
        if (!a || a->isSeparator() || a->menu())
            continue;
        const QString lower = a->objectName().toLower();
        bool on = false;
        if (r.alwaysDisabled.contains(lower))
            on = false;
        else if (r.appBound.contains(lower) || lower == QStringLiteral("filequit"))
            on = true;
        else if (editItems().contains(lower))
            on = textFocus;
        r.wanted.insert(a.data(), on);
    }
    if (r.app)
        r.app->enableMenuItems();
    QList<CommandHandler*> chain = receivers();
    // Outermost first, so the focused control has the last word.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        (*it)->enableMenuItems();
    r.inPass = false;
    r.shortcutPass = false;
    for (const QPointer<QAction>& a : r.actions) {
        const auto want = a ? r.wanted.constFind(a.data()) : r.wanted.cend();
        if (want != r.wanted.cend() && a->isEnabled() != *want)
            a->setEnabled(*want);
    }
    r.wanted.clear();
}

} // namespace MenuCommands
