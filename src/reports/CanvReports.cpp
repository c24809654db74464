/*
 * Draws a report into a picture on a worker thread and shows the part of it that the scroll bars
 * select; the same worker class also prints. redraw retires the running worker and starts a new
 * one, and a timer on the window's thread polls until it has finished, then takes over the picture
 * and adjusts the scroll bars. Printing has its own worker pointer and timer, so it can run beside
 * a redraw. Results pass from the worker to the window under a mutex.
 */
#include "reports/CanvReports.h"

#include "app/App.h"
#include "model/localizations.h"
#include "platform/Beeper.h"
#include "platform/Prompter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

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
        ++pages;
        return m_printer.newPage();
    }
    bool hasPageSetup() const override { return true; }
    double pageHeight() const override { return m_pageHeight; }
    double pageTop() const override { return m_pageTop; }
    // The page open when painting begins counts as the first, so a report that calls nextPage
    // twice ends with 3.
    int pages = 1;

private:
    QPrinter& m_printer;
    double m_pageHeight;
    double m_pageTop;
};

} // namespace

// ---- THRprocreport --------------------------------------------------------------------------

THRprocreport::THRprocreport(const Reports::Options& options, quint64 generation, QObject* parent)
    : WorkerThread(parent), m_options(options)
{
    // Numbers the request. The canvas accepts a picture only from the worker that carries its
    // latest number.
    Generation = generation;
}

QImage THRprocreport::takePicture()
{
    QMutexLocker lock(&m_mutex);
    // Moves the picture out instead of copying it, so a second call returns a null image.
    return std::move(m_picture);
}

Reports::DrawResult THRprocreport::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

QString THRprocreport::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void THRprocreport::work()
{
    // An exception must not leave the thread function, as that would end the program. It is turned
    // into an error text instead.
    try {
        const Reports::Data data = Reports::load(m_options, stopTest());
        // A stopped worker leaves without storing anything; its picture stays null.
        if (data.cancelled || stopRequested())
            return;
        // With a printer set the report goes to paper and no picture is made. Data that came with
        // an error is not drawn.
        if (printer) {
            if (data.error.isEmpty())
                drawOnPrinter(data);
            QMutexLocker lock(&m_mutex);
            m_error = data.error;
            return;
        }
        // The width is at least 1, because an image of width 0 is null and cannot be painted on.
        // The 16-bit format needs two bytes a pixel, half of a 32-bit one, which matters for such
        // a tall picture.
        QImage picture(std::max(1, pictureWidth), PictureHeight, QImage::Format_RGB16);
        Reports::DrawResult r;
        {
            // The inner block ends the painter before the picture is moved, since an image must
            // not be handed over while it is being painted.
            QPainter painter(&picture);
            Reports::PainterGraphics g(painter, picture.width(), picture.height());
            r = Reports::StartDraw(m_options, data, g, true, stopTest());
        }
        // Locked only for the hand-over, so the getters do not wait for the drawing.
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

void THRprocreport::drawOnPrinter(const Reports::Data& data)
{
    const QPageLayout layout = printer->pageLayout();
    const QRectF paint = layout.paintRectPoints();
    const QRectF full = layout.fullRectPoints();
    QPainter painter;
    if (!painter.begin(printer)) {
        QMutexLocker lock(&m_mutex);
        m_error = localizations::getlocalstring(QStringLiteral("The printer could not be opened."));
        return;
    }
    // At 600 dots per inch the scale is 600 / 72, about 8.33, so 72 report units cover one inch of
    // paper.
    const double scale = printer->resolution() / 72.0;
    painter.scale(scale, scale);
    // The drawing starts at the printable area, so the top edge of the sheet lies above zero: a
    // top margin of 36 points gives a page top of -36.
    PrinterGraphics g(painter, *printer, int(paint.width()), int(paint.height()), full.height(),
                      -(paint.top() - full.top()));
    const Reports::DrawResult r = Reports::StartDraw(m_options, data, g, false, stopTest());
    painter.end();
    QMutexLocker lock(&m_mutex);
    m_result = r;
    m_pages = g.pages;
}

// ---- CanvReports ------------------------------------------------------------------------------

CanvReports::CanvReports(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole widget itself, so Qt need not clear it first. Without that fill,
    // old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

CanvReports::~CanvReports()
{
    // Both workers are told to stop before either is deleted, so the second is already winding
    // down while the first is removed.
    if (m_worker)
        m_worker->requestStop();
    if (m_printer)
        m_printer->requestStop();
    delete m_worker;
    delete m_printer;
}

Reports::Options CanvReports::options() const
{
    // Collects the settings on the window's thread, so the worker does not have to read the
    // canvas's fields while they may change.
    Reports::Options o;
    o.reporttype = reporttype;
    o.startdate = startdate;
    o.stopdate = stopdate;
    o.accountfor = accountfor;
    o.DrawEachItem = DrawEachItem;
    o.fontadjust = fontadjust;
    o.DisplayedCurrency = DisplayedCurrency;
    o.ExcludedAccounts = ExcludedAccounts;
    o.AccountTypeNames = App().AccountTypeNames;
    return o;
}

void CanvReports::retire(THRprocreport* worker)
{
    if (!worker)
        return;
    worker->requestStop();
    // It ends at its next poll of the stop flag; it goes then, without the window waiting.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // A worker that ended before the connect, or never started, will not emit finished again, so
    // it is deleted directly.
    if (worker->isFinished() || !worker->isRunning())
        delete worker; // its queued finished goes with it
}

void CanvReports::showLoading(bool visible)
{
    if (!myreportwin)
        return;
    for (const char* name : {"ProgressWheel1", "StaticText3"})
        if (QWidget* w = myreportwin->findChild<QWidget*>(QString::fromLatin1(name)))
            w->setVisible(visible);
}

void CanvReports::redraw()
{
    App().addcurrentmethod(QStringLiteral("2110101"));
    // Detaches the previous worker first, so m_worker refers to the newest request only.
    StopLoading();
    auto* worker = new THRprocreport(options(), ++m_generation);
    // The picture is drawn for the present width and keeps it until the next redraw.
    worker->pictureWidth = std::max(1, width());
    m_worker = worker;
    showLoading(true);
    // Created once and reused; connecting at every redraw would run the handler several times a
    // tick.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("CanvReportsThreadTimer"));
        m_timer->setInterval(500);
        connect(m_timer, &QTimer::timeout, this, [this] { CanvReportsThreadTimer_Action(); });
    }
    m_timer->start();
    worker->start();
}

void CanvReports::StopLoading()
{
    THRprocreport* old = m_worker;
    // Cleared before retiring, so the next timer tick finds no worker and stops the timer.
    m_worker = nullptr;
    retire(old);
}

void CanvReports::CanvReportsThreadTimer_Action()
{
    THRprocreport* worker = m_worker;
    if (!worker) {
        m_timer->stop();
        return;
    }
    if (!worker->hasFinished() || worker->generation() != m_generation)
        return;
    m_worker = nullptr;
    // The thread itself must have ended before the delete, as destroying a running QThread is
    // fatal.
    worker->wait();
    QImage picture = worker->takePicture();
    const Reports::DrawResult r = worker->result();
    delete worker;
    // A null picture comes from a worker that stopped or failed; the previous picture then stays
    // on screen.
    if (!picture.isNull()) {
        mydrawpict = std::move(picture);
        mypictheight = r.mypictheight;
        if (r.mypictwidth >= 0)
            mypictwidth = r.mypictwidth;
        columnshere = 1;
    }
    update();
    showLoading(false);
    updatemyscrollbar();
    scrollto(currentscrollx, currentscrolly);
    m_timer->stop();
    ++m_deliveries;
    emit delivered();
}

void CanvReports::updatemyscrollbar()
{
    App().addcurrentmethod(QStringLiteral("2110102"));
    // One bar step is 10 pixels and the minimum stands for the view's own size. A view of 400 over
    // a picture of 1000 gives the range 40 to 100, so the offset runs from 0 to 60 steps, which is
    // the 600 pixels out of view. A picture that fits gets the range 1 to 1, which cannot scroll.
    const auto setRange = [](QScrollBar* bar, qint64 extent, qint64 picture) {
        if (!bar)
            return;
        const int v = bar->value();
        // Keeps the intermediate values from being signalled; the final position is read from the
        // bars below.
        const QSignalBlocker quiet(bar);
        if (extent < picture) {
            bar->setMinimum(int(std::trunc(extent / 10.0)));
            bar->setMaximum(int(std::trunc(picture / 10.0)));
            bar->setValue(int(std::trunc(extent / 10.0)));
        } else {
            bar->setMinimum(1);
            bar->setMaximum(1);
            bar->setValue(1);
        }
        // Puts the old value back, clamped by the bar to its new range: 120 becomes 100 when the
        // maximum is 100.
        bar->setValue(v);
    };
    setRange(myscrolly, height(), mypictheight);
    setRange(myscrollx, width(), mypictwidth);
    // The position follows the bars as they now stand.
    if (myscrolly)
        currentscrolly = myscrolly->value() - myscrolly->minimum();
    if (myscrollx)
        currentscrollx = myscrollx->value() - myscrollx->minimum();
}

void CanvReports::scrollto(qint64 x, qint64 y)
{
    App().addcurrentmethod(QStringLiteral("2110103"));
    currentscrollx = x;
    currentscrolly = y;
    update();
}

void CanvReports::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Scroll positions count steps of 10 pixels, so position 6 draws the picture 60 pixels higher.
    if (!mydrawpict.isNull())
        p.drawImage(QPoint(int(-10 * currentscrollx), int(-10 * currentscrolly)), mydrawpict);
}

void CanvReports::wheelEvent(QWheelEvent* event)
{
    // Three steps of 10 pixels for each notch of the wheel; the horizontal wheel does nothing.
    const int delta = -event->angleDelta().y() / 40;
    // A notch towards the user is -120, which gives +3. Turns smaller than 40 come out as 0 and
    // are dropped.
    if (myscrolly && delta != 0)
        myscrolly->setValue(myscrolly->value() + delta);
    event->ignore();
}

void CanvReports::doprint()
{
    App().addcurrentmethod(QStringLiteral("2110201"));
    if (m_printer) {
        Beeper::beep(); // one print at a time
        return;
    }
    QuillmarkApp& app = App();
    if (!app.GlobalPageSetup)
        app.GlobalPageSetup = std::make_unique<QPrinter>();
    // The printer object belongs to the application and keeps its page settings between prints.
    // The worker holds only a pointer, so the object must outlive the print.
    QPrinter& printer = *app.GlobalPageSetup;
    if (!Prompter::instance().printDialog(printer, nullptr))
        return;
    // The number 0 is a filler, since the print timer does not compare generations.
    auto* worker = new THRprocreport(options(), 0);
    worker->printer = &printer;
    m_printer = worker;
    if (!m_printTimer) {
        m_printTimer = new QTimer(this);
        m_printTimer->setInterval(100);
        connect(m_printTimer, &QTimer::timeout, this, [this] { printTimer_Action(); });
    }
    m_printTimer->start();
    worker->start();
}

void CanvReports::printTimer_Action()
{
    if (!m_printer || !m_printer->hasFinished())
        return;
    THRprocreport* worker = m_printer;
    // Cleared before the message and the signal below, so that a new print can be started from
    // either.
    m_printer = nullptr;
    m_printTimer->stop();
    worker->wait();
    const QString error = worker->error();
    m_lastPrintPages = error.isEmpty() ? worker->pagesPrinted() : 0;
    delete worker;
    if (!error.isEmpty()) {
        Prompter::Request r;
        r.icon = Prompter::Icon::Stop;
        r.message = localizations::getlocalstring(QStringLiteral("The report could not be printed."));
        r.explanation = error;
        Prompter::instance().ask(r);
    }
    emit printFinished(error.isEmpty());
}
