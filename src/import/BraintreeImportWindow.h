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
    QPushButton* continueButton() const { return m_continue; }
    SelectAllTextArea* pasteField() const { return m_paste; }
    QLineEdit* yearField() const { return m_year; }
    AlternatingListBox* payoutList() const { return m_list; }
    QToolButton* countUpButton() const { return m_up; }
    QToolButton* countDownButton() const { return m_down; }
    QLineEdit* countField() const { return m_count; }
    QPushButton* removeButton() const { return m_remove; }

    // ---- handlers and methods ------------------------------------------------------------
    void onContinueClicked();
    // A change of the text or the count: the list is rebuilt once typing pauses.
    void onPasteChanged();
    void onCountChanged() { onPasteChanged(); }
    void resetYear();
    bool onPayoutListKey(const QString& key);
    void onCountUp();
    void onCountDown();
    void onRemoveClicked();

    void importRows();
    // Rebuilds the list from the text and the count now.
    void loadPayouts();

    // The payouts listed, row by row.
    const QVector<BraintreeImport::Payout>& payouts() const { return m_payouts; }
    // How long the list waits after a change before it is rebuilt (ms).
    static int RebuildDelayMs;

protected:
    void imported(const PastedImport::WriteResult& result) override;
    void setBusy(bool busy) override;

private:
    explicit BraintreeImportWindow(QWidget* parent = nullptr);
    void createControls();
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
