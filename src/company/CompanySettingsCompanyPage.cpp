/*
 * Builds the settings window's company page and writes each change to the company settings at
 * once, with no separate save step. Edits to the text fields go through storeText, which stores
 * nothing while isLoading is set, so filling the fields from code under that flag writes nothing
 * back. The two radio buttons lead to onReceivablesModeChosen, which changes the explanation and
 * then stores the mode. When that write fails, selectReceivablesModeQuietly moves the buttons back
 * under the same flag, so the correction does not start another write.
 */
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"
#include "platform/Db.h"

#include "app/App.h"
#include "controls/LocalizedPushButton.h"
#include "controls/SelectAllEditField.h"
#include "mainwindow/MainWindow.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "platform/UrlOpener.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace CompanySettingsParts;

namespace {

const char* kExplainReceivables =
    "When entering a new Transaction, such as a payment from a Customer, you will first enter the item into Accounts "
    "Receivable, and then later verify the payment as received to process the item into the correct account.";
const char* kExplainDirect = "When entering a new Transaction, you simply enter the transaction directly to the correct account.";

} // namespace

// ---- company page ----------------------------------------------------------------------------

void CompanySettingsWindow::createCompanyPage()
{
    const QColor grey128(128, 128, 128);
    label(0, "companyNameLabel", QStringLiteral("Company Name:"), 209, 38, 143, 20, 12);
    label(0, "taxIdLabel", QStringLiteral("Tax ID Number:"), 571, 38, 143, 20, 12);
    companyNameField = field(0, "companyNameField", 209, 60, 221, 22);
    taxIdField = field(0, "taxIdField", 571, 60, 221, 22);
    label(0, "legalNameLabel", QStringLiteral("Legal Company Name:"), 209, 88, 143, 20, 12);
    label(0, "emailLabel", QStringLiteral("Email:"), 571, 88, 143, 20, 12);
    legalNameField = field(0, "legalNameField", 209, 110, 221, 22);
    emailField = field(0, "emailField", 571, 110, 221, 22);
    label(0, "legalNameNoteLabel",
          QStringLiteral("Your Legal Company name is used on certain forms Quillmark can print up. An example could be "
                         "your Company Name is \"My Company\" and your legal company name is \"My Company, LLC.\""),
          212, 136, 542, 41, 11, Multi, grey128);
    label(0, "addressLabel", QStringLiteral("Full Address:"), 209, 180, 143, 20, 12);
    addressField = new QPlainTextEdit(page(0));
    addressField->setObjectName(QStringLiteral("addressField"));
    // Without this, Tab would put a tab character into the address and the keyboard order set
    // below would stop here.
    addressField->setTabChangesFocus(true);
    addressField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    addressField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(addressField, 209, 204, 316, 91, "T");
    label(0, "addressNoteLabel", QStringLiteral("Address, City, State, Postal, Country, etc."), 216, 297, 316, 20, 12, 0,
          QColor(130, 130, 130));
    passwordButton = new LocalizedPushButton(QStringLiteral("Set Company File Password..."), page(0));
    passwordButton->setObjectName(QStringLiteral("passwordButton"));
    // In a dialog, an auto-default button can be pressed by Return typed in another field; turning
    // it off keeps Return from starting the password step.
    passwordButton->setAutoDefault(false);
    place(passwordButton, 212, 338, 313, 20);

    m_receivablesModes = new QButtonGroup(this);
    m_receivablesModes->setExclusive(true);
    // The ids 0 and 1 given to these two buttons are the index that onReceivablesModeChosen and
    // receivablesModeButton work with.
    auto* use = makeMember<QRadioButton>(m_receivablesModes, "receivablesModeButton", 0, page(0),
                                         QStringLiteral("Use Accounts Receivable and Accounts Payable"));
    place(use, 209, 389, 365, 20);
    receivablesLinkLabel = label(0, "receivablesLinkLabel",
                         QStringLiteral("Click Here for more information regarding Accounts Payable and Receivable"),
                         589, 395, 244, 33, 11, Multi | Centre);
    makeLink(receivablesLinkLabel);
    auto* dont = makeMember<QRadioButton>(m_receivablesModes, "receivablesModeButton", 1, page(0),
                                          QStringLiteral("Do Not Use Accounts Receivable and Accounts Payable"));
    place(dont, 209, 410, 365, 20);
    // Checked before idToggled is connected, so this starting choice stores nothing. It has to
    // agree with the kExplainDirect text given to the label below.
    dont->setChecked(true);
    receivablesExplanationLabel = label(0, "receivablesExplanationLabel", QString::fromUtf8(kExplainDirect), 212, 440, 629, 29, 11, Multi,
                    QColor(124, 124, 124));

    // Qt's default order follows creation, which here goes across the rows. This chain goes down
    // the left column, then down the right one, and on to the address.
    setTabOrder(companyNameField, legalNameField);
    setTabOrder(legalNameField, taxIdField);
    setTabOrder(taxIdField, emailField);
    setTabOrder(emailField, addressField);
    setTabOrder(addressField, passwordButton);
    setTabOrder(passwordButton, use);
    setTabOrder(use, dont);

    // textChanged also fires when code calls setText, so whatever fills these fields must set
    // isLoading first or the values are saved again.
    connect(companyNameField, &QLineEdit::textChanged, this, [this] { onCompanyNameChanged(); });
    connect(legalNameField, &QLineEdit::textChanged, this, [this] { onLegalNameChanged(); });
    connect(taxIdField, &QLineEdit::textChanged, this, [this] { onTaxIdChanged(); });
    connect(emailField, &QLineEdit::textChanged, this, [this] { onEmailChanged(); });
    connect(addressField, &QPlainTextEdit::textChanged, this, [this] { onAddressChanged(); });
    legalNameField->installEventFilter(this);
    connect(passwordButton, &QPushButton::clicked, this, [this] { onPasswordClicked(); });
    // A switch emits idToggled twice, once for the button going off and once for the one going on.
    // Only the second is handled, so a choice is stored once.
    connect(m_receivablesModes, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            onReceivablesModeChosen(id);
    });
}

// Shows a mode without storing it. The previous isLoading value is put back rather than false, so
// a call made during a longer load does not end that load's quiet state.
void CompanySettingsWindow::selectReceivablesModeQuietly(int index)
{
    const bool was = isLoading;
    isLoading = true;
    receivablesModeButton(index)->setChecked(true);
    onReceivablesModeChosen(index); // the explanation, also when the member was selected already
    isLoading = was;
}

// Returns false both when loading suppressed the write and when the save itself reports false, so
// callers can act on a true result alone.
bool CompanySettingsWindow::storeText(const char* setting, const QString& text)
{
    if (isLoading)
        return false;
    return Globals::saveCompanySetting(QString::fromLatin1(setting), text);
}

void CompanySettingsWindow::onCompanyNameChanged()
{
    // The main window is refreshed only after a successful store, and existing() may still give
    // null.
    if (storeText("CompanyName", companyNameField->text()) && App().hasOpenedMainWindow)
        if (MainWindow* w = MainWindow::existing())
            w->showCompanyName();
}

// Offers the company name as a starting value for an empty legal name; a name already entered is
// left alone.
void CompanySettingsWindow::onLegalNameFocused()
{
    if (!legalNameField->text().isEmpty())
        return;
    // This fires textChanged, so outside loading the copied name is stored as the legal name even
    // if the user types nothing. With an empty company name the text does not change and nothing
    // is stored.
    legalNameField->setText(companyNameField->text());
    legalNameField->setCursorPosition(0);
    legalNameField->selectAll();
    // A click that gave the focus would put the caret down afterwards: select once more then.
    QPointer<SelectAllEditField> f(legalNameField);
    // The zero delay runs this after the pending mouse event. The guarded pointer covers a field
    // deleted by then, and the focus check leaves the selection alone if the user has moved on.
    QTimer::singleShot(0, this, [f] {
        if (f && f->hasFocus())
            f->selectAll();
    });
}

void CompanySettingsWindow::onLegalNameChanged() { storeText("LegalCompanyName", legalNameField->text()); }
void CompanySettingsWindow::onTaxIdChanged() { storeText("TaxID", taxIdField->text()); }
void CompanySettingsWindow::onEmailChanged() { storeText("CompanyEmail", emailField->text()); }
void CompanySettingsWindow::onAddressChanged() { storeText("CompanyAddress", addressField->toPlainText()); }

// The explanation is set before the isLoading test, so quiet calls still update it. An index other
// than 0 or 1 does nothing.
void CompanySettingsWindow::onReceivablesModeChosen(int index)
{
    if (index == 0) {
        receivablesExplanationLabel->setText(uiText(kExplainReceivables));
        if (isLoading)
            return;
        // The switch and the two accounts are stored together, or neither is.
        const bool ok = Db::runWrite([] {
            Globals::writeCompanySetting(QStringLiteral("UseAccountsPayable"), true);
            // A result of 0 counts as failure: if the call with 5 gives 0, the one with 6 is not
            // made, and the throw abandons the whole group.
            if (App().findOrCreateReceivablePayable(5) == 0 || App().findOrCreateReceivablePayable(6) == 0)
                throw Db::AlreadyReported();
        });
        if (!ok) {
            // Runs this method again with index 1, but under isLoading, so that pass only resets
            // the text and does not store false.
            selectReceivablesModeQuietly(1);
            return;
        }
        // The writes above may have just created accounts, so the assistant's list is read again.
        if (isSetupAssistant)
            loadAccounts();
    } else if (index == 1) {
        receivablesExplanationLabel->setText(uiText(kExplainDirect));
        if (isLoading)
            return;
        if (!Globals::saveCompanySetting(QStringLiteral("UseAccountsPayable"), false)) {
            // After a failed save the buttons follow what is on file: a stored true selects button
            // 0, a stored false button 1.
            const bool stored =
                Globals::readCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool();
            selectReceivablesModeQuietly(stored ? 0 : 1);
        }
    }
}

// The link look while the mouse is over a link label, the plain look otherwise.
static void setLinkLook(QLabel* l, bool hover)
{
    l->setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // palette() and font() give the label's current values, so changing copies and setting them
    // back keeps its other colours and font attributes.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, hover ? QColor(0, 0, 255) : QColor(0, 0, 0));
    l->setPalette(pal);
    QFont f = l->font();
    f.setUnderline(hover);
    l->setFont(f);
}

void CompanySettingsWindow::onLinkEntered(QLabel* l) { setLinkLook(l, true); }
void CompanySettingsWindow::onLinkLeft(QLabel* l) { setLinkLook(l, false); }

bool CompanySettingsWindow::onReceivablesLinkClicked()
{
    UrlOpener::open(QUrl(receivableArticleUrl));
    UrlOpener::open(QUrl(payableArticleUrl));
    return false;
}

void CompanySettingsWindow::onPasswordClicked() { App().setCompanyPassword(); }
