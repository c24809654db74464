#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/UnsavedWork.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class QComboBox;
class QLabel;
class QPushButton;
class LocalizedPopupMenu;
class LocalizedStaticText;
class AlternatingListBox;
class AccountTreeList;

// The "Edit Historical Data" window: totals of income and expense accounts per month or per
// year for the time before the company file was started. The entries of every account are
// kept in memory (entryKeys / entryValues, parallel) until OK
// rewrites HistoricalData and the three settings in one group of writes.
//
// Keys: month mode "year-month-account" (1980-3-15), year mode "year-account" (1980-15);
// rows store DateInfo "1980-3" or "1980" with AccountFor.
class HistoricalDataWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
public:
    // The shared instance: the open window, or a new one (loaded, not shown).
    static HistoricalDataWindow* instance();
    static HistoricalDataWindow* existing();

    // ---- properties ------------------------------------------------------------------------
    bool isLoading = false;
    QVector<double> entryValues;
    QStringList entryKeys;

    // ---- controls --------------------------------------------------------------------------
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QComboBox* modePopup() const;
    AccountTreeList* accountList() const;
    AlternatingListBox* amountGrid() const;
    LocalizedPopupMenu* yearPopup() const;
    LocalizedPopupMenu* monthPopup() const;
    QLabel* amountSignLabel() const;

    // ---- handlers --------------------------------------------------------------------------
    void onOkClicked();
    void onCancelClicked();
    void onModeChanged();
    // Puts the account list in its setup form (type names in column 1, no balances).
    void onAccountListOpened();
    void onAccountChanged();
    bool onAmountCellClicked(qint64 row, qint64 column);
    // Takes the edited amount of the row into the store.
    void onAmountEdited(qint64 row, qint64 column);
    // A key on the grid or from an Amount editor: Return, Enter and Down edit the next row, a
    // typed character starts editing the selected row with it.
    bool onAmountGridKey(const QString& key);
    // Tab or Shift+Tab out of an Amount editor: the focus goes to the control after (before)
    // the grid.
    void leaveAmountGrid(bool forward);
    void onYearChanged();
    void onMonthChanged();

    // ---- methods ---------------------------------------------------------------------------
    void loadAccounts();
    void loadSavedData();
    void loadSettings();
    void loadAmountGrid();
    // Rewrites HistoricalData from the store and stores the mode and start, all in one group
    // of writes. False after a reported failure (nothing changed).
    bool saveData();
    void boldAccountsWithData();

    bool yearMode() const;
    // The grid's periods for the start and today: month mode every month from the start
    // month up to the month before today's, year mode every year up to the year before.
    struct Period {
        int year;
        int month; // 0 in year mode
    };
    static QVector<Period> periods(bool yearMode, int startYear, int startMonth, const QDate& today);
    static QString keyFor(bool yearMode, const Period& p, qint64 accountID);

    // ---- unsaved figures --------------------------------------------------------------------
    // True when saving would store other figures, mode or start than the window opened with.
    bool hasUnsavedChanges() const;
    // With changes, asks Save / Don't Save / Cancel: Save stores them (false when the save
    // fails), Don't Save drops them, Cancel answers false with everything kept.
    bool settleUnsavedWork() override;

protected:
    void Open() override;
    // Escape does what Cancel does (an open cell editor takes its own Escape first).
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit HistoricalDataWindow(QWidget* parent = nullptr);
    void buildControls();
    void startEdit(int row, const QString& typed = QString());
    void closeByCommand();
    QString figuresSnapshot() const;
    void setRowBold(int row, bool bold);
    void selectPopupByTag(LocalizedPopupMenu* popup, int tag);

    // The stored figures could not be read: saving would delete them from the file.
    bool m_loadFailed = false;
    QString m_cleanSnapshot;
    bool m_closingByCommand = false;
};
