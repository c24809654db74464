#include "mainwindow/MainWindow.h"

// The main window's panes beside the sidebar: building their controls, the sidebar's rows,
// the register, the search results and the recurring, people and overview pages.

#include "app/App.h"
#include "controls/TextFit.h"
#include "controls/AlternatingListBox.h"
#include "controls/ContextMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainWindowControls.h"
#include "mainwindow/MainWindowSupport.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/PeoplePane.h"
#include "mainwindow/PictureButtons.h"
#include "mainwindow/RecurringPane.h"
#include "mainwindow/SearchJob.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/TotalsBarView.h"
#include "model/AccountInfo.h"
#include "model/AccountTree.h"
#include "model/FiscalYearSplit.h"
#include "model/Formatters.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "prefs/Preferences.h"
#include "platform/AnchorLayout.h"
#include "platform/BulkWriteGate.h"
#include "platform/BusyFile.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "recurring/RecurringScan.h"
#include "register/RegisterView.h"

#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <SQLiteCpp/Exception.h>

using MainWindowSupport::isSpecialKind;
using MainWindowSupport::isTag;
using MainWindowSupport::localized;
using MainWindowSupport::setFontSize;

namespace {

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

// Whether an account has the ID. A read another program's lock refuses counts as yes: the
// account is not taken for gone while the file is busy.
bool isOnFile(qint64 accountID)
{
    try {
        AccountInfo(accountID).accountTypeOrThrow();
    } catch (const AccountInfo::NoSuchAccount&) {
        return false;
    } catch (const std::exception&) {
    }
    return true;
}

// Clears a Boolean flag when the scope ends, whatever way it ends.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_before; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

// ---- the pane controls ----------------------------------------------------------------------

void MainWindow::createPaneControls()
{
    QWidget* win = contentArea();
    AnchorLayout& a = *m_anchors;

    balanceUpdateTimer = new QTimer(this);
    balanceUpdateTimer->setObjectName(QStringLiteral("balanceUpdateTimer"));
    balanceUpdateTimer->setInterval(1000);
    connect(balanceUpdateTimer, &QTimer::timeout, this,
            [this] { onBalanceUpdateTimeout(); });
    balanceUpdateTimer->start();
    // A stored balance is shown as soon as its worker ends, the timer staying as the fallback.
    Globals::setBalanceUpdateListener([window = QPointer<MainWindow>(this)] {
        if (window)
            window->onBalanceUpdateTimeout();
    });

    pages = new QStackedWidget(win);
    pages->setObjectName(QStringLiteral("pages"));
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget(pages);
        page->setObjectName(QStringLiteral("page%1").arg(i));
        pages->addWidget(page);
    }
    pages->setCurrentIndex(0);
    a.place(pages, 287, 76, 567, 454, QStringLiteral("LTRB"));
    QWidget* page0 = pages->widget(0);
    QWidget* page1 = pages->widget(1);
    QWidget* page2 = pages->widget(2);
    QWidget* page3 = pages->widget(3);
    QWidget* page4 = pages->widget(4);

    // Register page. The totals bar is made after the register (it follows it) but stays
    // above it, covering the register's last pixel row.
    registerView = new RegisterView(page0);
    registerView->setObjectName(QStringLiteral("registerView"));
    setFontSize(registerView, 11);
    registerView->editedTransactionID = 0;
    registerView->currentEditColumn = 0;
    registerView->currentEditRow = 0;
    registerView->viewedAccountID = 0;
    registerView->viewedAccountType = 0;
    registerView->currentDateLineRow = -1;
    a.place(registerView, 287, 76, 567, 431, QStringLiteral("LTRB"));
    registerHeading = new QLabel(page0);
    registerHeading->setObjectName(QStringLiteral("registerHeading"));
    setFontSize(registerHeading, 12, true);
    registerHeading->setIndent(8);
    registerHeading->setAutoFillBackground(true);
    {
        QPalette p = registerHeading->palette();
        p.setColor(QPalette::Window, QColor(241, 240, 242));
        registerHeading->setPalette(p);
    }
    registerHeading->setVisible(false);
    a.place(registerHeading, 287, 76, 567, 24, QStringLiteral("LTR"));
    registerComboEditor = registerView->comboEditor;
    registerTextEditor = registerView->textEditor;

    if (hooks().makeTotalsBar) {
        totalsWidget = hooks().makeTotalsBar(registerView, page0);
    } else {
        auto* bar = new TotalsBarView(page0);
        bar->attachToRegister(registerView);
        totalsWidget = bar;
    }
    totalsWidget->setObjectName(QStringLiteral("totalsWidget"));
    a.place(totalsWidget, 287, 506, 567, 24, QStringLiteral("LRB"));
    totalsWidget->raise();

    registerProgressWheel = new ProgressWheel(totalsWidget);
    registerProgressWheel->setObjectName(QStringLiteral("registerProgressWheel"));
    registerProgressWheel->setVisible(false);
    a.place(registerProgressWheel, 833, 510, 16, 16, QStringLiteral("RB"));
    if (TotalsBarView* bar = totalsBar())
        bar->progressWheel = registerProgressWheel;
    connect(registerView, &RegisterView::loadStarted, this, [this] { registerProgressWheel->show(); });
    connect(registerView, &RegisterView::balancesShown, this, [this] { registerProgressWheel->hide(); });
    connect(registerView, &RegisterView::noAccountShown, this, [this] { registerProgressWheel->hide(); });

    // Search page.
    searchResults = new SearchResultsList(page1);
    searchResults->setObjectName(QStringLiteral("searchResults"));
    searchResults->keepsLaidOutHeadings = true;
    searchResults->setListColumnCount(2);
    searchResults->setHeaderHidden(true);
    searchResults->setRootIsDecorated(false);
    searchResults->setUniformRowHeights(true);
    searchResults->setSelectionMode(QAbstractItemView::SingleSelection);
    searchResults->setItemDelegate(new SearchResultsDelegate(searchResults));
    searchResults->setStyleSheet(QStringLiteral("QTreeView::item { height: 24px; }"));
    searchResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    searchResults->header()->setSectionResizeMode(QHeaderView::Stretch);
    setFontSize(searchResults, 11);
    a.place(searchResults, 287, 76, 567, 454, QStringLiteral("LTRB"));
    connect(searchResults, &QTreeWidget::itemDoubleClicked, this, [this] { onSearchResultDoubleClicked(); });
    connect(static_cast<SearchResultsList*>(searchResults), &SearchResultsList::openRequested, this,
            [this] { onSearchResultDoubleClicked(); });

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
    noResults(noResultsLabel, "noResultsLabel", searchResults, 398);

    searchProgressWheel = new ProgressWheel(page1);
    searchProgressWheel->setObjectName(QStringLiteral("searchProgressWheel"));
    searchProgressWheel->setVisible(false);
    a.place(searchProgressWheel, 833, 510, 16, 16, QStringLiteral("RB"));

    // Recurring page.
    recurringList = new AlternatingListBox(page2);
    recurringList->setObjectName(QStringLiteral("recurringList"));
    recurringList->SetHeadings({QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Payee"),
                                   QStringLiteral("Recur Every"), QStringLiteral("Next Recur"),
                                   QStringLiteral("Amount")});
    setFontSize(recurringList, 11);
    recurringList->setSelectionMode(QAbstractItemView::SingleSelection);
    recurringList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recurringList->setStyleSheet(QStringLiteral("QTreeView::item { height: 24px; }"));
    recurringList->setRootIsDecorated(false);
    applyListWidths(recurringList, QStringLiteral("*,*,130,100,80,80"));
    a.place(recurringList, 287, 166, 567, 335, QStringLiteral("LTRB"));
    TextFit::fitDateColumn(recurringList, 4);
    TextFit::fitColumnTo(recurringList, 5,
                         {Formatters::formatMoney(ValueText::formatAmount(-ValueRanges::kLargestAmount, false), false,
                                                  false, QString())});
    connect(recurringList, &QTreeWidget::itemDoubleClicked, this, [this] { editSelectedRecurringItem(); });
    recurringList->keyDown = [this](const QString& key) { return onRecurringListKey(key); };

    recurringHeader = new WindowPaintedView(page2);
    recurringHeader->setObjectName(QStringLiteral("recurringHeader"));
    a.place(recurringHeader, 287, 78, 567, 88, QStringLiteral("LTR"));
    recurringHeader->Paint = [this](QPainter& g) {
        RecurringPane::paintRecurringHeader(g, recurringHeader->width(), recurringHeader->height());
    };

    reviewRecurringButton = new QPushButton(QStringLiteral("Recurred Items: 0"), recurringHeader);
    reviewRecurringButton->setObjectName(QStringLiteral("reviewRecurringButton"));
    setFontSize(reviewRecurringButton, 12);
    reviewRecurringButton->setDefault(true);
    reviewRecurringButton->setEnabled(false);
    a.place(reviewRecurringButton, 594, 94, 240, 20, QStringLiteral("TR"));
    connect(reviewRecurringButton, &QPushButton::clicked, this, [this] { reviewDueRecurringItems(); });

    recurringExplanationLabel = new QLabel(QStringLiteral("You have no recurring items awaiting review."), recurringHeader);
    recurringExplanationLabel->setObjectName(QStringLiteral("recurringExplanationLabel"));
    setFontSize(recurringExplanationLabel, 12);
    recurringExplanationLabel->setAlignment(Qt::AlignCenter);
    {
        QPalette p = recurringExplanationLabel->palette();
        p.setColor(QPalette::WindowText, QColor(132, 132, 132));
        recurringExplanationLabel->setPalette(p);
    }
    a.place(recurringExplanationLabel, 307, 94, 275, 20, QStringLiteral("LTR"));

    auto bottomBar = [&](WindowPaintedView*& canvas, const char* name, QWidget* page) {
        canvas = new WindowPaintedView(page);
        canvas->setObjectName(QString::fromLatin1(name));
        a.place(canvas, 287, 500, 567, 30, QStringLiteral("LRB"));
        WindowPaintedView* c = canvas;
        canvas->Paint = [c](QPainter& g) { RecurringPane::paintBottomBar(g, c->width(), c->height()); };
    };
    auto smallButton = [&](QPushButton*& b, const char* name, const QString& caption, QWidget* parent, int left,
                           int width, int points, bool bold) {
        b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        setFontSize(b, points, bold);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        a.place(b, left, 511, width, 16, QStringLiteral("LB"));
    };
    bottomBar(recurringBottomBar, "recurringBottomBar", page2);
    smallButton(recurringAddButton, "recurringAddButton", QStringLiteral("+"), recurringBottomBar, 293, 24, 13, true);
    connect(recurringAddButton, &QPushButton::clicked, this, [this] { addRecurringItem(); });
    smallButton(recurringDeleteButton, "recurringDeleteButton", QStringLiteral("-"), recurringBottomBar, 320, 24, 13, true);
    connect(recurringDeleteButton, &QPushButton::clicked, this, [this] { deleteSelectedRecurringItem(); });
    // Tab reads the page top down: the review button above the list first.
    QWidget::setTabOrder(reviewRecurringButton, recurringList);

    // People page.
    peopleList = new AlternatingListBox(page3);
    peopleList->setObjectName(QStringLiteral("peopleList"));
    peopleList->SetHeadings({QStringLiteral("Name"), QStringLiteral("Company"), QStringLiteral("Type"),
                           QStringLiteral("Phone"), QStringLiteral("Email")});
    setFontSize(peopleList, 11);
    peopleList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    peopleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    peopleList->setStyleSheet(QStringLiteral("QTreeView::item { height: 20px; }"));
    peopleList->setRootIsDecorated(false);
    applyListWidths(peopleList, QStringLiteral("*,*,90,100,*"));
    a.place(peopleList, 287, 76, 567, 425, QStringLiteral("LTRB"));
    connect(peopleList, &QTreeWidget::itemDoubleClicked, this, [this] { editSelectedPerson(); });
    connect(peopleList, &QTreeWidget::itemSelectionChanged, this, [this] { onPeopleSelectionChanged(); });
    peopleList->keyDown = [this](const QString& key) { return onPeopleListKey(key); };

    bottomBar(peopleBottomBar, "peopleBottomBar", page3);
    smallButton(peopleAddButton, "peopleAddButton", QStringLiteral("+"), peopleBottomBar, 293, 24, 13, true);
    connect(peopleAddButton, &QPushButton::clicked, this, [this] { addNewPerson(); });
    smallButton(peopleDeleteButton, "peopleDeleteButton", QStringLiteral("-"), peopleBottomBar, 320, 24, 13, true);
    connect(peopleDeleteButton, &QPushButton::clicked, this, [this] { onPeopleDeleteClicked(); });

    peopleFilterPopup = new QComboBox(peopleBottomBar);
    peopleFilterPopup->setObjectName(QStringLiteral("peopleFilterPopup"));
    PeoplePane::fillPeopleFilter(peopleFilterPopup);
    setFontSize(peopleFilterPopup, 11);
    a.place(peopleFilterPopup, 713, 504, 135, 20, QStringLiteral("RB"));
    connect(peopleFilterPopup, &QComboBox::currentIndexChanged, this, [this] { onPeopleFilterChanged(); });

    smallButton(peopleMergeButton, "peopleMergeButton", QStringLiteral("Merge Selected"), peopleBottomBar, 356, 100,
                11, false);
    connect(peopleMergeButton, &QPushButton::clicked, this, [this] { mergeSelectedPeople(); });
    // Tab reads the bottom bar left to right: the filter pop-up at its right end comes last.
    QWidget::setTabOrder(peopleMergeButton, peopleFilterPopup);

    noResults(noPeopleLabel, "noPeopleLabel", page3, 376);

    // Overview page.
    overview = new OverviewView(page4);
    overview->setObjectName(QStringLiteral("overview"));
    a.place(overview, 287, 78, 567, 452, QStringLiteral("LTRB"));

    overviewProgressWheel = new ProgressWheel(overview);
    overviewProgressWheel->setObjectName(QStringLiteral("overviewProgressWheel"));
    a.place(overviewProgressWheel, 813, 490, 30, 30, QStringLiteral("RB"));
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

void MainWindow::startCleanForAnotherCompany()
{
    FiscalYearSplit::selectedFiscalYear = 0;
    Preferences::accountFilterMode = 0;
    for (int i = 0; i < m_filters.size(); ++i)
        m_filters[i]->setChecked(i == 0);
    {
        const QSignalBlocker quiet(peopleFilterPopup);
        peopleFilterPopup->setCurrentIndex(0);
    }
    {
        const QSignalBlocker quiet(searchField);
        searchField->clear();
    }
    searchTimer.reset(); // rows of a search in the file before are not shown
    searchProgressWheel->hide();
    searchResults->removeAllRows();
    peopleList->removeAllRows();
    m_unlistedAccount = 0;
    showRegisterHeading();
    {
        FlagGuard loading(sidebar->isLoading);
        sidebar->removeAllRows(); // an account ID of the file before means nothing here
    }
    pages->setCurrentIndex(0);
    Preferences::savePreferences();
}

void MainWindow::reloadAccountList()
{
    if (!Db::isOpen())
        return;
    // While an import writes, the sidebar keeps its rows until the commit or the rollback.
    if (BulkWriteGate::deferRead(this, "accounts", [this] { reloadAccountList(); }))
        return;
    // While another program holds the file the sidebar keeps its rows, says so, and is read
    // again once the file is free.
    BusyFile::readOrWait(sidebar, "accounts", [this] { fillAccountList(); }, [this] { reloadAccountList(); });
}

void MainWindow::fillYearPopup()
{
    FlagGuard loading(sidebar->isLoading);
    yearPopup->clear();
    yearPopup->addItem(localized("What is this?"), QVariant(qint64(-10)));
    yearPopup->addItem(localized("Refresh Year List"), QVariant(qint64(-11)));
    yearPopup->insertSeparator(yearPopup->count());
    const QVector<qint64> years = FiscalYearSplit::listFiscalYears(false);
    if (!years.contains(FiscalYearSplit::selectedFiscalYear) && FiscalYearSplit::selectedFiscalYear != -1)
        FiscalYearSplit::selectedFiscalYear = 0;
    int selected = -1;
    for (qint64 year : years) {
        yearPopup->addItem(QString::number(year), QVariant(year));
        if (year == FiscalYearSplit::selectedFiscalYear)
            selected = yearPopup->count() - 1;
    }
    if (!years.isEmpty())
        yearPopup->insertSeparator(yearPopup->count());
    yearPopup->addItem(QStringLiteral("All Time"), QVariant(qint64(-1)));
    yearPopup->setCurrentIndex(selected >= 0 ? selected : yearPopup->count() - 1);
    if (toolbarStrip)
        toolbarStrip->update();
}

void MainWindow::fillAccountList()
{
    FlagGuard loading(sidebar->isLoading);
    fillYearPopup();

    // The rows.
    const qint64 index = sidebar->listIndex();
    // With no row marked, the account the register stays on is looked for: a filter that
    // lists it again marks its row.
    const qint64 remembered = index != -1 ? SidebarTag::toNumber(sidebar->cellTag(index, 0))
                              : m_unlistedAccount > 0 ? m_unlistedAccount
                                                      : -1;
    // A chosen special row (People, Recurring Transactions) is chosen again by its kind: its
    // tag holds no account, so looking for it by number would choose the first row instead.
    const QString rememberedKind = index != -1 && isSpecialKind(sidebar->rowTag(index))
                                       ? SidebarTag::toText(sidebar->rowTag(index))
                                       : QString();
    const QString filter = currentFilterWord();
    sidebar->removeAllRows();
    sidebar->rowLevels.clear();
    sidebar->rowIconKinds.clear();
    sidebar->insertSpecialRow(QStringLiteral("Company Overview"), QStringLiteral("OVERVIEW"), false);
    sidebar->insertSpecialRow(QStringLiteral("Recurring Transactions"), QStringLiteral("RECURRING"), false);
    sidebar->insertSpecialRow(QStringLiteral("People"), QStringLiteral("PEOPLE"), false);
    try {
        const QStringList associations = Globals::listAssociations();
        const AccountTree accounts;
        for (const QString& name : associations)
            sidebar->addAssociation(accounts, name, true, filter);
        sidebar->addAssociation(accounts, localized("None"), true, filter);
        sidebar->refreshBalanceTexts();
    } catch (const SQLite::Exception& e) {
        if (!BusyFile::isBusyCode(e.getErrorCode())) // a busy file is read again (reloadAccountList)
            App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
    }

    bool chosenAgain = false;
    if (!rememberedKind.isEmpty()) {
        for (qint64 row = 0; row < sidebar->listCount(); ++row) {
            if (SidebarTag::toText(sidebar->rowTag(row)) == rememberedKind) {
                sidebar->setListIndex(row);
                chosenAgain = true;
                break;
            }
        }
    }
    if (remembered != -1 && !chosenAgain) {
        for (qint64 row = 0; row < sidebar->listCount(); ++row) {
            if (SidebarTag::toNumber(sidebar->cellTag(row, 0)) == remembered) {
                sidebar->setListIndex(row);
                break;
            }
        }
    }
    // The register's account not listed any more (the filter hides it, or its parent): the
    // register stays on it, nothing is marked and the register's heading names it, so what is
    // typed there goes to the account shown. A row at its old position is never marked in its
    // place. An account that is gone leaves the register empty, and the overview is shown.
    m_unlistedAccount = 0;
    if (sidebar->listIndex() == -1 && remembered > 0 && registerView->viewedAccountID == remembered
        && pages->currentIndex() == 0 && isOnFile(remembered))
        m_unlistedAccount = remembered;
    if (sidebar->listIndex() == -1 && m_unlistedAccount == 0) {
        reloadRegister();
        if (sidebar->listCount() > 0)
            sidebar->setListIndex(0);
    }
    showRegisterHeading();
    // Selecting the remembered account during the refill put the totals bar into its loading
    // look without reloading the register, so no load would end it: the bar computes its
    // figures again (or, with a load of the register under way, that load's end does).
    if (TotalsBarView* bar = totalsBar(); bar && bar->isLoading && !registerView->IsLoading()) {
        if (bar->totalsAccountID != 0 && bar->totalsAccountID == registerView->viewedAccountID) {
            bar->loadTotals(true);
        } else {
            bar->isLoading = false;
            bar->update();
        }
    }
    reloadRecurringItems();
    sidebar->update();
}

void MainWindow::showRegisterHeading()
{
    if (!registerHeading)
        return;
    const bool shown = m_unlistedAccount > 0 && sidebar->listIndex() == -1;
    if (shown)
        registerHeading->setText(
            localized("%1 (hidden by the account filter)").arg(AccountInfo(m_unlistedAccount).name()));
    if (shown == !registerHeading->isHidden())
        return;
    // The register gives the heading its room, and takes it back, showing the same rows at
    // its bottom (the entry row stays in view).
    QScrollBar* rows = registerView->verticalScrollBar();
    const int fromBottom = rows->maximum() - rows->value();
    const QRect heading = m_anchors->currentRect(registerHeading);
    QRect list = m_anchors->currentRect(registerView);
    list.setTop(shown ? heading.bottom() + 1 : heading.top());
    m_anchors->setRect(registerView, list);
    registerHeading->setVisible(shown);
    rows->setValue(rows->maximum() - fromBottom);
}

qint64 MainWindow::selectedSidebarAccount() const
{
    const qint64 row = sidebar->listIndex();
    if (row < 0 || row >= sidebar->listCount())
        return 0;
    if (isSpecialKind(sidebar->rowTag(row)))
        return 0;
    const QVariant tag = sidebar->cellTag(row, 0);
    if (isTag(tag, "association"))
        return 0;
    return SidebarTag::toNumber(tag);
}

bool MainWindow::sidebarRowIsSpecial(qint64 row) const { return isSpecialKind(sidebar->rowTag(row)); }

bool MainWindow::leavesTypedRow(qint64 index) const
{
    if (pages->currentIndex() != 0 || !registerView->hasUnsavedRow())
        return false;
    if (index < 0 || index >= sidebar->listCount() || sidebarRowIsSpecial(index))
        return true;
    const QVariant tag = sidebar->cellTag(index, 0);
    // The account shown, marked again, is loaded again in place: the row stays as typed.
    return isTag(tag, "association") || SidebarTag::toNumber(tag) != registerView->viewedAccountID;
}

void MainWindow::markShownAccountAgain()
{
    const qint64 shown = registerView->viewedAccountID;
    qint64 row = -1;
    for (qint64 r = 0; shown > 0 && r < sidebar->listCount(); ++r) {
        if (!sidebarRowIsSpecial(r) && SidebarTag::toNumber(sidebar->cellTag(r, 0)) == shown) {
            row = r;
            break;
        }
    }
    sidebar->markRowQuietly(row);
    m_unlistedAccount = row == -1 && shown > 0 ? shown : 0;
    showRegisterHeading();
}

bool MainWindow::settleTypedRowForChoice()
{
    // The row chosen, by what it stands for: a refill while the row is saved may move it.
    const qint64 chosen = sidebar->listIndex();
    const QVariant kind = sidebar->rowTag(chosen);
    const QVariant tag = sidebar->cellTag(chosen, 0);
    const QString text = sidebar->cellText(chosen, 0);
    markShownAccountAgain();
    if (!registerView->settleUnsavedWork())
        return false;
    if (chosen == -1) {
        sidebar->markRowQuietly(-1);
        return true;
    }
    for (qint64 r = 0; r < sidebar->listCount(); ++r) {
        if (SidebarTag::equal(sidebar->rowTag(r), kind) && SidebarTag::equal(sidebar->cellTag(r, 0), tag)
            && sidebar->cellText(r, 0) == text) {
            sidebar->markRowQuietly(r);
            break;
        }
    }
    return true;
}

void MainWindow::onSidebarChanged()
{
    // Another account or pane chosen over a register row typed and not saved (by a click or
    // the keys in the sidebar, a search result, the search field): the row is settled first,
    // as choosing another row settles it. Kept (Cancel, or a row that cannot be stored), the
    // choice is taken back and the row stays as typed, its editor open.
    if (!sidebar->isLoading && leavesTypedRow(sidebar->listIndex()) && !settleTypedRowForChoice())
        return;
    const qint64 index = sidebar->listIndex();
    // A row marked, or the marks cleared by a click below the rows: the panes follow the
    // sidebar again.
    m_unlistedAccount = 0;
    showRegisterHeading();
    const QVariant rowTag = index != -1 ? sidebar->rowTag(index) : QVariant();
    if (index != -1 && isTag(rowTag, "SEARCHROW")) {
        pages->setCurrentIndex(1);
        // Transactions saved, deleted or changed since the search ran: it runs again.
        if (m_searchStale && !searchField->text().isEmpty()) {
            m_searchStale = false;
            startSearchJob(false);
        }
        return;
    }
    if (index != -1 && isTag(rowTag, "RECURRING")) {
        reloadRecurringItems();
        pages->setCurrentIndex(2);
        return;
    }
    if (index != -1 && isTag(rowTag, "OVERVIEW")) {
        reloadOverview();
        pages->setCurrentIndex(4);
        return;
    }
    if (index != -1 && isTag(rowTag, "PEOPLE")) {
        reloadPeoplePane();
        pages->setCurrentIndex(3);
        return;
    }
    pages->setCurrentIndex(0);
    if (!sidebar->isLoading)
        reloadRegister();
    const bool selected = index != -1;
    accountDeleteButton->setEnabled(selected);
    transactionDeleteButton->setEnabled(selected);
    transactionActionsButton->setEnabled(selected);
    if (TotalsBarView* bar = totalsBar()) {
        bar->isLoading = true;
        bar->update();
    }
}

void MainWindow::onSidebarDoubleClicked()
{
    const qint64 row = sidebar->listIndex();
    if (row < 0 || row >= sidebar->listCount())
        return;
    const QVariant tag = sidebar->cellTag(row, 0);
    if (isTag(tag, "association")) {
        // The header's caption is a display text ("Accounts" heads the accounts stored with
        // no association); the editor gets the association's stored name.
        const QString stored = sidebar->headerAssociation(row);
        Globals::editAssociation(stored.isEmpty() ? sidebar->cellText(row, 0) : stored);
        return;
    }
    if (sidebarRowIsSpecial(row))
        return;
    Globals::editAccount(QVariant(SidebarTag::toNumber(tag)), false);
}

void MainWindow::onSidebarEntered()
{
    if (selectedSidebarAccount() <= 0)
        return;
    pages->setCurrentIndex(0);
    registerView->setFocus(Qt::OtherFocusReason);
}

qint64 MainWindow::recurringBadgeCount() { return cachedRecurringCount(); }

void MainWindow::selectAccountRow(qint64 accountID)
{
    for (qint64 row = 0; row < sidebar->listCount(); ++row) {
        if (SidebarTag::toNumber(sidebar->cellTag(row, 0)) == accountID) {
            sidebar->setListIndex(row);
            return;
        }
    }
}

void MainWindow::onSidebarContextMenu() { onSidebarContextMenu(QCursor::pos()); }

void MainWindow::onSidebarContextMenu(const QPoint& globalPos)
{
    const qint64 row = sidebar->listIndex();
    openAccountActionsMenu(row >= 0 && row < sidebar->listCount() && !sidebarRowIsSpecial(row)
                               && !isTag(sidebar->cellTag(row, 0), "association"),
                           true, globalPos);
}

// ---- the register ---------------------------------------------------------------------------

void MainWindow::reloadRegister()
{
    if (BulkWriteGate::deferRead(this, "transactions", [this] { reloadRegister(); }))
        return;
    registerView->currentDateLineRow = -1;
    const qint64 row = sidebar->listIndex();
    if (row == -1 && m_unlistedAccount > 0) {
        // The account the filter hides stays in the register.
        const qint64 type = AccountInfo(m_unlistedAccount).accountType();
        if (type >= 0 && type < accountExplanationPages->count())
            accountExplanationPages->setCurrentIndex(int(type));
        registerView->showAccount(m_unlistedAccount);
        return;
    }
    if (row == -1) {
        registerView->showAccount(0);
        if (TotalsBarView* bar = totalsBar())
            bar->clearFigures();
        return;
    }
    const QVariant tag = row < sidebar->listCount() ? sidebar->cellTag(row, 0) : QVariant();
    if (isTag(tag, "association")) {
        if (TotalsBarView* bar = totalsBar())
            bar->clearFigures();
        registerView->showAccount(0);
        return;
    }
    const qint64 accountID = SidebarTag::toNumber(tag);
    if (accountID > 0) {
        const qint64 type = AccountInfo(accountID).accountType();
        if (type >= 0 && type < accountExplanationPages->count())
            accountExplanationPages->setCurrentIndex(int(type));
    }
    // The register sets its widths, captions and type for the account and starts loading
    // it; an ID that names no account leaves it empty.
    registerView->showAccount(accountID);
}

qint64 MainWindow::registerAccount() const { return registerView ? registerView->viewedAccountID : 0; }

void MainWindow::reloadTransaction(qint64 transactionID)
{
    if (registerView)
        registerView->reloadTransactionRow(transactionID, true);
}

void MainWindow::showSavedTransactions(const QVector<qint64>& transactionIDs)
{
    if (registerView)
        registerView->showSavedTransactions(transactionIDs);
}

// The sidebar's balance texts read again; while another program holds the file they are read
// again once it is free, as often as it takes.
static void refreshSidebarBalances(SidebarView* sidebar)
{
    BusyFile::readOrWait(sidebar, "balances", [sidebar] { sidebar->refreshBalanceTexts(); },
                         [sidebar] {
                             refreshSidebarBalances(sidebar);
                             sidebar->update();
                         });
}

void MainWindow::reloadTotals()
{
    if (BulkWriteGate::deferRead(this, "totals", [this] { reloadTotals(); }))
        return;
    if (registerView && registerView->viewedAccountID > 0)
        reloadRegister();
    if (sidebar) {
        refreshSidebarBalances(sidebar);
        sidebar->update();
    }
    refreshFigureViews();
}

void MainWindow::refreshFigureViews()
{
    if (!pages)
        return;
    const int page = pages->currentIndex();
    // The overview is read again whenever it is shown (onSidebarChanged); the search
    // results only when marked stale.
    if (page == 4)
        reloadOverview();
    const bool searching = searchField && !searchField->text().isEmpty();
    if (page == 1 && searching) {
        m_searchStale = false;
        startSearchJob(false);
    } else if (searching) {
        m_searchStale = true;
    }
}

void MainWindow::deleteSelectedTransaction()
{
    const int row = registerView->listIndex();
    if (row < 0)
        return;
    const qint64 id = registerView->transactionIDAt(row);
    if (id <= 0)
        return; // the blank entry line holds no transaction
    if (!Globals::confirmAndDeleteTransaction(id))
        return;
    registerView->cancelEdit(false);
    // The deletion may already have reloaded the register: only a row that still holds the
    // deleted transaction is taken out.
    const int now = registerView->listIndex();
    if (now >= 0 && registerView->transactionIDAt(now) == id)
        registerView->model()->deleteRow(now);
    registerView->recalculateBalances();
}

void MainWindow::deleteSelectedAccount()
{
    const qint64 accountID = selectedSidebarAccount();
    if (accountID <= 0)
        return;
    if (Globals::confirmAndDeleteAccount(accountID))
        reloadRegister(); // the account list loads again when the removal is announced
}

// ---- search ---------------------------------------------------------------------------------

void MainWindow::onSearchTextChanged()
{
    if (searchField->text().isEmpty())
        endSearch();
    else
        startSearch();
}

bool MainWindow::onSearchFieldKey(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        startSearch();
        return true;
    }
    return false;
}

void MainWindow::endSearch() { sidebar->removeSearchRow(); }

void MainWindow::startSearch()
{
    const QString text = searchField->text();
    if (text.isEmpty()) {
        endSearch();
        return;
    }
    const qint64 index = sidebar->listIndex();
    const bool peopleShowing = index != -1 && index < sidebar->listCount()
                               && isTag(sidebar->rowTag(index), "PEOPLE");
    sidebar->insertSpecialRow(text, QStringLiteral("SEARCHROW"), !peopleShowing);
    if (!peopleShowing) {
        startSearchJob(false);
        return;
    }
    reloadPeoplePane();
    for (qint64 row = 0; row < sidebar->listCount(); ++row) {
        if (isTag(sidebar->rowTag(row), "PEOPLE")) {
            sidebar->setListIndex(row);
            break;
        }
    }
    sidebar->update();
}

void MainWindow::startSearchJob(bool peopleOnly)
{
    noResultsLabel->hide();
    noPeopleLabel->hide();
    SearchStart start;
    start.text = searchField->text();
    start.peopleOnly = peopleOnly;
    start.personType = peopleFilterPopup->currentIndex() - 1;
    start.results = searchResults;
    start.people = peopleList;
    start.progressWheel = searchProgressWheel;
    start.noResultsLabel = peopleOnly ? noPeopleLabel : noResultsLabel;
    start.again = [this, peopleOnly] {
        if (peopleOnly)
            reloadPeoplePane();
        else if (!searchField->text().isEmpty())
            startSearchJob(false);
    };
    ::startSearchRun(searchJob, searchTimer, start, this);
}

void MainWindow::onSearchResultDoubleClicked()
{
    const int row = searchResults->listIndex();
    if (row < 0)
        return;
    const QVariant kind = searchResults->rowTag(row);
    if (isTag(kind, "TypeAccount"))
        selectAccountRow(searchResults->cellTag(row, 0).toLongLong());
    else if (isTag(kind, "TypePerson"))
        Globals::editPerson(searchResults->cellTag(row, 0), false);
    else if (isTag(kind, "TypeTransaction"))
        Globals::editTransaction(searchResults->cellTag(row, 0), searchResults->cellTag(row, 1).toLongLong());
}

// ---- recurring, people and overview panes ---------------------------------------------------

void MainWindow::reloadRecurringItems()
{
    RecurringPane::Controls controls;
    controls.recurringList = recurringList;
    controls.recurringExplanationLabel = recurringExplanationLabel;
    controls.reviewRecurringButton = reviewRecurringButton;
    setCachedRecurringCount(RecurringPane::reloadRecurringItems(controls));
}

void MainWindow::countDueOccurrences()
{
    // While another program holds the file the count shown stays, the recurring pane says the
    // file is busy, and the count is read again once the file is free.
    BusyFile::readOrWait(
        recurringHeader, "due count",
        [this] {
            const qint64 due = ValueText::countDueOccurrences();
            if (due < 0)
                return;
            RecurringPane::Controls controls;
            controls.recurringList = recurringList;
            controls.recurringExplanationLabel = recurringExplanationLabel;
            controls.reviewRecurringButton = reviewRecurringButton;
            RecurringPane::showDueCount(controls, due);
            setCachedRecurringCount(due);
        },
        [this] { countDueOccurrences(); });
}

void MainWindow::followTheDay(const QDate& previous)
{
    if (!Db::isOpen())
        return;
    if (BulkWriteGate::deferRead(this, "day", [this, previous] { followTheDay(previous); }))
        return;
    countDueOccurrences();
    if (pages && pages->currentIndex() == 4)
        reloadOverview();
    // A fiscal year that begins is offered in the year menu from its first day on, as at the
    // opening of the file (the menu follows the stored list).
    const QDate today = Clock::instance().today();
    if (!Db::isReadOnly() && FiscalYearSplit::fiscalYearForDate(previous) != FiscalYearSplit::fiscalYearForDate(today))
        FiscalYearSplit::listCurrentFiscalYear(false);
}

void MainWindow::reloadPeoplePane() { startSearchJob(true); }

void MainWindow::deleteSelectedPeople()
{
    if (PeoplePane::deleteSelectedPeople(peopleList))
        reloadPeoplePane();
}

void MainWindow::reloadOverview()
{
    ::startOverviewRun(overviewJob, overviewTimer, overview, overviewProgressWheel, this, [this] { reloadOverview(); });
}

void MainWindow::editSelectedRecurringItem() { RecurringPane::editSelectedRecurringItem(recurringList); }

// Return or Enter in a list opens its selected row, as a double-click does.
static bool isOpenKey(const QString& key) { return key == QString(QChar(13)) || key == QString(QChar(3)); }

bool MainWindow::onRecurringListKey(const QString& key)
{
    if (isOpenKey(key)) {
        editSelectedRecurringItem();
        return true;
    }
    bool deleted = false;
    const bool taken = RecurringPane::onRecurringListKey(recurringList, key, &deleted);
    if (deleted)
        reloadRecurringItems();
    return taken;
}

void MainWindow::reviewDueRecurringItems() { RecurringPane::reviewDueRecurringItems(); }

void MainWindow::addRecurringItem() { RecurringPane::addRecurringItem(); }

void MainWindow::deleteSelectedRecurringItem()
{
    if (RecurringPane::deleteSelectedRecurringItem(recurringList))
        reloadRecurringItems();
}

void MainWindow::editSelectedPerson() { PeoplePane::editSelectedPerson(peopleList); }

void MainWindow::onPeopleSelectionChanged()
{
    PeoplePane::Controls controls;
    controls.peopleList = peopleList;
    controls.peopleFilterPopup = peopleFilterPopup;
    controls.peopleDeleteButton = peopleDeleteButton;
    controls.peopleMergeButton = peopleMergeButton;
    PeoplePane::onPeopleSelectionChanged(controls);
}

bool MainWindow::onPeopleListKey(const QString& key)
{
    if (isOpenKey(key)) {
        editSelectedPerson();
        return true;
    }
    bool reload = false;
    const bool taken = PeoplePane::onPeopleListKey(peopleList, key, &reload);
    if (reload)
        reloadPeoplePane();
    return taken;
}

void MainWindow::addNewPerson() { PeoplePane::addNewPerson(); }

void MainWindow::onPeopleDeleteClicked() { deleteSelectedPeople(); }

void MainWindow::onPeopleFilterChanged() { reloadPeoplePane(); }

void MainWindow::mergeSelectedPeople() { PeoplePane::mergeSelectedPeople(peopleList, this); }
