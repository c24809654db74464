#pragma once
#include "controls/LocalizedBevelButton.h"
#include "model/Globals.h"
#include "platform/CommandHandler.h"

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
        std::function<void()> CheckDoBackup;
        // The version check started by the window once, a second after it opens.
        std::function<void()> checkforupdates;
        // Prints a transaction as a check.
        std::function<void(qint64 transactionID)> PrintCheckForTransaction;
        // Makes the totals bar under the register (default: a TotalsBarView).
        std::function<QWidget*(RegisterView* list, QWidget* parent)> makeTotalsBar;
    };
    static Hooks& hooks();

    // The address of the explanation page about fiscal years ("What is this?").
    static QString FiscalYearHelpURL;

    // ---- properties ------------------------------------------------------------------------
    QVector<bool> bottomwas;
    bool OpenedBefore = false;
    bool HasFinishedInitialOpen = false;
    bool HasFocus = false;
    SearchJob* MySearchThread = nullptr;
    std::unique_ptr<SearchTimer> MySearchTimer;
    bool HasLoadedRecurringItems = false;
    OverviewJob* MyOverviewThread = nullptr;
    std::unique_ptr<OverviewTimer> MyOverviewTimer;

    // Number of recurring occurrences awaiting review (the sidebar's badge). Setting another
    // value repaints the sidebar.
    qint64 CachedRecurringCount() const { return mCachedRecurringCount; }
    void setCachedRecurringCount(qint64 value);

    // One of the four account-filter toggle buttons (index 0 to 3).
    class AccountFilter : public LocalizedBevelButton {
    public:
        AccountFilter(qint64 index, QWidget* parent);
        qint64 Index = 0;
    };

    // ---- controls (frame) ------------------------------------------------------------------
    QWidget* ListAccountsBackdropNotTransparent = nullptr;
    ToolbarStripView* CanvToolbarBackground = nullptr;
    QLineEdit* EDSearchField = nullptr;
    QPushButton* BTNOther = nullptr;
    QPushButton* BTNNew = nullptr;
    QComboBox* POPYear = nullptr;
    QNetworkAccessManager* TCPSocket1 = nullptr;
    MinusButton* CANVminusbutton1 = nullptr;
    ActionsButton* CANVactions1 = nullptr;
    PlusButton* canvplusbutton1 = nullptr;
    ContextMenu* ContextualMenuPLActions = nullptr;
    ContextMenu* ContextualMenuNewPL = nullptr;
    QStackedWidget* PGAccountTop = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    MinusButton* CANVminusbutton2 = nullptr;
    ActionsButton* CANVactions2 = nullptr;
    PlusButton* canvplusbutton2 = nullptr;
    QTimer* TMrecurringtrans = nullptr;
    QTimer* Timer2 = nullptr;
    SidebarView* ListAccounts = nullptr;
    QPointer<MainToolBar> Toolbar21;
    QWidget* NSSearchFieldControlMBS1 = nullptr;
    // Member i of the account-filter set (nullptr outside 0 to 3).
    AccountFilter* accountFilter(qint64 index) const;

    // ---- controls (panes) ------------------------------------------------------------------
    QTimer* TimerCheckUpdateAccountListBalances = nullptr;
    QStackedWidget* PagePanel1 = nullptr;
    QWidget* CanvTotals = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    RegisterView* ListTransactions = nullptr;
    RegisterComboEditor* ComboingField = nullptr;
    RegisterTextEditor* EditingField = nullptr;
    LocalizedListBox* LBSearch = nullptr;
    QLabel* STNoResults = nullptr;
    ProgressWheel* ProgressWheel2 = nullptr;
    AlternatingListBox* LBRecurringItems = nullptr;
    WindowPaintedView* CanvRecurringBack = nullptr;
    QPushButton* PBReviewPendingRecur = nullptr;
    QLabel* STRecurExplain = nullptr;
    WindowPaintedView* CanvRecurringBottom = nullptr;
    QPushButton* BTNRecurAdd = nullptr;
    QPushButton* BTNRecurDelete = nullptr;
    AlternatingListBox* LBPeople = nullptr;
    WindowPaintedView* CanvRecurringBottom1 = nullptr;
    QPushButton* BTNPeopleAdd = nullptr;
    QPushButton* BTNPeopleDelete = nullptr;
    QComboBox* POPPeopleFilter = nullptr;
    QPushButton* BTNPeopleMerge = nullptr;
    QLabel* STNoResultsContacts = nullptr;
    OverviewView* CanvOverview = nullptr;
    ProgressWheel* ProgressWheelOverview = nullptr;

    AnchorLayout* anchors() const { return m_anchors; }
    // The area the controls are placed in (the content below the menu bar).
    QWidget* contentArea() const { return centralWidget(); }
    // The totals bar as its class, or nullptr when another kind of bar was made.
    TotalsBarView* totalsBar() const;

    // ---- window events ---------------------------------------------------------------------
    void Event_Open();
    void Event_Resizing();
    void Event_Resized();
    bool Event_KeyDown(const QString& key);
    void Event_Activate();
    void Event_EnableMenuItems();
    void Event_Moved();
    void Event_Deactivate();
    bool Event_CancelClose(bool appQuitting);
    bool _FilePrintSelectedTransactionasCheck_Action();
    bool _EditFind_Action();

    // ---- methods ---------------------------------------------------------------------------
    void fixforToolbar(bool, bool) {}
    // Refills the sidebar and the fiscal-year pop-up from the company file.
    Q_INVOKABLE void IRFLoadAccounts();
    void IRFLoadTransactions();
    void checktorelockcontrols();
    void GoToPosition(const QString& location);
    Q_INVOKABLE void updatecompanyname();
    void MakeCocoaTransparent() {}
    void EndSearch();
    void StartSearch();
    void StartSearchThread(bool peopleOnly);
    void SetupControlsForWindow(bool flag);
    void PerformMenuAction(qint64 code);
    void SelectAccount(qint64 accountID);
    void IRFLoadRecurringItems();
    void IRFLoadPeople();
    void TryDeletePeople();
    void IRFLoadOverview();
    // After transactions were saved, deleted or changed: the overview and the search results
    // on screen are read again; search results not on screen are marked stale and read again
    // when shown.
    void refreshFigureViews();
    // The rectangle text stored in MainWinLocation: "left,top,width,height".
    QString locationText() const;

    // ---- handlers of the controls ----------------------------------------------------------
    QString CanvToolbarBackground_WantsText();
    void CanvToolbarBackground_WantsPopup();
    void EDSearchField_TextChange();
    bool EDSearchField_KeyDown(int key);
    void BTNOther_Action();
    void BTNNew_Action();
    void POPYear_Change();
    void CANVminusbutton1_Clicked();
    void CANVactions1_MouseDown();
    void canvplusbutton1_MouseDown();
    void ContextualMenuPLActions_Action(const QString& text, const QString& tag);
    void ContextualMenuNewPL_Action(const QString& text, const QString& tag);
    void AccountFilter_Action(AccountFilter* button);
    void CANVminusbutton2_Clicked();
    void CANVactions2_MouseDown();
    void canvplusbutton2_MouseDown();
    void TMrecurringtrans_Action();
    void Timer2_Action();
    void ListAccounts_Change();
    void ListAccounts_WasDoubleClick();
    void ListAccounts_MakeContextualMenu();
    qint64 ListAccounts_WantsRecurAmount();
    void TimerCheckUpdateAccountListBalances_Action();
    void LBSearch_DoubleClick();
    void LBRecurringItems_DoubleClick();
    bool LBRecurringItems_KeyDown(const QString& key);
    void PBReviewPendingRecur_Action();
    void BTNRecurAdd_Action();
    void BTNRecurDelete_Action();
    void LBPeople_DoubleClick();
    void LBPeople_Change();
    bool LBPeople_KeyDown(const QString& key);
    void BTNPeopleAdd_Action();
    void BTNPeopleDelete_Action();
    void POPPeopleFilter_Change();
    void BTNPeopleMerge_Action();
    // Selects filter mode m from a menu row: button m down, the others up, stored, refilled.
    void SelectFilterMode(qint64 mode);
    // The filter word of the first pressed filter button ("" when none).
    QString currentFilterWord() const;

    // ---- Globals::RegisterObserver ---------------------------------------------------------------
    qint64 registerAccount() const override;
    void reloadTransaction(qint64 transactionID) override;
    void reloadTotals() override;

    // ---- menu commands -----------------------------------------------------------------------
    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    MainWindow();
    ~MainWindow() override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_searchStale = false;
    void Layout();
    void _CreateControls0();
    void _CreateControls1();
    void AddMenuHandlers();
    void openControls();
    void recordLocation();
    // The selected sidebar row's first-cell tag as an account ID, or 0 when the selection
    // is not an account row.
    qint64 selectedSidebarAccount() const;
    bool sidebarRowIsSpecial(qint64 row) const;
    void deleteSelectedTransaction();
    void deleteSelectedAccount();

    AnchorLayout* m_anchors = nullptr;
    QVector<AccountFilter*> m_filters;
    qint64 mCachedRecurringCount = 0;
};
