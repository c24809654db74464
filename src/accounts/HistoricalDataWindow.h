#pragma once
#include "controls/LocalizedWindow.h"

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
class HistoricalDataWindow : public LocalizedWindow {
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
    bool onAmountGridKey(const QString& key);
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

protected:
    void Open() override;
    // Escape closes the window as Cancel does (an open cell editor takes its own Escape first).
    bool keyDown(const QString& key) override { return closeOnEscape(key); }

private:
    explicit HistoricalDataWindow(QWidget* parent = nullptr);
    void buildControls();
    void startEdit(int row);
    void setRowBold(int row, bool bold);
    void selectPopupByTag(LocalizedPopupMenu* popup, int tag);

    // The stored figures could not be read: saving would delete them from the file.
    bool m_loadFailed = false;
};
