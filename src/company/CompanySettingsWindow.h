#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/BackgroundJob.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QVector>
#include <optional>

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
// anew on the next use. Openers go through openSettingsEditor / runSetupAssistantModal.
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

    // The settings editor (isSetupAssistant false, prepared, shown non-modal) at page row `row`.
    // While the setup assistant runs, it is only brought to the front.
    static void openSettingsEditor(int row);
    // The setup assistant over the open company file: modal until it closes.
    static bool runSetupAssistantModal();

    // ---- properties ---------------------------------------------------------------------
    bool isLoading = false;
    bool isSetupAssistant = false;
    bool isFinished = false;
    bool isLoadingCurrencies = false;

    // The web pages the link labels open (settings of the program).
    static QString receivableArticleUrl;
    static QString payableArticleUrl;
    static QString doubleEntryArticleUrl;
    static QString beginnersTutorialUrl;
    // The currency service: base address of the rate request (empty: no request is made) and
    // how long a request may take.
    static QString currencyServiceUrl;
    static int currencyRequestTimeoutMs;

    // ---- frame -------------------------------------------------------------------------
    AlternatingListBox* pageList = nullptr;
    QStackedWidget* pages = nullptr;
    LocalizedPushButton* nextButton = nullptr; // Next / Finish
    LocalizedPushButton* previousButton = nullptr; // Previous
    QPushButton* leaveAssistantButton = nullptr;         // Leave Setup Assistant
    QFrame* buttonSeparator = nullptr;
    ContextMenu* checkFormatMenu = nullptr;
    QNetworkAccessManager* rateNetwork = nullptr;
    LocalizedCheckBox* convertDebtsWhenPaidCheckBox = nullptr;

    // ---- company and dates pages ---------------------------------------------------------
    SelectAllEditField* companyNameField = nullptr;
    SelectAllEditField* legalNameField = nullptr;
    SelectAllEditField* taxIdField = nullptr;
    SelectAllEditField* emailField = nullptr;
    QPlainTextEdit* addressField = nullptr;
    LocalizedPushButton* passwordButton = nullptr;
    QLabel* receivablesExplanationLabel = nullptr;
    QLabel* receivablesLinkLabel = nullptr;
    LocalizedPopupMenu* fiscalYearStartPopup = nullptr;
    LocalizedPopupMenu* taxYearStartPopup = nullptr;

    // ---- welcome, intro, tutorial --------------------------------------------------------
    QWidget* bannerCanvas = nullptr;
    QLabel* welcomeLabel = nullptr;
    QPushButton* sampleDataButton = nullptr;
    QLabel* doubleEntryLinkLabel = nullptr;
    QLabel* tutorialLinkLabel = nullptr;

    // ---- accounts, people, transactions --------------------------------------------------
    AccountTreeList* accountList = nullptr;
    QComboBox* presetPopup = nullptr;
    QPushButton* importAccountsButton = nullptr;
    QPushButton* newAccountButton = nullptr;
    QPushButton* addPresetButton = nullptr;
    QPushButton* brackenwellAccountsButton = nullptr;
    AlternatingListBox* peopleList = nullptr;
    QPushButton* importPeopleButton = nullptr;
    QPushButton* newPersonButton = nullptr;
    QPushButton* brackenwellContactsButton = nullptr;
    QPushButton* brackenwellEmployeesButton = nullptr;
    QLabel* addressBookLabel = nullptr;
    QPushButton* addressBookImportButton = nullptr;
    QLabel* addressBookNoteLabel = nullptr;
    QLabel* transactionCountLabel = nullptr;
    QPushButton* importTransactionsButton = nullptr;
    QPushButton* historicalDataButton = nullptr;

    // ---- checks --------------------------------------------------------------------------
    SelectAllEditField* currencyTextField = nullptr;
    SelectAllEditField* currencySymbolField = nullptr;
    AlternatingListBox* checkFormatList = nullptr;
    QToolButton* editCheckFormatButton = nullptr;
    AlternatingListBox* accountCheckFormatList = nullptr;

    // ---- Brackenwell syncing -------------------------------------------------------------
    QComboBox* syncIncomeAccountPopup = nullptr;
    QComboBox* syncBankAccountPopup = nullptr;
    LocalizedCheckBox* convertInvoicesWhenPaidCheckBox = nullptr;
    QLabel* lastImportLabel = nullptr;
    LocalizedPushButton* importNewItemsButton = nullptr;
    LocalizedPushButton* importAllItemsButton = nullptr;

    // ---- currencies ----------------------------------------------------------------------
    LocalizedCheckBox* useCurrenciesCheckBox = nullptr;
    QLabel* currenciesNoteLabel = nullptr;
    LocalizedPushButton* updateRatesButton = nullptr;
    QLabel* updateSourceNoteLabel = nullptr;
    AlternatingListBox* currencyList = nullptr;
    LocalizedBevelButton* setDefaultCurrencyButton = nullptr;
    QToolButton* removeCurrencyButton = nullptr;
    QToolButton* newCurrencyButton = nullptr;
    LocalizedGroupBox* currencyGroup = nullptr;
    SelectAllEditField* currencySignField = nullptr;
    SelectAllEditField* exchangeRateField = nullptr;
    QLabel* defaultCurrencyLabel = nullptr;
    LocalizedPopupMenu* onlineTagPopup = nullptr;
    LocalizedCheckBox* saveRatePerItemCheckBox = nullptr;

    // ---- the four radio-button sets: the member with that index (nullptr: none) ----------
    QAbstractButton* receivablesModeButton(int index) const;
    QAbstractButton* syncModeButton(int index) const;
    QAbstractButton* updateSourceButton(int index) const;
    QAbstractButton* debtCreditModeButton(int index) const;
    // The index of the selected member of a set (-1: none).
    int selectedReceivablesMode() const;
    int selectedSyncMode() const;

    // The content area (the window without its menu bar): 858 x 574, 506 high in the editor.
    QWidget* contentArea() const { return m_content; }

    // ---- methods -------------------------------------------------------------------------
    void prepareForUse();
    bool showModal();
    void loadSettings();
    void addBasicAccounts();
    bool confirmLeavingAssistant();
    void loadAccounts();
    void loadPeople();
    void loadTransactionCount();
    // The currencies page: filled from the currency module, the list rebuilt from the table
    // (the selected row kept, the default currency's row bold), the table and options stored.
    void loadCurrencies();
    void loadCurrencyList();
    bool saveCurrencies();
    // Takes the currency out of the table (the default gives way to the first one) and makes
    // what used it the default currency's, in one group of writes on a worker.
    void removeCurrency(const QString& id);
    void loadPresetSets();
    // Adds the accounts of the preset set chosen in presetPopup that are not on file yet.
    void addPresetAccounts();
    void enableSyncOptions();
    void showStoredSyncMode();
    // True keeps the window open: the unfinished assistant asks first ("Yes" adds the basic
    // accounts and lets it close); every other close goes ahead.
    bool shouldKeepOpen(bool appQuitting);

    // ---- handlers ------------------------------------------------------------------------
    void onPageRowChanged();
    bool paintPageRowText(QPainter& g, int width, int height, int row, int column);
    bool paintPageRowBackground(QPainter& g, int width, int height, int row, int column);
    void paintBanner(QPainter& g, int width, int height);
    void onNextClicked();
    void onPreviousClicked();
    void focusShownPage();
    void onLeaveAssistantClicked();
    void onCompanyNameChanged();
    void onLegalNameFocused();
    void onLegalNameChanged();
    void onTaxIdChanged();
    void onEmailChanged();
    void onAddressChanged();
    void onReceivablesModeChosen(int index);
    void onLinkEntered(QLabel* label);
    void onLinkLeft(QLabel* label);
    bool onReceivablesLinkClicked();
    bool onDoubleEntryLinkClicked();
    bool onTutorialLinkClicked();
    void onPasswordClicked();
    void onFiscalYearStartChanged();
    void onTaxYearStartChanged();
    void onSyncModeChosen(int index);
    void onCurrencySelected();
    void onCurrencySignChanged();
    void onOnlineTagChosen();
    // The tag typed into the pop-up's field, taken when the field is left or Return pressed;
    // false when it was refused.
    bool onOnlineTagTyped();
    // Leaving the rate field: stores the typed rate; false when it was refused.
    bool onExchangeRateEdited();
    // The rate and the online tag are stored as their field is left: one typed and not yet
    // stored is saved, dropped or kept on the user's answer (Save / Don't Save / Cancel).
    // False on Cancel or when the saved value was refused: the window stays open.
    bool settleTypedCurrencyFields();
    void onNewCurrencyClicked();
    void onRemoveCurrencyClicked();
    void onSetDefaultCurrencyClicked();
    void onSaveRatePerItemToggled();
    void onUseCurrenciesToggled();
    void onUpdateSourceChosen(int index);
    void onUpdateRatesClicked();
    // Sends the rate request for the default currency's online tag; an outstanding one is
    // dropped. The reply comes later through onRatePageReceived.
    void requestExchangeRates();
    // Drops the rate request outstanding, if any: its page is never applied.
    void abandonRateRequest();
    void onRatePageReceived(QNetworkReply* reply);
    // The check formats and the bank accounts with their formats.
    void loadCheckFormats();
    void editSelectedCheckFormat();
    void onCheckFormatSelected();
    bool onAccountCheckFormatClicked(int row, int column);
    // A key on the bank accounts' list: Space opens the current row's format menu.
    bool onAccountCheckFormatKey(const QString& key);
    // The format menu of a row of the bank accounts' list, opened on its format; `at` places
    // it (none: at the pointer).
    void openCheckFormatMenu(int row, std::optional<QPoint> at);
    void onCheckFormatChosen(const QString& text);
    void onCurrencyTextChanged();
    void onCurrencySymbolChanged();
    void onAccountDoubleClicked();
    void onNewAccountClicked();
    void onPersonDoubleClicked();
    void onNewPersonClicked();
    void onHistoricalDataClicked();
    void onSampleDataClicked();
    // Import from a file on the accounts (0), people (1) or transactions (2) page.
    void importFromFile(int pageKind);
    // The import and Brackenwell buttons: enabled while their command is available.
    void enableImportButtons();

    // The first day of the month of pop-up row `row` in the current year, at 00:00:00.
    static QDateTime monthStartDate(int row);

protected:
    void Open() override;
    // Escape closes the window as its close box does, once typed work is settled.
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CompanySettingsWindow(QWidget* parent = nullptr);
    void setUpWindow();
    void createControls();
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
    // Selects the row of the month of `start` under isLoading.
    void showStoredMonth(LocalizedPopupMenu* popup, const QDateTime& start);
    void selectReceivablesModeQuietly(int index);
    void installRefreshers();

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    int m_laidOutHeight = 574; // the assistant's content height: 534 in its compact arrangement
    QButtonGroup* m_receivablesModes = nullptr;
    QButtonGroup* m_syncModes = nullptr;
    QButtonGroup* m_updateSources = nullptr;
    QButtonGroup* m_debtCreditModes = nullptr;
    QVector<QWidget*> m_pages;
    int m_lastRow = -1;
    bool m_closing = false;
    void showOnlineTag(const QString& tag);
    // Stores the selected currency's online tag, or refuses it (a tag another currency has, or
    // not letters and digits) with a message and shows the stored one again.
    bool applyOnlineTag(const QString& tag);
    bool m_refusing = false; // a refusal's message is up: the field's own events wait
    QWidget* m_typingIn = nullptr; // the currency field being typed into keeps its text
    // The currency New Currency made, until the user gives it a sign, a rate or a tag or makes
    // it the default: not stored before, and dropped when the window closes (Escape, the close
    // box, Don't Save), so a New Currency left at once leaves nothing behind.
    QString m_newCurrencyID;
    void currencyEdited(const QString& id);
    void dropUntouchedNewCurrency();
    QPointer<QNetworkReply> m_rateReply; // the latest rate request
    QString m_rateTag;                   // the tag it asked for
    bool m_reportRates = false;          // "Update Now": a failed request is reported
    bool m_reportThisRequest = false;
    bool m_countingRemoval = false;
    // Counts what still names a currency about to be removed (accounts, transactions,
    // recurring items), away from the user-interface thread.
    BackgroundJob<QVector<qint64>>* m_removalCount = nullptr;
};
