#pragma once
#include "controls/LocalizedWindow.h"
#include "import/DelimitedImport.h"
#include "model/AccountForRow.h"
#include "platform/BackgroundJob.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class AnchorLayout;
class DelimitedPreview;
class LocalizedCheckBox;
class LocalizedGroupBox;
class LocalizedPopupMenu;
class LocalizedPushButton;
class LocalizedStaticText;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class SelectAllEditField;

// The three-step wizard that imports a delimited text file as accounts, people of one type or
// transactions: page 1 takes the file (chosen or dropped) and the kind, page 2 splits it by
// the chosen delimiters, qualifier and start row, page 3 labels the columns; Import asks its
// questions, then writes every row on a worker in one group of writes.
class DelimitedImportWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The one wizard, made on first use.
    static DelimitedImportWindow* instance();
    static DelimitedImportWindow* existing();

    // ---- state ------------------------------------------------------------------------------
    QString filePath; // the file to import (empty: none yet)
    bool isFromCompanySetup = false;
    QString importKind; // "account", "transaction" or "person"
    bool isLoadingColumnTypes = false;

    // The split table the previews show and the import reads (never null).
    std::shared_ptr<const DelimitedTable> values() const { return m_values; }
    const QByteArray& fileText() const { return m_fileText; }
    // The column labels (" " unlabelled), as the labelled preview shows them.
    const QStringList& headings() const { return m_headings; }
    // The labelled table the writers read.
    DelimitedImport::Labelled labelled() const;
    // A split or an import is running on a worker.
    bool isBusy() const;

    // The accounts the wizard asks for when columns do not name them.
    enum PickMode : qint64 {
        PickFrom = 1,         // the From account of every row (no Account From column)
        PickTo = 2,           // the To account of every row (no Account To column)
        PickFileAccount = 4,  // no account column: the account the whole file goes into
        PickOtherAccount = 5, // ... and the other account of every row
    };
    // Asks for the account of a PickMode: the chosen ID or -1; an account made there gets
    // what `row` asks of it (the type the rows need). Tests replace it; by default the
    // account picker.
    std::function<qint64(qint64 mode, const AccountForRow& row)> pickSideAccount;

    // ---- controls ---------------------------------------------------------------------------
    LocalizedPushButton* nextButton = nullptr; // Next, on the last page Import
    LocalizedPushButton* backButton = nullptr;
    QStackedWidget* pages = nullptr;
    LocalizedStaticText* dropHintLabel = nullptr;
    LocalizedPushButton* chooseFileButton = nullptr;
    LocalizedStaticText* fileNameLabel = nullptr;
    LocalizedStaticText* importAsLabel = nullptr;
    LocalizedPopupMenu* kindPopup = nullptr; // the kind of record
    LocalizedGroupBox* delimiterGroup = nullptr;
    std::array<LocalizedCheckBox*, 5> delimiterCheckBoxes{};
    SelectAllEditField* otherDelimiterField = nullptr;
    QCheckBox* collapseCheckBox = nullptr; // consecutive delimiters as one
    QLabel* qualifierLabel = nullptr;
    QComboBox* qualifierPopup = nullptr;
    DelimitedPreview* splitPreview = nullptr;
    DelimitedPreview* labelPreview = nullptr;
    LocalizedStaticText* startRowLabel = nullptr;
    SelectAllEditField* startRowField = nullptr;
    QComboBox* columnTypePopup = nullptr; // the label of the chosen column
    QLabel* columnTypeLabel = nullptr;
    LocalizedStaticText* columnPromptLabel = nullptr;
    LocalizedCheckBox* invertAmountsCheckBox = nullptr;
    LocalizedPopupMenu* currencyPopup = nullptr;
    LocalizedStaticText* currencyLabel = nullptr;
    QLineEdit* exchangeRateField = nullptr;
    LocalizedPushButton* cancelButton = nullptr;
    QLabel* statusLabel = nullptr;

    // ---- handlers -----------------------------------------------------------------------------
    void onNextClicked();
    void onBackClicked();
    void onPageChanged();
    void onChooseFileClicked();
    void onKindChanged();
    // Cancel, and Escape: closes the window, asking first when columns have been labelled.
    void onCancelClicked();
    // A file dropped on the window or handed over: taken when it exists.
    void takeFile(const QString& path);

    void loadFile();
    void updateSplitPreview();
    void updateLabelPreview();
    void loadColumnTypes();
    void onColumnSelected(qint64 column);
    void onColumnTypeChanged();
    void setColumnHeading(qint64 column, const QString& label);
    // The column types as a menu under the column's heading (Space in the labelled preview);
    // the one chosen labels the column as the Column Type pop-up does.
    void showColumnTypeMenu(qint64 column);
    // The first line of the file imported (counted from 0), as the start row field names it.
    qint64 startLine() const;
    void onInvertAmountsClicked();
    void loadCurrencies(const QString& currencyID);
    void onCurrencyChanged();
    // The list follows a change of the company's currencies: the chosen currency stays (at the
    // rate it was taken at) while the table has it, else the default currency is chosen.
    void followCurrencies();
    // Until the user picks a currency, the box shows the currency of the account the rows go
    // into (the one picked for every row): a file for a euro bank is in euros.
    void followAccountCurrency(qint64 account);
    // The currency the rows are imported in: the box's (empty when the box was never picked
    // and no account takes every row: each row is in the currency its accounts name).
    QString importCurrency(const DelimitedImport::TransactionOptions& options) const;
    // The rate of the chosen currency, as stored (the field shows it).
    double exchangeRate() const { return m_rate; }

    // What an import reads of the wizard, read once when Import is pressed: every question
    // shows it and the writer stores it, whatever the wizard is made to show meanwhile.
    struct ImportRead {
        DelimitedImport::Labelled labelled;
        qint64 startLine = 0; // the file's line of the table's first row, as questions name rows
        bool invert = false;  // Invert Amounts
    };
    // What Import reads now: the labelled table, the start row and Invert Amounts.
    ImportRead importRead() const;

    // Import cannot start: the file holds no rows from the start row on, or no column is
    // labelled. Says so and answers true; false when the import of `kindRow` may start.
    bool refuseImportStart(int kindRow, const DelimitedImport::Labelled& l);
    // The money-direction question, with the first row of `l` as its example; `options` tells
    // which side was picked for every row and which is read from the rows.
    bool confirmAccounts(const DelimitedImport::Labelled& l, const DelimitedImport::TransactionOptions& options);
    // What the rows ask of a new account picked for every row's From side (`isFromSide`) or
    // To side: the type that faces the other side of the first row written.
    static AccountForRow sideRequest(const DelimitedImport::Labelled& l, const DelimitedImport::TransactionOptions& options,
                                     bool isFromSide);
    // A file without account columns: how the other account of each row is found.
    enum class OneAccountChoice { Cancel, ByPayee, OneForEveryRow };
    OneAccountChoice askOneAccountChoice(bool hasPayeeColumn);

    // The step title of the current page.
    QString stepTitle() const;

protected:
    void Open() override;
    bool keyDown(const QString& key) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    ~DelimitedImportWindow() override;

private:
    explicit DelimitedImportWindow(QWidget* parent = nullptr);
    void buildControls();
    void setPageLimits();
    // Busy, the wizard takes no input: its pages and buttons are disabled (Escape and the
    // window's close are refused). The focus it had comes back when it is free again.
    void setBusy(bool busy);
    // Holds the wizard busy for the length of a scope, then frees it: an import from Import to
    // its end, whatever questions, pickers and progress windows it opens over the wizard
    // meanwhile; handOn() when a worker goes on with the import (its result takes a scope).
    class BusyScope;
    // Runs the import of `kindRow` (the kind pop-up's row): the wizard is busy from here until
    // the import ends or stops.
    void startImport(int kindRow);
    // Each answers whether a worker goes on with the import (it ends the wizard's busy time).
    bool importAccounts(const ImportRead& read);
    bool importTransactions(const ImportRead& read);
    void importPeople(const ImportRead& read, qint64 type);
    // Re-splits m_fileText on a worker (the text read or the options changed).
    void startSplit(bool readFile);
    // Shows the split table, after the lines before the start row (`skipped`, greyed).
    void showSplit(std::shared_ptr<const DelimitedTable> table, std::shared_ptr<const DelimitedTable> skipped,
                   qint64 firstLine);
    // Ticks the delimiter and sets the start row a newly read file's first lines call for.
    void showGuessedLayout(const DelimitedText::Layout& layout);
    // Asks "Cancel" / "Import Anyway" for unreadable cells of `read`; true to go on.
    bool askAboutBadCells(const DelimitedImport::cellCheck& check, const ImportRead& read);
    // Runs `work` (one group of writes) on a worker behind the imports' modal progress window,
    // which counts the rows and whose Cancel rolls the group back; then hands its outcome to
    // `done` on the user-interface thread.
    // After a successful import: hides the window and lets its file's text and split table go
    // (the window is closed once its summary has been read).
    void letFileGo();
    void runImport(qint64 rows, std::function<DelimitedImport::Outcome(const DelimitedImport::Progress&)> work,
                   std::function<void(const DelimitedImport::Outcome&)> done);
    // Shows a failed import's error, or that a cancelled one wrote nothing; false then.
    bool importSucceeded(const DelimitedImport::Outcome& outcome);
    void finishTransactions(const ImportRead& read, const DelimitedImport::TransactionOptions& options,
                            const DelimitedImport::TransactionScan& scan);
    // Asks for the account of each account text not on file (`accounts`: 0), filling in the
    // answers; false when the user stopped the import.
    bool askForMissingAccounts(const ImportRead& read, const DelimitedImport::TransactionOptions& options,
                               const DelimitedImport::TransactionScan& scan, QHash<QString, qint64>& accounts);

    // One message from a worker: progress (row of lastRow) or, with `finish`, the end.
    struct Step {
        qint64 row = -1;
        qint64 lastRow = 0;
        std::function<void()> finish;
    };

    static DelimitedText::Progress progressOf(JobRun<Step>& run);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QByteArray m_fileText; // the file's text, UTF-8
    std::shared_ptr<const DelimitedTable> m_values;
    QStringList m_headings;
    double m_rate = 1;
    bool m_currencyPicked = false;     // the user chose the box's currency
    bool m_fillingCurrencies = false;  // the box changes by the program, not by the user
    qint64 m_fileAccount = 0; // the account picked for the whole file, while the other is asked
    bool m_busy = false;
    QPointer<QWidget> m_focusBeforeBusy; // where the focus goes back to once the wizard is free
    bool m_splitting = false;
    bool m_readPending = false; // a split that reads the file has not finished
    QString m_layoutGuessedFor;  // the file whose delimiter and start row were chosen from its lines
    BackgroundJob<Step> m_splitJob{this};
    BackgroundJob<Step> m_importJob{this};

    static QPointer<DelimitedImportWindow> s_instance;
};

class DelimitedImportWindow::BusyScope {
public:
    explicit BusyScope(DelimitedImportWindow* window) : m_window(window) { window->setBusy(true); }
    ~BusyScope()
    {
        if (m_window && !m_handedOn && m_window->m_busy)
            m_window->setBusy(false);
    }
    void handOn() { m_handedOn = true; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<DelimitedImportWindow> m_window;
    bool m_handedOn = false;
};

namespace DelimitedImportWindows {
// Sets the delimited-import command hooks (the six menu commands and the setup assistant's
// file buttons). Called once at start-up.
void registerDelimitedImport();
}
