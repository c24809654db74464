#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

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
    label(0, "StaticText6", QStringLiteral("Company Name:"), 209, 38, 143, 20, 12);
    label(0, "StaticText16", QStringLiteral("Tax ID Number:"), 571, 38, 143, 20, 12);
    EDcompanyname = field(0, "EDcompanyname", 209, 60, 221, 22);
    EDtaxid = field(0, "EDtaxid", 571, 60, 221, 22);
    label(0, "StaticText14", QStringLiteral("Legal Company Name:"), 209, 88, 143, 20, 12);
    label(0, "StaticText17", QStringLiteral("Email:"), 571, 88, 143, 20, 12);
    EDlglname = field(0, "EDlglname", 209, 110, 221, 22);
    EDemail = field(0, "EDemail", 571, 110, 221, 22);
    label(0, "StaticText15",
          QStringLiteral("Your Legal Company name is used on certain forms Quillmark can print up. An example could be "
                         "your Company Name is \"My Company\" and your legal company name is \"My Company, LLC.\""),
          212, 136, 542, 41, 11, Multi, grey128);
    label(0, "StaticText18", QStringLiteral("Full Address:"), 209, 180, 143, 20, 12);
    EDaddress = new QPlainTextEdit(page(0));
    EDaddress->setObjectName(QStringLiteral("EDaddress"));
    EDaddress->setTabChangesFocus(true);
    EDaddress->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    EDaddress->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(EDaddress, 209, 204, 316, 91, "T");
    label(0, "StaticText19", QStringLiteral("Address, City, State, Postal, Country, etc."), 216, 297, 316, 20, 12, 0,
          QColor(130, 130, 130));
    PushButton19 = new LocalizedPushButton(QStringLiteral("Set Company File Password..."), page(0));
    PushButton19->setObjectName(QStringLiteral("PushButton19"));
    PushButton19->setAutoDefault(false);
    place(PushButton19, 212, 338, 313, 20);

    m_arap = new QButtonGroup(this);
    m_arap->setExclusive(true);
    auto* use = makeMember<QRadioButton>(m_arap, "ARAPradio", 0, page(0),
                                         QStringLiteral("Use Accounts Receivable and Accounts Payable"));
    place(use, 209, 389, 365, 20);
    StaticText38 = label(0, "StaticText38",
                         QStringLiteral("Click Here for more information regarding Accounts Payable and Receivable"),
                         589, 395, 244, 33, 11, Multi | Centre);
    makeLink(StaticText38);
    auto* dont = makeMember<QRadioButton>(m_arap, "ARAPradio", 1, page(0),
                                          QStringLiteral("Do Not Use Accounts Receivable and Accounts Payable"));
    place(dont, 209, 410, 365, 20);
    dont->setChecked(true);
    ARAPEXP = label(0, "ARAPEXP", QString::fromUtf8(kExplainDirect), 212, 440, 629, 29, 11, Multi,
                    QColor(124, 124, 124));

    setTabOrder(EDcompanyname, EDlglname);
    setTabOrder(EDlglname, EDtaxid);
    setTabOrder(EDtaxid, EDemail);
    setTabOrder(EDemail, EDaddress);
    setTabOrder(EDaddress, PushButton19);
    setTabOrder(PushButton19, use);
    setTabOrder(use, dont);

    connect(EDcompanyname, &QLineEdit::textChanged, this, [this] { EDcompanyname_TextChange(); });
    connect(EDlglname, &QLineEdit::textChanged, this, [this] { EDlglname_TextChange(); });
    connect(EDtaxid, &QLineEdit::textChanged, this, [this] { EDtaxid_TextChange(); });
    connect(EDemail, &QLineEdit::textChanged, this, [this] { EDemail_TextChange(); });
    connect(EDaddress, &QPlainTextEdit::textChanged, this, [this] { EDaddress_TextChange(); });
    EDlglname->installEventFilter(this);
    connect(PushButton19, &QPushButton::clicked, this, [this] { PushButton19_Action(); });
    connect(m_arap, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            ARAPradio_Action(id);
    });
}

void CompanySettingsWindow::selectARAPQuietly(int index)
{
    const bool was = IsLoading;
    IsLoading = true;
    ARAPradio(index)->setChecked(true);
    ARAPradio_Action(index); // the explanation, also when the member was selected already
    IsLoading = was;
}

bool CompanySettingsWindow::storeText(const char* setting, const QString& text)
{
    if (IsLoading)
        return false;
    return Globals::SaveCompanySetting(QString::fromLatin1(setting), text);
}

void CompanySettingsWindow::EDcompanyname_TextChange()
{
    if (storeText("CompanyName", EDcompanyname->text()) && App().HASOPENEDMAINWIN)
        if (MainWindow* w = MainWindow::existing())
            w->updatecompanyname();
}

void CompanySettingsWindow::EDlglname_GotFocus()
{
    if (!EDlglname->text().isEmpty())
        return;
    EDlglname->setText(EDcompanyname->text());
    EDlglname->setCursorPosition(0);
    EDlglname->selectAll();
    // A click that gave the focus would put the caret down afterwards: select once more then.
    QPointer<SelectAllEditField> f(EDlglname);
    QTimer::singleShot(0, this, [f] {
        if (f && f->hasFocus())
            f->selectAll();
    });
}

void CompanySettingsWindow::EDlglname_TextChange() { storeText("LegalCompanyName", EDlglname->text()); }
void CompanySettingsWindow::EDtaxid_TextChange() { storeText("TaxID", EDtaxid->text()); }
void CompanySettingsWindow::EDemail_TextChange() { storeText("CompanyEmail", EDemail->text()); }
void CompanySettingsWindow::EDaddress_TextChange() { storeText("CompanyAddress", EDaddress->toPlainText()); }

void CompanySettingsWindow::ARAPradio_Action(int index)
{
    if (index == 0) {
        ARAPEXP->setText(L(kExplainReceivables));
        if (IsLoading)
            return;
        // The switch and the two accounts are stored together, or neither is.
        const bool ok = runGroup([] {
            Globals::WriteCompanySetting(QStringLiteral("UseAccountsPayable"), true);
            if (App().CheckForAndCreateAPAR(5) == 0 || App().CheckForAndCreateAPAR(6) == 0)
                throw AlreadyReported();
        });
        if (!ok) {
            selectARAPQuietly(1);
            return;
        }
        if (IsCreation)
            IRFloadaccounts();
    } else if (index == 1) {
        ARAPEXP->setText(L(kExplainDirect));
        if (IsLoading)
            return;
        if (!Globals::SaveCompanySetting(QStringLiteral("UseAccountsPayable"), false)) {
            const bool stored =
                Globals::GetCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool();
            selectARAPQuietly(stored ? 0 : 1);
        }
    }
}

// The link look while the mouse is over a link label, the plain look otherwise.
static void setLinkLook(QLabel* l, bool hover)
{
    l->setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, hover ? QColor(0, 0, 255) : QColor(0, 0, 0));
    l->setPalette(pal);
    QFont f = l->font();
    f.setUnderline(hover);
    l->setFont(f);
}

void CompanySettingsWindow::LinkLabel_MouseEnter(QLabel* l) { setLinkLook(l, true); }
void CompanySettingsWindow::LinkLabel_MouseExit(QLabel* l) { setLinkLook(l, false); }

bool CompanySettingsWindow::StaticText38_MouseDown()
{
    UrlOpener::open(QUrl(ReceivableArticleURL));
    UrlOpener::open(QUrl(PayableArticleURL));
    return false;
}

void CompanySettingsWindow::PushButton19_Action() { App().SetCompanyPassword(); }
