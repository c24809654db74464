#pragma once
#include <QString>

// A receiver of menu commands. The application object, windows and controls that answer
// menu items derive from it (beside their Qt base). A command is routed by its item name
// (case-insensitive): the focused control and its parents first, then the window in front,
// then the application object; the first handler that returns true ends the routing.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // Handles the menu item `itemName`; true when the command is done, false to pass it on.
    virtual bool handleMenuCommand(const QString& itemName) { return false; }
    // The enabling pass: enables the items this receiver answers (MenuCommands::enable).
    virtual void enableMenuItems() {}
};
