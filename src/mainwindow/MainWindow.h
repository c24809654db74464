#pragma once
#include "controls/LocalizedBevelButton.h"
#include "model/Globals.h"
#include "platform/CommandHandler.h"

#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class AnchorLayout;
class AlternatingListBox;
class ActionsButton;
class MinusButton;
class PlusButton;
class TotalsBarView;
class OverviewView;
class ToolbarStripView;
class SidebarView;
class RegisterView;
class LocalizedListBox;
class ContextMenu;
class ProgressWheel;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class QTimer;
class OverviewJob;
class SearchJob;
class OverviewTimer;
class SearchTimer;
class MainToolBar;
class RegisterComboEditor;
class RegisterTextEditor;
class WindowPaintedView;

// The main window: the account sidebar on the left, the toolbar band on top and, beside the
// sidebar, the page panel with the register (page 0), the search results (1), the recurring
// items (2), the people (3) and the company overview (4). One shared instance, built on first
// use through instance() and built again after it was closed.
//
// Every control carries its name as objectName and is placed from its designed rectangle at
// the window's design size of 854 x 530 with its edge locks (AnchorLayout).
class MainWindow : public QMainWindow, public CommandHandler, public Globals::RegisterObserver {
    Q_OBJECT
public:
    // The shared instance, built (and shown, then opened) when none exists.
    static MainWindow* instance();
    // The shared instance when one exists, without building it.
    static MainWindow* existing();

    // What the window calls in parts of the program that plug in later; an empty entry
    // does nothing (or, where noted, the window's own default runs).
    struct Hooks {
        // The scheduled backup, run by the ten-minute timer after the recurring check.
        std::function<void()> checkScheduledBackup;
        // The version check started by the window once, a second after it opens.
        std::function<void()> checkForUpdates;
        // Prints a transaction as a check.
        std::function<void(qint64 transactionID)> PrintCheckForTransaction;
        // Makes the totals bar under the register (default: a TotalsBarView).
        std::function<QWidget*(RegisterView* list, QWidget* parent)> makeTotalsBar;
    };
    static Hooks& hooks();

    // The address of the explanation page about fiscal years ("What is this?").
    static QString fiscalYearHelpUrl;

    // ---- properties ------------------------------------------------------------------------
    QVector<bool> savedBottomLocks;
    bool hasRunStartupCheck = false;
    bool hasFinishedInitialOpen = false;
    bool isFrontWindow = false;
    SearchJob* searchJob = nullptr;
    std::unique_ptr<SearchTimer> searchTimer;
    bool hasLoadedRecurringItems = false;
    OverviewJob* overviewJob = nullptr;
    std::unique_ptr<OverviewTimer> overviewTimer;

    // Number of recurring occurrences awaiting review (the sidebar's badge). Setting another
    // value repaints the sidebar.
    qint64 cachedRecurringCount() const { return m_cachedRecurringCount; }
    void setCachedRecurringCount(qint64 value);

    // One of the four account-filter toggle buttons (index 0 to 3).
    class AccountFilter : public LocalizedBevelButton {
    public:
        AccountFilter(qint64 index, QWidget* parent);
        qint64 filterMode = 0;
    };

    // ---- controls (frame) ------------------------------------------------------------------
    QWidget* sidebarBackdrop = nullptr;
    ToolbarStripView* toolbarStrip = nullptr;
    QLineEdit* searchField = nullptr;
    QPushButton* otherButton = nullptr;
    QPushButton* newButton = nullptr;
    QComboBox* yearPopup = nullptr;
    QNetworkAccessManager* networkAccess = nullptr;
    MinusButton* accountDeleteButton = nullptr;
    ActionsButton* accountActionsButton = nullptr;
    PlusButton* accountNewButton = nullptr;
    ContextMenu* actionsMenu = nullptr;
    ContextMenu* newMenu = nullptr;
    QStackedWidget* accountExplanationPages = nullptr;
    QLabel* incomeExplanationLabel = nullptr;
    QLabel* expenseExplanationLabel = nullptr;
    MinusButton* transactionDeleteButton = nullptr;
    ActionsButton* transactionActionsButton = nullptr;
    PlusButton* transactionNewButton = nullptr;
    QTimer* recurringTimer = nullptr;
    QTimer* startupTimer = nullptr;
    SidebarView* sidebar = nullptr;
    QWidget* sidebarEdge = nullptr; // the sidebar's right edge, dragged to change its width
    // Makes the sidebar `width` wide (kept between 180 and the window's width less 400); the
    // panes beside it give up or take the difference.
    void setSidebarWidth(int width);
    QPointer<MainToolBar> mainToolBar;
    QWidget* searchFieldPlaceholder = nullptr;
    // Member i of the account-filter set (nullptr outside 0 to 3).
    AccountFilter* accountFilter(qint64 index) const;

    // ---- controls (panes) ------------------------------------------------------------------
    QTimer* balanceUpdateTimer = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* totalsWidget = nullptr;
    ProgressWheel* registerProgressWheel = nullptr;
    RegisterView* registerView = nullptr;
    // Over the register while the sidebar marks no row because the account filter hides the
    // account the register shows: names that account.
    QLabel* registerHeading = nullptr;
    // The account the register stays on while the filter hides its row (0: none).
    qint64 unlistedRegisterAccount() const { return m_unlistedAccount; }
    RegisterComboEditor* registerComboEditor = nullptr;
    RegisterTextEditor* registerTextEditor = nullptr;
    LocalizedListBox* searchResults = nullptr;
    QLabel* noResultsLabel = nullptr;
    ProgressWheel* searchProgressWheel = nullptr;
    AlternatingListBox* recurringList = nullptr;
    WindowPaintedView* recurringHeader = nullptr;
    QPushButton* reviewRecurringButton = nullptr;
    QLabel* recurringExplanationLabel = nullptr;
    WindowPaintedView* recurringBottomBar = nullptr;
    QPushButton* recurringAddButton = nullptr;
    QPushButton* recurringDeleteButton = nullptr;
    AlternatingListBox* peopleList = nullptr;
    WindowPaintedView* peopleBottomBar = nullptr;
    QPushButton* peopleAddButton = nullptr;
    QPushButton* peopleDeleteButton = nullptr;
    QComboBox* peopleFilterPopup = nullptr;
    QPushButton* peopleMergeButton = nullptr;
    QLabel* noPeopleLabel = nullptr;
    OverviewView* overview = nullptr;
    ProgressWheel* overviewProgressWheel = nullptr;

    AnchorLayout* anchors() const { return m_anchors; }
    // The area the controls are placed in (the content below the menu bar).
    QWidget* contentArea() const { return centralWidget(); }
    // The totals bar as its class, or nullptr when another kind of bar was made.
    TotalsBarView* totalsBar() const;

    // ---- window events ---------------------------------------------------------------------
    void onOpen();
    void onResizing();
    void onResized();
    bool onKeyDown(const QString& key);
    void onActivate();
    void onEnableMenuItems();
    void onMoved();
    void onDeactivate();
    bool onCancelClose(bool appQuitting);
    bool printSelectedTransactionAsCheck();
    bool focusSearchField();

    // ---- methods ---------------------------------------------------------------------------
    // Refills the sidebar and the fiscal-year pop-up from the company file.
    Q_INVOKABLE void reloadAccountList();
    // Before another company file shows: the view choices made for the one before go back
    // to their start (every fiscal year, every account, every person type, no search, no
    // selected row, the register page), so nothing of one company carries into the next.
    void startCleanForAnotherCompany();
    void reloadRegister();
    void restoreBottomLocks();
    void moveToLocation(const QString& location);
    // The title: "Quillmark (company name) - file name", "(backup)" added for a backup file.
    Q_INVOKABLE void showCompanyName();
    static QString titleFor(const QString& companyName, const QString& filePath);
    void endSearch();
    void startSearch();
    // The sidebar's rows, the fiscal-year pop-up and the recurring items read now (reloadAccountList
    // calls it once the file can be read).
    void fillAccountList();
    // The fiscal-year pop-up's rows, the year in use chosen (All Time when the list lacks it).
    void fillYearPopup();
    void startSearchJob(bool peopleOnly);
    void arrangeControls(bool flag);
    void performQuickAction(qint64 code);
    void selectAccountRow(qint64 accountID);
    void reloadRecurringItems();
    void reloadPeoplePane();
    void deleteSelectedPeople();
    void reloadOverview();
    // The day has turned (from `previous`): the due occurrences are counted again for the
    // recurring pane and the sidebar's number (the reminder's interval keeps running), the
    // overview on screen is read again for the new last 30 days, and a fiscal year that
    // begins is listed in the year menu.
    void followTheDay(const QDate& previous);
    // The due occurrences counted again for the recurring pane and the sidebar's number.
    void countDueOccurrences();
    // After transactions were saved, deleted or changed: the overview and the search results
    // on screen are read again; search results not on screen are marked stale and read again
    // when shown.
    void refreshFigureViews();
    // The rectangle text stored in mainWindowGeometry: "left,top,width,height".
    QString locationText() const;

    // ---- handlers of the controls ----------------------------------------------------------
    QString yearPopupText();
    void onToolbarStripPopup();
    void onSearchTextChanged();
    bool onSearchFieldKey(int key);
    void onOtherClicked();
    void onNewClicked();
    void onYearChanged();
    // A year chosen by the user: chosen from the list with the mouse, the keys go on to the
    // register shown, the home of typing (chosen by keys in the pop-up, they stay there).
    void onYearChosen();
    // The shown fiscal year (-1 All Time) chosen as from the pop-up: stored, the register or
    // the search results on screen read again, the preferences written.
    void showFiscalYear(qint64 year);
    // The pop-up's row of the year (All Time when the year is not listed even after the rows
    // are read again) selected, and the year shown.
    void chooseFiscalYear(qint64 year);
    void onAccountDeleteClicked();
    void onAccountActionsPressed();
    void onAccountNewPressed();
    void onActionsMenuChosen(const QString& text, const QString& tag);
    void onNewMenuChosen(const QString& text, const QString& tag);
    void onAccountFilterClicked(AccountFilter* button);
    void onTransactionDeleteClicked();
    void onTransactionActionsPressed();
    void onTransactionNewPressed();
    void onRecurringTimeout();
    void onStartupTimeout();
    void onSidebarChanged();
    void onSidebarDoubleClicked();
    // Return on an account row: the keys go on to that account's register.
    void onSidebarEntered();
    // The sidebar's contextual menu, at the pointer or at `globalPos` (the row the Menu key or
    // Shift+F10 asked for it on).
    void onSidebarContextMenu();
    void onSidebarContextMenu(const QPoint& globalPos);
    qint64 recurringBadgeCount();
    void onBalanceUpdateTimeout();
    void onSearchResultDoubleClicked();
    void editSelectedRecurringItem();
    bool onRecurringListKey(const QString& key);
    void reviewDueRecurringItems();
    void addRecurringItem();
    void deleteSelectedRecurringItem();
    void editSelectedPerson();
    void onPeopleSelectionChanged();
    bool onPeopleListKey(const QString& key);
    void addNewPerson();
    void onPeopleDeleteClicked();
    void onPeopleFilterChanged();
    void mergeSelectedPeople();
    // Selects filter mode m from a menu row: button m down, the others up, stored, refilled.
    void selectFilterMode(qint64 mode);
    // The filter word of the first pressed filter button ("" when none).
    QString currentFilterWord() const;

    // ---- Globals::RegisterObserver ---------------------------------------------------------------
    qint64 registerAccount() const override;
    void reloadTransaction(qint64 transactionID) override;
    void reloadTotals() override;
    void showSavedTransactions(const QVector<qint64>& transactionIDs) override;

    // ---- menu commands -----------------------------------------------------------------------
    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    MainWindow();
    ~MainWindow() override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Keeps the frame (title bar included) on the screen once it is known.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_searchStale = false;
    qint64 m_unlistedAccount = 0;
    // Shows the register's heading while the register stays on an unlisted account (the
    // register giving it room), hides it otherwise.
    void showRegisterHeading();
    void buildFrame();
    void createFrameControls();
    void createPaneControls();
    void addMenuHandlers();
    void openControls();
    void recordLocation();
    // The selected sidebar row's first-cell tag as an account ID, or 0 when the selection
    // is not an account row.
    qint64 selectedSidebarAccount() const;
    bool sidebarRowIsSpecial(qint64 row) const;
    // Whether marking sidebar row `index` (-1: none) would show something else in the place
    // of a register row typed and not saved: another account, none, or another pane.
    bool leavesTypedRow(qint64 index) const;
    // The sidebar marks the account the register shows again (none marked, the register's
    // heading naming it, when the filter hides it), with nothing loaded.
    void markShownAccountAgain();
    // The typed row settled before the sidebar's choice shows anything: meanwhile the sidebar
    // marks the account shown, so what the save reloads is that account. Settled, the choice
    // is marked again (true); kept, it stays taken back (false).
    bool settleTypedRowForChoice();
    void deleteSelectedTransaction();
    void deleteSelectedAccount();
    void openAccountActionsMenu(bool withAccountItems, bool isContextMenu, const QPoint& globalPos);

    AnchorLayout* m_anchors = nullptr;
    int m_dragStartWidth = -1; // the sidebar's width when a drag of its edge began
    QVector<AccountFilter*> m_filters;
    qint64 m_cachedRecurringCount = 0;
};
