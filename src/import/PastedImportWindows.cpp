#include "import/PastedImportWindows.h"

#include "app/AppCommands.h"
#include "import/PastedStatementImport.h"
#include "import/WinImportBraintree.h"
#include "import/WinImportPayPalHistoryPage.h"
#include "mainwindow/InterfacePictures.h"
#include "model/Globals.h"
#include "model/localizations.h"
#include "platform/Prompter.h"
#include "prefs/ModPrefs.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>

using localizations::getlocalstring;

namespace PastedImportWindows {

void registerPastedImportWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showPayPalImport = [] {
        WinImportPayPalHistoryPage* w = WinImportPayPalHistoryPage::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    h.showBraintreeImport = [] {
        WinImportBraintree* w = WinImportBraintree::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
}

qint64 chosenAccount(const QComboBox* combo)
{
    const int i = combo->currentIndex();
    if (i < 0 || (combo->isEditable() && combo->currentText() != combo->itemText(i)))
        return -1;
    return combo->itemData(i).toLongLong();
}

void loadAccountChoices(QComboBox* const combos[3])
{
    const PastedImport::Settings stored = PastedImport::readSettings(ModPrefs::PayPalImportSettings);
    const qint64 ids[3] = {stored.bank, stored.income, stored.fees};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(combos[i]);
        Globals::LoadInfoToCombo(combos[i], 0, ids[i] > 0 ? ids[i] : -1, QString(), -2, i == 0 ? 3 : -1);
    }
}

bool checkAccountChoices(QComboBox* const combos[3], QLabel* const canvases[3], bool statuses[3], bool showMessages,
                         QWidget* parent)
{
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        statuses[i] = PastedImport::choicePasses(i, chosenAccount(combos[i]));
        if (!statuses[i]) {
            all = false;
            if (showMessages)
                prompter().msgBox(PastedImport::choiceMessage(i), QString(), parent);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const QString picture = statuses[i] ? QStringLiteral("success") : QStringLiteral("problem");
        canvases[i]->setPixmap(InterfacePictures::pixmap(picture));
        canvases[i]->setProperty("backdrop", picture);
        canvases[i]->repaint();
    }
    return all;
}

bool askImportAnyway(const QString& message, const QStringList& lines, const QString& consequence, QWidget* parent)
{
    QString explanation = lines.mid(0, 10).join(u'\n');
    if (lines.size() > 10)
        explanation += u'\n' + getlocalstring(QStringLiteral("and")) + u' ' + QString::number(lines.size() - 10) + u' '
                       + getlocalstring(QStringLiteral("more"));
    explanation += QStringLiteral("\n\n") + consequence;
    const QString anyway = getlocalstring(QStringLiteral("Import Anyway"));
    return prompter().askButtons(message, explanation, {anyway, getlocalstring(QStringLiteral("Cancel"))}, 1,
                                 Prompter::Icon::Caution, parent)
           == anyway;
}

void removeRows(QTreeWidget* list, const QSet<QTreeWidgetItem*>& gone)
{
    list->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> kept;
    kept.reserve(list->topLevelItemCount());
    while (list->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = list->takeTopLevelItem(list->topLevelItemCount() - 1);
        if (gone.contains(item))
            delete item;
        else
            kept.prepend(item);
    }
    list->addTopLevelItems(kept);
    list->setUpdatesEnabled(true);
}

void finishImport(const qint64 accounts[3], qint64 year, const QStringList& types, int count, QWidget* parent)
{
    Globals::UpdateAccountBalances(accounts[0], year, false);
    ModPrefs::PayPalImportSettings = PastedImport::settingsText(accounts[0], accounts[1], accounts[2], types);
    ModPrefs::SavePreferences();
    prompter().msgBox(getlocalstring(QStringLiteral("Imported")) + u' ' + QString::number(count) + u' '
                          + getlocalstring(QStringLiteral("Item(s).")),
                      QString(), parent);
}

} // namespace PastedImportWindows
