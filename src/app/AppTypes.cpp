/*
 * Fills the lists that the rest of the program reads: account types, default company settings and
 * payment method names. onOpen runs each of the two loaders once; they append, so a second run
 * would double the entries. findOrCreateReceivablePayable instead works on the open database: it
 * finds or adds the receivable and payable accounts and lets open lists know of new ones.
 */
#include "app/App.h"
#include <QTimer>
#include <QCoreApplication>
#include "model/AccountTypes.h"
#include "model/CompanySettings.h"
#include "model/Localization.h"
#include "model/RecordChanges.h"
#include "platform/Clock.h"
#include "platform/Db.h"

#include "prefs/Preferences.h"
#include "platform/LocalDays.h"

namespace {
using Localization::localText;

} // namespace

// The three lists grow in step: position i in the names, the IDs and the acceptable transactions
// comes from the same row of kRows, so one index serves all three.
void QuillmarkApp::loadAccountTypes()
{
    for (const AccountTypes::Row& row : AccountTypes::kRows) {
        accountTypeNames.append(localText(QString::fromUtf8(row.name)));
        accountTypeIDs.append(row.id);
        acceptableTransactionsByType.append(QString::fromLatin1(row.acceptable));
    }
    Preferences::accountColors.resize(10);
}

// The entries carry no key, only the position noted at the end of each line. One inserted in the
// middle would shift every later default to another number.
void QuillmarkApp::loadCompanySettingDefaults()
{
    const QDate today = Clock::instance().today();
    QVector<QVariant>& defaults = Globals::companySettingDefaults;
    defaults.append(QVariant(LocalDays::start(QDate(today.year(), 1, 1))));     // 0
    defaults.append(QVariant(QString()));                                       // 1
    defaults.append(QVariant(false));                                           // 2
    defaults.append(QVariant(qint64(1)));                                       // 3
    defaults.append(QVariant(qint64(0)));                                       // 4
    defaults.append(QVariant(qint64(2005)));                                    // 5
    defaults.append(QVariant(qint64(1)));                                       // 6
    defaults.append(QVariant(localText(QStringLiteral("DOLLARS"))));            // 7
    defaults.append(QVariant(QStringLiteral("$")));                             // 8
    defaults.append(QVariant(true));                                            // 9
    defaults.append(QVariant(qint64(0)));                                       // 10
    defaults.append(QVariant(qint64(0)));                                       // 11
    defaults.append(QVariant(QStringLiteral("NONE")));                          // 12
    // Each item stands between two copies of the same tag, with no slash in the second; items 4 to
    // 6 are empty. Item 0 and entry 14 both start from CU-1111, so the two change together.
    defaults.append(QVariant(QStringLiteral(
        "<CURRENCYINFO><INFOITEM0>CU-1111<INFOITEM0><INFOITEM1>$<INFOITEM1><INFOITEM2>USD<INFOITEM2>"
        "<INFOITEM3>1<INFOITEM3><INFOITEM4><INFOITEM4><INFOITEM5><INFOITEM5><INFOITEM6><INFOITEM6>"
        "<CURRENCYINFO>")));                                                    // 13
    defaults.append(QVariant(QStringLiteral("CU-1111////2////true////true")));  // 14

    static const char* const kMethods[] = {"Check", "Cash",       "Money Order", "PayPal", "Wire Transfer",
                                           "Visa",  "MasterCard", "Discover",    "AMEX",   "Other"};
    for (const char* m : kMethods)
        defaultPaymentMethods.append(localText(QString::fromUtf8(m)));
}

// Returns the ID of the account of type 5 (receivable) or 6 (payable), and 0 for another type or
// after a database error. Both are made when missing, whichever is asked for: in a file with only
// a payable account, a call with 6 returns that account and still adds the receivable.
qint64 QuillmarkApp::findOrCreateReceivablePayable(qint64 accountType)
{
    qint64 result = 0;
    try {
        SQLite::Database& db = Db::conn();
        // Joins the caller's group when one is open; otherwise commits on its own.
        Db::WriteGroup group(db);

        // The lowest ID wins when several accounts share the type, inactive ones included, so
        // repeated calls agree; 0 means there is none.
        auto firstOfType = [&db](int type) -> qint64 {
            SQLite::Statement q(db, "SELECT ID FROM Accounts WHERE Type = ? ORDER BY ID");
            q.bind(1, type);
            return q.executeStep() ? q.getColumn(0).getInt64() : 0;
        };
        auto create = [&db](int type, const QString& name) -> qint64 {
            SQLite::Statement ins(db,
                                  "INSERT INTO Accounts (Type, AccountAttachedTo, Association, Name, Inactive, "
                                  "Taxable, TotalsFields) VALUES (?, -1, ?, ?, 0, 0, ?)");
            ins.bind(1, type);
            Db::bindText(ins, 2, QStringLiteral("None"));
            Db::bindText(ins, 3, name);
            Db::bindText(ins, 4, AccountTypes::newAccountTotalsFields(type));
            ins.exec();
            // ID is an integer primary key, which SQLite uses as the rowid, so this is the new
            // account's ID.
            return db.getLastInsertRowid();
        };

        bool created = false;
        const qint64 receivable = firstOfType(5);
        const qint64 payable = firstOfType(6);
        if (accountType == 5)
            result = receivable;
        if (accountType == 6)
            result = payable;
        if (receivable == 0) {
            const qint64 id = create(5, localText(QStringLiteral("Accounts Receivable")));
            created = true;
            if (accountType == 5)
                result = id;
        }
        if (payable == 0) {
            const qint64 id = create(6, localText(QStringLiteral("Accounts Payable")));
            created = true;
            if (accountType == 6)
                result = id;
        }
        group.commit();
        // New accounts show in every open list of accounts at once. The announcement waits for
        // the event loop, so a caller's group that these writes joined has been committed (or
        // rolled back) by then.
        if (created)
            QTimer::singleShot(0, qApp, [] { Globals::announceRecordsChanged(Globals::RecordKind::Accounts); });
    } catch (const SQLite::Exception& e) {
        showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        // Not `result`: it may already hold the ID of a receivable whose insert was never
        // committed because the payable's failed.
        return 0;
    }
    return result;
}
