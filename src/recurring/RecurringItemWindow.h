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
// one interval as LastRecur. For an existing item the field shows and stores LastRecur.
class RecurringItemWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit RecurringItemWindow(QWidget* parent = nullptr);

    // The item edited; -1 for a new one. Set before loadinitem.
    qint64 myrecurID = -1;

    QLabel* StaticText1() const;
    TypeAheadComboBox* CombAccountFrom() const;
    QLabel* StaticText2() const;
    TypeAheadComboBox* CombAccountTo() const;
    QLabel* StaticText3() const;
    TypeAheadComboBox* CombPayee() const;
    QLabel* StaticText4() const;
    MoneyField* EditField1() const;
    QLabel* StaticText5() const;
    QLineEdit* EditField2() const;
    QLabel* StaticText6() const;
    SelectAllEditField* EditField11() const;
    CalendarOpenerView* CanvCalendarOpener1() const;
    QLabel* StaticText7() const;
    SelectAllEditField* EditField111() const;
    LocalizedPopupMenu* PopupMenu4() const;
    QPushButton* PushButton2() const; // Cancel
    QPushButton* PushButton1() const; // OK

    void EditField1_Open();
    // OK: saveitem.
    void PushButton1_Action();
    void PushButton2_Action();
    bool CanvCalendarOpener1_MouseDown(qint64 x, qint64 y);

    // A new item: one week from today, every 1 month, nothing chosen.
    void loadnewitem();
    // Fills the window from the item myrecurID (loadnewitem for -1). An item that cannot be
    // read is reported, and OK then refuses.
    void loadinitem();
    // Checks the entries and stores the item; true when stored (the window then closes).
    // A failed check shows its message and leaves everything as entered.
    bool saveitem();

    // Whether the window holds an item it may store.
    bool isLoaded() const { return m_loaded; }

private:
    // The row a combo box's text stands for: the selected row when the text is its text,
    // else the first row of that text ignoring case; -1 for an empty text, -2 for a text
    // that is no row.
    static int chosenRow(const TypeAheadComboBox* combo);

    bool m_loaded = false;
    QString m_loadedAmountText; // the amount as loaded, to keep its exact value when unchanged
    double m_loadedAmount = 0;
};
