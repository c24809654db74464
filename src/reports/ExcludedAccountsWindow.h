#pragma once
// The window that picks the accounts a report leaves out. It edits the exclusion list of one
// report canvas: "Done" stores the checked accounts there and draws the report again; the
// close box keeps the list as it was.
#include "controls/LocalizedWindow.h"

#include <QPointer>

class ReportView;
class AccountTreeList;
class QCheckBox;
class QPushButton;

class ExcludedAccountsWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit ExcludedAccountsWindow(QWidget* parent = nullptr);

    QPointer<ReportView> reportView;

    AccountTreeList* accountList() const;
    QPushButton* doneButton() const;
    QCheckBox* selectAllCheckBox() const;

    void setUpAccountList();
    void onDoneClicked();
    void onSelectAllClicked();
    void saveExclusions();
    // Keeps the canvas and lists every account, the canvas's excluded ones checked.
    void loadAccounts(ReportView* canvas);
};
