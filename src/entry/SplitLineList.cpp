/*
 * Shows the lines of a transaction and edits them in place with two shared editors, one for text
 * and one for names, laid over the current cell. A press or key leads to editCell, which loads the
 * cell; changes come back through takeEditorText, which marks the line and rewrites the summary;
 * hideEditors ends the edit. The current row, column and isEditing say where the edit stands,
 * while the last column keeps each line's state as text and its ID as tag. Text changes also queue
 * a fitting of the columns, which may shrink the type.
 */
#include "entry/SplitLineList.h"

#include "app/App.h"
#include "controls/TextFit.h"
#include "controls/CellKeyRouter.h"
#include "controls/TypeAhead.h"
#include "entry/SplitComboEditor.h"
#include "entry/SplitTextEditor.h"
#include "model/CurrencyRates.h"
#include "model/ValueRanges.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <cmath>

namespace {

// These are the state texts of the last column: a new line starts with the first, takeEditorText
// sets the second, and the third tints the line red.
const QString kNoChange = QStringLiteral("nochange");
const QString kChange = QStringLiteral("change");
const QString kError = QStringLiteral("error");
constexpr int kRowHeight = 20;
// fixed entries of the column widths "*,90,*,40,*,70,24"
const int kFixedWidths[] = {0, 90, 0, 40, 0, 70, 24};

// Draws the line cells: bold first line, untouched blank lines grey and italic, the
// "Payee..." placeholder hidden on edited lines, the state text never, and the delete mark
// in the last column of every line but the first.
class SplitDelegate : public AlternatingListDelegate {
public:
    explicit SplitDelegate(SplitLineList* list) : AlternatingListDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = AlternatingListDelegate::sizeHint(option, index);
        s.setHeight(kRowHeight);
        return s;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The mark is drawn after the cell, or the cell's background would cover it.
        AlternatingListDelegate::paint(painter, option, index);
        if (index.column() == SplitLineList::ColState && index.row() > 0)
            drawDeleteMark(painter, option.rect);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        AlternatingListDelegate::initStyleOption(option, index);
        const int row = index.row();
        const int column = index.column();
        option->font.setBold(row == 0);
        if (row >= m_list->listCount())
            return;
        if (column == SplitLineList::ColState) {
            option->text.clear();
            return;
        }
        // Checked at each painting, so a line loses the grey as soon as one of its cells differs
        // from a fresh line.
        if (m_list->isUntouchedBlank(row)) {
            option->font.setItalic(true);
            option->palette.setColor(QPalette::Text, QColor(150, 150, 150));
            option->palette.setColor(QPalette::HighlightedText, QColor(150, 150, 150));
        } else {
            option->font.setItalic(false);
            option->palette.setColor(QPalette::Text, Qt::black);
            if (column == SplitLineList::ColPayee && option->text == SplitLineList::payeePlaceholder())
                option->text.clear();
        }
    }

private:
    static void drawDeleteMark(QPainter* p, const QRect& cell)
    {
        // a small round close mark at the cell's left edge, 3 pixels below its top
        const QRect mark(cell.left() + 2, cell.top() + 3, 13, 13);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(160, 160, 160));
        p->drawEllipse(mark);
        p->setPen(QPen(Qt::white, 1.6));
        // Both strokes stop 4 pixels inside the mark's box: for a cell at (0, 0) this one runs
        // from (6, 7) to (10, 11).
        p->drawLine(mark.topLeft() + QPoint(4, 4), mark.bottomRight() - QPoint(4, 4));
        p->drawLine(QPoint(mark.right() - 4, mark.top() + 4), QPoint(mark.left() + 4, mark.bottom() - 4));
        p->restore();
    }

    SplitLineList* m_list;
};

// One flag serves all lists of this kind; putAway sets it around the focus change and focusInEvent
// reads it.
bool s_hiding = false; // hideEditors is moving the focus away from an editor

} // namespace

SplitLineList::SplitLineList(QWidget* parent) : AlternatingListBox(parent)
{
    setItemDelegate(new SplitDelegate(this));
    SetHeadings({QStringLiteral("Payee"), QStringLiteral("Amount"), QStringLiteral("From Account"),
                 QStringLiteral("Num"), QStringLiteral("Memo"), QStringLiteral("Pmt Meth."), QStringLiteral(" ")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setSortIndicatorShown(false);
    applyColumnWidths();
    // Whatever changes the lines' texts sizes the columns again: typed in, loaded, removed.
    QAbstractItemModel* lines = model();
    connect(lines, &QAbstractItemModel::dataChanged, this, [this] { fitColumnsLater(); });
    connect(lines, &QAbstractItemModel::rowsInserted, this, [this] { fitColumnsLater(); });
    connect(lines, &QAbstractItemModel::rowsRemoved, this, [this] { fitColumnsLater(); });
    connect(lines, &QAbstractItemModel::modelReset, this, [this] { fitColumnsLater(); });
}

QString SplitLineList::payeePlaceholder()
{
    return Localization::localText(QStringLiteral("Payee..."));
}

QString SplitLineList::accountPlaceholder()
{
    return Localization::localText(QStringLiteral("Account..."));
}

QString SplitLineList::moneyText(double amount)
{
    // isUntouchedBlank compares cells with this exact form of zero, so amounts put into the list
    // must be formatted the same way.
    return Formatters::formatMoney(ValueText::formatAmount(amount, false), false, false, QString());
}

int SplitLineList::fixedWidth(int column, const QFont& type) const
{
    // A fixed column is at least as wide as its heading, the amount column as the largest amount.
    const int designed = kFixedWidths[column];
    // A width of 0 marks a column that shares the room left over, and it is returned as it is.
    if (designed <= 0 || column >= columnCount())
        return designed;
    const QFontMetrics metrics(type);
    // For example, a designed width of 40 and a heading 35 pixels wide give max(40, 47) = 47.
    const int least = std::max(designed, metrics.horizontalAdvance(headerItem()->text(column)) + 12);
    if (column != ColAmount)
        return least;
    // The negative amount is measured because its minus sign takes room too.
    return std::max(least, metrics.horizontalAdvance(moneyText(-ValueRanges::kLargestAmount)) + cellMargin());
}

int SplitLineList::cellMargin() const
{
    // The cell's text keeps the style's margin on either side, and a few pixels more.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
}

QFont SplitLineList::windowType() const
{
    // The parent's font is taken rather than the list's own, which applyColumnWidths may have made
    // smaller; fitting from that one would start from the shrunken type each time.
    return parentWidget() ? parentWidget()->font() : QApplication::font(this);
}

int SplitLineList::chromeWidth() const
{
    return 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

QVector<TextFit::ColumnRoom> SplitLineList::columnRooms(const QFont& type) const
{
    // Capped at 7, the number of entries in kFixedWidths.
    const int count = std::min(listColumnCount(), 7);
    QVector<TextFit::ColumnRoom> rooms(count);
    const QFontMetrics head(type);
    // Each line is measured in the style the delegate draws it in, as bold text is wider and would
    // otherwise be cut off.
    QVector<QFont> fonts(listCount(), type);
    for (int r = 0; r < listCount(); ++r) {
        fonts[r].setBold(r == 0);
        fonts[r].setItalic(isUntouchedBlank(r));
    }
    for (int c = 0; c < count; ++c) {
        TextFit::ColumnRoom& room = rooms[c];
        room.stretches = kFixedWidths[c] <= 0;
        room.least = room.stretches ? head.horizontalAdvance(headerItem()->text(c)) + 12 : fixedWidth(c, type);
        int widest = room.least;
        // The state column is skipped, since its text is never drawn.
        for (int r = 0; c != ColState && r < listCount(); ++r) {
            const QString text = cellText(r, c);
            if (!text.isEmpty())
                widest = std::max(widest, QFontMetrics(fonts[r]).horizontalAdvance(text) + cellMargin());
        }
        // A fixed column shows its texts whole; a shared one gives up room before the type
        // gets smaller.
        room.preferred = widest;
        // With a widest text of 120 and a margin of 10, the amount column gets 130 as both least
        // and preferred width, so it cannot be squeezed; a memo column may still shrink to its
        // heading.
        if (!room.stretches)
            room.least = widest;
    }
    return rooms;
}

int SplitLineList::neededWidth() const
{
    int total = chromeWidth();
    // Measured in the window's type, not the shrunken one, so the result is the width at which no
    // shrinking is needed.
    for (const TextFit::ColumnRoom& room : columnRooms(windowType()))
        total += room.preferred;
    return total;
}

void SplitLineList::applyColumnWidths()
{
    // Every line whole: the shared columns take what the others leave; where that is too little
    // they give up room, and then the type gets smaller. A list too narrow even for that shows
    // every column as wide as its texts and scrolls sideways.
    const int room = std::max(0, width() - chromeWidth());
    // Each type tried leaves its measurements here, and the last ones serve below when the columns
    // have to scroll.
    QVector<TextFit::ColumnRoom> rooms;
    const QFont own = windowType();
    const TextFit::ColumnsInType fitted = TextFit::shareColumnsInType(own, room, [&](const QFont& type) {
        rooms = columnRooms(type);
        return rooms;
    });
    // setFont raises a font change event at once; without this flag changeEvent would take it for
    // a change of the window's type and queue another fitting.
    m_fittingType = true;
    if (fitted.font == own) {
        if (testAttribute(Qt::WA_SetFont))
            setFont(QFont()); // the window's type, following it
    } else if (font() != fitted.font) {
        setFont(fitted.font);
    }
    m_fittingType = false;
    const bool whole = fitted.share.readable;
    setHorizontalScrollBarPolicy(whole ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    for (int c = 0; c < rooms.size(); ++c)
        header()->resizeSection(c, whole ? fitted.share.widths[c] : rooms[c].preferred);
}

void SplitLineList::fitColumnsToLines()
{
    applyColumnWidths();
    // an editor open over a cell goes with it
    editCell(currentEditRow, currentEditColumn, true);
}

void SplitLineList::fitColumnsLater()
{
    // Loading many lines raises a signal for each, and this joins them into one fitting.
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change made during the fitting can queue the next
        // one.
        m_fitQueued = false;
        // The window makes room first, as far as its screen allows.
        if (wantsWidth && isVisible() && neededWidth() > width())
            wantsWidth(neededWidth() - width());
        fitColumnsToLines();
    });
}

void SplitLineList::resizeEvent(QResizeEvent* event)
{
    AlternatingListBox::resizeEvent(event);
    applyColumnWidths();
}

void SplitLineList::changeEvent(QEvent* event)
{
    AlternatingListBox::changeEvent(event);
    // The window's type changed: the lines fit again from it.
    if (event->type() == QEvent::FontChange && !m_fittingType)
        fitColumnsLater();
}

void SplitLineList::raiseOpen()
{
    grayBackground = true;
    AlternatingListBox::raiseOpen();
}

bool SplitLineList::raiseHeaderPressed(qint64)
{
    return true; // the lines are never sorted
}

bool SplitLineList::raiseCellBackgroundPaint(QPainter& g, int width, int height, qint64 row, qint64)
{
    // The state is read from the last column whichever cell is being painted, so the whole line is
    // tinted.
    if (row >= 0 && row < listCount() && cellText(int(row), ColState) == kError) {
        g.fillRect(QRect(0, 0, width + 2, height + 2), QColor(255, 200, 200));
        return true;
    }
    return false;
}

bool SplitLineList::isUntouchedBlank(int row) const
{
    if (row < 0 || row >= listCount())
        return false;
    // Each column is compared with what addBlankLine writes. The state text is not looked at, so a
    // line typed in and then put back exactly counts as untouched again, but an emptied payee does
    // not, as it lacks the placeholder.
    return cellTag(row, ColState).toLongLong() == -1 && cellText(row, ColAmount) == moneyText(0)
           && cellText(row, ColPayee) == payeePlaceholder() && cellText(row, ColAccount) == accountPlaceholder()
           && cellText(row, ColNum).isEmpty() && cellText(row, ColMemo).isEmpty() && cellText(row, ColPmtMeth).isEmpty();
}

bool SplitLineList::raiseMouseDown(qint64 x, qint64 y)
{
    // Saved first, because hideEditors clears isEditing and the press below the lines needs the
    // old value.
    const bool wasEditing = isEditing;
    hideEditors();
    // The viewport begins under the headings, so a press on them has a negative y there.
    const QPoint inViewport = viewport()->mapFrom(this, QPoint(int(x), int(y)));
    if (inViewport.y() < 0)
        return true; // the heading row
    if (x > width() - 20)
        return false; // the scroll bar
    QTreeWidgetItem* item = itemAt(inViewport);
    const int row = item ? indexOfTopLevelItem(item) : -1;
    const int column = header()->logicalIndexAt(inViewport.x());
    if (row < 0) {
        // A press on the empty area while editing only ends the edit; the next one adds a line.
        if (!wasEditing)
            addBlankLine(true);
        return true;
    }
    if (column == listColumnCount() - 1 && row > 0) {
        // Only lines after the first can be deleted. The ID is reported by checkDelete while the
        // line still exists, and the summary follows once it is gone.
        setListIndex(row);
        repaintAllCells();
        if (checkDelete(row)) {
            deleteRow(row);
            updateSummary();
        }
        return true;
    }
    editCell(row, column, false);
    return true;
}

void SplitLineList::focusInEvent(QFocusEvent* event)
{
    AlternatingListBox::focusInEvent(event);
    // a press on the list places the editor itself (raiseMouseDown)
    if (s_hiding || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason
        || event->reason() == Qt::MouseFocusReason)
        return;
    // Focus that arrives by Tab starts the edit at the first line's payee. The cases left out
    // above would otherwise throw the user back there after closing a pop-up or returning to the
    // window.
    if (listCount() > 0 && !isEditing)
        editCell(0, 0, false);
}

void SplitLineList::keyPressEvent(QKeyEvent* event)
{
    // Return ended the edit and left the keys with the list: a character typed next begins the
    // next line at its payee (F2 opens that cell), so that no key of a typist is lost. Return
    // again goes on to the window's default button, OK.
    QString typed;
    const bool opens = !isEditing && CellKeys::opensCellEditor(event, typed)
                       && (!typed.isEmpty() || event->key() == Qt::Key_F2);
    if (!opens) {
        AlternatingListBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // Found before editCell, which overwrites the current row this depends on.
    const int row = lineAfterEdit();
    if (row < 0)
        return;
    editCell(row, ColPayee, false);
    // editCell has moved the focus into the editor or its line edit, so the focus widget is where
    // the first key belongs.
    QWidget* editor = QApplication::focusWidget();
    if (!typed.isEmpty() && editor && editor != this) {
        // The key is sent again because the list has already consumed it. The editor's text is
        // selected by then, so typing S replaces "Payee..." instead of adding to it.
        QKeyEvent again(QEvent::KeyPress, event->key(), event->modifiers(), typed, event->isAutoRepeat());
        QApplication::sendEvent(editor, &again);
    }
}

int SplitLineList::lineAfterEdit()
{
    const int last = listCount() - 1;
    // The row last edited is still known after hideEditors; if it no longer exists, the selected
    // line is used.
    const int left = currentEditRow >= 0 && currentEditRow <= last ? int(currentEditRow) : listIndex();
    // With three lines, leaving row 0 gives row 1. Leaving row 2 gives row 2 again if it is still
    // blank, else a new row 3.
    if (left >= 0 && left < last)
        return left + 1;
    if (last >= 0 && isUntouchedBlank(last))
        return last;
    addBlankLine(false);
    return listCount() - 1;
}

void SplitLineList::addBlankLine(bool)
{
    // No editor is opened here; a caller that wants to type in the new line calls editCell next.
    // The payee and account get no tag yet, which the summary reads as no account chosen.
    const int row = addRow(QString());
    setCellText(row, ColPayee, payeePlaceholder());
    setCellText(row, ColAmount, moneyText(0));
    setCellText(row, ColAccount, accountPlaceholder());
    setCellText(row, ColState, kNoChange);
    setCellTag(row, ColState, qint64(-1));
    updateSummary();
}

QWidget* SplitLineList::editorHost() const
{
    // The editors are siblings or relatives of the list rather than its children, so their
    // positions are reckoned in this widget's coordinates.
    if (textEditor)
        return textEditor->parentWidget();
    if (comboEditor)
        return comboEditor->parentWidget();
    return nullptr;
}

void SplitLineList::editCell(qint64 row, qint64 column, bool onlyMove)
{
    // A mere move must not start an edit, as the column fitting calls this whether or not one is
    // open.
    if (onlyMove && !isEditing)
        return;
    if (row < 0 || row >= listCount())
        return;
    QWidget* host = editorHost();
    // Set before the host is checked, so the list keeps track of the current cell even without
    // editors.
    isEditing = true;
    currentEditColumn = column;
    currentEditRow = row;
    if (!onlyMove) {
        setListIndex(int(row));
        // a list that scrolls sideways brings the cell into view
        if (horizontalScrollBar()->isVisible())
            scrollTo(indexFromItem(topLevelItem(int(row)), int(column)));
    }
    viewport()->update();
    if (!host)
        return;

    const bool textColumn = column == ColAmount || column == ColNum || column == ColMemo;
    const bool comboColumn = column == ColPayee || column == ColAccount || column == ColPmtMeth;
    QWidget* shown = nullptr;
    if (textColumn && textEditor) {
        // The other editor goes first, so only one is open over the list.
        if (comboEditor)
            putAway(comboEditor);
        shown = textEditor;
    } else if (comboColumn && comboEditor) {
        if (textEditor)
            putAway(textEditor);
        shown = comboEditor;
    }
    // mapTo needs the host to be an ancestor of the list.
    const QPoint listTop = mapTo(host, QPoint(0, 0));
    if (shown) {
        shown->setFont(font()); // the lines' type, smaller where they fit only so
        QTreeWidgetItem* item = topLevelItem(int(row));
        const QRect cell = visualItemRect(item);
        const QPoint origin = viewport()->mapTo(host, QPoint(header()->sectionViewportPosition(int(column)), cell.top()));
        // Centres the editor on the row: one 22 pixels high starts 1 pixel above it, one of 20
        // exactly at its top.
        const int top = origin.y() + (kRowHeight - shown->height()) / 2;
        shown->setGeometry(origin.x(), top, header()->sectionSize(int(column)), shown->height());
        shown->show();
        shown->raise();
    }
    if (!onlyMove && shown) {
        const QString text = cellText(int(row), int(column));
        if (shown == textEditor) {
            SplitTextEditor* ed = textEditor;
            ed->isLoading = true;
            ed->setText(text);
            ed->isLoading = false;
            ed->setAlignment(column == ColAmount ? Qt::AlignRight : column == ColNum ? Qt::AlignHCenter : Qt::AlignLeft);
            ed->setFocus(Qt::OtherFocusReason);
            ed->selectAll();
        } else {
            SplitComboEditor* combo = comboEditor;
            // While this is set the combo reports nothing, so filling it does not mark the line as
            // changed.
            combo->isLoading = true;
            // The cell must be the same as the current row and column set above, or the combo's
            // reports are dropped.
            combo->setEditCell(row, column);
            if (column == ColPmtMeth) {
                combo->listKind = 3;
                combo->clear();
                combo->setEditText(QString());
                for (const QString& method : App().defaultPaymentMethods)
                    combo->addItem(method);
                // The first item added becomes the current one and -1 empties the edit, so the
                // cell's text can only be put in afterwards.
                combo->setCurrentIndex(-1);
                combo->setEditText(text);
            } else {
                const bool people = column == ColPayee;
                combo->listKind = people ? 1 : 0;
                const qint64 id = cellTag(int(row), int(column)).toLongLong();
                qint64 related = -2;
                if (!people) {
                    related = findToAccount();
                    if (related < 0)
                        related = -2; // no To account on file: every account is offered
                }
                Globals::fillNameCombo(combo, people ? 1 : 0, id, text, related, -1);
            }
            combo->isLoading = false;
            combo->setFocus(Qt::OtherFocusReason);
            if (combo->lineEdit())
                combo->lineEdit()->selectAll();
        }
    }
    // Clipping: an editor whose cell is scrolled out of the list is hidden.
    const int listTopY = listTop.y();
    for (QWidget* ed : {static_cast<QWidget*>(textEditor.data()), static_cast<QWidget*>(comboEditor.data())}) {
        if (!ed || !ed->isVisible())
            continue;
        // Both sides are in the host's coordinates. With the list's top at 100 and a height of
        // 200, an editor above 110 or below 290 is hidden. isEditing stays set, so a later move
        // into view shows it again.
        if (ed->y() < listTopY + 10 || listTopY + height() - 10 < ed->y())
            putAway(ed);
    }
}

void SplitLineList::takeEditorText(const QString& text, qint64 id)
{
    const int row = int(currentEditRow);
    // The current row can be out of date, for instance after a line was deleted.
    if (row < 0 || row >= listCount())
        return;
    // Any report marks the line, even when the text is the same as before.
    setCellText(row, listColumnCount() - 1, kChange);
    switch (currentEditColumn) {
    case ColPayee:
    case ColAccount:
        setCellText(row, int(currentEditColumn), text);
        // The ID replaces the old one even when it is -1, so a name that matches no row does not
        // keep the ID of the former choice.
        setCellTag(row, int(currentEditColumn), id);
        break;
    case ColAmount:
        // An amount that does not read stays as typed; the window refuses it on saving.
        setCellText(row, ColAmount, ValueText::amountCellText(text));
        break;
    case ColNum:
    case ColMemo:
    case ColPmtMeth:
        setCellText(row, int(currentEditColumn), text);
        break;
    default:
        break;
    }
    updateSummary();
}

void SplitLineList::putAway(QWidget* editor)
{
    QWidget* focused = QApplication::focusWidget();
    // Without the flag, giving the focus to the list would make focusInEvent open the first cell.
    s_hiding = true;
    // The focus moves before the hiding, because Qt hands the focus of a hidden widget to the next
    // one in the tab order. The combo's line edit may hold it, hence the test for descendants.
    if (focused && (focused == editor || editor->isAncestorOf(focused)) && isVisible())
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    s_hiding = false;
}

void SplitLineList::hideEditors()
{
    if (textEditor)
        putAway(textEditor);
    if (comboEditor)
        putAway(comboEditor);
    // The current row and column stay as they were; lineAfterEdit uses the row to find where
    // typing goes on.
    isEditing = false;
    repaintAllCells();
}

bool SplitLineList::moveEdit(const QString& direction)
{
    const qint64 R = currentEditRow;
    const qint64 C = currentEditColumn;
    const qint64 N = listCount();
    // When this is not 0, moving past either end of a line wraps within the line instead of
    // changing lines.
    const qint64 P = Preferences::splitTabStaysOnRow;
    if (direction == QLatin1String("right")) {
        // Columns 0 to 5 can be edited; column 6 holds the state and is stepped over. With P at 0
        // and three lines, right from row 2, column 5 adds row 3 and opens its payee.
        if (C >= 0 && C <= 4)
            editCell(R, C + 1, false);
        else if (C == 5 && P == 0 && R < N - 1)
            editCell(R + 1, 0, false);
        else if (C == 5 && P == 0) {
            // The new line's Payee takes the next keys at once.
            addBlankLine(true);
            editCell(listCount() - 1, 0, false);
        } else
            editCell(R, 0, false);
        return true;
    }
    if (direction == QLatin1String("left")) {
        if (C >= 1 && C <= 5) {
            editCell(R, C - 1, false);
        } else if (C == 0 && P == 0 && R > 0) {
            // Left from a line's payee goes to the last editable cell of the line above.
            editCell(R - 1, 5, false);
        } else if (C == 0 && P == 0) {
            // The edit ends before the callback, so that the focus can leave the list with no
            // editor open.
            hideEditors();
            if (backToDateRequested)
                backToDateRequested();
        } else if (C == 0) {
            editCell(R, 5, false);
        } else {
            editCell(R, 0, false);
        }
        return true;
    }
    if (direction == QLatin1String("up")) {
        // Up from the first line wraps to the last: with four lines, row 0 leads to row 3.
        const qint64 target = R != 0 ? R - 1 : N - 1;
        setListIndex(int(target));
        editCell(target, C, false);
        return true;
    }
    if (direction == QLatin1String("down")) {
        // Down does not wrap but adds a line and starts at its payee; between existing lines the
        // column is kept.
        if (R == N - 1) {
            addBlankLine(false);
            editCell(listCount() - 1, 0, false);
        } else {
            setListIndex(int(R + 1));
            editCell(R + 1, C, false);
        }
        return true;
    }
    return false;
}

bool SplitLineList::editorKeyDown(int key, Qt::KeyboardModifiers modifiers, bool fromComboEditor)
{
    using CellKeys::Action;
    // True tells the editor that the key is used up; false lets it act on the key itself, as it
    // must for deleting.
    switch (CellKeys::actionFor(key, modifiers, fromComboEditor, Preferences::arrowKeyMode)) {
    case Action::Confirm:
        if (fromComboEditor && comboEditor) {
            comboEditor->confirmInput();
            return true;
        }
        [[fallthrough]];
    case Action::Cancel:
        // Cancel does not bring back the old text, since what the editors reported is already in
        // the cells.
        hideEditors();
        isEditing = false;
        return true;
    case Action::Left:
        return moveEdit(QStringLiteral("left"));
    case Action::Right:
        return moveEdit(QStringLiteral("right"));
    case Action::Up:
        return moveEdit(QStringLiteral("up"));
    case Action::Down:
        return moveEdit(QStringLiteral("down"));
    case Action::Delete:
    case Action::None:
        break;
    }
    return false;
}

qint64 SplitLineList::findToAccount()
{
    if (!toAccountBox)
        return -1;
    const QString typed = toAccountBox->currentText();
    // Negative results are codes: -1 for no box or no text, -2 for a name that matches no row, and
    // -3 for such a name while the box's list is still waiting.
    if (typed.isEmpty())
        return -1;
    const QStringList names = TypeAhead::rowNames(toAccountBox);
    const int row = TypeAhead::findRow(names, typed);
    if (row < 0)
        return Globals::isNameListWaiting(toAccountBox) ? -3 : -2;
    // A beginning typed in the box is turned into the full name here, so asking for the account
    // can change the box. An unchanged box is left alone, as this runs with each summary.
    if (toAccountBox->currentIndex() != row || toAccountBox->currentText() != names.at(row))
        toAccountBox->setCurrentIndex(row);
    return toAccountBox->itemData(row).toLongLong();
}

bool SplitLineList::checkDelete(qint64 row)
{
    if (row < 0 || row >= listCount())
        return false;
    // A line that came from addBlankLine reports -1. The call must come before deleteRow, which
    // takes the tag away.
    if (rowDeleted)
        rowDeleted(cellTag(int(row), listColumnCount() - 1).toLongLong());
    return true;
}

QString SplitLineList::summarySentence()
{
    const qint64 to = findToAccount();
    if (to == -1)
        return Localization::localText(QStringLiteral("Please select the Account this transaction belongs to."));
    const QString quote = QStringLiteral("\"");
    const QString boxText = toAccountBox ? toAccountBox->currentText() : QString();
    QString toPart = quote + boxText + quote;
    // Code -3 gets the plain name only, since an account whose list is still waiting cannot be
    // called new.
    if (to == -2)
        toPart = Localization::localText(QStringLiteral("new account named ")) + toPart;
    double total = 0;
    qint64 reference = 0;
    QString firstAccount;
    bool several = false;
    for (int i = 0; i < listCount(); ++i) {
        total += ValueText::readNumber(cellText(i, ColAmount));
        const QVariant tag = cellTag(i, ColAccount);
        if (i == 0) {
            // A first line without an account tag reads as 0, so any tagged account after it
            // counts as a different one.
            reference = tag.toLongLong();
            firstAccount = cellText(i, ColAccount);
        } else if (tag.isValid() && !tag.toString().isEmpty() && tag.toLongLong() != reference) {
            // Lines without a tag are passed over: tags 7, none, 7 name one account, while 7 and 9
            // give "multiple accounts."
            several = true;
        }
    }
    const QString other = several ? Localization::localText(QStringLiteral("multiple accounts."))
                                  : quote + firstAccount + quote + QStringLiteral(".");
    const QString lead = Localization::localText(QStringLiteral("A total of "));
    // The total names the money it is in: "100.00 EUR".
    QString currency;
    // Without a chosen currency this stays empty and the amount stands alone.
    if (currencyBox && currencyBox->currentIndex() >= 0)
        currency = QStringLiteral(" ") + CurrencyRates::currencyDescription(currencyBox->currentData().toString());
    const auto amountText = [&currency](double amount) { return moneyText(amount) + currency; };
    // Nothing to pay yet (a blank line, or lines that cancel out): the sentence names no way
    // the money goes, which the first amount typed could contradict.
    if (std::abs(total) < 0.005)
        return lead + amountText(0) + QStringLiteral(" ") + Localization::localText(QStringLiteral("will be paid between "))
               + toPart + QStringLiteral(" ") + Localization::localText(QStringLiteral("and")) + QStringLiteral(" ") + other;
    // The sign gives the direction: lines of 100 and -40 make 60, paid to the To account.
    if (total > 0)
        return lead + amountText(total) + QStringLiteral(" ") + Localization::localText(QStringLiteral("will be paid to ")) +
               toPart + QStringLiteral(" ") + Localization::localText(QStringLiteral("from")) + QStringLiteral(" ") + other;
    // A total of -25 is shown as 25, with the direction turned round in the words instead.
    return lead + amountText(-total) + QStringLiteral(" ") + Localization::localText(QStringLiteral("will be paid from ")) +
           toPart + QStringLiteral(" ") + Localization::localText(QStringLiteral("to")) + QStringLiteral(" ") + other;
}

void SplitLineList::updateSummary()
{
    // Without a label the sentence is not built, so the To account box is not touched either.
    if (!totalLabel)
        return;
    QString sentence;
    try {
        // An exception from building the sentence stops here and leaves the label empty, so the
        // edit that caused the update goes on.
        sentence = summarySentence();
    } catch (...) {
        sentence.clear();
    }
    totalLabel->setText(sentence);
}

void SplitLineList::putPersonIn(qint64 personID, qint64 row)
{
    if (row < 0 || row >= listCount())
        return;
    // Written straight into the cell, past takeEditorText, so the line's state is not set to
    // changed and the summary is not rebuilt.
    setCellText(int(row), ColPayee, PayeeInfo(personID).name());
    setCellTag(int(row), ColPayee, personID);
}
