#include "people/PersonWindow.h"

#include "app/App.h"
#include "app/MenuBar.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedKeys.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "model/AccountInfo.h"
#include "model/Formatters.h"
#include "model/Globals.h"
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
constexpr int kSaveColumnCount = int(sizeof(kSaveColumns) / sizeof(kSaveColumns[0]));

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
constexpr int kNextPageHeadingBaseline = 20;
constexpr int kNextPageFirstRowBaseline = 36;
constexpr int kRowStep = 16;
constexpr int kBottomRoom = 30;

} // namespace

PersonWindow::PersonWindow(QWidget* parent) : QDialog(parent)
{
    Layout();
    CreateControls();
    AddMenuHandlers();
}

PersonWindow::~PersonWindow() = default;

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

void PersonWindow::Layout()
{
    setObjectName(QStringLiteral("PersonWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // a document window with a minimise button only: no close box, no maximise, fixed size
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Edit Person"));
    setModal(false);

    m_content = MenuBar::instance().createContentArea(this, QSize(709, 501));
    m_anchors = new AnchorLayout(m_content, QSize(709, 501));
}

void PersonWindow::placeOnPage(QWidget* control, int left, int top, int width, int height, const char* locks)
{
    m_anchors->place(control, left, top, width, height, QString::fromLatin1(locks));
}

void PersonWindow::CreateControls()
{
    TabPanel1 = new QTabWidget(m_content);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    TabPanel1->setFocusPolicy(Qt::NoFocus);
    QWidget* contact = new QWidget;
    QWidget* billing = new QWidget;
    QWidget* notes = new QWidget;
    QWidget* transactions = new QWidget;
    TabPanel1->addTab(contact, L("Contact"));
    TabPanel1->addTab(billing, L("Billing"));
    TabPanel1->addTab(notes, L("Notes"));
    TabPanel1->addTab(transactions, L("Transactions"));
    TabPanel1->setCurrentIndex(0);
    m_anchors->place(TabPanel1, 20, 14, 669, 435, QStringLiteral("LT"));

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
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setEditText(QString());
        placeOnPage(c, l, t, w, h, "LT");
        return c;
    };

    // ---- Contact ----
    StaticText1 = label(contact, "StaticText1", "First Name:", 78, 140, 134, 20, "LT");
    StaticText8 = label(contact, "StaticText8", "Email:", 88, 228, 124, 20, "LT");
    StaticText9 = label(contact, "StaticText9", "Address 1:", 88, 256, 124, 20, "LT");
    StaticText10 = label(contact, "StaticText10", "Address 2:", 88, 284, 124, 20, "LT");
    StaticText11 = label(contact, "StaticText11", "Work Phone:", 88, 379, 124, 20, "TR");
    StaticText12 = label(contact, "StaticText12", "Home Phone:", 88, 407, 124, 20, "TR");
    StaticText13 = label(contact, "StaticText13", "City:", 88, 312, 124, 20, "LT");
    StaticText14 = label(contact, "StaticText14", "State/Prov:", 360, 312, 82, 20, "LT");
    StaticText15 = label(contact, "StaticText15", "ZIP:", 88, 340, 124, 20, "LT");
    StaticText16 = label(contact, "StaticText16", "Fax:", 360, 407, 82, 20, "TR");
    StaticText17 = label(contact, "StaticText17", "Mobile:", 360, 379, 82, 20, "TR");

    PopupMenu1 = new QComboBox(contact);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addItems({QStringLiteral("Vendor"), QStringLiteral("Employee"), QStringLiteral("Customer"),
                          QStringLiteral("Other")});
    PopupMenu1->setCurrentIndex(0);
    placeOnPage(PopupMenu1, 218, 70, 261, 20, "LT");
    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });

    CombCompany = combo(contact, "CombCompany", 218, 108, 261, 20);
    clientfirstnamefield = field(contact, "clientfirstnamefield", 218, 140, 261, 20, "LTR");
    clientlastnamefield = field(contact, "clientlastnamefield", 218, 170, 261, 20, "LTR");
    titlefield = field(contact, "titlefield", 218, 200, 261, 20, "LTR");
    emailfield = field(contact, "emailfield", 218, 228, 261, 20, "LTR");
    addressonefield = field(contact, "addressonefield", 218, 256, 365, 20, "LTR");
    addresstwofield = field(contact, "addresstwofield", 218, 284, 365, 20, "LTR");
    cityfield = field(contact, "cityfield", 218, 312, 119, 20, "LT");
    statefield = field(contact, "statefield", 447, 312, 136, 20, "LTR");
    zipfield = field(contact, "zipfield", 218, 340, 119, 20, "LT");
    countryfield = field(contact, "countryfield", 447, 340, 136, 20, "LTR");
    workphonefield = field(contact, "workphonefield", 218, 379, 119, 20, "TR");
    homephonefield = field(contact, "homephonefield", 218, 407, 119, 20, "TR");
    mobilephonefield = field(contact, "mobilephonefield", 447, 379, 136, 20, "TR");
    faxfield = field(contact, "faxfield", 447, 407, 136, 20, "TR");
    StaticText69 = label(contact, "StaticText69", "Country:", 360, 340, 82, 20, "LT");
    StaticText21 = label(contact, "StaticText21", "Title:", 88, 200, 124, 20, "LT");
    LocalizedStaticText1 = label(contact, "LocalizedStaticText1", "Last Name:", 78, 170, 134, 20, "LT");
    StaticText18 = label(contact, "StaticText18", "Type:", 78, 70, 134, 20, "LT");
    StaticText22 = plainLabel(contact, "StaticText22", "Company", 111, 107, 100, 20);

    // ---- Notes ----
    notesfield = new QPlainTextEdit(notes);
    notesfield->setObjectName(QStringLiteral("notesfield"));
    notesfield->setTabChangesFocus(false);
    notesfield->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notesfield->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOnPage(notesfield, 37, 68, 635, 365, "LT");

    // ---- Billing ----
    StaticText19 = label(billing, "StaticText19", "Credit Card:", 78, 100, 134, 20, "LT");
    combcardtype = combo(billing, "combcardtype", 218, 70, 261, 20);
    cardnumberfield = field(billing, "cardnumberfield", 218, 100, 164, 20, "LTR");
    expfield = field(billing, "expfield", 218, 128, 56, 20, "LTR");
    securityfield = field(billing, "securityfield", 218, 156, 56, 20, "LTR");
    StaticText211 = label(billing, "StaticText211", "Security Code:", 88, 156, 124, 20, "LT");
    LocalizedStaticText2 = label(billing, "LocalizedStaticText2", "Expiration:", 78, 128, 134, 20, "LT");
    StaticText23 = plainLabel(billing, "StaticText23", "Card Type:", 111, 69, 100, 20);
    StaticText191 = label(billing, "StaticText191", "Other 1:", 78, 203, 134, 20, "LT");
    StaticText1911 = label(billing, "StaticText1911", "Other 2:", 78, 279, 134, 20, "LT");
    // The card number and the security code stay masked until the user asks to see them.
    cardnumberfield->setEchoMode(QLineEdit::Password);
    securityfield->setEchoMode(QLineEdit::Password);
    CHKShowCardData = new LocalizedCheckBox(QStringLiteral("Show"), billing);
    CHKShowCardData->setObjectName(QStringLiteral("CHKShowCardData"));
    CHKShowCardData->setChecked(false);
    placeOnPage(CHKShowCardData, 392, 100, 120, 20, "LT");
    connect(CHKShowCardData, &QCheckBox::toggled, this, [this] { CHKShowCardData_Action(); });

    // ---- Transactions ----
    ListBox1 = new AlternatingListBox(transactions);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->SetHeadings({QStringLiteral("Date"), QStringLiteral("Account From"), QStringLiteral("Account To"),
                           QStringLiteral("Amount")});
    ListBox1->setRootIsDecorated(false);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->setDragEnabled(false);
    ListBox1->header()->setSectionsMovable(false);
    ListBox1->header()->setSectionResizeMode(QHeaderView::Fixed);
    {
        // the two name columns share what the date and amount columns and a scroll bar leave
        const int chrome = ListBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * ListBox1->frameWidth() + 2;
        const int middle = (639 - 160 - chrome) / 2;
        ListBox1->setColumnWidth(0, 80);
        ListBox1->setColumnWidth(1, middle);
        ListBox1->setColumnWidth(2, middle);
        ListBox1->setColumnWidth(3, 80);
    }
    placeOnPage(ListBox1, 35, 55, 639, 379, "LT");
    ListBox1->Open = [this] { ListBox1_Open(); };
    connect(ListBox1, &QTreeWidget::itemDoubleClicked, this, [this] { ListBox1_DoubleClick(); });

    otheronefield = new QTextEdit(billing);
    otheronefield->setObjectName(QStringLiteral("otheronefield"));
    otheronefield->setTabChangesFocus(true);
    otheronefield->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    otheronefield->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOnPage(otheronefield, 218, 203, 365, 65, "LTR");
    othertwofield = new QTextEdit(billing);
    othertwofield->setObjectName(QStringLiteral("othertwofield"));
    othertwofield->setTabChangesFocus(true);
    othertwofield->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    othertwofield->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOnPage(othertwofield, 218, 279, 365, 65, "LTR");

    // ---- the window's own ----
    PushButton1 = new LocalizedPushButton(QStringLiteral("OK"), m_content);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setDefault(true);
    m_anchors->place(PushButton1, 609, 461, 80, 20, QStringLiteral("LT"));
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    PushButton2 = new LocalizedPushButton(QStringLiteral("Cancel"), m_content);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    m_anchors->place(PushButton2, 517, 461, 80, 20, QStringLiteral("LT"));
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    // The explanation of the chosen type, shown under the pages beside the buttons.
    StaticText2 = new QLabel(QStringLiteral("Untitled"), m_content);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setWordWrap(true);
    StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    {
        QFont f = StaticText2->font();
        f.setPixelSize(11); // two lines fit the label's designed height
        StaticText2->setFont(f);
        QPalette pal = StaticText2->palette();
        pal.setColor(QPalette::WindowText, QColor(125, 125, 125));
        StaticText2->setPalette(pal);
    }
    m_anchors->place(StaticText2, 20, 455, 480, 32, QStringLiteral("LTR"));
    StaticText2->setText(typeExplanation(0));
}

void PersonWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The pages of the tab panel have their place only once the panel is shown: place the
    // controls on them again from their window coordinates.
    m_anchors->apply();
}

void PersonWindow::AddMenuHandlers()
{
    // FilePrint reaches the window through handleMenuCommand while it is in front.
}

bool PersonWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrint"), Qt::CaseInsensitive) == 0) {
        _FilePrint_Action();
        return true;
    }
    return false;
}

void PersonWindow::enableMenuItems() { MenuCommands::enable(QStringLiteral("FilePrint")); }

bool PersonWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return QDialog::event(e);
}

void PersonWindow::keyPressEvent(QKeyEvent* e)
{
    const QString key = localizedKeyText(e);
    if (!key.isEmpty() && Event_KeyDown(key)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool PersonWindow::Event_KeyDown(const QString& key)
{
    if (key == QString(QChar(27))) {
        close();
        return true;
    }
    return false;
}

void PersonWindow::Event_Activate() { irfloadtransactions(); }

void PersonWindow::PopupMenu1_Change()
{
    const int index = PopupMenu1->currentIndex();
    if (index >= 0)
        StaticText2->setText(typeExplanation(index));
}

void PersonWindow::CHKShowCardData_Action()
{
    const QLineEdit::EchoMode mode = CHKShowCardData->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    cardnumberfield->setEchoMode(mode);
    securityfield->setEchoMode(mode);
}

void PersonWindow::PushButton2_Action() { close(); }

void PersonWindow::setComboText(QComboBox* combo, const QString& text)
{
    // Filling the list may have picked its first row: the box shows the text it was given.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void PersonWindow::loadblankperson()
{
    PopupMenu1->setCurrentIndex(0);
    const QString kept = CombCompany->currentText();
    Globals::GetCompaniesList(CombCompany);
    setComboText(CombCompany, kept);
}

void PersonWindow::loadinperson()
{
    if (mypersonid == -1)
        return;
    try {
        SQLite::Statement q(Db::conn(), "SELECT * FROM People WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(mypersonid));
        if (!q.executeStep())
            return;
        auto text = [&q](const char* column) { return Db::readText(q.getColumn(column)); };
        clientfirstnamefield->setText(text("FirstName"));
        clientlastnamefield->setText(text("LastName"));
        const qint64 type = q.getColumn("Type").getInt64();
        PopupMenu1->setCurrentIndex(type >= 0 && type <= 3 ? int(type) : 0);
        Globals::GetCompaniesList(CombCompany);
        setComboText(CombCompany, text("Company"));
        notesfield->setPlainText(text("Notes"));
        titlefield->setText(text("Title"));
        emailfield->setText(text("Email"));
        addressonefield->setText(text("Address1"));
        addresstwofield->setText(text("Address2"));
        cityfield->setText(text("City"));
        statefield->setText(text("State"));
        zipfield->setText(text("Zip"));
        countryfield->setText(text("Country"));
        workphonefield->setText(text("Phone1"));
        homephonefield->setText(text("Phone2"));
        mobilephonefield->setText(text("Mobile"));
        faxfield->setText(text("Fax"));
        cardnumberfield->setText(text("CreditCard"));
        expfield->setText(text("CreditCardExpire"));
        securityfield->setText(text("CreditCardSecurityCode"));
        Globals::GetCardTypeList(combcardtype);
        setComboText(combcardtype, text("CreditCardType"));
        otheronefield->setPlainText(text("Other1"));
        othertwofield->setPlainText(text("Other2"));
    } catch (const SQLite::Exception& e) {
        App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }
}

bool PersonWindow::PushButton1_Action()
{
    if (clientfirstnamefield->text().isEmpty() && clientlastnamefield->text().isEmpty() &&
        CombCompany->currentText().isEmpty()) {
        prompter().msgBox(L("Please enter a first name, last name, or company name for this Person."), QString(),
                          this);
        return false;
    }
    const QString company = CombCompany->currentText();
    if (company.isEmpty() || company == QLatin1String("-"))
        setComboText(CombCompany, L("None"));
    return DoSave();
}

bool PersonWindow::DoSave()
{
    const QStringList values = {
        CombCompany->currentText(),
        clientfirstnamefield->text(),
        clientlastnamefield->text(),
        titlefield->text(),
        emailfield->text(),
        addressonefield->text(),
        addresstwofield->text(),
        cityfield->text(),
        statefield->text(),
        zipfield->text(),
        countryfield->text(),
        workphonefield->text(),
        homephonefield->text(),
        mobilephonefield->text(),
        faxfield->text(),
        notesfield->toPlainText(),
        cardnumberfield->text(),
        expfield->text(),
        combcardtype->currentText(),
        securityfield->text(),
        otheronefield->toPlainText(),
        othertwofield->toPlainText(),
    };
    const qint64 type = qMax(0, PopupMenu1->currentIndex());

    qint64 savedID = mypersonid;
    const bool ok = Db::runWrite([&] {
        SQLite::Database& db = Db::conn();
        auto bindAll = [&](SQLite::Statement& st) {
            st.bind(1, static_cast<int64_t>(type));
            for (int i = 0; i < values.size(); ++i)
                Db::bindText(st, i + 2, values.at(i));
        };
        if (mypersonid != -1) {
            SQLite::Statement update(db, updateSql());
            bindAll(update);
            update.bind(kSaveColumnCount + 1, static_cast<int64_t>(mypersonid));
            if (update.exec() > 0)
                return;
            // The row was deleted while the editor was open: what was typed is stored as a
            // new person rather than lost.
        }
        SQLite::Statement insert(db, insertSql());
        bindAll(insert);
        insert.exec();
        savedID = db.getLastInsertRowid();
    });
    if (!ok)
        return false;
    mypersonid = savedID;

    const PeopleWindows::ListHooks& hooks = PeopleWindows::listHooks();
    if (IsFromCompanySetup) {
        if (hooks.reloadCompanySettingsPeople)
            hooks.reloadCompanySettingsPeople();
    } else if (hooks.reloadMainWindowPeople) {
        hooks.reloadMainWindowPeople();
    }
    close();
    return true;
}

void PersonWindow::ListBox1_Open()
{
    ListBox1->opensequence();
    if (ListBox1->datearray.size() >= 4) {
        ListBox1->datearray[0] = true;
        ListBox1->numberarray[3] = true;
    }
    if (QTreeWidgetItem* heading = ListBox1->headerItem()) {
        heading->setTextAlignment(0, Qt::AlignCenter);
        heading->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void PersonWindow::irfloadtransactions()
{
    if (mypersonid == -1)
        return;
    ListBox1->DeleteAllRows();
    try {
        const std::string sql =
            "SELECT " + App().TransactionFieldsWithoutImage.toStdString() + " FROM Transactions WHERE Payee = ?";
        SQLite::Statement q(Db::conn(), sql);
        q.bind(1, static_cast<int64_t>(mypersonid));
        QHash<qint64, QString> names; // account names for the length of this load
        auto nameOf = [&names](qint64 accountID) {
            auto it = names.constFind(accountID);
            if (it != names.cend())
                return it.value();
            const QString name = AccountInfo(accountID).GetMyName();
            names.insert(accountID, name);
            return name;
        };
        while (q.executeStep()) {
            const QDateTime date = Db::readDate(q.getColumn("DateCreated"));
            if (!date.isValid())
                continue;
            const double amount = CurrencyRates::recordtotalincurrency(&q, QString());
            const int row = ListBox1->AddRow({ValueText::formatDate(date), nameOf(q.getColumn("AccountFrom").getInt64()),
                                              nameOf(q.getColumn("AccountTo").getInt64()),
                                              Formatters::formatMoney(ValueText::formatAmount(amount))});
            ListBox1->SetCellTag(row, 0, QVariant::fromValue<qint64>(q.getColumn("ID").getInt64()));
            if (QTreeWidgetItem* item = ListBox1->Row(row)) {
                item->setTextAlignment(0, Qt::AlignCenter);
                item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
    } catch (const SQLite::Exception&) {
        // a failed read leaves the list empty
        ListBox1->DeleteAllRows();
    }
}

void PersonWindow::ListBox1_DoubleClick()
{
    const int row = ListBox1->ListIndex();
    if (row < 0)
        return;
    Globals::EditTransaction(ListBox1->CellTag(row, 0), -1);
}

bool PersonWindow::_FilePrint_Action()
{
    if (ListBox1->ListCount() == 0) {
        prompter().msgBox(L("There are not transactions for this Person."), QString(), this);
        return true;
    }
    const QStringList headings = {L("Date"), L("Account From"), L("Account To"), L("Amount")};
    if (!App().GlobalPageSetup)
        App().GlobalPageSetup = std::make_unique<QPrinter>();
    QPrinter& printer = *App().GlobalPageSetup;
    if (!prompter().printDialog(printer, this))
        return false;

    QPainter g;
    if (!g.begin(&printer)) {
        prompter().msgBox(L("The document could not be printed."), QString(), this);
        return false;
    }
    // Draw in points whatever the printer's resolution.
    const double scale = printer.resolution() / 72.0;
    g.scale(scale, scale);
    const QRectF surface = printer.pageRect(QPrinter::Point);
    const double W = surface.width();
    const double pageHeight = surface.height();
    const int C = 100 + int((W - 190) / 2);

    auto setSize = [&g](int size) {
        QFont f = g.font();
        f.setPixelSize(size); // one unit is one point here
        g.setFont(f);
    };
    auto textWidth = [&g](const QString& text) {
        return int(QFontMetricsF(g.font(), g.device()).horizontalAdvance(text)); // fraction dropped
    };
    const QColor initialColor = g.pen().color();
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
        setSize(10);
        g.setPen(Qt::black);
    };

    // title, first page only
    setSize(12);
    g.setPen(initialColor);
    const QString title = PayeeInfo::GetNameFrom(clientfirstnamefield->text(), clientlastnamefield->text(),
                                                 CombCompany->currentText()) +
                          QStringLiteral(" ") + L("Transactions");
    g.drawText(QPointF(W / 2 - textWidth(title) / 2, kTitleBaseline), title);
    drawHeadings(kHeadingBaseline);

    double y = kFirstRowBaseline;
    bool pageFull = false;
    const int rows = ListBox1->ListCount();
    for (int r = 0; r < rows; ++r) {
        // A new page only when a row is left for it: a list that exactly fills a page prints
        // no empty page after it.
        if (pageFull) {
            printer.newPage();
            drawHeadings(kNextPageHeadingBaseline);
            y = kNextPageFirstRowBaseline;
        }
        drawRow({ListBox1->Cell(r, 0), ListBox1->Cell(r, 1), ListBox1->Cell(r, 2), ListBox1->Cell(r, 3)}, y);
        y += kRowStep;
        pageFull = pageHeight <= y + kBottomRoom;
    }
    g.end();
    return false;
}
