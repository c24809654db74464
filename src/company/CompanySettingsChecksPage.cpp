/*
 * Runs the checks page: two currency fields stored as they change, a list of the five check
 * formats that leads to their editor, and a list of accounts with the format each one uses. Rows
 * carry their key as a tag on column 0, a format number in the first list and an account ID in the
 * second, and later steps work from those tags. A click or the space key selects an account row
 * and then opens the format menu. The chosen name is turned back into a number and written to the
 * account of the selected row, so that selection has to be made before the menu opens.
 */
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

#include "app/App.h"
#include "controls/LocalizedText.h"
#include "controls/ContextMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QHeaderView>
#include <QLabel>
#include <QToolButton>

using namespace CompanySettingsParts;

// ---- checks page ------------------------------------------------------------------------------

void CompanySettingsWindow::createChecksPage()
{
    label(3, "checksTitleLabel", QStringLiteral("Checks"), 209, 23, 629, 20, 14, Bold | Centre);
    label(3, "currencyTextLabel", QStringLiteral("Currency Text:"), 192, 76, 106, 20, 12, Right | Localized);
    currencyTextField = field(3, "currencyTextField", 303, 76, 178, 22);
    currencyTextField->setText(QStringLiteral("Dollars"));
    label(3, "currencySymbolLabel", QStringLiteral("Currency Symbol:"), 522, 76, 113, 20, 12, Right | Localized);
    currencySymbolField = field(3, "currencySymbolField", 639, 76, 79, 22);
    currencySymbolField->setText(QStringLiteral("$"));
    label(3, "checkFormatsLabel", QStringLiteral("Check Print Formats:"), 209, 117, 322, 20, 12);
    checkFormatList = new AlternatingListBox(page(3));
    checkFormatList->setObjectName(QStringLiteral("checkFormatList"));
    checkFormatList->setListColumnCount(1);
    checkFormatList->setHeaderHidden(true);
    checkFormatList->setSelectionMode(QAbstractItemView::SingleSelection);
    checkFormatList->setRootIsDecorated(false);
    checkFormatList->setItemDelegate(new FixedRowDelegate(checkFormatList, 20));
    checkFormatList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    checkFormatList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(checkFormatList, 209, 139, 629, 115);
    editCheckFormatButton = new QToolButton(page(3));
    editCheckFormatButton->setObjectName(QStringLiteral("editCheckFormatButton"));
    editCheckFormatButton->setText(QStringLiteral("Edit"));
    editCheckFormatButton->setFocusPolicy(Qt::StrongFocus);
    // Starts disabled because no format is selected yet; onCheckFormatSelected keeps it in step
    // from then on.
    editCheckFormatButton->setEnabled(false);
    place(editCheckFormatButton, 778, 258, 60, 22);
    label(3, "accountCheckFormatsLabel", QStringLiteral("Select the Check Print Format for each of your Bank Accounts:"), 209, 290,
          629, 20, 12);
    accountCheckFormatList = new AlternatingListBox(page(3));
    accountCheckFormatList->setObjectName(QStringLiteral("accountCheckFormatList"));
    accountCheckFormatList->SetHeadings({QStringLiteral("Account"), QStringLiteral("Check Print Format")});
    accountCheckFormatList->setSelectionMode(QAbstractItemView::SingleSelection);
    accountCheckFormatList->setRootIsDecorated(false);
    accountCheckFormatList->setItemDelegate(new FixedRowDelegate(accountCheckFormatList, 20));
    // With the last section stretching, the fixed width set for column 1 would not hold. Off, the
    // format column keeps its 250 pixels and the account names take what is left of the 629, about
    // 379 before frame and scroll bar.
    accountCheckFormatList->header()->setStretchLastSection(false);
    accountCheckFormatList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    accountCheckFormatList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    accountCheckFormatList->header()->resizeSection(1, 250);
    accountCheckFormatList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    accountCheckFormatList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(accountCheckFormatList, 209, 312, 629, 175);
    // Connected after the fields have received their starting texts above, so "Dollars" and "$"
    // are not stored merely because the page is built.
    connect(currencyTextField, &QLineEdit::textChanged, this, [this] { onCurrencyTextChanged(); });
    connect(currencySymbolField, &QLineEdit::textChanged, this, [this] { onCurrencySymbolChanged(); });
    connect(checkFormatList, &QTreeWidget::itemSelectionChanged, this, [this] { onCheckFormatSelected(); });
    connect(checkFormatList, &QTreeWidget::itemDoubleClicked, this, [this] { editSelectedCheckFormat(); });
    connect(editCheckFormatButton, &QToolButton::clicked, this, [this] { editSelectedCheckFormat(); });
    accountCheckFormatList->CellClick = [this](qint64 row, qint64 column, qint64, qint64) {
        return onAccountCheckFormatClicked(int(row), int(column));
    };
    accountCheckFormatList->keyDown = [this](const QString& key) { return onAccountCheckFormatKey(key); };
    // Keyboard order as the page reads: the two fields, the formats and their button, the accounts.
    setTabOrder(currencyTextField, currencySymbolField);
    setTabOrder(currencySymbolField, checkFormatList);
    setTabOrder(checkFormatList, editCheckFormatButton);
    setTabOrder(editCheckFormatButton, accountCheckFormatList);
}

// Can be called again at any time, since both lists are emptied before they are filled. The format
// list needs no database; the account list stays empty when none is open. A read that fails
// partway also drops the rows already added, so a partial list is not left on show.
void CompanySettingsWindow::loadCheckFormats()
{
    App().addToMethodTrail(QStringLiteral("1810701"));
    checkFormatList->removeAllRows();
    for (int n = 0; n <= 4; ++n) {
        const int row = checkFormatList->addRow(LocalizedText::lookup(Globals::checkPrintFormatName(n)));
        checkFormatList->setCellTag(row, 0, n);
    }
    accountCheckFormatList->removeAllRows();
    if (!Db::isOpen())
        return;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name, ID, CheckPrintFormat FROM Accounts WHERE Type = '0' "
                                        "ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            // The stored format is read as text and converted, and text that isn't a number
            // converts to 0, so such an account shows the name of format 0.
            const int row = accountCheckFormatList->addRow(
                {Db::readText(q.getColumn(0)),
                 LocalizedText::lookup(Globals::checkPrintFormatName(Db::readText(q.getColumn(2)).toLongLong()))});
            // The ID is what the later update uses to find the account, so names may repeat
            // without harm.
            accountCheckFormatList->setCellTag(row, 0, qlonglong(q.getColumn(1).getInt64()));
            accountCheckFormatList->Row(row)->setTextAlignment(1, Qt::AlignCenter);
        }
    } catch (const SQLite::Exception&) {
        accountCheckFormatList->removeAllRows(); // the list stays empty
    }
}

void CompanySettingsWindow::onCheckFormatSelected()
{
    editCheckFormatButton->setEnabled(checkFormatList->listIndex() >= 0);
}

// Shared by the button and the double click. The row is checked here because a double click
// doesn't depend on the button being enabled, and the editor receives the tagged format number
// rather than the row. With no opener set, nothing opens.
void CompanySettingsWindow::editSelectedCheckFormat()
{
    const int row = checkFormatList->listIndex();
    if (row < 0)
        return;
    App().addToMethodTrail(QStringLiteral("1810702"));
    if (Globals::openers().editCheckFormat)
        Globals::openers().editCheckFormat(this, checkFormatList->cellTag(row, 0).toInt());
}

// Only the format column opens the menu; a click on a name or outside the rows returns false. The
// row is selected first because onCheckFormatChosen takes the account from the selection.
bool CompanySettingsWindow::onAccountCheckFormatClicked(int row, int column)
{
    if (column != 1 || row < 0 || row >= accountCheckFormatList->listCount())
        return false;
    accountCheckFormatList->setListIndex(row);
    openCheckFormatMenu(row, std::nullopt);
    return true;
}

// Rebuilds the menu at each opening and finds the current format by comparing displayed names. A
// cell showing the name of format 2 gives current = 2, while an empty or unmatched cell leaves -1.
// The cell text must therefore come from the same lookup as the menu rows.
void CompanySettingsWindow::openCheckFormatMenu(int row, std::optional<QPoint> at)
{
    // The menu opens on the account's format (none for a number no format has).
    const QString shown = accountCheckFormatList->cellText(row, 1);
    int current = -1;
    checkFormatMenu->removeAllRows();
    for (int n = 0; n <= 4; ++n) {
        const QString name = LocalizedText::lookup(Globals::checkPrintFormatName(n));
        if (!shown.isEmpty() && name == shown)
            current = n;
        checkFormatMenu->addRow(name, QString());
    }
    checkFormatMenu->Open(current, at);
}

bool CompanySettingsWindow::onAccountCheckFormatKey(const QString& key)
{
    // Space opens the current row's menu below its format cell (the row chosen with it).
    const int row = accountCheckFormatList->indexOfTopLevelItem(accountCheckFormatList->currentItem());
    // With no current item the index is -1, so the space key is left unhandled in an empty list.
    if (key != QLatin1String(" ") || row < 0)
        return false;
    accountCheckFormatList->setListIndex(row);
    // visualRect answers in viewport coordinates, so the point is mapped through the viewport;
    // mapping it through the list itself would shift the menu by the header and frame.
    const QRect cell = accountCheckFormatList->visualRect(accountCheckFormatList->model()->index(row, 1));
    openCheckFormatMenu(row, accountCheckFormatList->viewport()->mapToGlobal(cell.bottomLeft()));
    return true;
}

// Takes the format's displayed name and searches for its number, ignoring case and stopping at the
// first match. An unknown name or a missing selection ends the call before anything is written.
void CompanySettingsWindow::onCheckFormatChosen(const QString& text)
{
    int format = -1;
    for (int n = 0; n <= 4 && format < 0; ++n)
        if (LocalizedText::lookup(Globals::checkPrintFormatName(n)).compare(text, Qt::CaseInsensitive) == 0)
            format = n;
    const int row = accountCheckFormatList->listIndex();
    if (format < 0 || row < 0)
        return;
    App().addToMethodTrail(QStringLiteral("1810703"));
    const qint64 account = accountCheckFormatList->cellTag(row, 0).toLongLong();
    // Filled inside the write to tell two outcomes apart: a failed write, and one that succeeded
    // but matched no account because the row on show is out of date.
    int changed = 0;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement up(Db::conn(), "UPDATE Accounts SET CheckPrintFormat = ? WHERE ID = ?");
        up.bind(1, format);
        up.bind(2, static_cast<int64_t>(account));
        changed = up.exec();
    });
    if (!ok)
        return; // reported; the cell keeps the format on file
    if (changed == 0) {
        Prompter::instance().showMessageBox(uiText("This account no longer exists."), QString(), this);
        // Reading the accounts again removes the vanished one from the list.
        loadCheckFormats();
        return;
    }
    // The cell changes only after the write has succeeded, and updating it alone leaves the other
    // rows and the selection as they are.
    accountCheckFormatList->setCellText(row, 1, LocalizedText::lookup(Globals::checkPrintFormatName(format)));
}

// textChanged fires for each edit and also when code sets a different text, so both kinds of
// change reach storeText.
void CompanySettingsWindow::onCurrencyTextChanged() { storeText("CurrencyString", currencyTextField->text()); }
void CompanySettingsWindow::onCurrencySymbolChanged() { storeText("CurrencySymbol", currencySymbolField->text()); }
