#pragma once
#include "import/BraintreeImport.h"
#include "import/PastedStatementImport.h"

#include <QDialog>
#include <QVector>

class AnchorLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class SelectAllTextArea;
class alternatelistbox;

// "Braintree Import": the user pastes lines of a Braintree merchant statement (page 0), which
// are grouped into payouts of a date line and N further lines and listed with their date,
// gross, fees and net; "Continue" moves to the account page (page 2) and then writes a gross
// line and a negative fee line per payout, in one group of writes on a worker. One shared
// instance; closing it cancels.
class WinImportBraintree : public QDialog {
    Q_OBJECT
public:
    static WinImportBraintree* instance();
    static WinImportBraintree* existing();
    ~WinImportBraintree() override;

    // ---- controls ------------------------------------------------------------------------
    QPushButton* PushButton1() const { return m_continue; }
    QStackedWidget* PagePanel1() const { return m_pages; }
    SelectAllTextArea* TextArea1() const { return m_paste; }
    QComboBox* CombPPAccount() const { return m_combos[0]; }
    QComboBox* CombINCaccount() const { return m_combos[1]; }
    QComboBox* CombFeesAccount() const { return m_combos[2]; }
    QLabel* Canvas(int i) const { return m_canvases[i]; }
    QLineEdit* TXYear() const { return m_year; }
    alternatelistbox* Listbox1() const { return m_list; }
    QToolButton* UpArrow() const { return m_up; }
    QToolButton* DownArrow() const { return m_down; }
    QLineEdit* TextField1() const { return m_count; }
    QPushButton* PushButton2() const { return m_remove; }
    QProgressBar* ProgressImport() const { return m_progress; }

    bool statusesokay[3] = {false, false, false};

    // ---- handlers and methods ------------------------------------------------------------
    void PushButton1_Action();
    // A change of the text or the count: the list is rebuilt once typing pauses.
    void TextArea1_TextChange();
    void TextField1_TextChange() { TextArea1_TextChange(); }
    void CombAccount_Change() { updatestatusicons(false); }
    void TXYear_Open();
    bool Listbox1_KeyDown(const QString& key);
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void PushButton2_Action();

    void loadaccounts();
    bool updatestatusicons(bool showMessages);
    void doimport();
    // Rebuilds the list from the text and the count now.
    void LoadListFromText();

    // The payouts listed, row by row.
    const QVector<BraintreeImport::Payout>& payouts() const { return m_payouts; }
    bool isImporting() const { return m_runner.running(); }
    // How long the list waits after a change before it is rebuilt (ms).
    static int RebuildDelayMs;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    explicit WinImportBraintree(QWidget* parent = nullptr);
    void CreateControls();
    void stepCount(int step);
    void importFinished(bool ok, const PastedImport::WriteResult& result, const Db::WriteError& error);
    void setBusy(bool busy);

    QWidget* m_content = nullptr;
    AnchorLayout* m_layout = nullptr;
    QPushButton* m_continue = nullptr;
    QStackedWidget* m_pages = nullptr;
    SelectAllTextArea* m_paste = nullptr;
    QComboBox* m_combos[3] = {nullptr, nullptr, nullptr};
    QLabel* m_canvases[3] = {nullptr, nullptr, nullptr};
    QLineEdit* m_year = nullptr;
    alternatelistbox* m_list = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_count = nullptr;
    QPushButton* m_remove = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_rebuild = nullptr;
    QVector<BraintreeImport::Payout> m_payouts;
    PastedImport::Runner m_runner{this};
    qint64 m_accounts[3] = {-1, -1, -1};
};
