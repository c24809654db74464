// The main window as the application's commands reach it. The menu commands (AppCommands) go
// through these members, so the command table includes no window header: the main window
// includes the table to read the hooks of later windows.
#include "app/App.h"

#include "mainwindow/MainWindow.h"
#include "register/RegisterView.h"

#include <QToolBar>

QWidget* QuillmarkApp::existingMainWindow() const { return MainWindow::existing(); }

void QuillmarkApp::bringMainWindowToFront()
{
    MainWindow* w = MainWindow::instance();
    if (!w)
        return;
    w->show();
    w->raise();
    w->activateWindow();
}

QToolBar* QuillmarkApp::mainToolBar() const
{
    MainWindow* w = MainWindow::existing();
    return w ? w->findChild<QToolBar*>() : nullptr;
}

namespace {
// The main window's register: the Edit menu's Delete and Duplicate act on its selection,
// whichever window is in front.
RegisterView* mainRegister()
{
    MainWindow* w = MainWindow::existing();
    return w ? w->registerView : nullptr;
}
} // namespace

bool QuillmarkApp::hasMainRegister() const { return mainRegister() != nullptr; }

void QuillmarkApp::deleteInMainRegister()
{
    if (RegisterView* r = mainRegister())
        r->deleteSelectedRow();
}

void QuillmarkApp::duplicateInMainRegister()
{
    if (RegisterView* r = mainRegister())
        r->duplicateSelectedRow();
}
