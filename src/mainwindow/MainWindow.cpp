#include "mainwindow/MainWindow.h"

// The main window's frame: building and placing its controls, opening, showing, moving,
// resizing and closing. The panes' controls and contents are in MainWindowPanes.cpp, the
// menu commands and the toolbar's actions in MainWindowCommands.cpp.

#include "app/App.h"
#include "app/FileTypes.h"
#include "app/MenuBar.h"
#include "controls/ContextMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainWindowControls.h"
#include "mainwindow/MainWindowSupport.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/PeoplePane.h"
#include "model/FiscalYearSplit.h"
#include "model/RecordChanges.h"
#include "platform/Db.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/RecurringPane.h"
#include "mainwindow/SearchJob.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "company/FiscalYearProgressDialog.h"
#include "people/PeopleWindows.h"
#include "platform/AnchorLayout.h"
#include "platform/CalendarDay.h"
#include "platform/UnsavedWork.h"
#include "platform/WindowPlacement.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

using MainWindowSupport::localized;
using MainWindowSupport::setFontSize;

namespace {

QPointer<MainWindow> g_instance;

// The sidebar's right edge, which a drag moves: reports the horizontal distance dragged while
// the button is down, and the end of the drag.
class SidebarEdgeHandle : public QWidget {
public:
    std::function<void(int)> dragged;
    std::function<void()> dropped;

    explicit SidebarEdgeHandle(QWidget* parent) : QWidget(parent)
    {
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_start = int(e->globalPosition().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_start != Unset && dragged)
            dragged(int(e->globalPosition().x()) - m_start);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_start != Unset && dropped)
            dropped();
        m_start = Unset;
    }

private:
    static constexpr int Unset = -1000000;
    int m_start = Unset;
};

} // namespace

QString MainWindow::fiscalYearHelpUrl = QStringLiteral("https://quillmark.example/help/fiscal-years");

MainWindow::Hooks& MainWindow::hooks()
{
    static Hooks h;
    return h;
}

MainWindow::AccountFilter::AccountFilter(qint64 index, QWidget* parent) : LocalizedBevelButton(parent), filterMode(index)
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
        w->onOpen();
    }
    return g_instance;
}

MainWindow* MainWindow::existing() { return g_instance; }

MainWindow::MainWindow() : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("MainWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildFrame();
    createFrameControls();
    createPaneControls();
    if (sidebarEdge)
        sidebarEdge->raise();
    if (Preferences::sidebarWidth > 0)
        setSidebarWidth(int(Preferences::sidebarWidth));
    addMenuHandlers();
    openControls();
    Globals::registerView(this, true);
    // A delayed fiscal-year run refills the account list after a change.
    FiscalYearProgressDialog::setRefreshAfterDelayedRun([] {
        if (MainWindow* w = MainWindow::existing())
            w->reloadAccountList();
    });
    // The person editor and the merge window refill the people pane after a change.
    PeopleWindows::listHooks().reloadMainWindowPeople = [] {
        if (MainWindow* w = MainWindow::existing())
            w->reloadPeoplePane();
    };
    // People and accounts stored elsewhere (the account editor, an import, the sync client)
    // show at once: the
    // sidebar loads its accounts again, the people pane or the search results on screen their
    // rows (search results not on screen are read again when shown).
    Globals::listenForRecordChanges(this, [this](Globals::RecordKinds kinds) {
        // A row stored in a fiscal year the list lacked: the pop-up offers that year at once.
        if ((kinds & Globals::RecordKind::FiscalYears) && Db::isOpen())
            fillYearPopup();
        if (kinds & Globals::RecordKind::Accounts)
            reloadAccountList();
        if (!(kinds & (Globals::RecordKind::People | Globals::RecordKind::Accounts)))
            return;
        if (pages && pages->currentIndex() == 3)
            reloadPeoplePane();
        else
            refreshFigureViews();
    });
    // A row saved in a fiscal year the registers do not show brings the pop-up to its year.
    Globals::chooseShownFiscalYear = [](qint64 year) {
        if (MainWindow* w = MainWindow::existing())
            w->chooseFiscalYear(year);
        else
            FiscalYearSplit::selectedFiscalYear = year;
    };
    Globals::openers().sidebarSelectedTag = [] {
        MainWindow* w = MainWindow::existing();
        if (!w || !w->sidebar)
            return QVariant();
        const qint64 row = w->sidebar->listIndex();
        if (row < 0 || row >= w->sidebar->listCount()) {
            // No row marked: the account the register stays on, which its heading names.
            const qint64 shown = w->unlistedRegisterAccount();
            return shown > 0 ? QVariant(shown) : QVariant();
        }
        return w->sidebar->cellTag(row, 0);
    };
}

MainWindow::~MainWindow()
{
    Globals::unregisterView(this);
    if (g_instance == this)
        Globals::setBalanceUpdateListener({});
    if (g_instance == this)
        g_instance = nullptr;
    if (registerView)
        registerView->stopBackgroundWork();
    searchTimer.reset();
    overviewTimer.reset();
    if (searchJob)
        WorkerThread::abandon(searchJob);
    searchJob = nullptr;
    if (overviewJob)
        WorkerThread::abandon(overviewJob);
    overviewJob = nullptr;
}

void MainWindow::buildFrame()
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

void MainWindow::createFrameControls()
{
    QWidget* win = contentArea();
    AnchorLayout& a = *m_anchors;

    sidebarBackdrop = new QWidget(win);
    sidebarBackdrop->setObjectName(QStringLiteral("sidebarBackdrop"));
    sidebarBackdrop->setAutoFillBackground(true);
    sidebarBackdrop->setFocusPolicy(Qt::NoFocus);
    a.place(sidebarBackdrop, 0, 76, 288, 454, QStringLiteral("LTB"));

    toolbarStrip = new ToolbarStripView(win);
    toolbarStrip->setObjectName(QStringLiteral("toolbarStrip"));
    a.place(toolbarStrip, 0, 0, 854, 77, QStringLiteral("LTR"));
    toolbarStrip->popupText = [this] { return yearPopupText(); };
    connect(toolbarStrip, &ToolbarStripView::popupWanted, this,
            &MainWindow::onToolbarStripPopup);
    connect(toolbarStrip, &ToolbarStripView::Open, this,
            [this] { toolbarStrip->ownerWindow = this; });

    searchField = new QLineEdit(toolbarStrip);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setPlaceholderText(QStringLiteral("Search..."));
    setFontSize(searchField, 12);
    searchField->setVisible(false);
    a.place(searchField, 11, 34, 268, 22, QStringLiteral("LT"));
    connect(searchField, &QLineEdit::textChanged, this, [this] { onSearchTextChanged(); });
    searchField->installEventFilter(this);

    otherButton = new QPushButton(QStringLiteral("..."), toolbarStrip);
    otherButton->setObjectName(QStringLiteral("otherButton"));
    setFontSize(otherButton, 18, true);
    a.place(otherButton, 746, 34, 41, 20, QStringLiteral("TR"));
    connect(otherButton, &QPushButton::clicked, this, [this] { onOtherClicked(); });

    newButton = new QPushButton(QStringLiteral("+"), toolbarStrip);
    newButton->setObjectName(QStringLiteral("newButton"));
    setFontSize(newButton, 18, true);
    a.place(newButton, 798, 34, 41, 20, QStringLiteral("TR"));
    connect(newButton, &QPushButton::clicked, this, [this] { onNewClicked(); });
    // Reached by Tab; a click opens their menus and leaves the keys where they were (the
    // register's entry row gets them back as a window chosen there closes).
    for (QPushButton* menuButton : {otherButton, newButton})
        menuButton->setFocusPolicy(Qt::TabFocus);

    yearPopup = new QComboBox(toolbarStrip);
    yearPopup->setObjectName(QStringLiteral("yearPopup"));
    setFontSize(yearPopup, 12);
    yearPopup->addItem(QStringLiteral("2015"));
    yearPopup->setCurrentIndex(0);
    yearPopup->setVisible(false);
    a.place(yearPopup, 291, 35, 131, 20, QStringLiteral("LT"));
    // Reached by Tab; a click opens its list and leaves the keys where they were.
    yearPopup->setFocusPolicy(Qt::TabFocus);
    connect(yearPopup, &QComboBox::currentIndexChanged, this, [this] { onYearChanged(); });
    connect(yearPopup, &QComboBox::activated, this, [this] { onYearChosen(); });

    // The toolbar is walked as it reads, left to right; the sidebar and the pane shown below
    // it come next (they are made later), and from the pane Tab comes round to the search.
    QWidget::setTabOrder(searchField, yearPopup);
    QWidget::setTabOrder(yearPopup, otherButton);
    QWidget::setTabOrder(otherButton, newButton);

    networkAccess = new QNetworkAccessManager(this);
    networkAccess->setObjectName(QStringLiteral("networkAccess"));

    auto pictureButton = [&](auto*& b, const char* name, int left, bool enabled, const QString& help) {
        b = new std::remove_reference_t<decltype(*b)>(win);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(enabled);
        b->setToolTip(help);
        b->isPressed = false;
        a.place(b, left, -104, 32, 24, QStringLiteral("TR"));
    };
    const QString deleteHelp = QStringLiteral("Delete the selected Client or Project.");
    const QString newHelp = QStringLiteral("Create a new Client or Project.");
    pictureButton(accountDeleteButton, "accountDeleteButton", 570, false, deleteHelp);
    connect(accountDeleteButton, &PictureButton::Clicked, this, [this] { onAccountDeleteClicked(); });
    pictureButton(accountActionsButton, "accountActionsButton", 601, true, QString());
    connect(accountActionsButton, &PictureButton::MouseDown, this, [this] { onAccountActionsPressed(); });
    pictureButton(accountNewButton, "accountNewButton", 539, true, newHelp);
    connect(accountNewButton, &PictureButton::MouseDown, this, [this] { onAccountNewPressed(); });

    actionsMenu = new ContextMenu(this);
    actionsMenu->setObjectName(QStringLiteral("actionsMenu"));
    actionsMenu->Action = [this](const QString& text, const QString& tag) {
        onActionsMenuChosen(text, tag);
    };
    newMenu = new ContextMenu(this);
    newMenu->setObjectName(QStringLiteral("newMenu"));
    newMenu->Action = [this](const QString& text, const QString& tag) {
        onNewMenuChosen(text, tag);
    };

    accountExplanationPages = new QStackedWidget(win);
    accountExplanationPages->setObjectName(QStringLiteral("accountExplanationPages"));
    for (int i = 0; i < 11; ++i)
        accountExplanationPages->addWidget(new QWidget(accountExplanationPages));
    accountExplanationPages->setCurrentIndex(0);
    accountExplanationPages->setVisible(false);
    a.place(accountExplanationPages, 180, 923, 566, 75, QStringLiteral("LTR"));
    auto explanation = [&](QLabel*& label, const char* name, int page, const QString& text) {
        label = new QLabel(text, accountExplanationPages->widget(page));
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
    explanation(incomeExplanationLabel, "incomeExplanationLabel", 3,
                QStringLiteral("This is an income account. This means that a positive amount in the \"Income\" column "
                               "will be adding money to the account selected in the \"Account\" column."));
    explanation(expenseExplanationLabel, "expenseExplanationLabel", 4,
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
        connect(b, &QToolButton::clicked, this, [this, b] { onAccountFilterClicked(b); });
        m_filters[i] = b;
    };
    filterButton(0);
    filterButton(1);
    filterButton(2);

    pictureButton(transactionDeleteButton, "transactionDeleteButton", 723, false, deleteHelp);
    connect(transactionDeleteButton, &PictureButton::Clicked, this, [this] { onTransactionDeleteClicked(); });
    pictureButton(transactionActionsButton, "transactionActionsButton", 754, false, QString());
    connect(transactionActionsButton, &PictureButton::MouseDown, this, [this] { onTransactionActionsPressed(); });
    pictureButton(transactionNewButton, "transactionNewButton", 692, true, newHelp);
    connect(transactionNewButton, &PictureButton::MouseDown, this, [this] { onTransactionNewPressed(); });

    recurringTimer = new QTimer(this);
    recurringTimer->setObjectName(QStringLiteral("recurringTimer"));
    recurringTimer->setInterval(600000);
    recurringTimer->setSingleShot(false);
    connect(recurringTimer, &QTimer::timeout, this, [this] { onRecurringTimeout(); });
    recurringTimer->start();
    // Figures counted from today follow the calendar (the register and its totals bar follow
    // by themselves).
    CalendarDay::onChange(this, [this](const QDate& previous) { followTheDay(previous); });

    startupTimer = new QTimer(this);
    startupTimer->setObjectName(QStringLiteral("startupTimer"));
    startupTimer->setInterval(1000);
    startupTimer->setSingleShot(true);
    connect(startupTimer, &QTimer::timeout, this, [this] { onStartupTimeout(); });
    startupTimer->start();

    filterButton(3);

    sidebar = new SidebarView(win);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->listColumnCount = 1;
    a.place(sidebar, 0, 76, 288, 454, QStringLiteral("LTB"));
    sidebar->setListIndex(0);
    connect(sidebar, &SidebarView::Change, this, [this] { onSidebarChanged(); });
    connect(sidebar, &SidebarView::rowDoubleClicked, this, [this] { onSidebarDoubleClicked(); });
    connect(sidebar, &SidebarView::rowEntered, this, [this] { onSidebarEntered(); });
    connect(sidebar, &SidebarView::contextMenuWanted, this, [this](const QPoint& at) { onSidebarContextMenu(at); });
    sidebar->recurringBadgeSource = [this] { return recurringBadgeCount(); };

    // The sidebar is widened or narrowed by dragging its right edge; the width is remembered.
    auto* edge = new SidebarEdgeHandle(win);
    edge->setObjectName(QStringLiteral("sidebarEdge"));
    a.place(edge, 285, 76, 5, 454, QStringLiteral("LTB"));
    sidebarEdge = edge;
    edge->dragged = [this, edge](int distance) {
        if (m_dragStartWidth < 0)
            m_dragStartWidth = sidebar->width();
        setSidebarWidth(m_dragStartWidth + distance);
        edge->raise();
    };
    edge->dropped = [this] {
        if (m_dragStartWidth < 0)
            return;
        m_dragStartWidth = -1;
        Preferences::sidebarWidth = sidebar->width();
        Preferences::savePreferences();
    };

    mainToolBar = new MainToolBar(this);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    addToolBar(mainToolBar);

    // The native search field of other platforms: a place holder of its size that takes no
    // input, so the search field under it stays the one the user types into.
    searchFieldPlaceholder = new QWidget(win);
    searchFieldPlaceholder->setObjectName(QStringLiteral("searchFieldPlaceholder"));
    searchFieldPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchFieldPlaceholder->setVisible(false);
    a.place(searchFieldPlaceholder, 11, 34, 268, 22, QStringLiteral("LT"));
}

void MainWindow::setSidebarWidth(int width)
{
    AnchorLayout& a = *m_anchors;
    const QRect side = a.currentRect(sidebar);
    const int windowWidth = std::max(contentArea()->width(), 850);
    width = std::clamp(width, 180, std::max(180, windowWidth - 400));
    const int shift = width - side.width();
    if (shift == 0)
        return;
    const int edgeX = side.right() + 1;
    // Every place is worked out first and then set, parents before their children, so that a
    // control inside a pane that moves keeps the place worked out for it.
    QList<std::pair<QWidget*, QRect>> places;
    for (QWidget* c : contentArea()->findChildren<QWidget*>()) {
        if (a.manages(c))
            places.append({c, a.currentRect(c)});
    }
    for (auto& [c, r] : places) {
        if (c == sidebar || c == sidebarBackdrop) {
            r.setWidth(width);
        } else if (c == sidebarEdge) {
            r.moveLeft(r.left() + shift);
        } else if (r.left() >= edgeX - 2 && r.top() >= side.top() - 2 && r.width() > 0) {
            // The panes beside the sidebar: their left edge follows it; what is locked to the
            // left edge alone moves with it, what is locked to both edges gives up the width.
            const AnchorLayout::Locks locks = a.locks(c);
            if (locks & AnchorLayout::LockLeft) {
                if (locks & AnchorLayout::LockRight)
                    r.setLeft(r.left() + shift);
                else
                    r.moveLeft(r.left() + shift);
            }
        }
    }
    for (const auto& [c, r] : places)
        a.setRect(c, r);
}

void MainWindow::addMenuHandlers()
{
    // The window answers FilePrintSelectedTransactionasCheck and EditFind through
    // handleMenuCommand; the register and its editors answer EditDuplicate themselves.
}

// What the controls do when they open with the window.
void MainWindow::openControls()
{
    searchField->setVisible(true);
    yearPopup->setVisible(true);
    toolbarStrip->ownerWindow = this;
    // The bottom-bar buttons stand 3 pixels higher than laid out.
    for (QPushButton* b : {recurringAddButton, recurringDeleteButton, peopleAddButton, peopleDeleteButton, peopleMergeButton})
        RecurringPane::raiseBottomButton(b);
    RecurringPane::prepareRecurringList(recurringList);
    PeoplePane::preparePeopleList(peopleList);
}

MainWindow::AccountFilter* MainWindow::accountFilter(qint64 index) const
{
    return index >= 0 && index < m_filters.size() ? m_filters[int(index)] : nullptr;
}

TotalsBarView* MainWindow::totalsBar() const { return qobject_cast<TotalsBarView*>(totalsWidget); }

void MainWindow::setCachedRecurringCount(qint64 value)
{
    if (value == m_cachedRecurringCount)
        return;
    m_cachedRecurringCount = value;
    if (sidebar)
        sidebar->update();
}

// ---- window events --------------------------------------------------------------------------

void MainWindow::onOpen()
{
    MainWindow::instance()->moveToLocation(Preferences::mainWindowGeometry);
    bool matched = false;
    for (qint64 i = 0; i < 4; ++i) {
        const bool down = i == Preferences::accountFilterMode;
        m_filters[int(i)]->setChecked(down);
        matched = matched || down;
    }
    if (!matched)
        m_filters[0]->setChecked(true);
    arrangeControls(false);
    if (Preferences::wasFullScreen)
        showFullScreen();
    hasFinishedInitialOpen = true;
}

void MainWindow::onResizing()
{
    // The edit place is read only while an edit is open: the layout's zeros name no edit.
    if (registerView && registerView->isEditing && registerView->currentEditRow >= 0)
        registerView->openCellEditor(registerView->editedTransactionID, registerView->currentEditRow,
                                     registerView->currentEditColumn, true);
}

void MainWindow::onResized()
{
    restoreBottomLocks();
    recordLocation();
    arrangeControls(true);
}

bool MainWindow::onKeyDown(const QString&) { return false; }

void MainWindow::onActivate()
{
    isFrontWindow = true;
    if (toolbarStrip)
        toolbarStrip->update();
}

void MainWindow::onDeactivate()
{
    isFrontWindow = false;
    if (toolbarStrip)
        toolbarStrip->update();
}

void MainWindow::onMoved() { recordLocation(); }

bool MainWindow::onCancelClose(bool) { return false; }

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the user, the main window ends the program: typed work is settled first.
    if (event->spontaneous() && !UnsavedWork::settleAll()) {
        event->ignore();
        return;
    }
    if (onCancelClose(false)) {
        event->ignore();
        return;
    }
    if (registerView)
        registerView->stopBackgroundWork();
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && g_instance == this)
        g_instance = nullptr;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    WindowPlacement::keepFrameOnScreenWhenFramed(this);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    onMoved();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    onResizing();
    onResized();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            onActivate();
        else
            onDeactivate();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (!onKeyDown(event->text()))
        QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (onSearchFieldKey(key->key()))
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
    if (!hasFinishedInitialOpen)
        return;
    if (isFullScreen())
        return;
    MainWindow* w = existing() ? existing() : this;
    Preferences::mainWindowGeometry = w->locationText();
    Preferences::savePreferences();
}

void MainWindow::moveToLocation(const QString& location)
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
    // A place stored on a larger screen or at a smaller scale is brought wholly inside the
    // screen, made smaller where it must.
    setGeometry(WindowPlacement::onScreen(r));
}

void MainWindow::arrangeControls(bool flag)
{
    if (flag)
        return;
    if (mainToolBar) {
        mainToolBar->setVisible(false);
        removeToolBar(mainToolBar);
        delete mainToolBar;
        // The content area takes the toolbar's place at once.
        if (QLayout* frame = layout())
            frame->activate();
    }
    AnchorLayout& a = *m_anchors;
    const int height = contentArea()->height();
    const int lift = a.currentRect(pages).top() - 40;
    QRect r = a.currentRect(sidebar);
    a.setRect(sidebar, QRect(r.left(), 40, r.width(), height - 40));
    if (sidebarEdge) {
        const QRect e = a.currentRect(sidebarEdge);
        a.setRect(sidebarEdge, QRect(e.left(), 40, e.width(), height - 40));
    }
    r = a.currentRect(pages);
    a.setRect(pages, QRect(r.left(), 40, r.width(), height - 40));
    // The panes move up with their panel: controls locked to the top edge follow it, those
    // locked to top and bottom grow by the same amount, the others keep their places.
    if (lift != 0) {
        const QList<QWidget*> inside = pages->findChildren<QWidget*>();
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
    for (QWidget* c : {static_cast<QWidget*>(yearPopup), static_cast<QWidget*>(newButton),
                       static_cast<QWidget*>(otherButton), static_cast<QWidget*>(searchField)}) {
        r = a.currentRect(c);
        r.moveTop(10);
        a.setRect(c, r);
    }
    r = a.currentRect(toolbarStrip);
    r.setHeight(41);
    a.setRect(toolbarStrip, r);
    // Controls inside a moved panel are placed again against its new place.
    a.apply();
}

void MainWindow::restoreBottomLocks()
{
    if (savedBottomLocks.isEmpty())
        return;
    const QList<QWidget*> controls = contentArea()->findChildren<QWidget*>();
    for (int i = 0; i < controls.size() && i < savedBottomLocks.size(); ++i) {
        if (!m_anchors->manages(controls[i]))
            continue;
        AnchorLayout::Locks locks = m_anchors->locks(controls[i]);
        locks.setFlag(AnchorLayout::LockBottom, savedBottomLocks[i]);
        m_anchors->setLocks(controls[i], locks);
    }
    savedBottomLocks.clear();
}

// ---- title ----------------------------------------------------------------------------------

QString MainWindow::titleFor(const QString& companyName, const QString& filePath)
{
    QString title = localized("Quillmark");
    if (!companyName.isEmpty())
        title += QStringLiteral(" (") + companyName + QLatin1Char(')');
    if (filePath.isEmpty())
        return title;
    // The file open, so two companies of one name stay apart and a backup is never edited unaware.
    title += QStringLiteral(" - ") + QFileInfo(filePath).fileName();
    if (FileTypes::quillmarkBackupFile().matches(filePath))
        title += QStringLiteral(" (") + localized("backup") + QLatin1Char(')');
    return title;
}

void MainWindow::showCompanyName()
{
    const QString name =
        Globals::readCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("string"), 1).toString();
    setWindowTitle(titleFor(name, App().companyFilePath));
    if (overview && overview->companyName != name) {
        overview->companyName = name;
        overview->update();
    }
}
