#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "controls/GraphicsExtras.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/ContextMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/InterfacePictures.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/FiscalDates.h"
#include "people/PeopleWindows.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <cmath>
#include <stdexcept>

namespace {

QPointer<CompanySettingsWindow> g_instance;
// The window whose refreshers are installed (a closed window waiting to be deleted may
// outlive the opening of the next one).
const CompanySettingsWindow* g_refresherOwner = nullptr;

} // namespace

namespace CompanySettingsParts {

QFont sizedFont(const QFont& base, int designSize)
{
    QFont f(base);
    if (designSize > 0 && designSize != 12)
        f.setPointSizeF(std::max(6.0, base.pointSizeF() + (designSize - 12)));
    return f;
}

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

qint64 wholeNumber(const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < -1e15 || d > 1e15)
        return -1;
    return qint64(d);
}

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

} // namespace CompanySettingsParts

using namespace CompanySettingsParts;

namespace {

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

void CompanySettingsWindow::CreateControls()
{
    createFrame();
    createCompanyPage();
    createCalendarPage();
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
