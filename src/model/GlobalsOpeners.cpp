// Editor openers, transaction navigation and showing the company file's folder.
#include "model/Globals.h"

#include "model/AccountInfo.h"
#include "model/PreferenceValues.h"
#include "platform/Db.h"
#include "platform/UrlOpener.h"
#include "platform/WindowStacking.h"

#include <QApplication>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QWidget>

namespace Globals {

// The one set of callbacks is created by the first call and shared from then on. It is returned by
// reference, so a callback assigned here is the one the functions below run. Each of them tests
// its callback first, so an unset one makes the request do nothing.
WindowOpeners& openers()
{
    static WindowOpeners o;
    return o;
}

namespace {

// The open window of the class whose Int64 property `property` equals `value`.
QWidget* findOpenWindow(const char* className, const char* property, qint64 value)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // A closed window can still exist as a hidden widget, so visibility is tested too.
        // inherits() also accepts subclasses of the named class.
        if (!w->isVisible() || !w->inherits(className))
            continue;
        // An undeclared property reads as an invalid QVariant, which would convert to 0 and match
        // a search for 0.
        const QVariant v = w->property(property);
        if (v.isValid() && v.toLongLong() == value)
            return w;
    }
    return nullptr;
}

} // namespace

// An ID of -1 asks for a blank transaction; any other value goes to the window search and then the
// opener. presetAccount uses -1 for no account given.
void editTransaction(const QVariant& transactionID, qint64 presetAccount)
{
    const qint64 id = transactionID.toLongLong();
    if (id != -1) {
        // A transaction window already showing this transaction is brought forward as it is.
        if (QWidget* open = findOpenWindow("TransactionWindow", "transactionID", id)) {
            WindowStacking::showInFront(open);
            return;
        }
        if (openers().openTransaction)
            openers().openTransaction(id, presetAccount);
        return;
    }
    // Without a preset the sidebar selection decides: a tag of 12 presets account 12, while an
    // "association" tag or an invalid one leaves -1.
    qint64 preset = presetAccount;
    if (preset == -1 && openers().sidebarSelectedTag) {
        const QVariant tag = openers().sidebarSelectedTag();
        if (tag.isValid() && tag.toString() != QLatin1String("association"))
            preset = tag.toLongLong(); // 0 for the sidebar's special rows
    }
    if (openers().openBlankTransaction)
        openers().openBlankTransaction(preset);
}

void editPerson(const QVariant& personID, bool fromCompanySettings)
{
    if (openers().openPerson)
        openers().openPerson(personID.toLongLong(), fromCompanySettings);
}

void editAccount(const QVariant& accountID, bool fromCompanySettings)
{
    // This tag is text, not an account number; toLongLong() would turn it into 0 and the opener
    // would run for account 0.
    if (accountID.toString() == QLatin1String("association"))
        return;
    if (openers().openAccount)
        openers().openAccount(accountID.toLongLong(), fromCompanySettings);
}

void editRecurringTransaction(const QVariant& recurringID)
{
    if (openers().openRecurringItem)
        openers().openRecurringItem(recurringID.toLongLong());
}

void editAssociation(const QString& association)
{
    if (openers().openAssociation)
        openers().openAssociation(association);
}

void openAccountInNewWindow(qint64 accountID)
{
    if (QWidget* open = findOpenWindow("AccountRegisterWindow", "shownAccountID", accountID)) {
        WindowStacking::showInFront(open);
        return;
    }
    if (openers().openAccountWindow)
        openers().openAccountWindow(accountID, AccountInfo(accountID).name());
}

// Reads the account's rows in display order, finds the current one and walks from it to the
// nearest row that may be shown. Returns -1 for an unknown direction, a transaction not in the
// account, no further row, or a failed query.
qint64 findNextTransaction(const QString& direction, qint64 transactionID, qint64 accountID, qint64 splitParentID)
{
    const bool next = direction == QLatin1String("next");
    if (!next && direction != QLatin1String("previous"))
        return -1;
    try {
        struct Row {
            qint64 id;
            qint64 attachedTo;
        };
        QVector<Row> rows;
        // Filled completely before the walk, because a first line may sort after the lines
        // attached to it.
        QSet<qint64> ids; // the account's rows
        int current = -1;
        {
            // "next" follows the display order, so under the descending order it leads to an older
            // transaction. The ID settles equal dates, which keeps next and previous exact
            // opposites.
            const char* sql = PreferenceValues::displayOrder() == 0
                                  ? "SELECT ID, TransactionAttachedTo FROM Transactions "
                                    "WHERE AccountTo = ? OR AccountFrom = ? ORDER BY DateCreated ASC, ID ASC"
                                  : "SELECT ID, TransactionAttachedTo FROM Transactions "
                                    "WHERE AccountTo = ? OR AccountFrom = ? ORDER BY DateCreated DESC, ID DESC";
            SQLite::Statement q(Db::conn(), sql);
            q.bind(1, static_cast<int64_t>(accountID));
            q.bind(2, static_cast<int64_t>(accountID));
            while (q.executeStep()) {
                const Row r{q.getColumn(0).getInt64(), q.getColumn(1).getInt64()};
                if (current < 0 && r.id == transactionID)
                    current = rows.size();
                rows.append(r);
                ids.insert(r.id);
            }
        }
        if (current < 0)
            return -1;
        const int step = next ? 1 : -1;
        // The walk stops at either end and does not wrap. With rows 10, 11 (attached to 10) and
        // 12, next from 10 passes over 11 and returns 12.
        for (int i = current + step; i >= 0 && i < rows.size(); i += step) {
            const Row& r = rows.at(i);
            // Further lines whose first line touches this account, on either side, show through
            // that first line (as in the register).
            const bool candidate = r.attachedTo <= 0 || !ids.contains(r.attachedTo);
            if (!candidate)
                continue;
            // Lines of the transaction being shown are passed over.
            if (r.attachedTo == splitParentID || r.attachedTo == transactionID || r.id == transactionID
                || r.id == splitParentID)
                continue;
            return r.id;
        }
        return -1;
    } catch (...) {
        return -1;
    }
}

void revealInFileBrowser(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    // absolutePath() drops the file name, so "/home/a/book.db" opens "/home/a".
    const QString folder = QFileInfo(filePath).absolutePath();
    UrlOpener::open(QUrl::fromLocalFile(folder));
}

} // namespace Globals
