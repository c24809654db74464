#pragma once
#include "controls/LocalizedWindow.h"

#include "platform/UnsavedWork.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class TypeAheadComboBox;
class CalendarOpenerView;
class LocalizedPopupMenu;
class SelectAllEditField;
class MoneyField;

// "Edit Recurring Item": the sheet over the main window in which one recurring item (a row
// of RecurringTransactions) is created or changed: its accounts, payee, amount, memo, the
// date its occurrences are counted from and the step of N years, months or days. A new
// window per request; OK checks the entries, stores the row in one group of writes, refills
// the main window's recurring pane and closes; Cancel and Escape write nothing.
//
// The date field holds the item's next occurrence, the first date Create writes ("Initial
// Date:" for a new item, "Next Recur:" for a stored one): the row stores it stepped back one
// interval as LastRecur, and a yearly or monthly item its day of the month as its own day
// (recurDay), so that a date on the 31st or on February 29 comes back in every month or year
// that has it. A stored item saved unchanged keeps its LastRecur. A LastRecur moved back
// over transactions already created from the item asks first, since Create writes them again.
class RecurringItemWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
public:
    explicit RecurringItemWindow(QWidget* parent = nullptr);

    // The item edited; -1 for a new one. Set before loadItem.
    qint64 itemID = -1;

    QLabel* fromLabel() const;
    TypeAheadComboBox* fromAccountCombo() const;
    QLabel* toLabel() const;
    TypeAheadComboBox* toAccountCombo() const;
    QLabel* payeeLabel() const;
    TypeAheadComboBox* payeeCombo() const;
    QLabel* amountLabel() const;
    MoneyField* amountField() const;
    QLabel* memoLabel() const;
    QLineEdit* memoField() const;
    QLabel* dateLabel() const;
    SelectAllEditField* dateField() const;
    CalendarOpenerView* calendarOpener() const;
    QLabel* intervalLabel() const;
    SelectAllEditField* intervalCountField() const;
    LocalizedPopupMenu* intervalUnitPopup() const;
    QPushButton* cancelButton() const; // Cancel
    QPushButton* okButton() const; // OK

    void setUpAmountField();
    // OK: saveItem.
    void onOkClicked();
    // Cancel (and Escape): closes; entries changed since the window was filled are asked
    // about first (Save / Don't Save / Cancel), as when the window is closed otherwise or the
    // company file is left.
    void onCancelClicked();
    // Whether an entry differs from what the window was filled with.
    bool hasUnsavedChanges() const;
    bool settleUnsavedWork() override;
    bool onCalendarOpenerPressed(qint64 x, qint64 y);

    // A new item: one week from today, every 1 month, nothing chosen.
    void loadNewItem();
    // Fills the window from the item itemID (loadNewItem for -1). An item that cannot be
    // read is reported, and OK then refuses.
    void loadItem();
    // Checks the entries and stores the item; true when stored (the window then closes).
    // A failed check shows its message and leaves everything as entered.
    bool saveItem();

    // Whether the window holds an item it may store.
    bool isLoaded() const { return m_loaded; }

protected:
    // The date shows every date of the format whole.
    void Open() override;
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The row a combo box's text stands for: the selected row when the text is its text,
    // else the first row of that text ignoring case; -1 for an empty text, -2 for a text
    // that is no row.
    static int chosenRow(const TypeAheadComboBox* combo);
    // What every field holds, to tell whether the user changed anything.
    QStringList entries() const;

    bool m_loaded = false;
    QString m_loadedAmountText; // the amount as loaded, to keep its exact value when unchanged
    double m_loadedAmount = 0;
    // The schedule as loaded, to keep LastRecur exactly when it is saved unchanged.
    QDateTime m_loadedLastRecur;
    QString m_loadedDateText;
    qint64 m_loadedInterval = -1;
    qint64 m_loadedCount = 0;
    int m_loadedDay = 0;
    QStringList m_loadedEntries; // the fields as filled
};
