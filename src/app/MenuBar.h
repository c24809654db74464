#pragma once
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The program's one menu bar: the six menus File, Edit, Company, Reports, Window and Help,
// built once and kept for the life of the process. Its menus and actions belong to the
// application; a window that shows the menu bar gets a QMenuBar made from the same menus
// (createMenuBar), so a change to an item (caption, enabled state, visibility, submenu
// content) shows in every window. Every action's objectName is its item name.
class MenuBar : public QObject {
    Q_OBJECT
public:
    // The one instance, built on the first call.
    static MenuBar& instance();

    // A new QMenuBar for `window` holding the six shared menus.
    QMenuBar* createMenuBar(QWidget* window);

    // Lays out a document window as the shared menu bar over a content area ("ContentArea") of
    // the designed size, and returns the content area. With no `minimum` the window keeps the
    // designed size; otherwise it opens at the designed size and resizes down to `minimum`.
    // On a screen too small for it (a large scale) the window is made as large as the screen
    // leaves room for, and the content area scrolls.
    QWidget* createContentArea(QWidget* window, QSize designed, QSize minimum = QSize());

    // The item (or submenu title) of that name anywhere in the tree, letter case ignored.
    QAction* item(const QString& name) const;
    // The submenu of that name (its title item's name), or nullptr.
    QMenu* menu(const QString& name) const;
    // The six top-level menus in order.
    const QList<QMenu*>& topMenus() const { return m_top; }

    // Caption with '&' doubled, so a name shows as written and marks no access key.
    static QString escapeCaption(const QString& text);

private:
    MenuBar();
    ~MenuBar() override;
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildCompanyMenu();
    void buildReportsMenu();
    void buildWindowMenu();
    void buildHelpMenu();

    QMenu* addTop(const QString& name, const QString& caption);
    QAction* addItem(const QString& parentName, const QString& name, const QString& caption,
                     const QString& shortcut = QString());
    QMenu* addSubmenu(const QString& parentName, const QString& name, const QString& caption);

    QList<QMenu*> m_top;
};

// The accessor of the one menu bar.
inline MenuBar& appMenuBar() { return MenuBar::instance(); }
