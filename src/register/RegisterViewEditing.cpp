#include "register/RegisterView.h"

#include <QApplication>

#include "controls/CellKeyRouter.h"
#include "controls/MoneyField.h"
#include "controls/RefusedInput.h"
#include "model/AccountInfo.h"
#include "model/CheckNumbers.h"
#include "model/ConfirmStartDate.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/Localization.h"
#include "model/PayeeInfo.h"
#include "model/TransactionWriter.h"
#include "model/ValueText.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <mutex>

using namespace RegisterColumns;

namespace {

QString loc(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

} // namespace

QString RegisterView::payeePlaceholder() { return loc("Payee..."); }
QString RegisterView::accountPlaceholder() { return loc("Account..."); }

// ---- editing -------------------------------------------------------------------------------------------

bool RegisterView::rowEditable(int row) const
{
    return row >= 0 && row < listCount() && cellTag(row, Date).toBool();
}

qint64 RegisterView::rowFiscalYear(int row) const
{
    // The stored date of a loaded row is exact; its text may carry a two-digit year.
    const QDateTime stored = cellTag(row, Number).toDateTime();
    if (stored.isValid())
        return FiscalYearSplit::fiscalYearForDate(stored);
    QDateTime date;
    if (ValueText::parseDate(cellText(row, Date), date, false))
        return FiscalYearSplit::fiscalYearForDate(date);
    return 0;
}

void RegisterView::openCellEditor(qint64 transactionID, qint64 row, qint64 column, bool repositionOnly)
{
    if (row == -2 || row < 0 || row > listCount() - 1)
        return;
    // The entry row opened after midnight proposes the new day.
    if (transactionID == -1 && !repositionOnly)
        keepEntryRowOnToday();
    const bool newRecord = !isEditing || transactionID != editedTransactionID;
    editedTransactionID = transactionID;
    // What the row stood for before the edit, for the save's recalculations: taken when the
    // edit opens on a record (and again after each save), never from half-typed cells.
    if (newRecord && !repositionOnly) {
        previousFiscalYear = rowFiscalYear(int(row));
        previousOtherAccount = cellTag(int(row), Account).toLongLong();
        m_dateChanged = false;
        m_amountChanged = false;
        m_proposedNumber.clear();
    }
    isEditing = true;
    currentEditColumn = column;
    currentEditRow = row;
    const qint64 now = ticksNow();
    textEditor->lastClickTicks = now;
    comboEditor->lastClickTicks = now;
    const bool editable = rowEditable(int(row));
    textEditor->isRowEditable = editable;
    textEditor->setReadOnly(!editable);
    comboEditor->isRowEditable = editable;
    if (QLineEdit* le = comboEditor->lineEdit())
        le->setReadOnly(!editable);

    QWidget* used = nullptr;
    switch (column) {
    case Date:
    case Number:
    case Amount5:
    case Amount7:
        used = textEditor;
        comboEditor->hide();
        m_keyEditColumn = column;
        break;
    case Payee:
    case Account:
        used = comboEditor;
        textEditor->hide();
        m_keyEditColumn = column;
        break;
    case Currency:
    case Balance:
        textEditor->hide();
        comboEditor->hide();
        break;
    default:
        return;
    }
    if (!used) {
        viewport()->update();
        return;
    }
    // A cell opened for editing is brought into view first (a move up or down, the entry row).
    if (!repositionOnly)
        scrollTo(m_model->index(int(row), int(column)));
    const QRect cell = visualRect(m_model->index(int(row), int(column)));
    used->setGeometry(cell.adjusted(0, 0, 0, 0));
    const bool inView = cell.isValid() && cell.bottom() > 0 && cell.top() < viewport()->height();
    // An editor holding the focus stays open where its cell lies, outside the part of the list
    // shown: hidden, it would hand the focus (and the next keys) to another control. What is
    // typed into it brings its cell into view (takeEditorText).
    // (Its window's focus counts too: a window in front of the register's, which gives the
    // focus back when it closes.)
    const auto holds = [used](QWidget* focus) { return focus && (focus == used || used->isAncestorOf(focus)); };
    const bool holdsKeys = holds(QApplication::focusWidget()) || holds(window()->focusWidget());
    used->setVisible(inView || (holdsKeys && used->isVisible()));
    if (inView)
        used->raise();
    // The combo box takes what is typed only for the cell it was opened on: a reload that
    // moved the row moves that cell with it.
    if (used == comboEditor && repositionOnly) {
        comboEditor->editRow = row;
        comboEditor->editColumn = column;
    }

    if (!repositionOnly) {
        m_keyTypedInCell = false;
        if (used == textEditor) {
            QString text = cellText(int(row), int(column));
            if (column == Number && text.isEmpty() && editedTransactionID == -1) {
                const qint64 next = AccountInfo(viewedAccountID).nextCheckNumber();
                if (next != -1) {
                    text = QString::number(next);
                    setCellText(int(row), Number, text);
                    m_proposedNumber = text;
                }
            }
            textEditor->isBeingLoaded = true;
            textEditor->setText(text);
            textEditor->isBeingLoaded = false;
            textEditor->setAlignment(column == Date || column == Number ? Qt::AlignCenter
                                                                            : (Qt::AlignRight | Qt::AlignVCenter));
            textEditor->setFocus(Qt::OtherFocusReason);
            textEditor->selectAll();
        } else {
            comboEditor->isBeingLoaded = true;
            comboEditor->setEditCell(row, column);
            comboEditor->itemKind = column == Payee ? 1 : 0;
            Globals::fillNameCombo(comboEditor, column == Payee ? 1 : 0, cellTag(int(row), int(column)).toLongLong(),
                                     cellText(int(row), int(column)), viewedAccountID, -1);
            comboEditor->isBeingLoaded = false;
            comboEditor->setFocus(Qt::OtherFocusReason);
            if (QLineEdit* le = comboEditor->lineEdit())
                le->selectAll();
        }
    }
    viewport()->update();
}

void RegisterView::confirmEdit()
{
    const qint64 noted = editedTransactionID;
    if (hasTypedChanges) {
        if (!saveRow(true, true))
            return;
        if (noted == -1)
            return;
    }
    hideEditors();
    editedTransactionID = -2;
    isEditing = false;
    hasTypedChanges = false;
    // Return ends the work on a stored row: what is typed next begins a new row at the entry
    // row's date, as after storing a new row, and never lands in a cell of the row just left.
    if (noted > 0)
        editEntryRow();
}

void RegisterView::editEntryRow(int row)
{
    if (row < 0)
        row = m_model->rowOfTransaction(-1);
    if (row < 0 || row >= listCount())
        return;
    hasTypedChanges = false;
    setListIndex(row);
    openCellEditor(-1, row, Date, false);
}

void RegisterView::cancelEdit(bool keepRow)
{
    if (hasTypedChanges && !keepRow)
        reloadTransactionRow(-10, false);
    editedTransactionID = -2;
    isEditing = false;
    hasTypedChanges = false;
    hideEditors();
    keepEntryRowOnToday();
}

void RegisterView::hideEditors()
{
    // An editor that has the focus, or that gets it back when the window is active again (a
    // question was open over it): the register takes it instead, not the next control.
    const auto holds = [](QWidget* editor, QWidget* focus) {
        return editor && focus && (focus == editor || editor->isAncestorOf(focus));
    };
    QWidget* windowFocus = window()->focusWidget();
    QWidget* appFocus = QApplication::focusWidget();
    const bool hadFocus = holds(textEditor, appFocus) || holds(comboEditor, appFocus)
                          || holds(textEditor, windowFocus) || holds(comboEditor, windowFocus);
    // The cell is let go first: a combo box confirms its text when it loses the focus, and
    // that late text must not reach the row the edit left (Escape puts it back).
    currentEditRow = -2;
    currentEditColumn = -2;
    textEditor->hide();
    comboEditor->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void RegisterView::takeEditorText(const QString& text, qint64 id)
{
    const int row = int(currentEditRow);
    if (row < 0 || row >= listCount())
        return;
    // A row of a transaction of several lines takes nothing typed.
    if (!rowEditable(row))
        return;
    // The row typed into comes into view, selected (after a save its editor may wait outside
    // the rows shown, beside the saved row, which is no longer marked).
    unmarkSavedRow(false);
    const QRect cell = visualRect(m_model->index(row, int(currentEditColumn)));
    if (!viewport()->rect().contains(cell) || listIndex() != row) {
        setListIndex(row);
        scrollTo(m_model->index(row, int(currentEditColumn)));
        openCellEditor(editedTransactionID, row, currentEditColumn, true);
    }
    switch (currentEditColumn) {
    case Date: {
        // A text that does not read as a date stays in the cell as typed (the save refuses
        // it), never the last date that read on the way ("2/3" of "2/30/2024").
        QDateTime date;
        setCellText(row, Date, ValueText::parseDate(text, date, true) ? ValueText::formatDate(date) : text);
        m_dateChanged = true;
        hasTypedChanges = true;
        break;
    }
    case Number:
        setCellText(row, Number, text);
        m_proposedNumber.clear(); // typed: stored as typed
        hasTypedChanges = true;
        break;
    case Payee:
    case Account:
        setCellText(row, int(currentEditColumn), text);
        setCellTag(row, int(currentEditColumn), id);
        hasTypedChanges = true;
        break;
    case Amount5:
    case Amount7: {
        const int other = currentEditColumn == Amount5 ? Amount7 : Amount5;
        // An amount that does not read stays as typed; the save refuses it.
        setCellText(row, int(currentEditColumn), ValueText::amountCellText(text));
        setCellText(row, other, QString());
        m_amountChanged = true;
        hasTypedChanges = true;
        break;
    }
    default:
        break;
    }
}

void RegisterView::putPerson(qint64 personID)
{
    const int row = int(currentEditRow);
    setCellText(row, Payee, PayeeInfo(personID).name());
    setCellTag(row, Payee, personID);
}

void RegisterView::putAccount(qint64 accountID)
{
    const int row = int(currentEditRow);
    setCellText(row, Account, AccountInfo(accountID).name());
    setCellTag(row, Account, accountID);
}

void RegisterView::refuseSplitEdit()
{
    prompter().showMessageBox(loc("You cannot edit split transactions here!"),
                      loc("Double click the transaction to edit it in a separate window."), window());
}

void RegisterView::refuseDateCell(int row)
{
    RefusedInput::refuseDate(cellText(row, Date), loc("The date of this transaction cannot be read."),
                             loc("Please type the date again before saving."), window());
}

void RegisterView::reopenRefusedCell(int row, int column)
{
    // The refused cell's editor, its text selected (openCellEditor selects it), wherever the
    // edit had moved to; still the same record's edit.
    isEditing = true;
    openCellEditor(editedTransactionID, row, column, false);
}

bool RegisterView::saveRow(bool ask, bool restoreOnDecline)
{
    const int row = int(currentEditRow);
    if (row < 0 || row >= listCount())
        return false;
    if (!rowEditable(row)) {
        refuseSplitEdit();
        return false;
    }
    // A new row whose date nobody typed is stored on the day it is saved.
    if (editedTransactionID == -1)
        keepEntryRowOnToday();
    // What was typed is stored as typed or not at all: a date, an amount or a check number
    // that does not read is refused, never stored as something else.
    QDateTime typedDate;
    if (!ValueText::parseDate(cellText(row, Date), typedDate, false)) {
        refuseDateCell(row);
        reopenRefusedCell(row, Date);
        return false;
    }
    for (const int column : {int(Amount5), int(Amount7)}) {
        double value = 0;
        if (!ValueText::readAmount(cellText(row, column), value)) {
            MoneyField::refuseAmount(cellText(row, column), window());
            reopenRefusedCell(row, column);
            return false;
        }
    }
    // An amount typed as zero ("0", "-0"), or a new row without one, would store a row that
    // moves nothing.
    if ((editedTransactionID == -1 || m_amountChanged) && ValueText::roundHalfAway(rowAmount(row), 2) == 0) {
        prompter().showMessageBox(loc("Please enter an Amount."), QString(), window());
        const bool deposit = cellText(row, Amount5).isEmpty() && !cellText(row, Amount7).isEmpty();
        reopenRefusedCell(row, deposit ? Amount7 : Amount5);
        return false;
    }
    qint64 checkNumber = 0;
    if (CheckNumbers::read(numberToStore(row), checkNumber) == CheckNumbers::Reading::Unreadable) {
        RefusedInput::refuseCheckNumber(cellText(row, Number), false, window());
        reopenRefusedCell(row, Number);
        return false;
    }
    // Then the checks, each of whose refusals or cancelled questions opens the cell it is
    // about with its text selected. The question whether to save comes last, once, after the
    // person and the account the row names exist (they stay on file when it is answered
    // Cancel or Don't Save).
    // The checks below read the file. While another program holds it, none of them can tell
    // (a refused read is no answer, least of all "not compatible"): the save waits for the lock
    // as its write would; held past that time, it says so and keeps the edit, in the first name
    // it could not look up, if any.
    if (!BusyFile::waitToSave()) {
        int cell = int(currentEditColumn);
        for (const int column : {int(Payee), int(Account)}) {
            if (cellTag(row, column).toLongLong() < 1 && showsName(row, column)) {
                cell = column;
                break;
            }
        }
        reopenRefusedCell(row, cell);
        return false;
    }
    // Names the editors' lists did not hold (the file was busy while they filled, or the
    // account list leaves out the accounts the row may not use) are looked up on file first: a
    // name on file is that person or account, and only a name not on file is offered below.
    if (!takeNamesOnFile(row))
        return false;
    // 1. The payee.
    if (cellTag(row, Payee).toLongLong() < 1) {
        const QString name = cellText(row, Payee);
        if (showsName(row, Payee)) {
            const QString answer = prompter().askButtons(
                Prompter::Kind::Confirm,
                loc("There is no Payee named ") + QLatin1Char('"') + name + QLatin1Char('"') + QLatin1Char('.'),
                loc("Would you like to set up this person now?"), {loc("Quick Add"), loc("Cancel")}, 1,
                Prompter::Icon::Caution, window());
            const auto& add = registerServices().quickAddPerson;
            const qint64 id = answer == loc("Quick Add") && add ? add(name, window()) : -1;
            if (id < 1) {
                reopenRefusedCell(row, Payee);
                return false;
            }
            putPerson(id);
        }
    }
    // 2. The account.
    if (cellTag(row, Account).toLongLong() < 1) {
        const QString name = cellText(row, Account);
        if (name.isEmpty() || name == accountPlaceholder()) {
            prompter().showMessageBox(loc("You must select an account for this transaction."),
                              loc("A transaction must move money from one account to another. Please select an "
                                 "account for this transaction."),
                              window());
            reopenRefusedCell(row, Account);
            return false;
        }
        const QString answer = prompter().askButtons(
            Prompter::Kind::Confirm,
            loc("There is no Account named ") + QLatin1Char('"') + name + QLatin1Char('"') + QLatin1Char('.'),
            loc("Would you like to set up this account now?"), {loc("Yes"), loc("No")}, 1, Prompter::Icon::Caution,
            window());
        // The account starts as the type the row needs: an expense account for a payment,
        // an income account for a deposit; a type the row refuses is refused in its words.
        const AccountForRow request = AccountForRow::facing(viewedAccountID, rowAmount(row) > 0);
        const auto& create = registerServices().createAccount;
        const qint64 id = answer == loc("Yes") && create ? create(name, request, window()) : -1;
        if (id < 1) {
            reopenRefusedCell(row, Account);
            return false;
        }
        putAccount(id);
    }
    // 3. May the two accounts exchange money? (An account never with itself.) A stored row
    // that keeps its two accounts keeps its pairing: an imported file may join accounts the
    // register would not pair, and editing its memo or amount must not be refused for that.
    const qint64 otherAccount = cellTag(row, Account).toLongLong();
    const auto pairs = [&] {
        return otherAccount != viewedAccountID
               && (Globals::isStoredBetween(editedTransactionID, otherAccount, viewedAccountID)
                   || Globals::canMoveMoneyBetween(otherAccount, viewedAccountID, -1));
    };
    if (!pairs()) {
        // The types are read from the file: another program's lock taken since the wait above
        // refuses that read, which is no answer. The save waits for it as above, then asks again.
        if (!BusyFile::waitToSave()) {
            reopenRefusedCell(row, Account);
            return false;
        }
        if (!pairs()) {
            refuseIncompatibleAccounts(window());
            reopenRefusedCell(row, Account);
            return false;
        }
    }
    // 4. A date before either account's start date: the row would not count in the balance.
    // A start date the user moves is stored with the row, after the last question.
    QHash<qint64, QDate> startDateMoves;
    if (!Globals::confirmDateBeforeStart(typedDate, {viewedAccountID, cellTag(row, Account).toLongLong()},
                                         editedTransactionID, window(), &startDateMoves)) {
        reopenRefusedCell(row, Date);
        return false;
    }
    // 5. A check number used twice, by the account that writes the check.
    if (checkNumber != 0) {
        qint64 payer = 0;
        if (ValueText::readNumber(cellText(row, Amount5)) > 0)
            payer = viewedAccountID;
        else if (ValueText::readNumber(cellText(row, Amount7)) > 0)
            payer = cellTag(row, Account).toLongLong();
        if (payer != 0 && !Globals::confirmCheckNumber(checkNumber, payer, editedTransactionID)) {
            reopenRefusedCell(row, Number);
            return false;
        }
    }
    // 6. The user's confirmation, where the preferences ask for it.
    if (Preferences::confirmSavingChanges && ask) {
        const QString answer = prompter().askButtons(
            Prompter::Kind::Confirm, loc("Would you like to save the changes to this Transaction?"),
            loc("If you would like to always save changes to Transaction lists without confirmation, this notification "
               "can be turned off in the Preferences window."),
            {loc("Save"), loc("Don't Save"), loc("Cancel")}, 2, Prompter::Icon::Caution, window());
        if (answer == loc("Don't Save")) {
            if (restoreOnDecline) {
                reloadTransactionRow(-10, false);
                hasTypedChanges = false;
                // The open editor shows the stored value again too.
                openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, false);
            }
            return true;
        }
        if (answer != loc("Save")) {
            reopenRefusedCell(row, int(currentEditColumn));
            return false;
        }
    }
    return writeRow(startDateMoves);
}

bool RegisterView::showsName(int row, int column) const
{
    const QString name = cellText(row, column);
    return !name.isEmpty() && name != (column == Payee ? payeePlaceholder() : accountPlaceholder());
}

bool RegisterView::takeNamesOnFile(int row)
{
    for (const int column : {int(Payee), int(Account)}) {
        if (cellTag(row, column).toLongLong() >= 1 || !showsName(row, column))
            continue;
        const qint64 id = Globals::idOnFileForName(
            column == Payee ? Globals::NamedRecord::Person : Globals::NamedRecord::Account, cellText(row, column));
        if (id == Globals::NameLookupRefused) {
            reopenRefusedCell(row, column);
            return false;
        }
        if (id > 0 && column == Payee)
            putPerson(id);
        else if (id > 0)
            putAccount(id);
    }
    return true;
}

void RegisterView::refuseIncompatibleAccounts(QWidget* parent) { AccountForRow::refuseIncompatibleTypes(parent); }

QString RegisterView::numberToStore(int row) const
{
    const QString text = cellText(row, Number);
    if (m_proposedNumber.isEmpty() || text != m_proposedNumber || editedTransactionID != -1)
        return text;
    return rowAmount(row) > 0 ? text : QString();
}

double RegisterView::rowAmount(int row) const
{
    // The figure moves money from the viewed account to the other one when positive. Which
    // column holds it, and its sign, follow the viewed account's type.
    const QString t5 = cellText(row, Amount5);
    const QString t7 = cellText(row, Amount7);
    const double v5 = ValueText::readNumber(t5);
    const double v7 = ValueText::readNumber(t7);
    switch (viewedAccountType) {
    case 0:
    case 1:
    case 2:
    case 7:
        return !t5.isEmpty() ? v5 : (!t7.isEmpty() ? -v7 : 0.0);
    case 8:
    case 9:
        return !t7.isEmpty() ? v7 : (!t5.isEmpty() ? -v5 : 0.0);
    case 3:
    case 6:
        return v5;
    case 4:
    case 5:
        return -v5;
    default:
        return 0.0;
    }
}

bool RegisterView::writeRow(const QHash<qint64, QDate>& startDateMoves)
{
    if (!isEditing)
        return false;
    const int row = int(currentEditRow);
    if (row < 0 || row >= listCount())
        return false;
    if (!rowEditable(row)) {
        refuseSplitEdit();
        return false;
    }
    // The row stores the person and the account its cells show. A name that lost its ID since
    // the checks (an editor's late text while a question was open) is looked up again; one that
    // is still no person or account on file is never stored as none: the cell opens again, and
    // the next save asks about it.
    if (!takeNamesOnFile(row))
        return false;
    for (const int column : {int(Payee), int(Account)}) {
        if (cellTag(row, column).toLongLong() < 1 && showsName(row, column)) {
            reopenRefusedCell(row, column);
            return false;
        }
    }
    const qint64 type = viewedAccountType;
    const qint64 accountTo = cellTag(row, Account).toLongLong();
    qint64 payee = cellTag(row, Payee).toLongLong();
    if (payee < 1)
        payee = 0; // no payee
    qint64 checkNumber = 0;
    CheckNumbers::read(numberToStore(row), checkNumber);
    QDateTime date;
    const bool dateRead = ValueText::parseDate(cellText(row, Date), date, false);
    const bool isNew = editedTransactionID == -1;
    if (isNew && !dateRead) {
        refuseDateCell(row);
        return false;
    }

    qint64 rowYear = 0;
    bool vanished = false;
    qint64 newID = -1;
    const qint64 storedID = editedTransactionID;
    const bool ok = Db::runWrite([&] {
        SQLite::Database& db = Db::conn();
        if (isNew) {
            const CurrencyRates::RowCurrency money = CurrencyRates::rowCurrency(AccountInfo(viewedAccountID).currencyID());
            rowYear = FiscalYearSplit::fiscalYearForDate(date);
            TransactionLine line;
            line.AccountFrom = viewedAccountID;
            line.AccountTo = accountTo;
            line.Payee = payee;
            line.CheckNumber = checkNumber;
            line.Amount = rowAmount(row);
            line.Currency = money.currency;
            line.ExchangeRate = money.rate;
            line.DateCreated = date;
            line.FiscalYear = rowYear;
            newID = TransactionWriter().writeLine(line);
            Globals::writeStartDates(startDateMoves);
            return;
        }
        SQLite::Statement sel(db, "SELECT AccountTo, AccountFrom, Amount, FiscalYear FROM Transactions WHERE ID = ?");
        sel.bind(1, static_cast<int64_t>(editedTransactionID));
        if (!sel.executeStep()) {
            vanished = true;
            return;
        }
        const qint64 storedTo = sel.getColumn(0).getInt64();
        const qint64 storedFrom = sel.getColumn(1).getInt64();
        const double storedAmount = sel.getColumn(2).getDouble();
        const qint64 storedYear = sel.getColumn(3).getInt64();
        sel.reset();

        double amount;
        if (m_amountChanged) {
            // A negative figure moves to the other column as a positive one.
            if (type == 0 || type == 1 || type == 2 || type == 7 || type == 8 || type == 9) {
                const RegisterRows::TextCache texts;
                if (ValueText::readNumber(cellText(row, Amount5)) < 0) {
                    setCellText(row, Amount7, texts.money(-ValueText::readNumber(cellText(row, Amount5))));
                    setCellText(row, Amount5, QString());
                }
                if (ValueText::readNumber(cellText(row, Amount7)) < 0) {
                    setCellText(row, Amount5, texts.money(-ValueText::readNumber(cellText(row, Amount7))));
                    setCellText(row, Amount7, QString());
                }
            }
            amount = rowAmount(row);
        } else {
            // The stored figure is kept exactly; written from the viewed account's side, a row
            // stored from the other side turns its sign so the money still moves the same way.
            amount = storedFrom == viewedAccountID ? storedAmount : -storedAmount;
        }
        const bool writeDate = m_dateChanged && dateRead;
        rowYear = writeDate ? FiscalYearSplit::fiscalYearForDate(date) : storedYear;
        // The writer keeps the row in the money it is in, at a rate above 0.
        TransactionLine changes;
        changes.AccountFrom = viewedAccountID;
        changes.AccountTo = accountTo;
        changes.Payee = payee;
        changes.CheckNumber = checkNumber;
        changes.Amount = amount;
        changes.Reconciled = cellCheck(row, Reconciled);
        if (writeDate) {
            changes.DateCreated = date;
            changes.FiscalYear = rowYear;
        }
        if (TransactionWriter().update(editedTransactionID, changes, {storedTo, storedFrom, previousOtherAccount}) == 0) {
            vanished = true;
            return;
        }
        Globals::writeStartDates(startDateMoves);
    });
    if (!ok)
        return false;
    if (vanished) {
        prompter().showMessageBox(loc("This transaction is no longer on file."),
                          loc("It was deleted in another window. The register is loaded again."), window());
        loadAccount(viewedAccountID, true, false);
        return false;
    }

    // A moved start date changes what counts in every fiscal year of its account (one of the
    // row's two).
    const qint64 year =
        (!startDateMoves.isEmpty() || (rowYear != previousFiscalYear && previousFiscalYear != 0)) ? -2 : rowYear;
    const qint64 previous = previousOtherAccount;
    // What the row stands for now, for the next save of the same edit.
    previousFiscalYear = rowYear;
    previousOtherAccount = accountTo;
    m_dateChanged = false;
    m_amountChanged = false;
    const qint64 viewed = viewedAccountID;
    if (previous > 0 && previous != accountTo)
        Globals::recalculateAccountBalance(previous, year, true);
    Globals::recalculateAccountBalance(viewed, year, true);
    Globals::recalculateAccountBalance(accountTo, year, false);
    if (isNew) {
        // The row typed stands for the stored transaction now, and a fresh entry row opens at
        // once beside it, its date selected: the next key lands there, whatever the account's
        // load again in place (or the load of the year the row went to) still has to do.
        const int saved = m_model->rowOfTransaction(-1);
        editedTransactionID = -2;
        isEditing = false;
        hasTypedChanges = false;
        hideEditors();
        m_lastStoredNewID = newID;
        if (saved >= 0 && newID > 0) {
            setCellTag(saved, ID, newID);
            readRow(-1, newID, saved);
            // Where a load puts the entry row: first in the newest-first order, else last.
            const int entry = Preferences::registerSortOrder == 1 ? saved : saved + 1;
            m_model->insertRow(entry, entryRowCells());
            editEntryRow(entry);
        }
        reloadInPlace(saved < 0 || newID <= 0);
    } else {
        recalculateBalances();
    }
    // A row stored in a fiscal year the register does not show brings the register there.
    Globals::showSavedRows({isNew ? newID : storedID});
    return true;
}

bool RegisterView::saveReconciled(qint64 transactionID, bool reconciled)
{
    if (transactionID <= 0)
        return false;
    bool vanished = false;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement up(Db::conn(), "UPDATE Transactions SET Reconciled = ? WHERE ID = ?");
        Db::bindBool(up, 1, reconciled);
        up.bind(2, static_cast<int64_t>(transactionID));
        if (up.exec() == 0)
            vanished = true;
    });
    if (!ok) {
        const int row = m_model->rowOfTransaction(transactionID);
        if (row >= 0)
            setCellCheck(row, Reconciled, !reconciled);
        return false;
    }
    if (vanished) {
        prompter().showMessageBox(loc("This transaction is no longer on file."),
                          loc("It was deleted in another window. The register is loaded again."), window());
        loadAccount(viewedAccountID, true, false);
        return false;
    }
    return true;
}

bool RegisterView::moveEdit(const QString& direction)
{
    const int row = int(currentEditRow);
    if (direction == QLatin1String("left") || direction == QLatin1String("right")) {
        if (row < 0 || row >= listCount())
            return false;
        const bool right = direction == QLatin1String("right");
        const bool incomeExpense = viewedAccountType == 3 || viewedAccountType == 4;
        auto filled = [&](int c) { return ValueText::readNumber(cellText(row, c)) != 0; };
        int next = 0;
        switch (currentEditColumn) {
        case Date:
            next = right ? Number : (incomeExpense ? Amount5 : (filled(Amount5) ? Amount5 : Amount7));
            break;
        case Number:
            next = right ? Payee : Date;
            break;
        case Payee:
            next = right ? Account : Number;
            break;
        case Account:
            next = right ? (incomeExpense ? Amount5 : (filled(Amount7) ? Amount7 : Amount5)) : Payee;
            break;
        case Amount5:
            next = right ? (incomeExpense ? Date : (!filled(Amount5) ? Amount7 : Date)) : Account;
            break;
        case Amount7:
            next = right ? Date : (filled(Amount7) ? Account : Amount5);
            break;
        default:
            next = 0;
            break;
        }
        openCellEditor(transactionIDAt(row), row, next, false);
        return true;
    }
    if (direction != QLatin1String("up") && direction != QLatin1String("down"))
        return false;
    if (hasTypedChanges) {
        const bool newRow = editedTransactionID == -1;
        if (!saveRow(true, true))
            return false;
        // A new row stored: the edit goes on in the fresh entry row.
        if (newRow)
            return true;
    }
    hasTypedChanges = false;
    const int count = listCount();
    if (count == 0 || currentEditRow < 0)
        return false;
    int target;
    if (direction == QLatin1String("down"))
        target = currentEditRow >= count - 1 ? 0 : int(currentEditRow) + 1;
    else
        target = currentEditRow <= 0 ? count - 1 : int(currentEditRow) - 1;
    if (target >= count)
        return false;
    setListIndex(target);
    openCellEditor(transactionIDAt(target), target, currentEditColumn, false);
    return true;
}

bool RegisterView::settleUnsavedWork()
{
    if (!hasUnsavedRow())
        return true;
    // A control outside the register that has its window's keys (the sidebar or the search
    // field the user went to) keeps them once the row is settled: the fresh entry row of the
    // save, or the editor shown again on Don't Save, would take them otherwise.
    QWidget* focus = window()->focusWidget();
    const QPointer<QWidget> elsewhere = focus && focus != this && !isAncestorOf(focus) ? focus : nullptr;
    if (!saveRow(true, true))
        return false;
    cancelEdit(true);
    if (elsewhere && elsewhere->isVisible())
        elsewhere->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---- commands ------------------------------------------------------------------------------------------

void RegisterView::deleteSelectedRow()
{
    const int row = listIndex();
    if (row < 0)
        return;
    if (!Globals::confirmAndDeleteTransaction(transactionIDAt(row)))
        return;
    cancelEdit(false);
    const int now = listIndex();
    if (now >= 0 && now < listCount())
        m_model->deleteRow(now);
    recalculateBalances();
}

void RegisterView::duplicateSelectedRow()
{
    const int row = listIndex();
    if (row < 0)
        return;
    if (!Globals::confirmAndDuplicateTransaction(transactionIDAt(row)))
        return;
    cancelEdit(false);
    recalculateBalances();
}

// ---- events ----------------------------------------------------------------------------------------------

qint64 RegisterView::ticksNow()
{
    static QElapsedTimer clock;
    static std::once_flag started;
    std::call_once(started, [] { clock.start(); });
    return clock.elapsed() * 60 / 1000 + 1000;
}

qint64 RegisterView::doubleClickLimitTicksFor(qint64 systemValue)
{
    return systemValue >= 1 && systemValue <= 100 ? systemValue : 30;
}

qint64 RegisterView::doubleClickLimitTicks()
{
    return doubleClickLimitTicksFor(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool RegisterView::handleMousePress(int x, int y)
{
    const int row = rowAt(y);
    const int column = columnAt(x);
    if (column == Reconciled) {
        // The check box toggles and is stored at once; an open editor stays where it is.
        if (row >= 0 && row < listCount()) {
            setCellCheck(row, Reconciled, !cellCheck(row, Reconciled));
            onCellToggled(row, Reconciled);
        }
        return false;
    }
    if (row < 0 || row >= listCount()) {
        if (!isEditing)
            return false;
        if (hasTypedChanges && !saveRow(true, true))
            return true;
        editedTransactionID = -2;
        isEditing = false;
        hasTypedChanges = false;
        hideEditors();
        return false;
    }
    const qint64 id = transactionIDAt(row);
    unmarkSavedRow(true);
    if (isEditing && hasTypedChanges) {
        if (id == editedTransactionID) {
            setListIndex(row);
            openCellEditor(id, row, column, false);
            return true;
        }
        if (saveRow(true, true)) {
            hasTypedChanges = false;
            // The row clicked, wherever the save left it.
            const int clicked = m_model->rowOfTransaction(id);
            if (clicked >= 0 && id != -1) {
                setListIndex(clicked);
                openCellEditor(id, clicked, column, false);
            }
        }
        return true;
    }
    setListIndex(row);
    openCellEditor(id, row, column, false);
    return true;
}

void RegisterView::handleMouseRelease(int x, int)
{
    const qint64 now = ticksNow();
    const int column = columnAt(x);
    if (now - lastClickTicks <= doubleClickLimitTicks() && listIndex() == lastClickRow && column == lastClickColumn)
        editSelectedTransactionInWindow();
    lastClickTicks = now;
    lastClickRow = listIndex();
    lastClickColumn = column;
}

void RegisterView::onCellToggled(int row, int column)
{
    if (column != Reconciled || row < 0 || row >= listCount())
        return;
    const qint64 id = transactionIDAt(row);
    if (id == -1) {
        if (cellCheck(row, Reconciled))
            setCellCheck(row, Reconciled, false);
        return;
    }
    saveReconciled(id, cellCheck(row, Reconciled));
}

void RegisterView::onDoubleClicked() { editSelectedTransactionInWindow(); }

void RegisterView::onWheel()
{
    if (!isEditing)
        return;
    if (!m_editorPlaceTimer) {
        m_editorPlaceTimer = new QTimer(this);
        m_editorPlaceTimer->setSingleShot(true);
        m_editorPlaceTimer->setInterval(75);
        connect(m_editorPlaceTimer, &QTimer::timeout, this, [this] {
            openCellEditor(editedTransactionID, currentEditRow, currentEditColumn, true);
        });
    }
    m_editorPlaceTimer->start();
}

bool RegisterView::onDuplicateCommand()
{
    duplicateSelectedRow();
    return true;
}

bool RegisterView::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return onDuplicateCommand();
    return false;
}

void RegisterView::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditDuplicate")); }

void RegisterView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_pressConsumed = handleMousePress(p.x(), p.y());
    // An editor laid over the pressed cell keeps the focus it was given.
    if (!textEditor->isVisible() && !comboEditor->isVisible())
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

void RegisterView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressConsumed) {
        const QPoint p = event->position().toPoint();
        handleMouseRelease(p.x(), p.y());
    }
    m_pressConsumed = false;
    event->accept();
}

void RegisterView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: handled as a press; the release recognises it.
    mousePressEvent(event);
}

void RegisterView::wheelEvent(QWheelEvent* event)
{
    onWheel();
    QTableView::wheelEvent(event);
}
