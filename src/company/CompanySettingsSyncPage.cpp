/*
 * Builds the page on which a company chooses how Brackenwell items come in, and keeps its choices
 * in the company settings. createSyncPage must run first, since the other methods work on the
 * controls it makes. A newly checked mode goes through onSyncModeChosen, which checks the
 * receivables setting, adjusts the dependent controls and writes the mode. When the mode is
 * refused or the write fails, showStoredSyncMode puts the stored one back on screen. The isLoading
 * flag, shared by all handlers here, separates filling in the controls from a user's change, so
 * that showing a value does not write it again.
 */
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"
#include "platform/Db.h"

#include "app/AppCommands.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/AlternatingListBox.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "platform/Prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace CompanySettingsParts;

// ---- Brackenwell syncing page -----------------------------------------------------------------

void CompanySettingsWindow::createSyncPage()
{
    const QColor grey116(116, 116, 116);
    const QString accountNote = QStringLiteral(
        "This Account will be used when importing Invoices or Payments, or when importing Debt/Credits of types that "
        "have not been imported as Income Accounts.");
    label(9, "syncIntroLabel",
          QStringLiteral("For the best syncing results with Brackenwell, you may want to first import your Clients, "
                         "Contacts, and Debt/Credit types from Brackenwell. You can do so using the several menu items "
                         "located at File Menu > Import > Brackenwell."),
          210, 19, 622, 64, 12, Bold | Centre | Multi | Localized);
    label(9, "syncIncomeAccountLabel", QStringLiteral("Default Income Account:"), 195, 95, 161, 20, 12, Right | Localized);
    syncIncomeAccountPopup = new QComboBox(page(9));
    syncIncomeAccountPopup->setObjectName(QStringLiteral("syncIncomeAccountPopup"));
    place(syncIncomeAccountPopup, 359, 96, 196, 20);
    label(9, "syncIncomeAccountNoteLabel", accountNote, 360, 118, 409, 25, 10, Multi, grey116);
    label(9, "syncBankAccountLabel", QStringLiteral("Default Bank Account:"), 195, 165, 161, 20, 12, Right | Localized);
    syncBankAccountPopup = new QComboBox(page(9));
    syncBankAccountPopup->setObjectName(QStringLiteral("syncBankAccountPopup"));
    place(syncBankAccountPopup, 359, 166, 196, 20);
    label(9, "syncBankAccountNoteLabel", accountNote, 360, 188, 417, 25, 10, Multi, grey116);
    label(9, "syncModeLabel", QStringLiteral("Brackenwell Sync Mode:"), 195, 246, 161, 20, 12, Right | Localized);

    // The group alone keeps one mode checked at a time, because makeMember turns off each button's
    // own auto-exclusive behaviour.
    m_syncModes = new QButtonGroup(this);
    m_syncModes->setExclusive(true);
    struct Member {
        int index;
        const char* caption;
        int top;
        int width;
    };
    // Listed in screen order, while index is the number written to the company file. The two
    // differ: mode 2 stands above mode 1. Rows can be moved by changing top, but a new index would
    // change what existing files mean.
    const Member members[] = {
        {0, "No Brackenwell Syncing", 246, 358},
        {2, "Payments as Transactions", 276, 358},
        {1, "Debt/Credits as Transactions once paid in Brackenwell", 306, 358},
        {3, "Invoices as Accounts Receivable Items (requires Brackenwell 11 or newer)", 336, 473},
    };
    for (const Member& m : members) {
        auto* b = makeMember<LocalizedRadioButton>(m_syncModes, "syncModeButton", m.index, page(9),
                                                   QString::fromUtf8(m.caption));
        place(b, 359, m.top, m.width, 20);
    }
    // Checked before the group's signal is connected further down, so building the page does not
    // run onSyncModeChosen and stores nothing.
    syncModeButton(0)->setChecked(true);
    convertInvoicesWhenPaidCheckBox = new LocalizedCheckBox(QStringLiteral("Convert when paid in Brackenwell"), page(9));
    convertInvoicesWhenPaidCheckBox->setObjectName(QStringLiteral("convertInvoicesWhenPaidCheckBox"));
    convertInvoicesWhenPaidCheckBox->setEnabled(false);
    // Set 29 to the right of the mode buttons and 23 below mode 3 (336 + 23 = 359), so it reads as
    // a sub-option of that mode.
    place(convertInvoicesWhenPaidCheckBox, 388, 359, 329, 20);
    lastImportLabel = label(9, "lastImportLabel", QStringLiteral("Last Import:"), 210, 398, 622, 20, 11, Centre);
    importNewItemsButton = new LocalizedPushButton(QStringLiteral("Import New Brackenwell Items"), page(9));
    importNewItemsButton->setObjectName(QStringLiteral("importNewItemsButton"));
    importNewItemsButton->setAutoDefault(false);
    place(importNewItemsButton, 315, 430, 200, 20);
    importAllItemsButton = new LocalizedPushButton(QStringLiteral("Import All Brackenwell Items"), page(9));
    importAllItemsButton->setObjectName(QStringLiteral("importAllItemsButton"));
    importAllItemsButton->setAutoDefault(false);
    place(importAllItemsButton, 532, 430, 200, 20);
    // Both buttons share one handler and differ only in the text passed on. The hook is looked up
    // at the click, not here, and a click does nothing while no hook is set.
    for (const auto& [button, mode] : {std::pair{importNewItemsButton, ""}, std::pair{importAllItemsButton, "all"}}) {
        const char* const importMode = mode; // clang 14 cannot capture a structured binding
        connect(button, &QPushButton::clicked, this, [importMode] {
            if (AppCommands::hooks().brackenwellImportFromSettings)
                AppCommands::hooks().brackenwellImportFromSettings(QString::fromLatin1(importMode));
        });
    }
    label(9, "syncImportNoteLabel",
          QStringLiteral("Import New will show a window with all Brackenwell items of the selected type that have "
                         "created dates newer than your most recent import. Import All will show a window with all "
                         "valid items of the selected type."),
          217, 464, 616, 28, 10, Centre | Multi | Localized, QColor(113, 113, 113));

    // Keyboard order as the page reads: the two accounts, the modes from the top, the import buttons.
    const QList<QWidget*> order{syncIncomeAccountPopup, syncBankAccountPopup, syncModeButton(0), syncModeButton(2),
                                syncModeButton(1), syncModeButton(3), convertInvoicesWhenPaidCheckBox,
                                importNewItemsButton, importAllItemsButton};
    // Each call links one neighbouring pair, so the nine controls need eight calls, starting at
    // index 1.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // A switch from one mode to another emits this twice, once for the button going off and once
    // for the one going on. Only the second is handled, so a change is processed once.
    connect(m_syncModes, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            onSyncModeChosen(id);
    });
    connect(convertInvoicesWhenPaidCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!isLoading)
            Globals::saveCompanySetting(QStringLiteral("BRKSYNCdoconvertinvoices"), on);
    });
    // The setting name is captured as a bare pointer, which stays valid after this method returns
    // only because the callers pass string literals.
    auto storeAccount = [this](QComboBox* popup, const char* setting) {
        connect(popup, &QComboBox::currentIndexChanged, this, [this, popup, setting](int row) {
            // Row -1 means that nothing is selected, as after the list is cleared, and must not
            // overwrite the stored account.
            if (isLoading || row < 0)
                return;
            Globals::saveCompanySetting(QString::fromLatin1(setting), popup->itemData(row).toLongLong());
        });
    };
    storeAccount(syncIncomeAccountPopup, "BRKSYNCdefaultincome");
    storeAccount(syncBankAccountPopup, "BRKSYNCdefaultbank");
}

// Only enabled states change here, never check marks, so no toggled signal fires and nothing is
// stored. In mode 1 the debt conversion box follows debtCreditModeButton(1); in mode 3 the invoice
// box is available; in modes 0 and 2 both boxes are off.
void CompanySettingsWindow::enableSyncOptions()
{
    const int mode = selectedSyncMode();
    if (mode == 1) {
        debtCreditModeButton(0)->setEnabled(true);
        convertDebtsWhenPaidCheckBox->setEnabled(debtCreditModeButton(1)->isChecked());
    } else {
        debtCreditModeButton(0)->setEnabled(false);
        debtCreditModeButton(1)->setEnabled(false);
        convertDebtsWhenPaidCheckBox->setEnabled(false);
    }
    convertInvoicesWhenPaidCheckBox->setEnabled(mode == 3);
}

// The sync mode stored in the company file, shown again without storing anything.
void CompanySettingsWindow::showStoredSyncMode()
{
    const qint64 stored =
        wholeNumber(Globals::readCompanySetting(QStringLiteral("BRKSYNCmainmode"), QStringLiteral("number"), 10));
    // The earlier value is restored at the end instead of false, so a call made during a larger
    // load does not end that load's protection.
    const bool was = isLoading;
    isLoading = true;
    // An unreadable number arrives as -1 and a stray 7 is out of range too; either leaves the
    // current button checked.
    if (stored >= 0 && stored <= 3)
        syncModeButton(int(stored))->setChecked(true);
    // Needed even after setChecked, which emits no signal when the button was already checked.
    enableSyncOptions();
    isLoading = was;
}

// The id is ignored; the mode is read back from the buttons through selectedSyncMode.
void CompanySettingsWindow::onSyncModeChosen(int)
{
    if (isLoading) {
        enableSyncOptions();
        return;
    }
    const int mode = selectedSyncMode();
    if (mode < 0)
        return;
    // Mode 3 always needs receivables, mode 1 only with debtCreditModeButton(1) checked, and modes
    // 0 and 2 never do.
    const bool needsReceivables = mode == 3 || (mode == 1 && debtCreditModeButton(1)->isChecked());
    if (needsReceivables &&
        !Globals::readCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool()) {
        // The refused mode is never stored: the one stored before shows again, whatever the answer.
        showStoredSyncMode();
        const QString ok = uiText("OK");
        const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
            uiText("This company has Accounts Receivable/Payable turned off!"),
            uiText("With AR/AP turned off, you simply enter Bills or Payments when they are actually paid. Press OK to "
              "edit your company's settings for AR/AP."),
            {ok, uiText("Cancel")}, 1, Prompter::Icon::Caution, this);
        // The answer is compared with the same translated text that was offered as a button, so
        // the test holds in any language.
        if (answer == ok)
            pageList->setListIndex(0);
        return;
    }
    enableSyncOptions();
    // The button has already changed on screen by now, so a failed write has to be followed by
    // showing the stored mode again.
    const bool ok = Db::runWrite([mode] {
        Globals::writeCompanySetting(QStringLiteral("BRKSYNCmainmode"), qint64(mode));
        if (mode == 1)
            Globals::writeCompanySetting(QStringLiteral("BRKSYNCdcmode"), qint64(0));
    });
    if (!ok)
        showStoredSyncMode();
}
