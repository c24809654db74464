/*
 * Fills the global opener callbacks through which other code opens transaction windows. Each
 * opener creates a window that deletes itself on closing, loads it, and only then shows it and
 * brings it to the front.
 */
#include "entry/EntryWindows.h"

#include "entry/TransactionWindow.h"
#include "entry/SplitLineList.h"
#include "model/Globals.h"

void registerEntryWindows()
{
    Globals::WindowOpeners& o = Globals::openers();
    o.openTransaction = [](qint64 transactionID, qint64 presetAccount) {
        auto* w = new TransactionWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->transactionID = transactionID;
        // The IDs go in before loadTransaction, which takes no arguments and so can know them only
        // from the window.
        w->openedTransactionID = transactionID;
        w->toAccountID = presetAccount;
        w->openedAccountID = presetAccount;
        w->loadTransaction();
        w->show();
        w->raise();
        w->activateWindow();
    };
    o.openBlankTransaction = [](qint64 presetAccount) {
        auto* w = new TransactionWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->loadBlankTransaction(false);
        if (presetAccount > 0)
            w->loadToAccountMenu(presetAccount);
        w->lineList->updateSummary();
        w->show();
        w->raise();
        w->activateWindow();
    };
}
