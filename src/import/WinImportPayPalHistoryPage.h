#pragma once
#include "import/PastedStatementImport.h"

#include <QDialog>
#include <QStringList>

class AnchorLayout;
class LocalizedPushButton;
class LocalizedStaticText;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class SelectAllTextArea;
class alternatelistbox;

// "Import PayPal® History Page": a wizard of three steps. The user pastes the PayPal
// history (step 1), removes rows that do not belong (step 2), gives columns the types Payee,
// Date, Gross and Fee and picks the PayPal, income and fees accounts (step 3); Next then
// writes a payment line per row, with a fee line attached when a column is typed Fee, in one
// group of writes on a worker. One shared instance; closing it cancels.
class WinImportPayPalHistoryPage : public QDialog {
    Q_OBJECT
public:
    // The open window, or a new one on step 1.
    static WinImportPayPalHistoryPage* instance();
    static WinImportPayPalHistoryPage* existing();
    ~WinImportPayPalHistoryPage() override;

    // ---- controls ------------------------------------------------------------------------
    LocalizedPushButton* PushButton1() const { return m_next; }
    LocalizedPushButton* PushButton3() const { return m_previous; }
    QStackedWidget* PagePanel1() const { return m_pages; }
    SelectAllTextArea* EditField1() const { return m_paste; }
    alternatelistbox* Listbox1() const { return m_rows; }
    QPushButton* PushButton2() const { return m_remove; }
    alternatelistbox* Listbox2() const { return m_columns; }
    QComboBox* PopupMenu1() const { return m_types; }
    QComboBox* CombPPAccount() const { return m_combos[0]; }
    QComboBox* CombINCaccount() const { return m_combos[1]; }
    QComboBox* CombFeesAccount() const { return m_combos[2]; }
    QLabel* Canvas(int i) const { return m_canvases[i]; }
    QProgressBar* ProgressImport() const { return m_progress; }

    // ---- state ---------------------------------------------------------------------------
    bool changingselect = false;
    bool statusesokay[3] = {false, false, false};
    bool splittingwithfees = true;
    bool alldatestoday = false;

    // ---- handlers and methods ------------------------------------------------------------
    void PushButton1_Action() { switchpage(1); }
    void PushButton3_Action() { switchpage(-1); }
    void PushButton2_Action() { deleteselectedlistbox(); }
    bool Listbox1_KeyDown(const QString& key);
    void Listbox2_Change();
    void PopupMenu1_Change();
    void CombAccount_Change() { updatestatusicons(false); }

    void switchpage(int direction);
    void updatetitle();
    void deleteselectedlistbox();
    void loadnextboxfromrow(int row);
    void loadtypespopup();
    void loadaccounts();
    bool dowarnings();
    // Starts the writing; the window closes when it has succeeded.
    void doimport();
    bool updatestatusicons(bool showMessages);
    bool showactualwarning(const QString& message, const QString& explanation);
    int getdatacolumn(const QString& type) const;

    // The column type of row k of Listbox2 ("None", "Payee", "Date", "Gross" or "Fee").
    QString columnType(int row) const;
    // The chosen account of a combo box (-1: none).
    static qint64 chosenAccount(const QComboBox* combo);
    bool isImporting() const { return m_runner.running(); }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    explicit WinImportPayPalHistoryPage(QWidget* parent = nullptr);
    void CreateControls();
    void showPage(int page);
    void buildRows();
    // Sets the Type cell's text and the row's style from its type.
    void paintrow(int row);
    void setColumnType(int row, const QString& type);
    void importFinished(bool ok, const PastedImport::WriteResult& result, const Db::WriteError& error);
    void setBusy(bool busy);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    LocalizedPushButton* m_next = nullptr;
    LocalizedPushButton* m_previous = nullptr;
    QStackedWidget* m_pages = nullptr;
    SelectAllTextArea* m_paste = nullptr;
    alternatelistbox* m_rows = nullptr;
    QPushButton* m_remove = nullptr;
    alternatelistbox* m_columns = nullptr;
    QComboBox* m_types = nullptr;
    QComboBox* m_combos[3] = {nullptr, nullptr, nullptr};
    QLabel* m_canvases[3] = {nullptr, nullptr, nullptr};
    QProgressBar* m_progress = nullptr;
    PastedImport::Runner m_runner{this};
    qint64 m_accounts[3] = {-1, -1, -1}; // the choices of the running import
};
