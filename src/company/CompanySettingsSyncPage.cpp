#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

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
    label(9, "StaticText52",
          QStringLiteral("For the best syncing results with Brackenwell, you may want to first import your Clients, "
                         "Contacts, and Debt/Credit types from Brackenwell. You can do so using the several menu items "
                         "located at File Menu > Import > Brackenwell."),
          210, 19, 622, 64, 12, Bold | Centre | Multi | Localized);
    label(9, "StaticText53", QStringLiteral("Default Income Account:"), 195, 95, 161, 20, 12, Right | Localized);
    PopupMenu2 = new QComboBox(page(9));
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    place(PopupMenu2, 359, 96, 196, 20);
    label(9, "StaticText54", accountNote, 360, 118, 409, 25, 10, Multi, grey116);
    label(9, "StaticText531", QStringLiteral("Default Bank Account:"), 195, 165, 161, 20, 12, Right | Localized);
    PopupMenu3 = new QComboBox(page(9));
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    place(PopupMenu3, 359, 166, 196, 20);
    label(9, "StaticText57", accountNote, 360, 188, 417, 25, 10, Multi, grey116);
    label(9, "StaticText5311", QStringLiteral("Brackenwell Sync Mode:"), 195, 246, 161, 20, 12, Right | Localized);

    m_brackSyncing = new QButtonGroup(this);
    m_brackSyncing->setExclusive(true);
    struct Member {
        int index;
        const char* caption;
        int top;
        int width;
    };
    const Member members[] = {
        {0, "No Brackenwell Syncing", 246, 358},
        {2, "Payments as Transactions", 276, 358},
        {1, "Debt/Credits as Transactions once paid in Brackenwell", 306, 358},
        {3, "Invoices as Accounts Receivable Items (requires Brackenwell 11 or newer)", 336, 473},
    };
    for (const Member& m : members) {
        auto* b = makeMember<LocalizedRadioButton>(m_brackSyncing, "BrackSyncing", m.index, page(9),
                                                   QString::fromUtf8(m.caption));
        place(b, 359, m.top, m.width, 20);
    }
    BrackSyncing(0)->setChecked(true);
    CHBRKconvertDCwhenpaid1 = new LocalizedCheckBox(QStringLiteral("Convert when paid in Brackenwell"), page(9));
    CHBRKconvertDCwhenpaid1->setObjectName(QStringLiteral("CHBRKconvertDCwhenpaid1"));
    CHBRKconvertDCwhenpaid1->setEnabled(false);
    place(CHBRKconvertDCwhenpaid1, 388, 359, 329, 20);
    StaticText55 = label(9, "StaticText55", QStringLiteral("Last Import:"), 210, 398, 622, 20, 11, Centre);
    PushButton17 = new LocalizedPushButton(QStringLiteral("Import New Brackenwell Items"), page(9));
    PushButton17->setObjectName(QStringLiteral("PushButton17"));
    PushButton17->setAutoDefault(false);
    place(PushButton17, 315, 430, 200, 20);
    PushButton171 = new LocalizedPushButton(QStringLiteral("Import All Brackenwell Items"), page(9));
    PushButton171->setObjectName(QStringLiteral("PushButton171"));
    PushButton171->setAutoDefault(false);
    place(PushButton171, 532, 430, 200, 20);
    for (auto [button, mode] : {std::pair{PushButton17, ""}, std::pair{PushButton171, "all"}}) {
        connect(button, &QPushButton::clicked, this, [mode] {
            if (AppCommands::hooks().brackenwellImportFromSettings)
                AppCommands::hooks().brackenwellImportFromSettings(QString::fromLatin1(mode));
        });
    }
    label(9, "StaticText56",
          QStringLiteral("Import New will show a window with all Brackenwell items of the selected type that have "
                         "created dates newer than your most recent import. Import All will show a window with all "
                         "valid items of the selected type."),
          217, 464, 616, 28, 10, Centre | Multi | Localized, QColor(113, 113, 113));

    setTabOrder(PopupMenu2, BrackSyncing(0));
    setTabOrder(BrackSyncing(0), BrackSyncing(1));
    setTabOrder(BrackSyncing(1), BrackSyncing(2));
    setTabOrder(BrackSyncing(2), PushButton17);
    setTabOrder(PushButton17, PushButton171);
    setTabOrder(PushButton171, PopupMenu3);
    setTabOrder(PopupMenu3, CHBRKconvertDCwhenpaid1);
    setTabOrder(CHBRKconvertDCwhenpaid1, BrackSyncing(3));

    connect(m_brackSyncing, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            BrackSyncing_Action(id);
    });
    connect(CHBRKconvertDCwhenpaid1, &QCheckBox::toggled, this, [this](bool on) {
        if (!IsLoading)
            Globals::SaveCompanySetting(QStringLiteral("BRKSYNCdoconvertinvoices"), on);
    });
    auto storeAccount = [this](QComboBox* popup, const char* setting) {
        connect(popup, &QComboBox::currentIndexChanged, this, [this, popup, setting](int row) {
            if (IsLoading || row < 0)
                return;
            Globals::SaveCompanySetting(QString::fromLatin1(setting), popup->itemData(row).toLongLong());
        });
    };
    storeAccount(PopupMenu2, "BRKSYNCdefaultincome");
    storeAccount(PopupMenu3, "BRKSYNCdefaultbank");
}

void CompanySettingsWindow::BRKDoEnableBasedonRadios()
{
    const int mode = selectedBrackSyncing();
    if (mode == 1) {
        BRACKDCmode(0)->setEnabled(true);
        CHBRKconvertDCwhenpaid->setEnabled(BRACKDCmode(1)->isChecked());
    } else {
        BRACKDCmode(0)->setEnabled(false);
        BRACKDCmode(1)->setEnabled(false);
        CHBRKconvertDCwhenpaid->setEnabled(false);
    }
    CHBRKconvertDCwhenpaid1->setEnabled(mode == 3);
}

// The sync mode stored in the company file, shown again without storing anything.
void CompanySettingsWindow::showStoredSyncMode()
{
    const qint64 stored =
        wholeNumber(Globals::GetCompanySetting(QStringLiteral("BRKSYNCmainmode"), QStringLiteral("number"), 10));
    const bool was = IsLoading;
    IsLoading = true;
    if (stored >= 0 && stored <= 3)
        BrackSyncing(int(stored))->setChecked(true);
    BRKDoEnableBasedonRadios();
    IsLoading = was;
}

void CompanySettingsWindow::BrackSyncing_Action(int)
{
    if (IsLoading) {
        BRKDoEnableBasedonRadios();
        return;
    }
    const int mode = selectedBrackSyncing();
    if (mode < 0)
        return;
    const bool needsReceivables = mode == 3 || (mode == 1 && BRACKDCmode(1)->isChecked());
    if (needsReceivables &&
        !Globals::GetCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool()) {
        // The refused mode is never stored: the one stored before shows again, whatever the answer.
        showStoredSyncMode();
        const QString ok = L("OK");
        const QString answer = prompter().askButtons(
            L("This company has Accounts Receivable/Payable turned off!"),
            L("With AR/AP turned off, you simply enter Bills or Payments when they are actually paid. Press OK to "
              "edit your company's settings for AR/AP."),
            {ok, L("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer == ok)
            ListBox8->SetListIndex(0);
        return;
    }
    BRKDoEnableBasedonRadios();
    const bool ok = runGroup([mode] {
        Globals::WriteCompanySetting(QStringLiteral("BRKSYNCmainmode"), qint64(mode));
        if (mode == 1)
            Globals::WriteCompanySetting(QStringLiteral("BRKSYNCdcmode"), qint64(0));
    });
    if (!ok)
        showStoredSyncMode();
}
