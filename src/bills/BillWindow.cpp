#include "bills/BillWindow.h"
#include "controls/CurrencyListFollow.h"
#include "controls/TodayField.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/MenuBar.h"
#include "bills/BillWindows.h"
#include "controls/RefusedInput.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/TextFit.h"
#include "controls/TypeAhead.h"
#include "controls/MoneyField.h"
#include "controls/UnsavedQuestion.h"
#include "model/AccountInfo.h"
#include "model/ConfirmStartDate.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeInfo.h"
#include "model/TransactionWriter.h"
#include "model/Localization.h"
#include "people/PeopleWindows.h"
#include "platform/AnchorLayout.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QScopedValueRollback>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
QPointer<BillWindow> g_instance;
// The read of whether AR/AP is used and of the account holding the items, kept while it waits.
const char* const kHoldingAccountRead = "holding account";

const char* const kPayableExplanation =
    "Payable Bills are transactions that will remain in your Accounts Payable until you actually pay the bill. Once "
    "this item is created it can be modified like any other transaction, or \"paid\" using the Pay Bills window. When "
    "the item is \"paid,\" a bank/cash/credit Account will become associated with the item in place of your Accounts "
    "Payable account.";
const char* const kReceivableExplanation =
    "Receivable Payments are transactions that will remain in your Accounts Receivable until you actually receive "
    "the payment. Once this item is created it can be modified like any other transaction, or \"received\" using the "
    "Receive Payments window. When the item is \"received,\" a bank/cash/credit Account will become associated with "
    "the item in place of your Accounts Receivable account.";
} // namespace

std::function<qint64(const QString&, const AccountForRow&)> BillWindow::createAccount =
    [](const QString& name, const AccountForRow& row) -> qint64 {
    return AccountWindow::createNamed(name, row, QApplication::activeWindow());
};

std::function<qint64(const QString&, int)> BillWindow::quickAddPerson = [](const QString& name, int personType) -> qint64 {
    return PeopleWindows::quickAddPersonNamed(name, QApplication::activeWindow(), personType);
};

BillWindow::BillWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setUpFrame();
    createControls();
    setUpAmountField();
    setUpExchangeRateField();
    // While another program holds the file the fields stay in sight and take the typing; the
    // explanation above them says the file is busy.
    for (QWidget* waiting : {static_cast<QWidget*>(this), static_cast<QWidget*>(accountCombo),
                             static_cast<QWidget*>(payeeCombo)})
        BusyFile::showNoticeIn(waiting, explanationLabel);
    // A currency added, removed, renamed or made the default while the window is open shows
    // in its list at once.
    CurrencyListFollow::listen(this, [this] { followCurrencies(); });
    markClean();
}

BillWindow::~BillWindow() = default;

BillWindow* BillWindow::instance() { return Bills::sharedWindow(g_instance); }

BillWindow* BillWindow::current() { return g_instance; }

void BillWindow::setUpFrame()
{
    setObjectName(QStringLiteral("BillWindow"));
    setWindowTitle(QStringLiteral("New Payable Bill"));
    // a document window without a close box, with a minimise button only
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setModal(false);
    m_content = MenuBar::instance().createContentArea(this, QSize(595, 339));
    m_layout = new AnchorLayout(m_content, QSize(595, 339));
}

void BillWindow::createControls()
{
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    // The designed sizes are relative to the system font standing for 12 points; the
    // explanation is a point smaller.
    const QFont twelve = m_content->font();

    okButton = new QPushButton(QStringLiteral("OK"), m_content);
    okButton->setDefault(true);
    place(okButton, "okButton", 495, 299, 80, 20, "LB");
    cancelButton = new QPushButton(QStringLiteral("Cancel"), m_content);
    place(cancelButton, "cancelButton", 403, 299, 80, 20, "LB");
    createAnotherButton = new QPushButton(QStringLiteral("Create Another"), m_content);
    place(createAnotherButton, "createAnotherButton", 20, 299, 131, 20, "LB");
    for (QPushButton* b : {okButton, cancelButton, createAnotherButton})
        b->setAutoDefault(false);

    explanationLabel = new LocalizedStaticText(QString::fromUtf8(kPayableExplanation), m_content);
    explanationLabel->setWordWrap(true);
    explanationLabel->setAlignment(Qt::AlignCenter);
    // (two points here: the receivable text is the longest and must fit its five lines' room)
    QFont eleven = twelve;
    if (twelve.pointSizeF() > 8)
        eleven.setPointSizeF(twelve.pointSizeF() - 2);
    explanationLabel->setFont(eleven);
    place(explanationLabel, "explanationLabel", 20, 17, 555, 53, "LT");

    calendarOpener = new CalendarOpenerView(m_content);
    calendarOpener->setFocusPolicy(Qt::NoFocus);
    place(calendarOpener, "calendarOpener", 364, 110, 13, 13, "LT");

    dateField = new SelectAllEditField(m_content);
    place(dateField, "dateField", 275, 106, 80, 20, "LT");

    auto combo = [&](const char* name, int top) {
        auto* c = new QComboBox(m_content);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        TypeAhead::install(c);
        place(c, name, 275, top, 192, 20, "LT");
        return c;
    };
    accountCombo = combo("accountCombo", 138);
    payeeCombo = combo("payeeCombo", 169);

    amountField = new MoneyField(m_content);
    place(amountField, "amountField", 275, 201, 80, 20, "LT");
    memoField = new SelectAllEditField(m_content);
    place(memoField, "memoField", 275, 231, 192, 20, "LT");

    auto label = [&](const char* name, const char* text, int l, int t, int wd) {
        auto* s = new QLabel(QString::fromUtf8(text), m_content);
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(s, name, l, t, wd, 20, "LT");
        return s;
    };
    auto localized = [&](const char* name, const char* text, int l, int t, int wd) {
        auto* s = new LocalizedStaticText(QString::fromUtf8(text), m_content);
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(s, name, l, t, wd, 20, "LT");
        return s;
    };
    dueDateLabel = label("dueDateLabel", "Date Due:", 145, 106, 121);
    accountLabel = label("accountLabel", "To Account:", 145, 138, 121);
    amountLabel = localized("amountLabel", "Amount You Owe:", 111, 201, 152);
    memoLabel = localized("memoLabel", "Memo:", 111, 231, 152);
    payeeLabel = label("payeeLabel", "Payee:", 145, 169, 121);

    currencyPopup = new QComboBox(m_content);
    currencyPopup->setFocusPolicy(Qt::StrongFocus);
    place(currencyPopup, "currencyPopup", 364, 201, 103, 20, "LT");

    exchangeRateField = new MoneyField(m_content);
    exchangeRateField->setFocusPolicy(Qt::NoFocus);
    place(exchangeRateField, "exchangeRateField", 616, 201, 102, 20, "LT");
    exchangeRateField->setVisible(false);
    exchangeRateField->setEnabled(false);

    // Tab: the buttons, then date, account, payee, amount, its currency and memo.
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, createAnotherButton);
    setTabOrder(createAnotherButton, dateField);
    setTabOrder(dateField, accountCombo);
    setTabOrder(accountCombo, payeeCombo);
    setTabOrder(payeeCombo, amountField);
    setTabOrder(amountField, currencyPopup);
    setTabOrder(currencyPopup, memoField);

    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });
    connect(createAnotherButton, &QPushButton::clicked, this, [this] { onCreateAnotherClicked(); });
    calendarOpener->MouseDown = [this](qint64 x, qint64 y) { return onCalendarOpenerPressed(x, y); };
    connect(currencyPopup, &QComboBox::currentIndexChanged, this, [this] { onCurrencyChanged(); });
}

void BillWindow::setUpAmountField() { amountField->moneyMode = true; }

void BillWindow::setUpExchangeRateField()
{
    exchangeRateField->allowsUnlimitedAmount = true;
    exchangeRateField->allowsEitherSign = true;
}

void BillWindow::Open()
{
    TextFit::fitDateField(dateField, calendarOpener);
    centerOnScreen();
}

bool BillWindow::keyDown(const QString& key)
{
    return closeOnEscape(key);
}

void BillWindow::closeEvent(QCloseEvent* event)
{
    // Escape, Cancel and the program closing its windows all end here: a typed item is not
    // dropped unasked.
    if (!settleUnsavedWork()) {
        event->ignore();
        return;
    }
    App().closeCalendarWindows();
    LocalizedWindow::closeEvent(event);
}

QString BillWindow::contentSnapshot() const
{
    return QStringList{dateField->text(), accountCombo->currentText(), payeeCombo->currentText(),
                       amountField->text(), memoField->text(), QString::number(currencyPopup->currentIndex())}
        .join(QChar(0x1f));
}

void BillWindow::markClean() { m_cleanSnapshot = contentSnapshot(); }

bool BillWindow::hasUnsavedWork() const { return contentSnapshot() != m_cleanSnapshot; }

bool BillWindow::settleUnsavedWork()
{
    // Save runs the window's own save, which may refuse what was typed: the window stays.
    return !hasUnsavedWork()
           || UnsavedQuestion::settle(
               this,
               L(itemKind == 5 ? "Would you like to save this Receivable Payment?" : "Would you like to save this Payable Bill?"),
               [this] { return save(); }, [this] { markClean(); });
}

void BillWindow::setKindTexts(qint64 kind)
{
    const bool payable = kind != 5;
    explanationLabel->setText(L(payable ? kPayableExplanation : kReceivableExplanation));
    setWindowTitle(L(payable ? "New Payable Bill" : "New Receivable Payment"));
    dueDateLabel->setText(L(payable ? "Date Due:" : "Date Expected:"));
    accountLabel->setText(L(payable ? "To Account:" : "From Account:"));
    amountLabel->setText(L(payable ? "Amount You Owe:" : "Amount You Are Owed:"));
}

void BillWindow::prepareForKind(qint64 kind, qint64 holdingAccount)
{
    isFilling = true;
    itemKind = kind;
    holdingAccountID = holdingAccount;
    if (kind == 5 || kind == 6)
        setKindTexts(kind);
    Globals::emptyNameCombo(accountCombo);
    Globals::emptyNameCombo(payeeCombo);
    if (holdingAccount > 0) {
        BusyFile::forget(this, kHoldingAccountRead);
        fillLists();
    }
    // A rate of an earlier currency never outlives a new preparation: no own rate until a
    // currency is chosen.
    exchangeRateField->clear();
    loadCurrencies(QString());
    isFilling = false;
    markClean();
}

void BillWindow::fillLists()
{
    const QPointer<BillWindow> window(this);
    const auto keepClean = [window](const std::function<void()>& refill) {
        const bool wasClean = window && !window->hasUnsavedWork();
        refill();
        if (window && wasClean)
            window->markClean();
    };
    for (QComboBox* box : {accountCombo, payeeCombo})
        keepClean([&] {
            Globals::fillNameCombo(box, box == accountCombo ? 0 : 1, 0, box->currentText(), holdingAccountID, -1,
                                   keepClean);
        });
}

bool BillWindow::findHoldingAccount(bool sayBusy)
{
    if (holdingAccountID > 0)
        return true;
    bool usesPayables = false;
    const QPointer<BillWindow> window(this);
    const bool read = BusyFile::readOrWait(this, kHoldingAccountRead, [&] { usesPayables = Bills::usesAccountsPayable(); },
                                           [window] {
                                               if (window && !window->findHoldingAccount(false)
                                                   && !BusyFile::isWaiting(window) && !window->hasUnsavedWork())
                                                   window->close();
                                           });
    if (!read) {
        if (sayBusy)
            BusyFile::reportRefusedRead();
        return false;
    }
    if (!usesPayables) {
        Bills::explainAccountsPayableOff();
        return false;
    }
    const qint64 account = App().findOrCreateReceivablePayable(itemKind);
    if (account <= 0)
        return false; // reported; no item may be held in account 0
    holdingAccountID = account;
    fillLists();
    return true;
}

void BillWindow::loadCurrencies(const QString& currencyID)
{
    App().addToMethodTrail(QStringLiteral("0000419"));
    const QString wanted = currencyID.isEmpty() ? CurrencyRates::defaultCurrency() : currencyID;
    qint64 position = CurrencyRates::currencyIndex(wanted); // an empty table gets its default row here
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    currencyPopup->clear();
    for (const QStringList& row : table)
        currencyPopup->addItem(row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")"), row.value(0));
    if (position < 0 || position >= currencyPopup->count())
        position = CurrencyRates::currencyIndex(QStringLiteral("none"));
    if (position >= 0 && position < currencyPopup->count())
        currencyPopup->setCurrentIndex(int(position));
}

void BillWindow::followCurrencies()
{
    // Nothing typed: a list read again is no change of the user's.
    TodayField::keepingClean(this, [this] { return hasUnsavedWork(); }, [this] { markClean(); })([this] {
        const bool replaced = CurrencyListFollow::reload(currencyPopup, [this](const QString& chosen) {
            const QScopedValueRollback filling(isFilling, true);
            loadCurrencies(chosen);
        });
        // A currency gone from the table gives way to the default currency, and a rate taken
        // for it to the default's: no item is stored under a currency the table lacks.
        if (replaced && !exchangeRateField->text().isEmpty())
            onCurrencyChanged();
    });
}

void BillWindow::onCurrencyChanged()
{
    if (isFilling)
        return;
    const int index = currencyPopup->currentIndex();
    if (index < 0)
        return;
    exchangeRateField->setText(ValueText::formatMoneyValue(CurrencyRates::currentExchangeRate(currencyPopup->itemData(index).toString()), true));
}

void BillWindow::clearEntries()
{
    if (dateField->text().isEmpty()) {
        // Today, moving on with the calendar until the user edits it; a window clean before
        // the day turns stays clean.
        TodayField::propose(dateField, 0,
                            TodayField::keepingClean(this, [this] { return hasUnsavedWork(); }, [this] { markClean(); }));
    }
    amountField->setText(Formatters::formatMoney(QStringLiteral("0"), false, false, QString()));
    memoField->clear();
    accountCombo->setFocus(Qt::OtherFocusReason);
    // What stays for the next item (date, account, payee, currency) is no typed work.
    markClean();
}

bool BillWindow::onCalendarOpenerPressed(qint64, qint64)
{
    calendarOpener->openCalendar(dateField, dateField->text(), false);
    return false;
}

void BillWindow::onOkClicked()
{
    if (!save())
        return;
    markClean(); // stored: nothing is left to ask about
    close();
}

void BillWindow::onCancelClicked() { close(); }

void BillWindow::onCreateAnotherClicked()
{
    // OK stays the default button: Return after a click on Create Another finishes the bill
    // being typed, and never leaves yet another blank bill open.
    if (save())
        clearEntries();
}

bool BillWindow::save()
{
    // The amount as the field shows it once reformatted (cents, no sign: the kind signs it).
    amountField->rewriteByMode();
    double amount = 0;
    // An amount that does not read or is too large is named as such, never stored otherwise.
    if (!amountField->checkAmount(amount, this))
        return false;
    if (ValueText::roundHalfAway(amount, 2) == 0) {
        prompter().showMessageBox(L("Please enter an Amount."), QString(), this);
        RefusedInput::focusField(amountField);
        return false;
    }
    QDateTime date;
    if (!ValueText::parseDate(dateField->text(), date, false) || !date.isValid() || date.date().year() > 9999) {
        RefusedInput::refuseDate(dateField->text(),
                                 L("The Date format is not compatible with your system setup. Please try entering "
                                   "another date."),
                                 QString(), this);
        dateField->setFocus(Qt::OtherFocusReason);
        dateField->selectAll();
        return false;
    }
    // The checks below read the file: while another program holds it, the save waits for the
    // lock as its write would, and held past that time it says so and keeps what was typed.
    if (!BusyFile::waitToSave())
        return false;
    // A window opened while another program held the file learns only now, at the latest,
    // which account holds its items.
    if (!findHoldingAccount(true))
        return false;
    // Asked before a person or an account is set up for an item the user then keeps back.
    qint64 typedAccount = Bills::matchTypedRow(accountCombo);
    if (typedAccount < 1 && !accountCombo->currentText().isEmpty()) {
        typedAccount = Globals::idOnFileForName(Globals::NamedRecord::Account, accountCombo->currentText());
        if (typedAccount == Globals::NameLookupRefused) {
            accountCombo->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // A start date the user moves is stored with the item, once every question is answered.
    QHash<qint64, QDate> startDateMoves;
    if (!Globals::confirmDateBeforeStart(date, {typedAccount, holdingAccountID}, 0, this, &startDateMoves))
        return false;
    if (!checkAccount())
        return false;
    if (!checkPayee())
        return false;
    if (!storeItem(startDateMoves))
        return false;
    const QVector<qint64> accounts{accountCombo->itemData(accountCombo->currentIndex()).toLongLong(),
                                   holdingAccountID};
    for (int i = 0; i < accounts.size(); ++i)
        Globals::recalculateAccountBalance(accounts.at(i), -2, i != accounts.size() - 1);
    return true;
}

bool BillWindow::checkAccount()
{
    const qint64 chosen = Bills::matchTypedRow(accountCombo);
    const auto refuse = [this](const char* message) {
        prompter().showMessageBox(L(message), QString(), this);
        accountCombo->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (chosen >= 1) {
        if (Globals::canMoveMoneyBetween(chosen, holdingAccountID, -1))
            return true;
        return refuse("This is not a compatible Account Type.");
    }
    const QString text = accountCombo->currentText();
    if (text.isEmpty())
        return refuse("You must select an Account for this item.");
    // An account on file under this name that the list does not offer (a bank account, say,
    // or any account while the list waits for a busy file) is that account, never a new one
    // of the same name.
    const qint64 onFile = Globals::idOnFileForName(Globals::NamedRecord::Account, text);
    if (onFile == Globals::NameLookupRefused) {
        accountCombo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (onFile > 0) {
        if (!Globals::canMoveMoneyBetween(onFile, holdingAccountID, -1))
            return refuse("This is not a compatible Account Type.");
        accountCombo->addItem(AccountInfo(onFile).name(), onFile);
        accountCombo->setCurrentIndex(accountCombo->count() - 1);
        return true;
    }
    const int answer = Bills::askCreateAccount(text, this);
    if (answer == 0) {
        accountCombo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (answer != 1)
        return false;
    // A bill goes to an expense account, a receivable payment comes from an income account;
    // a type the holding account cannot take is refused before the account is stored.
    const AccountForRow request = AccountForRow::facing(holdingAccountID, itemKind != 5, [](QWidget* parent) {
        prompter().showMessageBox(L("This is not a compatible Account Type."), QString(), parent);
    });
    const qint64 id = createAccount ? createAccount(text, request) : -1;
    if (id < 1)
        return false;
    if (!Globals::canMoveMoneyBetween(id, holdingAccountID, -1))
        return refuse("This is not a compatible Account Type.");
    accountCombo->addItem(AccountInfo(id).name(), id);
    accountCombo->setCurrentIndex(accountCombo->count() - 1);
    return true;
}

bool BillWindow::checkPayee()
{
    if (Bills::matchTypedRow(payeeCombo) >= 1)
        return true;
    const QString text = payeeCombo->currentText();
    if (text.isEmpty())
        return true;
    // A person on file whom the list did not hold (it waits for a busy file) is that person:
    // only a name not on file is offered for setting up.
    qint64 id = Globals::idOnFileForName(Globals::NamedRecord::Person, text);
    if (id == Globals::NameLookupRefused) {
        payeeCombo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (id < 1) {
        const QString quickAdd = L("Quick Add");
        const QString answer = prompter().askButtons(Prompter::Kind::Confirm, L("There is no Payee named \"") + text + L("\"."),
                                                     L("Would you like to set up this person now?"),
                                                     {quickAdd, L("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer != quickAdd)
            return false;
        id = quickAddPerson ? quickAddPerson(text, itemKind == 5 ? 2 : 0) : -1;
        if (id < 1)
            return false;
    }
    PayeeInfo person;
    person.PayeeNumber = id;
    payeeCombo->addItem(person.name(), id);
    payeeCombo->setCurrentIndex(payeeCombo->count() - 1);
    return true;
}

bool BillWindow::storeItem(const QHash<qint64, QDate>& startDateMoves)
{
    QDateTime date;
    if (!ValueText::parseDate(dateField->text(), date, false) || !date.isValid())
        return false; // save has refused such a date already
    double amount = 0;
    if (!ValueText::readAmount(amountField->text(), amount))
        return false;
    amount = std::fabs(ValueText::roundHalfAway(amount, 2));
    TransactionLine line;
    line.DateCreated = date;
    line.FiscalYear = FiscalYearSplit::fiscalYearForDate(date);
    line.Amount = itemKind == 5 ? -amount : amount;
    if (currencyPopup->currentIndex() >= 0)
        line.Currency = currencyPopup->itemData(currencyPopup->currentIndex()).toString();
    line.ExchangeRate = ValueText::readNumber(exchangeRateField->text());
    line.AccountTo = accountCombo->itemData(accountCombo->currentIndex()).toLongLong();
    line.AccountFrom = holdingAccountID;
    line.Memo = memoField->text();
    const qint64 payee = payeeCombo->currentIndex() >= 0 ? payeeCombo->itemData(payeeCombo->currentIndex()).toLongLong() : 0;
    line.Payee = payee >= 1 ? payee : 0;
    line.TransactionAttachedTo = 0;
    qint64 id = 0;
    if (!Db::runWrite([&] {
            id = TransactionWriter().writeLine(line);
            Globals::writeStartDates(startDateMoves);
        }))
        return false;
    Globals::broadcastTransaction(id);
    Globals::showSavedRows({id});
    return true;
}
