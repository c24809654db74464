/*
 * Builds and runs a non-blocking form for one People row and lists the transactions that name that
 * person as payee. A caller sets personID and then loads the row or a blank form. Both loads end
 * by storing a text snapshot of the fields, and comparing the form with that snapshot is how typed
 * work is noticed. OK runs a name check, one group of writes, a refill of a people list and a
 * close. Cancel, Escape and close() all end in reject(), which settles typed work first. The
 * transaction list is read again at each activation of the window, and printing works from the
 * rows in that list.
 */
#include "people/PersonWindow.h"

#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/TextFit.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedKeys.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "controls/UnsavedQuestion.h"
#include "model/ValueRanges.h"
#include "model/AccountInfo.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/AccountCurrencies.h"
#include "model/CurrencyRates.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "people/PeopleWindows.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The columns the editor writes, in the order they are bound.
constexpr const char* kSaveColumns[] = {
    "Type", "Company", "FirstName", "LastName", "Title", "Email", "Address1", "Address2",
    "City", "State", "Zip", "Country", "Phone1", "Phone2", "Mobile", "Fax", "Notes",
    "CreditCard", "CreditCardExpire", "CreditCardType", "CreditCardSecurityCode", "Other1", "Other2",
};
// Counted from the array, so the SQL builders and the placeholder of the ID follow when a column
// is added. savedTexts() does not follow by itself and needs its text at the matching place.
constexpr int kSaveColumnCount = int(sizeof(kSaveColumns) / sizeof(kSaveColumns[0]));

// Gives "INSERT INTO People (Type, Company, ...) VALUES (?, ?, ...)" with one mark per column.
// Only the fixed column names are joined into the statement; what the user typed is bound later by
// savePerson().
std::string insertSql()
{
    std::string cols, marks;
    for (int i = 0; i < kSaveColumnCount; ++i) {
        if (i) {
            cols += ", ";
            marks += ", ";
        }
        cols += kSaveColumns[i];
        marks += "?";
    }
    return "INSERT INTO People (" + cols + ") VALUES (" + marks + ")";
}

// Uses the same column order as insertSql(), so one binding routine serves both statements. The ID
// is the last placeholder: with 23 columns it is number 24.
std::string updateSql()
{
    std::string sets;
    for (int i = 0; i < kSaveColumnCount; ++i) {
        if (i)
            sets += ", ";
        sets += kSaveColumns[i];
        sets += " = ?";
    }
    return "UPDATE People SET " + sets + " WHERE ID = ?";
}

// Printed page geometry, in points.
constexpr int kTitleBaseline = 20;
constexpr int kHeadingBaseline = 40;
constexpr int kFirstRowBaseline = 56;
// Later pages carry no title, so their heading and first row sit 20 points higher than on the
// first page. On both kinds of page the first row is one row step below the heading.
constexpr int kNextPageHeadingBaseline = 20;
constexpr int kNextPageFirstRowBaseline = 36;
constexpr int kRowStep = 16;
// Space kept free at the foot of a page: once the next baseline plus this reaches the page height,
// the page counts as full.
constexpr int kBottomRoom = 30;

} // namespace

// The order matters: setUpFrame() makes the content area and the anchor layout that
// createControls() places into, and the snapshot can be taken only when all fields exist. Without
// markClean() the stored snapshot would be an empty string, which never equals a real one, and an
// untouched window would ask about unsaved changes.
PersonWindow::PersonWindow(QWidget* parent) : QDialog(parent)
{
    setUpFrame();
    createControls();
    addMenuHandlers();
    markClean();
}

PersonWindow::~PersonWindow() = default;

// The number is at once the row in typePopup and the value stored in People.Type, so these cases,
// the pop-up's items and the range check in loadPerson() have to change together.
QString PersonWindow::typeExplanation(int type)
{
    switch (type) {
    case 0: return L("A person or company from whom you generally purchase goods or services.");
    case 1: return L("A person who works for your company.");
    case 2: return L("A person or company who generally purchases goods or services from you.");
    case 3: return L("Any other person that doesn't quite fit the other available options.");
    default: return QString();
    }
}

void PersonWindow::setUpFrame()
{
    setObjectName(QStringLiteral("PersonWindow"));
    // The window frees itself once it is closed. Qt defers that deletion to the event loop, which
    // is why savePerson() and reject() can still finish and read members after close() has
    // returned.
    setAttribute(Qt::WA_DeleteOnClose);
    // a document window with a minimise button only: no close box, no maximise, fixed size
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Edit Person"));
    setModal(false);

    // The content area and the anchor layout get the same design size; the positions given in
    // createControls() are measured within these 709 by 501 units.
    m_content = MenuBar::instance().createContentArea(this, QSize(709, 501));
    m_anchors = new AnchorLayout(m_content, QSize(709, 501));
}

void PersonWindow::placeOnPage(QWidget* control, int left, int top, int width, int height, const char* locks)
{
    m_anchors->place(control, left, top, width, height, QString::fromLatin1(locks));
}

// Positions are window coordinates even for controls that live on a tab page: the panel itself
// starts at 20, 14, and a page control at 218, 70 is counted from the window's corner, not the
// page's. showEvent() applies them again once the pages have their real place.
void PersonWindow::createControls()
{
    pages = new QTabWidget(m_content);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setFocusPolicy(Qt::NoFocus);
    // The pages are made without a parent; addTab() moves them into the tab panel, which owns them
    // from then on.
    QWidget* contact = new QWidget;
    QWidget* billing = new QWidget;
    QWidget* notes = new QWidget;
    QWidget* transactions = new QWidget;
    pages->addTab(contact, L("Contact"));
    pages->addTab(billing, L("Billing"));
    pages->addTab(notes, L("Notes"));
    pages->addTab(transactions, L("Transactions"));
    pages->setCurrentIndex(0);
    m_anchors->place(pages, 20, 14, 669, 435, QStringLiteral("LT"));

    auto label = [this](QWidget* page, const char* name, const char* text, int l, int t, int w, int h,
                        const char* locks) {
        auto* s = new LocalizedStaticText(QString::fromUtf8(text), page);
        s->setObjectName(QString::fromLatin1(name));
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        placeOnPage(s, l, t, w, h, locks);
        return s;
    };
    auto plainLabel = [this](QWidget* page, const char* name, const char* text, int l, int t, int w, int h) {
        auto* s = new QLabel(QString::fromUtf8(text), page);
        s->setObjectName(QString::fromLatin1(name));
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        placeOnPage(s, l, t, w, h, "LT");
        return s;
    };
    auto field = [this](QWidget* page, const char* name, int l, int t, int w, int h, const char* locks) {
        auto* f = new SelectAllEditField(page);
        f->setObjectName(QString::fromLatin1(name));
        placeOnPage(f, l, t, w, h, locks);
        return f;
    };
    auto combo = [this](QWidget* page, const char* name, int l, int t, int w, int h) {
        auto* c = new QComboBox(page);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        // Without this, pressing Enter in the box would add the typed text to the list as a new
        // row.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setEditText(QString());
        placeOnPage(c, l, t, w, h, "LT");
        return c;
    };

    // ---- Contact ----
    firstNameLabel = label(contact, "firstNameLabel", "First Name:", 78, 140, 134, 20, "LT");
    emailLabel = label(contact, "emailLabel", "Email:", 88, 228, 124, 20, "LT");
    addressOneLabel = label(contact, "addressOneLabel", "Address 1:", 88, 256, 124, 20, "LT");
    addressTwoLabel = label(contact, "addressTwoLabel", "Address 2:", 88, 284, 124, 20, "LT");
    workPhoneLabel = label(contact, "workPhoneLabel", "Work Phone:", 88, 379, 124, 20, "TR");
    homePhoneLabel = label(contact, "homePhoneLabel", "Home Phone:", 88, 407, 124, 20, "TR");
    cityLabel = label(contact, "cityLabel", "City:", 88, 312, 124, 20, "LT");
    stateLabel = label(contact, "stateLabel", "State/Prov:", 360, 312, 82, 20, "LT");
    zipLabel = label(contact, "zipLabel", "ZIP:", 88, 340, 124, 20, "LT");
    faxLabel = label(contact, "faxLabel", "Fax:", 360, 407, 82, 20, "TR");
    mobileLabel = label(contact, "mobileLabel", "Mobile:", 360, 379, 82, 20, "TR");

    typePopup = new QComboBox(contact);
    typePopup->setObjectName(QStringLiteral("typePopup"));
    typePopup->addItems({QStringLiteral("Vendor"), QStringLiteral("Employee"), QStringLiteral("Customer"),
                          QStringLiteral("Other")});
    typePopup->setCurrentIndex(0);
    placeOnPage(typePopup, 218, 70, 261, 20, "LT");
    // Connected only after the items are in: filling the box selects row 0 and emits the signal,
    // and onTypeChanged() writes to typeExplanationLabel, which is created at the end of this
    // method.
    connect(typePopup, &QComboBox::currentIndexChanged, this, [this] { onTypeChanged(); });
    // A closed pop-up would pick the type whose name begins with a typed letter, unseen.
    typePopup->installEventFilter(this);

    companyCombo = combo(contact, "companyCombo", 218, 108, 261, 20);
    firstNameField = field(contact, "firstNameField", 218, 140, 261, 20, "LTR");
    lastNameField = field(contact, "lastNameField", 218, 170, 261, 20, "LTR");
    titleField = field(contact, "titleField", 218, 200, 261, 20, "LTR");
    emailField = field(contact, "emailField", 218, 228, 261, 20, "LTR");
    addressOneField = field(contact, "addressOneField", 218, 256, 365, 20, "LTR");
    addressTwoField = field(contact, "addressTwoField", 218, 284, 365, 20, "LTR");
    cityField = field(contact, "cityField", 218, 312, 119, 20, "LT");
    stateField = field(contact, "stateField", 447, 312, 136, 20, "LTR");
    zipField = field(contact, "zipField", 218, 340, 119, 20, "LT");
    countryField = field(contact, "countryField", 447, 340, 136, 20, "LTR");
    workPhoneField = field(contact, "workPhoneField", 218, 379, 119, 20, "TR");
    homePhoneField = field(contact, "homePhoneField", 218, 407, 119, 20, "TR");
    mobilePhoneField = field(contact, "mobilePhoneField", 447, 379, 136, 20, "TR");
    faxField = field(contact, "faxField", 447, 407, 136, 20, "TR");
    countryLabel = label(contact, "countryLabel", "Country:", 360, 340, 82, 20, "LT");
    titleLabel = label(contact, "titleLabel", "Title:", 88, 200, 124, 20, "LT");
    lastNameLabel = label(contact, "lastNameLabel", "Last Name:", 78, 170, 134, 20, "LT");
    typeLabel = label(contact, "typeLabel", "Type:", 78, 70, 134, 20, "LT");
    companyLabel = plainLabel(contact, "companyLabel", "Company", 111, 107, 100, 20);

    // ---- Notes ----
    notesField = new QPlainTextEdit(notes);
    notesField->setObjectName(QStringLiteral("notesField"));
    // Tab types a tab character in the notes, while in the two "Other" boxes on the Billing page
    // it moves on to the next control.
    notesField->setTabChangesFocus(false);
    notesField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notesField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOnPage(notesField, 37, 68, 635, 365, "LT");

    // ---- Billing ----
    creditCardLabel = label(billing, "creditCardLabel", "Credit Card:", 78, 100, 134, 20, "LT");
    cardTypeCombo = combo(billing, "cardTypeCombo", 218, 70, 261, 20);
    cardNumberField = field(billing, "cardNumberField", 218, 100, 164, 20, "LTR");
    expirationField = field(billing, "expirationField", 218, 128, 56, 20, "LTR");
    securityCodeField = field(billing, "securityCodeField", 218, 156, 56, 20, "LTR");
    securityCodeLabel = label(billing, "securityCodeLabel", "Security Code:", 88, 156, 124, 20, "LT");
    expirationLabel = label(billing, "expirationLabel", "Expiration:", 78, 128, 134, 20, "LT");
    cardTypeLabel = plainLabel(billing, "cardTypeLabel", "Card Type:", 111, 69, 100, 20);
    otherOneLabel = label(billing, "otherOneLabel", "Other 1:", 78, 203, 134, 20, "LT");
    otherTwoLabel = label(billing, "otherTwoLabel", "Other 2:", 78, 279, 134, 20, "LT");
    // The card number and the security code stay masked until the user asks to see them.
    cardNumberField->setEchoMode(QLineEdit::Password);
    securityCodeField->setEchoMode(QLineEdit::Password);
    showCardDataCheckBox = new LocalizedCheckBox(QStringLiteral("Show"), billing);
    showCardDataCheckBox->setObjectName(QStringLiteral("showCardDataCheckBox"));
    showCardDataCheckBox->setChecked(false);
    placeOnPage(showCardDataCheckBox, 392, 100, 120, 20, "LT");
    connect(showCardDataCheckBox, &QCheckBox::toggled, this, [this] { onShowCardDataToggled(); });

    // ---- Transactions ----
    transactionList = new AlternatingListBox(transactions);
    transactionList->setObjectName(QStringLiteral("transactionList"));
    // This column order is relied on by number elsewhere: loadTransactions() fills it,
    // onTransactionListOpened() sets up columns 0 and 3, and printTransactions() reads cells 0 to
    // 3.
    transactionList->SetHeadings({QStringLiteral("Date"), QStringLiteral("Account From"), QStringLiteral("Account To"),
                           QStringLiteral("Amount")});
    transactionList->setRootIsDecorated(false);
    transactionList->setSelectionMode(QAbstractItemView::SingleSelection);
    transactionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transactionList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    transactionList->setDragEnabled(false);
    transactionList->header()->setSectionsMovable(false);
    // Fixed widths belong with the missing horizontal scroll bar: a column dragged wider would
    // push the others out of view with no way to scroll to them.
    transactionList->header()->setSectionResizeMode(QHeaderView::Fixed);
    {
        // the two name columns share what the date and amount columns and a scroll bar leave
        const int chrome = transactionList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * transactionList->frameWidth() + 2;
        // 639 is the list's width and 160 the two outer columns of 80 each. With a 16 pixel scroll
        // bar and a 1 pixel frame, chrome is 16 + 2 + 2 = 20 and each name column gets 459 / 2 =
        // 229.
        const int middle = (639 - 160 - chrome) / 2;
        transactionList->setColumnWidth(0, 80);
        transactionList->setColumnWidth(1, middle);
        transactionList->setColumnWidth(2, middle);
        transactionList->setColumnWidth(3, 80);
    }
    placeOnPage(transactionList, 35, 55, 639, 379, "LT");
    TextFit::fitDateColumn(transactionList, 0);
    // The sample is the largest amount with a minus sign, sent through the same two formatters as
    // the rows, so the column is measured on text in the form it will really show.
    TextFit::fitColumnTo(transactionList, 3,
                         {Formatters::formatMoney(ValueText::formatAmount(-ValueRanges::kLargestAmount))});
    transactionList->Open = [this] { onTransactionListOpened(); };
    connect(transactionList, &QTreeWidget::itemDoubleClicked, this, [this] { onTransactionDoubleClicked(); });

    otherOneField = new QTextEdit(billing);
    otherOneField->setObjectName(QStringLiteral("otherOneField"));
    otherOneField->setTabChangesFocus(true);
    otherOneField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    otherOneField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOnPage(otherOneField, 218, 203, 365, 65, "LTR");
    otherTwoField = new QTextEdit(billing);
    otherTwoField->setObjectName(QStringLiteral("otherTwoField"));
    otherTwoField->setTabChangesFocus(true);
    otherTwoField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    otherTwoField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOnPage(otherTwoField, 218, 279, 365, 65, "LTR");

    // ---- the window's own ----
    okButton = new LocalizedPushButton(QStringLiteral("OK"), m_content);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Enter reaches this button through QDialog's own key handling, which keyPressEvent() falls
    // back to.
    okButton->setDefault(true);
    m_anchors->place(okButton, 609, 461, 80, 20, QStringLiteral("LT"));
    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });

    cancelButton = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_anchors->place(cancelButton, 517, 461, 80, 20, QStringLiteral("LT"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    // The explanation of the chosen type, shown under the pages beside the buttons.
    typeExplanationLabel = new QLabel(QStringLiteral("Untitled"), m_content);
    typeExplanationLabel->setObjectName(QStringLiteral("typeExplanationLabel"));
    typeExplanationLabel->setWordWrap(true);
    typeExplanationLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    {
        QFont f = typeExplanationLabel->font();
        f.setPixelSize(11); // two lines fit the label's designed height
        typeExplanationLabel->setFont(f);
        QPalette pal = typeExplanationLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(125, 125, 125));
        typeExplanationLabel->setPalette(pal);
    }
    m_anchors->place(typeExplanationLabel, 20, 455, 480, 32, QStringLiteral("LTR"));
    // Set by hand because the pop-up's first selection happened before its signal was connected;
    // from here on onTypeChanged() keeps the text in step.
    typeExplanationLabel->setText(typeExplanation(0));
}

// Can run more than once, for example when the window is shown again after being minimised. The
// focus test keeps the cursor where the user left it; the first name gets it only while no control
// in the window has had it.
void PersonWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The pages of the tab panel have their place only once the panel is shown: place the
    // controls on them again from their window coordinates.
    m_anchors->apply();
    // Typing starts with the name, whatever control comes first in the window.
    if (!focusWidget())
        firstNameField->setFocus(Qt::OtherFocusReason);
}

bool PersonWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == typePopup && event->type() == QEvent::KeyPress) {
        // Letters typed on the closed Type pop-up change nothing; Up, Down, Space and
        // Alt+Down still choose a type where the user sees it.
        auto* key = static_cast<QKeyEvent*>(event);
        // The text, not the key code, decides: arrow keys carry no text and pass through, and
        // Escape carries a control character that is not printable and passes as well.
        const QString text = key->text();
        // Shift is left out on purpose of this test, so a capital letter counts as typing too.
        // Without the filter, "E" would turn Vendor into Employee.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PersonWindow::addMenuHandlers()
{
    // FilePrint reaches the window through handleMenuCommand while it is in front.
}

// True means that the command belonged to this window, not that something was printed: the result
// of printTransactions() is dropped, and a cancelled print dialog still counts as handled.
bool PersonWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrint"), Qt::CaseInsensitive) == 0) {
        printTransactions();
        return true;
    }
    return false;
}

void PersonWindow::enableMenuItems() { MenuCommands::enable(QStringLiteral("FilePrint")); }

bool PersonWindow::event(QEvent* e)
{
    // Loading on activation rather than on showing means that a transaction changed in another
    // window is up to date here as soon as the user comes back. The event still goes on to
    // QDialog.
    if (e->type() == QEvent::WindowActivate)
        onActivated();
    return QDialog::event(e);
}

// Sees the keys that the focused control left unused. handleKey() gets the first chance; what it
// declines, such as Enter for the default button, is left to QDialog.
void PersonWindow::keyPressEvent(QKeyEvent* e)
{
    const QString key = localizedKeyText(e);
    if (!key.isEmpty() && handleKey(key)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool PersonWindow::handleKey(const QString& key)
{
    // 27 is the Escape character. close() sends a close event, and QDialog answers that with
    // reject(), so typed work is asked about on this path as well.
    if (key == QString(QChar(27))) {
        close();
        return true;
    }
    return false;
}

void PersonWindow::onActivated() { loadTransactions(); }

void PersonWindow::onTypeChanged()
{
    // The index is -1 while no row is chosen; the last explanation then stays on screen.
    const int index = typePopup->currentIndex();
    if (index >= 0)
        typeExplanationLabel->setText(typeExplanation(index));
}

// Changes only how the two fields are drawn. text() returns the real characters in either mode, so
// saving and the unsaved-work comparison do not depend on the box.
void PersonWindow::onShowCardDataToggled()
{
    const QLineEdit::EchoMode mode = showCardDataCheckBox->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    cardNumberField->setEchoMode(mode);
    securityCodeField->setEchoMode(mode);
}

void PersonWindow::onCancelClicked() { close(); }

// Entry i belongs to kSaveColumns[i + 1], since Type is not among the texts. The email is entry 4
// here and "Email" is column 5 there. An entry added or moved in one list alone would shift the
// texts after it into the wrong columns.
QStringList PersonWindow::savedTexts() const
{
    return {companyCombo->currentText(),
            firstNameField->text(),
            lastNameField->text(),
            titleField->text(),
            emailField->text(),
            addressOneField->text(),
            addressTwoField->text(),
            cityField->text(),
            stateField->text(),
            zipField->text(),
            countryField->text(),
            workPhoneField->text(),
            homePhoneField->text(),
            mobilePhoneField->text(),
            faxField->text(),
            notesField->toPlainText(),
            cardNumberField->text(),
            expirationField->text(),
            cardTypeCombo->currentText(),
            securityCodeField->text(),
            otherOneField->toPlainText(),
            otherTwoField->toPlainText()};
}

QString PersonWindow::contentSnapshot() const
{
    // The company has to stay the first text, because the next step rewrites first() before the
    // type is put in front.
    QStringList texts = savedTexts();
    // No company is one state however it is shown (empty, "None", the separator's "-").
    if (isNoCompany(texts.first()))
        texts.first().clear();
    texts.prepend(QString::number(typePopup->currentIndex()));
    // The separator keeps field borders visible: "AB" followed by an empty field differs from "A"
    // followed by "B", which plain joining would make equal.
    return texts.join(QChar(0x1f));
}

void PersonWindow::markClean() { m_cleanSnapshot = contentSnapshot(); }

// Compares contents instead of noting keystrokes, so a text that was changed and then typed back
// to what it was does not count as unsaved.
bool PersonWindow::hasUnsavedWork() const { return contentSnapshot() != m_cleanSnapshot; }

// With nothing typed the question is skipped altogether. Dropping the changes takes a new
// snapshot, so the close that follows does not ask a second time. A successful Save closes the
// window from within savePerson(), before this method returns.
bool PersonWindow::settleUnsavedWork()
{
    // Save is OK, with its name check: a refused save keeps the window open with what was typed.
    return !hasUnsavedWork()
           || UnsavedQuestion::settle(this, L("Would you like to save the changes to this Person?"),
                                      [this] { return onOkClicked(); }, [this] { markClean(); });
}

void PersonWindow::reject()
{
    // Cancel, Escape and closing the window (close() and the close event come here too).
    if (!settleUnsavedWork())
        return; // kept open, with everything typed
    // The Save path nests: this method asks, savePerson() stores and calls close(), and that
    // enters reject() again, finds nothing unsaved and hides the window. Back in the outer call
    // the window is no longer visible, so it is not rejected twice.
    if (isVisible()) // Save has closed the window already
        QDialog::reject();
}

void PersonWindow::setComboText(QComboBox* combo, const QString& text)
{
    // Filling the list may have picked its first row: the box shows the text it was given.
    combo->setCurrentIndex(-1);
    // Must come after the index is reset, because choosing no row clears the edit text. The text
    // need not be in the list.
    combo->setEditText(text);
}

// The word is compared both in the user's language and in English, as a stored value can be the
// English one whatever language is set now. " none " counts as no company; "None Ltd" is a name,
// because the whole trimmed text has to match.
bool PersonWindow::isNoCompany(const QString& company)
{
    const QString trimmed = company.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed.compare(L("None"), Qt::CaseInsensitive) == 0
           || trimmed.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0;
}

void PersonWindow::loadBlankPerson()
{
    typePopup->setCurrentIndex(0);
    // Read before the list is filled, since filling can replace the text. A company already in the
    // box thus survives and becomes part of the clean state.
    const QString kept = companyCombo->currentText();
    Globals::listCompanies(companyCombo);
    setComboText(companyCombo, kept);
    markClean();
}

void PersonWindow::loadPerson()
{
    // What is shown once loading ends, read or not, is no typed work.
    const auto loaded = qScopeGuard([this] { markClean(); });
    if (personID == -1)
        return;
    try {
        SQLite::Statement q(Db::conn(), "SELECT * FROM People WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(personID));
        if (!q.executeStep())
            return;
        // Columns are fetched by name, so their order in the table is of no importance. A name the
        // table lacks throws and ends in the handler below.
        auto text = [&q](const char* column) { return Db::readText(q.getColumn(column)); };
        firstNameField->setText(text("FirstName"));
        lastNameField->setText(text("LastName"));
        const qint64 type = q.getColumn("Type").getInt64();
        // Only 0 to 3 have a row in the pop-up. A stored 7 or -1 is shown as 0, Vendor.
        typePopup->setCurrentIndex(type >= 0 && type <= 3 ? int(type) : 0);
        // The list is filled before the text is set, because filling may select a row and
        // overwrite the box. The card types below follow the same order.
        Globals::listCompanies(companyCombo);
        // Files written before stored "None" for no company.
        const QString company = text("Company");
        setComboText(companyCombo, isNoCompany(company) ? QString() : company);
        notesField->setPlainText(text("Notes"));
        titleField->setText(text("Title"));
        emailField->setText(text("Email"));
        addressOneField->setText(text("Address1"));
        addressTwoField->setText(text("Address2"));
        cityField->setText(text("City"));
        stateField->setText(text("State"));
        zipField->setText(text("Zip"));
        countryField->setText(text("Country"));
        workPhoneField->setText(text("Phone1"));
        homePhoneField->setText(text("Phone2"));
        mobilePhoneField->setText(text("Mobile"));
        faxField->setText(text("Fax"));
        cardNumberField->setText(text("CreditCard"));
        expirationField->setText(text("CreditCardExpire"));
        securityCodeField->setText(text("CreditCardSecurityCode"));
        Globals::listCardTypes(cardTypeCombo);
        setComboText(cardTypeCombo, text("CreditCardType"));
        otherOneField->setPlainText(text("Other1"));
        otherTwoField->setPlainText(text("Other2"));
    } catch (const SQLite::Exception& e) {
        // Fields filled before the error keep their new text; the guard then takes that mixture as
        // the clean state.
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

// The result matters to settleUnsavedWork(), which must know whether Save went through; the
// button's own connection ignores it.
bool PersonWindow::onOkClicked()
{
    if (firstNameField->text().isEmpty() && lastNameField->text().isEmpty() &&
        companyCombo->currentText().isEmpty()) {
        prompter().showMessageBox(L("Please enter a first name, last name, or company name for this Person."), QString(),
                          this);
        return false;
    }
    // No company is stored as no company: the list's "None" row and its separator "-" say
    // "no company", they are not a company's name.
    if (isNoCompany(companyCombo->currentText()))
        setComboText(companyCombo, QString());
    // savePerson() reads the controls again, so the company box has to be cleared before this call
    // for the empty text to be the one stored.
    return savePerson();
}

bool PersonWindow::savePerson()
{
    const QStringList values = savedTexts();
    // A pop-up with no row chosen reports -1, which is stored as 0.
    const qint64 type = qMax(0, typePopup->currentIndex());

    // Kept apart from personID until the write has succeeded. After a failure personID is
    // unchanged, so another OK takes the same update or insert path again.
    qint64 savedID = personID;
    const bool ok = Db::runWrite([&] {
        SQLite::Database& db = Db::conn();
        // Placeholder 1 is the type and text i goes to i + 2, because SQLite counts from 1. The 22
        // texts fill 2 to 23, which leaves 24 for the ID in the update.
        auto bindAll = [&](SQLite::Statement& st) {
            st.bind(1, static_cast<int64_t>(type));
            for (int i = 0; i < values.size(); ++i)
                Db::bindText(st, i + 2, values.at(i));
        };
        if (personID != -1) {
            SQLite::Statement update(db, updateSql());
            bindAll(update);
            update.bind(kSaveColumnCount + 1, static_cast<int64_t>(personID));
            // SQLite counts matched rows even when the values are the same as before, so 0 means
            // that no row has this ID. The return leaves only the lambda, not savePerson().
            if (update.exec() > 0)
                return;
            // The row was deleted while the editor was open: what was typed is stored as a
            // new person rather than lost.
        }
        SQLite::Statement insert(db, insertSql());
        bindAll(insert);
        insert.exec();
        // Read directly after the insert, as it reports the latest insert on this connection.
        savedID = db.getLastInsertRowid();
    });
    if (!ok)
        return false;
    personID = savedID;

    const PeopleWindows::ListHooks& hooks = PeopleWindows::listHooks();
    // One list is refilled, chosen by who opened the window. Either hook may be unset and is
    // tested first; a missing settings hook does not fall back to the main window's list.
    if (isFromCompanySetup) {
        if (hooks.reloadCompanySettingsPeople)
            hooks.reloadCompanySettingsPeople();
    } else if (hooks.reloadMainWindowPeople) {
        hooks.reloadMainWindowPeople();
    }
    // Has to come before close(): reject() compares the form with the snapshot and would otherwise
    // ask about work that has just been stored.
    markClean();
    close();
    return true;
}

void PersonWindow::onTransactionListOpened()
{
    // Gives the sort flags their entries; the size test below keeps the indexing within bounds if
    // there are fewer than four columns.
    transactionList->sizeSortColumns();
    if (transactionList->dateSortColumns.size() >= 4) {
        transactionList->dateSortColumns[0] = true;
        // Amounts are formatted text, and in text order "1000" would come before "900".
        transactionList->numberSortColumns[3] = true;
    }
    if (QTreeWidgetItem* heading = transactionList->headerItem()) {
        // The headings are aligned like the cells that loadTransactions() adds: dates centred,
        // amounts to the right.
        heading->setTextAlignment(0, Qt::AlignCenter);
        heading->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void PersonWindow::loadTransactions()
{
    // A person not saved yet has no ID that a transaction could refer to.
    if (personID == -1)
        return;
    // This runs at each activation, so without clearing first the same rows would pile up.
    transactionList->removeAllRows();
    try {
        // The column list has to contain every column read by name below, or the read throws and
        // the list ends up empty. Only this list is joined into the statement; the person's ID is
        // bound.
        const std::string sql =
            "SELECT " + App().transactionColumnsWithoutImage.toStdString() + " FROM Transactions WHERE Payee = ?";
        SQLite::Statement q(Db::conn(), sql);
        q.bind(1, static_cast<int64_t>(personID));
        QHash<qint64, QString> names; // account names for the length of this load
        // Looks an account up once per load: 200 rows between the same two accounts cost two
        // lookups instead of 400. The cache ends with the load, so a renamed account shows its new
        // name next time.
        auto nameOf = [&names](qint64 accountID) {
            auto it = names.constFind(accountID);
            if (it != names.cend())
                return it.value();
            const QString name = AccountInfo(accountID).name();
            names.insert(accountID, name);
            return name;
        };
        // Amounts are shown in the default currency; a row stored without a currency is in the
        // one its accounts keep.
        const CurrencyRates::Snapshot rates;
        AccountCurrencies accountCurrencies(rates);
        while (q.executeStep()) {
            const QDateTime date = Db::readDate(q.getColumn("DateCreated"));
            // A row whose date cannot be read is left out of the list, and so out of the printout
            // too.
            if (!date.isValid())
                continue;
            const qint64 from = q.getColumn("AccountFrom").getInt64(), to = q.getColumn("AccountTo").getInt64();
            const double amount = rates.recordAmountIn(
                q.getColumn("Amount").getDouble(), CurrencyRates::readRate(q.getColumn("ExchangeRate")),
                accountCurrencies.ofRow(Db::readText(q.getColumn("Currency")), from, to), QString());
            const int row = transactionList->addRow({ValueText::formatDate(date), nameOf(from), nameOf(to),
                                              Formatters::formatMoney(ValueText::formatAmount(amount))});
            // The transaction's ID is not shown in any column; the tag on cell 0 is how
            // onTransactionDoubleClicked() knows which one to open.
            transactionList->setCellTag(row, 0, QVariant::fromValue<qint64>(q.getColumn("ID").getInt64()));
            if (QTreeWidgetItem* item = transactionList->Row(row)) {
                item->setTextAlignment(0, Qt::AlignCenter);
                item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
    } catch (const SQLite::Exception&) {
        // a failed read leaves the list empty
        transactionList->removeAllRows();
    }
}

void PersonWindow::onTransactionDoubleClicked()
{
    // Negative when no row is selected, in which case there is no tag to read.
    const int row = transactionList->listIndex();
    if (row < 0)
        return;
    Globals::editTransaction(transactionList->cellTag(row, 0), -1);
}

// Prints the cells of the list as they stand, in the list's current order, without reading the
// database again.
bool PersonWindow::printTransactions()
{
    if (transactionList->listCount() == 0) {
        prompter().showMessageBox(L("There are not transactions for this Person."), QString(), this);
        return true;
    }
    const QStringList headings = {L("Date"), L("Account From"), L("Account To"), L("Amount")};
    // Made at the first use and kept by the application, so the printer settings chosen here are
    // still there for the next print.
    if (!App().printerPageSetup)
        App().printerPageSetup = std::make_unique<QPrinter>();
    QPrinter& printer = *App().printerPageSetup;
    if (!prompter().printDialog(printer, this))
        return false;

    QPainter g;
    if (!g.begin(&printer)) {
        prompter().showMessageBox(L("The document could not be printed."), QString(), this);
        return false;
    }
    // Draw in points whatever the printer's resolution.
    const double scale = printer.resolution() / 72.0;
    g.scale(scale, scale);
    const QRectF surface = printer.pageRect(QPrinter::Point);
    const double W = surface.width();
    const double pageHeight = surface.height();
    // Start of the "Account To" column. The first 100 points hold the date and the last 90 the
    // amount, and the two account columns halve the rest: a width of 612 gives 100 + 211 = 311.
    const int C = 100 + int((W - 190) / 2);

    auto setSize = [&g](int size) {
        QFont f = g.font();
        f.setPixelSize(size); // one unit is one point here
        g.setFont(f);
    };
    // Measures in the painter's current font, so setSize() must come before a call.
    auto textWidth = [&g](const QString& text) {
        return int(QFontMetricsF(g.font(), g.device()).horizontalAdvance(text)); // fraction dropped
    };
    const QColor initialColor = g.pen().color();
    // y is the text's baseline, not its top. Amounts are placed by their measured width so that
    // they all end 10 points before the right edge.
    auto drawRow = [&](const QStringList& cells, double y) {
        g.drawText(QPointF(10, y), cells.value(0));
        g.drawText(QPointF(100, y), cells.value(1));
        g.drawText(QPointF(C, y), cells.value(2));
        const QString amount = cells.value(3);
        g.drawText(QPointF(W - 10 - textWidth(amount), y), amount);
    };
    auto drawHeadings = [&](double y) {
        setSize(11);
        g.setPen(QColor(150, 150, 150));
        drawRow(headings, y);
        // Leaves the painter in the size and colour the rows need. Both last until changed, so the
        // rows after a heading on any page set nothing themselves.
        setSize(10);
        g.setPen(Qt::black);
    };

    // title, first page only
    setSize(12);
    g.setPen(initialColor);
    // The name comes from the fields on screen, so edits not yet saved appear in the title.
    const QString title = PayeeInfo::composeName(firstNameField->text(), lastNameField->text(),
                                                 companyCombo->currentText()) +
                          QStringLiteral(" ") + L("Transactions");
    g.drawText(QPointF(W / 2 - textWidth(title) / 2, kTitleBaseline), title);
    drawHeadings(kHeadingBaseline);

    double y = kFirstRowBaseline;
    bool pageFull = false;
    const int rows = transactionList->listCount();
    for (int r = 0; r < rows; ++r) {
        // A new page only when a row is left for it: a list that exactly fills a page prints
        // no empty page after it.
        if (pageFull) {
            printer.newPage();
            drawHeadings(kNextPageHeadingBaseline);
            y = kNextPageFirstRowBaseline;
        }
        drawRow({transactionList->cellText(r, 0), transactionList->cellText(r, 1), transactionList->cellText(r, 2), transactionList->cellText(r, 3)}, y);
        y += kRowStep;
        // Decided after each row for the row that would follow. On a page 792 points high, row 45
        // stands at 760 and moves y to 776; 776 + 30 passes 792, so the first page holds 45 rows.
        // Later pages start at 36 and hold 46.
        pageFull = pageHeight <= y + kBottomRoom;
    }
    g.end();
    return false;
}
