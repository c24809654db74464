#pragma once
#include "controls/LocalizedWindow.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class LocalizedPopupMenu;
class AlternatingListBox;

// "Recurred Items": the sheet over the main window that lists the recurring occurrences that
// have fallen due. The user may change the Date and Amount of each row, then creates every
// row as a transaction (Create) or postpones them all (Later, Escape). It also sets how often
// the timed scan may come back (company setting RecurRemindTime). One shared instance at a
// time; closing discards it with its rows.
//
// Each row keeps the occurrence it stands for (the item and the date the scan found) apart
// from its editable cells, so a later scan never lists the same occurrence twice, whatever
// the user typed into the Date cell; and the item's exact amount, used until the Amount
// cell is edited.
class RecurringReminderWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The shared instance, made (without showing it) when none exists.
    static RecurringReminderWindow* instance();
    static RecurringReminderWindow* existing();
    ~RecurringReminderWindow() override;

    enum Column { ColDate = 0, ColFrom = 1, ColTo = 2, ColPayee = 3, ColAmount = 4 };

    bool isLoading = false;

    QPushButton* createButton() const; // Create
    QPushButton* laterButton() const; // Later
    QLabel* remindLabel() const;
    LocalizedPopupMenu* remindPopup() const;
    AlternatingListBox* occurrenceList() const;
    QLabel* explanationLabel() const;

    // Create: every row as a transaction in one group of writes, then the broadcast, the
    // balances and the main window's recurring pane; closes. Refuses (nothing written) while
    // a Date cell does not read; a failed write is shown and the window stays as it was.
    // True when the rows were created.
    bool onCreateClicked();
    // Later: closes without writing.
    void onLaterClicked();
    void onRemindChanged();
    void setUpOccurrenceList();
    bool onOccurrenceCellClicked(qint64 row, qint64 column);
    void onOccurrenceCellChanged(qint64 row, qint64 column);

    // Selects the "Remind Every:" row of the company setting (none for a number of seconds).
    void loadSettings();
    // Sorts the list by its Date column. Ends a showing scan: the item rows read for it are
    // read again by the next scan.
    void endScanSort();
    // Appends the occurrence of the item on the date, unless it is listed already or the
    // item does not exist.
    void addOccurrence(const QDateTime& date, qint64 itemID);

    // The occurrence a row stands for.
    qint64 rowItemID(int row) const;
    QDateTime rowOccurrence(int row) const;

protected:
    void Open() override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit RecurringReminderWindow(QWidget* parent);

    struct ItemRow {
        QString from, to, payee;
        double amount = 0;
        QString amountText;
    };
    void loadItems();
    using OccurrenceKey = QPair<qint64, qint64>; // item ID, scanned date in ms since the epoch
    // Puts the rows added since the last call into the list, in one insert.
    void flushPending();
    // The first moment of a day, worked out once per day: local-time conversions are slow,
    // and a scan lists many occurrences of few days.
    const QDateTime& dayStart(const QDate& day);
    void startEdit(QTreeWidgetItem* item, int column);

    QHash<qint64, ItemRow> m_items; // the item rows of the current scan
    bool m_itemsLoaded = false;
    QSet<OccurrenceKey> m_listed;   // the occurrences of the rows
    QList<QTreeWidgetItem*> m_pending; // rows added, not yet in the list
    QHash<qint64, QDateTime> m_dayStarts; // by Julian day
    QHash<qint64, QString> m_dayTexts;    // short dates by Julian day
    bool m_filling = false;         // set while the window writes cells itself
    bool m_sorted = false;          // sorted once: the Date column's direction is the list's
};
