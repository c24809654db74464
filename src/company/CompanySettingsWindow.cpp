#include "company/CompanySettingsWindow.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "controls/GraphicsExtras.h"
#include "controls/LocalizedBevelButton.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/LocalizedText.h"
#include "controls/ContextMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/InterfacePictures.h"
#include "mainwindow/AccountTreeList.h"
#include "mainwindow/MainWindow.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/AccountInfo.h"
#include "model/ValueText.h"
#include "model/CurrencyRates.h"
#include "model/FiscalDates.h"
#include "model/PayeeInfo.h"
#include "company/FiscalYearProgressDialog.h"
#include "people/PeopleWindows.h"
#include "platform/AnchorLayout.h"
#include "platform/Beeper.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"

#include <QSet>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

namespace {

QPointer<CompanySettingsWindow> g_instance;
// The window whose refreshers are installed (a closed window waiting to be deleted may
// outlive the opening of the next one).
const CompanySettingsWindow* g_refresherOwner = nullptr;

QString L(const char* text) { return LocalizedText::lookup(QString::fromUtf8(text)); }

enum LabelOption { Bold = 1, Centre = 2, Right = 4, Multi = 8, Localized = 16 };

// Design sizes are given in points of a 12-point system font: the program's own font stands
// for 12 points, and other sizes keep their distance from it.
QFont sizedFont(const QFont& base, int designSize)
{
    QFont f(base);
    if (designSize > 0 && designSize != 12)
        f.setPointSizeF(std::max(6.0, base.pointSizeF() + (designSize - 12)));
    return f;
}

// The pictures of the page list and the welcome banner, loaded once.
QPixmap companyPicture(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QPixmap p;
        if (name.startsWith(QLatin1String("Brackenwell")))
            p = InterfacePictures::pixmap(name);
        else
            p.load(QStringLiteral(":/images/company/") + name + QStringLiteral(".png"));
        it = cache.insert(name, p);
    }
    return *it;
}

// The page of a page-list tag (-1: none of the eleven).
int pageOfTag(const QString& tag)
{
    static const QStringList tags{QStringLiteral("company"),      QStringLiteral("calendar"),
                                  QStringLiteral("welcome"),      QStringLiteral("checks"),
                                  QStringLiteral("intro"),        QStringLiteral("accounts"),
                                  QStringLiteral("people"),       QStringLiteral("transactions"),
                                  QStringLiteral("tutorial"),     QStringLiteral("brackenwell"),
                                  QStringLiteral("currencies")};
    return int(tags.indexOf(tag.toLower()));
}

struct PageRow {
    const char* caption;
    const char* tag;
    const char* icon;
};
const PageRow kAssistantRows[] = {
    {"Welcome", "welcome", "A1INFO"},           {"Company", "company", "A1COMPANYSETTINGS"},
    {"Dates", "calendar", "A1DATES"},           {"Setup Intro", "intro", "A1INFO"},
    {"Accounts", "accounts", "A1accounts"},     {"People", "people", "A1personother"},
    {"Transactions", "transactions", "A1transaction"}, {"Tutorial", "tutorial", "A1INFO"},
};
const PageRow kEditorRows[] = {
    {"Company Information", "company", "I8MyInfo"}, {"Dates", "calendar", "I8Calendars"},
    {"Currencies", "currencies", "I8Currencies"},   {"Checks", "checks", "Cheque"},
    {"Brackenwell Syncing", "brackenwell", "Brackenwell32"},
};

QString iconOfTag(const QString& tag, bool assistant)
{
    if (assistant) {
        for (const PageRow& r : kAssistantRows)
            if (tag.compare(QLatin1String(r.tag), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(r.icon);
    } else {
        for (const PageRow& r : kEditorRows)
            if (tag.compare(QLatin1String(r.tag), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(r.icon);
    }
    return {};
}

// A stored number read as a whole number; -1 when it is none (NaN, infinite, out of range).
qint64 wholeNumber(const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < -1e15 || d > 1e15)
        return -1;
    return qint64(d);
}

// A failure inside a write group that was shown to the user already.
struct AlreadyReported : std::runtime_error {
    AlreadyReported() : std::runtime_error("already reported") {}
};

// One group of writes; a failure is shown once (not again when a helper inside showed it).
bool runGroup(const std::function<void()>& body)
{
    bool reported = false;
    int code = -1;
    QString message;
    const bool ok = Db::runWrite(
        [&] {
            try {
                body();
            } catch (const AlreadyReported&) {
                reported = true;
                throw;
            } catch (const SQLite::Exception& e) {
                code = e.getErrorCode();
                message = QString::fromUtf8(e.what());
                throw;
            }
        },
        false);
    if (!ok && !reported) {
        if (message.isEmpty())
            App().DisplayDatabaseError(false);
        else
            App().DisplayDatabaseError(false, code, message);
    }
    return ok;
}

// The drawing of the page list: the window paints each row's background and text.
class PageListDelegate : public AlternatingListDelegate {
public:
    PageListDelegate(AlternatingListBox* list, CompanySettingsWindow* owner)
        : AlternatingListDelegate(list), m_list(list), m_owner(owner)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect cell = option.rect;
        painter->save();
        painter->setClipRect(cell);
        painter->translate(cell.topLeft());
        const bool handled = m_list->Event_CellBackgroundPaint(*painter, cell.width(), cell.height(), index.row(),
                                                               index.column());
        painter->restore();
        if (!handled) {
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            opt.text.clear();
            opt.state &= ~QStyle::State_Selected;
            m_list->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_list);
        }
        painter->save();
        painter->setClipRect(cell);
        painter->translate(cell.topLeft());
        painter->setFont(option.font);
        m_owner->ListBox8_CellTextPaint(*painter, cell.width(), cell.height(), index.row(), index.column());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = AlternatingListDelegate::sizeHint(option, index);
        const int h = m_list->property("RowHeight").toInt();
        if (h > 0)
            s.setHeight(h);
        return s;
    }

private:
    AlternatingListBox* m_list;
    CompanySettingsWindow* m_owner;
};

// Rows of a fixed height for the other lists of the window.
class FixedRowDelegate : public AlternatingListDelegate {
public:
    FixedRowDelegate(AlternatingListBox* list, int height) : AlternatingListDelegate(list), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = AlternatingListDelegate::sizeHint(option, index);
        s.setHeight(m_height);
        return s;
    }

private:
    int m_height;
};

// The welcome banner.
class BannerCanvas : public QWidget {
public:
    explicit BannerCanvas(CompanySettingsWindow* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        m_owner->Canvas1_Paint(g, width(), height());
    }

private:
    CompanySettingsWindow* m_owner;
};

const char* kExplainReceivables =
    "When entering a new Transaction, such as a payment from a Customer, you will first enter the item into Accounts "
    "Receivable, and then later verify the payment as received to process the item into the correct account.";
const char* kExplainDirect = "When entering a new Transaction, you simply enter the transaction directly to the correct account.";

} // namespace

QString CompanySettingsWindow::ReceivableArticleURL = QStringLiteral("https://en.wikipedia.org/wiki/Accounts_receivable");
QString CompanySettingsWindow::PayableArticleURL = QStringLiteral("https://en.wikipedia.org/wiki/Accounts_payable");
QString CompanySettingsWindow::DoubleEntryArticleURL =
    QStringLiteral("https://en.wikipedia.org/wiki/Double-entry_bookkeeping");
QString CompanySettingsWindow::BeginnersTutorialURL = QStringLiteral("https://www.quillmark.example/help/beginners-tutorial");

// ---- the one instance ----------------------------------------------------------------------

CompanySettingsWindow* CompanySettingsWindow::instance()
{
    if (!g_instance)
        g_instance = new CompanySettingsWindow;
    return g_instance;
}

CompanySettingsWindow* CompanySettingsWindow::existing() { return g_instance; }

void CompanySettingsWindow::OpenSettingsEditor(int row)
{
    CompanySettingsWindow* w = instance();
    // The running assistant stays the assistant: it is only brought forward.
    if (w->IsCreation && !w->IsFinished && w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    w->IsCreation = false;
    w->DoCreationSetup();
    w->show();
    w->raise();
    w->activateWindow();
    if (row > 0 && row < w->ListBox8->ListCount())
        w->ListBox8->SetListIndex(row);
}

bool CompanySettingsWindow::RunSetupAssistant()
{
    CompanySettingsWindow* w = instance();
    if (w->isVisible()) {
        // A settings editor left open from the company file before: it belongs to that file.
        w->close();
        w = instance();
    }
    w->IsCreation = true;
    return w->ShowModal();
}

CompanySettingsWindow::CompanySettingsWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    Layout();
    CreateControls();
    installRefreshers();
}

CompanySettingsWindow::~CompanySettingsWindow()
{
    if (g_instance == this)
        g_instance = nullptr;
    // The refreshers act on the open window only: nothing is left pointing here.
    if (g_refresherOwner == this) {
        AccountWindow::reloadCompanySettingsAccounts = nullptr;
        PeopleWindows::listHooks().reloadCompanySettingsPeople = nullptr;
        g_refresherOwner = nullptr;
    }
}

void CompanySettingsWindow::installRefreshers()
{
    g_refresherOwner = this;
    QPointer<CompanySettingsWindow> self(this);
    AccountWindow::reloadCompanySettingsAccounts = [self] {
        if (self)
            self->IRFloadaccounts();
    };
    PeopleWindows::listHooks().reloadCompanySettingsPeople = [self] {
        if (self)
            self->IRFloadPeople();
    };
}

// ---- construction ----------------------------------------------------------------------------

void CompanySettingsWindow::Layout()
{
    setObjectName(QStringLiteral("CompanySettingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Company Settings"));
    setModal(false);

    m_content = MenuBar::instance().createContentArea(this, QSize(858, 574));
    m_layout = new AnchorLayout(m_content, QSize(858, 574));
}

void CompanySettingsWindow::place(QWidget* control, int left, int top, int width, int height, const char* locks)
{
    m_layout->place(control, left, top, width, height, QString::fromLatin1(locks));
}

QWidget* CompanySettingsWindow::page(int index) const { return m_pages.value(index); }

QLabel* CompanySettingsWindow::label(int pageIndex, const char* name, const QString& text, int left, int top, int width,
                                  int height, int size, int options, const QColor& color)
{
    QWidget* parent = pageIndex >= 0 ? page(pageIndex) : m_content;
    QLabel* l = (options & Localized) ? new LocalizedStaticText(text, parent) : new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setFont(sizedFont(l->font(), size));
    if (options & Bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    Qt::Alignment h = (options & Centre) ? Qt::AlignHCenter : (options & Right) ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(h | ((options & Multi) ? Qt::AlignTop : Qt::AlignVCenter));
    l->setWordWrap(options & Multi);
    if (options & Multi) {
        // A long text keeps to its designed box: its font shrinks until the text fits (worked
        // out once per label, the texts and boxes being fixed).
        static QHash<QString, qreal> fitted;
        QFont f = l->font();
        const QString key = QLatin1String(name) + QLatin1Char('/') + QString::number(f.pointSizeF());
        auto it = fitted.constFind(key);
        if (it == fitted.constEnd()) {
            const int flags = Qt::TextWordWrap | int(l->alignment());
            while (f.pointSizeF() > 6 &&
                   QFontMetrics(f).boundingRect(QRect(0, 0, width, 100000), flags, text).height() > height)
                f.setPointSizeF(f.pointSizeF() - 0.5);
            it = fitted.insert(key, f.pointSizeF());
        }
        f.setPointSizeF(*it);
        l->setFont(f);
    }
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    place(l, left, top, width, height);
    return l;
}

QPushButton* CompanySettingsWindow::button(int pageIndex, const char* name, const QString& caption, int left, int top,
                                        int width, int height, int size)
{
    auto* b = new QPushButton(caption, page(pageIndex));
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setFont(sizedFont(b->font(), size));
    place(b, left, top, width, height);
    return b;
}

SelectAllEditField* CompanySettingsWindow::field(int pageIndex, const char* name, int left, int top, int width,
                                              int height)
{
    auto* f = new SelectAllEditField(page(pageIndex));
    f->setObjectName(QLatin1String(name));
    place(f, left, top, width, height);
    return f;
}

void CompanySettingsWindow::makeLink(QLabel* l)
{
    l->setAttribute(Qt::WA_Hover);
    l->installEventFilter(this);
}

namespace {
// A member of a radio-button set: named after the set, told apart by its index.
template <typename Button>
Button* makeMember(QButtonGroup* group, const char* set, int index, QWidget* parent, const QString& caption)
{
    auto* b = new Button(caption, parent);
    b->setObjectName(QLatin1String(set));
    b->setProperty("index", index);
    b->setAutoExclusive(false);
    group->addButton(b, index);
    return b;
}
} // namespace

void CompanySettingsWindow::CreateControls()
{
    createFrame();
    createCompanyPages();
    createAssistantPages();
    createDataPages();
    createChecksPage();
    createSyncPage();
    createCurrenciesPage();
}

void CompanySettingsWindow::createFrame()
{
    ListBox8 = new AlternatingListBox(m_content);
    ListBox8->setObjectName(QStringLiteral("ListBox8"));
    ListBox8->SetColumnCount(1);
    ListBox8->setHeaderHidden(true);
    ListBox8->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox8->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox8->setRootIsDecorated(false);
    ListBox8->setIndentation(0);
    ListBox8->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListBox8->setProperty("RowHeight", 48);
    ListBox8->setItemDelegate(new PageListDelegate(ListBox8, this));
    ListBox8->CellBackgroundPaint = [this](QPainter& g, int w, int h, qint64 row, qint64 column) {
        return ListBox8_CellBackgroundPaint(g, w, h, int(row), int(column));
    };
    place(ListBox8, 0, 0, 186, 574, "LTB");
    connect(ListBox8, &QTreeWidget::itemSelectionChanged, this, [this] { ListBox8_Change(); });

    PagePanel1 = new QStackedWidget(m_content);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    for (int i = 0; i <= 10; ++i) {
        auto* p = new QWidget(PagePanel1);
        p->setObjectName(QStringLiteral("Page%1").arg(i));
        PagePanel1->addWidget(p);
        m_pages.append(p);
    }
    PagePanel1->setCurrentIndex(0);
    place(PagePanel1, 186, 0, 672, 506, "TR");

    PushButton1 = new LocalizedPushButton(QStringLiteral("Next"), m_content);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    place(PushButton1, 758, 534, 80, 20, "TR");
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    PushButton2 = new LocalizedPushButton(QStringLiteral("Previous"), m_content);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setAutoDefault(false);
    place(PushButton2, 666, 534, 80, 20, "TR");
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    PushButton3 = new QPushButton(QStringLiteral("Leave Setup Assistant"), m_content);
    PushButton3->setObjectName(QStringLiteral("PushButton3"));
    PushButton3->setAutoDefault(false);
    place(PushButton3, 198, 534, 162, 20, "TR");
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });

    Separator1 = new QFrame(m_content);
    Separator1->setObjectName(QStringLiteral("Separator1"));
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    place(Separator1, 195, 518, 644, 4, "TR");

    ContCheck = new ContextMenu(this);
    ContCheck->setObjectName(QStringLiteral("ContCheck"));
    TCPSocket1 = new QNetworkAccessManager(this);
    TCPSocket1->setObjectName(QStringLiteral("TCPSocket1"));
    ContCheck->Action = [this](const QString& text, const QString&) { ContCheck_Action(text); };

    // Beyond the right edge: never seen, but they hold two sync settings.
    m_dcMode = new QButtonGroup(this);
    m_dcMode->setExclusive(true);
    auto* dc1 = makeMember<LocalizedRadioButton>(m_dcMode, "BRACKDCmode", 1, m_content,
                                                 QStringLiteral("As Accounts Receivable Items  (Not Yet Implemented)"));
    dc1->setFont(sizedFont(dc1->font(), 11));
    dc1->setEnabled(false);
    place(dc1, 1001, 785, 314, 20);
    dc1->hide();
    CHBRKconvertDCwhenpaid = new LocalizedCheckBox(QStringLiteral("Convert when paid in Brackenwell"), m_content);
    CHBRKconvertDCwhenpaid->setObjectName(QStringLiteral("CHBRKconvertDCwhenpaid"));
    CHBRKconvertDCwhenpaid->setFont(sizedFont(CHBRKconvertDCwhenpaid->font(), 11));
    CHBRKconvertDCwhenpaid->setEnabled(false);
    place(CHBRKconvertDCwhenpaid, 1022, 805, 293, 20);
    CHBRKconvertDCwhenpaid->hide();
    auto* dc0 = makeMember<LocalizedRadioButton>(m_dcMode, "BRACKDCmode", 0, m_content,
                                                 QStringLiteral("As Transactions once paid in Brackenwell"));
    dc0->setFont(sizedFont(dc0->font(), 11));
    dc0->setEnabled(false);
    dc0->setChecked(true);
    place(dc0, 1001, 731, 314, 20);
    connect(m_dcMode, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !IsLoading && !Globals::SaveCompanySetting(QStringLiteral("BRKSYNCdcmode"), qint64(id))) {
            IsLoading = true;
            const qint64 stored =
                wholeNumber(Globals::GetCompanySetting(QStringLiteral("BRKSYNCdcmode"), QStringLiteral("number"), 11));
            if (stored == 0 || stored == 1)
                BRACKDCmode(int(stored))->setChecked(true);
            IsLoading = false;
        }
    });
    connect(CHBRKconvertDCwhenpaid, &QCheckBox::toggled, this, [this](bool on) {
        if (!IsLoading)
            Globals::SaveCompanySetting(QStringLiteral("BRKSYNCdoconvertdebts"), on);
    });

    setTabOrder(ListBox8, PagePanel1);
    setTabOrder(PagePanel1, PushButton1);
    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, PushButton3);
}

void CompanySettingsWindow::createCompanyPages()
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

    // Dates page.
    label(1, "StaticText34", QStringLiteral("Dates"), 206, 22, 629, 20, 14, Bold | Centre);
    label(1, "StaticText35",
          QStringLiteral("These dates are used by Quillmark to generate several totals and reports.\r\nThese dates "
                         "can be modified in the future by editing your Company Settings."),
          206, 62, 629, 48, 12, Multi | Centre);
    label(1, "StaticText1", QStringLiteral("Fiscal Year Start Month:"), 206, 174, 193, 20, 12, Right);
    PopFYStart = new LocalizedPopupMenu(page(1));
    PopFYStart->setObjectName(QStringLiteral("PopFYStart"));
    place(PopFYStart, 408, 175, 166, 20);
    label(1, "StaticText36",
          QStringLiteral("The Fiscal Year Start Month is the first month of your business's fiscal year. Your fiscal "
                         "quarters will be calculated based on the month entered here."),
          407, 200, 312, 53, 11, Multi);
    label(1, "StaticText13", QStringLiteral("Tax Year Start Month:"), 206, 284, 193, 20, 12, Right);
    PopTYstart = new LocalizedPopupMenu(page(1));
    PopTYstart->setObjectName(QStringLiteral("PopTYstart"));
    place(PopTYstart, 408, 285, 166, 20);
    label(1, "StaticText37",
          QStringLiteral("The Tax Year Start Month usually matches the Fiscal Year Start Month, and is used when "
                         "generating reports specifically for tax purposes."),
          407, 313, 312, 40, 11, Multi);
    setTabOrder(PopFYStart, PopTYstart);
    PopFYStart->Change = [this] { PopFYStart_Change(); };
    PopTYstart->Change = [this] { PopTYstart_Change(); };
}

void CompanySettingsWindow::createAssistantPages()
{
    // Welcome page.
    Canvas1 = new BannerCanvas(this, page(2));
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    place(Canvas1, 186, 24, 672, 180);
    label(2, "StaticText58", QStringLiteral("Welcome to Quillmark! "), 241, 228, 573, 20, 14, Bold);
    StaticText5 = label(2, "StaticText5",
                        QStringLiteral("Quillmark is a professional accounting package that mixes ease of use and a "
                                       "streamlined interface with double-entry accounting features found in larger "
                                       "accounting packages."),
                        241, 254, 558, 135, 12, Multi);

    // Introduction page.
    label(4, "StaticText8", QStringLiteral("Setup Assistant Intro"), 209, 23, 629, 20, 14, Bold | Centre | Localized);
    label(4, "StaticText47",
          QStringLiteral(
              "This setup assistant will help you create a new Quillmark company file. If you'd like to simply browse "
              "the program, you can leave this assistant at any time by pushing the Leave Setup Assistant button "
              "below.\r\n\r\nYou can import your data using several methods, including Delimited Text, IIF files, "
              "Brackenwell Import, Apple Address Book import, and more. Quillmark also gives you tools to help you "
              "easily enter historical data for use in charts and periodic totals.\r\n\r\nDepending on the accounting "
              "system you used before, you will be able to import some if not all of your data. Some popular "
              "accounting solutions, however, do not allow you to export all of your data, which can make it "
              "difficult to migrate to a new solution. Quickbooks\u00AE for Mac, for example, does not allow you to "
              "export information regarding your transactions or your split transactions without purchasing third "
              "party solutions to export the data to a file or database.\r\n\r\nThis setup assistant will help you "
              "import and create your Accounts, People, and Transactions and get you to the point where you can "
              "begin using Quillmark to track your businesses income, expenses, and balances."),
          209, 79, 629, 276, 12, Multi | Localized);
    PushButton18 = button(4, "PushButton18", QStringLiteral("Generate Sample Data..."), 209, 390, 211, 20);
    connect(PushButton18, &QPushButton::clicked, this, [this] { PushButton18_Action(); });
    label(4, "StaticText59",
          QStringLiteral("If you'd like to simply browse the program, you can have Quillmark generate some random "
                         "Sample Data for you. This will exit the setup assistant and create some Accounts and "
                         "Transactions you can then view using the many tools in Quillmark."),
          209, 422, 385, 53, 11, Multi | Localized);

    // Tutorial page.
    label(8, "StaticText12", QStringLiteral("Tutorial"), 209, 22, 629, 20, 14, Bold | Centre);
    label(8, "StaticText41", QStringLiteral("Double Entry Book-Keeping"), 209, 60, 387, 20, 12, Bold);
    label(8, "StaticText39",
          QStringLiteral(
              "Now that you're done with the initial setup of your company, you can learn how to actually use "
              "Quillmark. The first step is understanding double-entry bookkeeping, an accounting method used by "
              "nearly all comprehensive accounting programs. Double-entry bookkeeping is where a transaction goes "
              "from one account to another. Every transaction would be considered a \"transfer\" of funds from one "
              "account to another. This is quite easy to understand when entering transactions between bank "
              "accounts with running balances, but can sometimes become confusing when expense and income accounts "
              "are introduced into the system. An income account, for example \"Software Sales,\" is similar to a "
              "limitless bank account with no running balance. When your company makes a sale, you create a "
              "transaction from \"Software Sales\" into your bank account. Income and expense accounts are similar "
              "to \"categories\" in banking and checkbook applications, but instead they are their own accounts that "
              "can be viewed and reported on.\r\n\r\nAnother example is when you make a payment for your telephone "
              "bill. You would make a payment from your bank account to the expense account \"Telephone,\" which "
              "would deduct the amount paid from your bank account and then be shown in the expense account's "
              "summary. The money is going to the expense account, but there are no running balances for income and "
              "expense accounts, there are instead totals for periods of time. Expense and income accounts are "
              "basically paths for money to enter or leave your company, while allowing you to maintain accurate "
              "books and easily generate reports."),
          209, 82, 629, 214, 11, Multi);
    StaticText40 = label(8, "StaticText40",
                         QStringLiteral("Click Here for more information regarding Double-Entry Bookkeeping"), 319,
                         303, 409, 33, 11, Multi | Centre);
    makeLink(StaticText40);
    label(8, "StaticText42", QStringLiteral("Interface and Quillmark Specific Tutorial"), 209, 347, 330, 20, 12, Bold);
    label(8, "StaticText43",
          QStringLiteral("Even though Quillmark is new, there are quite a few neat and useful tips to learn about the "
                         "interface and program in general. If you'd like to open the Quillmark Beginners tutorial, "
                         "click on the link below."),
          209, 369, 629, 29, 11, Multi);
    StaticText44 = label(8, "StaticText44", QStringLiteral("Click Here to launch the Quillmark Beginners Tutorial"),
                         334, 407, 379, 33, 11, Multi | Centre);
    makeLink(StaticText44);
    label(8, "StaticText45", QStringLiteral("Company Setup Complete!"), 209, 449, 459, 20, 12, Bold);
    label(8, "StaticText46", QStringLiteral("Click the Finish button below to begin using Quillmark!"), 209, 471, 629,
          18, 11, Multi);
}

void CompanySettingsWindow::createDataPages()
{
    // Accounts page.
    label(5, "StaticText9", QStringLiteral("Accounts"), 209, 23, 629, 20, 14, Bold | Centre);
    label(5, "StaticText20",
          QStringLiteral("Here you can import and create your Accounts. Accounts vary from Bank and Credit Card "
                         "accounts (your standard accounts) to expense and income accounts (where your money goes to "
                         "or comes from). You can choose to setup your accounts later, or you can use our recommended "
                         "preset accounts for your industry.\r\n\r\nOnce the Accounts are set up, you can then import "
                         "Transactions, add historical data, and make further changes to your Accounts."),
          209, 66, 358, 136, 11, Multi);
    label(5, "StaticText21",
          QStringLiteral("Quillmark has several Income and Expense Account Presets to allow for quick Account "
                         "creation. These presets are a collection of Accounts commonly used in the selected "
                         "industry. Selecting and adding a preset will add the specified Accounts to the end of the "
                         "Account list on the right."),
          209, 201, 358, 83, 11, Multi);
    PopupMenu1 = new QComboBox(page(5));
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addItem(QStringLiteral("Not Yet Available"));
    PopupMenu1->setCurrentIndex(0);
    place(PopupMenu1, 209, 286, 358, 20);
    PushButton6 = button(5, "PushButton6", QStringLiteral("Add Selected Preset"), 209, 310, 151, 20, 11);
    connect(PushButton6, &QPushButton::clicked, this, [this] { DoAddPresetList(); });
    label(5, "StaticText22",
          QStringLiteral("You can also manually create Accounts or import Accounts from compatible file types. You "
                         "can create and import Accounts at any time in Quillmark, and do need to create your "
                         "Accounts in this Company Setup Assistant."),
          209, 358, 358, 57, 11, Multi);
    PushButton5 = button(5, "PushButton5", QStringLiteral("Create New Account..."), 209, 427, 151, 20);
    PushButton4 = button(5, "PushButton4", QStringLiteral("Import From File..."), 416, 427, 151, 20);
    PushButton14 = button(5, "PushButton14", QStringLiteral("Import Accounts From Brackenwell Debt/Credit Types..."),
                          209, 459, 358, 20);
    ListAccounts = new AccountTreeList(page(5));
    ListAccounts->setObjectName(QStringLiteral("ListAccounts"));
    ListAccounts->SetColumnCount(2);
    ListAccounts->DefaultRowHeight = 22;
    ListAccounts->setHeaderHidden(true);
    ListAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    ListAccounts->header()->setStretchLastSection(false);
    ListAccounts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListAccounts->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // the type column as wide as its widest word, so the names keep the rest
    int typeWidth = 0;
    for (const QString& typeName : App().AccountTypeNames)
        typeWidth = std::max(typeWidth, ListAccounts->fontMetrics().horizontalAdvance(typeName));
    ListAccounts->header()->resizeSection(1, typeWidth > 0 ? std::min(typeWidth + 12, 80) : 80);
    ListAccounts->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListAccounts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListAccounts->isforsetup = true; // the list's setup form, before anything fills it
    place(ListAccounts, 579, 66, 259, 425);
    connect(ListAccounts, &QTreeWidget::itemDoubleClicked, this, [this] { ListAccounts_DoubleClick(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Action(); });

    // People page.
    label(6, "StaticText10", QStringLiteral("People"), 209, 23, 629, 20, 14, Bold | Centre);
    label(6, "StaticText23",
          QStringLiteral("Here you can import and create your People. People can be classified as Employees, "
                         "Customers, Vendors, or Other. Each transaction in Quillmark can be associated with a person "
                         "(or multiple people in the case of split transactions), and you can easily view the "
                         "transaction history for each person.\r\n\r\nYou can pre-enter people using this company "
                         "setup window, pre-enter people using the People Tracker after you exit this window, or you "
                         "can enter People while entering transactions."),
          209, 66, 358, 130, 11, Multi | Localized);
    // The address-book import: contacts of a vCard file, imported as people of one type.
    StaticText25 = label(6, "StaticText25",
                         QStringLiteral("You can import People of one type at a time from your address book."), 209,
                         204, 358, 34, 11, Multi);
    PushButton9 = button(6, "PushButton9", QStringLiteral("Import People From Address Book..."), 209, 242, 240, 20);
    StaticText26 = label(6, "StaticText26",
                         QStringLiteral("People are imported once; each contact's address book ID is stored with the "
                                        "person."),
                         209, 268, 358, 34, 11, Multi);
    connect(PushButton9, &QPushButton::clicked, this, [] {
        if (AppCommands::hooks().showAddressBookImport)
            AppCommands::hooks().showAddressBookImport(true);
    });
    label(6, "StaticText24",
          QStringLiteral("You can manually create People or import People from compatible file types. You can create "
                         "and import People at any time in Quillmark, and do need need to create your People in this "
                         "Company Setup Assistant."),
          209, 354, 358, 65, 11, Multi);
    PushButton8 = button(6, "PushButton8", QStringLiteral("Create New Person..."), 209, 427, 171, 20);
    PushButton7 = button(6, "PushButton7", QStringLiteral("Import From File..."), 394, 427, 171, 20);
    PushButton15 = button(6, "PushButton15", QStringLiteral("Brackenwell Contacts..."), 209, 459, 171, 20);
    PushButton16 = button(6, "PushButton16", QStringLiteral("Brackenwell Employees..."), 394, 459, 171, 20);
    ListPeople = new AlternatingListBox(page(6));
    ListPeople->setObjectName(QStringLiteral("ListPeople"));
    ListPeople->SetColumnCount(2);
    ListPeople->setHeaderHidden(true);
    ListPeople->setSelectionMode(QAbstractItemView::SingleSelection);
    ListPeople->setRootIsDecorated(false);
    ListPeople->setItemDelegate(new FixedRowDelegate(ListPeople, 18));
    ListPeople->setFont(sizedFont(ListPeople->font(), 10));
    ListPeople->header()->setSectionResizeMode(QHeaderView::Stretch);
    ListPeople->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListPeople->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(ListPeople, 579, 66, 259, 425);
    connect(ListPeople, &QTreeWidget::itemDoubleClicked, this, [this] { ListPeople_DoubleClick(); });
    connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Action(); });

    // Transactions page.
    label(7, "StaticText27", QStringLiteral("Transactions"), 209, 22, 629, 20, 14, Bold | Centre);
    label(7, "StaticText11",
          QStringLiteral(
              "Assuming you have created some Accounts, you can now import Transactions. Many other accounting "
              "programs do not allow you to export your full transaction history, making it difficult to migrate "
              "from their program to a new solution. Quillmark allows you to import whatever your previous "
              "accounting program will give you access to, and Quillmark also offers the solution of manually "
              "entering historical data in set intervals. If you want to maintain your sales history by month, for "
              "example, you can enter historical data into Quillmark for your Sales Income Account using this setup "
              "assistant. You simply reference your previous solution once and input the raw numbers into "
              "Quillmark.\r\n\r\nThere may be other solutions available for exporting your data from your previous "
              "accounting application, but they can be expensive and are not usually supported by the original "
              "producers."),
          209, 66, 629, 145, 11, Multi);
    STtransactionstotal = label(7, "STtransactionstotal", QStringLiteral("0 Entered Transactions"), 209, 223, 629, 20,
                                12, Bold | Centre);
    label(7, "StaticText30",
          QStringLiteral("If you were able to export your Transactions from your previous solution into a format that "
                         "Quillmark can recognize, press the button below to import them."),
          209, 271, 298, 45, 11, Multi | Localized);
    label(7, "StaticText28",
          QStringLiteral("If you'd like to enter historical data for your Income and Expense Accounts, press the "
                         "button below to open the historical data editor."),
          526, 271, 312, 45, 11, Multi | Localized);
    PushButton10 = button(7, "PushButton10", QStringLiteral("Import Transactions From File..."), 209, 326, 240, 20);
    PushButton11 = button(7, "PushButton11", QStringLiteral("Edit Historical Data..."), 526, 326, 240, 20);
    connect(PushButton11, &QPushButton::clicked, this, [this] { PushButton11_Action(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { ImportFromFile(0); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { ImportFromFile(1); });
    connect(PushButton10, &QPushButton::clicked, this, [this] { ImportFromFile(2); });
    auto request = [](const char* what) {
        return [what] {
            if (AppCommands::hooks().brackenwellRequestFromSettings)
                AppCommands::hooks().brackenwellRequestFromSettings(QString::fromLatin1(what));
        };
    };
    connect(PushButton14, &QPushButton::clicked, this, request("01-DEBTCREDITTYPES"));
    connect(PushButton15, &QPushButton::clicked, this, request("01-CLIENTCONTACTS"));
    connect(PushButton16, &QPushButton::clicked, this, request("01-EMPLOYEES"));
}

void CompanySettingsWindow::createChecksPage()
{
    label(3, "StaticText7", QStringLiteral("Checks"), 209, 23, 629, 20, 14, Bold | Centre);
    label(3, "StaticText50", QStringLiteral("Currency Text:"), 192, 76, 106, 20, 12, Right | Localized);
    EDcurstring = field(3, "EDcurstring", 303, 76, 178, 22);
    EDcurstring->setText(QStringLiteral("Dollars"));
    label(3, "StaticText501", QStringLiteral("Currency Symbol:"), 522, 76, 113, 20, 12, Right | Localized);
    EDcursymb = field(3, "EDcursymb", 639, 76, 79, 22);
    EDcursymb->setText(QStringLiteral("$"));
    label(3, "StaticText48", QStringLiteral("Check Print Formats:"), 209, 117, 322, 20, 12);
    ListCheckPrintFormats = new AlternatingListBox(page(3));
    ListCheckPrintFormats->setObjectName(QStringLiteral("ListCheckPrintFormats"));
    ListCheckPrintFormats->SetColumnCount(1);
    ListCheckPrintFormats->setHeaderHidden(true);
    ListCheckPrintFormats->setSelectionMode(QAbstractItemView::SingleSelection);
    ListCheckPrintFormats->setRootIsDecorated(false);
    ListCheckPrintFormats->setItemDelegate(new FixedRowDelegate(ListCheckPrintFormats, 20));
    ListCheckPrintFormats->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListCheckPrintFormats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(ListCheckPrintFormats, 209, 139, 629, 115);
    BevelButton1 = new QToolButton(page(3));
    BevelButton1->setObjectName(QStringLiteral("BevelButton1"));
    BevelButton1->setText(QStringLiteral("Edit"));
    BevelButton1->setFocusPolicy(Qt::NoFocus);
    BevelButton1->setEnabled(false);
    place(BevelButton1, 778, 258, 60, 22);
    label(3, "StaticText49", QStringLiteral("Select the Check Print Format for each of your Bank Accounts:"), 209, 290,
          629, 20, 12);
    ListAccountCheckPF = new AlternatingListBox(page(3));
    ListAccountCheckPF->setObjectName(QStringLiteral("ListAccountCheckPF"));
    ListAccountCheckPF->SetHeadings({QStringLiteral("Account"), QStringLiteral("Check Print Format")});
    ListAccountCheckPF->setSelectionMode(QAbstractItemView::SingleSelection);
    ListAccountCheckPF->setRootIsDecorated(false);
    ListAccountCheckPF->setItemDelegate(new FixedRowDelegate(ListAccountCheckPF, 20));
    ListAccountCheckPF->header()->setStretchLastSection(false);
    ListAccountCheckPF->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListAccountCheckPF->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListAccountCheckPF->header()->resizeSection(1, 250);
    ListAccountCheckPF->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListAccountCheckPF->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(ListAccountCheckPF, 209, 312, 629, 175);
    connect(EDcurstring, &QLineEdit::textChanged, this, [this] { EDcurstring_TextChange(); });
    connect(EDcursymb, &QLineEdit::textChanged, this, [this] { EDcursymb_TextChange(); });
    setTabOrder(ListCheckPrintFormats, ListAccountCheckPF);
    connect(ListCheckPrintFormats, &QTreeWidget::itemSelectionChanged, this, [this] { ListCheckPrintFormats_Change(); });
    connect(ListCheckPrintFormats, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelectCheckFormat(); });
    connect(BevelButton1, &QToolButton::clicked, this, [this] { EditSelectCheckFormat(); });
    ListAccountCheckPF->CellClick = [this](qint64 row, qint64 column, qint64, qint64) {
        return ListAccountCheckPF_CellClick(int(row), int(column));
    };
    setTabOrder(ListAccountCheckPF, EDcurstring);
    setTabOrder(EDcurstring, EDcursymb);
}

void CompanySettingsWindow::createSyncPage()
{
    const QColor grey116(116, 116, 116);
    const QString accountNote = QStringLiteral(
        "This Account will be used when importing Invoices or Payments, or when importing Debt/Credits of types that "
        "have not been imported as Income Accounts.");
    label(9, "StaticText52",
          QStringLiteral("For the best syncing results with Brackenwell, you may want to first import your Clients, "
                         "Contacts, and Debt/Credit types from Brackenwell. You can do so using the several menu items "
                         "located at File Menu > Import > Brackenwell."),
          210, 19, 622, 64, 12, Bold | Centre | Multi | Localized);
    label(9, "StaticText53", QStringLiteral("Default Income Account:"), 195, 95, 161, 20, 12, Right | Localized);
    PopupMenu2 = new QComboBox(page(9));
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    place(PopupMenu2, 359, 96, 196, 20);
    label(9, "StaticText54", accountNote, 360, 118, 409, 25, 10, Multi, grey116);
    label(9, "StaticText531", QStringLiteral("Default Bank Account:"), 195, 165, 161, 20, 12, Right | Localized);
    PopupMenu3 = new QComboBox(page(9));
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    place(PopupMenu3, 359, 166, 196, 20);
    label(9, "StaticText57", accountNote, 360, 188, 417, 25, 10, Multi, grey116);
    label(9, "StaticText5311", QStringLiteral("Brackenwell Sync Mode:"), 195, 246, 161, 20, 12, Right | Localized);

    m_brackSyncing = new QButtonGroup(this);
    m_brackSyncing->setExclusive(true);
    struct Member {
        int index;
        const char* caption;
        int top;
        int width;
    };
    const Member members[] = {
        {0, "No Brackenwell Syncing", 246, 358},
        {2, "Payments as Transactions", 276, 358},
        {1, "Debt/Credits as Transactions once paid in Brackenwell", 306, 358},
        {3, "Invoices as Accounts Receivable Items (requires Brackenwell 11 or newer)", 336, 473},
    };
    for (const Member& m : members) {
        auto* b = makeMember<LocalizedRadioButton>(m_brackSyncing, "BrackSyncing", m.index, page(9),
                                                   QString::fromUtf8(m.caption));
        place(b, 359, m.top, m.width, 20);
    }
    BrackSyncing(0)->setChecked(true);
    CHBRKconvertDCwhenpaid1 = new LocalizedCheckBox(QStringLiteral("Convert when paid in Brackenwell"), page(9));
    CHBRKconvertDCwhenpaid1->setObjectName(QStringLiteral("CHBRKconvertDCwhenpaid1"));
    CHBRKconvertDCwhenpaid1->setEnabled(false);
    place(CHBRKconvertDCwhenpaid1, 388, 359, 329, 20);
    StaticText55 = label(9, "StaticText55", QStringLiteral("Last Import:"), 210, 398, 622, 20, 11, Centre);
    PushButton17 = new LocalizedPushButton(QStringLiteral("Import New Brackenwell Items"), page(9));
    PushButton17->setObjectName(QStringLiteral("PushButton17"));
    PushButton17->setAutoDefault(false);
    place(PushButton17, 315, 430, 200, 20);
    PushButton171 = new LocalizedPushButton(QStringLiteral("Import All Brackenwell Items"), page(9));
    PushButton171->setObjectName(QStringLiteral("PushButton171"));
    PushButton171->setAutoDefault(false);
    place(PushButton171, 532, 430, 200, 20);
    for (auto [button, mode] : {std::pair{PushButton17, ""}, std::pair{PushButton171, "all"}}) {
        connect(button, &QPushButton::clicked, this, [mode] {
            if (AppCommands::hooks().brackenwellImportFromSettings)
                AppCommands::hooks().brackenwellImportFromSettings(QString::fromLatin1(mode));
        });
    }
    label(9, "StaticText56",
          QStringLiteral("Import New will show a window with all Brackenwell items of the selected type that have "
                         "created dates newer than your most recent import. Import All will show a window with all "
                         "valid items of the selected type."),
          217, 464, 616, 28, 10, Centre | Multi | Localized, QColor(113, 113, 113));

    setTabOrder(PopupMenu2, BrackSyncing(0));
    setTabOrder(BrackSyncing(0), BrackSyncing(1));
    setTabOrder(BrackSyncing(1), BrackSyncing(2));
    setTabOrder(BrackSyncing(2), PushButton17);
    setTabOrder(PushButton17, PushButton171);
    setTabOrder(PushButton171, PopupMenu3);
    setTabOrder(PopupMenu3, CHBRKconvertDCwhenpaid1);
    setTabOrder(CHBRKconvertDCwhenpaid1, BrackSyncing(3));

    connect(m_brackSyncing, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            BrackSyncing_Action(id);
    });
    connect(CHBRKconvertDCwhenpaid1, &QCheckBox::toggled, this, [this](bool on) {
        if (!IsLoading)
            Globals::SaveCompanySetting(QStringLiteral("BRKSYNCdoconvertinvoices"), on);
    });
    auto storeAccount = [this](QComboBox* popup, const char* setting) {
        connect(popup, &QComboBox::currentIndexChanged, this, [this, popup, setting](int row) {
            if (IsLoading || row < 0)
                return;
            Globals::SaveCompanySetting(QString::fromLatin1(setting), popup->itemData(row).toLongLong());
        });
    };
    storeAccount(PopupMenu2, "BRKSYNCdefaultincome");
    storeAccount(PopupMenu3, "BRKSYNCdefaultbank");
}

void CompanySettingsWindow::createCurrenciesPage()
{
    const QColor grey115(115, 115, 115);
    label(10, "StaticText60", QStringLiteral("Currencies"), 209, 22, 629, 20, 14, Bold | Centre);
    CHusecurrencies = new LocalizedCheckBox(QStringLiteral("Enable Currencies"), page(10));
    CHusecurrencies->setObjectName(QStringLiteral("CHusecurrencies"));
    place(CHusecurrencies, 242, 51, 363, 20);
    stcuredescription1 = label(10, "stcuredescription1",
                               QStringLiteral("Currencies can be entered and used but amounts will not be converted "
                                              "with exchange rates."),
                               255, 74, 551, 34, 11, Multi, grey115);
    label(10, "StaticText62", QStringLiteral("Update Currencies From:"), 207, 113, 177, 20, 12, Right);
    m_updateFrom = new QButtonGroup(this);
    m_updateFrom->setExclusive(true);
    const struct {
        const char* caption;
        int left;
        int width;
    } sources[] = {{"Internet", 396, 74}, {"Brackenwell", 477, 100}, {"None", 583, 66}};
    for (int i = 0; i < 3; ++i) {
        auto* b = makeMember<LocalizedRadioButton>(m_updateFrom, "RDupdatefrom", i, page(10),
                                                   QString::fromUtf8(sources[i].caption));
        place(b, sources[i].left, 113, sources[i].width, 20);
    }
    RDupdatefrom(0)->setChecked(true);
    pushbuttonupdate = new LocalizedPushButton(QStringLiteral("Update Now"), page(10));
    pushbuttonupdate->setObjectName(QStringLiteral("pushbuttonupdate"));
    pushbuttonupdate->setAutoDefault(false);
    place(pushbuttonupdate, 698, 112, 107, 20);
    stcuredescription = label(10, "stcuredescription",
                              QStringLiteral("Quillmark will occasionally grab exchange rates from the Internet."), 255,
                              137, 551, 34, 11, Multi, grey115);
    LBcurrencies = new AlternatingListBox(page(10));
    LBcurrencies->setObjectName(QStringLiteral("LBcurrencies"));
    LBcurrencies->SetHeadings(
        {QString(), QStringLiteral("Symbol"), QStringLiteral("Exchange Rate"), QStringLiteral("Online Tag")});
    LBcurrencies->setSelectionMode(QAbstractItemView::SingleSelection);
    LBcurrencies->setRootIsDecorated(false);
    LBcurrencies->setItemDelegate(new FixedRowDelegate(LBcurrencies, 20));
    LBcurrencies->header()->setSectionResizeMode(QHeaderView::Stretch);
    LBcurrencies->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    LBcurrencies->header()->resizeSection(0, 0);
    LBcurrencies->header()->setSectionsMovable(false);
    LBcurrencies->setColumnHidden(0, true);
    LBcurrencies->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LBcurrencies->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(LBcurrencies, 240, 178, 566, 100);
    auto bevel = [this](QToolButton* b, const char* name, const QString& caption, int left, int width) {
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        place(b, left, 281, width, 18);
    };
    BBdefaultcurrency = new LocalizedBevelButton(page(10));
    bevel(BBdefaultcurrency, "BBdefaultcurrency", QStringLiteral("Set as Default"), 240, 109);
    BBdeletecurrency = new QToolButton(page(10));
    bevel(BBdeletecurrency, "BBdeletecurrency", QStringLiteral("Remove Currency"), 567, 122);
    BBdeletecurrency->setToolTip(QStringLiteral("Delete the selected Currency."));
    BBnewcurrency = new QToolButton(page(10));
    bevel(BBnewcurrency, "BBnewcurrency", QStringLiteral("New Currency"), 698, 108);
    BBnewcurrency->setToolTip(QStringLiteral("Create a new Currency."));

    GroupBox15 = new LocalizedGroupBox(page(10));
    GroupBox15->setObjectName(QStringLiteral("GroupBox15"));
    GroupBox15->setFont(sizedFont(GroupBox15->font(), 10));
    place(GroupBox15, 240, 313, 566, 112);
    auto inGroup = [this](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setFont(QApplication::font());
        place(w, left, top, width, height);
    };
    auto* sign = new LocalizedStaticText(QStringLiteral("Currency Sign:"), GroupBox15);
    sign->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inGroup(sign, "stcurrencysign", 255, 327, 108, 20);
    EDcursign = new SelectAllEditField(GroupBox15);
    inGroup(EDcursign, "EDcursign", 373, 329, 80, 20);
    auto* rate = new LocalizedStaticText(QStringLiteral("Exchange Rate:"), GroupBox15);
    rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inGroup(rate, "stexchangerate", 255, 359, 108, 20);
    EDcurexchange = new SelectAllEditField(GroupBox15);
    inGroup(EDcurexchange, "EDcurexchange", 373, 359, 80, 20);
    STcurintag = new LocalizedStaticText(QStringLiteral("in USD"), GroupBox15);
    inGroup(STcurintag, "STcurintag", 463, 359, 142, 20);
    auto* tag = new LocalizedStaticText(QStringLiteral("Online Tag:"), GroupBox15);
    tag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inGroup(tag, "stonlinetag", 255, 388, 108, 20);
    POPcuronlinetag = new LocalizedPopupMenu(GroupBox15);
    inGroup(POPcuronlinetag, "POPcuronlinetag", 373, 389, 281, 20);
    // The tag can be typed as well as chosen from the currencies the rate service lists, so a
    // currency gets one without the service.
    POPcuronlinetag->setEditable(true);
    POPcuronlinetag->setInsertPolicy(QComboBox::NoInsert);
    POPcuronlinetag->AddRow(QStringLiteral("None"));
    POPcuronlinetag->insertSeparator(POPcuronlinetag->count());
    GroupBox15->setEnabled(false);
    CHsaveperitem = new LocalizedCheckBox(QStringLiteral("Save Exchange Rates on Per-Item Basis"), page(10));
    CHsaveperitem->setObjectName(QStringLiteral("CHsaveperitem"));
    place(CHsaveperitem, 242, 433, 363, 20);
    label(10, "StaticText61",
          QStringLiteral("If selected, each Transaction that is not created in the default currency will have the "
                         "current exchange rate stored into the item when it is created. This will help maintain "
                         "historical data more accurately and will prevent updating exchange rates from affecting "
                         "your previously entered items."),
          266, 453, 547, 42, 11, Multi, grey115);

    LBcurrencies->Open = [this] {
        LBcurrencies->numberarray.resize(4);
        LBcurrencies->numberarray[2] = true;
    };
    connect(LBcurrencies, &QTreeWidget::itemSelectionChanged, this, [this] { LBcurrencies_Change(); });
    connect(EDcursign, &QLineEdit::textChanged, this, [this] { EDcursign_TextChange(); });
    connect(EDcurexchange, &QLineEdit::textChanged, this, [this] { EDcurexchange_TextChange(); });
    POPcuronlinetag->Change = [this] { POPcuronlinetag_Change(); };
    connect(POPcuronlinetag->lineEdit(), &QLineEdit::editingFinished, this, [this] { POPcuronlinetag_TagTyped(); });
    connect(EDcurexchange, &QLineEdit::editingFinished, this, [this] { EDcurexchange_EditingFinished(); });
    connect(BBnewcurrency, &QToolButton::clicked, this, [this] { BBnewcurrency_Action(); });
    connect(pushbuttonupdate, &QPushButton::clicked, this, [this] { pushbuttonupdate_Action(); });
    connect(BBdeletecurrency, &QToolButton::clicked, this, [this] { BBdeletecurrency_Action(); });
    connect(BBdefaultcurrency, &QToolButton::clicked, this, [this] { BBdefaultcurrency_Action(); });
    connect(CHsaveperitem, &QCheckBox::toggled, this, [this] { CHsaveperitem_Action(); });
    connect(CHusecurrencies, &QCheckBox::toggled, this, [this] { CHusecurrencies_Action(); });
    connect(m_updateFrom, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            RDupdatefrom_Action(id);
    });
    setTabOrder(POPcuronlinetag, EDcurexchange);
    setTabOrder(EDcurexchange, EDcursign);
    setTabOrder(EDcursign, LBcurrencies);
    setTabOrder(LBcurrencies, CHsaveperitem);
    setTabOrder(CHsaveperitem, RDupdatefrom(0));
    setTabOrder(RDupdatefrom(0), RDupdatefrom(1));
    setTabOrder(RDupdatefrom(1), RDupdatefrom(2));
    setTabOrder(RDupdatefrom(2), pushbuttonupdate);
    setTabOrder(pushbuttonupdate, CHusecurrencies);
}

// ---- accessors of the sets -------------------------------------------------------------------

QAbstractButton* CompanySettingsWindow::ARAPradio(int index) const { return m_arap->button(index); }
QAbstractButton* CompanySettingsWindow::BrackSyncing(int index) const { return m_brackSyncing->button(index); }
QAbstractButton* CompanySettingsWindow::RDupdatefrom(int index) const { return m_updateFrom->button(index); }
QAbstractButton* CompanySettingsWindow::BRACKDCmode(int index) const { return m_dcMode->button(index); }
int CompanySettingsWindow::selectedARAP() const { return m_arap->checkedId(); }
int CompanySettingsWindow::selectedBrackSyncing() const { return m_brackSyncing->checkedId(); }

// ---- opening and the two uses ----------------------------------------------------------------

void CompanySettingsWindow::Open()
{
    // Centred for the laid-out size, whatever the use has made of the height since.
    const QSize frame(width(), height() - m_content->height() + 574);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(centredPosition(screen->size(), frame));
    StaticText5->setText(L("Quillmark is a professional accounting package that mixes ease of use and a streamlined "
                           "interface with double-entry accounting features found in larger accounting packages."));
    LoadPresetList();
}

void CompanySettingsWindow::LoadPresetList()
{
    PopupMenu1->clear();
    PopupMenu1->addItem(L("General Income and Expense Set"), 0);
    PopupMenu1->addItem(L("General Income Set"), 1);
    PopupMenu1->addItem(L("General Expense Set"), 2);
    PopupMenu1->setCurrentIndex(0);
}

void CompanySettingsWindow::DoAddPresetList()
{
    struct Preset {
        const char* name;
        int type;
        bool subAccount; // of the nearest top-level preset above it
    };
    static const Preset table[] = {
        {"General Income", 3, false},          {"Commission Income", 3, false},
        {"Sales Income", 3, false},            {"Automobile Expenses", 4, false},
        {"Bank Service Charges", 4, false},    {"Charitable Contributions", 4, false},
        {"Depreciation", 4, false},            {"Equipment Rental", 4, false},
        {"Insurance", 4, false},               {"Payment Processing Fees", 4, false},
        {"Permits and Licenses", 4, false},    {"Miscellaneous Expenses", 4, false},
        {"Office Supplies", 4, false},         {"Professional Fees", 4, false},
        {"Accounting Fees", 4, true},          {"Legal Fees", 4, true},
        {"Other Professional Fees", 4, true},  {"Rent", 4, false},
        {"Telephone Expenses", 4, false},      {"Travel and Entertainment", 4, false},
        {"Utility Expenses", 4, false},        {"Gas and Electric Expenses", 4, true},
        {"Water", 4, true},
    };
    int leftOut = 0; // no preset account is a bank account
    if (PopupMenu1->currentIndex() >= 0) {
        switch (PopupMenu1->currentData().toInt()) {
        case 0: leftOut = 2; break;
        case 1: leftOut = 4; break;
        case 2: leftOut = 3; break;
        default: break;
        }
    }
    // One group: the set is added whole or, on a failure (reported), not at all.
    runGroup([leftOut] {
        SQLite::Database& db = Db::conn();
        SQLite::Statement ins(db, "INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association) VALUES (?, ?, ?, ?)");
        qint64 parent = 0;
        for (const Preset& p : table) {
            if (p.type == leftOut)
                continue;
            const QString name = L(p.name);
            // an account of that name in any letter case is that account, never a second one
            if (const qint64 onFile = Globals::AccountNamed(name); onFile != 0) {
                // An account of that name is on file: it is the parent of the sub-accounts below
                // only when it is of the preset's type (a bank "Professional Fees" never takes
                // expense accounts; they go to the top level then).
                if (!p.subAccount)
                    parent = AccountInfo(onFile).GetMyType() == p.type ? onFile : 0;
                continue;
            }
            ins.reset();
            Db::bindText(ins, 1, name);
            ins.bind(2, p.type);
            ins.bind(3, static_cast<int64_t>(p.subAccount && parent != 0 ? parent : -1));
            Db::bindText(ins, 4, QStringLiteral("None"));
            ins.exec();
            if (!p.subAccount)
                parent = db.getLastInsertRowid();
        }
    });
    IRFloadaccounts();
}

void CompanySettingsWindow::DoCreationSetup()
{
    App().addcurrentmethod(QStringLiteral("1810101"));
    IsLoading = true;
    PopFYStart->DeleteAllRows();
    PopTYstart->DeleteAllRows();
    for (int month = 1; month <= 12; ++month) {
        const QString name = Formatters::monthText(month, false);
        PopFYStart->AddRow(name);
        PopTYstart->AddRow(name);
    }
    PopFYStart->SetListIndex(0);
    PopTYstart->SetListIndex(0);
    IsLoading = false;

    const bool assistant = IsCreation;
    PushButton11->setEnabled(bool(AppCommands::hooks().showHistoricalData));
    PushButton1->setVisible(assistant);
    PushButton2->setVisible(assistant);
    PushButton3->setVisible(assistant);
    Separator1->setVisible(assistant);
    m_content->setFixedSize(858, assistant ? 574 : 506);

    m_lastRow = -1;
    {
        const QSignalBlocker block(ListBox8);
        ListBox8->DeleteAllRows();
    }
    ListBox8->setProperty("RowHeight", assistant ? 22 : 34);
    QFont listFont = ListBox8->font();
    listFont.setPointSizeF(QApplication::font().pointSizeF());
    ListBox8->setFont(listFont);
    {
        const QSignalBlocker block(ListBox8);
        if (assistant) {
            for (const PageRow& r : kAssistantRows) {
                const int row = ListBox8->AddRow(L(r.caption));
                ListBox8->SetCellTag(row, 0, QString::fromLatin1(r.tag));
            }
        } else {
            for (const PageRow& r : kEditorRows) {
                const int row = ListBox8->AddRow(L(r.caption));
                ListBox8->SetCellTag(row, 0, QString::fromLatin1(r.tag));
            }
        }
    }
    ListBox8->doItemsLayout();
    ListBox8->SetListIndex(0);
    ListBox8_Change(); // also when row 0 was selected before

    if (assistant) {
        // The two equity accounts a new company starts with: one group, a failure reported.
        runGroup([] {
            for (const char* name : {"Capital Stock", "Opening Balance Equity"}) {
                const QString n = L(name);
                if (Globals::FindAccountFromName(n, false) != 0)
                    continue;
                SQLite::Statement ins(Db::conn(),
                                      "INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association) "
                                      "VALUES (?, 9, -1, ?)");
                Db::bindText(ins, 1, n);
                Db::bindText(ins, 2, QStringLiteral("None"));
                ins.exec();
            }
        });
        IRFloadaccounts();
    } else {
        LoadCheckTypes();
        IRFloadall();
    }
    EnableImportButtons();
}

bool CompanySettingsWindow::ShowModal()
{
    DoCreationSetup();
    setWindowModality(Qt::ApplicationModal);
    exec();
    return true;
}

// ---- loading the settings into the pages -----------------------------------------------------

void CompanySettingsWindow::showStoredMonth(LocalizedPopupMenu* popup, const QDateTime& start)
{
    const bool was = IsLoading;
    IsLoading = true;
    popup->SetListIndex(start.isValid() ? start.date().month() - 1 : 0);
    IsLoading = was;
}

void CompanySettingsWindow::selectARAPQuietly(int index)
{
    const bool was = IsLoading;
    IsLoading = true;
    ARAPradio(index)->setChecked(true);
    ARAPradio_Action(index); // the explanation, also when the member was selected already
    IsLoading = was;
}

void CompanySettingsWindow::IRFloadall()
{
    App().addcurrentmethod(QStringLiteral("1810301"));
    IsLoading = true;
    showStoredMonth(PopFYStart, FiscalDates::ThisFiscalYearStart());
    showStoredMonth(PopTYstart, FiscalDates::ThisTaxYearStart());

    auto text = [](const char* name, qint64 defaultIndex) {
        return Globals::GetCompanySetting(QString::fromLatin1(name), QStringLiteral("string"), defaultIndex).toString();
    };
    EDcompanyname->setText(text("CompanyName", 1));
    EDlglname->setText(text("LegalCompanyName", 1));
    EDtaxid->setText(text("TaxID", 1));
    EDemail->setText(text("CompanyEmail", 1));
    EDaddress->setPlainText(text("CompanyAddress", 1));
    EDcurstring->setText(text("CurrencyString", 7));
    EDcursymb->setText(text("CurrencySymbol", 8));

    const bool useAP =
        Globals::GetCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool();
    selectARAPQuietly(useAP ? 0 : 1);

    CHBRKconvertDCwhenpaid->setChecked(
        Globals::GetCompanySetting(QStringLiteral("BRKSYNCdoconvertdebts"), QStringLiteral("boolean"), 9).toBool());
    CHBRKconvertDCwhenpaid1->setChecked(
        Globals::GetCompanySetting(QStringLiteral("BRKSYNCdoconvertinvoices"), QStringLiteral("boolean"), 9).toBool());

    const qint64 mode =
        wholeNumber(Globals::GetCompanySetting(QStringLiteral("BRKSYNCmainmode"), QStringLiteral("number"), 10));
    if (mode >= 0 && mode <= 3)
        BrackSyncing(int(mode))->setChecked(true);
    const qint64 dcMode =
        wholeNumber(Globals::GetCompanySetting(QStringLiteral("BRKSYNCdcmode"), QStringLiteral("number"), 11));
    if (dcMode == 0 || dcMode == 1)
        BRACKDCmode(int(dcMode))->setChecked(true);
    BRKDoEnableBasedonRadios();

    // The default accounts of the sync.
    auto fillAccounts = [this](QComboBox* popup, int type, const char* setting) {
        const qint64 stored =
            wholeNumber(Globals::GetCompanySetting(QString::fromLatin1(setting), QStringLiteral("number"), 10));
        popup->clear();
        try {
            SQLite::Statement q(Db::conn(),
                                "SELECT Name, ID FROM Accounts WHERE Type = ? ORDER BY Name COLLATE NOCASE");
            q.bind(1, type);
            while (q.executeStep()) {
                const qint64 id = q.getColumn(1).getInt64();
                popup->addItem(Db::readText(q.getColumn(0)), id);
                if (id == stored && popup->currentIndex() != popup->count() - 1)
                    popup->setCurrentIndex(popup->count() - 1);
            }
        } catch (const std::exception&) {
            // an unreadable list stays as far as it was read
        }
        bool found = false;
        for (int i = 0; i < popup->count() && !found; ++i)
            found = popup->itemData(i).toLongLong() == stored && popup->currentIndex() == i;
        // A stored account that is not listed shows as none chosen: viewing the page stores nothing.
        if (!found)
            popup->setCurrentIndex(-1);
    };
    fillAccounts(PopupMenu3, 0, "BRKSYNCdefaultbank");
    fillAccounts(PopupMenu2, 3, "BRKSYNCdefaultincome");

    const QString last = text("BRKSYNClasttime", 12);
    QString shown;
    if (last.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
        shown = L("None");
    } else {
        const QDateTime when = Db::parseStoredDate(last);
        shown = when.isValid() ? ValueText::formatDate(when) + QStringLiteral("  -  ") +
                                     QLocale().toString(when.time(), QLocale::LongFormat)
                               : last; // a text that is no date is shown as stored
    }
    StaticText55->setText(L("Last Import") + QStringLiteral(": ") + shown);

    loadnewcurrencies();
    IsLoading = false;
}

void CompanySettingsWindow::IRFloadaccounts()
{
    ListAccounts->isforsetup = true;
    ListAccounts->blankAssociationIsNone = true;
    try {
        ListAccounts->LoadAccountTree(QString());
    } catch (const std::exception&) {
        // a failed read leaves the rows read so far
    }
}

void CompanySettingsWindow::IRFloadPeople()
{
    ListPeople->DeleteAllRows();
    const QStringList groups{L("Vendors"), L("Employees"), L("Customers"), L("Other")};
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName, Company, Type FROM People");
        QVector<QVector<QPair<qint64, QString>>> byType(5);
        while (q.executeStep()) {
            const qint64 type = q.getColumn(4).isNull() ? -1 : q.getColumn(4).getInt64();
            const QString name = PayeeInfo::GetNameFrom(Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)),
                                                        Db::readText(q.getColumn(3)));
            byType[type >= 0 && type <= 3 ? int(type) : 4].append({q.getColumn(0).getInt64(), name});
        }
        for (int t = 0; t < 5; ++t) {
            for (const auto& [id, name] : byType[t]) {
                const int row = ListPeople->AddRow({name, t < 4 ? groups.at(t) : QString()});
                ListPeople->SetCellTag(row, 0, id);
            }
        }
    } catch (const std::exception&) {
        // a failed read leaves the rows read so far
    }
}

void CompanySettingsWindow::IRFloadtransactionAmount()
{
    qint64 rows = 0;
    try {
        SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Transactions");
        if (q.executeStep())
            rows = q.getColumn(0).getInt64();
    } catch (const std::exception&) {
        return; // the label keeps what it showed
    }
    STtransactionstotal->setText(QString::number(rows) + QStringLiteral(" ") + L("Entered Transactions"));
}

// ---- page list -------------------------------------------------------------------------------

void CompanySettingsWindow::ListBox8_Change()
{
    const int row = ListBox8->ListIndex();
    if (row < 0) {
        // Once a row is selected, one stays selected.
        if (m_lastRow >= 0 && m_lastRow < ListBox8->ListCount()) {
            const QSignalBlocker block(ListBox8);
            ListBox8->SetListIndex(m_lastRow);
        }
        return;
    }
    m_lastRow = row;
    const QString tag = ListBox8->CellTag(row, 0).toString();
    const int p = pageOfTag(tag);
    if (p >= 0)
        PagePanel1->setCurrentIndex(p);
    if (p == 0)
        EDcompanyname->setFocus(Qt::OtherFocusReason);
    setWindowTitle(L("Company Settings") + QStringLiteral(" - ") + ListBox8->Cell(row, 0));
    PushButton1->setText(row == ListBox8->ListCount() - 1 ? L("Finish") : L("Next"));
}

bool CompanySettingsWindow::ListBox8_CellBackgroundPaint(QPainter& g, int width, int height, int row, int)
{
    if (row != ListBox8->ListIndex())
        return false;
    const QPixmap strip = companyPicture(IsCreation ? QStringLiteral("selectionbgTWENTY") : QStringLiteral("selectionbg48"));
    if (strip.isNull())
        return false;
    if (IsCreation)
        g.drawPixmap(QRect(0, 0, width, height), strip, QRect(0, 0, 1, 20));
    else
        g.drawPixmap(QRect(0, 0, width, 48), strip, QRect(0, 0, 1, 48));
    return true;
}

bool CompanySettingsWindow::ListBox8_CellTextPaint(QPainter& g, int, int, int row, int)
{
    const bool selected = row == ListBox8->ListIndex();
    const QString caption = ListBox8->Cell(row, 0);
    const QPoint textAt = IsCreation ? QPoint(20, 15) : QPoint(36, 21);
    if (selected) {
        QFont f = g.font();
        f.setBold(true);
        g.setFont(f);
        GraphicsExtras::drawshadowedtext(g, caption, textAt.x(), textAt.y(), true);
        f.setBold(false);
        g.setFont(f);
    } else {
        g.setPen(QColor(0, 0, 0));
        g.drawText(textAt, caption);
    }
    const QPixmap icon = companyPicture(iconOfTag(ListBox8->CellTag(row, 0).toString(), IsCreation));
    if (!icon.isNull()) {
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawPixmap(IsCreation ? QRect(0, 3, 16, 16) : QRect(0, 1, 32, 32), icon);
    }
    return true;
}

void CompanySettingsWindow::Canvas1_Paint(QPainter& g, int width, int height)
{
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillRect(0, 0, width, height, Qt::transparent);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPixmap banner = companyPicture(QStringLiteral("IMGCompanyTop"));
    if (!banner.isNull())
        g.drawPixmap(QPointF(0, 0), banner);
}

// ---- navigation and leaving ------------------------------------------------------------------

void CompanySettingsWindow::PushButton1_Action()
{
    const int row = ListBox8->ListIndex();
    const int last = ListBox8->ListCount() - 1;
    if (row < last) {
        ListBox8->SetListIndex(row + 1);
        return;
    }
    if (PushButton1->text().compare(L("Finish"), Qt::CaseInsensitive) != 0)
        return;
    IsFinished = true;
    CheckSetupBasicAccounts();
    close();
}

void CompanySettingsWindow::PushButton2_Action()
{
    const int row = ListBox8->ListIndex();
    if (row > 0)
        ListBox8->SetListIndex(row - 1);
}

void CompanySettingsWindow::PushButton3_Action() { close(); }

bool CompanySettingsWindow::CheckForClose()
{
    const QString yes = L("Yes");
    const QString answer = prompter().askButtons(
        L("Are you sure you'd like to exit the setup assistant?"),
        L("If you leave now, Quillmark will automatically generate a few basic accounts and setup a default empty "
          "company. You can come back to modify company settings later via the Company Menu."),
        {yes, L("Cancel")}, 1, Prompter::Icon::Caution, this);
    return answer == yes;
}

bool CompanySettingsWindow::Event_CancelClose(bool)
{
    if (IsFinished || !IsCreation)
        return false;
    if (!CheckForClose())
        return true;
    CheckSetupBasicAccounts();
    return false;
}

void CompanySettingsWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closing && Event_CancelClose(false)) {
        event->ignore();
        return;
    }
    m_closing = true; // a window that has agreed to close does not ask again
    LocalizedWindow::closeEvent(event);
    if (event->isAccepted() && g_instance == this) {
        // Closed: the next use makes a new window, even before this one is deleted.
        g_instance = nullptr;
        if (g_refresherOwner == this) {
            AccountWindow::reloadCompanySettingsAccounts = nullptr;
            PeopleWindows::listHooks().reloadCompanySettingsPeople = nullptr;
            g_refresherOwner = nullptr;
        }
    }
}

void CompanySettingsWindow::CheckSetupBasicAccounts()
{
    App().addcurrentmethod(QStringLiteral("1811001"));
    const QDateTime now = Clock::instance().now();
    runGroup([&now] {
        SQLite::Database& db = Db::conn();
        bool bank = false, income = false, expense = false;
        {
            SQLite::Statement q(db, "SELECT Type FROM Accounts WHERE 1");
            while (q.executeStep() && !(bank && income && expense)) {
                const SQLite::Column c = q.getColumn(0);
                if (c.isNull())
                    continue;
                const qint64 type = c.getInt64();
                bank = bank || type == 0;
                income = income || type == 3;
                expense = expense || type == 4;
            }
        }
        auto insert = [&db, &now](const char* name, int type, const char* totals, bool taxable) {
            SQLite::Statement ins(db, "INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, TotalsFields, "
                                      "StartDate, Taxable, Inactive) VALUES (?, ?, -1, ?, ?, ?, ?, 0)");
            Db::bindText(ins, 1, L(name));
            ins.bind(2, type);
            Db::bindText(ins, 3, QStringLiteral("None"));
            Db::bindText(ins, 4, QString::fromLatin1(totals));
            if (type == 0)
                Db::bindDate(ins, 5, now);
            else
                ins.bind(5);
            Db::bindBool(ins, 6, taxable);
            ins.exec();
        };
        if (!bank)
            insert("Default Bank Account", 0, "0,2,3,5,7,4,", false);
        if (!expense)
            insert("Default Expense Account", 4, "7,17,13,20,9,18,", true);
        if (!income)
            insert("Default Income Account", 3, "7,17,13,20,9,18,", true);
    });
}

// ---- company and dates pages -----------------------------------------------------------------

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

bool CompanySettingsWindow::StaticText40_MouseDown()
{
    UrlOpener::open(QUrl(DoubleEntryArticleURL));
    return false;
}

bool CompanySettingsWindow::StaticText44_MouseDown()
{
    UrlOpener::open(QUrl(BeginnersTutorialURL));
    return false;
}

void CompanySettingsWindow::PushButton19_Action() { App().SetCompanyPassword(); }

QDateTime CompanySettingsWindow::monthStartDate(int row)
{
    const QDate today = Clock::instance().today();
    return QDateTime(QDate(today.year(), row + 1, 1), QTime(0, 0, 0));
}

void CompanySettingsWindow::PopTYstart_Change()
{
    const int row = PopTYstart->ListIndex();
    if (IsLoading || row < 0)
        return;
    if (!Globals::SaveCompanySetting(QStringLiteral("TaxYearStartDate"), monthStartDate(row)))
        showStoredMonth(PopTYstart, FiscalDates::ThisTaxYearStart());
}

void CompanySettingsWindow::PopFYStart_Change()
{
    const int row = PopFYStart->ListIndex();
    if (IsLoading || row < 0)
        return;
    if (!IsCreation) {
        const QString save = L("Save");
        const QString answer = prompter().askButtons(
            L("Are you sure you want to change your Fiscal Year?"),
            L("This will update all transactions and accounts in your database to recalculate balances for the new "
              "fiscal year settings. This may take a while depending on the size of your database."),
            {save, L("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer != save) {
            showStoredMonth(PopFYStart, FiscalDates::ThisFiscalYearStart());
            return;
        }
    }
    // The new start and the renumbering are one group on a worker: both or neither.
    PopFYStart->setEnabled(false);
    const bool ok = FiscalYearProgressDialog::RunRenumbering(monthStartDate(row));
    PopFYStart->setEnabled(true);
    if (!ok) {
        showStoredMonth(PopFYStart, FiscalDates::ThisFiscalYearStart());
        return;
    }
    if (MainWindow* w = MainWindow::existing()) {
        w->IRFLoadAccounts();
        Globals::UpdateAllTotals();
    }
}

// ---- currencies page -----------------------------------------------------------------------

void CompanySettingsWindow::loadnewcurrencies()
{
    App().addcurrentmethod(QStringLiteral("1810501"));
    const bool was = CURloadingbottom;
    CURloadingbottom = true;
    const qint64 source = CurrencyRates::updatecurrenciesfrom();
    if (source >= 0 && source <= 2) {
        RDupdatefrom(int(source))->setChecked(true);
        RDupdatefrom_Action(int(source)); // also when that member was on already
    }
    CHsaveperitem->setChecked(CurrencyRates::saveperitem());
    CHusecurrencies->setChecked(CurrencyRates::usecurrencies());
    CHusecurrencies_Action();
    loadcurrencylistbox();
    CURloadingbottom = was;
    getexchangenames();
}

void CompanySettingsWindow::loadcurrencylistbox()
{
    App().addcurrentmethod(QStringLiteral("1810502"));
    const int selected = LBcurrencies->ListIndex();
    // Rebuilt quietly; the group follows the selection once, at the end.
    const QSignalBlocker quiet(LBcurrencies);
    LBcurrencies->DeleteAllRows();
    const QString defaultID = CurrencyRates::defaultcurrencyid();
    QFont bold = LBcurrencies->font();
    bold.setBold(true);
    for (const QStringList& c : CurrencyRates::currencies()) {
        const QString tag = c.value(2).isEmpty() ? L("None") : c.value(2);
        const int row = LBcurrencies->AddRow(
            {c.value(0), c.value(1), ValueText::formatMoneyValue(ValueText::readNumberText(c.value(3)), true), tag});
        QTreeWidgetItem* item = LBcurrencies->Row(row);
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        if (c.value(0).compare(defaultID, Qt::CaseInsensitive) == 0)
            for (int col = 1; col <= 3; ++col)
                item->setFont(col, bold);
    }
    if (selected >= 0 && selected < LBcurrencies->ListCount())
        LBcurrencies->SetListIndex(selected);
    STcurintag->setText(L("in ") + CurrencyRates::getcurrencydescriptivestring(defaultID));
    LBcurrencies_Change();
}

bool CompanySettingsWindow::currencysaver() { return CurrencyRates::savecurrenciestodb(); }

void CompanySettingsWindow::LBcurrencies_Change()
{
    App().addcurrentmethod(QStringLiteral("1810503"));
    const bool was = CURloadingbottom;
    CURloadingbottom = true;
    GroupBox15->setEnabled(true);
    const int row = LBcurrencies->ListIndex();
    if (row < 0) {
        EDcurexchange->clear();
        EDcursign->clear();
        if (POPcuronlinetag->ListCount() > 0)
            POPcuronlinetag->SetListIndex(0);
        POPcuronlinetag->setEditText(QString());
        GroupBox15->setEnabled(false);
    } else {
        const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        const qint64 spot = CurrencyRates::findcurrencyspot(LBcurrencies->Cell(row, 0));
        const QStringList c = table.value(int(spot));
        if (m_typingIn != EDcursign)
            EDcursign->setText(c.value(1));
        if (m_typingIn != EDcurexchange)
            EDcurexchange->setText(ValueText::formatMoneyValue(ValueText::readNumberText(c.value(3)), true));
        showOnlineTag(c.value(2));
        // A currency that shares the default's online tag takes its rate from the rates page.
        const QString defaultTag = table.value(int(CurrencyRates::findcurrencyspot(CurrencyRates::defaultcurrencyid()))).value(2);
        const QString shownTag = LBcurrencies->Cell(row, 3);
        const bool fromPage = shownTag.compare(defaultTag, Qt::CaseInsensitive) == 0 &&
                              shownTag.compare(L("None"), Qt::CaseInsensitive) != 0;
        if (fromPage)
            EDcurexchange->clear();
        EDcurexchange->setEnabled(!fromPage);
    }
    CURloadingbottom = was;
}

namespace {
// The table with one column of the row of `id` replaced.
void setCurrencyColumn(const QString& id, int column, const QString& value)
{
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const qint64 spot = CurrencyRates::findcurrencyspot(id);
    table = CurrencyRates::currencies(); // findcurrencyspot may have made the built-in row
    if (spot < 0 || spot >= table.size())
        return;
    table[int(spot)][column] = value;
    CurrencyRates::setcurrencies(table);
}
} // namespace

void CompanySettingsWindow::EDcursign_TextChange()
{
    const int row = LBcurrencies->ListIndex();
    if (CURloadingbottom || row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810504"));
    const QString symbol = EDcursign->text();
    // The stored table is marked up with these; a symbol holding one would split it.
    if (symbol.contains(QLatin1Char('<')) || symbol.contains(QLatin1Char('>')) || symbol.contains(QLatin1Char('\n')) ||
        symbol.contains(QLatin1Char('\r'))) {
        Beeper::beep();
        return;
    }
    setCurrencyColumn(LBcurrencies->Cell(row, 0), 1, symbol);
    m_typingIn = EDcursign;
    loadcurrencylistbox();
    m_typingIn = nullptr;
    EDcursign->setFocus();
    currencysaver();
}

void CompanySettingsWindow::EDcurexchange_TextChange()
{
    const int row = LBcurrencies->ListIndex();
    if (CURloadingbottom || row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810505"));
    bool whole = false;
    const double rate = ValueText::readNumber(EDcurexchange->text(), &whole);
    // Only a usable rate is stored; anything else keeps the last one (said when the field is left).
    if (!whole || !usableRate(rate))
        return;
    setCurrencyColumn(LBcurrencies->Cell(row, 0), 3, ValueText::storedNumberText(rate));
    // The field keeps what is being typed ("1." on the way to "1.5"); the list shows the rate.
    m_typingIn = EDcurexchange;
    loadcurrencylistbox();
    m_typingIn = nullptr;
    EDcurexchange->setFocus();
    currencysaver();
}

bool CompanySettingsWindow::usableRate(double rate) { return std::isfinite(rate) && rate > 0 && rate <= 1e12; }

// Leaving the rate field: a text that is no usable rate was never stored, so the field shows
// the stored rate again, after saying why.
void CompanySettingsWindow::EDcurexchange_EditingFinished()
{
    const int row = LBcurrencies->ListIndex();
    if (CURloadingbottom || row < 0 || m_refusing || !EDcurexchange->isEnabled())
        return;
    bool whole = false;
    const double rate = ValueText::readNumber(EDcurexchange->text(), &whole);
    const bool refused = !whole || !usableRate(rate);
    if (refused) {
        m_refusing = true;
        Prompter::instance().msgBox(L("The exchange rate must be a number greater than zero."),
                                    L("The rate stored before is kept."), this);
    }
    // The field shows the stored rate, in the list's form.
    const QStringList c = CurrencyRates::currencies().value(int(CurrencyRates::findcurrencyspot(LBcurrencies->Cell(row, 0))));
    {
        const bool was = CURloadingbottom;
        CURloadingbottom = true;
        EDcurexchange->setText(ValueText::formatMoneyValue(ValueText::readNumberText(c.value(3)), true));
        CURloadingbottom = was;
    }
    if (!refused)
        return;
    EDcurexchange->setFocus();
    EDcurexchange->selectAll();
    m_refusing = false;
}

// The tag of a currency in the tag pop-up: the service's row for it when listed, else the tag
// as text (empty for none).
void CompanySettingsWindow::showOnlineTag(const QString& tag)
{
    const bool was = CURloadingbottom;
    CURloadingbottom = true;
    int match = -1;
    for (int i = 2; i < POPcuronlinetag->ListCount() && match < 0; ++i)
        if (!tag.isEmpty() && POPcuronlinetag->RowTag(i).toString().compare(tag, Qt::CaseInsensitive) == 0)
            match = i;
    if (match < 0 && tag.compare(L("None"), Qt::CaseInsensitive) == 0 && POPcuronlinetag->ListCount() > 0)
        match = 0;
    if (match >= 0) {
        POPcuronlinetag->SetListIndex(match);
        POPcuronlinetag->setEditText(POPcuronlinetag->List(match));
    } else {
        POPcuronlinetag->setEditText(tag);
    }
    CURloadingbottom = was;
}

void CompanySettingsWindow::POPcuronlinetag_Change()
{
    const int row = LBcurrencies->ListIndex();
    const int choice = POPcuronlinetag->ListIndex();
    if (CURloadingbottom || row < 0 || choice < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810506"));
    applyOnlineTag(choice == 0 ? L("None") : POPcuronlinetag->RowTag(choice).toString());
}

void CompanySettingsWindow::POPcuronlinetag_TagTyped()
{
    const int row = LBcurrencies->ListIndex();
    if (CURloadingbottom || row < 0 || m_refusing)
        return;
    const QString text = POPcuronlinetag->currentText().trimmed();
    QString tag = text;
    for (int i = 0; i < POPcuronlinetag->ListCount(); ++i) {
        if (i != 1 && POPcuronlinetag->List(i).compare(text, Qt::CaseInsensitive) == 0) {
            tag = i == 0 ? L("None") : POPcuronlinetag->RowTag(i).toString();
            break;
        }
    }
    applyOnlineTag(tag);
}

bool CompanySettingsWindow::applyOnlineTag(const QString& tag)
{
    const int row = LBcurrencies->ListIndex();
    if (row < 0)
        return false;
    const QString id = LBcurrencies->Cell(row, 0);
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString stored = table.value(int(CurrencyRates::findcurrencyspot(id))).value(2);
    if (tag.compare(stored, Qt::CaseSensitive) == 0) {
        showOnlineTag(stored);
        return true;
    }
    const bool none = tag.isEmpty() || tag.compare(L("None"), Qt::CaseInsensitive) == 0;
    QString refusal;
    if (!none) {
        // Tags are the service's currency codes: letters and digits, and short.
        bool plain = tag.size() <= 16;
        for (const QChar ch : tag)
            plain = plain && ch.isLetterOrNumber();
        if (!plain) {
            refusal = L("An online tag holds letters and digits only, at most 16 of them.");
        } else {
            for (const QStringList& c : table)
                if (c.value(0).compare(id, Qt::CaseInsensitive) != 0 && c.value(2).compare(tag, Qt::CaseInsensitive) == 0)
                    refusal = L("Another currency already has the online tag ") + QStringLiteral("\u201C") + tag +
                              QStringLiteral("\u201D.");
        }
    }
    if (!refusal.isEmpty()) {
        m_refusing = true;
        Prompter::instance().msgBox(L("This online tag cannot be used."), refusal, this);
        showOnlineTag(stored);
        POPcuronlinetag->setFocus();
        POPcuronlinetag->lineEdit()->selectAll();
        m_refusing = false;
        return false;
    }
    if (id.compare(CurrencyRates::defaultcurrencyid(), Qt::CaseInsensitive) == 0 && !tag.isEmpty() &&
        tag.compare(L("None"), Qt::CaseInsensitive) == 0)
        RDupdatefrom(2)->setChecked(true);
    setCurrencyColumn(id, 2, tag);
    loadcurrencylistbox();
    currencysaver();
    getexchangenames();
    return true;
}

void CompanySettingsWindow::BBnewcurrency_Action()
{
    App().addcurrentmethod(QStringLiteral("1810507"));
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    QString id;
    bool taken = true;
    while (taken) { // an ID already in the table is drawn again
        id = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        taken = false;
        for (const QStringList& c : table)
            taken = taken || c.value(0).compare(id, Qt::CaseInsensitive) == 0;
    }
    // No online tag yet: the user types one (two currencies never share one), and the rate
    // field stays open for a rate typed by hand.
    table.append({id, QStringLiteral("$"), QString(), ValueText::storedNumberText(1.0), QStringLiteral("0"),
                  QString(), QString()});
    CurrencyRates::setcurrencies(table);
    loadcurrencylistbox();
    currencysaver();
    LBcurrencies->SetListIndex(LBcurrencies->ListCount() - 1);
    POPcuronlinetag->setFocus();
    POPcuronlinetag->lineEdit()->selectAll();
}

void CompanySettingsWindow::BBdeletecurrency_Action()
{
    const int row = LBcurrencies->ListIndex();
    if (row < 0 || LBcurrencies->ListCount() <= 1 || (m_countingRemoval && m_removalCount && m_removalCount->isActive()))
        return;
    App().addcurrentmethod(QStringLiteral("1810508"));
    const QString id = LBcurrencies->Cell(row, 0);
    // What still names the currency is counted on a worker: a large file keeps the window usable.
    m_countingRemoval = true;
    if (!m_removalCount) {
        m_removalCount = new BackgroundJob<QVector<qint64>>(this);
        m_removalCount->setPollInterval(100);
        m_removalCount->reportErrors = false; // a failed count removes nothing, silently
    }
    auto counted = std::make_shared<QVector<qint64>>();
    m_removalCount->onResult = [counted](QVector<qint64>& r) { *counted = std::move(r); };
    const bool isDefault = id.compare(CurrencyRates::defaultcurrencyid(), Qt::CaseInsensitive) == 0;
    m_removalCount->onFinished = [this, counted, id, isDefault](BackgroundJobOutcome outcome, const QString&) {
        const QVector<qint64> found = *counted;
        m_countingRemoval = false;
        if (outcome != BackgroundJobOutcome::Done || found.size() != 3)
            return; // the count failed or was cut short: nothing removed
        const qint64 total = found[0] + found[1] + found[2];
        if (total > 0 || isDefault) {
            const QString remove = L("Remove");
            Prompter::Request ask;
            ask.message = total > 0 ? L("This currency is still in use. Remove it anyway?")
                                    : L("This is the default currency. Remove it anyway?");
            ask.explanation = QString::number(found[0]) + L(" accounts, ") + QString::number(found[1]) +
                              L(" transactions and ") + QString::number(found[2]) +
                              L(" recurring transactions use it; their amounts will count as the default currency's.");
            if (isDefault)
                ask.explanation += QLatin1Char(' ') + L("The first remaining currency becomes the default currency.");
            ask.buttons = {remove, L("Cancel")};
            ask.defaultIndex = 1; // the button that keeps the currency
            ask.cancelIndex = 1;
            ask.icon = Prompter::Icon::Caution;
            ask.parent = this;
            if (Prompter::instance().ask(ask) != remove)
                return;
        }
        removeCurrency(id);
    };
    // Rows name their currency by ID; an empty ID, "none" or an ID the table lacks means the
    // default currency. Each table is read row by row on the worker and counted here.
    QSet<QString> known;
    for (const QStringList& c : CurrencyRates::currencies())
        known.insert(c.value(0).toCaseFolded());
    m_removalCount->start([id, isDefault, known](JobRun<QVector<qint64>>& run) {
        const QString wanted = id.toCaseFolded();
        QVector<qint64> counts;
        for (const char* sql : {"SELECT Currency FROM Accounts", "SELECT Currency FROM Transactions",
                                "SELECT Currency FROM RecurringTransactions"}) {
            SQLite::Statement q(Db::conn(), sql);
            qint64 n = 0;
            qint64 read = 0;
            QString last;
            bool lastUses = false;
            while (q.executeStep()) {
                if ((++read & 4095) == 0 && run.cancelled())
                    return;
                const QString currency = Db::readText(q.getColumn(0)).toCaseFolded();
                if (read == 1 || currency != last) { // rows of one currency often follow each other
                    last = currency;
                    lastUses = currency == wanted || (isDefault && !known.contains(currency));
                }
                if (lastUses)
                    ++n;
            }
            counts << n;
        }
        run.post(std::move(counts));
    });
}

void CompanySettingsWindow::removeCurrency(const QString& id)
{
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    if (table.size() <= 1)
        return; // the last currency stays
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).value(0).compare(id, Qt::CaseInsensitive) == 0) {
            table.remove(i);
            break;
        }
    }
    CurrencyRates::setcurrencies(table);
    LBcurrencies->SetListIndex(-1);
    // A removed default gives way to the first currency, which is stored with the table.
    const QString oldDefault = CurrencyRates::defaultcurrencyid();
    CurrencyRates::findcurrencyspot(oldDefault);
    if (id.compare(oldDefault, Qt::CaseInsensitive) == 0)
        rebaseRatesOnDefault();
    currencysaver();
    loadcurrencylistbox();
    getexchangenames();
}

// Rates are worths in the default currency: a new default divides every rate by its own,
// so it becomes 1.00 and the others keep their worth.
void CompanySettingsWindow::rebaseRatesOnDefault()
{
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const qint64 spot = CurrencyRates::findcurrencyspot(CurrencyRates::defaultcurrencyid());
    table = CurrencyRates::currencies();
    if (spot < 0 || spot >= table.size())
        return;
    const double base = ValueText::readNumberText(table.at(int(spot)).value(3));
    if (!std::isfinite(base) || base <= 0)
        return;
    for (QStringList& c : table) {
        const double r = ValueText::readNumberText(c.value(3));
        if (std::isfinite(r) && r > 0)
            c[3] = ValueText::storedNumberText(r / base);
    }
    table[int(spot)][3] = ValueText::storedNumberText(1.0);
    CurrencyRates::setcurrencies(table);
}

void CompanySettingsWindow::BBdefaultcurrency_Action()
{
    const int row = LBcurrencies->ListIndex();
    if (row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810509"));
    CurrencyRates::setdefaultcurrencyid(LBcurrencies->Cell(row, 0));
    rebaseRatesOnDefault();
    currencysaver();
    loadcurrencylistbox();
    getexchangenames();
}

void CompanySettingsWindow::CHsaveperitem_Action()
{
    if (CURloadingbottom)
        return;
    CurrencyRates::setsaveperitem(CHsaveperitem->isChecked());
    CurrencyRates::savecurrenciestodb();
}

void CompanySettingsWindow::CHusecurrencies_Action()
{
    if (!CURloadingbottom) {
        CurrencyRates::setusecurrencies(CHusecurrencies->isChecked());
        CurrencyRates::savecurrenciestodb();
    }
    stcuredescription1->setText(
        CHusecurrencies->isChecked()
            ? L("Currencies can be entered and used and amounts will be converted with exchange rates.")
            : L("Currencies can be entered and used but amounts will not be converted with exchange rates."));
}

void CompanySettingsWindow::RDupdatefrom_Action(int index)
{
    static const char* const texts[] = {
        "Quillmark will occasionally grab exchange rates from the Internet.",
        "Quillmark will grab exchange rates from Brackenwell whenever you sync between the two applications. "
        "Quillmark will also grab all currencies and currency ID numbers to allow you to keep the same currencies "
        "for items synced between the applications.",
        "You will need to manually update any currencies and any exchange."};
    if (index < 0 || index > 2)
        return;
    stcuredescription->setText(L(texts[index]));
    const bool fromBrackenwell = index == 1;
    if (fromBrackenwell) {
        LBcurrencies->SetListIndex(-1);
        GroupBox15->setEnabled(false);
    }
    LBcurrencies->setEnabled(!fromBrackenwell);
    BBnewcurrency->setEnabled(!fromBrackenwell);
    BBdeletecurrency->setEnabled(!fromBrackenwell);
    BBdefaultcurrency->setEnabled(!fromBrackenwell);
    pushbuttonupdate->setVisible(index != 2);
    if (CURloadingbottom)
        return;
    CurrencyRates::setupdatecurrenciesfrom(index);
    CurrencyRates::savecurrenciestodb();
    if (index == 0)
        getexchangenames();
}

// ---- exchange rates from the currency service ---------------------------------------------------

QString CompanySettingsWindow::CurrencyServiceURL; // set at start-up from the preferences file
int CompanySettingsWindow::CurrencyRequestTimeoutMs = 15000;

namespace {
constexpr qint64 MaxRatePageBytes = 1024 * 1024;

// The online tag of the default currency as stored in its row.
QString defaultOnlineTag()
{
    const qint64 spot = CurrencyRates::findcurrencyspot(CurrencyRates::defaultcurrencyid());
    return CurrencyRates::currencies().value(int(spot)).value(2);
}

// A page line whose tag or name would break the stored currency table, or whose tag is
// empty or too long, is dropped before the page is read.
bool usableRateLine(const QString& line)
{
    const QStringList fields = line.split(QStringLiteral("::"));
    const QString tag = fields.value(0);
    if (tag.trimmed().isEmpty() || tag.size() > 16)
        return false;
    for (const QString& f : fields.mid(0, 3))
        if (f.contains(QLatin1Char('\r')) || f.contains(QLatin1Char('<')) || f.contains(QLatin1Char('>')))
            return false;
    return true;
}
} // namespace

void CompanySettingsWindow::pushbuttonupdate_Action()
{
    if (App().ISLOCKED) {
        Beeper::beep();
        return;
    }
    if (RDupdatefrom(0)->isChecked()) {
        if (CurrencyServiceURL.trimmed().isEmpty()) {
            Prompter::instance().msgBox(L("The exchange rates could not be updated."),
                                        L("No address of the exchange-rate service is set: add it as "
                                          "CurrencyServiceAddress to the preferences file."),
                                        this);
            return;
        }
        m_reportRates = true; // the request the refill ends with reports its failure
        loadnewcurrencies();
        m_reportRates = false;
    } else if (RDupdatefrom(1)->isChecked()) {
        if (AppCommands::hooks().brackenwellRequestFromSettings)
            AppCommands::hooks().brackenwellRequestFromSettings(QStringLiteral("01-CURRENCIES"));
    }
}

void CompanySettingsWindow::getexchangenames()
{
    App().addcurrentmethod(QStringLiteral("1810602"));
    if (m_rateReply) { // a newer request replaces the outstanding one
        QNetworkReply* old = m_rateReply;
        m_rateReply = nullptr;
        old->abort();
    }
    m_reportThisRequest = m_reportRates;
    if (CurrencyServiceURL.isEmpty())
        return;
    QUrl url(CurrencyServiceURL + QStringLiteral("/currencies/index.php"));
    m_rateOid = defaultOnlineTag();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("oid"), QString::fromLatin1(QUrl::toPercentEncoding(m_rateOid)));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(CurrencyRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = TCPSocket1->get(request);
    m_rateReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxRatePageBytes) {
            reply->setProperty("oversize", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        TCPSocket1_PageReceived(reply);
    });
}

void CompanySettingsWindow::TCPSocket1_PageReceived(QNetworkReply* reply)
{
    if (reply != m_rateReply) // an older request, replaced meanwhile
        return;
    App().addcurrentmethod(QStringLiteral("1810603"));
    m_rateReply = nullptr;
    const bool report = m_reportThisRequest;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure;
    QString page;
    if (reply->property("oversize").toBool()) {
        failure = L("The reply of the currency service was too large.");
    } else if (reply->error() != QNetworkReply::NoError && status == 0) {
        failure = reply->errorString();
    } else if (status != 200) {
        failure = L("The currency service answered with status ") + QString::number(status) + QStringLiteral(".");
    } else {
        const QByteArray body = reply->readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        page = utf8.decode(body);
        if (body.size() > MaxRatePageBytes)
            failure = L("The reply of the currency service was too large.");
        else if (utf8.hasError())
            failure = L("The reply of the currency service is not a rate page.");
        else if (page.trimmed().isEmpty() || page.trimmed().startsWith(QLatin1Char('<')))
            failure = L("The reply of the currency service is not a rate page.");
    }
    // A reply for a default currency that has changed since would apply rates to the wrong base.
    if (failure.isEmpty() && m_rateOid.compare(defaultOnlineTag(), Qt::CaseSensitive) != 0)
        return;
    if (!failure.isEmpty()) {
        if (report)
            Prompter::instance().msgBox(L("The exchange rates could not be updated."), failure, this);
        return;
    }
    QStringList lines;
    for (QString line : page.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line == QStringLiteral(" ") || !usableRateLine(line))
            continue;
        lines << line;
    }
    const bool was = CURloadingbottom;
    CURloadingbottom = true; // rebuilding the pop-up changes no currency's tag
    POPcuronlinetag->DeleteAllRows();
    CurrencyRates::parsepageintocurrencies(lines.join(QLatin1Char('\n')));
    POPcuronlinetag->AddRow(L("None"));
    POPcuronlinetag->insertSeparator(POPcuronlinetag->count());
    for (const QStringList& c : CurrencyRates::onlinecurrencydata())
        POPcuronlinetag->AddRow(c.value(1) + QStringLiteral(" (") + c.value(0) + QStringLiteral(")"), c.value(1));
    CURloadingbottom = was;
    CurrencyRates::updateallexchangerates();
    loadcurrencylistbox();
}

// ---- imports of the data and sync pages ---------------------------------------------------------

void CompanySettingsWindow::EnableImportButtons()
{
    const AppCommandHooks& h = AppCommands::hooks();
    const bool files = h.importIIF && h.showDelimitedImportFromSetup;
    PushButton4->setEnabled(files);
    PushButton7->setEnabled(files);
    PushButton10->setEnabled(files && h.importQIF);
    PushButton9->setEnabled(bool(h.showAddressBookImport));
    const bool requests = bool(h.brackenwellRequestFromSettings);
    PushButton14->setEnabled(requests);
    PushButton15->setEnabled(requests);
    PushButton16->setEnabled(requests);
    PushButton11->setEnabled(bool(h.showHistoricalData));
    PushButton17->setEnabled(bool(h.brackenwellImportFromSettings));
    PushButton171->setEnabled(bool(h.brackenwellImportFromSettings));
}

void CompanySettingsWindow::ImportFromFile(int pageKind)
{
    const AppCommandHooks& h = AppCommands::hooks();
    const QString path = Prompter::instance().openFileName(L("Import From File..."), QString(), QString(), this);
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        Prompter::instance().msgBox(L("The file could not be found."), QDir::toNativeSeparators(path), this);
        return;
    }
    const QString ending = path.right(4);
    if (ending.compare(QStringLiteral(".iif"), Qt::CaseInsensitive) == 0) {
        static const char* const modes[] = {"accounts", "people", ""};
        if (h.importIIF)
            h.importIIF(path, QString::fromLatin1(modes[pageKind]));
    } else if (pageKind == 2 && ending.compare(QStringLiteral(".qif"), Qt::CaseInsensitive) == 0) {
        if (h.importQIF)
            h.importQIF(path);
    } else {
        static const int rows[] = {0, 3, 1}; // Accounts, People - Vendors, Transactions
        if (h.showDelimitedImportFromSetup)
            h.showDelimitedImportFromSetup(path, rows[pageKind]);
    }
}

// ---- checks page ------------------------------------------------------------------------------

void CompanySettingsWindow::LoadCheckTypes()
{
    App().addcurrentmethod(QStringLiteral("1810701"));
    ListCheckPrintFormats->DeleteAllRows();
    for (int n = 0; n <= 4; ++n) {
        const int row = ListCheckPrintFormats->AddRow(LocalizedText::lookup(Globals::GetCheckPrintFormatName(n)));
        ListCheckPrintFormats->SetCellTag(row, 0, n);
    }
    ListAccountCheckPF->DeleteAllRows();
    if (!Db::isOpen())
        return;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name, ID, CheckPrintFormat FROM Accounts WHERE Type = '0' "
                                        "ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            const int row = ListAccountCheckPF->AddRow(
                {Db::readText(q.getColumn(0)),
                 LocalizedText::lookup(Globals::GetCheckPrintFormatName(Db::readText(q.getColumn(2)).toLongLong()))});
            ListAccountCheckPF->SetCellTag(row, 0, qlonglong(q.getColumn(1).getInt64()));
            ListAccountCheckPF->Row(row)->setTextAlignment(1, Qt::AlignCenter);
        }
    } catch (const SQLite::Exception&) {
        ListAccountCheckPF->DeleteAllRows(); // the list stays empty
    }
}

void CompanySettingsWindow::ListCheckPrintFormats_Change()
{
    BevelButton1->setEnabled(ListCheckPrintFormats->ListIndex() >= 0);
}

void CompanySettingsWindow::EditSelectCheckFormat()
{
    const int row = ListCheckPrintFormats->ListIndex();
    if (row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810702"));
    if (Globals::openers().editCheckFormat)
        Globals::openers().editCheckFormat(this, ListCheckPrintFormats->CellTag(row, 0).toInt());
}

bool CompanySettingsWindow::ListAccountCheckPF_CellClick(int row, int column)
{
    if (column != 1 || row < 0 || row >= ListAccountCheckPF->ListCount())
        return false;
    ListAccountCheckPF->SetListIndex(row);
    ContCheck->DeleteAllRows();
    for (int n = 0; n <= 4; ++n)
        ContCheck->AddRow(LocalizedText::lookup(Globals::GetCheckPrintFormatName(n)), QString());
    ContCheck->Open();
    return true;
}

void CompanySettingsWindow::ContCheck_Action(const QString& text)
{
    int format = -1;
    for (int n = 0; n <= 4 && format < 0; ++n)
        if (LocalizedText::lookup(Globals::GetCheckPrintFormatName(n)).compare(text, Qt::CaseInsensitive) == 0)
            format = n;
    const int row = ListAccountCheckPF->ListIndex();
    if (format < 0 || row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810703"));
    const qint64 account = ListAccountCheckPF->CellTag(row, 0).toLongLong();
    int changed = 0;
    const bool ok = runGroup([&] {
        SQLite::Statement up(Db::conn(), "UPDATE Accounts SET CheckPrintFormat = ? WHERE ID = ?");
        up.bind(1, format);
        up.bind(2, static_cast<int64_t>(account));
        changed = up.exec();
    });
    if (!ok)
        return; // reported; the cell keeps the format on file
    if (changed == 0) {
        Prompter::instance().msgBox(L("This account no longer exists."), QString(), this);
        LoadCheckTypes();
        return;
    }
    ListAccountCheckPF->SetCell(row, 1, LocalizedText::lookup(Globals::GetCheckPrintFormatName(format)));
}

// ---- checks page texts -----------------------------------------------------------------------

void CompanySettingsWindow::EDcurstring_TextChange() { storeText("CurrencyString", EDcurstring->text()); }
void CompanySettingsWindow::EDcursymb_TextChange() { storeText("CurrencySymbol", EDcursymb->text()); }

// ---- assistant data pages: editors, historical data, sample data --------------------------------

void CompanySettingsWindow::ListAccounts_DoubleClick()
{
    const int row = ListAccounts->ListIndex();
    if (row < 0)
        return;
    // An association header's tag is "association", which the opener passes over.
    Globals::EditAccount(ListAccounts->CellTag(row, 0), true);
}

void CompanySettingsWindow::PushButton5_Action() { Globals::EditAccount(QVariant(qint64(-1)), true); }

void CompanySettingsWindow::ListPeople_DoubleClick()
{
    const int row = ListPeople->ListIndex();
    if (row < 0)
        return;
    Globals::EditPerson(ListPeople->CellTag(row, 0), true);
}

void CompanySettingsWindow::PushButton8_Action() { Globals::EditPerson(QVariant(qint64(-1)), true); }

void CompanySettingsWindow::PushButton11_Action()
{
    if (AppCommands::hooks().showHistoricalData)
        AppCommands::hooks().showHistoricalData();
}

void CompanySettingsWindow::PushButton18_Action()
{
    const QString answer = prompter().askButtons(
        L("Are you sure you'd like to generate sample data?"),
        L("This will exit the setup assistant and create some sample data for you to use when trying out Quillmark."),
        {L("OK"), L("Cancel")}, 1, Prompter::Icon::Caution, this);
    if (answer != L("OK"))
        return;
    // Nothing was written when the sample data failed (reported): the assistant stays open.
    if (!App().DoGenerateRandomData())
        return;
    IsFinished = true;
    close();
}

// ---- Brackenwell syncing page (the parts the loader runs) --------------------------------------

void CompanySettingsWindow::BRKDoEnableBasedonRadios()
{
    const int mode = selectedBrackSyncing();
    if (mode == 1) {
        BRACKDCmode(0)->setEnabled(true);
        CHBRKconvertDCwhenpaid->setEnabled(BRACKDCmode(1)->isChecked());
    } else {
        BRACKDCmode(0)->setEnabled(false);
        BRACKDCmode(1)->setEnabled(false);
        CHBRKconvertDCwhenpaid->setEnabled(false);
    }
    CHBRKconvertDCwhenpaid1->setEnabled(mode == 3);
}

// The sync mode stored in the company file, shown again without storing anything.
void CompanySettingsWindow::showStoredSyncMode()
{
    const qint64 stored =
        wholeNumber(Globals::GetCompanySetting(QStringLiteral("BRKSYNCmainmode"), QStringLiteral("number"), 10));
    const bool was = IsLoading;
    IsLoading = true;
    if (stored >= 0 && stored <= 3)
        BrackSyncing(int(stored))->setChecked(true);
    BRKDoEnableBasedonRadios();
    IsLoading = was;
}

void CompanySettingsWindow::BrackSyncing_Action(int)
{
    if (IsLoading) {
        BRKDoEnableBasedonRadios();
        return;
    }
    const int mode = selectedBrackSyncing();
    if (mode < 0)
        return;
    const bool needsReceivables = mode == 3 || (mode == 1 && BRACKDCmode(1)->isChecked());
    if (needsReceivables &&
        !Globals::GetCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool()) {
        // The refused mode is never stored: the one stored before shows again, whatever the answer.
        showStoredSyncMode();
        const QString ok = L("OK");
        const QString answer = prompter().askButtons(
            L("This company has Accounts Receivable/Payable turned off!"),
            L("With AR/AP turned off, you simply enter Bills or Payments when they are actually paid. Press OK to "
              "edit your company's settings for AR/AP."),
            {ok, L("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer == ok)
            ListBox8->SetListIndex(0);
        return;
    }
    BRKDoEnableBasedonRadios();
    const bool ok = runGroup([mode] {
        Globals::WriteCompanySetting(QStringLiteral("BRKSYNCmainmode"), qint64(mode));
        if (mode == 1)
            Globals::WriteCompanySetting(QStringLiteral("BRKSYNCdcmode"), qint64(0));
    });
    if (!ok)
        showStoredSyncMode();
}

// ---- events ------------------------------------------------------------------------------------

bool CompanySettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EDlglname && event->type() == QEvent::FocusIn) {
        EDlglname_GotFocus();
        return false;
    }
    auto* l = qobject_cast<QLabel*>(watched);
    if (l && (l == StaticText38 || l == StaticText40 || l == StaticText44)) {
        switch (event->type()) {
        case QEvent::Enter: LinkLabel_MouseEnter(l); break;
        case QEvent::Leave: LinkLabel_MouseExit(l); break;
        case QEvent::MouseButtonPress:
            if (l == StaticText38)
                return StaticText38_MouseDown();
            if (l == StaticText40)
                return StaticText40_MouseDown();
            return StaticText44_MouseDown();
        default: break;
        }
    }
    return LocalizedWindow::eventFilter(watched, event);
}
