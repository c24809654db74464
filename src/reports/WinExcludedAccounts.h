#pragma once
// The window that picks the accounts a report leaves out. It edits the exclusion list of one
// report canvas: "Done" stores the checked accounts there and draws the report again; the
// close box keeps the list as it was.
#include "controls/LocalizedWindow.h"

#include <QPointer>

class CanvReports;
class LBmainwin;
class QCheckBox;
class QPushButton;

class WinExcludedAccounts : public LocalizedWindow {
    Q_OBJECT
public:
    explicit WinExcludedAccounts(QWidget* parent = nullptr);

    QPointer<CanvReports> SavedCanvas;

    LBmainwin* ListAccounts() const;
    QPushButton* PushButton1() const;
    QCheckBox* CheckBox1() const;

    void ListAccounts_Open();
    void PushButton1_Action();
    void CheckBox1_Action();
    void SaveAccounts();
    // Keeps the canvas and lists every account, the canvas's excluded ones checked.
    void IRFloadaccounts(CanvReports* canvas);
};
