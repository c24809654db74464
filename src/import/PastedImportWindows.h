#pragma once
#include "import/PastedStatementImport.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class AnchorLayout;
class QComboBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class QWidget;
class SelectAllTextArea;

// The windows of the pasted statement imports: their menu commands, and the steps the
// PayPal and Braintree windows share (the three account choices, the question about cells
// that do not read, what follows a committed import).
namespace PastedImportWindows {

// Sets the application's PayPal and Braintree import commands.
void registerPastedImportWindows();

// The account chosen in a box: the tag of its selected row, -1 when none is selected or
// the typed text names no listed row.
qint64 chosenAccount(const QComboBox* combo);

// Fills the three boxes (bank, income, fees) with every account and selects the ones the
// preference remembers.
void loadAccountChoices(QComboBox* const combos[3]);
// Fills the three boxes again with every account as the file now holds them, each keeping the
// account chosen there (under its name now) or else the text it shows.
void reloadAccountChoices(QComboBox* const combos[3]);

// Checks the three choices in the order bank, income, fees, sets `statuses` and the status
// pictures ("success" / "problem"), and with `showMessages` shows the message of each failed
// choice. True when all three pass.
bool checkAccountChoices(QComboBox* const combos[3], QLabel* const canvases[3], bool statuses[3], bool showMessages,
                         QWidget* parent);

// Asks whether to import although some cells do not read: `lines` names them (the first ten
// are shown), `consequence` says what Import Anyway does. True for "Import Anyway".
bool askImportAnyway(const QString& message, const QStringList& lines, const QString& consequence, QWidget* parent);

// Removes the rows `gone` from the list, keeping the order of the others; one pass however
// many rows go.
void removeRows(QTreeWidget* list, const QSet<QTreeWidgetItem*>& gone);

// After the commit: the bank account is recalculated (fiscal year `year`), the preference
// stores the three accounts and `types`, and "Imported N Item(s)." is shown.
void finishImport(const qint64 accounts[3], qint64 year, const QStringList& types, int count, QWidget* parent);

} // namespace PastedImportWindows

// What the two import windows share: a plain document window with the menu bar over its
// content, a page panel, a step button, the three account choices with their status marks,
// and the writing on a worker with a progress bar. While the rows are written the window
// keeps its pages disabled and cannot be closed; Escape presses no button.
class PastedImportWindow : public QDialog {
    Q_OBJECT
public:
    bool choicesPass[3] = {false, false, false};

    QStackedWidget* pages() const { return m_pages; }
    QComboBox* bankCombo() const { return m_combos[0]; }
    QComboBox* incomeCombo() const { return m_combos[1]; }
    QComboBox* feesCombo() const { return m_combos[2]; }
    QLabel* statusMark(int i) const { return m_canvases[i]; }
    QProgressBar* progressBar() const { return m_progress; }

    // Fills the three boxes from the preference and updates the marks.
    void loadAccounts();
    // The account checks (messages when asked); true when all three pass.
    bool updateStatusMarks(bool showMessages);
    // The shared change handler of the three boxes.
    void onAccountChanged() { updateStatusMarks(false); }
    bool isImporting() const { return m_importing; }

protected:
    PastedImportWindow(const QString& objectName, const QString& title, QSize designed, QSize minimum);

    // Where the account choices lie on their page.
    struct ChoiceLayout {
        int labelLeft, comboLeft, canvasLeft;
        int labelTops[3], comboTops[3], canvasTops[3];
        const char* labelTexts[3];
        int textSize; // 0: the window's
    };
    void place(QWidget* w, const char* name, int left, int top, int width, int height, const char* locks);
    // The page panel of three pages at the window's design rectangle.
    void createPages(int width, int height);
    void createAccountChoices(QWidget* page, const ChoiceLayout& at);
    // The paste field refuses a paste that is too large, with its message.
    void refuseLargePastes(SelectAllTextArea* field);
    void createProgress(int left, int top);
    // Writes the plan into the three chosen accounts on a worker; afterwards imported() on
    // success, else the failure is shown and the window stays as it is.
    void startImport(PastedImport::Plan plan);
    virtual void imported(const PastedImport::WriteResult& result) = 0;
    // The controls that go idle while the rows are written, besides the pages.
    virtual void setBusy(bool busy);

    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_page[3] = {nullptr, nullptr, nullptr};
    QComboBox* m_combos[3] = {nullptr, nullptr, nullptr};
    QLabel* m_canvases[3] = {nullptr, nullptr, nullptr};
    QProgressBar* m_progress = nullptr;
    qint64 m_accounts[3] = {-1, -1, -1}; // the choices of the running import
    bool m_importing = false;
    bool m_accountsLoaded = false; // the boxes were filled (their page was shown)
};
