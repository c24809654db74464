/*
 * Lets a read refused by another program's lock run again by itself. readOrWait probes the file,
 * runs the read and, if either is refused, passes the retry to readAgainWhenFree, which stores it
 * in g_kept, shows the notice and starts one shared timer. Each tick runs check(), which probes
 * again and, once the file is free, hides the notices and runs the stored retries. The lists have
 * no lock, so code touching them must stay on the user-interface thread.
 */
#include "platform/BusyFile.h"

#include "platform/Db.h"
#include "platform/DbFileState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <sqlite3.h>
#include <vector>

namespace BusyFile {

int checkIntervalMs = 250;

namespace {
struct Kept {
    QPointer<QWidget> where;
    // Only the pointer is kept, so the text must outlive the entry, as a string literal does.
    const char* what;
    std::function<void()> again;
};
std::vector<Kept> g_kept; // user-interface thread only
QPointer<QTimer> g_timer;

struct Place {
    QPointer<QWidget> where, place;
};
std::vector<Place> g_places; // showNoticeIn; user-interface thread only

// Where the notice for `where` shows: over itself unless showNoticeIn named another place.
QWidget* noticePlace(const QWidget* where)
{
    std::erase_if(g_places, [](const Place& p) { return !p.where || !p.place; });
    for (const Place& p : g_places)
        if (p.where == where)
            return p.place;
    return const_cast<QWidget*>(where);
}

// Keeps the notice over the whole of its view as the view changes size.
class NoticeLabel : public QLabel {
public:
    explicit NoticeLabel(QWidget* where) : QLabel(noticeText(), where)
    {
        setObjectName(QStringLiteral("busyNotice"));
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setAutoFillBackground(true);
        setMargin(6);
        where->installEventFilter(this);
        fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            fit();
        // False lets the resize go on to the view itself.
        return false;
    }
    // Covers the view; a view of one line (the totals bar) gets the first sentence alone.
    void fit()
    {
        const QRect area = parentWidget()->rect();
        setGeometry(area);
        // With a font height of 16 and the margin of 6, a view under 3 * 16 + 2 * 6 = 60 pixels
        // counts as one line.
        const bool oneLine = area.height() < 3 * fontMetrics().height() + 2 * margin();
        setText(oneLine ? noticeText().section(QLatin1Char('.'), 0, 0) + QLatin1Char('.') : noticeText());
    }
};

NoticeLabel* noticeOf(const QWidget* where)
{
    // Direct children only, so a notice over a view nested inside `where` is not taken for its
    // own.
    return where ? where->findChild<NoticeLabel*>(QStringLiteral("busyNotice"), Qt::FindDirectChildrenOnly) : nullptr;
}

void showNotice(QWidget* where)
{
    QWidget* place = noticePlace(where);
    NoticeLabel* notice = noticeOf(place);
    if (!notice)
        notice = new NoticeLabel(place);
    notice->fit();
    notice->raise();
    notice->show();
}

// The notice over `where`'s place goes once nothing that shows there waits.
void hideNoticeUnlessWaiting(QWidget* where)
{
    if (!where)
        return;
    // Places are compared, not views: two views sharing a place keep its notice up until neither
    // has an entry in g_kept.
    QWidget* place = noticePlace(where);
    for (const Kept& k : g_kept)
        if (k.where && noticePlace(k.where) == place)
            return;
    if (NoticeLabel* notice = noticeOf(place))
        notice->hide();
}

void dropGone()
{
    std::erase_if(g_kept, [](const Kept& k) { return !k.where; });
}

} // namespace

// A read of the file now: true unless another program's lock refuses it. Any other failure
// counts as free; the view's own read then says what it is.
bool fileIsFree()
{
    // With no file open nothing can refuse, so check() lets the kept reads go.
    if (!Db::isOpen())
        return true;
    try {
        SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM sqlite_master");
        q.executeStep();
    } catch (const SQLite::Exception& e) {
        return !isBusyCode(e.getErrorCode());
    }
    return true;
}

namespace {
void check()
{
    dropGone();
    if (g_kept.empty()) {
        if (g_timer)
            g_timer->stop();
        return;
    }
    if (!fileIsFree())
        return;
    // The list is emptied first because a retry may add to g_kept while the loop below runs; the
    // timer stops before the retries so that such an addition can start it again.
    std::vector<Kept> due;
    due.swap(g_kept);
    if (g_timer)
        g_timer->stop();
    for (const Kept& k : due)
        hideNoticeUnlessWaiting(k.where);
    // A read refused again keeps itself again (and shows its notice again).
    for (Kept& k : due)
        if (k.where && k.again)
            k.again();
}
} // namespace

bool isBusyCode(int code)
{
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5,
    // SQLITE_BUSY. Negative codes are ruled out separately, as -251 would give 5 too.
    const int primary = code & 0xff;
    return code > 0 && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

QString noticeText()
{
    return QStringLiteral("The company file is busy: another program is using it. This is read again as soon as "
                          "the file is free.");
}

void readAgainWhenFree(QWidget* where, const char* what, std::function<void()> again)
{
    if (!where)
        return;
    dropGone();
    std::erase_if(g_kept, [&](const Kept& k) { return k.where == where && qstrcmp(k.what, what) == 0; });
    g_kept.push_back(Kept{QPointer<QWidget>(where), what, std::move(again)});
    showNotice(where);
    if (!g_timer && QCoreApplication::instance()) {
        // The application owns the timer; g_timer turns null when it is destroyed.
        g_timer = new QTimer(QCoreApplication::instance());
        QObject::connect(g_timer, &QTimer::timeout, [] { check(); });
    }
    if (g_timer) {
        g_timer->setInterval(checkIntervalMs);
        if (!g_timer->isActive())
            g_timer->start();
    }
}

void forget(QWidget* where, const char* what)
{
    // The entry goes before the notice is looked at, or it would itself keep the notice up.
    std::erase_if(g_kept, [&](const Kept& k) { return !k.where || (k.where == where && qstrcmp(k.what, what) == 0); });
    hideNoticeUnlessWaiting(where);
}

bool readOrWait(QWidget* where, const char* what, const std::function<void()>& read, std::function<void()> again)
{
    if (!fileIsFree()) {
        readAgainWhenFree(where, what, std::move(again));
        return false;
    }
    forget(where, what);
    // A read may swallow the exception of a refused statement and return normally; a changed count
    // still shows the refusal.
    const quint64 refusedBefore = Db::busyRefusals();
    bool refused = false;
    try {
        read();
    } catch (const SQLite::Exception& e) {
        if (!isBusyCode(e.getErrorCode()))
            throw;
        refused = true;
    }
    if (refused || Db::busyRefusals() != refusedBefore) {
        readAgainWhenFree(where, what, std::move(again));
        return false;
    }
    return true;
}

void showNoticeIn(QWidget* where, QWidget* place)
{
    if (!where)
        return;
    // The old entry always goes, so passing null or `where` itself as the place puts the notice
    // back over `where`.
    std::erase_if(g_places, [where](const Place& p) { return !p.where || !p.place || p.where == where; });
    if (place && place != where)
        g_places.push_back(Place{QPointer<QWidget>(where), QPointer<QWidget>(place)});
}

void reportRefusedRead() { Db::reportError(SQLITE_BUSY, QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY))); }

bool waitToSave()
{
    if (Db::waitUntilFree(fileIsFree))
        return true;
    Db::reportError(SQLITE_BUSY_TIMEOUT, QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)));
    return false;
}

bool isWaiting(const QWidget* where)
{
    for (const Kept& k : g_kept)
        if (k.where == where)
            return true;
    return false;
}

} // namespace BusyFile
