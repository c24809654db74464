// Menu builders and the checks made before transactions are saved.
#include "model/Globals.h"
#include "model/GlobalsInternal.h"

#include "model/AccountInfo.h"
#include "model/ConfirmStartDate.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/MethodTrail.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPainter>

namespace Globals {

// Tested when a menu action is clicked, not when the menu is built, so it may be set after the
// accounts menu has been filled.
std::function<void(qint64 accountID)> openAccountReport;
std::function<QMenu*()> specificAccountReportMenu;

namespace {
QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The question before rows dated before an account's start date are stored: `move` (which
// `moveText` explains), Save and Cancel, Cancel the default. A move is stored (and the figures
// follow) before the caller goes on; true to go on.
bool askSavingBeforeStart(const QString& message, const QString& explanation, const QHash<qint64, QDate>& moves,
                          const QString& move, const QString& moveText, QWidget* parent,
                          QHash<qint64, QDate>* movesToStore = nullptr)
{
    // Kept in a variable because the answer comes back as the button's caption and is compared
    // with it below; both sides must be the same translated text.
    const QString save = tr("Save");
    QStringList buttons{save, tr("Cancel")};
    QString text = explanation;
    // A file open for viewing only keeps its start dates.
    const bool canMove = !moves.isEmpty() && !Db::isReadOnly();
    // With a move on offer the buttons are Move, Save, Cancel and the default index is 2; without
    // one they are Save, Cancel and it is 1. Cancel must stay last for size - 1 to point at it.
    if (canMove) {
        buttons.prepend(move);
        text += QStringLiteral("\n\n") + moveText;
    }
    const QString answer =
        prompter().askButtons(Prompter::Kind::Warn, message, text, buttons, int(buttons.size()) - 1, Prompter::Icon::Caution, parent);
    // Without movesToStore the dates are written here, and a failed write returns false, so the
    // caller does not go on. With it nothing is written yet: the moves are handed over for the
    // caller to store.
    if (canMove && answer == move) {
        if (!movesToStore)
            return moveStartDates(moves);
        *movesToStore = moves;
        return true;
    }
    // Save goes on with the start dates untouched; any answer other than Save or an offered move
    // stops the caller.
    return answer == save;
}

// The same question for one row before the start date of one account (named), `moves`
// holding every account of the row that starts later, with the row's day.
bool askSavingOneRowBeforeStart(const QString& accountName, const QDate& start, const QHash<qint64, QDate>& moves,
                                QWidget* parent, QHash<qint64, QDate>* movesToStore = nullptr)
{
    const QString move = tr("Move Start Date");
    // Any entry will do for the day: the callers pass either one account or several that all carry
    // the day of the same row.
    const QString day = moves.isEmpty() ? QString() : ValueText::formatDate(moves.constBegin().value());
    return askSavingBeforeStart(tr("This transaction is dated before the start date of the account \"") + accountName
                                    + QStringLiteral("\" (") + ValueText::formatDate(start) + QStringLiteral(")."),
                                tr("It will be listed, but it will not count in the account's balance. Save it anyway?"),
                                moves, move,
                                move + QLatin1Char(' ')
                                    + (moves.size() > 1 ? tr("makes its accounts start on ") : tr("makes the account start on "))
                                    + day + QLatin1Char('.'),
                                parent, movesToStore);
}
// Qt shows "&&" in an action's text as one "&", so "Smith & Co" must be passed as "Smith && Co".
// The text is taken by value because replace() changes it in place.
QString escapeAmpersands(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
} // namespace

// ---- menu builders ----

void buildAccountsMenu()
{
    MethodTrail::note(QStringLiteral("00506-0006R"));
    // With no provider set, a null menu is passed on, which the overload ignores.
    buildAccountsMenu(specificAccountReportMenu ? specificAccountReportMenu() : nullptr);
}

void buildAccountsMenu(QMenu* submenu)
{
    if (!submenu)
        return;
    // This is a copy of the list, so removing actions from the menu does not disturb the loop. An
    // action is deleted only when the submenu is its parent; one that belongs to another object is
    // just taken out.
    const QList<QAction*> old = submenu->actions();
    for (int i = old.size() - 1; i >= 0; --i) {
        QAction* a = old.at(i);
        submenu->removeAction(a);
        if (a->parent() == submenu)
            delete a;
    }
    // Decides on the placeholder after the query. If reading fails part way, the accounts added so
    // far stay and no placeholder appears; if it fails before the first one, the placeholder is
    // shown.
    int added = 0;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name, ID FROM Accounts ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(1).getInt64();
            // A "&" in the name is shown, not taken as the mark of a keyboard accelerator.
            auto* a = new QAction(escapeAmpersands(Db::readText(q.getColumn(0))), submenu);
            a->setObjectName(QStringLiteral("SummariesMenuPresetItem"));
            a->setData(QVariant(id));
            a->setEnabled(true);
            // The ID is captured by value because the loop variable is gone by the time of the
            // click. The action is also the connection's context, so the connection ends when a
            // refill deletes it.
            QObject::connect(a, &QAction::triggered, a, [id] {
                if (openAccountReport)
                    openAccountReport(id);
            });
            submenu->addAction(a);
            ++added;
        }
    } catch (...) {
        // an unreadable list leaves the placeholder alone
    }
    if (added == 0) {
        auto* a = new QAction(QStringLiteral("    ") + tr("No Available Accounts"), submenu);
        a->setObjectName(QStringLiteral("noavailablepresets"));
        a->setEnabled(false);
        submenu->addAction(a);
    }
}

// The action is created without a parent, so the caller has to give it an owner or delete it. The
// caption is translated before its ampersands are doubled, since the lookup needs the text as it
// was passed in; a final caption skips the translation.
QAction* makeMenuItem(const QString& caption, const QPixmap& icon, const QPixmap& /*icon2x*/, qint64 tag,
                           bool enabled, bool finalCaption, bool /*last*/)
{
    auto* item = new QAction;
    item->setText(escapeAmpersands(finalCaption ? caption : Localization::localText(caption)));
    if (!icon.isNull()) {
        // Only the height is tested, and scaling ignores the proportions: a 64 by 32 icon becomes
        // 20 by 20, while one of 30 by 16 keeps its size.
        if (icon.height() > 20)
            item->setIcon(QIcon(icon.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        else
            item->setIcon(QIcon(icon));
    }
    item->setData(QVariant(tag));
    item->setEnabled(enabled);
    return item;
}

QAction* makeMenuSeparator()
{
    // A separator has no text: some styles draw a separator's text beside its line.
    auto* item = new QAction;
    item->setSeparator(true);
    return item;
}

float scalingFactor() { return 1.0f; }

// ---- transaction checks ----

bool canMoveMoneyBetween(qint64 accountA, qint64 accountB, qint64 typeOfB)
{
    // An account whose type cannot be read makes accountTypeOrThrow throw, and the answer is then
    // false: a pairing that cannot be checked is refused.
    try {
        const QString partners = partnerListForType(AccountInfo(accountA).accountTypeOrThrow());
        // With accountB -1 and typeOfB 3, type 3 is used without a lookup. With accountB 7 the
        // stored type of account 7 counts, whatever typeOfB says.
        const qint64 bType = (accountB == -1 && typeOfB != -1) ? typeOfB : AccountInfo(accountB).accountTypeOrThrow();
        return typeInPartnerList(partners, bType);
    } catch (...) {
        return false;
    }
}

bool isStoredBetween(qint64 transactionID, qint64 accountA, qint64 accountB)
{
    if (transactionID < 1)
        return false;
    try {
        SQLite::Statement q(Db::conn(), "SELECT 1 FROM Transactions WHERE ID = ? AND ((AccountTo = ? AND AccountFrom = ?) "
                                        "OR (AccountTo = ? AND AccountFrom = ?))");
        q.bind(1, static_cast<int64_t>(transactionID));
        q.bind(2, static_cast<int64_t>(accountA));
        q.bind(3, static_cast<int64_t>(accountB));
        // The second pair is bound the other way round, B as AccountTo and A as AccountFrom, so a
        // row matches in either direction.
        q.bind(4, static_cast<int64_t>(accountB));
        q.bind(5, static_cast<int64_t>(accountA));
        return q.executeStep();
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool accountTypeMatchesFilter(qint64 accountType, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    // The words are compared ignoring case. Type 3 matches "expense" and "BankInc" but not "bank";
    // a negative type or one above 4 matches nothing but the empty filter.
    auto is = [&filter](const char* word) { return filter.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    if (accountType >= 0 && accountType <= 2)
        return is("bank") || is("bankinc");
    if (accountType == 3)
        return is("expense") || is("bankinc");
    if (accountType == 4)
        return is("expense");
    return false;
}

bool confirmCheckNumber(qint64 checkNumber, qint64 accountID, qint64 transactionID)
{
    return confirmCheckNumber(checkNumber, accountID, QSet<qint64>{transactionID});
}

bool confirmDateBeforeStart(const QDateTime& date, const QVector<qint64>& accounts, qint64 storedRow, QWidget* parent,
                            QHash<qint64, QDate>* movesToStore)
{
    // Emptied before any early return, so moves left from an earlier question are not stored after
    // an answer that involved none.
    if (movesToStore)
        movesToStore->clear();
    if (!date.isValid())
        return true;
    if (storedRow > 0) {
        // A stored row keeping its day is asked about no more: only a new date is news.
        try {
            SQLite::Statement q(Db::conn(), "SELECT DateCreated FROM Transactions WHERE ID = ?");
            q.bind(1, static_cast<int64_t>(storedRow));
            // Whole days are compared, so a change of the time alone does not bring the question
            // back.
            if (q.executeStep() && Db::readDate(q.getColumn(0)).date() == date.date())
                return true;
        } catch (const SQLite::Exception&) {
            // asked as for a new row
        }
    }
    // Every account of the row that starts later moves with a move; the first one is named.
    QHash<qint64, QDate> moves;
    QString firstName;
    QDate firstStart;
    for (const qint64 id : accounts) {
        // Sides without an account are passed over, and an account already noted is not read a
        // second time.
        if (id < 1 || moves.contains(id))
            continue;
        const AccountInfo account(id);
        QDateTime start;
        try {
            start = account.startDate();
        } catch (...) {
            continue;
        }
        // The start day itself is not before the start: with a start on 10 March, a row of 10
        // March passes and one of 9 March is asked about. An account without a valid start date is
        // passed over too.
        if (!start.isValid() || date.date() >= start.date())
            continue;
        if (moves.isEmpty()) {
            firstName = account.name();
            firstStart = start.date();
        }
        moves.insert(id, date.date());
    }
    if (moves.isEmpty())
        return true;
    return askSavingOneRowBeforeStart(firstName, firstStart, moves, parent, movesToStore);
}

bool confirmRowsBeforeStart(const QVector<DatedRow>& rows, QWidget* parent, QHash<qint64, QDate>* movesToStore)
{
    if (movesToStore)
        movesToStore->clear();
    if (rows.isEmpty())
        return true;
    // What the question needs for one account: its start, how many of the given rows lie before
    // it, and the first day among those rows, which is where a move would put the start.
    struct Start {
        QDate day;
        QString name;
        qint64 rowsBefore = 0;
        QDate earliest; // of the rows before it
    };
    // Holds just the accounts with a readable start date, so an ID not found here has no start to
    // compare with. A QHash has no useful order, hence the separate list of IDs.
    QHash<qint64, Start> starts;
    QVector<qint64> order; // accounts by name, as the question lists them
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, Name, StartDate FROM Accounts WHERE StartDate IS NOT NULL "
                                        "ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            const QDateTime day = Db::readDate(q.getColumn(2));
            if (!day.isValid())
                continue;
            const qint64 id = q.getColumn(0).getInt64();
            starts.insert(id, Start{day.date(), Db::readText(q.getColumn(1)), 0});
            order.append(id);
        }
    } catch (const SQLite::Exception&) {
        return true; // as the single row's question, which asks nothing when it cannot read
    }
    // rowsBefore counts each transaction once, while the accounts keep their own counts. An entry
    // with count 3 whose two accounts both start later adds 3 to each account but 3, not 6, to the
    // total.
    qint64 rowsBefore = 0, rowsGiven = 0;
    for (const DatedRow& row : rows) {
        // Added before the date is tested, so rows without a valid date count as given too. The
        // wording for a single row depends on this sum being exactly 1.
        rowsGiven += row.count;
        if (!row.date.isValid() || row.count < 1)
            continue;
        bool before = false;
        const qint64 accounts[2] = {row.from, row.to};
        for (int i = 0; i < 2; ++i) {
            // ID 0 stands for a side without an account, and an entry with the same account on
            // both sides counts once for it.
            if (accounts[i] == 0 || (i == 1 && accounts[1] == accounts[0]))
                continue;
            const auto it = starts.find(accounts[i]);
            if (it != starts.end() && row.date < it->day) {
                it->rowsBefore += row.count;
                // The earliest day is kept so that one move covers all these rows: with a start on
                // 10 January and rows on 5 and 3 January, the account would start on 3 January.
                if (!it->earliest.isValid() || row.date < it->earliest)
                    it->earliest = row.date;
                before = true;
            }
        }
        if (before)
            rowsBefore += row.count;
    }
    if (rowsBefore == 0)
        return true;
    QStringList named;
    QHash<qint64, QDate> moves;
    for (const qint64 id : std::as_const(order)) {
        const Start& s = starts[id];
        if (s.rowsBefore == 0)
            continue;
        moves.insert(id, s.earliest);
        named << QLatin1Char('"') + s.name + QStringLiteral("\" (") + ValueText::formatDate(s.day)
                     + QStringLiteral("): ") + QString::number(s.rowsBefore);
    }
    // A single row that precedes the start of one account gets the simpler question. If it
    // precedes the starts of both its accounts, the list below names them both.
    if (rowsGiven == 1 && named.size() == 1) {
        // Exactly one account has rowsBefore above 0 here, because named has one entry, so the
        // loop is sure to set the pointer.
        const Start* s = nullptr;
        for (const Start& each : std::as_const(starts))
            if (each.rowsBefore > 0)
                s = &each;
        return askSavingOneRowBeforeStart(s->name, s->day, moves, parent, movesToStore);
    }
    const QString count = QString::number(rowsBefore) + QLatin1Char(' ')
                          + (rowsBefore == 1 ? tr("transaction is") : tr("transactions are"));
    return askSavingBeforeStart(
        count + tr(" dated before the start date of an account."),
        named.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
            + (rowsBefore == 1 ? tr("It will be listed, but it will not count in the account's balance. Save it anyway?")
                               : tr("They will be listed, but they will not count in the accounts' balances. Save them "
                                    "anyway?")),
        moves, tr("Move Start Dates"),
        tr("Move Start Dates makes each account start on the day of its first of these transactions."), parent,
        movesToStore);
}

// Opens no group of writes itself and lets failures throw, so it has to run inside the caller's
// group, as moveStartDates does through Db::runWrite.
void writeStartDates(const QHash<qint64, QDate>& startDates)
{
    if (startDates.isEmpty())
        return;
    SQLite::Statement u(Db::conn(), "UPDATE Accounts SET StartDate = ? WHERE ID = ?");
    for (auto it = startDates.constBegin(); it != startDates.constEnd(); ++it) {
        // SQLite refuses new values on a statement that has been run and not reset, so the reset
        // has to come before the binds in each round.
        u.reset();
        Db::bindDate(u, 1, it.value());
        u.bind(2, static_cast<int64_t>(it.key()));
        u.exec();
    }
}

bool moveStartDates(const QHash<qint64, QDate>& startDates)
{
    if (startDates.isEmpty())
        return true;
    // The balances are recalculated after the write has succeeded, since they depend on the stored
    // start dates. On failure nothing is recalculated and the caller is told to stop.
    if (!Db::runWrite([&startDates] { writeStartDates(startDates); }))
        return false;
    recalculateMovedStartDates(startDates);
    return true;
}

// Reloads the views once, with the last account: for three accounts the first two skip the reload.
// With reloadLater all of them skip it, and the caller must bring about the reload itself.
void recalculateMovedStartDates(const QHash<qint64, QDate>& startDates, bool reloadLater)
{
    const QVector<qint64> accounts(startDates.keyBegin(), startDates.keyEnd());
    for (int i = 0; i < accounts.size(); ++i)
        recalculateAccountBalance(accounts.at(i), -2, reloadLater || i + 1 < accounts.size());
}

void recalculateAfterRows(const QHash<qint64, QDate>& movedStartDates, const QVector<qint64>& touched, qint64 year)
{
    // Accounts whose start date moved are left out here so they are not recalculated twice. With 4
    // moved and 4 and 7 touched, account 4 is recalculated without a reload, then 7 for `year`
    // with the one reload. When no others remain, the last moved account reloads instead.
    QVector<qint64> others;
    for (const qint64 id : touched)
        if (!movedStartDates.contains(id))
            others.append(id);
    recalculateMovedStartDates(movedStartDates, !others.isEmpty());
    for (int i = 0; i < others.size(); ++i)
        recalculateAccountBalance(others.at(i), year, i + 1 < others.size());
}

bool confirmCheckNumber(qint64 checkNumber, qint64 accountID, const QSet<qint64>& ownRows)
{
    try {
        const qint64 type = AccountInfo(accountID).accountTypeOrThrow();
        // Check numbers are not compared for accounts of types 3 and 4, so these go on without a
        // question.
        if (type == 3 || type == 4)
            return true;
        bool used = false;
        try {
            SQLite::Statement q(Db::conn(),
                                "SELECT AccountTo, AccountFrom, Amount, ID FROM Transactions WHERE CheckNumber = ?");
            q.bind(1, static_cast<int64_t>(checkNumber));
            while (q.executeStep()) {
                const qint64 to = q.getColumn(0).getInt64();
                const qint64 from = q.getColumn(1).getInt64();
                const double amount = q.getColumn(2).getDouble();
                // The rows being saved may already be on file with this number; without this test,
                // saving one of them again would report its own check as a second use.
                if (ownRows.contains(q.getColumn(3).getInt64()))
                    continue;
                if (to != accountID && from != accountID)
                    continue;
                // Money leaves the account: it pays a positive amount out, or receives a negative one.
                if ((amount < 0 && to == accountID) || (amount >= 0 && from == accountID)) {
                    used = true;
                    break;
                }
            }
        } catch (const SQLite::Exception&) {
            // The question is a courtesy: when the earlier rows cannot be read, the save goes on.
            // The outer handler does the same when the account's type cannot be read.
            return true;
        }
        if (!used)
            return true;
        const QString message = tr("The check number ") + QLatin1Char('"') + QString::number(checkNumber)
                                + QLatin1Char('"') + tr(" has already been used for this Account.");
        const QString ok = tr("OK");
        // Index 1 makes Cancel the default, and the caller goes on only when the answer is the OK
        // caption.
        const QString answer = prompter().askButtons(Prompter::Kind::Warn, message, tr("Would you like to continue and use this check number?"),
                                                     {ok, tr("Cancel")}, 1);
        return answer == ok;
    } catch (...) {
        return true;
    }
}

bool hasExchangingAccounts(const QVariantMap* record)
{
    if (!record)
        return false;
    // A column absent from the record reads as 0, so a record with one side missing is turned down
    // below before any account is looked up.
    const qint64 to = record->value(QStringLiteral("AccountTo")).toLongLong();
    const qint64 from = record->value(QStringLiteral("AccountFrom")).toLongLong();
    if (to <= 0 || from <= 0)
        return false;
    return canMoveMoneyBetween(to, from, -1);
}

// ---- check print formats ----

QString checkPrintFormatName(qint64 format)
{
    if (format == 0)
        return tr("Full Check");
    // The number is appended after translation, so one translated phrase serves the four types: 3
    // gives "Onto Preprinted Check Type 3" in English.
    if (format >= 1 && format <= 4)
        return tr("Onto Preprinted Check Type") + QStringLiteral(" ") + QString::number(format);
    return QString();
}

} // namespace Globals
