#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/BackgroundJob.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <vector>

class QKeyEvent;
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
    // a Date cell does not read or a row has no amount (its item named); a failed write is
    // shown and the window stays as it was.
    // True when the rows were created; false also while a listing is still filling the list.
    bool onCreateClicked();
    // Later (and Escape, and the close box): closes without writing. Dates or amounts the user
    // changed are asked about first (Save / Don't Save / Cancel): Save keeps them for the next
    // time the same occurrences are listed, Cancel keeps the window open.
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
    // Lists the occurrences due now that are not listed yet: a worker reads them, makes their
    // rows' texts and sorts them; the rows go into the list a slice at a time. Create waits
    // until they are all in. Asked again while listing, it lists once more afterwards.
    void listDueOccurrences();
    // Rows of a listing are still to come.
    bool isListing() const { return m_listing; }

    // The occurrence a row stands for.
    qint64 rowItemID(int row) const;
    QDateTime rowOccurrence(int row) const;

    // Opens the editor of a Date or Amount cell with its text selected (typing replaces it),
    // or holding `typed` when a key on the row opened it. Keys in the editor move as in the
    // register: Tab to the next cell, Return ends the edit on the cell (a second Return, in the
    // list, presses Create), Escape drops it. A date or an amount that cannot be taken is refused as the cell
    // closes: the text it had comes back and the cell opens again.
    bool beginCellEdit(int row, int column, const QString& typed = QString());

protected:
    void Open() override;
    bool keyDown(const QString& key) override;
    void closeEvent(QCloseEvent* event) override;
    // The list's keys: Return presses Create; F2 opens the current row's Date or Amount cell,
    // a typed character opens it with that character. Up, Down and the other keys that move
    // to another row land on its Amount.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // One row made by the listing's worker.
    struct DueRow {
        qint64 itemID = 0;
        QDateTime occurrence;
        qint64 daySecs = 0; // the first moment of its day (the Date column's sort key)
        QString dateText, from, to, payee, amountText;
        double amount = 0;
    };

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
    // Opens the cell again after its edit was refused.
    void reopenCell(QTreeWidgetItem* item, int column);
    bool listKey(QKeyEvent* key);
    bool editorKey(QWidget* editor, int row, int column, int key, Qt::KeyboardModifiers modifiers);
    // A row of the list for an occurrence (not yet in the list).
    QTreeWidgetItem* makeRow(const DueRow& due);
    void onListingFinished(BackgroundJobOutcome outcome);
    // Asks about changed dates and amounts before the window drops them; false to stay open.
    bool askToKeepEdits();
    // Sorts by the Date column, ascending until the user reverses it.
    void sortByDate();
    // Makes the first row current when none is.
    void chooseFirstRowIfNone();

    QHash<qint64, ItemRow> m_items; // the item rows of the current scan
    bool m_itemsLoaded = false;
    QSet<OccurrenceKey> m_listed;   // the occurrences of the rows
    QList<QTreeWidgetItem*> m_pending; // rows added, not yet in the list
    QHash<qint64, QDateTime> m_dayStarts; // by Julian day
    QHash<qint64, QString> m_dayTexts;    // short dates by Julian day
    bool m_filling = false;         // set while the window writes cells itself
    bool m_cellRefused = false;     // the last cell edit was refused
    QString m_textBeforeEdit;       // the text of the cell being edited, as it opened
    bool m_sorted = false;          // sorted once: the Date column's direction is the list's
    BackgroundJob<std::vector<DueRow>> m_listingJob{this};
    bool m_listing = false;
    bool m_closingChecked = false;  // the rows were created or the question answered
    bool m_listAgain = false;       // asked to list while listing
    bool m_hadRowsBefore = false;   // the listing adds to rows already there: sort at the end
};
