// The transaction window's checking and saving: the To account, the lines' accounts, payees,
// amounts and check numbers are checked first; then every line is written and every line taken
// out of the list removed in one group of writes.
#include "entry/TransactionWindow.h"

#include "controls/MoneyField.h"
#include "controls/RefusedInput.h"
#include "controls/SelectAllEditField.h"
#include "entry/SplitLineList.h"
#include "entry/TransactionWindowHelpers.h"
#include "model/AccountInfo.h"
#include "model/BalanceCacheMarks.h"
#include "model/CheckNumbers.h"
#include "model/ConfirmStartDate.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/TransactionWriter.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "app/App.h"
#include "controls/LocalizedPopupMenu.h"
#include "platform/BusyFile.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/LocalDays.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTextEdit>
#include <cmath>

using namespace TransactionWindowHelpers;

namespace {

// A failure inside the save that its own code has already shown to the user.
struct ReportedFailure {};
// The transaction shown is no longer on file as this window knows it; nothing may be written.
struct StaleTransaction {};

// What the stored line `id` holds of what this window shows and writes, condensed, to tell
// whether it is still the line the window read or wrote last: empty when the line is not on
// file. Row IDs are given again after a delete, so the ID alone does not tell. The fiscal
// year (it follows the date and is renumbered elsewhere) and the reconciled mark (not this
// window's) are left out. Throws on a read failure.
QByteArray storedLineFingerprint(qint64 id)
{
    SQLite::Statement q(Db::conn(), "SELECT TransactionAttachedTo, DateCreated, Amount, AccountTo, AccountFrom, "
                                    "Currency, ExchangeRate, Memo, CheckNumber, Payee, PaymentMethod, ExtraNotes, "
                                    "ImageData FROM Transactions WHERE ID = ?");
    q.bind(1, static_cast<int64_t>(id));
    if (!q.executeStep())
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < q.getColumnCount(); ++i) {
        const SQLite::Column c = q.getColumn(i);
        if (c.isInteger()) {
            hash.addData(QByteArrayView("i:" + QByteArray::number(qint64(c.getInt64()))));
        } else if (c.isFloat()) {
            hash.addData(QByteArrayView("f:" + QByteArray::number(c.getDouble(), 'g', 17)));
        } else if (c.isText() || c.isBlob()) {
            const int size = c.getBytes();
            hash.addData(QByteArrayView((c.isText() ? "t:" : "b:") + QByteArray::number(size) + ':'));
            if (size > 0)
                hash.addData(QByteArrayView(static_cast<const char*>(c.getBlob()), size));
        } else {
            hash.addData(QByteArrayView("n:"));
        }
        hash.addData(QByteArrayView("|"));
    }
    return hash.result();
}

// Whether the account `id` is on file (it may have been deleted while a window showed it).
// When that cannot be read it is taken to be there, as before the question.
bool accountOnFile(qint64 id)
{
    if (id < 1)
        return false;
    try {
        SQLite::Statement q(Db::conn(), "SELECT 1 FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(id));
        return q.executeStep();
    } catch (const SQLite::Exception&) {
        return true;
    }
}

} // namespace

bool TransactionWindow::checkToAccount()
{
    const QString text = toAccountCombo->currentText();
    int found = -1;
    for (int i = 0; i < toAccountCombo->count(); ++i) {
        if (toAccountCombo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            const qint64 id = toAccountCombo->itemData(i).toLongLong();
            if (id >= 1 && !accountOnFile(id)) {
                // deleted since the list was filled: the entry goes, the typed text stays
                toAccountCombo->removeItem(i--);
                toAccountCombo->setEditText(text);
                continue;
            }
            found = i;
            break;
        }
    }
    if (found >= 0) {
        toAccountCombo->setCurrentIndex(found);
    } else {
        toAccountCombo->setCurrentIndex(-1);
        toAccountCombo->setEditText(text);
    }
    if (found >= 0 && toAccountCombo->itemData(found).toLongLong() >= 1) {
        m_checkedToAccount = toAccountCombo->itemData(found).toLongLong();
        return true;
    }
    if (found < 0 && !text.isEmpty()) {
        // The list may not hold every account (it waits for a busy file, or the account was made
        // since it was filled): the file says whether the name is new.
        const qint64 onFile = Globals::idOnFileForName(Globals::NamedRecord::Account, text);
        if (onFile == Globals::NameLookupRefused) {
            toAccountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (onFile > 0) {
            toAccountCombo->addItem(AccountInfo(onFile).name(), onFile);
            toAccountCombo->setCurrentIndex(toAccountCombo->count() - 1);
            m_checkedToAccount = onFile;
            return true;
        }
    }
    if (text.isEmpty()) {
        prompter().showMessageBox(uiText("You must select an account for this transaction."),
                          uiText("A transaction must move money from one account to another. Please select an account "
                            "for this transaction."),
                          this);
        toAccountCombo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const QString yes = uiText("Yes");
    const QString answer = prompter().askButtons(Prompter::Kind::Confirm, uiText("There is no Account named ") + kQuote + text + kQuote + QLatin1Char('.'),
                                                 uiText("Would you like to set up this account now?"), {yes, uiText("No")}, 1,
                                                 Prompter::Icon::Caution, this);
    if (answer != yes) {
        toAccountCombo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A new To account stays a bank account; a type the lines' accounts cannot exchange
    // money with is refused before the account is stored.
    AccountForRow request;
    request.acceptsType = [this](qint64 type, QWidget* parent) {
        const int last = lineList->listColumnCount() - 1;
        for (int i = 0; i < lineList->listCount(); ++i) {
            const qint64 account = lineTag(i, SplitLineList::ColAccount);
            if (account < 1 || lineList->cellText(i, last) == QLatin1String("nochange"))
                continue;
            if (!Globals::canMoveMoneyBetween(account, -1, type)) {
                refuseIncompatibleLines(parent);
                return false;
            }
        }
        return true;
    };
    const qint64 id = createAccount ? createAccount(text, request) : -1;
    if (id < 1)
        return false;
    toAccountCombo->addItem(AccountInfo(id).name(), id);
    toAccountCombo->setCurrentIndex(toAccountCombo->count() - 1);
    m_checkedToAccount = id;
    return true;
}

bool TransactionWindow::clearBlanksAndCheckAccounts(qint64 row)
{
    const int last = lineList->listColumnCount() - 1;
    for (int i = lineList->listCount() - 1; i >= 0; --i) {
        if (lineList->cellText(i, last) == QLatin1String("nochange"))
            lineList->deleteRow(i);
    }
    const qint64 to = m_checkedToAccount;
    const qint64 toType = AccountInfo(to).accountType();
    QString accepted;
    const int typeIndex = App().accountTypeIDs.indexOf(toType);
    if (typeIndex >= 0 && typeIndex < App().acceptableTransactionsByType.size())
        accepted = App().acceptableTransactionsByType.at(typeIndex);
    const int from = row == -1 ? 0 : int(row);
    const int until = row == -1 ? lineList->listCount() - 1 : int(row);
    bool failed = false;
    for (int i = from; i <= until && i < lineList->listCount(); ++i) {
        qint64 a = lineTag(i, SplitLineList::ColAccount);
        if (a > 0 && !accountOnFile(a)) {
            // deleted since it was chosen: the line names an account that is not on file
            a = -1;
            lineList->setCellTag(i, SplitLineList::ColAccount, a);
        }
        if (a == -1) {
            // A name typed that the editor did not offer (the To account itself, a type the To
            // account refuses, an account made since the list was filled) still names that
            // account: it is checked as such, never offered for creation a second time.
            const qint64 onFile =
                Globals::idOnFileForName(Globals::NamedRecord::Account, lineList->cellText(i, SplitLineList::ColAccount));
            if (onFile == Globals::NameLookupRefused)
                return false;
            if (onFile > 0) {
                a = onFile;
                lineList->setCellTag(i, SplitLineList::ColAccount, a);
                lineList->setCellText(i, SplitLineList::ColAccount, AccountInfo(a).name());
            }
        }
        bool pass;
        if (a == -1) {
            // a typed name that is not on file has no type yet: the save offers to create it
            pass = true;
        } else {
            // A stored line that keeps its two accounts keeps its pairing, as in the register:
            // an imported file may join accounts the program would not pair for a new line.
            const qint64 t = AccountInfo(a).accountType();
            pass = a > 0 && a != to
                   && (accepted.contains(QStringLiteral(",%1,").arg(t)) || Globals::isStoredBetween(lineTag(i, last), a, to));
        }
        lineList->setCellText(i, last, pass ? QStringLiteral("change") : QStringLiteral("error"));
        failed = failed || !pass;
    }
    if (failed) {
        refuseIncompatibleLines(this);
        lineList->repaintAllCells();
        return false;
    }
    return true;
}

void TransactionWindow::refuseIncompatibleLines(QWidget* parent)
{
    prompter().showMessageBox(uiText("This transaction cannot be saved!"),
                              uiText("You must select Accounts for all parts of this transaction that are compatible "
                                     "with ")
                                  + kQuote + toAccountCombo->currentText() + kQuote + QStringLiteral("."),
                              parent);
}

bool TransactionWindow::saveTransaction(bool)
{
    lineList->hideEditors();
    // A stored transaction shown as it was read or last saved has nothing to store: its rows
    // stay on file byte for byte as they are, in whatever form they were written.
    if (m_firstStoredLine != -1 && deletedLines.isEmpty() && contentSnapshot() == m_storedSnapshot)
        return true;
    // The date is read once, for every line and the fiscal year.
    // A year beyond 9999 has no stored date text that reads back: it is refused like any
    // other unreadable date.
    QDateTime date;
    if (!ValueText::parseDate(dateField->text(), date, true) || !date.isValid() || date.date().year() > 9999) {
        RefusedInput::refuseDate(dateField->text(), uiText("The date of this transaction cannot be read."),
                                 uiText("Please enter the date of this transaction, for example ")
                                     + ValueText::formatDate(Clock::instance().now()) + QStringLiteral("."),
                                 this);
        pages->setCurrentIndex(0);
        dateField->setFocus(Qt::OtherFocusReason);
        dateField->selectAll();
        return false;
    }
    // Every line's amount and check number as typed: a text that does not read is refused,
    // never stored as 0 (nor "12.9" as 12).
    for (int i = 0; i < lineList->listCount(); ++i) {
        double amount = 0;
        const QString typed = lineList->cellText(i, SplitLineList::ColAmount);
        if (!ValueText::readAmount(typed, amount)) {
            MoneyField::refuseAmount(typed, this);
            pages->setCurrentIndex(0);
            lineList->editCell(i, SplitLineList::ColAmount, false);
            return false;
        }
        qint64 number = 0;
        const QString typedNumber = lineList->cellText(i, SplitLineList::ColNum);
        if (CheckNumbers::read(typedNumber, number) == CheckNumbers::Reading::Unreadable) {
            RefusedInput::refuseCheckNumber(typedNumber, false, this);
            pages->setCurrentIndex(0);
            lineList->editCell(i, SplitLineList::ColNum, false);
            return false;
        }
    }
    // The exchange rate as typed: a rate that does not read wholly, or is not above 0, is
    // refused rather than stored as some other figure.
    if (exchangeRateField->isEnabled()) {
        bool whole = false;
        const double rate = ValueText::readTypedRate(exchangeRateField->text(), &whole);
        if (!whole || !std::isfinite(rate) || rate <= 0) {
            prompter().showMessageBox(uiText("The exchange rate ") + kQuote + exchangeRateField->text() + kQuote + uiText(" cannot be read."),
                              uiText("Please type a rate above 0, such as ") + ValueText::formatMoneyValue(1.25, true)
                                  + QStringLiteral("."),
                              this);
            pages->setCurrentIndex(0);
            exchangeRateField->setFocus(Qt::OtherFocusReason);
            exchangeRateField->selectAll();
            return false;
        }
        if (!ValueRanges::rateInRange(rate)) {
            RefusedInput::refuseRate(uiText("Please type a rate within these limits."), this);
            pages->setCurrentIndex(0);
            RefusedInput::focusField(exchangeRateField);
            return false;
        }
    }
    // The checks below read the file: while another program holds it, the save waits for the
    // lock as its write would, and held past that time it says so and keeps what was typed.
    if (!BusyFile::waitToSave())
        return false;
    if (!checkToAccount())
        return false;
    if (!clearBlanksAndCheckAccounts(-1))
        return false;
    const QString payeePlaceholder = SplitLineList::payeePlaceholder();
    const QString accountPlaceholder = SplitLineList::accountPlaceholder();
    // the stored rows of this transaction: the lines shown and the lines taken out
    QSet<qint64> ownLines(deletedLines.cbegin(), deletedLines.cend());
    for (int i = 0; i < lineList->listCount(); ++i)
        ownLines.insert(lineTag(i, lineList->listColumnCount() - 1));
    ownLines.remove(-1);
    for (int i = 0; i < lineList->listCount(); ++i) {
        // the payee: the editor's list may not have held the person (the file was busy as it
        // filled), so a name not tagged is looked up; a name on file is that person, and only
        // a name not on file is offered for setting up
        const QString payeeText = lineList->cellText(i, SplitLineList::ColPayee);
        if (lineTag(i, SplitLineList::ColPayee) < 1 && !payeeText.isEmpty() && payeeText != payeePlaceholder) {
            qint64 person = Globals::idOnFileForName(Globals::NamedRecord::Person, payeeText);
            if (person == Globals::NameLookupRefused)
                return false;
            if (person < 1) {
                const QString quickAdd = uiText("Quick Add");
                const QString answer = prompter().askButtons(
                    Prompter::Kind::Confirm, uiText("There is no Payee named ") + kQuote + payeeText + kQuote + QLatin1Char('.'),
                    uiText("Would you like to set up this person now?"), {quickAdd, uiText("Cancel")}, 1,
                    Prompter::Icon::Caution, this);
                if (answer != quickAdd)
                    return false;
                person = quickAddPerson ? quickAddPerson(payeeText) : -1;
                if (person < 1)
                    return false;
            }
            lineList->putPersonIn(person, i);
        }
        // the account
        if (lineTag(i, SplitLineList::ColAccount) < 1) {
            const QString accountText = lineList->cellText(i, SplitLineList::ColAccount);
            if (accountText.isEmpty() || accountText == accountPlaceholder) {
                prompter().showMessageBox(uiText("You must select an account for this transaction."),
                                  uiText("A transaction must move money from one account to another. Please select an "
                                    "account for this transaction."),
                                  this);
                return false;
            }
            const QString yes = uiText("Yes");
            const QString answer = prompter().askButtons(Prompter::Kind::Confirm, uiText("There is no Account named ") + kQuote + accountText + kQuote + QLatin1Char('.'),
                                                         uiText("Would you like to set up this account now?"), {yes, uiText("No")}, 1,
                                                         Prompter::Icon::Caution, this);
            if (answer != yes)
                return false;
            // The account starts as the type the line needs: money coming in to the To
            // account comes from an income account, money going out goes to an expense
            // account; a type the To account refuses is refused before it is stored.
            const double lineAmount = ValueText::readNumber(lineList->cellText(i, SplitLineList::ColAmount));
            const AccountForRow request = AccountForRow::facing(
                m_checkedToAccount, lineAmount != 0 ? std::optional<bool>(lineAmount < 0) : std::nullopt,
                [this](QWidget* parent) { refuseIncompatibleLines(parent); });
            const qint64 account = createAccount ? createAccount(accountText, request) : -1;
            if (account < 1)
                return false;
            lineList->setCellTag(i, SplitLineList::ColAccount, account);
            lineList->setCellText(i, SplitLineList::ColAccount, AccountInfo(account).name());
            if (!clearBlanksAndCheckAccounts(i))
                return false;
        }
        // the check number
        const qint64 number = lineCheckNumber(i);
        if (number != 0) {
            const double amount = ValueText::readNumber(lineList->cellText(i, SplitLineList::ColAmount));
            qint64 paying = 0;
            if (amount > 0)
                paying = lineTag(i, SplitLineList::ColAccount);
            else if (amount < 0)
                paying = m_checkedToAccount;
            // the lines of this transaction (one check paying several accounts) are no second use
            QSet<qint64> ownRows = ownLines;
            ownRows.insert(lineTag(i, lineList->listColumnCount() - 1));
            if (paying != 0 && !Globals::confirmCheckNumber(number, paying, ownRows))
                return false;
        }
    }
    // A date before the start date of an account the transaction touches: asked last. A start
    // date the user moves is stored in the same group as the lines.
    QHash<qint64, QDate> startDateMoves;
    {
        QVector<qint64> accounts{m_checkedToAccount};
        for (int i = 0; i < lineList->listCount(); ++i)
            accounts.append(lineTag(i, SplitLineList::ColAccount));
        if (!Globals::confirmDateBeforeStart(date, accounts, m_firstStoredLine, this, &startDateMoves)) {
            pages->setCurrentIndex(0);
            dateField->setFocus(Qt::OtherFocusReason);
            dateField->selectAll();
            return false;
        }
    }

    // ---- writing: one group for every line and every removal ----
    const int last = lineList->listColumnCount() - 1;
    QVector<qint64> idsBefore;
    for (int i = 0; i < lineList->listCount(); ++i)
        idsBefore.append(lineTag(i, last));
    QVector<qint64> removedAccounts;
    // A stored transaction keeps its time of day, and with it its place among the rows of its
    // day, whether its day stays or changes.
    if (m_storedDate.isValid())
        date = m_storedDate.date() == date.date() ? m_storedDate : LocalDays::at(date.date(), m_storedDate.time());
    m_saveDate = date;
    auto undo = [&] {
        for (int i = 0; i < idsBefore.size() && i < lineList->listCount(); ++i)
            lineList->setCellTag(i, last, idsBefore.at(i));
    };
    QHash<qint64, QByteArray> storedAfter;
    QVector<qint64> touched; // every account whose balance this save changes
    try {
        Db::WriteGroup group;
        // Nothing is written over a transaction deleted, replaced or changed elsewhere.
        if (!storedLinesAsKnown())
            throw StaleTransaction{};
        TransactionWriter writer;
        m_writer = &writer;
        const auto leave = qScopeGuard([this] { m_writer = nullptr; });
        // The accounts the stored lines name before this save (a line may move to another account).
        touched.clear();
        {
            SQLite::Statement q(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE ID = ?");
            for (qint64 id : std::as_const(idsBefore)) {
                if (id <= 0)
                    continue;
                q.reset();
                q.bind(1, static_cast<int64_t>(id));
                if (q.executeStep()) {
                    touched.append(q.getColumn(0).getInt64());
                    touched.append(q.getColumn(1).getInt64());
                }
            }
        }
        for (int i = 0; i < lineList->listCount(); ++i)
            saveLine(i);
        for (int d = int(deletedLines.size()) - 1; d >= 0; --d) {
            const qint64 id = deletedLines.at(d);
            if (id == -1)
                continue;
            {
                // A line gone meanwhile is skipped; its ID may belong to another transaction now.
                SQLite::Statement q(Db::conn(), "SELECT TransactionAttachedTo FROM Transactions WHERE ID = ?");
                q.bind(1, static_cast<int64_t>(id));
                if (!q.executeStep())
                    continue;
                if (id != m_firstStoredLine && q.getColumn(0).getInt64() != m_firstStoredLine)
                    continue;
            }
            {
                SQLite::Statement q(Db::conn(), "SELECT AccountTo, AccountFrom FROM Transactions WHERE ID = ? OR TransactionAttachedTo = ?");
                q.bind(1, static_cast<int64_t>(id));
                q.bind(2, static_cast<int64_t>(id));
                while (q.executeStep()) {
                    appendOnce(removedAccounts, q.getColumn(0).getInt64());
                    appendOnce(removedAccounts, q.getColumn(1).getInt64());
                }
            }
            // joins this group; its recalculation waits for the commit below
            if (!Globals::removeTransaction(id, true, true))
                throw ReportedFailure{};
        }
        {
            // The balances this save changes are marked as not computed in the same group.
            touched += m_accountsToUpdate;
            touched.append(m_checkedToAccount);
            for (int i = 0; i < lineList->listCount(); ++i)
                touched.append(lineTag(i, SplitLineList::ColAccount));
            BalanceCache::markNotComputed(touched);
        }
        Globals::writeStartDates(startDateMoves);
        storedAfter = storedLinesNow();
        group.commit();
    } catch (const StaleTransaction&) {
        undo();
        prompter().showMessageBox(uiText("This transaction is no longer on file."),
                          uiText("It was deleted or replaced in another window, or changed there after this window "
                            "opened it. Nothing was saved: copy what you typed if you need it, then close this "
                            "window and open the transaction again."),
                          this);
        return false;
    } catch (const ReportedFailure&) {
        undo();
        return false;
    } catch (const SQLite::Exception& e) {
        undo();
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        undo();
        App().showDatabaseError(false, -1, QString::fromUtf8(e.what()));
        return false;
    }
    deletedLines.clear();
    m_storedLines = storedAfter;
    m_firstStoredLine = lineList->listCount() > 0 ? lineTag(0, last) : -1;

    // ---- after the commit: registers and balances follow ----
    m_accountsToUpdate.append(m_checkedToAccount);
    for (int i = 0; i < lineList->listCount(); ++i)
        appendOnce(m_accountsToUpdate, lineTag(i, SplitLineList::ColAccount));
    for (qint64 a : removedAccounts)
        appendOnce(m_accountsToUpdate, a);
    for (qint64 a : std::as_const(touched)) // an account a line moved away from
        appendOnce(m_accountsToUpdate, a);
    QVector<qint64> savedLines;
    for (int i = 0; i < lineList->listCount(); ++i) {
        savedLines.append(lineTag(i, last));
        Globals::broadcastTransaction(savedLines.last());
    }
    Globals::showSavedRows(savedLines);
    const qint64 fiscalYear = FiscalYearSplit::fiscalYearForDate(date);
    // A moved start date changes what counts in every fiscal year of its account.
    const qint64 argument =
        (!startDateMoves.isEmpty() || (previousFiscalYear != 0 && previousFiscalYear != fiscalYear)) ? -2 : fiscalYear;
    QVector<qint64> accounts;
    for (qint64 a : std::as_const(m_accountsToUpdate))
        if (a > 0)
            accounts.append(a);
    for (int i = 0; i < accounts.size(); ++i)
        Globals::recalculateAccountBalance(accounts.at(i), argument, i != accounts.size() - 1);
    markClean();
    m_storedSnapshot = m_cleanSnapshot;
    m_storedDate = m_saveDate;
    return true;
}

bool TransactionWindow::storedLinesAsKnown() const
{
    auto asKnown = [this](qint64 id) {
        const auto known = m_storedLines.constFind(id);
        if (known == m_storedLines.cend())
            return false;
        const QByteArray now = storedLineFingerprint(id);
        return !now.isEmpty() && now == known.value();
    };
    if (m_firstStoredLine != -1 && !asKnown(m_firstStoredLine))
        return false;
    const int last = lineList->listColumnCount() - 1;
    for (int i = 0; i < lineList->listCount(); ++i) {
        const qint64 id = lineTag(i, last);
        if (id != -1 && !asKnown(id))
            return false;
    }
    return true;
}

QHash<qint64, QByteArray> TransactionWindow::storedLinesNow() const
{
    QHash<qint64, QByteArray> lines;
    const int last = lineList->listColumnCount() - 1;
    for (int i = 0; i < lineList->listCount(); ++i) {
        const qint64 id = lineTag(i, last);
        if (id != -1)
            lines.insert(id, storedLineFingerprint(id));
    }
    return lines;
}

void TransactionWindow::saveLine(qint64 row)
{
    const int n = lineList->listCount();
    if (row < 0 || row >= n)
        return;
    const int r = int(row);
    const int last = lineList->listColumnCount() - 1;
    const qint64 id = lineTag(r, last);
    const qint64 attachedTo = n > 1 ? (r == 0 ? -2 : lineTag(0, last)) : 0;
    // A line stored with the window's account on its From side keeps that form: the same money
    // moves, and a line nobody changed is written back as it was.
    const bool fromWindowSide = id != -1 && m_linesStoredFromWindowSide.contains(id);
    const double shown = ValueText::readNumber(lineList->cellText(r, SplitLineList::ColAmount));
    const double amount = fromWindowSide ? -shown : shown;
    const qint64 lineAccount = lineTag(r, SplitLineList::ColAccount);
    const qint64 to = fromWindowSide ? lineAccount : m_checkedToAccount;
    const qint64 from = fromWindowSide ? m_checkedToAccount : lineAccount;
    const int currencyIndex = currencyPopup->listIndex();
    // The money chosen, at the rate typed (a rate that does not read: the currency's now).
    const CurrencyRates::RowCurrency money =
        TransactionWriter::storedMoney(currencyIndex >= 0 ? currencyPopup->rowTag(currencyIndex).toString() : QString(),
                                       ValueText::readTypedRate(exchangeRateField->text()));
    const QString& currency = money.currency;
    const double rate = money.rate;
    const QString memo = lineList->cellText(r, SplitLineList::ColMemo);
    const qint64 check = lineCheckNumber(r);
    const qint64 payee = std::max<qint64>(0, lineTag(r, SplitLineList::ColPayee));
    const QString method = lineList->cellText(r, SplitLineList::ColPmtMeth);
    const QString notes = notesField->toPlainText();
    const qint64 fiscalYear = FiscalYearSplit::fiscalYearForDate(m_saveDate);
    const bool withPicture = r == 0;
    const QByteArray picture = withPicture ? receiptPicture.bytesForStore() : QByteArray();

    auto bindCommon = [&](SQLite::Statement& st) {
        Db::bindDate(st, 1, m_saveDate);
        st.bind(2, static_cast<int64_t>(fiscalYear));
        st.bind(3, amount);
        st.bind(4, static_cast<int64_t>(to));
        st.bind(5, static_cast<int64_t>(from));
        Db::bindText(st, 6, currency);
        st.bind(7, rate);
        Db::bindText(st, 8, memo);
        st.bind(9, static_cast<int64_t>(check));
        st.bind(10, static_cast<int64_t>(payee));
        Db::bindText(st, 11, method);
        Db::bindText(st, 12, notes);
        st.bind(13, static_cast<int64_t>(attachedTo));
        if (withPicture) {
            if (picture.isEmpty())
                Db::bindText(st, 14, QString(""));
            else
                st.bind(14, picture.constData(), int(picture.size()));
        }
    };

    if (id != -1) {
        // Notes left empty keep a notes cell that holds nothing (NULL) as it is.
        std::string sql = "UPDATE Transactions SET DateCreated = ?, FiscalYear = ?, Amount = ?, AccountTo = ?, "
                          "AccountFrom = ?, Currency = ?, ExchangeRate = ?, Memo = ?, CheckNumber = ?, Payee = ?, "
                          "PaymentMethod = ?, ExtraNotes = CASE WHEN ExtraNotes IS NULL AND ?12 = '' THEN NULL ELSE ?12 END, "
                          "TransactionAttachedTo = ?";
        if (withPicture)
            sql += ", ImageData = ?";
        sql += " WHERE ID = ?";
        SQLite::Statement update(Db::conn(), sql);
        bindCommon(update);
        update.bind(withPicture ? 15 : 14, static_cast<int64_t>(id));
        if (update.exec() > 0)
            return;
        // Removed elsewhere although the save found it on file: it is not stored anew.
        throw StaleTransaction{};
    }
    TransactionLine line;
    line.DateCreated = m_saveDate;
    line.FiscalYear = fiscalYear;
    line.Amount = amount;
    line.AccountTo = to;
    line.AccountFrom = from;
    line.Currency = currency;
    line.ExchangeRate = rate;
    line.Memo = memo;
    line.CheckNumber = check;
    line.Payee = payee;
    line.PaymentMethod = method;
    line.ExtraNotes = notes;
    line.TransactionAttachedTo = attachedTo;
    if (withPicture)
        line.ImageData = picture;
    const qint64 newID = m_writer ? m_writer->writeLine(line) : TransactionWriter().writeLine(line);
    lineList->setCellTag(r, last, QVariant::fromValue(newID));
}