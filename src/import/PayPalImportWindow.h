#pragma once
#include "import/PastedImportWindows.h"

#include <QStringList>

class LocalizedPushButton;
class LocalizedStaticText;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class SelectAllTextArea;
class AlternatingListBox;

// "Import PayPal® History Page": a wizard of three steps. The user pastes the PayPal
// history (step 1), removes rows that do not belong (step 2), gives columns the types Payee,
// Date, Gross and Fee and picks the PayPal, income and fees accounts (step 3); Next then
// writes a payment line per row, with a fee line attached when a column is typed Fee, in one
// group of writes on a worker. One shared instance; closing it cancels.
class PayPalImportWindow : public PastedImportWindow {
    Q_OBJECT
public:
    // The open window, or a new one on step 1.
    static PayPalImportWindow* instance();
    static PayPalImportWindow* existing();
    ~PayPalImportWindow() override;

    // ---- controls ------------------------------------------------------------------------
    LocalizedPushButton* nextButton() const { return m_next; }
    LocalizedPushButton* previousButton() const { return m_previous; }
    SelectAllTextArea* pasteField() const { return m_paste; }
    AlternatingListBox* rowList() const { return m_rows; }
    QPushButton* removeButton() const { return m_remove; }
    AlternatingListBox* columnList() const { return m_columns; }
    QComboBox* columnTypePopup() const { return m_types; }

    // ---- state ---------------------------------------------------------------------------
    bool isLoadingColumnType = false;
    bool withFees = true;
    bool allDatesToday = false;

    // ---- handlers and methods ------------------------------------------------------------
    void onNextClicked() { switchPage(1); }
    void onPreviousClicked() { switchPage(-1); }
    void onRemoveClicked() { removeSelectedRows(); }
    bool onRowListKey(const QString& key);
    void onColumnListChanged();
    void onColumnTypeChanged();

    void switchPage(int direction);
    void updateTitle();
    void removeSelectedRows();
    void loadColumnsFromRow(int row);
    void loadColumnTypes();
    bool confirmWarnings();
    // Starts the writing; the window closes when it has succeeded.
    void importRows();
    bool askWarning(const QString& message, const QString& explanation);
    int columnOfType(const QString& type) const;

    // The column type of row k of columnList ("None", "Payee", "Date", "Gross" or "Fee").
    QString columnType(int row) const;

protected:
    void imported(const PastedImport::WriteResult& result) override;
    void setBusy(bool busy) override;

private:
    explicit PayPalImportWindow(QWidget* parent = nullptr);
    void createControls();
    void showPage(int page);
    void buildRows();
    // Sets the Type cell's text and the row's style from its type.
    void paintRow(int row);
    void setColumnType(int row, const QString& type);

    LocalizedPushButton* m_next = nullptr;
    LocalizedPushButton* m_previous = nullptr;
    SelectAllTextArea* m_paste = nullptr;
    AlternatingListBox* m_rows = nullptr;
    QPushButton* m_remove = nullptr;
    AlternatingListBox* m_columns = nullptr;
    QComboBox* m_types = nullptr;
};
