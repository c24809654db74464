/*
 * Fills, sorts and paints the list of recurring items and runs the commands on it.
 * prepareRecurringList has to come before the first reload, as it sets the columns and sort kinds
 * the reload relies on. A reload writes each item's ID into the tag of its row's first cell, and
 * the edit and delete commands find their item through that tag. The namespace keeps no variables
 * of its own: whether the user chose an order is stored as a property on the list.
 */
#include "mainwindow/RecurringPane.h"

#include "controls/GraphicsExtras.h"
#include "controls/AlternatingListBox.h"
#include "model/AccountInfo.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "recurring/RecurringScan.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

const char* const kSortChosen = "qmSortChosen";

} // namespace

namespace RecurringPane {

void prepareRecurringList(AlternatingListBox* list)
{
    if (!list)
        return;
    // The count is only ever raised, so a list that already has more columns keeps them.
    if (list->listColumnCount() < 6)
        list->setListColumnCount(6);
    list->sizeSortColumns();
    if (QTreeWidgetItem* header = list->headerItem()) {
        header->setTextAlignment(4, Qt::AlignHCenter | Qt::AlignVCenter);
        header->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->numberSortColumns[5] = true;
    list->dateSortColumns[4] = true;
    // A heading the user presses becomes the order every reload keeps.
    auto previous = list->HeaderPressed;
    // The earlier handler is kept and still decides the result; without one the result is false.
    // Each call of this function wraps the current handler once more, so one call per list is
    // enough.
    list->HeaderPressed = [list, previous](qint64 column) {
        list->setProperty(kSortChosen, true);
        return previous ? previous(column) : false;
    };
}

qint64 reloadRecurringItems(const Controls& c)
{
    AlternatingListBox* list = c.recurringList;
    if (list) {
        list->removeAllRows();
        AccountInfo account;
        PayeeInfo payee;
        try {
            SQLite::Statement q(Db::conn(), "SELECT ID, AccountFrom, AccountTo, Payee, LastRecur, RecurInterval, "
                                            "RecurValue, Amount, PaymentMethod FROM RecurringTransactions");
            while (q.executeStep()) {
                // One AccountInfo serves both lookups, so the first name must be taken before
                // AccountNumber is overwritten with the second account.
                account.AccountNumber = q.getColumn(1).getInt64();
                const QString from = account.name();
                account.AccountNumber = q.getColumn(2).getInt64();
                const QString to = account.name();
                payee.PayeeNumber = q.getColumn(3).getInt64();
                const qint64 interval = q.getColumn(5).getInt64();
                const qint64 value = q.getColumn(6).getInt64();
                const QDateTime lastRecur = Db::readDate(q.getColumn(4));
                const QString amount = Formatters::formatMoney(
                    ValueText::formatAmount(q.getColumn(7).getDouble(), false), false, false, QString());
                // The cells follow the list's columns, not the query's: Payee is query column 3
                // but cell 2, and Amount is query column 7 but cell 5. Moving a cell means
                // changing the alignment and sort settings for columns 4 and 5 as well.
                const int row = list->addRow(QStringList{
                    from, to, payee.name(), ValueText::recurIntervalText(interval, value),
                    ValueText::nextRecurDateText(interval, value, lastRecur,
                                                 ValueText::recurDay(lastRecur.date(), Db::readText(q.getColumn(8)))),
                    amount});
                // selectedItemID and editSelectedRecurringItem read the ID back from this tag.
                list->setCellTag(row, 0, QVariant(qlonglong(q.getColumn(0).getInt64())));
                if (QTreeWidgetItem* item = list->Row(row)) {
                    item->setTextAlignment(4, Qt::AlignHCenter | Qt::AlignVCenter);
                    item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
                }
            }
        } catch (const std::exception&) {
            // An unreadable table leaves the list as far as it got; the count still follows.
        }
    }

    // The scan stands outside the list test, so the count and the header band are updated even
    // when there is no list.
    const qint64 n = ValueText::scanDueOccurrences(false, true);
    showDueCount(c, n);

    if (list) {
        // Sorting comes after the fill because the query has no ORDER BY. The property is needed
        // because the default sort also leaves a sort column set, so the column alone does not
        // tell whether the user chose it.
        if (!list->property(kSortChosen).toBool() || list->sortColumn() < 0)
            list->sortItems(4, Qt::AscendingOrder);
        else
            list->sortItems(list->sortColumn(), list->header()->sortIndicatorOrder());
    }
    return n;
}

void showDueCount(const Controls& c, qint64 n)
{
    if (c.recurringExplanationLabel) {
        QPalette pal = c.recurringExplanationLabel->palette();
        if (n > 0) {
            // For n = 1 the sentence starts with "There is ", for n = 3 with "There are "; zero
            // takes the other branch.
            c.recurringExplanationLabel->setText((n == 1 ? tr("There is ") : tr("There are "))
                                                 + Localization::countedText(n, "item", "items")
                                                 + tr(" awaiting your review."));
            pal.setColor(QPalette::WindowText, QColor(50, 50, 50));
            c.recurringExplanationLabel->setPalette(pal);
            c.recurringExplanationLabel->setVisible(true);
        } else {
            c.recurringExplanationLabel->setText(tr("You have no recurring items awaiting review."));
            pal.setColor(QPalette::WindowText, QColor(162, 162, 162));
            c.recurringExplanationLabel->setPalette(pal);
            // With nothing due the label is hidden, so the branch above has to show it again once
            // items are waiting.
            c.recurringExplanationLabel->setVisible(false);
        }
    }
    if (c.reviewRecurringButton) {
        c.reviewRecurringButton->setEnabled(n > 0);
        c.reviewRecurringButton->setText(tr("Review Recurred Items") + QStringLiteral(": ") + ValueText::formatCount(n));
    }
}

void paintRecurringHeader(QPainter& g, int w, int h)
{
    g.fillRect(0, 0, w, h, QColor(255, 255, 255));
    g.setPen(QColor(210, 210, 210));
    g.drawLine(0, 0, 0, h);
    // The strip starts at x = 1 to leave the left border line visible. With h = 80 it covers y =
    // 46 to 79, and the line drawn next lies over its top row.
    g.fillRect(1, h - 34, w - 1, 34, QColor(239, 239, 239));
    g.setPen(QColor(210, 210, 210));
    g.drawLine(0, h - 34, w, h - 34);
    QFont f = g.font();
    f.setPointSizeF(14);
    g.setFont(f);
    g.setPen(QColor(145, 145, 145));
    // Starting at 6 with a width of w - 12 leaves 6 pixels free on both sides.
    GraphicsExtras::drawAlignedText(g, QStringLiteral("Scheduled Recurring Items"), 6, h - 10, w - 12,
                                                QStringLiteral("left"), QString(), false, 0);
}

void paintBottomBar(QPainter& g, int w, int h)
{
    g.fillRect(0, 0, w, h, QColor(241, 240, 242));
    g.setPen(QColor(184, 184, 184));
    g.drawLine(0, 0, w, 0);
    g.drawLine(0, 0, 0, h);
}

qint64 selectedItemID(const AlternatingListBox* list)
{
    if (!list || list->listIndex() < 0)
        return -1;
    const QVariant tag = list->cellTag(list->listIndex(), 0);
    // A row without a tag gives the same -1 as no selection.
    return tag.isValid() ? tag.toLongLong() : -1;
}

void editSelectedRecurringItem(AlternatingListBox* list)
{
    if (!list || list->listIndex() <= -1)
        return;
    // The tag is passed on as a QVariant, without the fallback to -1 that selectedItemID has. That
    // matters because addRecurringItem uses -1 to ask for a new item.
    Globals::editRecurringTransaction(list->cellTag(list->listIndex(), 0));
}

bool deleteSelectedRecurringItem(AlternatingListBox* list)
{
    // Without a selection the user is not asked anything.
    if (!list || list->listIndex() == -1)
        return false;
    return Globals::askDeleteRecurringItem(selectedItemID(list));
}

bool onRecurringListKey(AlternatingListBox* list, const QString& key, bool* deleted)
{
    // Cleared first, so the caller reads a definite value for other keys too. The pointer may be
    // null.
    if (deleted)
        *deleted = false;
    // The size test also keeps at(0) from being called on an empty key.
    if (key.size() == 1 && (key.at(0).unicode() == 127 || key.at(0).unicode() == 8)) {
        const bool done = deleteSelectedRecurringItem(list);
        if (deleted)
            *deleted = done;
    }
    return false;
}

void addRecurringItem() { Globals::editRecurringTransaction(qint64(-1)); }

// The count the scan returns is dropped here, so the header band changes only with a later
// showDueCount or reload.
void reviewDueRecurringItems() { ValueText::scanDueOccurrences(true, true); }

void raiseBottomButton(QWidget* button)
{
    if (button)
        button->move(button->x(), button->y() - 3);
}

} // namespace RecurringPane
