// The transaction window's line list: its hand-over from the window, the lines read from the
// file into it, and the commands on the selected line.
#include "entry/TransactionWindow.h"

#include "controls/LocalizedPopupMenu.h"
#include "controls/SelectAllEditField.h"
#include "entry/SplitComboEditor.h"
#include "entry/SplitLineList.h"
#include "entry/SplitTextEditor.h"
#include "entry/TransactionWindowHelpers.h"
#include "model/AccountInfo.h"
#include "model/CheckNumbers.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidgetItem>

using TransactionWindowHelpers::appendOnce;
using TransactionWindowHelpers::uiText;

// The guard covers a page change that arrives while there is no line list yet. Otherwise cell
// editing ends, so that no editor stays open across the change of page.
void TransactionWindow::onPageChanged()
{
    if (!lineList)
        return;
    lineList->isEditing = false;
    lineList->hideEditors();
}

// Lends the window's own editors, To account box, summary label and currency box to the list,
// which then works on the same controls as the window.
void TransactionWindow::onLineListOpened()
{
    lineList->textEditor = lineTextEditor;
    lineList->comboEditor = lineComboEditor;
    lineList->toAccountBox = toAccountCombo;
    lineList->totalLabel = summaryLabel;
    lineList->currencyBox = currencyPopup;
    if (QTreeWidgetItem* header = lineList->headerItem())
        header->setTextAlignment(SplitLineList::ColAmount, Qt::AlignRight | Qt::AlignVCenter);
    if (lineList->numberSortColumns.size() > 1)
        lineList->numberSortColumns[1] = true;
}

// Only notes the row ID; the stored row stays on file until saveTransaction removes it in the same
// group of writes as the lines. A non-empty deletedLines also keeps that save from returning early
// as unchanged. An ID of -1, a line never stored, is skipped there.
void TransactionWindow::onLineDeleted(qint64 lineID)
{
    deletedLines.append(lineID);
}

// The whole date is selected, so that typing replaces it.
void TransactionWindow::onLineListBackToDate()
{
    dateField->setFocus(Qt::BacktabFocusReason);
    dateField->setSelection(0, int(dateField->text().size()));
}

void TransactionWindow::onResized()
{
    if (lineList)
        lineList->editCell(lineList->currentEditRow, lineList->currentEditColumn, true);
}

void TransactionWindow::enableMenuItems()
{
    const int row = lineList->listIndex();
    // The tag of the last column holds the line's row ID, -1 while it is not stored. The range is
    // tested first because no selection gives no row to read.
    const bool saved = row >= 0 && row < lineList->listCount()
                       && lineList->cellTag(row, lineList->listColumnCount() - 1).toLongLong() != -1;
    // disabled as long as no check printing is installed
    MenuCommands::enable(QStringLiteral("FilePrintSelectedTransactionasCheck"), saved && bool(printCheck));
}

// The result is false on every path, after printing too, so it does not tell whether a check was
// printed.
bool TransactionWindow::printSelectedLineAsCheck()
{
    const int row = lineList->listIndex();
    if (row < 0 || row >= lineList->listCount())
        return false;
    const qint64 id = lineList->cellTag(row, lineList->listColumnCount() - 1).toLongLong();
    if (!printCheck)
        return false;
    // The check prints what is stored: what was typed here and not yet saved is saved first,
    // or nothing is printed, so that a check never shows other values than the window.
    lineList->hideEditors();
    lineList->isEditing = false;
    if (hasUnsavedChanges()) {
        // Kept in a variable because the answer comes back as the button's text in the user's
        // language and is compared with it.
        const QString save = uiText("Save");
        const QString answer = prompter().askButtons(
            Prompter::Kind::Confirm, uiText("Would you like to save the changes to this Transaction?"),
            uiText("The check is printed as the transaction is stored, so the changes are saved first."),
            {save, uiText("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer != save || !saveTransaction(false))
            return false;
    }
    printCheck(id);
    return false;
}

void TransactionWindow::addLine(SQLite::Statement* row)
{
    if (!row)
        return;
    lineList->isEditing = false;
    lineList->hideEditors();
    const qint64 payee = row->getColumn("Payee").getInt64();
    const qint64 to = row->getColumn("AccountTo").getInt64();
    const qint64 from = row->getColumn("AccountFrom").getInt64();
    double amount = row->getColumn("Amount").getDouble();
    qint64 other = from;
    // Amounts show as seen from the window's account. With window account 5, a row of 50 from 7 to
    // 5 shows 50 facing 7; a row of 50 from 5 to 7 shows -50 facing 7, and saveLine turns it back
    // to 50 with the same two sides.
    if (to != toAccountID) {
        amount = -amount;
        other = to;
        // written back in the form it is stored in (see saveLine)
        if (from == toAccountID)
            m_linesStoredFromWindowSide.insert(row->getColumn("ID").getInt64());
    }
    // Noted at reading, so this account's balance is still recalculated after a save that moves
    // the line to another account.
    appendOnce(m_accountsToUpdate, other);
    const qint64 check = row->getColumn("CheckNumber").getInt64();
    const int r = lineList->addRow(Globals::personNameOf(payee));
    lineList->setCellTag(r, SplitLineList::ColPayee, payee);
    lineList->setCellText(r, SplitLineList::ColAmount, SplitLineList::moneyText(amount));
    lineList->setCellText(r, SplitLineList::ColAccount, AccountInfo(other).name());
    lineList->setCellTag(r, SplitLineList::ColAccount, other);
    lineList->setCellText(r, SplitLineList::ColNum, check != 0 ? QString::number(check) : QString());
    lineList->setCellText(r, SplitLineList::ColMemo, Db::readText(row->getColumn("Memo")));
    lineList->setCellText(r, SplitLineList::ColPmtMeth, Db::readText(row->getColumn("PaymentMethod")));
    // This ID decides in saveLine between updating the stored row and, at -1, writing a new one.
    lineList->setCellTag(r, lineList->listColumnCount() - 1, static_cast<qint64>(row->getColumn("ID").getInt64()));
}

qint64 TransactionWindow::lineTag(int row, int column) const
{
    return lineList->cellTag(row, column).toLongLong();
}

// 0 stands for no check number, which addLine shows as an empty cell. The outcome of the reading
// is not passed on; saveTransaction refuses unreadable text before it asks for the number here.
qint64 TransactionWindow::lineCheckNumber(int row) const
{
    qint64 number = 0;
    CheckNumbers::read(lineList->cellText(row, SplitLineList::ColNum), number);
    return number;
}
