#pragma once
#include "controls/LocalizedWindow.h"

#include <QDateTime>
#include <QString>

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
// For a new item the date entered is the first occurrence: the row stores it stepped back
// one interval as LastRecur, and its day of the month as the item's own day (recurDay), so
// that a date on the 31st or on February 29 comes back in every month or year that has it.
// For an existing item the field shows and stores LastRecur; a LastRecur moved back over
// transactions already created from the item asks first, since Create writes them again.
class RecurringItemWindow : public LocalizedWindow {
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
    void onCancelClicked();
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

private:
    // The row a combo box's text stands for: the selected row when the text is its text,
    // else the first row of that text ignoring case; -1 for an empty text, -2 for a text
    // that is no row.
    static int chosenRow(const TypeAheadComboBox* combo);

    bool m_loaded = false;
    QString m_loadedAmountText; // the amount as loaded, to keep its exact value when unchanged
    double m_loadedAmount = 0;
};
