#include "mainwindow/SearchJob.h"
#include "platform/BusyFile.h"

#include "app/App.h"
#include "controls/LocalizedListBox.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/FiscalYearSplit.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/Db.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <sqlite3.h>

// ---- SearchResultRow -----------------------------------------------------------------------

void SearchResultRow::addToList(LocalizedListBox* list) const
{
    if (!list)
        return;
    const int row = list->addRow(columns);
    list->setCellTag(row, 0, QVariant(itemID));
    list->setCellTag(row, 1, QVariant(associatedAccountID));
    list->setRowTag(row, QVariant(itemType));
}

// ---- SearchJob -------------------------------------------------------------------------------

void SearchJob::prepareStart()
{
    {
        QMutexLocker lock(&mutex);
        pendingRows.clear();
        pendingPeopleRows.clear();
        errorMessage.clear();
        errorCode = 0;
    }
    m_stop = false;
    searchedDay = dayOfText(searchText);
    FiscalYear = std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).load();
    accountTypeNames = App().accountTypeNames;
    PersonTypeNames.clear();
    for (const char* n : {"Vendors", "Employees", "Customers", "Other"})
        PersonTypeNames.append(Localization::localText(QString::fromLatin1(n)));
}

QDate SearchJob::dayOfText(const QString& text)
{
    // Three numbers with two separators: "12.5" or "7" stay amounts.
    const QString trimmed = text.trimmed();
    int separators = 0;
    for (const QChar c : trimmed)
        if (!c.isDigit())
            ++separators;
    QDateTime day;
    if (separators != 2 || !ValueText::parseDate(trimmed, day, false))
        return {};
    return day.date();
}

void SearchJob::append(SearchResultRow&& row, bool contact)
{
    bool wasEmpty;
    {
        QMutexLocker lock(&mutex);
        auto& pending = contact ? pendingPeopleRows : pendingRows;
        wasEmpty = pending.empty();
        pending.push_back(std::move(row));
    }
    if (wasEmpty)
        emit rowsPending();
}

void SearchJob::addHeaderRow(const QString& caption)
{
    if (caption.isEmpty())
        return;
    SearchResultRow row;
    row.itemType = QStringLiteral("TypeHeader");
    row.columns = QStringList{caption};
    append(std::move(row), false);
}

void SearchJob::work()
{
    runningnow = true;
    auto guarded = [this](void (SearchJob::*load)()) {
        if (m_stop)
            return;
        try {
            (this->*load)();
        } catch (const SQLite::Exception& e) {
            QMutexLocker lock(&mutex);
            if (errorMessage.isEmpty()) {
                errorMessage = QString::fromUtf8(e.what());
                errorCode = e.getErrorCode();
            }
        } catch (const std::exception& e) {
            QMutexLocker lock(&mutex);
            if (errorMessage.isEmpty())
                errorMessage = QString::fromUtf8(e.what());
        }
    };
    if (!searchText.isEmpty() || isPeopleOnly) {
        if (!isPeopleOnly) {
            guarded(&SearchJob::loadAccounts);
            guarded(&SearchJob::loadTransactions);
        }
        guarded(&SearchJob::loadPeople);
    }
    runningnow = false;
    HasFinishedLoading.store(true, std::memory_order_release);
}

static QString likePattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// A column's condition: it holds the text, case ignored for every letter (Db::addTextFunctions).
static QString matches(const char* column)
{
    return QStringLiteral("folded_like(:text, %1)").arg(QLatin1String(column));
}

void SearchJob::loadAccounts()
{
    SQLite::Statement q(Db::conn(), QStringLiteral("SELECT Type, ID, Name FROM Accounts WHERE %1 ORDER BY Name COLLATE NOCASE")
                                        .arg(matches("Name"))
                                        .toStdString());
    Db::bindText(q, q.getIndex(":text"), likePattern(searchText));
    bool first = true;
    while (!m_stop && q.executeStep()) {
        if (first) {
            addHeaderRow(QStringLiteral("Accounts"));
            first = false;
        }
        SearchResultRow row;
        row.itemType = QStringLiteral("TypeAccount");
        row.itemID = q.getColumn(1).getInt64();
        row.columns.append(Db::readText(q.getColumn(2)));
        const qint64 type = q.getColumn(0).getInt64();
        if (!q.getColumn(0).isNull() && type >= 0 && type < accountTypeNames.size())
            row.columns.append(accountTypeNames.at(type));
        append(std::move(row), false);
    }
}

void SearchJob::loadTransactions()
{
    // A date as shown finds its day's rows; it is no amount ("7/16/2024" is not 7).
    const bool byDay = searchedDay.isValid();
    const double v = byDay ? 0.0 : ValueText::readNumber(searchText);
    const bool byAmount = v != 0.0;
    QString sql = QStringLiteral("SELECT Payee, AccountFrom, AccountTo, Amount, DateCreated, Memo, ExtraNotes, ID "
                                 "FROM Transactions WHERE (%1 OR %2 OR %3 ")
                      .arg(matches("Memo"), matches("ExtraNotes"), matches("DateCreated"));
    if (byDay)
        sql += QStringLiteral("OR substr(DateCreated, 1, 10) = :day ");
    if (byAmount)
        sql += QStringLiteral("OR Amount = :amount OR Amount = :negamount ");
    sql += QStringLiteral("OR %1)").arg(matches("PaymentMethod"));
    if (FiscalYear > 0)
        sql += QStringLiteral(" AND FiscalYear = :fiscalyear");
    SQLite::Statement q(Db::conn(), sql.toStdString());
    Db::bindText(q, q.getIndex(":text"), likePattern(searchText));
    if (byDay)
        Db::bindText(q, q.getIndex(":day"), searchedDay.toString(Qt::ISODate));
    if (byAmount) {
        q.bind(":amount", std::abs(v));
        q.bind(":negamount", -std::abs(v));
    }
    if (FiscalYear > 0)
        q.bind(":fiscalyear", static_cast<int64_t>(FiscalYear));

    // Rows are read unsorted (a sort in the statement would hold the shared connection for
    // the whole scan) and put in date order here; rows of one date keep the order read.
    struct Found {
        qint64 payee, from, to, id;
        bool dateNull;
        QString date, memo, notes;
    };
    std::vector<Found> rows;
    while (!m_stop && q.executeStep()) {
        const SQLite::Column dc = q.getColumn(4);
        rows.push_back(Found{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getInt64(),
                             q.getColumn(7).getInt64(), dc.isNull(), Db::readText(dc), Db::readText(q.getColumn(5)),
                             Db::readText(q.getColumn(6))});
    }
    q.reset();
    if (m_stop)
        return;
    std::stable_sort(rows.begin(), rows.end(), [](const Found& a, const Found& b) {
        if (a.dateNull != b.dateNull)
            return a.dateNull;
        return a.date.toUtf8() < b.date.toUtf8();
    });

    // Names are looked up once per run.
    QHash<qint64, QString> accountNames, personNames;
    auto accountName = [&](qint64 id) {
        auto it = accountNames.constFind(id);
        if (it == accountNames.constEnd())
            it = accountNames.insert(id, Globals::accountNameOf(id));
        return *it;
    };
    auto personName = [&](qint64 id) {
        auto it = personNames.constFind(id);
        if (it == personNames.constEnd())
            it = personNames.insert(id, Globals::personNameOf(id));
        return *it;
    };
    bool first = true;
    for (const Found& f : rows) {
        if (m_stop)
            return;
        if (first) {
            addHeaderRow(QStringLiteral("Transactions"));
            first = false;
        }
        SearchResultRow row;
        row.itemType = QStringLiteral("TypeTransaction");
        row.itemID = f.id;
        row.associatedAccountID = f.from;
        QString summary = ValueText::formatDate(Db::parseStoredDate(f.date)) + QStringLiteral(" - ") + accountName(f.from) +
                          QStringLiteral(" > ") + accountName(f.to);
        if (f.payee > 0)
            summary += QStringLiteral(" (") + personName(f.payee) + QLatin1Char(')');
        QString memo;
        if (!f.memo.isEmpty() && !f.notes.isEmpty())
            memo = f.memo + QStringLiteral(". ") + f.notes;
        else
            memo = f.memo.isEmpty() ? f.notes : f.memo;
        row.columns = QStringList{summary, memo};
        append(std::move(row), false);
    }
}

void SearchJob::loadPeople()
{
    // Only the columns shown are read: card numbers and the rest stay in the file.
    QString sql = QStringLiteral("SELECT ID, FirstName, LastName, Company, Email, Type, Phone1, Phone2, Mobile, Fax "
                                 "FROM People");
    QStringList conditions;
    if (personType != -1)
        conditions.append(QStringLiteral("Type = :type"));
    if (!searchText.isEmpty()) {
        QStringList any;
        for (const char* c : {"FirstName", "LastName", "Company", "Address1", "Address2", "City", "Country", "Email",
                              "Mobile", "Notes", "Phone1", "Phone2", "State", "Title", "Zip"})
            any.append(matches(c));
        conditions.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY FirstName");
    SQLite::Statement q(Db::conn(), sql.toStdString());
    if (personType != -1)
        q.bind(":type", static_cast<int64_t>(personType));
    if (!searchText.isEmpty())
        Db::bindText(q, q.getIndex(":text"), likePattern(searchText));
    bool first = true;
    while (!m_stop && q.executeStep()) {
        if (first) {
            addHeaderRow(QStringLiteral("People"));
            first = false;
        }
        const qint64 id = q.getColumn(0).getInt64();
        const QString firstName = Db::readText(q.getColumn(1));
        const QString lastName = Db::readText(q.getColumn(2));
        const QString company = Db::readText(q.getColumn(3));
        const QString email = Db::readText(q.getColumn(4));
        const qint64 type = q.getColumn(5).getInt64();
        const QString typeName = !q.getColumn(5).isNull() && type >= 0 && type < PersonTypeNames.size()
                                     ? PersonTypeNames.at(type)
                                     : QString();
        QString phone;
        for (int c = 6; c <= 9 && phone.isEmpty(); ++c)
            phone = Db::readText(q.getColumn(c));

        SearchResultRow result;
        result.itemType = QStringLiteral("TypePerson");
        result.itemID = id;
        result.columns = QStringList{PayeeInfo::composeName(firstName, lastName, company), typeName};
        SearchResultRow contact;
        contact.itemType = QStringLiteral("TypePerson");
        contact.itemID = id;
        contact.columns = QStringList{PayeeInfo::composeName(firstName, lastName, QString()), company, typeName, phone, email};
        bool wasEmpty;
        {
            QMutexLocker lock(&mutex);
            wasEmpty = pendingRows.empty() || pendingPeopleRows.empty();
            pendingRows.push_back(std::move(result));
            pendingPeopleRows.push_back(std::move(contact));
        }
        if (wasEmpty)
            emit rowsPending();
    }
}

// ---- SearchTimer -----------------------------------------------------------------------------

SearchTimer::SearchTimer(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &SearchTimer::onTimeout);
}

void SearchTimer::onTimeout()
{
    if (!job || !resultsList)
        return;
    SearchJob* worker = job;
    // Read first: every record appended before the flag was set is then moved below.
    const bool finished = worker->HasFinishedLoading.load(std::memory_order_acquire);
    QElapsedTimer clock;
    clock.start();
    bool backlog = false;
    auto move = [&](std::deque<SearchResultRow>& pending, LocalizedListBox* list) {
        while (!backlog) {
            SearchResultRow row;
            {
                QMutexLocker lock(&worker->mutex);
                if (pending.empty())
                    return;
                row = pending.front();
            }
            row.addToList(list);
            {
                QMutexLocker lock(&worker->mutex);
                pending.pop_front();
                if (clock.elapsed() >= sliceMilliseconds && !pending.empty())
                    backlog = true;
            }
        }
    };
    move(worker->pendingRows, resultsList);
    if (peopleResultsList)
        move(worker->pendingPeopleRows, peopleResultsList);
    if (backlog) {
        // More waits: go on as soon as the window has handled its events.
        setInterval(0);
        return;
    }
    setInterval(250);
    if (!finished)
        return;
    {
        QMutexLocker lock(&worker->mutex);
        if (!worker->pendingRows.empty() || (peopleResultsList && !worker->pendingPeopleRows.empty()))
            return;
    }
    worker->HasFinishedLoading = false;
    stop();
    if (progressWheel)
        progressWheel->hide();
    if (resultsList->listCount() == 0 && noResultsLabel)
        noResultsLabel->show();
    QString error;
    int code = 0;
    {
        QMutexLocker lock(&worker->mutex);
        error = worker->errorMessage;
        code = worker->errorCode;
    }
    emit finishedRun();
    // Another program holds the file: nothing was saved, and the search is not empty, only
    // not read. The pane says so and the search runs again once the file is free.
    if (BusyFile::isBusyCode(code) && runAgain && busyWhere) {
        if (noResultsLabel)
            noResultsLabel->hide();
        BusyFile::readAgainWhenFree(busyWhere, "search", runAgain);
        return;
    }
    // A statement aborted by a rollback elsewhere only ends the run; any other failure is shown.
    if (!error.isEmpty() && (code & 0xff) != SQLITE_ABORT && (code & 0xff) != SQLITE_INTERRUPT)
        App().showDatabaseError(false, code, error);
}

void startSearchRun(SearchJob*& worker, std::unique_ptr<SearchTimer>& timer, const SearchStart& start, QObject* owner)
{
    if (!worker || worker->isBusy()) {
        WorkerThread::abandon(worker);
        worker = new SearchJob(owner);
    }
    if (start.progressWheel)
        start.progressWheel->show();
    if (start.results)
        start.results->removeAllRows();
    if (start.people)
        start.people->removeAllRows();
    if (start.noResultsLabel)
        start.noResultsLabel->hide();
    if (start.otherNoResultsLabel)
        start.otherNoResultsLabel->hide();
    worker->HasFinishedLoading = false;
    worker->searchText = start.text;
    worker->isPeopleOnly = start.peopleOnly;
    worker->personType = start.personType;
    auto next = std::make_unique<SearchTimer>(owner);
    next->progressWheel = start.progressWheel;
    next->resultsList = start.results;
    next->peopleResultsList = start.people;
    next->job = worker;
    next->noResultsLabel = start.noResultsLabel;
    next->busyWhere = start.peopleOnly ? static_cast<QWidget*>(start.people) : static_cast<QWidget*>(start.results);
    next->runAgain = start.again;
    BusyFile::forget(next->busyWhere, "search");
    next->setInterval(250);
    next->setSingleShot(false);
    // Rows and the end of the run are taken at once; the tick stays as the fallback.
    QObject::connect(worker, &SearchJob::rowsPending, next.get(), &SearchTimer::onTimeout, Qt::QueuedConnection);
    QObject::connect(worker, &QThread::finished, next.get(), &SearchTimer::onTimeout, Qt::QueuedConnection);
    timer = std::move(next); // the previous timer stops with it
    timer->start();
    worker->prepareStart();
    worker->start(QThread::LowPriority);
}
