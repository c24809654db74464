/*
 * Builds the dates page and turns a chosen month into a stored start date. A tax year choice is
 * written at once as a single setting, while a fiscal year choice is checked against the stored
 * month, confirmed unless the setup assistant is running, and then handed to a renumbering run.
 * When a write fails or the question is declined, the menu goes back to the month on file. That
 * step raises isLoading, which makes both handlers ignore the change.
 */
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

#include "controls/LocalizedPopupMenu.h"
#include "mainwindow/MainWindow.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/FiscalDates.h"
#include "company/FiscalYearProgressDialog.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QLabel>

using namespace CompanySettingsParts;

// ---- dates page ------------------------------------------------------------------------------

void CompanySettingsWindow::createCalendarPage()
{
    label(1, "datesTitleLabel", QStringLiteral("Dates"), 206, 22, 629, 20, 14, Bold | Centre);
    label(1, "datesTextLabel",
          QStringLiteral("These dates are used by Quillmark to generate several totals and reports.\r\nThese dates "
                         "can be modified in the future by editing your Company Settings."),
          206, 62, 629, 48, 12, Multi | Centre);
    label(1, "fiscalYearStartLabel", QStringLiteral("Fiscal Year Start Month:"), 206, 174, 193, 20, 12, Right);
    fiscalYearStartPopup = new LocalizedPopupMenu(page(1));
    fiscalYearStartPopup->setObjectName(QStringLiteral("fiscalYearStartPopup"));
    place(fiscalYearStartPopup, 408, 175, 166, 20);
    label(1, "fiscalYearStartNoteLabel",
          QStringLiteral("The Fiscal Year Start Month is the first month of your business's fiscal year. Your fiscal "
                         "quarters will be calculated based on the month entered here."),
          407, 200, 312, 53, 11, Multi);
    label(1, "taxYearStartLabel", QStringLiteral("Tax Year Start Month:"), 206, 284, 193, 20, 12, Right);
    taxYearStartPopup = new LocalizedPopupMenu(page(1));
    taxYearStartPopup->setObjectName(QStringLiteral("taxYearStartPopup"));
    place(taxYearStartPopup, 408, 285, 166, 20);
    label(1, "taxYearStartNoteLabel",
          QStringLiteral("The Tax Year Start Month usually matches the Fiscal Year Start Month, and is used when "
                         "generating reports specifically for tax purposes."),
          407, 313, 312, 40, 11, Multi);
    setTabOrder(fiscalYearStartPopup, taxYearStartPopup);
    // The fiscal year changes once a month is chosen, never at each month the arrow keys pass.
    fiscalYearStartPopup->Chosen = [this] { onFiscalYearStartChanged(); };
    taxYearStartPopup->Change = [this] { onTaxYearStartChanged(); };
}

// Shows the month on file, for example row 3 for 1 April; an invalid date shows row 0, January.
// The earlier isLoading value is put back rather than false, so a call made during a longer load
// doesn't end that load's protection.
void CompanySettingsWindow::showStoredMonth(LocalizedPopupMenu* popup, const QDateTime& start)
{
    const bool was = isLoading;
    isLoading = true;
    popup->setListIndex(start.isValid() ? start.date().month() - 1 : 0);
    isLoading = was;
}

// The year is today's even when the month is still ahead: row 6 picked in March 2024 gives 1 July
// 2024 at midnight. Rows run from 0 to 11, and a row outside them would give an invalid date, so
// both handlers turn negative rows away first.
QDateTime CompanySettingsWindow::monthStartDate(int row)
{
    const QDate today = Clock::instance().today();
    return QDateTime(QDate(today.year(), row + 1, 1), QTime(0, 0, 0));
}

void CompanySettingsWindow::onTaxYearStartChanged()
{
    const int row = taxYearStartPopup->listIndex();
    if (isLoading || row < 0)
        return;
    if (!Globals::saveCompanySetting(QStringLiteral("TaxYearStartDate"), monthStartDate(row)))
        showStoredMonth(taxYearStartPopup, FiscalDates::thisTaxYearStart());
}

void CompanySettingsWindow::onFiscalYearStartChanged()
{
    const int row = fiscalYearStartPopup->listIndex();
    if (isLoading || row < 0)
        return;
    // Back on the stored month (walked away and back, picked again from the list): no change.
    const QDateTime stored = FiscalDates::thisFiscalYearStart();
    // Only the month is compared, so the stored year plays no part. Without a valid stored date,
    // whichever month was picked goes on as a change.
    if (stored.isValid() && stored.date().month() == row + 1)
        return;
    if (!isSetupAssistant) {
        const QString save = uiText("Save");
        const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
            uiText("Are you sure you want to change your Fiscal Year?"),
            uiText("This will update all transactions and accounts in your database to recalculate balances for the new "
              "fiscal year settings. This may take a while depending on the size of your database."),
            {save, uiText("Cancel")}, 1, Prompter::Icon::Caution, this);
        // The answer is matched against the same translated caption that was offered as a button;
        // any other answer counts as a refusal.
        if (answer != save) {
            showStoredMonth(fiscalYearStartPopup, FiscalDates::thisFiscalYearStart());
            return;
        }
    }
    // The new start and the renumbering are one group on a worker: both or neither.
    fiscalYearStartPopup->setEnabled(false);
    const bool ok = FiscalYearProgressDialog::runRenumbering(monthStartDate(row));
    // Enabled again before the result is looked at, so a failed run leaves a usable menu too.
    fiscalYearStartPopup->setEnabled(true);
    // The keys come back here once the progress window has gone.
    activateWindow();
    if (!ok) {
        showStoredMonth(fiscalYearStartPopup, FiscalDates::thisFiscalYearStart());
        return;
    }
    // Reached only after a successful run. With no main window, neither the account list nor the
    // totals are reloaded.
    if (MainWindow* w = MainWindow::existing()) {
        w->reloadAccountList();
        Globals::reloadAllTotals();
    }
}
