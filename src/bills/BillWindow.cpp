#include "bills/BillWindow.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/MenuBar.h"
#include "bills/BillWindows.h"
#include "controls/RefusedInput.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/TypeAhead.h"
#include "controls/MoneyField.h"
#include "model/AccountInfo.h"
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
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
QPointer<BillWindow> g_instance;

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

std::function<qint64(const QString&)> BillWindow::createAccount = [](const QString& name) -> qint64 {
    AccountWindow editor(QApplication::activeWindow());
    return editor.showModal(name);
};

std::function<qint64(const QString&)> BillWindow::quickAddPerson = [](const QString& name) -> qint64 {
    return PeopleWindows::QuickAddPerson(name, QApplication::activeWindow());
};

BillWindow::BillWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    Layout();
    CreateControls();
    EditField1_Open();
    EDexchangerate_Open();
}

BillWindow::~BillWindow() = default;

BillWindow* BillWindow::instance() { return Bills::sharedWindow(g_instance); }

BillWindow* BillWindow::current() { return g_instance; }

void BillWindow::Layout()
{
    setObjectName(QStringLiteral("BillWindow"));
    setWindowTitle(QStringLiteral("New Payable Bill"));
    // a document window without a close box, with a minimise button only
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setModal(false);
    m_content = MenuBar::instance().createContentArea(this, QSize(595, 339));
    m_layout = new AnchorLayout(m_content, QSize(595, 339));
}

void BillWindow::CreateControls()
{
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h, const char* locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QString::fromLatin1(locks));
    };
    // The designed sizes are relative to the system font standing for 12 points; the
    // explanation is a point smaller.
    const QFont twelve = m_content->font();

    PushButton1 = new QPushButton(QStringLiteral("OK"), m_content);
    PushButton1->setDefault(true);
    place(PushButton1, "PushButton1", 495, 299, 80, 20, "LB");
    PushButton2 = new QPushButton(QStringLiteral("Cancel"), m_content);
    place(PushButton2, "PushButton2", 403, 299, 80, 20, "LB");
    PushButton3 = new QPushButton(QStringLiteral("Create Another"), m_content);
    place(PushButton3, "PushButton3", 20, 299, 131, 20, "LB");
    for (QPushButton* b : {PushButton1, PushButton2, PushButton3})
        b->setAutoDefault(false);

    StaticText1 = new LocalizedStaticText(QString::fromUtf8(kPayableExplanation), m_content);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignCenter);
    // (two points here: the receivable text is the longest and must fit its five lines' room)
    QFont eleven = twelve;
    if (twelve.pointSizeF() > 8)
        eleven.setPointSizeF(twelve.pointSizeF() - 2);
    StaticText1->setFont(eleven);
    place(StaticText1, "StaticText1", 20, 17, 555, 53, "LT");

    CanvCalendarOpener1 = new CalendarOpenerView(m_content);
    CanvCalendarOpener1->setFocusPolicy(Qt::NoFocus);
    place(CanvCalendarOpener1, "CanvCalendarOpener1", 364, 110, 13, 13, "LT");

    DateField = new SelectAllEditField(m_content);
    place(DateField, "DateField", 275, 106, 80, 20, "LT");

    auto combo = [&](const char* name, int top) {
        auto* c = new QComboBox(m_content);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        TypeAhead::install(c);
        place(c, name, 275, top, 192, 20, "LT");
        return c;
    };
    CombAccountTo = combo("CombAccountTo", 138);
    CombPayee = combo("CombPayee", 169);

    EditField1 = new MoneyField(m_content);
    place(EditField1, "EditField1", 275, 201, 80, 20, "LT");
    EditField11 = new SelectAllEditField(m_content);
    place(EditField11, "EditField11", 275, 231, 192, 20, "LT");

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
    StaticText2 = label("StaticText2", "Date Due:", 145, 106, 121);
    StaticText3 = label("StaticText3", "To Account:", 145, 138, 121);
    StaticText4 = localized("StaticText4", "Amount You Owe:", 111, 201, 152);
    StaticText41 = localized("StaticText41", "Memo:", 111, 231, 152);
    StaticText5 = label("StaticText5", "Payee:", 145, 169, 121);

    PopCurrency = new QComboBox(m_content);
    PopCurrency->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    place(PopCurrency, "PopCurrency", 364, 201, 103, 20, "LT");

    EDexchangerate = new MoneyField(m_content);
    EDexchangerate->setFocusPolicy(Qt::NoFocus);
    place(EDexchangerate, "EDexchangerate", 616, 201, 102, 20, "LT");
    EDexchangerate->setVisible(false);
    EDexchangerate->setEnabled(false);

    // Tab: the buttons, then date, account, payee, amount and memo.
    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, PushButton3);
    setTabOrder(PushButton3, DateField);
    setTabOrder(DateField, CombAccountTo);
    setTabOrder(CombAccountTo, CombPayee);
    setTabOrder(CombPayee, EditField1);
    setTabOrder(EditField1, EditField11);

    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    CanvCalendarOpener1->MouseDown = [this](qint64 x, qint64 y) { return CanvCalendarOpener1_MouseDown(x, y); };
    connect(PopCurrency, &QComboBox::currentIndexChanged, this, [this] { PopCurrency_Change(); });
}

void BillWindow::EditField1_Open() { EditField1->isthisamoneyfield = true; }

void BillWindow::EDexchangerate_Open()
{
    EDexchangerate->allowunlimited = true;
    EDexchangerate->allowpositiveornegative = true;
}

void BillWindow::Open() { centerme(); }

bool BillWindow::KeyDown(const QString& key)
{
    return closeOnEscape(key);
}

void BillWindow::closeEvent(QCloseEvent* event)
{
    App().checkclosecalendarwindows();
    LocalizedWindow::closeEvent(event);
}

void BillWindow::setKindTexts(qint64 kind)
{
    const bool payable = kind != 5;
    StaticText1->setText(L(payable ? kPayableExplanation : kReceivableExplanation));
    setWindowTitle(L(payable ? "New Payable Bill" : "New Receivable Payment"));
    StaticText2->setText(L(payable ? "Date Due:" : "Date Expected:"));
    StaticText3->setText(L(payable ? "To Account:" : "From Account:"));
    StaticText4->setText(L(payable ? "Amount You Owe:" : "Amount You Are Owed:"));
}

void BillWindow::PrepForType(qint64 kind, qint64 aparAccountID)
{
    boolloading = true;
    AccountTypeHere = kind;
    CurrentAPARAccountNumber = aparAccountID;
    if (kind == 5 || kind == 6)
        setKindTexts(kind);
    Globals::LoadInfoToCombo(CombAccountTo, 0, 0, QString(), aparAccountID, -1);
    Globals::LoadInfoToCombo(CombPayee, 1, 0, QString(), aparAccountID, -1);
    // A rate of an earlier currency never outlives a new preparation: no own rate until a
    // currency is chosen.
    EDexchangerate->clear();
    loadcurrencies(QString());
    boolloading = false;
}

void BillWindow::loadcurrencies(const QString& currencyID)
{
    App().addcurrentmethod(QStringLiteral("0000419"));
    const QString wanted = currencyID.isEmpty() ? CurrencyRates::defaultcurrency() : currencyID;
    qint64 position = CurrencyRates::findcurrencyspot(wanted); // an empty table gets its default row here
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    PopCurrency->clear();
    for (const QStringList& row : table)
        PopCurrency->addItem(row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")"), row.value(0));
    if (position < 0 || position >= PopCurrency->count())
        position = CurrencyRates::findcurrencyspot(QStringLiteral("none"));
    if (position >= 0 && position < PopCurrency->count())
        PopCurrency->setCurrentIndex(int(position));
}

void BillWindow::PopCurrency_Change()
{
    if (boolloading)
        return;
    const int index = PopCurrency->currentIndex();
    if (index < 0)
        return;
    EDexchangerate->setText(ValueText::formatMoneyValue(CurrencyRates::grabexchangerate(PopCurrency->itemData(index).toString()), true));
}

void BillWindow::CreateSemiBlank()
{
    if (DateField->text().isEmpty())
        DateField->setText(ValueText::formatDate(Clock::instance().now()));
    EditField1->setText(Formatters::formatMoney(QStringLiteral("0"), false, false, QString()));
    EditField11->clear();
    CombAccountTo->setFocus(Qt::OtherFocusReason);
}

bool BillWindow::CanvCalendarOpener1_MouseDown(qint64, qint64)
{
    CanvCalendarOpener1->opencalendar(DateField, DateField->text(), false);
    return false;
}

void BillWindow::PushButton1_Action()
{
    if (DoSave())
        close();
}

void BillWindow::PushButton2_Action() { close(); }

void BillWindow::PushButton3_Action()
{
    PushButton1->setDefault(false);
    PushButton3->setDefault(true);
    if (DoSave())
        CreateSemiBlank();
}

bool BillWindow::DoSave()
{
    // The amount as the field shows it once reformatted (cents, no sign: the kind signs it).
    EditField1->calculatemyval();
    double amount = 0;
    // An amount that does not read or is too large is named as such, never stored otherwise.
    if (!EditField1->checkAmount(amount, this))
        return false;
    if (ValueText::roundHalfAway(amount, 2) == 0) {
        prompter().msgBox(L("Please enter an Amount."), QString(), this);
        RefusedInput::focusField(EditField1);
        return false;
    }
    QDateTime date;
    if (!ValueText::parseDate(DateField->text(), date, false) || !date.isValid() || date.date().year() > 9999) {
        prompter().msgBox(L("The Date format is not compatible with your system setup. Please try entering another "
                            "date."),
                          QString(), this);
        DateField->setFocus(Qt::OtherFocusReason);
        DateField->selectAll();
        return false;
    }
    if (!CheckAccount())
        return false;
    if (!CheckPayee())
        return false;
    if (!ActuallySave())
        return false;
    const QVector<qint64> accounts{CombAccountTo->itemData(CombAccountTo->currentIndex()).toLongLong(),
                                   CurrentAPARAccountNumber};
    for (int i = 0; i < accounts.size(); ++i)
        Globals::UpdateAccountBalances(accounts.at(i), -2, i != accounts.size() - 1);
    return true;
}

bool BillWindow::CheckAccount()
{
    const qint64 chosen = Bills::matchTypedRow(CombAccountTo);
    const auto refuse = [this](const char* message) {
        prompter().msgBox(L(message), QString(), this);
        CombAccountTo->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (chosen >= 1) {
        if (Globals::CheckAccountToAccount(chosen, CurrentAPARAccountNumber, -1))
            return true;
        return refuse("This is not a compatible Account Type.");
    }
    const QString text = CombAccountTo->currentText();
    if (text.isEmpty())
        return refuse("You must select an Account for this item.");
    // An account on file under exactly this name that the list does not offer (a bank
    // account, say) is that account, never a new one of the same name.
    if (const qint64 onFile = Bills::accountNamed(text); onFile > 0) {
        if (!Globals::CheckAccountToAccount(onFile, CurrentAPARAccountNumber, -1))
            return refuse("This is not a compatible Account Type.");
        CombAccountTo->addItem(AccountInfo(onFile).GetMyName(), onFile);
        CombAccountTo->setCurrentIndex(CombAccountTo->count() - 1);
        return true;
    }
    const int answer = Bills::askCreateAccount(text, this);
    if (answer == 0) {
        CombAccountTo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (answer != 1)
        return false;
    const qint64 id = createAccount ? createAccount(text) : -1;
    if (id < 1)
        return false;
    if (!Globals::CheckAccountToAccount(id, CurrentAPARAccountNumber, -1))
        return refuse("This is not a compatible Account Type.");
    CombAccountTo->addItem(AccountInfo(id).GetMyName(), id);
    CombAccountTo->setCurrentIndex(CombAccountTo->count() - 1);
    return true;
}

bool BillWindow::CheckPayee()
{
    if (Bills::matchTypedRow(CombPayee) >= 1)
        return true;
    const QString text = CombPayee->currentText();
    if (text.isEmpty())
        return true;
    const QString quickAdd = L("Quick Add");
    const QString answer = prompter().askButtons(L("The Payee named \"") + text + L("\" does not exist?"),
                                                 L("Would you like to set up this person now?"), {quickAdd, L("Cancel")},
                                                 1, Prompter::Icon::Caution, this);
    if (answer != quickAdd)
        return false;
    const qint64 id = quickAddPerson ? quickAddPerson(text) : -1;
    if (id < 1)
        return false;
    PayeeInfo person;
    person.PayeeNumber = id;
    CombPayee->addItem(person.GetMyName(), id);
    CombPayee->setCurrentIndex(CombPayee->count() - 1);
    return true;
}

bool BillWindow::ActuallySave()
{
    QDateTime date;
    if (!ValueText::parseDate(DateField->text(), date, false) || !date.isValid())
        return false; // DoSave has refused such a date already
    double amount = 0;
    if (!ValueText::readAmount(EditField1->text(), amount))
        return false;
    amount = std::fabs(ValueText::roundHalfAway(amount, 2));
    TransactionLine line;
    line.DateCreated = date;
    line.FiscalYear = FiscalYearSplit::GetFiscalYearForDate(date);
    line.Amount = AccountTypeHere == 5 ? -amount : amount;
    if (PopCurrency->currentIndex() >= 0)
        line.Currency = PopCurrency->itemData(PopCurrency->currentIndex()).toString();
    line.ExchangeRate = ValueText::readNumber(EDexchangerate->text());
    line.AccountTo = CombAccountTo->itemData(CombAccountTo->currentIndex()).toLongLong();
    line.AccountFrom = CurrentAPARAccountNumber;
    line.Memo = EditField11->text();
    const qint64 payee = CombPayee->currentIndex() >= 0 ? CombPayee->itemData(CombPayee->currentIndex()).toLongLong() : 0;
    line.Payee = payee >= 1 ? payee : 0;
    line.TransactionAttachedTo = 0;
    qint64 id = 0;
    if (!Db::runWrite([&] { id = TransactionWriter().writeLine(line); }))
        return false;
    Globals::BroadCastTransaction(id);
    return true;
}
