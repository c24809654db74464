#include "mainwindow/MainWindow.h"

#include <QPointer>

#include "app/App.h"
#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "accounts/AccountWindow.h"
#include "controls/ContextMenu.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/TotalsBarView.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/QuickActionsMenu.h"
#include "mainwindow/PeoplePane.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/RecurringPane.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/SearchJob.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainWindowControls.h"
#include "model/AccountInfo.h"
#include "model/CompanySettings.h"
#include "model/FiscalYearSplit.h"
#include "company/FiscalYearProgressDialog.h"
#include "model/Localization.h"
#include "people/PeopleWindows.h"
#include "recurring/RecurringScan.h"
#include "platform/AnchorLayout.h"
#include "platform/BulkWriteGate.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "platform/Prompter.h"
#include "platform/UnsavedWork.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <SQLiteCpp/Exception.h>
#include <cmath>

namespace {

QPointer<MainWindow> g_instance;

QString loc(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

bool sameText(const QVariant& tag, const char* text)
{
    return SidebarTag::toText(tag).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

// The kinds of the special sidebar rows, as their row tags read.
bool isSpecialKind(const QVariant& tag)
{
    return sameText(tag, "PEOPLE") || sameText(tag, "RECURRING") || sameText(tag, "SEARCHROW")
           || sameText(tag, "OVERVIEW");
}

// Applies a widths text ("*,*,130,100,80,80") to a list's columns: numbers are pixels, "*"
// columns share what is left.
void applyListWidths(QTreeWidget* list, const QString& widths)
{
    const QStringList fields = widths.split(QLatin1Char(','));
    QHeaderView* h = list->header();
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(0);
    for (int c = 0; c < list->columnCount(); ++c) {
        const QString f = fields.value(c).trimmed();
        if (f.isEmpty() || f == QLatin1String("*")) {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, f.toInt());
        }
    }
}

// Text sizes of the layout are design points of 1/72 inch on the designed window, where one
// point is one pixel; they are given as pixel sizes so the texts fit the designed controls.
void setFontSize(QWidget* w, int points, bool bold = false)
{
    QFont f = w->font();
    f.setPixelSize(points);
    f.setBold(bold);
    w->setFont(f);
}

// Clears a Boolean flag when the scope ends, whatever way it ends.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

QString MainWindow::FiscalYearHelpURL = QStringLiteral("https://quillmark.example/help/fiscal-years");

MainWindow::Hooks& MainWindow::hooks()
{
    static Hooks h;
    return h;
}

MainWindow::AccountFilter::AccountFilter(qint64 index, QWidget* parent) : LocalizedBevelButton(parent), Index(index)
{
    setObjectName(QStringLiteral("AccountFilter"));
    setProperty("index", index);
}

// ---- the shared instance --------------------------------------------------------------------

MainWindow* MainWindow::instance()
{
    if (!g_instance) {
        auto* w = new MainWindow;
        g_instance = w;
        w->show();
        w->Event_Open();
    }
    return g_instance;
}

MainWindow* MainWindow::existing() { return g_instance; }

MainWindow::MainWindow() : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("MainWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    _CreateControls0();
    _CreateControls1();
    AddMenuHandlers();
    openControls();
    Globals::registerView(this, true);
    // The account editor and a delayed fiscal-year run refill the account list after a change.
    const auto reloadAccounts = [] {
        if (MainWindow* w = MainWindow::existing())
            w->IRFLoadAccounts();
    };
    AccountWindow::reloadMainWindowAccounts = reloadAccounts;
    FiscalYearProgressDialog::setRefreshAfterDelayedRun(reloadAccounts);
    // The person editor and the merge window refill the people pane after a change.
    PeopleWindows::listHooks().reloadMainWindowPeople = [] {
        if (MainWindow* w = MainWindow::existing())
            w->IRFLoadPeople();
    };
    Globals::openers().sidebarSelectedTag = [] {
        MainWindow* w = MainWindow::existing();
        if (!w || !w->ListAccounts)
            return QVariant();
        const qint64 row = w->ListAccounts->ListIndex();
        if (row < 0 || row >= w->ListAccounts->ListCount())
            return QVariant();
        return w->ListAccounts->CellTag(row, 0);
    };
}

MainWindow::~MainWindow()
{
    Globals::unregisterView(this);
    if (g_instance == this)
        Globals::setBalanceUpdateListener({});
    if (g_instance == this)
        g_instance = nullptr;
    if (ListTransactions)
        ListTransactions->StopWork();
    MySearchTimer.reset();
    MyOverviewTimer.reset();
    if (MySearchThread)
        WorkerThread::abandon(MySearchThread);
    MySearchThread = nullptr;
    if (MyOverviewThread)
        WorkerThread::abandon(MyOverviewThread);
    MyOverviewThread = nullptr;
}

void MainWindow::Layout()
{
    setMenuBar(MenuBar::instance().createMenuBar(this));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("MainArea"));
    setCentralWidget(content);
    m_anchors = new AnchorLayout(content, QSize(854, 530));
    const int menuHeight = menuBar()->sizeHint().height();
    content->setMinimumSize(850, 400);
    setMaximumSize(32000, 32000);
    resize(854, 530 + menuHeight);
    setWindowTitle(QString());
}

// ---- the frame controls ---------------------------------------------------------------------

void MainWindow::_CreateControls0()
{
    QWidget* win = contentArea();
    AnchorLayout& a = *m_anchors;

    ListAccountsBackdropNotTransparent = new QWidget(win);
    ListAccountsBackdropNotTransparent->setObjectName(QStringLiteral("ListAccountsBackdropNotTransparent"));
    ListAccountsBackdropNotTransparent->setAutoFillBackground(true);
    ListAccountsBackdropNotTransparent->setFocusPolicy(Qt::NoFocus);
    a.place(ListAccountsBackdropNotTransparent, 0, 76, 288, 454, QStringLiteral("LTB"));

    CanvToolbarBackground = new ToolbarStripView(win);
    CanvToolbarBackground->setObjectName(QStringLiteral("CanvToolbarBackground"));
    a.place(CanvToolbarBackground, 0, 0, 854, 77, QStringLiteral("LTR"));
    CanvToolbarBackground->WantsText = [this] { return CanvToolbarBackground_WantsText(); };
    connect(CanvToolbarBackground, &ToolbarStripView::WantsPopup, this,
            &MainWindow::CanvToolbarBackground_WantsPopup);
    connect(CanvToolbarBackground, &ToolbarStripView::Open, this,
            [this] { CanvToolbarBackground->MyWindow = this; });

    EDSearchField = new QLineEdit(CanvToolbarBackground);
    EDSearchField->setObjectName(QStringLiteral("EDSearchField"));
    EDSearchField->setPlaceholderText(QStringLiteral("Search..."));
    setFontSize(EDSearchField, 12);
    EDSearchField->setVisible(false);
    a.place(EDSearchField, 11, 34, 268, 22, QStringLiteral("LT"));
    connect(EDSearchField, &QLineEdit::textChanged, this, [this] { EDSearchField_TextChange(); });
    EDSearchField->installEventFilter(this);

    BTNOther = new QPushButton(QStringLiteral("..."), CanvToolbarBackground);
    BTNOther->setObjectName(QStringLiteral("BTNOther"));
    setFontSize(BTNOther, 18, true);
    a.place(BTNOther, 746, 34, 41, 20, QStringLiteral("TR"));
    connect(BTNOther, &QPushButton::clicked, this, [this] { BTNOther_Action(); });

    BTNNew = new QPushButton(QStringLiteral("+"), CanvToolbarBackground);
    BTNNew->setObjectName(QStringLiteral("BTNNew"));
    setFontSize(BTNNew, 18, true);
    a.place(BTNNew, 798, 34, 41, 20, QStringLiteral("TR"));
    connect(BTNNew, &QPushButton::clicked, this, [this] { BTNNew_Action(); });

    POPYear = new QComboBox(CanvToolbarBackground);
    POPYear->setObjectName(QStringLiteral("POPYear"));
    setFontSize(POPYear, 12);
    POPYear->addItem(QStringLiteral("2015"));
    POPYear->setCurrentIndex(0);
    POPYear->setVisible(false);
    a.place(POPYear, 291, 35, 131, 20, QStringLiteral("LT"));
    connect(POPYear, &QComboBox::currentIndexChanged, this, [this] { POPYear_Change(); });

    QWidget::setTabOrder(EDSearchField, BTNOther);
    QWidget::setTabOrder(BTNOther, BTNNew);
    QWidget::setTabOrder(BTNNew, POPYear);

    TCPSocket1 = new QNetworkAccessManager(this);
    TCPSocket1->setObjectName(QStringLiteral("TCPSocket1"));

    auto pictureButton = [&](auto*& b, const char* name, int left, bool enabled, const QString& help) {
        b = new std::remove_reference_t<decltype(*b)>(win);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(enabled);
        b->setToolTip(help);
        b->medown = false;
        a.place(b, left, -104, 32, 24, QStringLiteral("TR"));
    };
    const QString deleteHelp = QStringLiteral("Delete the selected Client or Project.");
    const QString newHelp = QStringLiteral("Create a new Client or Project.");
    pictureButton(CANVminusbutton1, "CANVminusbutton1", 570, false, deleteHelp);
    connect(CANVminusbutton1, &PictureButton::Clicked, this, [this] { CANVminusbutton1_Clicked(); });
    pictureButton(CANVactions1, "CANVactions1", 601, true, QString());
    connect(CANVactions1, &PictureButton::MouseDown, this, [this] { CANVactions1_MouseDown(); });
    pictureButton(canvplusbutton1, "canvplusbutton1", 539, true, newHelp);
    connect(canvplusbutton1, &PictureButton::MouseDown, this, [this] { canvplusbutton1_MouseDown(); });

    ContextualMenuPLActions = new ContextMenu(this);
    ContextualMenuPLActions->setObjectName(QStringLiteral("ContextualMenuPLActions"));
    ContextualMenuPLActions->Action = [this](const QString& text, const QString& tag) {
        ContextualMenuPLActions_Action(text, tag);
    };
    ContextualMenuNewPL = new ContextMenu(this);
    ContextualMenuNewPL->setObjectName(QStringLiteral("ContextualMenuNewPL"));
    ContextualMenuNewPL->Action = [this](const QString& text, const QString& tag) {
        ContextualMenuNewPL_Action(text, tag);
    };

    PGAccountTop = new QStackedWidget(win);
    PGAccountTop->setObjectName(QStringLiteral("PGAccountTop"));
    for (int i = 0; i < 11; ++i)
        PGAccountTop->addWidget(new QWidget(PGAccountTop));
    PGAccountTop->setCurrentIndex(0);
    PGAccountTop->setVisible(false);
    a.place(PGAccountTop, 180, 923, 566, 75, QStringLiteral("LTR"));
    auto explanation = [&](QLabel*& label, const char* name, int page, const QString& text) {
        label = new QLabel(text, PGAccountTop->widget(page));
        label->setObjectName(QString::fromLatin1(name));
        setFontSize(label, 10);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(101, 101, 101));
        label->setPalette(p);
        label->setAutoFillBackground(true);
        a.place(label, 191, 971, 546, 25, QStringLiteral("LTR"));
    };
    explanation(StaticText1, "StaticText1", 3,
                QStringLiteral("This is an income account. This means that a positive amount in the \"Income\" column "
                               "will be adding money to the account selected in the \"Account\" column."));
    explanation(StaticText2, "StaticText2", 4,
                QStringLiteral("This is an expense account. This means that a positive amount in the \"Expense\" "
                               "column will be taking money away from the account selected in the \"Account\" column."));

    const char* captions[4] = {"All Accounts", "Bank/Cash", "Income/Expense", "Bank Cash Income"};
    const int lefts[4] = {-1, 75, 180, 300};
    const int widths[4] = {78, 106, 108, 108};
    m_filters.resize(4);
    auto filterButton = [&](int i) {
        auto* b = new AccountFilter(i, win);
        b->setText(QString::fromUtf8(captions[i]));
        b->setCheckable(true);
        b->setChecked(i == 0);
        b->setFocusPolicy(Qt::NoFocus);
        setFontSize(b, 11);
        b->setVisible(false);
        a.place(b, lefts[i], -49, widths[i], 22, QStringLiteral("LT"));
        connect(b, &QToolButton::clicked, this, [this, b] { AccountFilter_Action(b); });
        m_filters[i] = b;
    };
    filterButton(0);
    filterButton(1);
    filterButton(2);

    pictureButton(CANVminusbutton2, "CANVminusbutton2", 723, false, deleteHelp);
    connect(CANVminusbutton2, &PictureButton::Clicked, this, [this] { CANVminusbutton2_Clicked(); });
    pictureButton(CANVactions2, "CANVactions2", 754, false, QString());
    connect(CANVactions2, &PictureButton::MouseDown, this, [this] { CANVactions2_MouseDown(); });
    pictureButton(canvplusbutton2, "canvplusbutton2", 692, true, newHelp);
    connect(canvplusbutton2, &PictureButton::MouseDown, this, [this] { canvplusbutton2_MouseDown(); });

    TMrecurringtrans = new QTimer(this);
    TMrecurringtrans->setObjectName(QStringLiteral("TMrecurringtrans"));
    TMrecurringtrans->setInterval(600000);
    TMrecurringtrans->setSingleShot(false);
    connect(TMrecurringtrans, &QTimer::timeout, this, [this] { TMrecurringtrans_Action(); });
    TMrecurringtrans->start();

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Action(); });
    Timer2->start();

    filterButton(3);

    ListAccounts = new SidebarView(win);
    ListAccounts->setObjectName(QStringLiteral("ListAccounts"));
    ListAccounts->ColumnCount = 1;
    a.place(ListAccounts, 0, 76, 288, 454, QStringLiteral("LTB"));
    ListAccounts->SetListIndex(0);
    connect(ListAccounts, &SidebarView::Change, this, [this] { ListAccounts_Change(); });
    connect(ListAccounts, &SidebarView::WasDoubleClick, this, [this] { ListAccounts_WasDoubleClick(); });
    connect(ListAccounts, &SidebarView::MakeContextualMenu, this, [this] { ListAccounts_MakeContextualMenu(); });
    ListAccounts->WantsRecurAmount = [this] { return ListAccounts_WantsRecurAmount(); };

    Toolbar21 = new MainToolBar(this);
    Toolbar21->setObjectName(QStringLiteral("Toolbar21"));
    addToolBar(Toolbar21);

    // The native search field of other platforms: a place holder of its size that takes no
    // input, so the search field under it stays the one the user types into.
    NSSearchFieldControlMBS1 = new QWidget(win);
    NSSearchFieldControlMBS1->setObjectName(QStringLiteral("NSSearchFieldControlMBS1"));
    NSSearchFieldControlMBS1->setAttribute(Qt::WA_TransparentForMouseEvents);
    NSSearchFieldControlMBS1->setVisible(false);
    a.place(NSSearchFieldControlMBS1, 11, 34, 268, 22, QStringLiteral("LT"));
}

// ---- the pane controls ----------------------------------------------------------------------

void MainWindow::_CreateControls1()
{
    QWidget* win = contentArea();
    AnchorLayout& a = *m_anchors;

    TimerCheckUpdateAccountListBalances = new QTimer(this);
    TimerCheckUpdateAccountListBalances->setObjectName(QStringLiteral("TimerCheckUpdateAccountListBalances"));
    TimerCheckUpdateAccountListBalances->setInterval(1000);
    connect(TimerCheckUpdateAccountListBalances, &QTimer::timeout, this,
            [this] { TimerCheckUpdateAccountListBalances_Action(); });
    TimerCheckUpdateAccountListBalances->start();
    // A stored balance is shown as soon as its worker ends, the timer staying as the fallback.
    Globals::setBalanceUpdateListener([window = QPointer<MainWindow>(this)] {
        if (window)
            window->TimerCheckUpdateAccountListBalances_Action();
    });

    PagePanel1 = new QStackedWidget(win);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget(PagePanel1);
        page->setObjectName(QStringLiteral("PagePanel1Page%1").arg(i));
        PagePanel1->addWidget(page);
    }
    PagePanel1->setCurrentIndex(0);
    a.place(PagePanel1, 287, 76, 567, 454, QStringLiteral("LTRB"));
    QWidget* page0 = PagePanel1->widget(0);
    QWidget* page1 = PagePanel1->widget(1);
    QWidget* page2 = PagePanel1->widget(2);
    QWidget* page3 = PagePanel1->widget(3);
    QWidget* page4 = PagePanel1->widget(4);

    // Register page. The totals bar is made after the register (it follows it) but stays
    // above it, covering the register's last pixel row.
    ListTransactions = new RegisterView(page0);
    ListTransactions->setObjectName(QStringLiteral("ListTransactions"));
    setFontSize(ListTransactions, 11);
    ListTransactions->CurrentlyEditingRecord = 0;
    ListTransactions->CurrentEditColumn = 0;
    ListTransactions->CurrentEditRow = 0;
    ListTransactions->MyAccountFrom = 0;
    ListTransactions->MYAccountType = 0;
    ListTransactions->AddedFuturesLine = -1;
    a.place(ListTransactions, 287, 76, 567, 431, QStringLiteral("LTRB"));
    ComboingField = ListTransactions->MYComboField;
    EditingField = ListTransactions->MyEditingField;

    if (hooks().makeTotalsBar) {
        CanvTotals = hooks().makeTotalsBar(ListTransactions, page0);
    } else {
        auto* bar = new TotalsBarView(page0);
        bar->attachToRegister(ListTransactions);
        CanvTotals = bar;
    }
    CanvTotals->setObjectName(QStringLiteral("CanvTotals"));
    a.place(CanvTotals, 287, 506, 567, 24, QStringLiteral("LRB"));
    CanvTotals->raise();

    ProgressWheel1 = new ProgressWheel(CanvTotals);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    ProgressWheel1->setVisible(false);
    a.place(ProgressWheel1, 833, 510, 16, 16, QStringLiteral("RB"));
    if (TotalsBarView* bar = totalsBar())
        bar->myProgressWheel = ProgressWheel1;
    connect(ListTransactions, &RegisterView::loadStarted, this, [this] { ProgressWheel1->show(); });
    connect(ListTransactions, &RegisterView::balancesShown, this, [this] { ProgressWheel1->hide(); });
    connect(ListTransactions, &RegisterView::noAccountShown, this, [this] { ProgressWheel1->hide(); });

    // Search page.
    LBSearch = new SearchResultsList(page1);
    LBSearch->setObjectName(QStringLiteral("LBSearch"));
    LBSearch->domanual = true;
    LBSearch->SetColumnCount(2);
    LBSearch->setHeaderHidden(true);
    LBSearch->setRootIsDecorated(false);
    LBSearch->setUniformRowHeights(true);
    LBSearch->setSelectionMode(QAbstractItemView::SingleSelection);
    LBSearch->setItemDelegate(new SearchResultsDelegate(LBSearch));
    LBSearch->setStyleSheet(QStringLiteral("QTreeView::item { height: 24px; }"));
    LBSearch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LBSearch->header()->setSectionResizeMode(QHeaderView::Stretch);
    setFontSize(LBSearch, 11);
    a.place(LBSearch, 287, 76, 567, 454, QStringLiteral("LTRB"));
    connect(LBSearch, &QTreeWidget::itemDoubleClicked, this, [this] { LBSearch_DoubleClick(); });

    auto noResults = [&](QLabel*& label, const char* name, QWidget* parent, int height) {
        label = new QLabel(QStringLiteral("No Results"), parent);
        label->setObjectName(QString::fromLatin1(name));
        setFontSize(label, 30);
        label->setAlignment(Qt::AlignCenter);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(125, 125, 125));
        label->setPalette(p);
        label->setAutoFillBackground(true);
        label->setVisible(false);
        a.place(label, 307, 105, 527, height, QStringLiteral("LTRB"));
    };
    noResults(STNoResults, "STNoResults", LBSearch, 398);

    ProgressWheel2 = new ProgressWheel(page1);
    ProgressWheel2->setObjectName(QStringLiteral("ProgressWheel2"));
    ProgressWheel2->setVisible(false);
    a.place(ProgressWheel2, 833, 510, 16, 16, QStringLiteral("RB"));

    // Recurring page.
    LBRecurringItems = new AlternatingListBox(page2);
    LBRecurringItems->setObjectName(QStringLiteral("LBRecurringItems"));
    LBRecurringItems->SetHeadings({QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Payee"),
                                   QStringLiteral("Recur Every"), QStringLiteral("Next Recur"),
                                   QStringLiteral("Amount")});
    setFontSize(LBRecurringItems, 11);
    LBRecurringItems->setSelectionMode(QAbstractItemView::SingleSelection);
    LBRecurringItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LBRecurringItems->setStyleSheet(QStringLiteral("QTreeView::item { height: 24px; }"));
    LBRecurringItems->setRootIsDecorated(false);
    applyListWidths(LBRecurringItems, QStringLiteral("*,*,130,100,80,80"));
    a.place(LBRecurringItems, 287, 166, 567, 335, QStringLiteral("LTRB"));
    connect(LBRecurringItems, &QTreeWidget::itemDoubleClicked, this, [this] { LBRecurringItems_DoubleClick(); });
    LBRecurringItems->KeyDown = [this](const QString& key) { return LBRecurringItems_KeyDown(key); };

    CanvRecurringBack = new WindowPaintedView(page2);
    CanvRecurringBack->setObjectName(QStringLiteral("CanvRecurringBack"));
    a.place(CanvRecurringBack, 287, 78, 567, 88, QStringLiteral("LTR"));
    CanvRecurringBack->Paint = [this](QPainter& g) {
        RecurringPane::CanvRecurringBack_Paint(g, CanvRecurringBack->width(), CanvRecurringBack->height());
    };

    PBReviewPendingRecur = new QPushButton(QStringLiteral("Recurred Items: 0"), CanvRecurringBack);
    PBReviewPendingRecur->setObjectName(QStringLiteral("PBReviewPendingRecur"));
    setFontSize(PBReviewPendingRecur, 12);
    PBReviewPendingRecur->setDefault(true);
    PBReviewPendingRecur->setEnabled(false);
    a.place(PBReviewPendingRecur, 594, 94, 240, 20, QStringLiteral("TR"));
    connect(PBReviewPendingRecur, &QPushButton::clicked, this, [this] { PBReviewPendingRecur_Action(); });

    STRecurExplain = new QLabel(QStringLiteral("You have no recurring items awaiting review."), CanvRecurringBack);
    STRecurExplain->setObjectName(QStringLiteral("STRecurExplain"));
    setFontSize(STRecurExplain, 12);
    STRecurExplain->setAlignment(Qt::AlignCenter);
    {
        QPalette p = STRecurExplain->palette();
        p.setColor(QPalette::WindowText, QColor(132, 132, 132));
        STRecurExplain->setPalette(p);
    }
    a.place(STRecurExplain, 307, 94, 275, 20, QStringLiteral("LTR"));

    auto bottomBar = [&](WindowPaintedView*& canvas, const char* name, QWidget* page) {
        canvas = new WindowPaintedView(page);
        canvas->setObjectName(QString::fromLatin1(name));
        a.place(canvas, 287, 500, 567, 30, QStringLiteral("LRB"));
        WindowPaintedView* c = canvas;
        canvas->Paint = [c](QPainter& g) { RecurringPane::CanvRecurringBottom_Paint(g, c->width(), c->height()); };
    };
    auto smallButton = [&](QPushButton*& b, const char* name, const QString& caption, QWidget* parent, int left,
                           int width, int points, bool bold) {
        b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        setFontSize(b, points, bold);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        a.place(b, left, 511, width, 16, QStringLiteral("LB"));
    };
    bottomBar(CanvRecurringBottom, "CanvRecurringBottom", page2);
    smallButton(BTNRecurAdd, "BTNRecurAdd", QStringLiteral("+"), CanvRecurringBottom, 293, 24, 13, true);
    connect(BTNRecurAdd, &QPushButton::clicked, this, [this] { BTNRecurAdd_Action(); });
    smallButton(BTNRecurDelete, "BTNRecurDelete", QStringLiteral("-"), CanvRecurringBottom, 320, 24, 13, true);
    connect(BTNRecurDelete, &QPushButton::clicked, this, [this] { BTNRecurDelete_Action(); });

    // People page.
    LBPeople = new AlternatingListBox(page3);
    LBPeople->setObjectName(QStringLiteral("LBPeople"));
    LBPeople->SetHeadings({QStringLiteral("Name"), QStringLiteral("Company"), QStringLiteral("Type"),
                           QStringLiteral("Phone"), QStringLiteral("Email")});
    setFontSize(LBPeople, 11);
    LBPeople->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LBPeople->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LBPeople->setStyleSheet(QStringLiteral("QTreeView::item { height: 20px; }"));
    LBPeople->setRootIsDecorated(false);
    applyListWidths(LBPeople, QStringLiteral("*,*,90,100,*"));
    a.place(LBPeople, 287, 76, 567, 425, QStringLiteral("LTRB"));
    connect(LBPeople, &QTreeWidget::itemDoubleClicked, this, [this] { LBPeople_DoubleClick(); });
    connect(LBPeople, &QTreeWidget::itemSelectionChanged, this, [this] { LBPeople_Change(); });
    LBPeople->KeyDown = [this](const QString& key) { return LBPeople_KeyDown(key); };

    bottomBar(CanvRecurringBottom1, "CanvRecurringBottom1", page3);
    smallButton(BTNPeopleAdd, "BTNPeopleAdd", QStringLiteral("+"), CanvRecurringBottom1, 293, 24, 13, true);
    connect(BTNPeopleAdd, &QPushButton::clicked, this, [this] { BTNPeopleAdd_Action(); });
    smallButton(BTNPeopleDelete, "BTNPeopleDelete", QStringLiteral("-"), CanvRecurringBottom1, 320, 24, 13, true);
    connect(BTNPeopleDelete, &QPushButton::clicked, this, [this] { BTNPeopleDelete_Action(); });

    POPPeopleFilter = new QComboBox(CanvRecurringBottom1);
    POPPeopleFilter->setObjectName(QStringLiteral("POPPeopleFilter"));
    PeoplePane::POPPeopleFilter_Open(POPPeopleFilter);
    setFontSize(POPPeopleFilter, 11);
    a.place(POPPeopleFilter, 713, 504, 135, 20, QStringLiteral("RB"));
    connect(POPPeopleFilter, &QComboBox::currentIndexChanged, this, [this] { POPPeopleFilter_Change(); });

    smallButton(BTNPeopleMerge, "BTNPeopleMerge", QStringLiteral("Merge Selected"), CanvRecurringBottom1, 356, 100,
                11, false);
    connect(BTNPeopleMerge, &QPushButton::clicked, this, [this] { BTNPeopleMerge_Action(); });

    noResults(STNoResultsContacts, "STNoResultsContacts", page3, 376);

    // Overview page.
    CanvOverview = new OverviewView(page4);
    CanvOverview->setObjectName(QStringLiteral("CanvOverview"));
    a.place(CanvOverview, 287, 78, 567, 452, QStringLiteral("LTRB"));

    ProgressWheelOverview = new ProgressWheel(CanvOverview);
    ProgressWheelOverview->setObjectName(QStringLiteral("ProgressWheelOverview"));
    a.place(ProgressWheelOverview, 813, 490, 30, 30, QStringLiteral("RB"));
}

void MainWindow::AddMenuHandlers()
{
    // The window answers FilePrintSelectedTransactionasCheck and EditFind through
    // handleMenuCommand; the register and its editors answer EditDuplicate themselves.
}

// What the controls do when they open with the window.
void MainWindow::openControls()
{
    EDSearchField->setVisible(true);
    POPYear->setVisible(true);
    CanvToolbarBackground->MyWindow = this;
    // The bottom-bar buttons stand 3 pixels higher than laid out.
    for (QPushButton* b : {BTNRecurAdd, BTNRecurDelete, BTNPeopleAdd, BTNPeopleDelete, BTNPeopleMerge})
        RecurringPane::BTNRecurAdd_Open(b);
    RecurringPane::LBRecurringItems_Open(LBRecurringItems);
    PeoplePane::LBPeople_Open(LBPeople);
}

MainWindow::AccountFilter* MainWindow::accountFilter(qint64 index) const
{
    return index >= 0 && index < m_filters.size() ? m_filters[int(index)] : nullptr;
}

TotalsBarView* MainWindow::totalsBar() const { return qobject_cast<TotalsBarView*>(CanvTotals); }

void MainWindow::setCachedRecurringCount(qint64 value)
{
    if (value == mCachedRecurringCount)
        return;
    mCachedRecurringCount = value;
    if (ListAccounts)
        ListAccounts->repaint();
}

// ---- window events --------------------------------------------------------------------------

void MainWindow::Event_Open()
{
    MakeCocoaTransparent();
    MainWindow::instance()->GoToPosition(Preferences::MainWinLocation);
    bool matched = false;
    for (qint64 i = 0; i < 4; ++i) {
        const bool down = i == Preferences::AccountFilterMode;
        m_filters[int(i)]->setChecked(down);
        matched = matched || down;
    }
    if (!matched)
        m_filters[0]->setChecked(true);
    SetupControlsForWindow(false);
    if (Preferences::WasFullScreen)
        showFullScreen();
    HasFinishedInitialOpen = true;
}

void MainWindow::Event_Resizing()
{
    // The edit place is read only while an edit is open: the layout's zeros name no edit.
    if (ListTransactions && ListTransactions->IsEditing && ListTransactions->CurrentEditRow >= 0)
        ListTransactions->EditRecord(ListTransactions->CurrentlyEditingRecord, ListTransactions->CurrentEditRow,
                                     ListTransactions->CurrentEditColumn, true);
}

void MainWindow::Event_Resized()
{
    checktorelockcontrols();
    recordLocation();
    SetupControlsForWindow(true);
}

bool MainWindow::Event_KeyDown(const QString&) { return false; }

void MainWindow::Event_Activate()
{
    HasFocus = true;
    if (CanvToolbarBackground)
        CanvToolbarBackground->repaint();
}

void MainWindow::Event_Deactivate()
{
    HasFocus = false;
    if (CanvToolbarBackground)
        CanvToolbarBackground->repaint();
}

void MainWindow::Event_Moved() { recordLocation(); }

bool MainWindow::Event_CancelClose(bool) { return false; }

void MainWindow::Event_EnableMenuItems()
{
    bool on = false;
    const int row = ListTransactions ? ListTransactions->ListIndex() : -1;
    if (row >= 0 && !ListTransactions->Cell(row, 2).isEmpty())
        on = ListTransactions->RowID(row) != -1;
    MenuCommands::enable(QStringLiteral("FilePrintSelectedTransactionasCheck"), on);
}

bool MainWindow::_FilePrintSelectedTransactionasCheck_Action()
{
    const int row = ListTransactions->ListIndex();
    if (row < 0)
        return false;
    if (hooks().PrintCheckForTransaction)
        hooks().PrintCheckForTransaction(ListTransactions->RowID(row));
    return true;
}

bool MainWindow::_EditFind_Action()
{
    EDSearchField->setFocus(Qt::ShortcutFocusReason);
    EDSearchField->selectAll();
    return true;
}

bool MainWindow::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("FilePrintSelectedTransactionasCheck"), Qt::CaseInsensitive) == 0)
        return _FilePrintSelectedTransactionasCheck_Action();
    if (itemName.compare(QLatin1String("EditFind"), Qt::CaseInsensitive) == 0)
        return _EditFind_Action();
    return false;
}

void MainWindow::enableMenuItems()
{
    MenuCommands::enable(QStringLiteral("EditFind"));
    Event_EnableMenuItems();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the user, the main window ends the program: typed work is settled first.
    if (event->spontaneous() && !UnsavedWork::settleAll()) {
        event->ignore();
        return;
    }
    if (Event_CancelClose(false)) {
        event->ignore();
        return;
    }
    if (ListTransactions)
        ListTransactions->StopWork();
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && g_instance == this)
        g_instance = nullptr;
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    Event_Moved();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Event_Resizing();
    Event_Resized();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Event_Activate();
        else
            Event_Deactivate();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (!Event_KeyDown(event->text()))
        QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EDSearchField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (EDSearchField_KeyDown(key->key()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- geometry -------------------------------------------------------------------------------

QString MainWindow::locationText() const
{
    const QRect r = geometry();
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

void MainWindow::recordLocation()
{
    if (!HasFinishedInitialOpen)
        return;
    if (isFullScreen())
        return;
    MainWindow* w = existing() ? existing() : this;
    Preferences::MainWinLocation = w->locationText();
    Preferences::SavePreferences();
}

void MainWindow::GoToPosition(const QString& location)
{
    if (location.isEmpty())
        return;
    const QStringList fields = location.split(QLatin1Char(','));
    auto field = [&](int i) -> int {
        bool ok = false;
        const double v = fields.value(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return 0;
        return int(std::trunc(qBound(-1.0e9, v, 1.0e9)));
    };
    int left = field(0);
    int top = field(1);
    const int width = field(2);
    const int height = field(3);
    const QSize minimum = minimumSizeHint().expandedTo(minimumSize());
    QRect r(left, top, qMax(width, minimum.width()), qMax(height, minimum.height()));
    if (QScreen* main = QGuiApplication::primaryScreen()) {
        const QRect screen = main->geometry();
        if (screen.width() < r.left())
            r.moveLeft(200);
        if (screen.height() < r.top())
            r.moveTop(200);
        // A rectangle that meets no screen at all (negative places, a monitor that is gone)
        // comes back where the user can reach it.
        bool onScreen = false;
        for (QScreen* s : QGuiApplication::screens())
            onScreen = onScreen || s->geometry().intersects(r);
        if (!onScreen)
            r.moveTopLeft(QPoint(200, 200));
    }
    setGeometry(r);
}

void MainWindow::SetupControlsForWindow(bool flag)
{
    if (flag)
        return;
    if (Toolbar21) {
        Toolbar21->setVisible(false);
        removeToolBar(Toolbar21);
        delete Toolbar21;
        // The content area takes the toolbar's place at once.
        if (QLayout* frame = layout())
            frame->activate();
    }
    AnchorLayout& a = *m_anchors;
    const int height = contentArea()->height();
    const int lift = a.currentRect(PagePanel1).top() - 40;
    QRect r = a.currentRect(ListAccounts);
    a.setRect(ListAccounts, QRect(r.left(), 40, r.width(), height - 40));
    r = a.currentRect(PagePanel1);
    a.setRect(PagePanel1, QRect(r.left(), 40, r.width(), height - 40));
    // The panes move up with their panel: controls locked to the top edge follow it, those
    // locked to top and bottom grow by the same amount, the others keep their places.
    if (lift != 0) {
        const QList<QWidget*> inside = PagePanel1->findChildren<QWidget*>();
        for (QWidget* c : inside) {
            if (!a.manages(c))
                continue;
            const AnchorLayout::Locks locks = a.locks(c);
            if (!(locks & AnchorLayout::LockTop))
                continue;
            QRect cr = a.currentRect(c);
            if (locks & AnchorLayout::LockBottom)
                cr.setTop(cr.top() - lift);
            else
                cr.translate(0, -lift);
            a.setRect(c, cr);
        }
    }
    for (QWidget* c : {static_cast<QWidget*>(POPYear), static_cast<QWidget*>(BTNNew),
                       static_cast<QWidget*>(BTNOther), static_cast<QWidget*>(EDSearchField)}) {
        r = a.currentRect(c);
        r.moveTop(10);
        a.setRect(c, r);
    }
    r = a.currentRect(CanvToolbarBackground);
    r.setHeight(41);
    a.setRect(CanvToolbarBackground, r);
    // Controls inside a moved panel are placed again against its new place.
    a.apply();
}

void MainWindow::checktorelockcontrols()
{
    if (bottomwas.isEmpty())
        return;
    const QList<QWidget*> controls = contentArea()->findChildren<QWidget*>();
    for (int i = 0; i < controls.size() && i < bottomwas.size(); ++i) {
        if (!m_anchors->manages(controls[i]))
            continue;
        AnchorLayout::Locks locks = m_anchors->locks(controls[i]);
        locks.setFlag(AnchorLayout::LockBottom, bottomwas[i]);
        m_anchors->setLocks(controls[i], locks);
    }
    bottomwas.clear();
}

// ---- title ----------------------------------------------------------------------------------

void MainWindow::updatecompanyname()
{
    const QString name =
        Globals::GetCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString();
    const QString title = loc("Quillmark");
    setWindowTitle(name.isEmpty() ? title : title + QStringLiteral(" (") + name + QStringLiteral(")"));
    if (CanvOverview && CanvOverview->CompanyName != name) {
        CanvOverview->CompanyName = name;
        CanvOverview->update();
    }
}

// ---- the sidebar ----------------------------------------------------------------------------

QString MainWindow::currentFilterWord() const
{
    static const char* words[4] = {"", "bank", "expense", "bankinc"};
    for (int i = 0; i < 4; ++i)
        if (m_filters[i]->isChecked())
            return QString::fromLatin1(words[i]);
    return QString();
}

void MainWindow::IRFLoadAccounts()
{
    if (!Db::isOpen())
        return;
    // While an import writes, the sidebar keeps its rows until the commit or the rollback.
    if (BulkWriteGate::deferRead(this, "accounts", [this] { IRFLoadAccounts(); }))
        return;
    FlagGuard loading(ListAccounts->IsLoading);

    // The fiscal-year pop-up.
    POPYear->clear();
    POPYear->addItem(loc("What is this?"), QVariant(qint64(-10)));
    POPYear->addItem(loc("Refresh Year List"), QVariant(qint64(-11)));
    POPYear->insertSeparator(POPYear->count());
    const QVector<qint64> years = FiscalYearSplit::GetListOfFiscalYears(false);
    if (!years.contains(FiscalYearSplit::CurrentSelectedFiscalYear) && FiscalYearSplit::CurrentSelectedFiscalYear != -1)
        FiscalYearSplit::CurrentSelectedFiscalYear = 0;
    int selected = -1;
    for (qint64 year : years) {
        POPYear->addItem(QString::number(year), QVariant(year));
        if (year == FiscalYearSplit::CurrentSelectedFiscalYear)
            selected = POPYear->count() - 1;
    }
    if (!years.isEmpty())
        POPYear->insertSeparator(POPYear->count());
    POPYear->addItem(QStringLiteral("All Time"), QVariant(qint64(-1)));
    POPYear->setCurrentIndex(selected >= 0 ? selected : POPYear->count() - 1);
    if (CanvToolbarBackground)
        CanvToolbarBackground->update();

    // The rows.
    const qint64 index = ListAccounts->ListIndex();
    const qint64 remembered = index != -1 ? SidebarTag::toNumber(ListAccounts->CellTag(index, 0)) : -1;
    const QString filter = currentFilterWord();
    ListAccounts->DeleteAllRows();
    ListAccounts->additionalrowinfo.clear();
    ListAccounts->accounttypes.clear();
    ListAccounts->InsertSpecialRow(QStringLiteral("Company Overview"), QStringLiteral("OVERVIEW"), false);
    ListAccounts->InsertSpecialRow(QStringLiteral("Recurring Transactions"), QStringLiteral("RECURRING"), false);
    ListAccounts->InsertSpecialRow(QStringLiteral("People"), QStringLiteral("PEOPLE"), false);
    try {
        const QStringList associations = Globals::GetAssociationsList();
        for (const QString& name : associations)
            ListAccounts->AddAssociation(name, true, filter);
        ListAccounts->AddAssociation(loc("None"), true, filter);
        ListAccounts->UpdateBalances();
    } catch (const SQLite::Exception& e) {
        App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }

    if (remembered != -1) {
        for (qint64 row = 0; row < ListAccounts->ListCount(); ++row) {
            if (SidebarTag::toNumber(ListAccounts->CellTag(row, 0)) == remembered) {
                ListAccounts->SetListIndex(row);
                break;
            }
        }
    }
    if (ListAccounts->ListIndex() == -1)
        IRFLoadTransactions();
    if (ListAccounts->ListIndex() == -1 && ListAccounts->ListCount() > 0)
        ListAccounts->SetListIndex(0);
    // Selecting the remembered account during the refill put the totals bar into its loading
    // look without reloading the register, so no load would end it: the bar computes its
    // figures again (or, with a load of the register under way, that load's end does).
    if (TotalsBarView* bar = totalsBar(); bar && bar->IsLoading && !ListTransactions->IsLoading()) {
        if (bar->MyAccountFor != 0 && bar->MyAccountFor == ListTransactions->MyAccountFrom) {
            bar->LoadTotals(true);
        } else {
            bar->IsLoading = false;
            bar->update();
        }
    }
    IRFLoadRecurringItems();
    ListAccounts->repaint();
}

qint64 MainWindow::selectedSidebarAccount() const
{
    const qint64 row = ListAccounts->ListIndex();
    if (row < 0 || row >= ListAccounts->ListCount())
        return 0;
    if (isSpecialKind(ListAccounts->RowTag(row)))
        return 0;
    const QVariant tag = ListAccounts->CellTag(row, 0);
    if (sameText(tag, "association"))
        return 0;
    return SidebarTag::toNumber(tag);
}

bool MainWindow::sidebarRowIsSpecial(qint64 row) const { return isSpecialKind(ListAccounts->RowTag(row)); }

void MainWindow::ListAccounts_Change()
{
    const qint64 index = ListAccounts->ListIndex();
    const QVariant rowTag = index != -1 ? ListAccounts->RowTag(index) : QVariant();
    if (index != -1 && sameText(rowTag, "SEARCHROW")) {
        PagePanel1->setCurrentIndex(1);
        // Transactions saved, deleted or changed since the search ran: it runs again.
        if (m_searchStale && !EDSearchField->text().isEmpty()) {
            m_searchStale = false;
            StartSearchThread(false);
        }
        return;
    }
    if (index != -1 && sameText(rowTag, "RECURRING")) {
        IRFLoadRecurringItems();
        PagePanel1->setCurrentIndex(2);
        return;
    }
    if (index != -1 && sameText(rowTag, "OVERVIEW")) {
        IRFLoadOverview();
        PagePanel1->setCurrentIndex(4);
        return;
    }
    if (index != -1 && sameText(rowTag, "PEOPLE")) {
        IRFLoadPeople();
        PagePanel1->setCurrentIndex(3);
        return;
    }
    PagePanel1->setCurrentIndex(0);
    if (!ListAccounts->IsLoading)
        IRFLoadTransactions();
    const bool selected = index != -1;
    CANVminusbutton1->setEnabled(selected);
    CANVminusbutton2->setEnabled(selected);
    CANVactions2->setEnabled(selected);
    if (TotalsBarView* bar = totalsBar()) {
        bar->IsLoading = true;
        bar->repaint();
    }
}

void MainWindow::ListAccounts_WasDoubleClick()
{
    const qint64 row = ListAccounts->ListIndex();
    if (row < 0 || row >= ListAccounts->ListCount())
        return;
    const QVariant tag = ListAccounts->CellTag(row, 0);
    if (sameText(tag, "association")) {
        // The header's caption is a display text ("Accounts" heads the accounts stored with
        // no association); the editor gets the association's stored name.
        const QString stored = ListAccounts->HeaderAssociation(row);
        Globals::EditAssociation(stored.isEmpty() ? ListAccounts->Cell(row, 0) : stored);
        return;
    }
    if (sidebarRowIsSpecial(row))
        return;
    Globals::EditAccount(QVariant(SidebarTag::toNumber(tag)), false);
}

qint64 MainWindow::ListAccounts_WantsRecurAmount() { return CachedRecurringCount(); }

void MainWindow::SelectAccount(qint64 accountID)
{
    for (qint64 row = 0; row < ListAccounts->ListCount(); ++row) {
        if (SidebarTag::toNumber(ListAccounts->CellTag(row, 0)) == accountID) {
            ListAccounts->SetListIndex(row);
            return;
        }
    }
}

void MainWindow::ListAccounts_MakeContextualMenu()
{
    ContextualMenuPLActions->DeleteAllRows();
    const qint64 row = ListAccounts->ListIndex();
    if (row >= 0 && row < ListAccounts->ListCount() && !sidebarRowIsSpecial(row)
        && !sameText(ListAccounts->CellTag(row, 0), "association")) {
        ContextualMenuPLActions->AddRow(loc("View Account In New Window"), QString());
        ContextualMenuPLActions->AddSeparator();
        ContextualMenuPLActions->AddRow(loc("Edit Account..."), QString());
        ContextualMenuPLActions->AddRow(loc("Delete Account..."), QString());
    }
    ContextualMenuPLActions->AddSeparator();
    ContextualMenuPLActions->AddRow(loc("All Accounts"), QString());
    ContextualMenuPLActions->AddRow(loc("Bank/Cash Accounts"), QString());
    ContextualMenuPLActions->AddRow(loc("Income/Expense Accounts"), QString());
    ContextualMenuPLActions->Open();
}

// ---- the register ---------------------------------------------------------------------------

void MainWindow::IRFLoadTransactions()
{
    if (BulkWriteGate::deferRead(this, "transactions", [this] { IRFLoadTransactions(); }))
        return;
    ListTransactions->AddedFuturesLine = -1;
    const qint64 row = ListAccounts->ListIndex();
    if (row == -1) {
        ListTransactions->IRFLoadTransactions(0);
        if (TotalsBarView* bar = totalsBar())
            bar->ClearStuff();
        return;
    }
    const QVariant tag = row < ListAccounts->ListCount() ? ListAccounts->CellTag(row, 0) : QVariant();
    if (sameText(tag, "association")) {
        if (TotalsBarView* bar = totalsBar())
            bar->ClearStuff();
        ListTransactions->IRFLoadTransactions(0);
        return;
    }
    const qint64 accountID = SidebarTag::toNumber(tag);
    if (accountID > 0) {
        const qint64 type = AccountInfo(accountID).GetMyAccountType();
        if (type >= 0 && type < PGAccountTop->count())
            PGAccountTop->setCurrentIndex(int(type));
    }
    // The register sets its widths, captions and type for the account and starts loading
    // it; an ID that names no account leaves it empty.
    ListTransactions->IRFLoadTransactions(accountID);
}

qint64 MainWindow::registerAccount() const { return ListTransactions ? ListTransactions->MyAccountFrom : 0; }

void MainWindow::reloadTransaction(qint64 transactionID)
{
    if (ListTransactions)
        ListTransactions->LoadRecordBack(transactionID, true);
}

void MainWindow::reloadTotals()
{
    if (BulkWriteGate::deferRead(this, "totals", [this] { reloadTotals(); }))
        return;
    if (ListTransactions && ListTransactions->MyAccountFrom > 0)
        IRFLoadTransactions();
    if (ListAccounts) {
        ListAccounts->UpdateBalances();
        ListAccounts->update();
    }
    refreshFigureViews();
}

void MainWindow::refreshFigureViews()
{
    if (!PagePanel1)
        return;
    const int page = PagePanel1->currentIndex();
    // The overview is read again whenever it is shown (ListAccounts_Change); the search
    // results only when marked stale.
    if (page == 4)
        IRFLoadOverview();
    const bool searching = EDSearchField && !EDSearchField->text().isEmpty();
    if (page == 1 && searching) {
        m_searchStale = false;
        StartSearchThread(false);
    } else if (searching) {
        m_searchStale = true;
    }
}

void MainWindow::deleteSelectedTransaction()
{
    const int row = ListTransactions->ListIndex();
    if (row < 0)
        return;
    const qint64 id = ListTransactions->RowID(row);
    if (id <= 0)
        return; // the blank entry line holds no transaction
    if (!Globals::TryDeleteTransaction(id))
        return;
    ListTransactions->InputCancelled(false);
    // The deletion may already have reloaded the register: only a row that still holds the
    // deleted transaction is taken out.
    const int now = ListTransactions->ListIndex();
    if (now >= 0 && ListTransactions->RowID(now) == id)
        ListTransactions->model()->RemoveRow(now);
    ListTransactions->PutInBalances();
}

void MainWindow::deleteSelectedAccount()
{
    const qint64 accountID = selectedSidebarAccount();
    if (accountID <= 0)
        return;
    if (Globals::TryDeleteAccount(accountID)) {
        IRFLoadAccounts();
        IRFLoadTransactions();
    }
}

// ---- action buttons and menus ---------------------------------------------------------------

void MainWindow::CANVminusbutton1_Clicked() { deleteSelectedAccount(); }

void MainWindow::CANVminusbutton2_Clicked() { deleteSelectedTransaction(); }

void MainWindow::CANVactions1_MouseDown()
{
    ContextualMenuPLActions->DeleteAllRows();
    if (ListAccounts->ListIndex() != -1) {
        ContextualMenuPLActions->AddRow(loc("View Account In New Window"), QString());
        ContextualMenuPLActions->AddSeparator();
        ContextualMenuPLActions->AddRow(loc("Edit Account..."), QString());
        ContextualMenuPLActions->AddRow(loc("Delete Account..."), QString());
        ContextualMenuPLActions->AddSeparator();
    }
    ContextualMenuPLActions->AddRow(loc("All Accounts"), QString());
    ContextualMenuPLActions->AddRow(loc("Bank/Cash Accounts"), QString());
    ContextualMenuPLActions->AddRow(loc("Income/Expense Accounts"), QString());
    ContextualMenuPLActions->AddRow(loc("Bank/Cash and Income Accounts"), QString());
    ContextualMenuPLActions->Open();
}

void MainWindow::canvplusbutton1_MouseDown()
{
    ContextualMenuNewPL->DeleteAllRows();
    ContextualMenuNewPL->AddRow(loc("New Account"), QString());
    ContextualMenuNewPL->Open();
}

void MainWindow::CANVactions2_MouseDown()
{
    ContextualMenuPLActions->DeleteAllRows();
    ContextualMenuPLActions->AddRow(loc("Edit Transaction..."), QString());
    ContextualMenuPLActions->AddRow(loc("Delete Transaction..."), QString());
    ContextualMenuPLActions->Open();
}

void MainWindow::canvplusbutton2_MouseDown()
{
    ContextualMenuNewPL->DeleteAllRows();
    ContextualMenuNewPL->AddRow(loc("New Transaction"), QString());
    ContextualMenuNewPL->Open();
}

void MainWindow::ContextualMenuPLActions_Action(const QString& text, const QString&)
{
    if (text == loc("View Account In New Window")) {
        if (const qint64 id = selectedSidebarAccount(); id > 0)
            Globals::ViewAccountInNewWindow(id);
    } else if (text == loc("Edit Account...")) {
        if (const qint64 id = selectedSidebarAccount(); id > 0)
            Globals::EditAccount(QVariant(id), false);
    } else if (text == loc("Delete Account...")) {
        deleteSelectedAccount();
    } else if (text == loc("All Accounts")) {
        SelectFilterMode(0);
    } else if (text == loc("Bank/Cash Accounts")) {
        SelectFilterMode(1);
    } else if (text == loc("Income/Expense Accounts")) {
        SelectFilterMode(2);
    } else if (text == loc("Bank/Cash and Income Accounts")) {
        SelectFilterMode(3);
    } else if (text == loc("Edit Transaction...")) {
        ListTransactions->EditSelectedTransactionInSeparateWindow();
    } else if (text == loc("Delete Transaction...")) {
        deleteSelectedTransaction();
    }
}

void MainWindow::ContextualMenuNewPL_Action(const QString& text, const QString&)
{
    if (text == loc("New Transaction"))
        Globals::EditTransaction(QVariant(qint64(-1)), -1);
    else if (text == loc("New Account"))
        Globals::EditAccount(QVariant(qint64(-1)), false);
}

void MainWindow::SelectFilterMode(qint64 mode)
{
    for (int i = 0; i < 4; ++i)
        m_filters[i]->setChecked(i == mode);
    Preferences::AccountFilterMode = mode;
    Preferences::SavePreferences();
    IRFLoadAccounts();
}

void MainWindow::AccountFilter_Action(AccountFilter* button)
{
    const qint64 i = button->Index;
    if (button->isChecked()) {
        for (int j = 0; j < 4; ++j)
            if (j != i)
                m_filters[j]->setChecked(false);
        Preferences::AccountFilterMode = i;
        Preferences::SavePreferences();
        IRFLoadAccounts();
        return;
    }
    for (AccountFilter* f : m_filters)
        if (f->isChecked())
            return;
    button->setChecked(true);
    IRFLoadAccounts();
}

// ---- toolbar --------------------------------------------------------------------------------

void MainWindow::BTNNew_Action()
{
    QuickActionsMenu menu(this);
    menu.GetAction(QStringLiteral("MenuTypeAdd"), BTNNew, [this](qint64 code) { PerformMenuAction(code); });
}

void MainWindow::BTNOther_Action()
{
    QuickActionsMenu menu(this);
    menu.GetAction(QStringLiteral("MenuTypeOther"), BTNOther, [this](qint64 code) { PerformMenuAction(code); });
}

void MainWindow::PerformMenuAction(qint64 code)
{
    AppCommandHooks& app = AppCommands::hooks();
    switch (code) {
    case 0:
        Globals::EditTransaction(QVariant(qint64(-1)), -1);
        break;
    case 1:
        Globals::EditAccount(QVariant(qint64(-1)), false);
        break;
    case 2:
        Globals::EditPerson(QVariant(qint64(-1)), false);
        break;
    case 3:
        if (app.newBillOrPayment)
            app.newBillOrPayment(6);
        break;
    case 4:
        if (app.newBillOrPayment)
            app.newBillOrPayment(5);
        break;
    case 6:
        if (app.showCharts)
            app.showCharts();
        break;
    case 8:
        if (app.payBillsOrPayments)
            app.payBillsOrPayments(6);
        break;
    case 9:
        if (app.payBillsOrPayments)
            app.payBillsOrPayments(5);
        break;
    case 10:
        if (app.brackenwellTransactions)
            app.brackenwellTransactions();
        break;
    case 11:
        if (app.showPreferences)
            app.showPreferences();
        break;
    default:
        break;
    }
}

QString MainWindow::CanvToolbarBackground_WantsText() { return POPYear->currentText(); }

void MainWindow::CanvToolbarBackground_WantsPopup()
{
    QMenu menu(this);
    for (int i = 0; i < POPYear->count(); ++i) {
        const QVariant tag = POPYear->itemData(i);
        if (!tag.isValid()) {
            menu.addSeparator();
            continue;
        }
        QAction* item = Globals::QuickMakeMenuItem(POPYear->itemText(i), QPixmap(), QPixmap(), tag.toLongLong(),
                                                   true, true, false);
        item->setParent(&menu);
        menu.addAction(item);
    }
    QAction* chosen = prompter().execMenu(&menu, QCursor::pos());
    if (chosen && !chosen->isSeparator()) {
        const QString tagText = chosen->data().toString();
        if (!tagText.isEmpty() && tagText != QLatin1String("-")) {
            for (int i = 0; i < POPYear->count(); ++i) {
                const QVariant rowTag = POPYear->itemData(i);
                if (rowTag.isValid() && rowTag.toLongLong() == chosen->data().toLongLong()) {
                    POPYear->setCurrentIndex(i);
                    break;
                }
            }
        }
    }
    CanvToolbarBackground->HasSelectedItem();
}

void MainWindow::POPYear_Change()
{
    if (ListAccounts->IsLoading)
        return;
    const int index = POPYear->currentIndex();
    if (index < 0)
        return;
    const QVariant data = POPYear->itemData(index);
    if (!data.isValid())
        return;
    const qint64 tag = data.toLongLong();
    if (tag == -10) {
        UrlOpener::open(QUrl(FiscalYearHelpURL));
        IRFLoadAccounts();
        return;
    }
    if (tag == -11) {
        FiscalYearProgressDialog* progress = FiscalYearProgressDialog::Instance();
        progress->show();
        progress->DoDelayedStart = true;
        return;
    }
    FiscalYearSplit::CurrentSelectedFiscalYear = tag;
    if (PagePanel1->currentIndex() == 0)
        IRFLoadTransactions();
    else if (PagePanel1->currentIndex() == 1)
        StartSearch();
    Preferences::SavePreferences();
}

// ---- search ---------------------------------------------------------------------------------

void MainWindow::EDSearchField_TextChange()
{
    if (EDSearchField->text().isEmpty())
        EndSearch();
    else
        StartSearch();
}

bool MainWindow::EDSearchField_KeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        StartSearch();
        return true;
    }
    return false;
}

void MainWindow::EndSearch() { ListAccounts->RemoveSearchRow(); }

void MainWindow::StartSearch()
{
    const QString text = EDSearchField->text();
    if (text.isEmpty()) {
        EndSearch();
        return;
    }
    const qint64 index = ListAccounts->ListIndex();
    const bool peopleShowing = index != -1 && index < ListAccounts->ListCount()
                               && sameText(ListAccounts->RowTag(index), "PEOPLE");
    ListAccounts->InsertSpecialRow(text, QStringLiteral("SEARCHROW"), !peopleShowing);
    if (!peopleShowing) {
        StartSearchThread(false);
        return;
    }
    IRFLoadPeople();
    for (qint64 row = 0; row < ListAccounts->ListCount(); ++row) {
        if (sameText(ListAccounts->RowTag(row), "PEOPLE")) {
            ListAccounts->SetListIndex(row);
            break;
        }
    }
    ListAccounts->update();
}

void MainWindow::StartSearchThread(bool peopleOnly)
{
    STNoResults->hide();
    STNoResultsContacts->hide();
    SearchStart start;
    start.text = EDSearchField->text();
    start.peopleOnly = peopleOnly;
    start.personType = POPPeopleFilter->currentIndex() - 1;
    start.results = LBSearch;
    start.people = LBPeople;
    start.progressWheel = ProgressWheel2;
    start.noResultsLabel = peopleOnly ? STNoResultsContacts : STNoResults;
    ::StartSearchThread(MySearchThread, MySearchTimer, start, this);
}

void MainWindow::LBSearch_DoubleClick()
{
    const int row = LBSearch->ListIndex();
    if (row < 0)
        return;
    const QVariant kind = LBSearch->RowTag(row);
    if (sameText(kind, "TypeAccount"))
        SelectAccount(LBSearch->CellTag(row, 0).toLongLong());
    else if (sameText(kind, "TypePerson"))
        Globals::EditPerson(LBSearch->CellTag(row, 0), false);
    else if (sameText(kind, "TypeTransaction"))
        Globals::EditTransaction(LBSearch->CellTag(row, 0), LBSearch->CellTag(row, 1).toLongLong());
}

// ---- timers ---------------------------------------------------------------------------------

void MainWindow::TMrecurringtrans_Action()
{
    if (BulkWriteGate::deferRead(this, "recurring", [this] { TMrecurringtrans_Action(); }))
        return;
    ValueText::CheckForRecurred(true, false);
    if (hooks().CheckDoBackup)
        hooks().CheckDoBackup();
}

void MainWindow::Timer2_Action()
{
    if (OpenedBefore)
        return;
    OpenedBefore = true;
    if (Preferences::AutoCheckForUpdates && hooks().checkforupdates)
        hooks().checkforupdates();
}

void MainWindow::TimerCheckUpdateAccountListBalances_Action()
{
    // While an import writes, the stored balances wait in their queue until it has ended.
    if (BulkWriteGate::deferRead(this, "balances", [this] { TimerCheckUpdateAccountListBalances_Action(); }))
        return;
    // The balance texts are read again before the repaint, so the sidebar shows the
    // balances the workers have just stored.
    const QVector<qint64> updated = Globals::DrainAccountBalanceUpdates(
        [this](const QVector<qint64>&) { ListAccounts->UpdateBalances(); }, [this] { ListAccounts->repaint(); });
    // The figures of the overview and the search follow the balances just stored.
    if (!updated.isEmpty())
        refreshFigureViews();
}

// ---- recurring, people and overview panes ---------------------------------------------------

void MainWindow::IRFLoadRecurringItems()
{
    RecurringPane::Controls controls;
    controls.LBRecurringItems = LBRecurringItems;
    controls.STRecurExplain = STRecurExplain;
    controls.PBReviewPendingRecur = PBReviewPendingRecur;
    setCachedRecurringCount(RecurringPane::IRFLoadRecurringItems(controls));
}

void MainWindow::IRFLoadPeople() { StartSearchThread(true); }

void MainWindow::TryDeletePeople()
{
    if (PeoplePane::TryDeletePeople(LBPeople))
        IRFLoadPeople();
}

void MainWindow::IRFLoadOverview()
{
    ::StartOverviewThread(MyOverviewThread, MyOverviewTimer, CanvOverview, ProgressWheelOverview, this);
}

void MainWindow::LBRecurringItems_DoubleClick() { RecurringPane::LBRecurringItems_DoubleClick(LBRecurringItems); }

bool MainWindow::LBRecurringItems_KeyDown(const QString& key)
{
    bool deleted = false;
    const bool taken = RecurringPane::LBRecurringItems_KeyDown(LBRecurringItems, key, &deleted);
    if (deleted)
        IRFLoadRecurringItems();
    return taken;
}

void MainWindow::PBReviewPendingRecur_Action() { RecurringPane::PBReviewPendingRecur_Action(); }

void MainWindow::BTNRecurAdd_Action() { RecurringPane::BTNRecurAdd_Action(); }

void MainWindow::BTNRecurDelete_Action()
{
    if (RecurringPane::BTNRecurDelete_Action(LBRecurringItems))
        IRFLoadRecurringItems();
}

void MainWindow::LBPeople_DoubleClick() { PeoplePane::LBPeople_DoubleClick(LBPeople); }

void MainWindow::LBPeople_Change()
{
    PeoplePane::Controls controls;
    controls.LBPeople = LBPeople;
    controls.POPPeopleFilter = POPPeopleFilter;
    controls.BTNPeopleDelete = BTNPeopleDelete;
    controls.BTNPeopleMerge = BTNPeopleMerge;
    PeoplePane::LBPeople_Change(controls);
}

bool MainWindow::LBPeople_KeyDown(const QString& key)
{
    bool reload = false;
    const bool taken = PeoplePane::LBPeople_KeyDown(LBPeople, key, &reload);
    if (reload)
        IRFLoadPeople();
    return taken;
}

void MainWindow::BTNPeopleAdd_Action() { PeoplePane::BTNPeopleAdd_Action(); }

void MainWindow::BTNPeopleDelete_Action() { TryDeletePeople(); }

void MainWindow::POPPeopleFilter_Change() { IRFLoadPeople(); }

void MainWindow::BTNPeopleMerge_Action() { PeoplePane::BTNPeopleMerge_Action(LBPeople, this); }
