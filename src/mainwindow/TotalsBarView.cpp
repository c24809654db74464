#include "mainwindow/TotalsBarView.h"
#include "platform/BusyFile.h"

#include "app/App.h"
#include "model/AccountInfo.h"
#include "model/Formatters.h"
#include "model/Localization.h"
#include "model/StoredDates.h"
#include "model/ValueText.h"
#include "platform/CalendarDay.h"
#include "platform/ConnectionLocks.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/Prompter.h"
#include "register/RegisterView.h"
#include "register/AccountRegisterWindow.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <SQLiteCpp/SQLiteCpp.h>

// ---- TotalsBarJob ----------------------------------------------------------------------

namespace {
QMutex g_workersMutex;
QSet<TotalsBarJob*> g_workers;
} // namespace

TotalsBarJob::TotalsBarJob(QObject* parent)
    : WorkerThread(parent), slotKinds(kSlots, 0), slotFigures(kSlots)
{
    QMutexLocker lock(&g_workersMutex);
    g_workers.insert(this);
}

TotalsBarJob::~TotalsBarJob()
{
    {
        QMutexLocker lock(&g_workersMutex);
        g_workers.remove(this);
    }
    release();
}

bool TotalsBarJob::waitForAll(int msecs)
{
    QList<TotalsBarJob*> workers;
    {
        QMutexLocker lock(&g_workersMutex);
        workers = g_workers.values();
    }
    // Workers are deleted only on this (the user-interface) thread, so none goes away here.
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    bool allDone = true;
    const ConnectionLocks::WindowWaitsForWorkers waiting;
    for (TotalsBarJob* w : workers)
        allDone = w->wait(deadline) && allDone;
    return allDone;
}

void TotalsBarJob::work()
{
    const quint64 refusedBefore = Db::busyRefusals();
    refusedByLock = false;
    struct NoteRefusal {
        TotalsBarJob* job;
        quint64 before;
        ~NoteRefusal() { job->refusedByLock = Db::busyRefusals() != before; }
    } noteRefusal{this, refusedBefore};
    try {
        AccountInfo account(totalsAccountID);
        // One more slot than the bar shows, so widening by one slot shows a figure at once;
        // never beyond the slots the bar holds.
        const qint64 last = qMin<qint64>(visibleSlotCount, kSlots - 1);
        leftOutCount = 0;
        for (qint64 i = 0; i <= last; ++i) {
            if (stopRequested())
                return; // abandoned: nobody reads these figures
            // Another program's lock refused a read: the figures are computed again once the
            // file is free, and the bar says so now, not after every slot has been refused in
            // turn (each after its wait for the lock).
            if (Db::busyRefusals() != refusedBefore)
                return;
            // Every figure leaves out the same rows (a date that does not read is in no period).
            qint64 leftOut = 0;
            slotFigures[i] =
                account.calculateBalance(slotKinds.value(i), QDateTime(), QDateTime(), QDateTime(), true,
                                           QString(), -1, &leftOut);
            leftOutCount = qMax(leftOutCount, leftOut);
        }
    } catch (const std::exception&) {
        // A failed computation still ends: the figures it could not compute stay empty, so
        // the bar leaves its loading look instead of waiting for good.
    }
}

// ---- TotalsBarTimer --------------------------------------------------------------------

TotalsBarTimer::TotalsBarTimer(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &TotalsBarTimer::onTimeout);
}

void TotalsBarTimer::onTimeout()
{
    if (!App().hasOpenedMainWindow) {
        stop();
        return;
    }
    // A stopped timer is done (handed over, or the main window closed); a late notice of its
    // worker changes nothing.
    if (!isActive() || !job || !totalsView || !job->hasFinished.load(std::memory_order_acquire))
        return;
    job->hasFinished.store(false);
    if (job->totalsAccountID != totalsView->totalsAccountID) {
        // The bar moved on to another account while these figures were computed: they are not
        // its figures. The bar keeps its loading look until its own account's figures come.
        stop();
        return;
    }
    if (job->refusedByLock) {
        // Another program holds the file: the bar keeps its figures, says so, and computes
        // them again once the file is free.
        stop();
        if (totalsView->progressWheel)
            totalsView->progressWheel->hide();
        QPointer<TotalsBarView> view = totalsView;
        BusyFile::readAgainWhenFree(view, "totals", [view] {
            if (view)
                view->loadTotals(true);
        });
        return;
    }
    totalsView->isLoading = false;
    for (int i = 0; i < TotalsBarView::kSlots; ++i)
        totalsView->slotFigures[i] = job->slotFigures.value(i);
    totalsView->leftOutCount = job->leftOutCount;
    totalsView->update();
    if (totalsView->progressWheel)
        totalsView->progressWheel->hide();
    // The figures are in; later ticks would find nothing to do.
    stop();
}

// ---- TotalsBarView -------------------------------------------------------------------------

TotalsBarView::TotalsBarView(QWidget* parent)
    : QWidget(parent), slotKinds(kSlots, 0), slotFigures(kSlots)
{
    setObjectName(QStringLiteral("totalsBar"));
    kindDescriptions = kindCaptions();
    // Every period figure is counted from today: at midnight the bar computes them again
    // (Today, This Month, ... of the new day), as a save would.
    CalendarDay::onChange(this, [this] {
        if (totalsAccountID != 0)
            loadTotals(true);
    });
}

TotalsBarView::~TotalsBarView()
{
    if (loadTimer)
        loadTimer->stop();
    // The bar goes with its window, before the company file may be closed: every worker still
    // reading it is asked to stop and waited for.
    if (totalsJob)
        totalsJob->requestStop();
    TotalsBarJob::waitForAll();
}

QStringList TotalsBarView::kindCaptions()
{
    static const char* const captions[kKinds] = {
        "Balance",           "Filtered Balance",       "All Time High",
        "All Time Low",      "Today",                  "This Week",
        "This Week to Date", "This Month",             "This Month to Date",
        "This Fiscal Quarter", "This Fiscal Quarter to Date", "This Fiscal Year",
        "This Fiscal Year to Date", "This Calendar Year", "This Calendar Year to Date",
        "Yesterday",         "Last Week",              "Last Month",
        "Last Fiscal Quarter", "Last Fiscal Year",     "Last Calendar Year"};
    QStringList list;
    for (const char* c : captions)
        list << Localization::localText(QString::fromLatin1(c));
    return list;
}

qint64 TotalsBarView::slotsVisibleForWidth(qint64 width)
{
    if (width < 80)
        return 0;
    return qMin<qint64>((width - 80) / kSlotWidth + 1, kSlots);
}

QString TotalsBarView::totalsFieldsText(const QVector<qint64>& kinds)
{
    // Written with a point whatever the user's locale, so the commas stay field separators.
    QString text;
    for (int i = 0; i < kKinds; ++i)
        text += QString::number(static_cast<double>(kinds.value(i)), 'f', 2) + QLatin1Char(',');
    return text;
}

QVector<qint64> TotalsBarView::parseTotalsFields(const QString& text)
{
    QVector<qint64> kinds(kSlots, 0);
    const QStringList fields = text.split(QLatin1Char(','));
    const QLocale c = QLocale::c();
    for (int k = 0; k < fields.size() && k < kSlots; ++k) {
        const QString field = fields.at(k).trimmed();
        if (field.isEmpty())
            continue;
        bool ok = false;
        double value = c.toDouble(field, &ok);
        if (!ok && field.startsWith(QLatin1Char('.')))
            value = c.toDouble(QLatin1Char('0') + field, &ok);
        if (!ok && field.startsWith(QLatin1String("-.")))
            value = c.toDouble(QLatin1String("-0") + field.mid(1), &ok);
        if (ok && value > -1e15 && value < 1e15)
            kinds[k] = static_cast<qint64>(value); // cut toward zero
    }
    return kinds;
}

void TotalsBarView::onOpen()
{
    kindDescriptions = kindCaptions();
    if (Open)
        Open();
}

void TotalsBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        onOpen();
    }
}

void TotalsBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The figures shown stay while the slots that came into view are computed with them; a
    // computation under way for fewer slots gives way to this one.
    const qint64 n = visibleSlots();
    if (totalsAccountID != 0 && hasUpdated && n > totalsLoaded) {
        startLoadJob(n);
        totalsLoaded = n;
    }
}

void TotalsBarView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    drawAll(g);
}

void TotalsBarView::drawAll(QPainter& g)
{
    if (!hasUpdated) {
        loadTotals(false);
        hasUpdated = true;
    }
    drawFigures(g);
}

void TotalsBarView::drawFigures(QPainter& g)
{
    const int w = width();
    const int h = height();
    g.fillRect(0, 0, w, h, QColor(241, 240, 242));
    g.setPen(QColor(184, 184, 184));
    g.drawLine(0, 0, w, 0);
    g.drawLine(0, 0, 0, h);
    if (totalsAccountID == 0 || isLoading)
        return;
    // Text sizes are the design's pixel sizes, so the caption fits above its baseline at 10 and
    // the figure's descent stays inside the 24-pixel strip.
    QFont captionFont = font();
    captionFont.setPixelSize(9);
    QFont figureFont = font();
    figureFont.setPixelSize(11);
    const QFont& noteFont = captionFont;
    // The figure line and the caption line each end where their widest text of a slot ends
    // (a long figure may run into the next slot).
    const QFontMetrics captionMetrics(captionFont), figureMetrics(figureFont);
    int figureLineEnd = 0, captionLineEnd = 0;
    for (int i = 0; i < kSlots; ++i) {
        const int x = kSlotWidth * i;
        if (w < x + 80)
            break;
        if (w >= x + 230 && i + 1 < kSlots) {
            g.setPen(QColor(184, 184, 184));
            g.drawLine(x + 149, 0, x + 149, h);
        }
        const qint64 kind = slotKinds.value(i);
        // A stored code outside 0..20 has no caption; its figure is still shown.
        const QString caption =
            (kind >= 0 && kind < kindDescriptions.size()) ? kindDescriptions.at(kind) : QString();
        const QString figure = slotFigures.value(i);
        g.setFont(captionFont);
        g.setPen(QColor(100, 100, 100));
        g.drawText(x + 4, 10, caption);
        g.setFont(figureFont);
        g.setPen(Qt::black);
        g.drawText(x + 4, 21, figure);
        if (!caption.isEmpty())
            captionLineEnd = qMax(captionLineEnd, x + 4 + captionMetrics.horizontalAdvance(caption));
        if (!figure.isEmpty())
            figureLineEnd = qMax(figureLineEnd, x + 4 + figureMetrics.horizontalAdvance(figure));
    }
    // Rows left out of the figures are named after the last figure, never over one: on the
    // figure line or the caption line, whichever has room, whole or in its short form, and
    // the whole line is the bar's tooltip.
    const NotePlace place = placeNote(leftOutText(), StoredDates::leftOutShortNote(leftOutCount),
                                      ValueText::formatCount(leftOutCount), QFontMetrics(noteFont), w, figureLineEnd,
                                      captionLineEnd);
    if (!place.text.isEmpty()) {
        g.setFont(noteFont);
        g.setPen(QColor(150, 0, 0));
        g.drawText(place.x, place.baseline, place.text);
    }
}

TotalsBarView::NotePlace TotalsBarView::placeNote(const QString& note, const QString& shortNote,
                                                  const QString& count, const QFontMetrics& metrics, int width,
                                                  int figureLineEnd, int captionLineEnd)
{
    NotePlace place;
    if (note.isEmpty())
        return place;
    constexpr int gap = 10, margin = 4;
    struct Line {
        int baseline;
        int room;
    };
    const Line figureLine{21, width - margin - (figureLineEnd > 0 ? figureLineEnd + gap : margin)};
    const Line captionLine{10, width - margin - (captionLineEnd > 0 ? captionLineEnd + gap : margin)};
    const auto put = [&](const Line& line, const QString& text) {
        place.text = text;
        place.baseline = line.baseline;
        // At the right end, as the bar's own remark.
        place.x = width - margin - metrics.horizontalAdvance(text);
    };
    for (const QString& text : {note, shortNote}) {
        for (const Line& line : {figureLine, captionLine}) {
            if (metrics.horizontalAdvance(text) <= line.room) {
                put(line, text);
                return place;
            }
        }
    }
    // Not even the short form fits: as much of it as the roomier line holds, the number whole.
    const Line& roomier = figureLine.room >= captionLine.room ? figureLine : captionLine;
    const QString cut = Formatters::textThatFits(metrics, roomier.room, shortNote);
    if (cut.startsWith(count + QLatin1Char(' ')) && metrics.horizontalAdvance(cut) <= roomier.room)
        put(roomier, cut);
    return place;
}

QString TotalsBarView::leftOutText() const
{
    return totalsAccountID == 0 || isLoading ? QString() : StoredDates::leftOutNote(leftOutCount);
}

bool TotalsBarView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString note = leftOutText();
        if (note.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), note, this);
        return true;
    }
    return QWidget::event(event);
}

void TotalsBarView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (totalsAccountID != 0)
        showKindMenuAt(qRound(event->position().x()), event->globalPosition().toPoint());
}

void TotalsBarView::showKindMenuAt(qint64 x, const QPoint& globalPos)
{
    if (x < 0)
        return;
    const qint64 slot = x / kSlotWidth;
    if (slot >= kSlots)
        return; // beyond the slots the bar holds
    QStringList items;
    for (int code = 0; code < kindDescriptions.size(); ++code)
        items << kindDescriptions.at(code);
    const qint64 current = slotKinds.value(slot);
    const int chosen = prompter().popupMenu(items, globalPos, (current >= 0 && current < items.size()) ? int(current) : -1);
    if (chosen < 0 || chosen >= items.size())
        return;
    slotKinds[slot] = chosen;
    loadTotals(true);
    update();
    saveKindsToAccount();
}

void TotalsBarView::loadTotals(bool force)
{
    if (!isLoading) {
        isLoading = true;
        update();
    }
    const qint64 n = visibleSlots();
    if (totalsLoaded < n || force) {
        startLoadJob(n);
        totalsLoaded = n;
    }
}

void TotalsBarView::clearFigures()
{
    for (QString& s : slotFigures)
        s.clear();
    leftOutCount = 0;
    totalsAccountID = 0;
    update();
}

bool TotalsBarView::saveKindsToAccount()
{
    const QString text = totalsFieldsText(slotKinds);
    const qint64 account = totalsAccountID;
    return Db::runWrite([&] {
        SQLite::Statement st(Db::conn(), "UPDATE Accounts SET TotalsFields = ? WHERE ID = ?");
        Db::bindText(st, 1, text);
        st.bind(2, static_cast<int64_t>(account));
        st.exec();
    });
}

void TotalsBarView::loadKindsFromAccount()
{
    QString text;
    try {
        SQLite::Statement q(Db::conn(), "SELECT TotalsFields FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(totalsAccountID));
        if (q.executeStep())
            text = Db::readText(q.getColumn(0));
    } catch (const std::exception&) {
        text.clear();
    }
    slotKinds = parseTotalsFields(text);
}

void TotalsBarView::startLoadJob(qint64 slotCount)
{
    // While the main window is not open (a company file is being set up) nothing is computed;
    // the bar keeps its loading look until its next computation.
    if (!App().hasOpenedMainWindow)
        return;
    if (totalsJob && totalsJob->isBusy()) {
        // Let go of it: it runs out (asked to stop early) and frees itself.
        TotalsBarJob* old = totalsJob.data();
        old->setParent(nullptr);
        WorkerThread::abandon(old);
        totalsJob = nullptr;
    }
    if (!totalsJob)
        totalsJob = new TotalsBarJob(this);
    totalsJob->visibleSlotCount = slotCount;
    totalsJob->totalsAccountID = totalsAccountID;
    totalsJob->slotKinds = slotKinds;
    totalsJob->slotKinds.resize(kSlots);
    totalsJob->slotFigures = QStringList();
    for (int i = 0; i < kSlots; ++i)
        totalsJob->slotFigures << QString();
    totalsJob->hasFinished.store(false);

    if (loadTimer) {
        // The replaced timer hands nothing over any more, also when its worker's notice
        // arrives before the timer is deleted.
        loadTimer->stop();
        loadTimer->job = nullptr;
        loadTimer->deleteLater();
    }
    loadTimer = new TotalsBarTimer(this);
    loadTimer->job = totalsJob;
    loadTimer->totalsView = this;
    loadTimer->setInterval(500);
    loadTimer->setSingleShot(false);
    totalsJob->notifyReadyTo(loadTimer.data(), &TotalsBarTimer::onTimeout);
    loadTimer->start();

    totalsJob->start(QThread::LowestPriority);
}

void TotalsBarView::attachToRegister(RegisterView* list)
{
    if (!list)
        return;
    connect(list, &RegisterView::loadStarted, this, [this](qint64 accountID) {
        totalsAccountID = accountID;
        loadKindsFromAccount();
    });
    connect(list, &RegisterView::balancesShown, this, [this] { loadTotals(true); });
    connect(list, &RegisterView::noAccountShown, this, [this] { clearFigures(); });
}

void registerTotalsBar()
{
    AccountRegisterWindow::makeTotalsBar = [](RegisterView* list, QWidget* parent) -> QWidget* {
        auto* bar = new TotalsBarView(parent);
        bar->attachToRegister(list);
        return bar;
    };
}
