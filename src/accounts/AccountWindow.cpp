#include "accounts/AccountWindow.h"
#include "controls/CurrencyListFollow.h"
#include "controls/TodayField.h"
#include "controls/ScreenFitPane.h"

#include "app/App.h"
#include "controls/CalendarOpenerView.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/TextFit.h"
#include "controls/MoneyField.h"
#include "controls/RefusedInput.h"
#include "controls/UnsavedQuestion.h"
#include "model/AccountCurrencies.h"
#include "model/AccountCurrencyChange.h"
#include "model/AccountInfo.h"
#include "model/AccountTypes.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/CurrencyRates.h"
#include "model/RecordChanges.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Beeper.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"
#include "platform/Prompter.h"
#include "platform/WorkerWait.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QScopeGuard>
#include <QTextEdit>
#include <optional>
#include <stdexcept>

using Localization::localText;

std::function<void()> AccountWindow::reloadCompanySettingsAccounts;

namespace {

// The help area at the foot of the window; the window paints it.
class HelpView : public QWidget {
public:
    HelpView(AccountWindow* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        m_owner->paintHelp(g, width(), height());
    }

private:
    AccountWindow* m_owner;
};

struct Help {
    const char* title;
    const char* text;
};

// The hover help of the controls that carry it, by control name.
const QHash<QString, Help>& helpTable()
{
    static const QHash<QString, Help> table{
        {QStringLiteral("accountNameField"),
         {"Account Name", "The name of the Account. This will be used to access the Account, and also as a reference "
                          "when importing items."}},
        {QStringLiteral("associationCombo"),
         {"Association",
          "Associations are used to sort your Accounts. You can use different names such as \"Personal\" or "
          "\"Business.\" This feature also allows you to manage multiple companies or individualals separately yet "
          "simultaneously. If an association is entered, this Account will appear underneath the association in all "
          "Account lists."}},
        {QStringLiteral("typePopup"),
         {"Account Type",
          "The type of the Account determines several characteristics of the Account. Bank, Cash, and Credit Card "
          "Accounts maintain a balance and can make transactions to and from any other account. Expense and income "
          "accounts do not have a balance, and are used to signify money coming into or going out of your company. "
          "Accounts payable and receivable can be used if you have the option turned on in your company settings. "
          "More information is available in the help files."}},
        {QStringLiteral("parentPopup"),
         {"Sub-Account Of...",
          "The Account underneath which this Account will appear in lists. Transactions can be made between an "
          "Account and their Sub-Accounts as long as they are compatible account types (Bank, Credit Card, Cash, "
          "etc). Sub-Accounts must be the same type as their parent account."}},
        {QStringLiteral("descriptionField"),
         {"Description", "The description of this Account. This field is for personal use."}},
        {QStringLiteral("bankNumberField"),
         {"Bank / Account Number",
          "The Account number of this Account. This field is for personal use as well as use when printing some items "
          "throughout the program. If you'd like to print checks from this Account, enter your Routing number then "
          "your Account number, separated by a space."}},
        {QStringLiteral("openingDateField"),
         {"Opening Date", "The opening date of this Account. This coincides with the opening balance, and is only "
                          "used for Accounts that maintain a balance."}},
        {QStringLiteral("openingBalanceField"),
         {"Opening Balance", "The opening balance of this Account. This coincides with the opening date, and is only "
                             "used for Accounts that maintain a balance."}},
        {QStringLiteral("taxableCheckBox"),
         {"Show in \"Taxable\" Reports", "This Account will be included when generating reports for tax purposes."}},
        {QStringLiteral("taxAccountCheckBox"),
         {"Tax Account",
          "This Account can be used to track taxes associated with your Transactions on other Accounts."}},
        {QStringLiteral("currencyPopup"),
         {"Currency", "The currency of this Account. This is what balances will appear in and most new items will "
                      "default to this currency."}},
        {QStringLiteral("notesField"), {"Notes", "The notes of this Account. This field is for personal use."}},
    };
    return table;
}

} // namespace

AccountWindow::AccountWindow(QWidget* parent) : LocalizedWindow(parent, Sheet)
{
    currentHelpText = QStringLiteral("Mouse over a control for more information.");
    currentHelpTitle = QStringLiteral("Control Help");
    setWindowTitle(QStringLiteral("Edit Account"));
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint)
                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    buildControls();
    CurrencyListFollow::listen(this, [this] { followCurrencies(); });
    markClean();
}

AccountWindow::~AccountWindow() = default;

void AccountWindow::buildControls()
{
    // Where the screen is lower than the window (a large scale), a compact arrangement: OK and
    // Cancel beside the currency, in the free room under the check boxes, and the help area
    // right below the fields. Lower still, the content scrolls in its pane.
    const bool compact = ScreenFitPane::room(this).height() < 625;
    const QSize designed(585, compact ? 555 : 625);
    QWidget* content = ScreenFitPane::fixedContentArea(this, designed);
    m_layout = new AnchorLayout(content, designed);
    const int buttonsTop = compact ? 409 : 585;
    auto place = [this](QWidget* w, const char* name, int l, int t, int wd, int h) {
        // the application's font stands for the system font at 12 points
        w->setObjectName(QString::fromLatin1(name));
        m_layout->place(w, l, t, wd, h, QStringLiteral("LT"));
    };
    auto label = [&](const char* name, const char* text, int l, int t, int wd, int h) {
        auto* s = new LocalizedStaticText(QString::fromLatin1(text), content);
        place(s, name, l, t, wd, h);
        return s;
    };

    auto* name = new SelectAllEditField(content);
    place(name, "accountNameField", 45, 61, 227, 20);

    auto* assoc = new QComboBox(content);
    assoc->setEditable(true);
    assoc->setInsertPolicy(QComboBox::NoInsert);
    assoc->completer()->setCompletionMode(QCompleter::InlineCompletion);
    place(assoc, "associationCombo", 45, 107, 227, 20);

    auto* type = new LocalizedPopupMenu(content);
    place(type, "typePopup", 316, 61, 228, 20);
    type->Change = [this] { onTypeChanged(); };

    auto* parentMenu = new LocalizedPopupMenu(content);
    place(parentMenu, "parentPopup", 316, 107, 228, 20);
    parentMenu->Change = [this] { onParentChanged(); };

    auto* description = new SelectAllEditField(content);
    place(description, "descriptionField", 45, 172, 499, 20);

    auto* bankNo = new SelectAllEditField(content);
    place(bankNo, "bankNumberField", 45, 315, 252, 20);

    auto* openingDate = new SelectAllEditField(content);
    place(openingDate, "openingDateField", 45, 361, 98, 20);
    openingDate->Open = [this] { setUpOpeningDateField(); };

    auto* openingBalance = new MoneyField(content);
    place(openingBalance, "openingBalanceField", 199, 361, 98, 20);
    openingBalance->Open = [this] { setUpOpeningBalanceField(); };

    auto* ok = new LocalizedPushButton(QStringLiteral("OK"), content);
    place(ok, "okButton", 485, buttonsTop, 80, 20);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { onOkClicked(); });

    auto* cancel = new LocalizedPushButton(QStringLiteral("Cancel"), content);
    place(cancel, "cancelButton", 393, buttonsTop, 80, 20);
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    label("nameLabel", "Account Name:", 45, 39, 135, 20);
    label("typeLabel", "Type:", 316, 39, 111, 20);
    label("parentLabel", "Sub-account of:", 316, 85, 111, 20);
    label("descriptionLabel", "Description:", 45, 152, 111, 20);
    label("notesLabel", "Notes:", 45, 198, 111, 20);
    label("openingDateLabel", "Opening Date:", 45, 341, 111, 20);
    label("openingBalanceLabel", "Opening Balance:", 199, 341, 105, 20);
    label("bankNumberLabel", "Bank/Account Number:", 45, 295, 252, 20);

    auto* calendar = new CalendarOpenerView(content);
    place(calendar, "calendarOpener", 148, 364, 13, 13);
    calendar->MouseDown = [this](qint64 x, qint64 y) { return onCalendarOpenerPressed(x, y); };

    label("associationLabel", "Association:", 45, 85, 100, 20);

    auto* canvas = new HelpView(this, content);
    place(canvas, "helpCanvas", 0, compact ? 441 : 463, 585, 104);

    auto* taxable = new LocalizedCheckBox(QStringLiteral("Show in \"Taxable\" Reports"), content);
    place(taxable, "taxableCheckBox", 326, 336, 228, 20);
    auto* taxAccount = new LocalizedCheckBox(QStringLiteral("Is Tax Account"), content);
    place(taxAccount, "taxAccountCheckBox", 326, 315, 228, 20);

    auto* currency = new LocalizedPopupMenu(content);
    place(currency, "currencyPopup", 44, 409, 253, 20);
    currency->setFocusPolicy(Qt::StrongFocus); // a keyboard user picks the currency too

    label("currencyLabel", "Account Currency:", 45, 387, 111, 20);

    auto* notes = new QTextEdit(content);
    notes->setAcceptRichText(true);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->setTabChangesFocus(true);
    place(notes, "notesField", 45, 218, 499, 71);

    // Keyboard order as the window reads: row by row from the top, left to right within a row.
    const QList<QWidget*> order{name,     type,          assoc,       parentMenu,     description, notes,  bankNo,
                                taxAccount, taxable,     openingDate, openingBalance, currency,    cancel, ok};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    for (auto it = helpTable().cbegin(); it != helpTable().cend(); ++it) {
        if (QWidget* w = findChild<QWidget*>(it.key()))
            w->installEventFilter(this);
    }

    // The field set-up that the fields' Open events repeat when the window opens.
    setUpOpeningDateField();
    setUpOpeningBalanceField();
}

// ---- accessors ---------------------------------------------------------------------------

SelectAllEditField* AccountWindow::accountNameField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("accountNameField"));
}
QComboBox* AccountWindow::associationCombo() const { return findChild<QComboBox*>(QStringLiteral("associationCombo")); }
LocalizedPopupMenu* AccountWindow::typePopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("typePopup"));
}
LocalizedPopupMenu* AccountWindow::parentPopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("parentPopup"));
}
SelectAllEditField* AccountWindow::descriptionField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("descriptionField"));
}
SelectAllEditField* AccountWindow::bankNumberField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("bankNumberField"));
}
SelectAllEditField* AccountWindow::openingDateField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("openingDateField"));
}
MoneyField* AccountWindow::openingBalanceField() const { return findChild<MoneyField*>(QStringLiteral("openingBalanceField")); }
LocalizedPushButton* AccountWindow::okButton() const
{
    return findChild<LocalizedPushButton*>(QStringLiteral("okButton"));
}
LocalizedPushButton* AccountWindow::cancelButton() const
{
    return findChild<LocalizedPushButton*>(QStringLiteral("cancelButton"));
}
QLabel* AccountWindow::openingDateLabel() const { return findChild<QLabel*>(QStringLiteral("openingDateLabel")); }
QLabel* AccountWindow::openingBalanceLabel() const { return findChild<QLabel*>(QStringLiteral("openingBalanceLabel")); }
CalendarOpenerView* AccountWindow::calendarOpener() const
{
    return findChild<CalendarOpenerView*>(QStringLiteral("calendarOpener"));
}
QWidget* AccountWindow::helpCanvas() const { return findChild<QWidget*>(QStringLiteral("helpCanvas")); }
LocalizedCheckBox* AccountWindow::taxableCheckBox() const { return findChild<LocalizedCheckBox*>(QStringLiteral("taxableCheckBox")); }
LocalizedCheckBox* AccountWindow::taxAccountCheckBox() const
{
    return findChild<LocalizedCheckBox*>(QStringLiteral("taxAccountCheckBox"));
}
LocalizedPopupMenu* AccountWindow::currencyPopup() const
{
    return findChild<LocalizedPopupMenu*>(QStringLiteral("currencyPopup"));
}
QTextEdit* AccountWindow::notesField() const { return findChild<QTextEdit*>(QStringLiteral("notesField")); }

// ---- hover help ----------------------------------------------------------------------------

bool AccountWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            showHelpFor(w);
    }
    return LocalizedWindow::eventFilter(watched, event);
}

void AccountWindow::showHelpFor(QWidget* control)
{
    if (!control)
        return;
    const auto it = helpTable().constFind(control->objectName());
    if (it == helpTable().cend())
        return;
    currentHelpText = localText(QString::fromUtf8(it->text));
    currentHelpTitle = localText(QString::fromUtf8(it->title));
    drawHelp();
}

void AccountWindow::onAccountNameFieldHovered() { showHelpFor(accountNameField()); }
void AccountWindow::onAssociationComboHovered() { showHelpFor(associationCombo()); }
void AccountWindow::onTypePopupHovered() { showHelpFor(typePopup()); }
void AccountWindow::onParentPopupHovered() { showHelpFor(parentPopup()); }
void AccountWindow::onDescriptionFieldHovered() { showHelpFor(descriptionField()); }
void AccountWindow::onBankNumberFieldHovered() { showHelpFor(bankNumberField()); }
void AccountWindow::onOpeningDateFieldHovered() { showHelpFor(openingDateField()); }
void AccountWindow::onOpeningBalanceFieldHovered() { showHelpFor(openingBalanceField()); }
void AccountWindow::onTaxableCheckBoxHovered() { showHelpFor(taxableCheckBox()); }
void AccountWindow::onTaxAccountCheckBoxHovered() { showHelpFor(taxAccountCheckBox()); }
void AccountWindow::onCurrencyPopupHovered() { showHelpFor(currencyPopup()); }
void AccountWindow::onNotesFieldHovered() { showHelpFor(notesField()); }

void AccountWindow::drawHelp()
{
    if (QWidget* c = helpCanvas())
        c->update();
}

void AccountWindow::paintHelp(QPainter& g, int width, int height)
{
    QFont f = font(); // one point smaller than the window's texts
    if (f.pointSizeF() > 2)
        f.setPointSizeF(f.pointSizeF() - 1);
    f.setBold(false);
    g.setFont(f);
    g.eraseRect(0, 0, width, height);
    g.setPen(QColor(150, 150, 150));
    g.drawLine(45, 2, width - 45, 2);

    QFont bold = f;
    bold.setBold(true);
    g.setFont(bold);
    g.setPen(Qt::black);
    g.drawText(45, 16, currentHelpTitle);

    g.setFont(f);
    g.setPen(QColor(120, 120, 120));
    const QFontMetrics fm(f);
    const int wrap = qMax(1, width - 90);
    const QRect box(45, 30 - fm.ascent(), wrap, 100000);
    const QRect used = fm.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, currentHelpText);
    g.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, currentHelpText);
    const int t = used.height();
    g.setPen(QColor(150, 150, 150));
    g.drawLine(45, t + 23, width - 45, t + 23);
}

// ---- field rules ---------------------------------------------------------------------------

bool AccountWindow::showsOpeningGroup(qint64 accountType)
{
    // An asset keeps a balance as a liability or an equity account does: it opens with one
    // (an imported account list gives an asset's opening balance too).
    return accountType == 0 || accountType == 1 || accountType == 2 || accountType == 7 || accountType == 8 ||
           accountType == 9;
}

bool AccountWindow::showsTaxable(qint64 accountType) { return accountType == 3 || accountType == 4; }

void AccountWindow::onTypeChanged()
{
    if (m_loadingTypes)
        return;
    const qint64 type = typePopup()->listIndex(); // the row's position is the type number
    const bool opening = type >= 0 && showsOpeningGroup(type);
    openingDateLabel()->setVisible(opening);
    openingBalanceLabel()->setVisible(opening);
    openingDateField()->setVisible(opening);
    openingBalanceField()->setVisible(opening);
    calendarOpener()->setVisible(opening);
    const bool taxable = type >= 0 && showsTaxable(type);
    taxableCheckBox()->setVisible(taxable);
    if (!taxable)
        taxableCheckBox()->setChecked(false);
    loadParentMenu(-2);
}

void AccountWindow::onParentChanged()
{
    const int row = parentPopup()->listIndex();
    if (row < 0)
        return;
    if (row == 0) {
        associationCombo()->setEnabled(true);
        return;
    }
    const QVariant tag = parentPopup()->rowTag(row);
    if (!tag.isValid())
        return; // the separator
    associationCombo()->setEnabled(false);
    associationCombo()->setEditText(AccountInfo(tag.toLongLong()).association());
}

void AccountWindow::setUpOpeningDateField() { openingDateField()->isDateField = true; }

void AccountWindow::setUpOpeningBalanceField()
{
    openingBalanceField()->moneyMode = true;
    openingBalanceField()->allowsEitherSign = true;
}

bool AccountWindow::onCalendarOpenerPressed(qint64, qint64)
{
    calendarOpener()->openCalendar(openingDateField(), openingDateField()->text(), false);
    return false;
}

// ---- loaders -------------------------------------------------------------------------------

void AccountWindow::loadAccountTypes()
{
    App().addToMethodTrail(QStringLiteral("1310201"));
    LocalizedPopupMenu* menu = typePopup();
    m_loadingTypes = true;
    menu->removeAllRows();
    const QStringList& names = App().accountTypeNames;
    for (int i = 0; i < names.size(); ++i)
        menu->addRow(names.at(i), i < App().accountTypeIDs.size() ? App().accountTypeIDs.at(i) : qint64(i));
    menu->setListIndex(-1);
    m_loadingTypes = false;
    onTypeChanged(); // no type: the groups hidden, the parent menu holds "None"
}

void AccountWindow::loadBlankAccount()
{
    App().addToMethodTrail(QStringLiteral("1310202"));
    // Today, moving on with the calendar until the user edits it.
    TodayField::propose(openingDateField(), 0,
                        TodayField::keepingClean(this, [this] { return hasUnsavedWork(); }, [this] { markClean(); }));
    typePopup()->setListIndex(0);
    loadCurrencies(QString());
    const QString text = associationCombo()->currentText();
    Globals::listAssociations(associationCombo());
    associationCombo()->setCurrentIndex(-1);
    associationCombo()->setEditText(text);
    accountNameField()->setFocus();
    markClean();
}

void AccountWindow::loadAccount()
{
    App().addToMethodTrail(QStringLiteral("1310203"));
    // What is shown once loading ends, read or not, is no typed work.
    const auto loaded = qScopeGuard([this] { markClean(); });
    if (accountID == -1)
        return;
    calendarOpener()->setVisible(false);
    try {
        SQLite::Statement q(Db::conn(), "SELECT * FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        if (!q.executeStep())
            return;
        auto column = [&q](const char* name) -> std::optional<SQLite::Column> {
            try {
                return q.getColumn(name);
            } catch (const SQLite::Exception&) {
                return std::nullopt;
            }
        };
        if (auto c = column("Name"))
            accountNameField()->setText(Db::readText(*c));
        if (auto c = column("Type"))
            selectType(c->getInt64());
        Globals::listAssociations(associationCombo());
        associationCombo()->setCurrentIndex(-1);
        associationCombo()->setEditText(QString());
        if (auto c = column("Association"))
            associationCombo()->setEditText(Db::readText(*c));
        if (auto c = column("AccountAttachedTo"))
            loadParentMenu(c->isNull() ? qint64(0) : c->getInt64());
        else
            loadParentMenu(-1);
        if (auto c = column("Description"))
            descriptionField()->setText(Db::readText(*c));
        if (auto c = column("Notes"))
            notesField()->setPlainText(Db::readText(*c));
        if (auto c = column("BankNo"))
            bankNumberField()->setText(Db::readText(*c));
        if (auto c = column("StartDate")) {
            const QDateTime d = Db::readDate(*c);
            if (d.isValid())
                openingDateField()->setText(ValueText::formatDate(d));
        }
        if (auto c = column("Taxable"))
            taxableCheckBox()->setChecked(c->getInt() != 0);
        if (auto c = column("TaxAccount"))
            taxAccountCheckBox()->setChecked(c->getInt() != 0);
        if (auto c = column("StartingBalance"))
            openingBalanceField()->setText(Formatters::formatMoney(ValueText::formatAmount(c->getDouble()), false, false, QString()));
        m_loadedCurrency = QString();
        if (auto c = column("Currency"))
            m_loadedCurrency = Db::readText(*c);
        loadCurrencies(m_loadedCurrency);
    } catch (const SQLite::Exception& e) {
        m_loadFailed = true;
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

void AccountWindow::loadParentMenu(qint64 wantedID)
{
    LocalizedPopupMenu* menu = parentPopup();
    qint64 wanted = wantedID;
    if (wanted == -2 && menu->listIndex() >= 0) {
        const QVariant tag = menu->rowTag(menu->listIndex());
        if (tag.isValid())
            wanted = tag.toLongLong();
    }
    menu->removeAllRows();
    menu->addRow(QStringLiteral("None"), qint64(-1));
    menu->setListIndex(-1);
    menu->insertSeparator(menu->count());
    int selected = -1;
    const int typeRow = typePopup()->listIndex();
    if (typeRow >= 0) {
        try {
            SQLite::Statement q(Db::conn(), "SELECT ID, Name FROM Accounts WHERE Type = ? AND AccountAttachedTo = -1");
            q.bind(1, typeRow);
            while (q.executeStep()) {
                const qint64 id = q.getColumn(0).getInt64();
                if (id == accountID)
                    continue;
                menu->addRow(Db::readText(q.getColumn(1)), id);
                if (id == wanted && selected < 0)
                    selected = menu->count() - 1;
            }
        } catch (const SQLite::Exception&) {
            // not reported: the menu offers "None"
        }
    }
    menu->setListIndex(selected >= 0 ? selected : 0);
}

void AccountWindow::loadCurrencies(const QString& currencyID)
{
    LocalizedPopupMenu* menu = currencyPopup();
    menu->removeAllRows();
    menu->addRow(localText(QStringLiteral("None Specified")), QStringLiteral("none"));
    menu->insertSeparator(menu->count());
    int chosen = 0;
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString def = CurrencyRates::defaultCurrency();
    for (const QStringList& row : table) {
        const QString id = row.value(0);
        QString text = row.value(1) + QStringLiteral(" (") + row.value(2) + QStringLiteral(")");
        if (id == def)
            text += QStringLiteral(" ") + localText(QStringLiteral("DEFAULT"));
        menu->addRow(text, id);
        // A stored ID is matched as the rest of the program reads it: spaces around it and the
        // case of its letters do not count.
        if (id.compare(currencyID.trimmed(), Qt::CaseInsensitive) == 0)
            chosen = menu->count() - 1;
    }
    menu->setListIndex(chosen);
}

void AccountWindow::followCurrencies()
{
    LocalizedPopupMenu* menu = currencyPopup();
    if (!menu || menu->count() == 0)
        return; // not filled yet: the list is read when the window loads
    // Nothing typed: a list read again is no change of the user's.
    TodayField::keepingClean(this, [this] { return hasUnsavedWork(); }, [this] { markClean(); })([&] {
        CurrencyListFollow::reload(menu, [this](const QString& chosen) {
            // None Specified stays; a currency the table lacks gives way to the default
            // currency, as Remove Currency gives the accounts kept under it.
            const bool none = chosen.isEmpty() || chosen.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
            loadCurrencies(none ? chosen : CurrencyRates::rowCurrency(chosen).currency);
        });
    });
}

void AccountWindow::selectType(qint64 type)
{
    LocalizedPopupMenu* menu = typePopup();
    for (int i = 0; i < menu->listCount(); ++i) {
        if (menu->rowTag(i).toLongLong() == type) {
            menu->setListIndex(i);
            break;
        }
    }
}

qint64 AccountWindow::createNamed(const QString& name, const AccountForRow& row, QWidget* parent)
{
    auto* editor = new AccountWindow(parent);
    const qint64 id = editor->showModal(name, row);
    KeyRouter::deleteWhenHandedOver(editor);
    return id;
}

qint64 AccountWindow::showModal(const QString& name, const AccountForRow& row)
{
    App().addToMethodTrail(QStringLiteral("1310204"));
    accountNameField()->setText(name);
    loadAccountTypes();
    loadBlankAccount();
    // The account a row names starts as the type the row needs (an expense account for a
    // payment, an income account for a deposit), not always as a bank account.
    m_row = row;
    if (row.type != 0)
        selectType(row.type);
    // An account made for an imported row opens on the day of its first row, not today:
    // its rows then count from their own dates.
    if (row.openingDate.isValid())
        openingDateField()->setText(ValueText::formatDate(row.openingDate));
    // What a file's own account list says of the account.
    if (!row.description.isEmpty())
        descriptionField()->setText(row.description);
    if (row.openingBalance != 0)
        openingBalanceField()->setText(
            Formatters::formatMoney(ValueText::formatAmount(row.openingBalance), false, false, QString()));
    markClean(); // the name and date the caller gave are no work typed here
    isOpenedModally = true;
    setFrameKind(ModalDialog);
    // Opened by the answer to the question about the account a row names, in the flow of
    // typing: the keys typed from then on are this window's, however the save began (a key, a
    // click on OK).
    KeyRouter::expectQuestion(KeyRouter::Asking::FlowQuestion);
    exec();
    KeyRouter::questionAnswered();
    return createdAccountID;
}

// ---- closing -------------------------------------------------------------------------------

void AccountWindow::onCancelClicked() { reject(); }

QString AccountWindow::contentSnapshot() const
{
    // An association left empty or "-" is stored as "None", as OK writes it; the opening
    // balance counts by its value, however the field last wrote it out.
    QString association = associationCombo()->currentText();
    if (association.isEmpty() || association == QLatin1String("-"))
        association = QStringLiteral("None");
    const QString balanceText = openingBalanceField()->text();
    double balance = 0;
    const QString balanceValue = ValueText::readAmount(balanceText, balance) ? QString::number(balance) : balanceText;
    auto tagOf = [](const LocalizedPopupMenu* menu) {
        const int row = menu->listIndex();
        return row < 0 ? QString() : menu->rowTag(row).toString();
    };
    return QStringList{accountNameField()->text(),
                       association,
                       tagOf(typePopup()),
                       tagOf(parentPopup()),
                       descriptionField()->text(),
                       notesField()->toPlainText(),
                       bankNumberField()->text(),
                       openingDateField()->text(),
                       balanceValue,
                       QString::number(taxableCheckBox()->isChecked()),
                       QString::number(taxAccountCheckBox()->isChecked()),
                       tagOf(currencyPopup())}
        .join(QChar(0x1f));
}

void AccountWindow::markClean() { m_cleanSnapshot = contentSnapshot(); }

bool AccountWindow::hasUnsavedWork() const { return contentSnapshot() != m_cleanSnapshot; }

bool AccountWindow::settleUnsavedWork()
{
    // Save is OK, with OK's checks: a refused save keeps the window open with what was typed.
    return !hasUnsavedWork()
           || UnsavedQuestion::settle(this, localText(QStringLiteral("Would you like to save the changes to this Account?")),
                                      [this] { return onOkClicked(); }, [this] { markClean(); });
}

void AccountWindow::reject()
{
    if (!settleUnsavedWork())
        return; // kept open, with everything typed
    if (isVisible()) // Save has closed the window already
        LocalizedWindow::reject();
}

bool AccountWindow::keyDown(const QString& key)
{
    if (!key.isEmpty() && key.at(0).unicode() == 27) {
        onCancelClicked();
        return true;
    }
    return false;
}

// ---- saving --------------------------------------------------------------------------------

bool AccountWindow::onOkClicked()
{
    App().addToMethodTrail(QStringLiteral("1310301"));
    const QString assoc = associationCombo()->currentText();
    if (assoc.isEmpty() || assoc == QLatin1String("-"))
        associationCombo()->setEditText(QStringLiteral("None"));
    return saveAccount();
}

bool AccountWindow::saveAccount()
{
    App().addToMethodTrail(QStringLiteral("1310302"));
    if (m_loadFailed) {
        prompter().showMessageBox(localText(QStringLiteral("This Account could not be read from the company file, so it "
                                                        "cannot be saved.")),
                          localText(QStringLiteral("Please close this window and open the Account again.")), this);
        return false;
    }
    const QString name = accountNameField()->text();
    if (name.compare(localText(QStringLiteral("Account...")), Qt::CaseInsensitive) == 0) {
        Beeper::beep();
        return false;
    }
    // An account without a name would head every account list and picker as an empty row
    // that no one can tell apart or type: the name is asked for, whichever window opened
    // the editor.
    if (name.trimmed().isEmpty()) {
        prompter().showMessageBox(localText(QStringLiteral("Please enter a name for this Account.")), QString(), this);
        RefusedInput::focusField(accountNameField());
        return false;
    }
    if (typePopup()->listIndex() < 0) {
        prompter().showMessageBox(localText(QStringLiteral("Please choose a type for this Account.")), QString(), this);
        return false;
    }
    // A type the row that asked for the account cannot take is refused here, in the row's
    // words, before anything is stored: no account is left that the row then refuses.
    if (m_row.acceptsType && !m_row.acceptsType(typePopup()->rowTag(typePopup()->listIndex()).toLongLong(), this)) {
        typePopup()->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // An Opening Date that does not read is never stored as no start date (the opening
    // balance would then count from the beginning of time).
    QDateTime openingDate;
    const QString openingDateText = openingDateField()->text().trimmed();
    if (!openingDateText.isEmpty() && !ValueText::parseDate(openingDateText, openingDate, false)) {
        RefusedInput::refuseDate(openingDateText,
                                 localText(QStringLiteral("The Date format is not compatible with your system setup. "
                                                          "Please try entering another date.")),
                                 QString(), this);
        RefusedInput::focusField(openingDateField());
        return false;
    }
    double openingBalance = 0;
    if (!openingBalanceField()->checkAmount(openingBalance, this))
        return false;
    if (!Globals::checkAccountNameFree(name, accountID, true))
        return false;
    if (!confirmCurrencyChange(openingBalance))
        return false; // Cancel: nothing stored, the window stays open as it was
    if (!writeAccount())
        return false; // shown; nothing stored, the window stays open
    // The company settings window the editor was opened from lists the account at once; so
    // does every open list of accounts that hears the announcement (the main window's sidebar,
    // the import windows' account boxes).
    if (isInCompanySetup && reloadCompanySettingsAccounts)
        reloadCompanySettingsAccounts();
    Globals::announceRecordsChanged(Globals::RecordKind::Accounts);
    markClean();
    accept();
    return true;
}

bool AccountWindow::confirmCurrencyChange(double openingBalance)
{
    if (accountID == -1)
        return true;
    const int currencyRow = currencyPopup()->listIndex();
    const QString currency = currencyRow >= 0 ? currencyPopup()->rowTag(currencyRow).toString() : QString();
    QString stored = m_loadedCurrency;
    bool hasRows = true; // a file that cannot be read now is asked about as if it had rows
    try {
        SQLite::Statement q(Db::conn(), "SELECT Currency FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        if (!q.executeStep())
            return true; // gone: the save says so
        stored = Db::readText(q.getColumn(0));
        if (!AccountCurrencyChange::changesCurrency(stored, currency))
            return true;
        hasRows = AccountCurrencyChange::hasRows(accountID);
    } catch (const SQLite::Exception&) {
        if (!AccountCurrencyChange::changesCurrency(stored, currency))
            return true;
    }
    if (openingBalance == 0 && !hasRows)
        return true;
    const CurrencyRates::Snapshot rates;
    const QString before = AccountCurrencies::ofAccountCurrency(rates, stored);
    const QString after = AccountCurrencies::ofAccountCurrency(rates, currency);
    const QString beforeName = CurrencyRates::currencyDescription(before);
    const QString afterName = CurrencyRates::currencyDescription(after);
    const QString message = localText(QStringLiteral("The currency of \"")) + accountNameField()->text()
                            + localText(QStringLiteral("\" changes from ")) + beforeName
                            + localText(QStringLiteral(" to ")) + afterName + QLatin1Char('.');
    QStringList said;
    if (openingBalance != 0) {
        QString opening = localText(QStringLiteral("Its opening balance of ")) + ValueText::formatAmount(openingBalance)
                          + localText(QStringLiteral(" will be read in ")) + afterName;
        // What that is worth in the default currency, before and after, when the two differ.
        const QString def = rates.defaultCurrency();
        const double worthBefore = ValueText::roundHalfAway(rates.convertAmount(openingBalance, before, def, 0), 2);
        const double worthAfter = ValueText::roundHalfAway(rates.convertAmount(openingBalance, after, def, 0), 2);
        if (worthBefore != worthAfter) {
            const QString defName = CurrencyRates::currencyDescription(def);
            opening += localText(QStringLiteral(", worth ")) + ValueText::formatAmount(worthAfter) + QLatin1Char(' ')
                       + defName + localText(QStringLiteral(" instead of ")) + ValueText::formatAmount(worthBefore)
                       + QLatin1Char(' ') + defName;
        }
        said << opening;
    }
    if (hasRows)
        said << localText(QStringLiteral("its transactions keep their worth"));
    QString explanation = said.join(QStringLiteral("; ")) + QLatin1Char('.');
    explanation[0] = explanation.at(0).toUpper();
    // The question only tells what the change the user asked for does: Return saves it.
    const QString save = localText(QStringLiteral("Save"));
    return prompter().askButtons(Prompter::Kind::Confirm, message, explanation,
                                 {save, localText(QStringLiteral("Cancel"))}, 1, Prompter::Icon::Caution, this)
           == save;
}

bool AccountWindow::writeAccount()
{
    const qint64 type = typePopup()->rowTag(typePopup()->listIndex()).toLongLong();
    QDateTime startDate;
    bool hasDate = ValueText::parseDate(openingDateField()->text().trimmed(), startDate, false);
    double startingBalance = 0;
    ValueText::readAmount(openingBalanceField()->text(), startingBalance); // checked by saveAccount
    // A new account of a type without an opening date and balance (income, expense...) gets
    // neither: the hidden field's date would otherwise stand as a start date that no row
    // dated earlier counts before. A receivable or payable account's balance counts a starting
    // balance though: one made for a file's listed account keeps the opening the list gives
    // (and the day of its first row), as the file's accounts import stores it.
    const bool keepsListedOpening = (type == 5 || type == 6) && m_row.openingBalance != 0;
    if (accountID == -1 && !showsOpeningGroup(type)) {
        if (keepsListedOpening) {
            startingBalance = m_row.openingBalance;
        } else {
            hasDate = false;
            startingBalance = 0;
        }
    }
    const QString association = associationCombo()->currentText();
    const QString name = accountNameField()->text();
    const int parentRow = parentPopup()->listIndex();
    const qint64 parent = parentRow >= 0 && parentPopup()->rowTag(parentRow).isValid()
                              ? parentPopup()->rowTag(parentRow).toLongLong()
                              : qint64(-1);
    const QString description = descriptionField()->text();
    const QString notes = notesField()->toPlainText();
    const QString bankNo = bankNumberField()->text();
    const bool taxable = taxableCheckBox()->isChecked();
    const bool taxAccount = taxAccountCheckBox()->isChecked();
    const int currencyRow = currencyPopup()->listIndex();
    const QString currency = currencyRow >= 0 ? currencyPopup()->rowTag(currencyRow).toString() : QString();

    auto recalc = [](qint64 id) { AccountInfo(id).calculateBalance(0, {}, {}, {}, false, QString(), -2); };

    if (accountID == -1) {
        qint64 newID = -1;
        const bool ok = Db::runWrite([&] {
            SQLite::Statement ins(Db::conn(),
                                  "INSERT INTO Accounts (Type, StartDate, StartingBalance, Association, Name, "
                                  "AccountAttachedTo, Description, Notes, BankNo, Inactive, Taxable, TaxAccount, "
                                  "Currency, TotalsFields) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)");
            ins.bind(1, static_cast<int64_t>(type));
            Db::bindDate(ins, 2, hasDate ? startDate : QDateTime());
            ins.bind(3, startingBalance);
            Db::bindText(ins, 4, association);
            Db::bindText(ins, 5, name);
            ins.bind(6, static_cast<int64_t>(parent));
            Db::bindText(ins, 7, description);
            Db::bindText(ins, 8, notes);
            Db::bindText(ins, 9, bankNo);
            Db::bindBool(ins, 10, taxable);
            Db::bindBool(ins, 11, taxAccount);
            Db::bindText(ins, 12, currency);
            Db::bindText(ins, 13, AccountTypes::newAccountTotalsFields(type));
            ins.exec();
            newID = Db::conn().getLastInsertRowid();
            recalc(newID);
        });
        if (!ok)
            return false;
        createdAccountID = newID;
        return true;
    }

    // The account row, its sub-accounts' association, the rows given a currency and the
    // account's balances: one group of writes, on any thread (it reads no control).
    const qint64 id = accountID;
    qint64 rowsGivenCurrency = 0;
    const auto write = [&] {
        bool changed = false;
        {
            SQLite::Statement q(Db::conn(), "SELECT StartDate, StartingBalance, Currency FROM Accounts WHERE ID = ?");
            q.bind(1, static_cast<int64_t>(id));
            if (!q.executeStep())
                throw std::runtime_error("The Account being edited is no longer in the company file.");
            const QDateTime stored = Db::readDate(q.getColumn(0));
            // A start date that moves or first appears changes which rows count.
            if (hasDate && (!stored.isValid() || !ValueText::isSameDay(stored, startDate)))
                changed = true;
            if (q.getColumn(1).getDouble() != startingBalance)
                changed = true;
            // The cached balances are figures in the account's currency.
            const QString storedCurrency = Db::readText(q.getColumn(2));
            if (AccountCurrencyChange::changesCurrency(storedCurrency, currency))
                changed = true;
            // Its rows stored without a currency keep the one they are read in now, so that no
            // row, and no figure of another account, changes worth with the account's currency.
            rowsGivenCurrency = AccountCurrencyChange::keepRowsWorth(id, storedCurrency, currency);
        }
        SQLite::Statement up(Db::conn(),
                             hasDate ? "UPDATE Accounts SET Type = ?, Name = ?, Association = ?, AccountAttachedTo = ?, "
                                       "Description = ?, Notes = ?, BankNo = ?, StartingBalance = ?, Inactive = 0, "
                                       "Taxable = ?, TaxAccount = ?, Currency = ?, StartDate = ? WHERE ID = ?"
                                     : "UPDATE Accounts SET Type = ?, Name = ?, Association = ?, AccountAttachedTo = ?, "
                                       "Description = ?, Notes = ?, BankNo = ?, StartingBalance = ?, Inactive = 0, "
                                       "Taxable = ?, TaxAccount = ?, Currency = ? WHERE ID = ?");
        up.bind(1, static_cast<int64_t>(type));
        Db::bindText(up, 2, name);
        Db::bindText(up, 3, association);
        up.bind(4, static_cast<int64_t>(parent));
        Db::bindText(up, 5, description);
        Db::bindText(up, 6, notes);
        Db::bindText(up, 7, bankNo);
        up.bind(8, startingBalance);
        Db::bindBool(up, 9, taxable);
        Db::bindBool(up, 10, taxAccount);
        Db::bindText(up, 11, currency);
        int next = 12;
        if (hasDate)
            Db::bindDate(up, next++, startDate);
        up.bind(next, static_cast<int64_t>(id));
        up.exec();
        AccountInfo(id).writeNestedAssociations(association);
        if (changed)
            recalc(id);
    };
    bool saved = false;
    if (givesRowsCurrency(currency)) {
        // Rows to give a currency may be many (a hundred thousand in a large file): the save
        // runs on a worker as one long group of writes behind a wait window, which holds the
        // user's input meanwhile while this window goes on painting. It is kept whole or not at
        // all, and a failure is told here, once it has rolled back.
        Db::WriteError error;
        WorkerWait::run([&] { saved = Db::runBulkWrite(write, false, &error); },
                        localText(QStringLiteral("Changing the account's currency...")), this);
        if (!saved)
            Db::reportError(error.code, error.message);
    } else {
        saved = Db::runWrite(write);
    }
    // The rows given a currency are worth what they were: only this account's figures, counted
    // above, change.
    if (saved && rowsGivenCurrency > 0)
        Globals::announceRecordsChanged(Globals::RecordKind::Transactions);
    return saved;
}

bool AccountWindow::givesRowsCurrency(const QString& currency) const
{
    try {
        return AccountCurrencyChange::mayGiveRowsCurrency(accountID, currency);
    } catch (const SQLite::Exception&) {
        return true; // a file that cannot be read now is saved as if it had rows to give one
    }
}

void AccountWindow::Open() { TextFit::fitDateField(openingDateField(), calendarOpener()); }
