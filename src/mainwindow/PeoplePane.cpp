/*
 * Holds the logic behind the people list: its type filter, button states, editing, merging and
 * deleting. Functions take the widgets as arguments and keep no state of their own. The actions
 * read the selection through the person's id, which each row carries as the tag of its first cell.
 * Deleting first counts what refers to the chosen people, then asks the user, then removes them in
 * one write group, and the result tells the caller whether to reload the list.
 */
#include "mainwindow/PeoplePane.h"

#include "app/App.h"
#include "controls/AlternatingListBox.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "people/PeopleWindows.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {
QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
} // namespace

namespace PeoplePane {

// The combo box position less one: the first item, for all types, gives -1, Vendors gives 0 and
// Other gives 3. Without a combo box the answer is also -1, so nothing is filtered out.
qint64 personTypeFilter(const QComboBox* filter)
{
    return filter ? qint64(filter->currentIndex()) - 1 : -1;
}

void fillPeopleFilter(QComboBox* filter)
{
    if (!filter)
        return;
    // Items are added only to an empty box, so repeated calls do not duplicate them, while the
    // choice goes back to all types each time. The item order is tied to the numbers
    // personTypeFilter returns.
    if (filter->count() == 0) {
        for (const char* item : {"All People Types", "Vendors", "Employees", "Customers", "Other"})
            filter->addItem(tr(item));
    }
    filter->setCurrentIndex(0);
}

void preparePeopleList(AlternatingListBox* list)
{
    // Rows arrive from the search run in first-name order; the list itself does not sort.
    if (list)
        list->setSortingEnabled(false);
}

// Merge and delete both need a selected row; a missing list counts as no selection, and missing
// buttons are skipped.
void onPeopleSelectionChanged(const Controls& c)
{
    const bool selected = c.peopleList && c.peopleList->listIndex() != -1;
    if (c.peopleMergeButton)
        c.peopleMergeButton->setEnabled(selected);
    if (c.peopleDeleteButton)
        c.peopleDeleteButton->setEnabled(selected);
}

void editSelectedPerson(AlternatingListBox* list)
{
    if (!list || list->listIndex() == -1)
        return;
    Globals::editPerson(list->cellTag(list->listIndex(), 0), false);
}

// Returns the ids in list order from top to bottom, or nothing for a null list.
QVector<qint64> selectedPeople(const AlternatingListBox* list)
{
    QVector<qint64> ids;
    if (!list)
        return ids;
    for (int i = 0; i < list->listCount(); ++i) {
        const QTreeWidgetItem* item = list->Row(i);
        if (item && item->isSelected())
            ids.append(list->cellTag(i, 0).toLongLong());
    }
    return ids;
}

// Adds up, over slices of the ids, how many rows of two tables name one of them as payee. No ids
// means no query and counts of 0. Database errors are thrown to the caller. An id should appear
// once, since a repeat in a later slice would be counted again.
PayeeUses countPayeeUses(const QVector<qint64>& people)
{
    PayeeUses uses;
    // In slices well below SQLite's limit of bound values.
    constexpr int slice = 500;
    // With 1200 ids the slices hold 500, 500 and 200.
    for (int from = 0; from < people.size(); from += slice) {
        const QVector<qint64> part = people.mid(from, slice);
        QStringList marks;
        for (int i = 0; i < part.size(); ++i)
            marks << QStringLiteral("?");
        // One question mark for each id of the slice; the same condition serves both tables.
        const QString in = QStringLiteral(" WHERE Payee IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        for (auto [table, count] : {std::pair{"Transactions", &uses.transactionRows},
                                    std::pair{"RecurringTransactions", &uses.recurringItems}}) {
            SQLite::Statement q(Db::conn(), (QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) + in).toStdString());
            // SQLite numbers its parameters from 1, the vector from 0.
            for (int i = 0; i < part.size(); ++i)
                q.bind(i + 1, static_cast<int64_t>(part.at(i)));
            if (q.executeStep())
                *count += q.getColumn(0).getInt64();
        }
    }
    return uses;
}

// True means that the user confirmed, even if the removal then failed and was rolled back; false
// means that counting failed or the user cancelled.
bool deleteSelectedPeople(AlternatingListBox* list)
{
    // The ids are read once, so the counts in the question and the removal refer to the same
    // people.
    const QVector<qint64> ids = selectedPeople(list);
    // Say what the delete takes away from the transactions before asking.
    QString explanation = tr("This action cannot be undone.");
    try {
        const PayeeUses uses = countPayeeUses(ids);
        QString lose;
        if (uses.transactionRows > 0 && uses.recurringItems > 0)
            lose = Localization::countedText(uses.transactionRows, "transaction row", "transaction rows") + tr(" and ")
                   + Localization::countedText(uses.recurringItems, "recurring item", "recurring items");
        else if (uses.transactionRows > 0)
            lose = Localization::countedText(uses.transactionRows, "transaction row", "transaction rows");
        else if (uses.recurringItems > 0)
            lose = Localization::countedText(uses.recurringItems, "recurring item", "recurring items");
        if (!lose.isEmpty())
            explanation = lose + tr(" will lose their payee (the rows themselves stay). ") + explanation;
    } catch (const SQLite::Exception& e) {
        App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        return false;
    }
    if (!prompter().confirmRemoval(tr("Are you sure you want to delete the selected Person(s)?"), explanation,
                                   tr("Delete"), tr("Cancel")))
        return false;
    if (!ids.isEmpty()) {
        // All of them or none: a failure (shown by removePerson) rolls back the others.
        try {
            Db::WriteGroup group;
            bool removedAll = true;
            for (qint64 id : ids) {
                // Stops at the first failure, as the whole group is rolled back anyway.
                if (!Globals::removePerson(id)) {
                    removedAll = false;
                    break;
                }
            }
            if (removedAll)
                group.commit();
            else
                group.rollback();
        } catch (const SQLite::Exception& e) {
            App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        }
    }
    return true;
}

bool onPeopleListKey(AlternatingListBox* list, const QString& key, bool* reload)
{
    if (reload)
        *reload = false;
    // 8 is the backspace character and 127 the delete character.
    if (key.size() == 1 && (key.at(0).unicode() == 8 || key.at(0).unicode() == 127)) {
        const bool r = deleteSelectedPeople(list);
        if (reload)
            *reload = r;
        // The key counts as handled even when the user cancels; whether to reload is told
        // separately through the pointer.
        return true;
    }
    return false;
}

QWidget* mergeSelectedPeople(AlternatingListBox* list, QWidget* parent)
{
    return PeopleWindows::mergeSelectedPeople(selectedPeople(list), parent);
}

// Passes -1 where editSelectedPerson passes the id of an existing person.
void addNewPerson() { Globals::editPerson(qint64(-1), false); }

} // namespace PeoplePane
