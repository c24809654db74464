#pragma once
#include "model/ShownBalances.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>

class AccountTree;
class QPainter;

// A tag of the sidebar: empty (an invalid QVariant), a 64-bit integer or a text.
namespace SidebarTag {
// Read as a number: an integer tag gives its value, a text that is a whole number gives
// that number, anything else (empty, "association") gives 0.
qint64 toNumber(const QVariant& tag);
// Read as text: an empty tag gives the empty text.
QString toText(const QVariant& tag);
// Both empty, both the same number or both the same text.
bool equal(const QVariant& a, const QVariant& b);
} // namespace SidebarTag

// One row of the account sidebar.
class SidebarRow {
public:
    QStringList Columns;
    QVariant rowTag;        // the kind of a special row, else empty
    QString Association;    // on a header row: the association it heads ("None" for "Accounts")
    QVector<QVariant> ColTags;
    qint64 Y = 0;           // top as last painted
    qint64 Height = 0;

    void setColumnText(qint64 column, const QString& text);
    void setUpColumns(qint64 count);
    QVariant columnTag(qint64 column) const;
    void setColumnTag(qint64 column, const QVariant& tag);
    QString columnText(qint64 column) const;
};

// The main window's account sidebar: a one-column list that draws every pixel of its rows
// itself (association headers, accounts and sub-accounts with their icons and balances, and
// the Company Overview, Recurring Transactions, People and search rows), with its own scroll
// thumb, double-click timing, wheel, arrow, Home and End keys.
//
// How the main window uses it:
//   refill:  isLoading = true; remember SidebarTag::toNumber(cellTag(listIndex(), 0));
//            removeAllRows(); rowLevels.clear(); rowIconKinds.clear();
//            insertSpecialRow("Company Overview", "OVERVIEW", false), ("Recurring Transactions",
//            "RECURRING", false), ("People", "PEOPLE", false); addAssociation(accounts, name, true,
//            filter) for each of Globals::listAssociations() then for "None", with one
//            AccountTree read for all; refreshBalanceTexts();
//            select the remembered account (or row 0); update(); isLoading = false.
//            fillAccountRows() does all of this in one call.
//   search:  insertSpecialRow(text, "SEARCHROW", !peopleSelected) / removeSearchRow().
//   signals: Change (selection set, also to the same row), rowDoubleClicked, contextMenuWanted
//            (a right click on a row, or the Menu key or Shift+F10 on the selected row);
//            recurringBadgeSource is a callback giving the Recurring row's badge number.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(QWidget* parent = nullptr);

    // ---- data ----------------------------------------------------------------------------
    QVector<QVariant> rowLevels; // per row: indent level (0 header, -1 special)
    QStringList balanceTexts;          // per row: balance text
    bool isLoading = false;              // kept for the owner; never read here
    QVector<qint64> rowIconKinds;        // per row: icon kind (-1 tax, header, special)
    QVector<SidebarRow> rowData;
    qint64 lastIndex = 0;
    qint64 listColumnCount = 0;
    qint64 lastClickRow = -1;
    qint64 lastClickTicks = 0;
    qint64 scrollOffset = 0;
    qint64 maxScrollOffset = 0;
    bool isDraggingScrollBar = false;
    qint64 scrollBarDragStart = 0;
    qint64 scrollBarY = 0;
    qint64 scrollBarHeight = 0;
    qint64 m_maxHeight = -1;
    bool wasContextClick = false;

    qint64 listCount() const { return rowData.size(); }
    qint64 listIndex() const { return mListIndex; }
    void setListIndex(qint64 value);
    qint64 maxHeight();
    bool isScrollBarVisible();

    // The badge number of the Recurring row, asked at every paint of that row (none: 0).
    std::function<qint64()> recurringBadgeSource;

    // Tick source (60 a second) and the system's double-click interval in milliseconds; tests
    // replace them. The interval is used as ticks when it lies from 1 to 100, else 30 ticks.
    std::function<qint64()> tickSource;
    std::function<int()> doubleClickInterval;
    qint64 doubleClickLimitTicks() const;

    // ---- rows ----------------------------------------------------------------------------
    void addRow(const QString& caption, bool header);
    void removeAllRows();
    QString cellText(qint64 row, qint64 column) const;
    void setCellText(qint64 row, qint64 column, const QString& text);
    QVariant rowTag(qint64 row) const;
    void setRowTag(qint64 row, const QVariant& tag);
    QVariant cellTag(qint64 row, qint64 column) const;
    void setCellTag(qint64 row, qint64 column, const QVariant& tag);
    // The association a header row stands for: its name as stored in the company file, which
    // for the group headed "Accounts" is "None". Empty for any other row.
    QString headerAssociation(qint64 row) const;
    void setSelectedRow(qint64 row);
    // Marks the row (-1: none) without raising Change: the panes beside stay as they are (a
    // choice of another row taken back).
    void markRowQuietly(qint64 row);
    void insertSpecialRow(const QString& caption, const QString& kind, bool select);
    void removeSearchRow();
    qint64 calculateMaxHeight();

    // ---- filling from the company file ------------------------------------------------------
    // The association's header and its top-level accounts passing the type filter ("",
    // "bank", "bankinc", "expense"), each followed by its sub-accounts depth first. The name
    // is matched without regard to letter case; "%" and "_" in it are plain characters.
    // Throws SQLite::Exception when a statement fails.
    // `accounts` is the file's accounts, read once for all the associations of a fill.
    void addAssociation(const AccountTree& accounts, const QString& name, bool flag, const QString& typeFilter);
    void addAccount(const AccountTree& accounts, qint64 accountID, const QString& name, qint64 level);
    // Reads the balance texts again without computing any here: a balance being recalculated
    // keeps the text shown last (painted grey) until its worker has stored the new one.
    void refreshBalanceTexts();
    // The account's shown balance is the last one; its new figure is being computed.
    bool isBalanceComputing(qint64 accountID) const { return m_balances.computing(accountID); }
    // The line the row's tooltip gives when its balance leaves rows out because their date does
    // not read ("" for none).
    QString leftOutNote(qint64 row) const;
    QImage accountIcon(qint64 row) const;
    // The whole refill as the main window does it (see above): the selected account, or the
    // selected special row, stays selected; otherwise row 0 is selected. False (reported with
    // App().showDatabaseError) when reading the company file failed; the rows read until
    // then stay.
    bool fillAccountRows(const QString& typeFilter);
    // Selects the first row whose column-0 tag reads as the ID; false when none has it.
    bool selectAccountRow(qint64 accountID);

    // ---- drawing ---------------------------------------------------------------------------
    // Paints every row into `g`, whose device has the control's size.
    void Paint(QPainter& g);
    qint64 paintCellText(QPainter& g, SidebarRow* row, qint64 index, qint64 y);
    void drawScrollBar(QPainter& g);

    // ---- input (pixel positions in the control) -------------------------------------------------
    bool onMouseDown(qint64 x, qint64 y, bool contextual);
    void onMouseUp(qint64 x, qint64 y);
    bool onMouseWheel(qint64 x, qint64 y, qint64 deltaX, qint64 deltaY);
    void onMouseDrag(qint64 x, qint64 y);
    bool onKeyDown(int code);
    // Pixels one wheel notch scrolls: the system's wheel lines, each an account row high.
    static qint64 wheelStep();
    // The first (or last) row that shows an account, -1 when none does.
    qint64 accountRowAtEnd(bool last) const;
    // Scrolls the rows so that the row lies wholly in view (a row taller than the control
    // shows its top).
    void scrollRowIntoView(qint64 row);
    // Where the row lies in the control as the rows are scrolled now.
    QRect rowRect(qint64 row) const;
    // Type-ahead: `text` typed on the sidebar joins what was typed just before (within the
    // system's keyboard input interval) and selects the account or special row that text
    // names, as the other lists do (TypeAhead's rule: a whole name wins over the first
    // beginning with it). False when no row is named.
    bool typeAhead(const QString& text);

signals:
    void Change();
    void rowDoubleClicked();
    // A contextual menu is asked for on the selected row, to pop up at `globalPos`: where a
    // right click was released, or below the row for the Menu key and Shift+F10.
    void contextMenuWanted(const QPoint& globalPos);
    // Return or Enter on the selected row.
    void rowEntered();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Rows whose name the last painting cut to its room, with their whole names: shown as the
    // row's tooltip.
    QHash<qint64, QString> m_cutNames;
    QHash<qint64, qint64> m_leftOut; // by account: rows its balance leaves out
    void noteCut(qint64 index, const QString& shown, const QString& whole);
    void clampScroll();
    ShownBalances::ViewMemory m_balances;
    qint64 mListIndex = -1;
    int m_wheelRemainder = 0;
    QString m_typed;          // the type-ahead text so far
    QElapsedTimer m_typedAt;  // when its last key came
};
