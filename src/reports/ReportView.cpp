/*
 * Shows a report as a scrollable picture and prints it, with the reading and drawing done on
 * worker threads. redraw starts a ReportJob and a timer polls it until onPollTimeout can take the
 * picture; printReport runs a second, separate job that endPrint winds up. A job's inputs, the
 * picture width or the printer, must be set before it starts, and its results pass between the
 * threads under its mutex. The view's own fields are used on the window's thread.
 */
#include "reports/ReportView.h"

#include "app/App.h"
#include "model/Localization.h"
#include "platform/Beeper.h"
#include "platform/CalendarDay.h"
#include "platform/BusyFile.h"
#include "platform/Prompter.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <utility>

namespace {

// The permissions the process's file-creation mask takes away (read from the system, as
// setting the mask to read it would change it for every thread).
QFileDevice::Permissions ownerMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // 022 stands when the status can't be opened or has no Umask line. The value is octal: 0027
    // takes away group write and both read and write for others.
    uint mask = 022;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                mask = line.mid(6).trimmed().toUInt(nullptr, 8);
    }
    QFileDevice::Permissions taken;
    if (mask & 0040) taken |= QFileDevice::ReadGroup;
    if (mask & 0020) taken |= QFileDevice::WriteGroup;
    if (mask & 0004) taken |= QFileDevice::ReadOther;
    if (mask & 0002) taken |= QFileDevice::WriteOther;
    return taken;
}

// Paper drawn at 72 units per inch, whatever the printer's resolution, so every size of the
// report keeps its proportions on the page.
class PrinterGraphics : public Reports::PainterGraphics {
public:
    PrinterGraphics(QPainter& painter, QPrinter& printer, int width, int height, double pageHeight, double pageTop)
        : PainterGraphics(painter, width, height), m_printer(printer), m_pageHeight(pageHeight), m_pageTop(pageTop)
    {
    }
    bool nextPage() override
    {
        // Counted before the new page is begun, so the progress shows the page now being drawn.
        // The count starts at 1 because the first page needs no newPage.
        ++pages;
        if (progress)
            progress->store(pages);
        return m_printer.newPage();
    }
    bool hasPageSetup() const override { return true; }
    double pageHeight() const override { return m_pageHeight; }
    double pageTop() const override { return m_pageTop; }
    int pages = 1;
    std::atomic<int>* progress = nullptr;

private:
    QPrinter& m_printer;
    double m_pageHeight;
    double m_pageTop;
};

} // namespace

// ---- ReportJob --------------------------------------------------------------------------

ReportJob::ReportJob(const Reports::Options& options, quint64 generation, QObject* parent)
    : WorkerThread(parent), m_options(options)
{
    Generation = generation;
}

QImage ReportJob::takePicture()
{
    // The picture is moved out, not copied, so a second call gets a null image.
    QMutexLocker lock(&m_mutex);
    return std::move(m_picture);
}

Reports::DrawResult ReportJob::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

QString ReportJob::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

bool ReportJob::wasRefusedByLock() const
{
    QMutexLocker lock(&m_mutex);
    return m_refusedByLock;
}

namespace {
// Pictures are handed in from the window's thread and taken by the workers, hence a lock of its
// own, apart from the mutex each job has.
QMutex g_spareMutex;
QImage g_sparePicture; // guarded by g_spareMutex
} // namespace

void ReportJob::recyclePicture(QImage&& picture)
{
    // A picture still shared elsewhere would be copied before it is drawn on: not worth keeping.
    if (picture.isNull() || !picture.isDetached() || picture.height() != PictureHeight)
        return;
    // There is one spare, and a newer picture replaces it. pictureOfWidth compares width and
    // format but not height, so the height test above is what keeps a picture of another height
    // out.
    QMutexLocker lock(&g_spareMutex);
    g_sparePicture = std::move(picture);
}

// A picture to draw on: the one kept when it has the width, else a new one.
static QImage pictureOfWidth(int width)
{
    {
        QMutexLocker lock(&g_spareMutex);
        // A spare of another width stays where it is for a later job. Neither kind of picture
        // comes blank: a kept one still holds the old report and a new one is uninitialised.
        if (g_sparePicture.width() == width && g_sparePicture.format() == QImage::Format_RGB16) {
            QImage kept = std::move(g_sparePicture);
            g_sparePicture = QImage();
            return kept;
        }
    }
    return QImage(width, ReportJob::PictureHeight, QImage::Format_RGB16);
}

// Runs on the worker thread: reads the data, then prints when a printer was set, else paints a
// picture. Exceptions are caught here because one that escaped a thread's run would end the whole
// program.
void ReportJob::work()
{
    try {
        const Reports::Data data = Reports::load(m_options, stopTest());
        // Tested before any error is looked at, so a stopped job leaves no error text. A stopped
        // print is marked as cancelled for endPrint to tell it from a completed one.
        if (data.cancelled || stopRequested()) {
            QMutexLocker lock(&m_mutex);
            m_printCancelled = printer != nullptr;
            return;
        }
        if (printer) {
            if (data.error.isEmpty())
                drawOnPrinter(data);
            QMutexLocker lock(&m_mutex);
            m_error = data.error;
            return;
        }
        // A busy file ends the job before a picture exists, which lets the view keep the one it
        // shows. Other read errors still go on to the drawing, with their text stored beside the
        // picture.
        if (BusyFile::isBusyCode(data.errorCode)) {
            QMutexLocker lock(&m_mutex);
            m_error = data.error;
            m_refusedByLock = true;
            return;
        }
        // A width of 0 would give a null image, on which no painter can begin.
        QImage picture = pictureOfWidth(std::max(1, pictureWidth));
        Reports::DrawResult r;
        {
            // The inner block ends the painter before the picture is moved away; a painter must
            // not outlive its hold on the image it draws on.
            QPainter painter(&picture);
            Reports::PainterGraphics g(painter, picture.width(), picture.height());
            r = Reports::drawReport(m_options, data, g, true, stopTest());
        }
        QMutexLocker lock(&m_mutex);
        m_picture = std::move(picture);
        m_result = r;
        m_error = data.error;
    } catch (const std::exception& e) {
        QMutexLocker lock(&m_mutex);
        m_error = QString::fromUtf8(e.what());
    } catch (...) {
        QMutexLocker lock(&m_mutex);
        m_error = QStringLiteral("unknown error");
    }
}

bool ReportJob::printCancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_printCancelled;
}

void ReportJob::drawOnPrinter(const Reports::Data& data)
{
    // A print to a file is written to a temporary file beside it and renamed over it once
    // complete: a print cut short leaves no file, and a file that was there stays as it was.
    const QString target = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    // Stays empty for a real printer, or a PDF without a file name; settle then has nothing to
    // rename or remove.
    QString partial;
    if (!target.isEmpty()) {
        const QFileInfo info(target);
        QDir().mkpath(info.absolutePath());
        QTemporaryFile file(info.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
        // The QTemporaryFile object dies at the end of this block, but its file must last until
        // settle renames or removes it.
        file.setAutoRemove(false);
        // The mode every other file the program writes gets (a temporary file is private).
        const QFileDevice::Permissions ordinary = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ReadOther | QFileDevice::WriteOther;
        // Read and write for all, less the mask: with a mask of 022 the file gets 0644.
        if (!file.open() || !file.setPermissions(ordinary & ~ownerMask())) {
            if (file.isOpen())
                file.remove(); // no half-made file is left beside the target
            QMutexLocker lock(&m_mutex);
            m_error = Localization::localText(QStringLiteral("The printer could not be opened.")) +
                      QLatin1Char(' ') + file.errorString();
            return;
        }
        partial = file.fileName();
        file.close();
        printer->setOutputFileName(partial);
    }
    // Must run on the ways out once the temporary file is in use, and after the painter has ended.
    // It returns the text of a failed rename, and an empty string otherwise.
    auto settle = [&](bool keep) {
        if (partial.isEmpty())
            return QString();
        // The printer belongs to the application and serves later prints, so it must not go on
        // naming the temporary file.
        printer->setOutputFileName(target);
        if (keep) {
            std::error_code failed;
            // Replaces a file already there, which QFile::rename refuses to do. With the error
            // code passed in, a failure is returned instead of thrown.
            std::filesystem::rename(partial.toStdString(), target.toStdString(), failed);
            if (!failed)
                return QString();
            QFile::remove(partial);
            return QString::fromStdString(failed.message());
        }
        QFile::remove(partial);
        return QString();
    };

    const QPageLayout layout = printer->pageLayout();
    const QRectF paint = layout.paintRectPoints();
    const QRectF full = layout.fullRectPoints();
    QPainter painter;
    // Set before the first page is drawn, since the view's timer may read it at any moment from
    // the other thread.
    m_pagesSoFar.store(1);
    if (!painter.begin(printer)) {
        settle(false);
        QMutexLocker lock(&m_mutex);
        m_error = Localization::localText(QStringLiteral("The printer could not be opened."));
        return;
    }
    // One unit becomes 1/72 inch: at 600 dots per inch the scale is 600 / 72, about 8.33 dots, so
    // a length of 72 units covers 600 dots.
    const double scale = printer->resolution() / 72.0;
    painter.scale(scale, scale);
    // The origin lies at the corner of the printable area, so the paper's top edge is above it: a
    // top margin of 36 points gives a pageTop of -36.
    PrinterGraphics g(painter, *printer, int(paint.width()), int(paint.height()), full.height(),
                      -(paint.top() - full.top()));
    g.progress = &m_pagesSoFar;
    const Reports::DrawResult r = Reports::drawReport(m_options, data, g, false, stopTest());
    // The second test catches a stop that came after the drawing last looked; the finished pages
    // are then dropped as well.
    const bool cancelled = r.cancelled || stopRequested();
    if (cancelled)
        printer->abort(); // a printer's job is not sent
    // Ending the painter completes the output, so it has to come before settle puts the file in
    // its place.
    painter.end();
    const QString renameFailure = settle(!cancelled);
    QMutexLocker lock(&m_mutex);
    m_result = r;
    m_pages = g.pages;
    m_printCancelled = cancelled;
    if (!renameFailure.isEmpty())
        m_error = renameFailure;
}

// ---- ReportView ------------------------------------------------------------------------------

ReportView::ReportView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before painting, so paintEvent must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

ReportView::~ReportView()
{
    // Both jobs are asked to stop before either is deleted, so they can wind down side by side.
    if (m_worker)
        m_worker->requestStop();
    if (m_printer)
        m_printer->requestStop();
    delete m_worker;
    delete m_printer;
}

// Gathers the settings on the window's thread when a job is made; a change made while the job runs
// shows after the next redraw.
Reports::Options ReportView::options() const
{
    Reports::Options o;
    o.reportType = reportType;
    o.startDate = startDate;
    o.stopDate = stopDate;
    o.accountID = accountID;
    o.drawEachItem = drawEachItem;
    o.fontAdjustment = fontAdjustment;
    o.displayedCurrency = displayedCurrency;
    o.excludedAccounts = excludedAccounts;
    o.accountTypeNames = App().accountTypeNames;
    return o;
}

void ReportView::retire(ReportJob* worker)
{
    if (!worker)
        return;
    worker->requestStop();
    // It ends at its next poll of the stop flag; it goes then, without the window waiting.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Looked at after the connection is made: a thread ending between the two steps is caught
    // here, where the other order could miss its signal and leave the job undeleted. A job that
    // was never started sends no such signal and is deleted here too.
    if (worker->isFinished() || !worker->isRunning())
        delete worker; // its queued finished goes with it
}

void ReportView::showLoading(bool visible)
{
    if (!reportWindow)
        return;
    for (const char* name : {"progressWheel", "loadingLabel"})
        if (QWidget* w = reportWindow->findChild<QWidget*>(QString::fromLatin1(name)))
            w->setVisible(visible);
}

void ReportView::redraw()
{
    App().addToMethodTrail(QStringLiteral("2110101"));
    // A day turned since the watcher last looked moves a preset period first (its window's
    // date fields then hand this view the new range).
    CalendarDay::instance().check();
    BusyFile::forget(this, "report");
    stopLoading();
    // The raised generation marks this job as the current one; onPollTimeout takes no picture from
    // a job with another number.
    auto* worker = new ReportJob(options(), ++m_generation);
    worker->pictureWidth = std::max(1, width());
    m_worker = worker;
    showLoading(true);
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("pollTimer"));
        m_timer->setInterval(500);
        connect(m_timer, &QTimer::timeout, this, [this] { onPollTimeout(); });
    }
    // Starting a running timer begins its interval anew, so redraws less than 500 ms apart put off
    // the delivery until they pause.
    m_timer->start();
    worker->start();
}

// Gives up the current job without waiting for it. The poll timer is left alone: its next tick
// finds no worker and stops it. The loading marks are not hidden here.
void ReportView::stopLoading()
{
    ReportJob* old = m_worker;
    m_worker = nullptr;
    retire(old);
}

void ReportView::onPollTimeout()
{
    ReportJob* worker = m_worker;
    if (!worker) {
        m_timer->stop();
        return;
    }
    if (!worker->hasFinished() || worker->generation() != m_generation)
        return;
    // Cleared before the job is deleted, so a redraw set off further down can't retire a job that
    // is gone.
    m_worker = nullptr;
    // The job can report itself finished a moment before its thread has ended, and a running
    // QThread must not be deleted.
    worker->wait();
    QImage picture = worker->takePicture();
    const Reports::DrawResult r = worker->result();
    const bool refusedByLock = worker->wasRefusedByLock();
    delete worker;
    if (refusedByLock) {
        // Another program holds the file: the report keeps what it showed, says the file is
        // busy, and is read again once the file is free.
        m_timer->stop();
        showLoading(false);
        BusyFile::readAgainWhenFree(this, "report", [this] { redraw(); });
        return;
    }
    // A job that failed with an exception brings no picture: the old one and its sizes stay, yet
    // the loading marks still go and delivered is still sent.
    if (!picture.isNull()) {
        // The new picture goes in and the old one comes out as the spare for the next job.
        ReportJob::recyclePicture(std::exchange(reportPicture, std::move(picture)));
        reportHeight = r.reportHeight;
        // A negative width means the drawing gave none, so the last one holds.
        if (r.reportWidth >= 0)
            reportWidth = r.reportWidth;
        columnCount = 1;
    }
    update();
    showLoading(false);
    // The bars come first, as they correct scrollX and scrollY to the new report size before
    // scrollTo uses them.
    updateScrollBars();
    scrollTo(scrollX, scrollY);
    m_timer->stop();
    ++m_deliveries;
    emit delivered();
}

void ReportView::updateScrollBars()
{
    App().addToMethodTrail(QStringLiteral("2110102"));
    // Bars count in steps of 10 pixels, from the view's extent to the picture's. A view 400 high
    // over a report 1000 high gives 40 to 100; the offset is the value less the minimum, 0 to 60
    // steps, which reaches the last 600 pixels. Signals are blocked so that the passing values are
    // not announced.
    const auto setRange = [](QScrollBar* bar, qint64 extent, qint64 picture) {
        if (!bar)
            return;
        const int v = bar->value();
        const QSignalBlocker quiet(bar);
        if (extent < picture) {
            bar->setMinimum(int(std::trunc(extent / 10.0)));
            bar->setMaximum(int(std::trunc(picture / 10.0)));
            bar->setValue(int(std::trunc(extent / 10.0)));
        } else {
            // With the whole picture in view the range shrinks to one value, and the offset comes
            // out as 0.
            bar->setMinimum(1);
            bar->setMaximum(1);
            bar->setValue(1);
        }
        // Puts back the value from before, which the bar clamps to its new range: 90 becomes 80
        // when the new maximum is 80.
        bar->setValue(v);
    };
    setRange(verticalBar, height(), reportHeight);
    setRange(horizontalBar, width(), reportWidth);
    // The position follows the bars as they now stand.
    if (verticalBar)
        scrollY = verticalBar->value() - verticalBar->minimum();
    if (horizontalBar)
        scrollX = horizontalBar->value() - horizontalBar->minimum();
}

// Takes steps of 10 pixels, not pixels, and does no range check; the caller passes a position that
// fits the bars.
void ReportView::scrollTo(qint64 x, qint64 y)
{
    App().addToMethodTrail(QStringLiteral("2110103"));
    scrollX = x;
    scrollY = y;
    update();
}

void ReportView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // A scrollY of 30 draws the picture 300 pixels higher. Where the picture doesn't reach, the
    // window colour filled in above remains.
    if (!reportPicture.isNull())
        p.drawImage(QPoint(int(-10 * scrollX), int(-10 * scrollY)), reportPicture);
}

void ReportView::wheelEvent(QWheelEvent* event)
{
    // Three steps of 10 pixels for each notch of the wheel; the horizontal wheel does nothing.
    const int delta = -event->angleDelta().y() / 40;
    // Turning the wheel up gives a positive angle, so the negated step lowers the bar's value. An
    // angle below 40 divides to 0 and moves nothing.
    if (verticalBar && delta != 0)
        verticalBar->setValue(verticalBar->value() + delta);
    // Left unaccepted, so the event travels on to the parent widget.
    event->ignore();
}

void ReportView::printReport()
{
    App().addToMethodTrail(QStringLiteral("2110201"));
    if (m_printer) {
        Beeper::beep(); // one print at a time
        return;
    }
    QuillmarkApp& app = App();
    // Made at the first print and kept by the application, so the choices made in the dialog are
    // there for the next one.
    if (!app.printerPageSetup)
        app.printerPageSetup = std::make_unique<QPrinter>();
    QPrinter& printer = *app.printerPageSetup;
    if (!Prompter::instance().printDialog(printer, nullptr))
        return;
    // Print jobs are not matched by generation, so 0 will do; a redraw leaves a running print
    // alone.
    auto* worker = new ReportJob(options(), 0);
    worker->printer = &printer;
    m_printer = worker;
    if (!m_printTimer) {
        m_printTimer = new QTimer(this);
        m_printTimer->setInterval(100);
        connect(m_printTimer, &QTimer::timeout, this, [this] { onPrintTimeout(); });
    }
    m_printTimer->start();
    worker->start();
    showPrintProgress();
}

// A small window beside the report: the page being printed and a Cancel button. It does not
// block the report window, so closing that window while the print runs can ask what to do.
void ReportView::showPrintProgress()
{
    auto* box = new QDialog(window(), Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    box->setObjectName(QStringLiteral("printProgress"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(Localization::localText(QStringLiteral("Printing")));
    m_printProgressText = new QLabel(box);
    m_printProgressText->setObjectName(QStringLiteral("printProgressLabel"));
    m_printProgressText->setText(Localization::localText(QStringLiteral("Printing page")) + QStringLiteral(" 1"));
    // Leaves room for a six-digit page number, so the window keeps its width as the count grows.
    m_printProgressText->setMinimumWidth(m_printProgressText->fontMetrics().horizontalAdvance(
                                             m_printProgressText->text() + QStringLiteral(" 000000")) +
                                         8);
    auto* cancel = new QPushButton(Localization::localText(QStringLiteral("Cancel")), box);
    cancel->setObjectName(QStringLiteral("cancelPrintButton"));
    // Otherwise pressing Enter in the little window would cancel the print.
    cancel->setAutoDefault(false);
    auto* rows = new QVBoxLayout(box);
    rows->addWidget(m_printProgressText);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelPrint(); });
    // Closing the little window is its Cancel too.
    connect(box, &QDialog::rejected, this, [this] {
        if (m_printer)
            cancelPrint();
    });
    m_printProgress = box;
    box->show();
}

// Holds the window until the job has noticed the stop, then winds it up at once instead of at the
// next timer tick. A print that had already completed still counts as finished, since its outcome
// was stored before the stop.
void ReportView::cancelPrint()
{
    if (!m_printer)
        return;
    m_printer->requestStop();
    m_printer->wait();
    endPrint();
}

void ReportView::onPrintTimeout()
{
    if (!m_printer)
        return;
    if (!m_printer->hasFinished()) {
        if (m_printProgressText)
            m_printProgressText->setText(Localization::localText(QStringLiteral("Printing page")) +
                                         QLatin1Char(' ') + QString::number(m_printer->pagesSoFar()));
        return;
    }
    endPrint();
}

// Winds up a print, whether it ran to its end or was cancelled. Both callers make sure there is a
// job, as m_printer is used here without a test.
void ReportView::endPrint()
{
    ReportJob* worker = m_printer;
    // Cleared first, so that a timer tick or a Cancel arriving while the rest runs finds no print
    // and does nothing.
    m_printer = nullptr;
    m_printTimer->stop();
    worker->wait();
    const QString error = worker->error();
    const bool cancelled = worker->printCancelled();
    m_lastPrintPages = error.isEmpty() && !cancelled ? worker->pagesPrinted() : 0;
    delete worker;
    if (m_printProgress) {
        QDialog* box = m_printProgress;
        m_printProgress = nullptr;
        m_printProgressText = nullptr;
        // Closing a dialog rejects it, which would lead into the Cancel handler. Qt puts off the
        // deletion on close to the event loop, so the box still exists when the blocker lets go.
        const QSignalBlocker quiet(box);
        box->close();
    }
    if (!error.isEmpty()) {
        Prompter::Request r;
        r.icon = Prompter::Icon::Stop;
        r.message = Localization::localText(QStringLiteral("The report could not be printed."));
        r.explanation = error;
        Prompter::instance().ask(r);
    }
    // Sent last, with the job deleted and m_printer empty, so a receiver can start another print
    // straight away.
    emit printFinished(error.isEmpty() && !cancelled);
}
