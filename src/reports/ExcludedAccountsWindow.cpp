/*
 * Lets the user check accounts in a tree and stores the checked ones as the exclusion list of a
 * report view. The constructor only builds the controls; loadAccounts must follow, because it
 * remembers the view, fills the tree and checks the accounts excluded so far. Changes stay in the
 * tree until Done, which writes the list, redraws the report and closes the window.
 */
#include "reports/ExcludedAccountsWindow.h"
#include "controls/TextFit.h"

#include "app/App.h"
#include "mainwindow/AccountTreeList.h"
#include "platform/AnchorLayout.h"
#include "reports/ReportView.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>

ExcludedAccountsWindow::ExcludedAccountsWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("ExcludedAccountsWindow"));
    setWindowTitle(QStringLiteral("Excluded Accounts"));
    // The window frees itself on closing, so it should be created with new and not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // A movable modal frame that keeps its reports window from input without blocking the caller.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 400);
    setMaximumSize(32000, 32000);
    resize(600, 400);
    auto* layout = new AnchorLayout(this, QSize(600, 400));

    auto* list = new AccountTreeList(this);
    list->setObjectName(QStringLiteral("accountList"));
    list->setListColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Exclude"), QStringLiteral("Account")});
    list->defaultRowHeight = 20;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list->header()->resizeSection(0, 60);
    list->setRootIsDecorated(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Anchored on all four sides, the list takes up the growth of the window, while the button and
    // the check box keep to the bottom corners.
    layout->place(list, 20, 14, 560, 334, QStringLiteral("LTRB"));
    TextFit::fitColumns(list);
    setUpAccountList();

    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAutoDefault(false);
    done->setDefault(true);
    layout->place(done, 500, 360, 80, 20, QStringLiteral("RB"));
    connect(done, &QPushButton::clicked, this, [this] { onDoneClicked(); });

    auto* all = new QCheckBox(QStringLiteral("Check/Uncheck All"), this);
    all->setObjectName(QStringLiteral("selectAllCheckBox"));
    layout->place(all, 20, 361, 151, 20, QStringLiteral("LB"));
    // toggled also fires when code changes the box, not just on a click.
    connect(all, &QCheckBox::toggled, this, [this] { onSelectAllClicked(); });

    setTabOrder(list, done);
    setTabOrder(done, all);
}

// The three getters search by object name, so the names given in the constructor must match these.
// The list must be named before setUpAccountList runs, which uses the result without a null test.
AccountTreeList* ExcludedAccountsWindow::accountList() const { return findChild<AccountTreeList*>(QStringLiteral("accountList")); }
QPushButton* ExcludedAccountsWindow::doneButton() const { return findChild<QPushButton*>(QStringLiteral("doneButton")); }
QCheckBox* ExcludedAccountsWindow::selectAllCheckBox() const { return findChild<QCheckBox*>(QStringLiteral("selectAllCheckBox")); }

void ExcludedAccountsWindow::setUpAccountList() { accountList()->isForSelection = true; }

void ExcludedAccountsWindow::loadAccounts(ReportView* canvas)
{
    // Without a canvas nothing is listed or remembered, and Done then only closes the window.
    if (!canvas)
        return;
    reportView = canvas;
    AccountTreeList* list = accountList();
    try {
        list->loadAccountTree(QString());
    } catch (const std::exception&) {
        // the groups read so far stay listed
    }
    // Set around the loop so that the list can tell these check marks from the user's own.
    list->isLoading = true;
    for (int row = 0; row < list->listCount(); ++row) {
        // Rows without a check box or with a negative ID are not accounts that can be excluded, so
        // they are passed over here and when saving.
        const qint64 id = list->accountIDAt(row);
        if (id >= 0 && list->isCheckBoxCell(row) && canvas->excludedAccounts.contains(id))
            list->Row(row)->setCheckState(0, Qt::Checked);
    }
    list->isLoading = false;
}

void ExcludedAccountsWindow::onSelectAllClicked()
{
    AccountTreeList* list = accountList();
    // The whole list takes the box's new state, so a mixed selection becomes uniform. The report
    // itself is not touched before Done.
    const Qt::CheckState state = selectAllCheckBox()->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < list->listCount(); ++row)
        if (list->isCheckBoxCell(row))
            list->Row(row)->setCheckState(0, state);
}

void ExcludedAccountsWindow::saveExclusions()
{
    // reportView is a QPointer and turns null when the report view is destroyed, so a late Done
    // stores nothing.
    if (!reportView)
        return;
    AccountTreeList* list = accountList();
    // Built anew from the rows: with 4 and 9 checked and 7 unchecked the list becomes 4, 9. With
    // nothing checked it is empty and clears the earlier exclusions.
    QVector<qint64> ids;
    for (int row = 0; row < list->listCount(); ++row) {
        if (!list->isCheckBoxCell(row) || list->Row(row)->checkState(0) != Qt::Checked)
            continue;
        const qint64 id = list->accountIDAt(row);
        if (id >= 0)
            ids << id;
    }
    // Assigned before the redraw, so the report is drawn with the new list.
    reportView->excludedAccounts = ids;
    reportView->redraw();
}

void ExcludedAccountsWindow::onDoneClicked()
{
    // Saved first, while the tree still exists, because closing leads to the window's deletion.
    saveExclusions();
    close();
}
