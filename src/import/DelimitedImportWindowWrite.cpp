// The delimited-import wizard's writing: the currency of imported transactions, the
// money-direction question, and the imports of accounts, people and transactions run on a
// worker behind the progress window.
#include "import/DelimitedImportWindow.h"

#include "app/App.h"
#include "model/AccountInfo.h"
#include "model/RecordChanges.h"
#include "controls/CurrencyListFollow.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/SelectAllEditField.h"
#include "import/DelimitedPreview.h"
#include "import/ImportFileWindows.h"
#include "import/ImportFilePost.h"
#include "platform/Memory.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

using Localization::localText;
using namespace DelimitedImport;

// ---- currency and confirmation ----------------------------------------------------------------

void DelimitedImportWindow::loadCurrencies(const QString& currencyID)
{
    App().addToMethodTrail(QStringLiteral("0000419"));
    // An empty table gets the built-in currency first, so the pop-up always has its row.
    CurrencyRates::currencyIndex(CurrencyRates::defaultCurrency());
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString def = CurrencyRates::defaultCurrency();
    currencyPopup->blockSignals(true);
    currencyPopup->removeAllRows();
    for (const QStringList& row : table) {
        const QString id = row.value(0);
        QString text = row.value(1) + QStringLiteral(" (") + row.value(2);
        text += id == def ? QStringLiteral(") ") + localText(QStringLiteral("DEFAULT")) : QStringLiteral(")");
        currencyPopup->addRow(text, id);
    }
    currencyPopup->setCurrentIndex(-1);
    currencyPopup->blockSignals(false);
    qint64 p = CurrencyRates::currencyIndex(currencyID.isEmpty() ? def : currencyID);
    if (p < 0 || p >= currencyPopup->listCount())
        p = CurrencyRates::currencyIndex(QStringLiteral("none"));
    m_fillingCurrencies = true;
    if (p >= 0 && p < currencyPopup->listCount())
        currencyPopup->setListIndex(int(p));
    m_fillingCurrencies = false;
    onCurrencyChanged();
}

namespace {
QString storedCurrencyOf(qint64 account)
{
    return account > 0 ? AccountInfo(account).currencyID() : QString();
}
} // namespace

void DelimitedImportWindow::followAccountCurrency(qint64 account)
{
    if (m_currencyPicked || account <= 0)
        return;
    const QString currency = CurrencyRates::rowCurrency(storedCurrencyOf(account)).currency;
    const int row = currencyPopup->listIndex();
    if (row >= 0 && currencyPopup->rowTag(row).toString() == currency)
        return;
    loadCurrencies(currency);
}

void DelimitedImportWindow::followCurrencies()
{
    if (currencyPopup->count() == 0)
        return; // not filled yet: the list is read when the window opens
    const double rate = m_rate;
    const bool replaced = CurrencyListFollow::reload(currencyPopup, [this](const QString& chosen) { loadCurrencies(chosen); });
    if (!replaced) {
        // The rate it was taken at.
        m_rate = rate;
        exchangeRateField->setText(ValueText::formatMoneyValue(m_rate, true));
    } else {
        // The currency chosen is gone: the default currency at its rate shows, and no row is
        // imported under a currency the table lacks. A choice of the user's that no longer
        // exists is none: the box follows the account the rows go into again.
        m_currencyPicked = false;
    }
}

QString DelimitedImportWindow::importCurrency(const TransactionOptions& options) const
{
    if (!m_currencyPicked && options.pickedTo <= 0 && options.pickedFrom <= 0)
        return QString();
    const int row = currencyPopup->listIndex();
    return row >= 0 ? currencyPopup->rowTag(row).toString() : CurrencyRates::defaultCurrency();
}

void DelimitedImportWindow::onCurrencyChanged()
{
    const int row = currencyPopup->listIndex();
    if (row < 0)
        return;
    // The rate is kept as the number the table stores; the field only shows it.
    m_rate = CurrencyRates::currentExchangeRate(currencyPopup->rowTag(row).toString());
    exchangeRateField->setText(ValueText::formatMoneyValue(m_rate, true));
}

bool DelimitedImportWindow::confirmAccounts(const Labelled& l, const TransactionOptions& options)
{
    // The example is the first row that will be written: the first with an amount.
    QString amount, fromName, toName;
    std::optional<double> value;
    double firstAmount = 0;
    int row = firstRowWithAmount(l, options, &firstAmount);
    if (row >= 0)
        value = firstAmount;
    else
        row = firstRowWithContent(l);
    auto lastCell = [&](const char* label) {
        const QVector<int> cols = l.columnsOf(localText(QString::fromLatin1(label)));
        return cols.isEmpty() || row < 0 ? QString() : l.cell(row, cols.last()).trimmed();
    };
    // Each side as the first row will have it: the account picked for every row, else the
    // text that names it (the row's payee when the payee names the From account).
    fromName = options.pickedFrom > 0  ? Globals::accountNameOf(options.pickedFrom)
               : options.fromPayeeText ? lastCell("Payee")
                                       : lastCell("Account From");
    toName = options.pickedTo > 0 ? Globals::accountNameOf(options.pickedTo) : lastCell("Account To");
    if (toName.isEmpty())
        toName = localText(QStringLiteral("Your Account To"));
    if (fromName.isEmpty())
        fromName = localText(QStringLiteral("Your Account From"));
    if (value.has_value()) {
        const double v = value.value_or(0);
        // The amount names its currency: the import's, else the one the first row's accounts name.
        QString currency = options.currency;
        if (currency.isEmpty()) {
            const auto idOf = [&](qint64 picked, const QString& name) {
                return picked > 0 ? picked : Globals::findAccountByName(name, false);
            };
            currency = CurrencyRates::currencyOfRow(QString(),
                                                    storedCurrencyOf(idOf(options.pickedFrom, fromName)),
                                                    storedCurrencyOf(idOf(options.pickedTo, toName)));
        }
        amount = Formatters::formatMoney(ValueText::formatAmount(std::fabs(v))) + QLatin1Char(' ')
                 + CurrencyRates::currencyDescription(currency);
        if (v < 0)
            std::swap(fromName, toName);
    }
    Prompter::Request r;
    r.message = localText(QStringLiteral("Please confirm your desired Account To and Account From!"));
    r.explanation = localText(QStringLiteral("Make sure you have selected the desired direction for these transactions."))
                    + QStringLiteral(" Your first import line as an example: ") + amount
                    + QStringLiteral(" will be paid from ") + fromName + QStringLiteral(" to ") + toName
                    + QLatin1Char('.');
    r.buttons = {QStringLiteral("OK"), localText(QStringLiteral("Cancel"))};
    r.defaultIndex = 1; // Return imports nothing
    r.cancelIndex = 1;
    r.icon = Prompter::Icon::Caution;
    r.parent = this;
    return prompter().ask(r) == r.buttons.first();
}

AccountForRow DelimitedImportWindow::sideRequest(const Labelled& l, const TransactionOptions& options, bool isFromSide)
{
    ImportFilePost::AccountUse use;
    use.isFromSide = isFromSide;
    const int row = firstRowWithAmount(l, options, &use.amount);
    if (row < 0)
        return AccountForRow(); // no row shows which way the money goes
    qint64 partner = isFromSide ? options.pickedTo : options.pickedFrom;
    if (partner <= 0) {
        const QVector<int> cols = l.columnsOf(localText(isFromSide ? QStringLiteral("Account To") : QStringLiteral("Account From")));
        if (!cols.isEmpty())
            partner = Globals::findAccountByName(l.cell(row, cols.last()).trimmed(), false);
    }
    return AccountForRow::facing(partner, use.moneyGoesToIt());
}

// ---- imports ------------------------------------------------------------------------------------

DelimitedImportWindow::OneAccountChoice DelimitedImportWindow::askOneAccountChoice(bool hasPayeeColumn)
{
    Prompter::Request r;
    r.message = localText(QStringLiteral("This file has no Account To or Account From column."));
    const QString byPayee = localText(QStringLiteral("By Payee"));
    const QString oneForAll = localText(QStringLiteral("One Account for Every Row"));
    if (hasPayeeColumn) {
        r.explanation = localText(QStringLiteral(
            "Its rows can go into one account you choose next, such as the bank account the file comes from. The "
            "other account of each row is then the one its Payee names (you are asked once for each payee that names "
            "no account), or one account you choose for every row. Debit amounts leave the chosen account, Credit "
            "amounts come into it."));
        r.buttons = {localText(QStringLiteral("Cancel")), oneForAll, byPayee};
    } else {
        r.explanation = localText(QStringLiteral(
            "Its rows can go into one account you choose next, such as the bank account the file comes from, with "
            "one other account you choose for every row. Debit amounts leave the chosen account, Credit amounts come "
            "into it. To find the other account by each row's payee, label a column Payee."));
        r.buttons = {localText(QStringLiteral("Cancel")), oneForAll};
    }
    r.defaultIndex = 0;
    r.cancelIndex = 0;
    r.icon = Prompter::Icon::Caution;
    r.parent = this;
    const QString answer = prompter().ask(r);
    if (answer == byPayee && hasPayeeColumn)
        return OneAccountChoice::ByPayee;
    if (answer == oneForAll)
        return OneAccountChoice::OneForEveryRow;
    return OneAccountChoice::Cancel;
}

bool DelimitedImportWindow::askAboutBadCells(const cellCheck& check, const ImportRead& read)
{
    if (check.count == 0)
        return true;
    Prompter::Request r;
    r.message = localText(QStringLiteral("Some cells could not be read."));
    r.explanation =
        describeBadCells(check, read.labelled, read.startLine) + QStringLiteral("\n\n")
        + localText(QStringLiteral("With Import Anyway, an unreadable date becomes the date of the import, an amount "
                                        "or number is read as far as it reads, a transaction whose amount is empty or does not begin "
                                        "with a number is left out, an opening balance or number that does not begin with one is 0 "
                                        "and an unknown account type becomes Bank."));
    const QString anyway = localText(QStringLiteral("Import Anyway"));
    r.buttons = {localText(QStringLiteral("Cancel")), anyway};
    r.defaultIndex = 0;
    r.cancelIndex = 0;
    r.icon = Prompter::Icon::Caution;
    r.parent = this;
    return prompter().ask(r) == anyway;
}

void DelimitedImportWindow::runImport(qint64 rows, std::function<Outcome(const Progress&)> work,
                                      std::function<void(const Outcome&)> done)
{
    // The rows are written on a worker behind the imports' modal progress window: it counts
    // them, and Cancel rolls the whole group back. The wizard, busy since Import, stays so
    // until `done` has shown how the import ended.
    ImportFilePost::Control control;
    Progress progress;
    progress.report = [&control](qint64 row, qint64) { control.done.store(row); };
    progress.cancelled = [&control] { return control.cancel.load(); };
    Outcome outcome;
    ImportProgressDialog::run(localText(QStringLiteral("Importing...")), rows, control,
                           [&] { outcome = work(progress); });
    work = nullptr; // with what it holds of the file
    statusLabel->clear();
    done(outcome);
}

bool DelimitedImportWindow::importSucceeded(const Outcome& outcome)
{
    if (outcome.ok)
        return true;
    if (outcome.cancelled)
        prompter().showMessageBox(localText(QStringLiteral("The import was cancelled. Nothing was imported.")), QString(), this);
    else
        Db::reportError(outcome.error.code, outcome.error.message);
    return false;
}

bool DelimitedImportWindow::importAccounts(const ImportRead& read)
{
    App().addToMethodTrail(QStringLiteral("0001428"));
    const Labelled& l = read.labelled;
    if (l.isEmpty())
        return false;
    const QDateTime now = Clock::instance().now();
    m_importJob.start([this, read, now](JobRun<Step>& run) {
        const Progress progress = progressOf(run);
        auto bad = std::make_shared<cellCheck>(scanAccounts(read.labelled, progress));
        if (run.cancelled())
            return; // a rollback on the file meanwhile: onFinished lets the user start again
        run.post(Step{-1, 0, [this, read, now, bad] {
                          BusyScope busy(this); // taken on from Import, until the import ends
                          if (!askAboutBadCells(*bad, read))
                              return;
                          runImport(read.labelled.rowCount(),
                                    [l = read.labelled, now](const Progress& p) { return writeAccounts(l, now, p); },
                                    [this](const Outcome& o) {
                                        if (!importSucceeded(o))
                                            return;
                                        QString more;
                                        if (o.duplicates > 0)
                                            more = QString::number(o.duplicates) + QLatin1Char(' ')
                                                   + localText(QStringLiteral(
                                                       "skipped because an Account of that name already exists."));
                                        prompter().showMessageBox(localText(QStringLiteral("Imported")) + QLatin1Char(' ')
                                                              + Localization::countedText(o.written, "Account", "Accounts")
                                                              + QLatin1Char('.'),
                                                          more, this);
                                        Globals::announceRecordsChanged(Globals::RecordKind::Accounts);
                                        setBusy(false);
                                        close();
                                    });
                      }});
    });
    return true;
}

void DelimitedImportWindow::importPeople(const ImportRead& read, qint64 type)
{
    App().addToMethodTrail(QStringLiteral("0001426"));
    if (read.labelled.isEmpty())
        return;
    runImport(read.labelled.rowCount(), [l = read.labelled, type](const Progress& p) { return writePeople(l, type, p); },
              [this](const Outcome& o) {
                  if (!importSucceeded(o))
                      return;
                  prompter().showMessageBox(localText(QStringLiteral("Imported")) + QLatin1Char(' ') + ValueText::formatCount(o.written)
                                        + QLatin1Char(' ') + localText(QStringLiteral("People")) + QLatin1Char('.'),
                                    QString(), this);
                  Globals::announceRecordsChanged(Globals::RecordKind::People);
                  setBusy(false);
                  close();
              });
}

bool DelimitedImportWindow::importTransactions(const ImportRead& read)
{
    App().addToMethodTrail(QStringLiteral("0001427"));
    const Labelled& l = read.labelled;
    if (l.isEmpty())
        return false;
    const bool hasTo = !l.columnsOf(localText(QStringLiteral("Account To"))).isEmpty();
    const bool hasFrom = !l.columnsOf(localText(QStringLiteral("Account From"))).isEmpty();
    if (!hasAmountColumn(l)) {
        prompter().showMessageBox(
            localText(QStringLiteral("You must select an Amount column, or Debit Amount and Credit Amount columns!")),
            localText(QStringLiteral("Each transaction needs its amount. Please label the column that holds it.")), this);
        return false;
    }
    TransactionOptions options;
    options.invert = read.invert;
    if (!hasTo && !hasFrom) {
        // A bank's file: no account column. Its rows go into one account the user picks; the
        // other account of each row is the one its payee names, or one for every row.
        const OneAccountChoice choice = askOneAccountChoice(!l.columnsOf(localText(QStringLiteral("Payee"))).isEmpty());
        if (choice == OneAccountChoice::Cancel)
            return false;
        // The file's own account is a bank's: a new one starts as a bank account.
        options.pickedTo = pickSideAccount ? pickSideAccount(PickFileAccount, AccountForRow()) : -1;
        if (options.pickedTo == -1)
            return false;
        m_fileAccount = options.pickedTo; // the other account's picker opens elsewhere
        if (choice == OneAccountChoice::ByPayee) {
            options.fromPayeeText = true;
        } else {
            options.pickedFrom =
                pickSideAccount ? pickSideAccount(PickOtherAccount, sideRequest(l, options, true)) : -1;
            if (options.pickedFrom == -1)
                return false;
        }
    } else if (!hasFrom) {
        prompter().showMessageBox(localText(QStringLiteral("You have not selected an Account From column!")),
                          localText(QStringLiteral("If you'd like all of these transactions to come from one specific "
                                                        "Account for this import, please select the account in the next "
                                                        "window.")),
                          this);
        options.pickedFrom = pickSideAccount ? pickSideAccount(PickFrom, sideRequest(l, options, true)) : -1;
        if (options.pickedFrom == -1)
            return false;
    } else if (!hasTo) {
        prompter().showMessageBox(localText(QStringLiteral("You have not selected an Account To column!")),
                          localText(QStringLiteral("If you'd like all of these transactions to go to one specific "
                                                        "Account for this import, please select the account in the next "
                                                        "window.")),
                          this);
        options.pickedTo = pickSideAccount ? pickSideAccount(PickTo, sideRequest(l, options, false)) : -1;
        if (options.pickedTo == -1)
            return false;
    }
    // The rows are in the money of the account they go into, unless the user chose another.
    followAccountCurrency(options.pickedTo > 0 ? options.pickedTo : options.pickedFrom);
    options.currency = importCurrency(options);
    options.rate = m_rate;
    options.now = Clock::instance().now();
    if (!confirmAccounts(l, options))
        return false;

    m_importJob.start([this, read, options](JobRun<Step>& run) {
        const Progress progress = progressOf(run);
        auto scan = std::make_shared<TransactionScan>(scanTransactions(read.labelled, options, progress));
        if (run.cancelled())
            return; // a rollback on the file meanwhile: onFinished lets the user start again
        run.post(Step{-1, 0, [this, read, options, scan] {
                          BusyScope busy(this); // taken on from Import, until the import ends
                          finishTransactions(read, options, *scan);
                      }});
    });
    return true;
}

void DelimitedImportWindow::finishTransactions(const ImportRead& read, const TransactionOptions& chosen,
                                               const TransactionScan& found)
{
    // The dates' field order: guessed from every Date cell, asked when the file leaves it
    // open, before anything is asked or written about the rows.
    TransactionOptions options = chosen;
    TransactionScan scan = found;
    if (!scan.dateTexts.isEmpty()) {
        const ImportDates::Guess guess = ImportDates::guess(scan.dateTexts, ImportDates::localeOrder());
        ImportDates::Order order = guess.order;
        if (!guess.certain && !ImportDates::askOrder(guess, order))
            return;
        options.dateOrder = order;
    }
    checkDates(scan, options.dateOrder);
    QHash<QString, qint64> accounts = scan.accounts;
    if (!askForMissingAccounts(read, options, scan, accounts))
        return;
    if (!askAboutBadCells(scan.bad, read))
        return;
    // Rows before an account's start date would count nowhere: offered to move it first.
    auto readFirstDays = [&](const ImportFilePost::Control& control) {
        Progress progress;
        progress.cancelled = [&control] { return control.cancel.load(); };
        return firstDays(read.labelled, options, accounts, progress);
    };
    if (!ImportFileWindows::offerStartDates(readFirstDays, options.newStartDates, this))
        return;
    // The rows are written as the questions showed them: from the labels read at Import.
    runImport(read.labelled.rowCount(),
              [l = read.labelled, options, accounts](const Progress& p) { return writeTransactions(l, options, accounts, p); },
              [this](const Outcome& o) {
                  if (!importSucceeded(o))
                      return;
                  // The window's work is done: it goes, and its file with it, before the views
                  // load the new rows (a register of every row of a large file loads while the
                  // summary below is read).
                  letFileGo();
                  // The touched accounts' balances, the last one reloading the views.
                  for (int i = 0; i < o.touchedAccounts.size(); ++i)
                      Globals::recalculateAccountBalance(o.touchedAccounts[i], -2, i + 1 < o.touchedAccounts.size());
                  QString more = ValueText::formatCount(o.skipped) + QLatin1Char(' ')
                                 + localText(QStringLiteral("skipped due to Account incompatibilities."));
                  if (o.withoutAmount > 0)
                      more += QLatin1Char('\n') + ValueText::formatCount(o.withoutAmount) + QLatin1Char(' ')
                              + localText(QStringLiteral("left out: their amount is empty or could not be read."));
                  prompter().showMessageBox(localText(QStringLiteral("Imported")) + QLatin1Char(' ')
                                        + Localization::countedText(o.written, "Transaction", "Transactions")
                                        + QLatin1Char('.'),
                                    more, this);
                  // Payees not on file were stored as people.
                  Globals::announceRecordsChanged(Globals::RecordKind::Transactions | Globals::RecordKind::People);
                  setBusy(false);
                  close();
              });
}


bool DelimitedImportWindow::askForMissingAccounts(const ImportRead& read, const TransactionOptions& options,
                                                  const TransactionScan& scan, QHash<QString, qint64>& accounts)
{
    // Each account text missing from the file is asked once: an account made for it fits the
    // first row that uses it (where neither side of a row is on file, the side the money
    // leaves is asked first, as a bank account) and opens on the day of its first row.
    ImportFilePost::AccountUses uses;
    QVector<qint64> onFile;
    QHash<QString, int> index;
    QSet<QString> missing;
    for (const QString& text : scan.accountTexts) {
        index.insert(text, int(uses.size()));
        uses.append(scan.accountUses.value(text));
        onFile.append(accounts.value(text));
        if (onFile.last() == 0)
            missing.insert(text);
    }
    if (missing.isEmpty())
        return true;
    QHash<QString, QDate> days;
    ImportFilePost::Control reading;
    if (!ImportProgressDialog::run(localText(QStringLiteral("Preparing the import...")), 0, reading,
                                   [&, l = read.labelled] {
                                       Progress progress;
                                       progress.cancelled = [&reading] { return reading.cancel.load(); };
                                       days = firstDaysOfTexts(l, options, missing, progress);
                                   }))
        return false;
    for (ImportFilePost::AccountUse& use : uses) {
        use.firstDay = days.value(use.name);
        for (qint64& line : use.unnamedLines)
            line += read.startLine; // the file's line, as the window names rows
    }
    const QVector<qint64> found = ImportFilePost::askForMissingAccounts(
        uses, onFile, [&index](const QString& name) { return index.value(name, -1); });
    for (qsizetype i = 0; i < uses.size(); ++i)
        accounts.insert(uses[i].name, found[i]);
    return true;
}

void DelimitedImportWindow::letFileGo()
{
    hide();
    // A worker that has ended keeps what it was handed (the split table, the file's text)
    // until its job lets its thread go, which may be only when the window goes.
    m_splitJob.cancelAndWait();
    m_importJob.cancelAndWait();
    splitPreview->setTable(nullptr, 2);
    labelPreview->setTable(nullptr, 2);
    m_values = std::make_shared<DelimitedTable>();
    m_fileText = QByteArray();
    Memory::giveBackFreed();
}
