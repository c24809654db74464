#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/BackgroundJob.h"

#include <QDateTime>
#include <QPointer>
#include <QVector>

class AnchorLayout;
class AccountTreeList;
class LocalizedBevelButton;
class LocalizedCheckBox;
class LocalizedGroupBox;
class LocalizedPopupMenu;
class LocalizedPushButton;
class ContextMenu;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;
class SelectAllEditField;
class AlternatingListBox;

// The one window that edits the open company's settings and, right after a new company
// file was made, runs the setup assistant. A page list on the left picks one of eleven pages
// of the page panel; the assistant walks its eight pages with Next, Previous and Finish, the
// settings editor shows five pages and stores every change at once.
//
// One instance at a time: instance() makes it when none is open, and a closed window is made
// anew on the next use. Openers go through OpenSettingsEditor / RunSetupAssistant.
//
// The frame (page list, buttons, loading, closing) is defined in CompanySettingsWindow.cpp, each
// page in a file of its own: CompanySettingsCompanyPage.cpp, ...CalendarPage, ...AssistantPages
// (welcome, intro, accounts, people, transactions, tutorial), ...ChecksPage, ...SyncPage and
// ...CurrencyPage; what they share is in CompanySettingsParts.h.
class CompanySettingsWindow : public LocalizedWindow {
    Q_OBJECT
public:
    ~CompanySettingsWindow() override;

    // The open window, made (not shown) when none is open.
    static CompanySettingsWindow* instance();
    // The open window, or nullptr.
    static CompanySettingsWindow* existing();

    // The settings editor (IsCreation false, prepared, shown non-modal) at page row `row`.
    // While the setup assistant runs, it is only brought to the front.
    static void OpenSettingsEditor(int row);
    // The setup assistant over the open company file: modal until it closes.
    static bool RunSetupAssistant();

    // ---- properties ---------------------------------------------------------------------
    bool IsLoading = false;
    bool IsCreation = false;
    bool IsFinished = false;
    bool CURloadingbottom = false;

    // The web pages the link labels open (settings of the program).
    static QString ReceivableArticleURL;
    static QString PayableArticleURL;
    static QString DoubleEntryArticleURL;
    static QString BeginnersTutorialURL;
    // The currency service: base address of the rate request (empty: no request is made) and
    // how long a request may take.
    static QString CurrencyServiceURL;
    static int CurrencyRequestTimeoutMs;

    // ---- frame -------------------------------------------------------------------------
    AlternatingListBox* ListBox8 = nullptr;
    QStackedWidget* PagePanel1 = nullptr;
    LocalizedPushButton* PushButton1 = nullptr; // Next / Finish
    LocalizedPushButton* PushButton2 = nullptr; // Previous
    QPushButton* PushButton3 = nullptr;         // Leave Setup Assistant
    QFrame* Separator1 = nullptr;
    ContextMenu* ContCheck = nullptr;
    QNetworkAccessManager* TCPSocket1 = nullptr;
    LocalizedCheckBox* CHBRKconvertDCwhenpaid = nullptr;

    // ---- company and dates pages ---------------------------------------------------------
    SelectAllEditField* EDcompanyname = nullptr;
    SelectAllEditField* EDlglname = nullptr;
    SelectAllEditField* EDtaxid = nullptr;
    SelectAllEditField* EDemail = nullptr;
    QPlainTextEdit* EDaddress = nullptr;
    LocalizedPushButton* PushButton19 = nullptr;
    QLabel* ARAPEXP = nullptr;
    QLabel* StaticText38 = nullptr;
    LocalizedPopupMenu* PopFYStart = nullptr;
    LocalizedPopupMenu* PopTYstart = nullptr;

    // ---- welcome, intro, tutorial --------------------------------------------------------
    QWidget* Canvas1 = nullptr;
    QLabel* StaticText5 = nullptr;
    QPushButton* PushButton18 = nullptr;
    QLabel* StaticText40 = nullptr;
    QLabel* StaticText44 = nullptr;

    // ---- accounts, people, transactions --------------------------------------------------
    AccountTreeList* ListAccounts = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton14 = nullptr;
    AlternatingListBox* ListPeople = nullptr;
    QPushButton* PushButton7 = nullptr;
    QPushButton* PushButton8 = nullptr;
    QPushButton* PushButton15 = nullptr;
    QPushButton* PushButton16 = nullptr;
    QLabel* StaticText25 = nullptr;
    QPushButton* PushButton9 = nullptr;
    QLabel* StaticText26 = nullptr;
    QLabel* STtransactionstotal = nullptr;
    QPushButton* PushButton10 = nullptr;
    QPushButton* PushButton11 = nullptr;

    // ---- checks --------------------------------------------------------------------------
    SelectAllEditField* EDcurstring = nullptr;
    SelectAllEditField* EDcursymb = nullptr;
    AlternatingListBox* ListCheckPrintFormats = nullptr;
    QToolButton* BevelButton1 = nullptr;
    AlternatingListBox* ListAccountCheckPF = nullptr;

    // ---- Brackenwell syncing -------------------------------------------------------------
    QComboBox* PopupMenu2 = nullptr;
    QComboBox* PopupMenu3 = nullptr;
    LocalizedCheckBox* CHBRKconvertDCwhenpaid1 = nullptr;
    QLabel* StaticText55 = nullptr;
    LocalizedPushButton* PushButton17 = nullptr;
    LocalizedPushButton* PushButton171 = nullptr;

    // ---- currencies ----------------------------------------------------------------------
    LocalizedCheckBox* CHusecurrencies = nullptr;
    QLabel* stcuredescription1 = nullptr;
    LocalizedPushButton* pushbuttonupdate = nullptr;
    QLabel* stcuredescription = nullptr;
    AlternatingListBox* LBcurrencies = nullptr;
    LocalizedBevelButton* BBdefaultcurrency = nullptr;
    QToolButton* BBdeletecurrency = nullptr;
    QToolButton* BBnewcurrency = nullptr;
    LocalizedGroupBox* GroupBox15 = nullptr;
    SelectAllEditField* EDcursign = nullptr;
    SelectAllEditField* EDcurexchange = nullptr;
    QLabel* STcurintag = nullptr;
    LocalizedPopupMenu* POPcuronlinetag = nullptr;
    LocalizedCheckBox* CHsaveperitem = nullptr;

    // ---- the four radio-button sets: the member with that index (nullptr: none) ----------
    QAbstractButton* ARAPradio(int index) const;
    QAbstractButton* BrackSyncing(int index) const;
    QAbstractButton* RDupdatefrom(int index) const;
    QAbstractButton* BRACKDCmode(int index) const;
    // The index of the selected member of a set (-1: none).
    int selectedARAP() const;
    int selectedBrackSyncing() const;

    // The content area (the window without its menu bar): 858 x 574, 506 high in the editor.
    QWidget* contentArea() const { return m_content; }

    // ---- methods -------------------------------------------------------------------------
    void DoCreationSetup();
    bool ShowModal();
    void IRFloadall();
    void CheckSetupBasicAccounts();
    bool CheckForClose();
    void IRFloadaccounts();
    void IRFloadPeople();
    void IRFloadtransactionAmount();
    // The currencies page: filled from the currency module, the list rebuilt from the table
    // (the selected row kept, the default currency's row bold), the table and options stored.
    void loadnewcurrencies();
    void loadcurrencylistbox();
    bool currencysaver();
    void rebaseRatesOnDefault();
    // Takes the currency out of the table (the default gives way to the first one), stores it.
    void removeCurrency(const QString& id);
    void LoadPresetList();
    // Adds the accounts of the preset set chosen in PopupMenu1 that are not on file yet.
    void DoAddPresetList();
    void BRKDoEnableBasedonRadios();
    void showStoredSyncMode();
    static double MyscalingFactor() { return 1.0; }
    // True keeps the window open: the unfinished assistant asks first ("Yes" adds the basic
    // accounts and lets it close); every other close goes ahead.
    bool Event_CancelClose(bool appQuitting);

    // ---- handlers ------------------------------------------------------------------------
    void ListBox8_Change();
    bool ListBox8_CellTextPaint(QPainter& g, int width, int height, int row, int column);
    bool ListBox8_CellBackgroundPaint(QPainter& g, int width, int height, int row, int column);
    void Canvas1_Paint(QPainter& g, int width, int height);
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void EDcompanyname_TextChange();
    void EDlglname_GotFocus();
    void EDlglname_TextChange();
    void EDtaxid_TextChange();
    void EDemail_TextChange();
    void EDaddress_TextChange();
    void ARAPradio_Action(int index);
    void LinkLabel_MouseEnter(QLabel* label);
    void LinkLabel_MouseExit(QLabel* label);
    bool StaticText38_MouseDown();
    bool StaticText40_MouseDown();
    bool StaticText44_MouseDown();
    void PushButton19_Action();
    void PopFYStart_Change();
    void PopTYstart_Change();
    void BrackSyncing_Action(int index);
    void LBcurrencies_Change();
    void EDcursign_TextChange();
    void EDcurexchange_TextChange();
    void POPcuronlinetag_Change();
    // The tag typed into the pop-up's field, taken when the field is left or Return pressed.
    void POPcuronlinetag_TagTyped();
    void EDcurexchange_EditingFinished();
    void BBnewcurrency_Action();
    void BBdeletecurrency_Action();
    void BBdefaultcurrency_Action();
    void CHsaveperitem_Action();
    void CHusecurrencies_Action();
    void RDupdatefrom_Action(int index);
    void pushbuttonupdate_Action();
    // Sends the rate request for the default currency's online tag; an outstanding one is
    // dropped. The reply comes later through TCPSocket1_PageReceived.
    void getexchangenames();
    void TCPSocket1_PageReceived(QNetworkReply* reply);
    // The check formats and the bank accounts with their formats.
    void LoadCheckTypes();
    void EditSelectCheckFormat();
    void ListCheckPrintFormats_Change();
    bool ListAccountCheckPF_CellClick(int row, int column);
    void ContCheck_Action(const QString& text);
    void EDcurstring_TextChange();
    void EDcursymb_TextChange();
    void ListAccounts_DoubleClick();
    void PushButton5_Action();
    void ListPeople_DoubleClick();
    void PushButton8_Action();
    void PushButton11_Action();
    void PushButton18_Action();
    // Import from a file on the accounts (0), people (1) or transactions (2) page.
    void ImportFromFile(int pageKind);
    // The import and Brackenwell buttons: enabled while their command is available.
    void EnableImportButtons();

    // The first day of the month of pop-up row `row` in the current year, at 00:00:00.
    static QDateTime monthStartDate(int row);

protected:
    void Open() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CompanySettingsWindow(QWidget* parent = nullptr);
    void Layout();
    void CreateControls();
    void createFrame();
    void createCompanyPage();
    void createCalendarPage();
    void createAssistantPages();
    void createDataPages();
    void createChecksPage();
    void createSyncPage();
    void createCurrenciesPage();
    QWidget* page(int index) const;
    void place(QWidget* control, int left, int top, int width, int height, const char* locks = "LT");
    QLabel* label(int pageIndex, const char* name, const QString& text, int left, int top, int width, int height,
                  int size, int options = 0, const QColor& color = QColor(0, 0, 0));
    QPushButton* button(int pageIndex, const char* name, const QString& caption, int left, int top, int width,
                        int height, int size = 12);
    SelectAllEditField* field(int pageIndex, const char* name, int left, int top, int width, int height);
    void makeLink(QLabel* label);
    // Stores one company text unless loading; false when the store failed (reported).
    bool storeText(const char* setting, const QString& text);
    // Selects the row of the month of `start` under IsLoading.
    void showStoredMonth(LocalizedPopupMenu* popup, const QDateTime& start);
    void selectARAPQuietly(int index);
    void installRefreshers();

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QButtonGroup* m_arap = nullptr;
    QButtonGroup* m_brackSyncing = nullptr;
    QButtonGroup* m_updateFrom = nullptr;
    QButtonGroup* m_dcMode = nullptr;
    QVector<QWidget*> m_pages;
    int m_lastRow = -1;
    bool m_closing = false;
    void showOnlineTag(const QString& tag);
    // Stores the selected currency's online tag, or refuses it (a tag another currency has, or
    // not letters and digits) with a message and shows the stored one again.
    bool applyOnlineTag(const QString& tag);
    static bool usableRate(double rate);
    bool m_refusing = false; // a refusal's message is up: the field's own events wait
    QWidget* m_typingIn = nullptr; // the currency field being typed into keeps its text
    QPointer<QNetworkReply> m_rateReply; // the latest rate request
    QString m_rateOid;                   // the tag it asked for
    bool m_reportRates = false;          // "Update Now": a failed request is reported
    bool m_reportThisRequest = false;
    bool m_countingRemoval = false;
    // Counts what still names a currency about to be removed (accounts, transactions,
    // recurring items), away from the user-interface thread.
    BackgroundJob<QVector<qint64>>* m_removalCount = nullptr;
};
