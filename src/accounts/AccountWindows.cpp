/*
 * Fills the program's opener hooks with functions that create, load and show the account windows,
 * so callers reach them without knowing their classes. The two editing sheets are loaded first,
 * then shown, raised and activated. The two pickers run a dialog that lives on the stack and hand
 * back what its showModal returns. No window is created until a hook is called.
 */
#include "accounts/AccountWindows.h"

#include "accounts/AssociationWindow.h"
#include "accounts/HistoricalDataWindow.h"
#include "accounts/AccountWindow.h"
#include "accounts/SelectAccountDialog.h"
#include "app/AppCommands.h"
#include "controls/SelectAllEditField.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "platform/WindowStacking.h"

#include <QApplication>

void registerAccountWindows()
{
    Globals::WindowOpeners& o = Globals::openers();
    o.openAccount = [](qint64 accountID, bool fromCompanySettings) {
        // A sheet of the window that asked: the company settings window, or the main window.
        QWidget* parent = fromCompanySettings ? QApplication::activeWindow() : static_cast<QWidget*>(MainWindow::existing());
        auto* w = new AccountWindow(parent);
        w->setAttribute(Qt::WA_DeleteOnClose);
        // WA_DeleteOnClose may ask for the deletion as well; Qt deletes an object once, however
        // often deleteLater is called on it.
        QObject::connect(w, &QDialog::finished, w, &QObject::deleteLater);
        w->isInCompanySetup = fromCompanySettings;
        w->loadAccountTypes();
        if (accountID == -1) {
            w->loadBlankAccount();
        } else {
            // loadAccount takes no argument, so the ID must be in place first; left at -1 it would
            // mark a new account.
            w->accountID = accountID;
            w->loadAccount();
        }
        w->show();
        w->raise();
        w->activateWindow();
    };
    o.openAssociation = [](const QString& association) {
        AssociationWindow* w = AssociationWindow::instance(MainWindow::existing());
        // Loaded before it is shown: a sheet may wait in show() on some platforms.
        w->loadAssociation(association);
        w->show();
        w->raise();
        w->activateWindow();
        w->nameField()->setFocus();
        w->nameField()->selectAll();
    };
    o.pickAccountForName = [](const QString& name, const AccountForRow& row) -> qint64 {
        SelectAccountDialog dialog(QApplication::activeWindow());
        return dialog.showModal(name, row);
    };
    o.pickImportAccount = [](qint64 mode) -> qint64 {
        SelectAccountDialog dialog(QApplication::activeWindow());
        // The mode has to be set before showModal runs the dialog.
        dialog.promptMode = mode;
        return dialog.showModal(QString());
    };
    AppCommands::hooks().showHistoricalData = [] {
        WindowStacking::showInFront(HistoricalDataWindow::instance());
    };
}
