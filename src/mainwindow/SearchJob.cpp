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
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>
#include <string>
#include <string_view>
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

// The condition that one of the columns holds the text, case ignored for every letter: one call
// for all of them (Db::addTextFunctions).
static QString matches(std::initializer_list<const char*> columns)
{
    QString call = QStringLiteral("folded_like(:text");
    for (const char* column : columns)
        call += QStringLiteral(", ") + QLatin1String(column);
    return call + QLatin1Char(')');
}

void SearchJob::loadAccounts()
{
    SQLite::Statement q(Db::conn(), QStringLiteral("SELECT Type, ID, Name FROM Accounts WHERE %1 ORDER BY Name COLLATE NOCASE")
                                        .arg(matches({"Name"}))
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

namespace SearchStorage {
// Blocks of finished runs kept for the next run: a search of many hits then writes into pages it
// has written before instead of fresh ones (the first touch of a page is the dear part). Two
// blocks are kept, of at most 64 MB each; the rest is freed.
class Shelf {
public:
    ~Shelf()
    {
        for (const Block& b : m_blocks)
            std::free(b.data);
    }
    struct Block {
        void* data = nullptr;
        size_t bytes = 0;
    };
    static Shelf& instance()
    {
        static Shelf shelf;
        return shelf;
    }
    // The largest block kept, or none.
    Block take()
    {
        QMutexLocker lock(&m_mutex);
        if (m_blocks.empty())
            return {};
        auto largest = std::max_element(m_blocks.begin(), m_blocks.end(),
                                        [](const Block& a, const Block& b) { return a.bytes < b.bytes; });
        const Block b = *largest;
        m_blocks.erase(largest);
        return b;
    }
    void give(Block b)
    {
        if (!b.data)
            return;
        if (b.bytes <= size_t(64) << 20) {
            QMutexLocker lock(&m_mutex);
            if (m_blocks.size() < 2) {
                m_blocks.push_back(b);
                return;
            }
        }
        std::free(b.data);
    }

private:
    QMutex m_mutex;
    std::vector<Block> m_blocks;
};

// A growing array of plain records or bytes. It grows with realloc, which moves a large block
// by remapping it rather than copying, so each page is written once however large the array
// grows (a new page is the dearest part of keeping many rows).
template <class T> class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    ~GrowingArray() { Shelf::instance().give({m_data, m_capacity * sizeof(T)}); }
    void append(const T* items, size_t count)
    {
        if (!m_data) {
            const Shelf::Block kept = Shelf::instance().take();
            m_data = static_cast<T*>(kept.data);
            m_capacity = kept.bytes / sizeof(T);
        }
        if (m_size + count > m_capacity) {
            const size_t capacity = std::max({m_capacity * 2, m_size + count, size_t(4096 / sizeof(T))});
            T* grown = static_cast<T*>(std::realloc(m_data, capacity * sizeof(T)));
            if (!grown)
                throw std::bad_alloc();
            m_data = grown;
            m_capacity = capacity;
        }
        if (count > 0)
            std::memcpy(static_cast<void*>(m_data + m_size), items, count * sizeof(T));
        m_size += count;
    }
    size_t size() const { return m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }

private:
    static_assert(std::is_trivially_copyable_v<T>);
    T* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};
} // namespace SearchStorage

// The transactions one search run found, sorted as shown, with what their records are made of.
// The worker fills it and hands it over; after that only the user-interface thread reads it and
// fills its caches of shown days and memo texts.
struct TransactionHits {
    struct Found {
        qint64 payee, from, to, id;
        qint64 at;                            // its texts in `texts`, one after another
        qint32 dateSize, memoSize, notesSize; // -1: NULL
        qint32 order;                         // as read
    };
    SearchStorage::GrowingArray<char> texts;
    SearchStorage::GrowingArray<Found> rows;
    QHash<qint64, QString> accountNames, personNames, shownDays;
    struct TextsHash {
        size_t operator()(const std::pair<std::string_view, std::string_view>& k) const
        {
            return std::hash<std::string_view>()(k.first) * 31 + std::hash<std::string_view>()(k.second);
        }
    };
    std::unordered_map<std::pair<std::string_view, std::string_view>, QString, TextsHash> memoTexts;

    std::string_view date(const Found& f) const;
    std::string_view memo(const Found& f) const;
    std::string_view notes(const Found& f) const;
    // The list's record of the index'th transaction.
    SearchResultRow record(qint64 index);

private:
    std::string_view span(qint64 at, qint32 size) const;
};

// The day of a stored date as Db::parseStoredDate reads it: the usual "yyyy-MM-dd HH:mm:ss"
// directly, any other form through it.
static QDate storedDay(std::string_view t)
{
    if (t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' && t[16] == ':') {
        int fields[6];
        const int at[] = {0, 5, 8, 11, 14, 17}, length[] = {4, 2, 2, 2, 2, 2};
        bool digits = true;
        for (int f = 0; f < 6 && digits; ++f) {
            fields[f] = 0;
            for (int i = at[f]; i < at[f] + length[f]; ++i) {
                digits = digits && t[size_t(i)] >= '0' && t[size_t(i)] <= '9';
                fields[f] = fields[f] * 10 + (t[size_t(i)] - '0');
            }
        }
        if (digits && QDate::isValid(fields[0], fields[1], fields[2]) && QTime::isValid(fields[3], fields[4], fields[5]))
            return QDate(fields[0], fields[1], fields[2]);
    }
    return Db::parseStoredDate(QString::fromUtf8(t.data(), qsizetype(t.size()))).date();
}

void SearchJob::loadTransactions()
{
    // A date as shown finds its day's rows; it is no amount ("7/16/2024" is not 7).
    const bool byDay = searchedDay.isValid();
    const double v = byDay ? 0.0 : ValueText::readNumber(searchText);
    const bool byAmount = v != 0.0;
    QString sql = QStringLiteral("SELECT Payee, AccountFrom, AccountTo, Amount, DateCreated, Memo, ExtraNotes, ID "
                                 "FROM Transactions WHERE (%1 ")
                      .arg(matches({"Memo", "ExtraNotes", "DateCreated", "PaymentMethod"}));
    if (byDay)
        sql += QStringLiteral("OR substr(DateCreated, 1, 10) = :day ");
    if (byAmount)
        sql += QStringLiteral("OR Amount = :amount OR Amount = :negamount ");
    sql += QLatin1Char(')');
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
    // the whole scan) and put in date order here; rows of one date keep the order read. A
    // search may find most of the file, so what it keeps of a row is small: its numbers, and
    // where its date (as stored), memo and notes lie in `texts`. The records' strings are made
    // as the rows go into the list (TransactionHits::record).
    auto hits = std::make_shared<TransactionHits>();
    using Found = TransactionHits::Found;
    auto keep = [&texts = hits->texts](const SQLite::Column& c) -> qint32 {
        if (c.isNull())
            return -1;
        const int n = c.getBytes();
        texts.append(static_cast<const char*>(c.getBlob()), size_t(n));
        return n;
    };
    while (!m_stop && q.executeStep()) {
        Found f{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getInt64(),
                q.getColumn(7).getInt64(), qint64(hits->texts.size()), 0, 0, 0, qint32(hits->rows.size())};
        f.dateSize = keep(q.getColumn(4));
        f.memoSize = keep(q.getColumn(5));
        f.notesSize = keep(q.getColumn(6));
        hits->rows.append(&f, 1);
    }
    q.reset();
    if (m_stop || hits->rows.size() == 0)
        return;
    const auto shownBefore = [&hits = *hits](const Found& a, const Found& b) {
        const bool aNull = a.dateSize < 0, bNull = b.dateSize < 0;
        if (aNull != bNull)
            return aNull;
        const int c = hits.date(a).compare(hits.date(b));
        return c != 0 ? c < 0 : a.order < b.order;
    };
    // Rows entered day after day are read in date order already.
    if (!std::is_sorted(hits->rows.begin(), hits->rows.end(), shownBefore))
        std::sort(hits->rows.begin(), hits->rows.end(), shownBefore);
    // Names are read here, once each: the user-interface thread never waits for the file.
    for (const Found& f : hits->rows) {
        if (m_stop)
            return;
        for (const qint64 id : {f.from, f.to})
            if (!hits->accountNames.contains(id))
                hits->accountNames.insert(id, Globals::accountNameOf(id));
        if (f.payee > 0 && !hits->personNames.contains(f.payee))
            hits->personNames.insert(f.payee, Globals::personNameOf(f.payee));
    }
    addHeaderRow(QStringLiteral("Transactions"));
    SearchResultRow all;
    all.itemType = QStringLiteral("TypeTransaction");
    all.hitCount = qint64(hits->rows.size());
    all.hits = std::move(hits); // from here on only the list's side reads and extends it
    append(std::move(all), false);
}

// ---- TransactionHits -------------------------------------------------------------------------

std::string_view TransactionHits::span(qint64 at, qint32 size) const
{
    return std::string_view(texts.data() + at, size_t(std::max<qint32>(0, size)));
}

std::string_view TransactionHits::date(const Found& f) const { return span(f.at, f.dateSize); }

std::string_view TransactionHits::memo(const Found& f) const
{
    return span(f.at + std::max<qint32>(0, f.dateSize), f.memoSize);
}

std::string_view TransactionHits::notes(const Found& f) const
{
    return span(f.at + std::max<qint32>(0, f.dateSize) + std::max<qint32>(0, f.memoSize), f.notesSize);
}

SearchResultRow TransactionHits::record(qint64 index)
{
    const Found& f = rows.data()[index];
    // A day is shown once, and a memo that repeats is one string shared by its rows.
    const qint64 dayNumber = storedDay(date(f)).toJulianDay();
    auto day = shownDays.constFind(dayNumber);
    if (day == shownDays.constEnd())
        day = shownDays.insert(dayNumber, ValueText::formatDate(QDate::fromJulianDay(dayNumber)));
    const std::string_view m = memo(f), n = notes(f);
    auto memoIt = memoTexts.find({m, n});
    if (memoIt == memoTexts.end()) {
        const QString mt = QString::fromUtf8(m.data(), qsizetype(m.size()));
        const QString nt = QString::fromUtf8(n.data(), qsizetype(n.size()));
        memoIt = memoTexts
                     .emplace(std::pair{m, n}, !mt.isEmpty() && !nt.isEmpty() ? mt + QStringLiteral(". ") + nt
                                                                              : (mt.isEmpty() ? nt : mt))
                     .first;
    }
    const QString from = accountNames.value(f.from), to = accountNames.value(f.to);
    const QString payee = f.payee > 0 ? personNames.value(f.payee) : QString();
    QString summary;
    summary.reserve(day->size() + from.size() + to.size() + 6 + (f.payee > 0 ? payee.size() + 3 : 0));
    summary.append(*day).append(QLatin1String(" - ")).append(from).append(QLatin1String(" > ")).append(to);
    if (f.payee > 0)
        summary.append(QLatin1String(" (")).append(payee).append(QLatin1Char(')'));
    SearchResultRow row;
    row.itemType = QStringLiteral("TypeTransaction");
    row.itemID = f.id;
    row.associatedAccountID = f.from;
    row.columns = QStringList{std::move(summary), memoIt->second};
    return row;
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
        conditions.append(matches({"FirstName", "LastName", "Company", "Address1", "Address2", "City", "Country", "Email",
                                   "Mobile", "Notes", "Phone1", "Phone2", "State", "Title", "Zip"}));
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
            std::shared_ptr<TransactionHits> hits;
            qint64 hit = 0;
            {
                QMutexLocker lock(&worker->mutex);
                if (pending.empty())
                    return;
                if (pending.front().hits) {
                    hits = pending.front().hits;
                    hit = pending.front().firstHit;
                } else {
                    row = pending.front();
                }
            }
            if (hits)
                row = hits->record(hit);
            row.addToList(list);
            {
                QMutexLocker lock(&worker->mutex);
                SearchResultRow& front = pending.front();
                if (front.hits && --front.hitCount > 0)
                    ++front.firstHit;
                else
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
