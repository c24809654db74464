#pragma once
#include "import/BraintreeImport.h"
#include "import/PastedImportWindows.h"

#include <QVector>

class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class SelectAllTextArea;
class AlternatingListBox;

// "Braintree Import": the user pastes lines of a Braintree merchant statement (page 0), which
// are grouped into payouts of a date line and N further lines and listed with their date,
// gross, fees and net; "Continue" moves to the account page (page 2) and then writes a gross
// line and a negative fee line per payout, in one group of writes on a worker. One shared
// instance; closing it cancels.
class BraintreeImportWindow : public PastedImportWindow {
    Q_OBJECT
public:
    static BraintreeImportWindow* instance();
    static BraintreeImportWindow* existing();
    ~BraintreeImportWindow() override;

    // ---- controls ------------------------------------------------------------------------
    QPushButton* PushButton1() const { return m_continue; }
    SelectAllTextArea* TextArea1() const { return m_paste; }
    QLineEdit* TXYear() const { return m_year; }
    AlternatingListBox* Listbox1() const { return m_list; }
    QToolButton* UpArrow() const { return m_up; }
    QToolButton* DownArrow() const { return m_down; }
    QLineEdit* TextField1() const { return m_count; }
    QPushButton* PushButton2() const { return m_remove; }

    // ---- handlers and methods ------------------------------------------------------------
    void PushButton1_Action();
    // A change of the text or the count: the list is rebuilt once typing pauses.
    void TextArea1_TextChange();
    void TextField1_TextChange() { TextArea1_TextChange(); }
    void TXYear_Open();
    bool Listbox1_KeyDown(const QString& key);
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void PushButton2_Action();

    void doimport();
    // Rebuilds the list from the text and the count now.
    void LoadListFromText();

    // The payouts listed, row by row.
    const QVector<BraintreeImport::Payout>& payouts() const { return m_payouts; }
    // How long the list waits after a change before it is rebuilt (ms).
    static int RebuildDelayMs;

protected:
    void imported(const PastedImport::WriteResult& result) override;
    void setBusy(bool busy) override;

private:
    explicit BraintreeImportWindow(QWidget* parent = nullptr);
    void CreateControls();
    void stepCount(int step);

    QPushButton* m_continue = nullptr;
    SelectAllTextArea* m_paste = nullptr;
    QLineEdit* m_year = nullptr;
    AlternatingListBox* m_list = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_count = nullptr;
    QPushButton* m_remove = nullptr;
    QTimer* m_rebuild = nullptr;
    QVector<BraintreeImport::Payout> m_payouts;
};
