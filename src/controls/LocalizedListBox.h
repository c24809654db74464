#pragma once
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>
#include <functional>

class LocalizedListBox;

// A row of a LocalizedListBox. Sorting asks the list how two rows compare (typed columns of
// AlternatingListBox) and falls back to comparing the texts without regard to letter case.
class LocalizedListRow : public QTreeWidgetItem {
public:
    LocalizedListRow() : QTreeWidgetItem(UserType) {}
    explicit LocalizedListRow(const QStringList& cells) : QTreeWidgetItem(cells, UserType) {}
    bool operator<(const QTreeWidgetItem& other) const override;
    // Changing a cell drops the sort key worked out from it.
    void setData(int column, int role, const QVariant& value) override;
    // A cell too narrow for its text (shown elided) has the whole text as its tooltip.
    QVariant data(int column, int role) const override;

    // A sort key worked out for one column, kept until a cell of the row changes.
    struct SortKey {
        int column = -1;
        int kind = 0; // what the key was read as (the list's own numbering)
        bool valid = false;
        double value = 0;
    };
    mutable SortKey sortKey;
};

// A list box with columns that translates its column headings when it opens. Rows are flat
// (no tree); the accessors below count rows and columns from 0.
class LocalizedListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit LocalizedListBox(QWidget* parent = nullptr);

    // When true, the list keeps its headings as laid out when it opens.
    bool keepsLaidOutHeadings = false;

    // Raised once when the list opens, before the headings are translated: columns and
    // headings made here are translated too.
    std::function<void()> Open;

    // Raises Open, then translates every heading unless keepsLaidOutHeadings. Runs once, when the list
    // is first polished (as its window is shown); later calls do nothing.
    void onOpen();
    bool hasOpened() const { return m_opened; }

    // ---- rows, cells and headings --------------------------------------------------------
    int listCount() const { return topLevelItemCount(); }
    int listColumnCount() const { return columnCount(); }
    // Sets the number of columns; new columns have empty headings.
    void setListColumnCount(int columns);
    // Appends a row with the given cells (missing cells are empty) and returns its index.
    int addRow(const QStringList& cells);
    int addRow(const QString& firstCell) { return addRow(QStringList{firstCell}); }
    void insertListRow(int row, const QStringList& cells);
    void deleteRow(int row);
    void removeAllRows() { clear(); }
    // Empties the list at once; a long list's rows (LongList or more) are freed a slice at a
    // time between events, as freeing tens of thousands of rows in one go holds the
    // user-interface thread for a tenth of a second. Shorter lists are emptied in place.
    void removeAllRowsAside();
    static constexpr int LongList = 1000;
    // Empties a list that is no longer shown a slice of rows at a time between events, then
    // runs `done` (which may delete the list): taking tens of thousands of rows out at once
    // holds the user-interface thread for some milliseconds per ten thousand rows, a slice for
    // about one. Nothing is done once the list is gone.
    void removeAllRowsInSlices(std::function<void()> done);
    // Runs `step` between events until it answers false (each call frees one slice of
    // something large); the steps outlive whatever handed them over.
    static void runInSlices(std::function<bool()> step);
    QTreeWidgetItem* Row(int row) const { return topLevelItem(row); }
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    QVariant rowTag(int row) const;
    void setRowTag(int row, const QVariant& tag);
    QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant& tag);
    QString heading(int column) const;
    void setHeading(int column, const QString& text);
    // Sets the headings from the first column on, making as many columns as needed.
    void SetHeadings(const QStringList& headings);
    // The selected row (-1: none); setting -1 selects none.
    int listIndex() const;
    void setListIndex(int row);

    // How two rows compare when the list sorts by `column`: answers true and sets `result`
    // (-1: a before b, 1: a after b, 0: equal) to decide, false to compare the texts.
    virtual bool compareForSort(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column, int& result) const;

protected:
    bool event(QEvent* e) override;
    // What the list does when it opens before its headings are translated: raises Open. A
    // list class with opening steps of its own does them here, then raises Open.
    virtual void openingSteps() { raiseOpen(); }
    // Raises Open; a subclass that handles the event overrides this.
    virtual void raiseOpen();

private:
    bool m_opened = false;
};
