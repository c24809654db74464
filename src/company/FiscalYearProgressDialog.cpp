#include "company/FiscalYearProgressDialog.h"

#include "model/FiscalYearSplit.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include "mainwindow/MainWindowControls.h"
#include <QTimer>

namespace {

QPointer<FiscalYearProgressDialog> g_instance;
std::function<void()> g_refreshAfterDelayedRun;

struct RenumberResult {
    bool ok = false;
    int code = 0;
    QString message;
};

// Refreshes the main window's account list and fiscal-year pop-up after a delayed run.
void refreshMainWindow()
{
    if (g_refreshAfterDelayedRun) {
        g_refreshAfterDelayedRun();
        return;
    }
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (qstrcmp(w->metaObject()->className(), "MainWindow") == 0)
            QMetaObject::invokeMethod(w, "reloadAccountList", Qt::DirectConnection);
}

} // namespace

FiscalYearProgressDialog::FiscalYearProgressDialog(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString());
    setFixedSize(600, 196);

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    // Room for two lines: a larger font wraps the message rather than cutting it.
    messageLabel->setGeometry(20, 113, 560, 64);
    messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLabel->setWordWrap(true);
    messageLabel->setText(QStringLiteral(
        "Updating Database. This may take several minutes depending on the size of your database."));
    QFont f = messageLabel->font();
    f.setPointSize(12);
    messageLabel->setFont(f);
    QPalette pal = messageLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    messageLabel->setPalette(pal);
    messageLabel->setTextInteractionFlags(Qt::NoTextInteraction);

    // A busy wheel: it turns while the work runs on the worker.
    progressWheel = new ProgressWheel(this);
    progressWheel->setObjectName(QStringLiteral("progressWheel"));
    progressWheel->setGeometry(274, 57, 52, 52);

    delayedStartTimer = new QTimer(this);
    delayedStartTimer->setObjectName(QStringLiteral("delayedStartTimer"));
    delayedStartTimer->setInterval(1000);
    connect(delayedStartTimer, &QTimer::timeout, this, &FiscalYearProgressDialog::onDelayedStartTimeout);
    delayedStartTimer->start();
}

FiscalYearProgressDialog::~FiscalYearProgressDialog()
{
    if (g_instance == this)
        g_instance = nullptr;
}

FiscalYearProgressDialog* FiscalYearProgressDialog::instance()
{
    if (!g_instance) {
        g_instance = new FiscalYearProgressDialog();
        g_instance->show();
    }
    return g_instance;
}

FiscalYearProgressDialog* FiscalYearProgressDialog::existing() { return g_instance; }

void FiscalYearProgressDialog::setRefreshAfterDelayedRun(std::function<void()> refresh)
{
    g_refreshAfterDelayedRun = std::move(refresh);
}

bool FiscalYearProgressDialog::runOnWorker(const QDateTime& newFiscalStart)
{
    m_running = true;
    // A caller that holds an open group of writes on this thread: the worker could never
    // take the write lock, so the work joins the caller's group here instead.
    bool callerHoldsGroup = false;
    {
        std::unique_lock<std::recursive_mutex> lock(Db::writeLock(), std::try_to_lock);
        callerHoldsGroup = lock.owns_lock() && Db::WriteGroup::openDepth() > 0;
    }
    if (callerHoldsGroup) {
        repaint();
        m_lastCode = 0;
        m_lastMessage.clear();
        const bool ok = FiscalYearSplit::renumberFiscalYears(false, &m_lastMessage, &m_lastCode, newFiscalStart);
        m_running = false;
        return ok;
    }
    // The work runs as a background job; its one result ends the local loop.
    RenumberResult r;
    bool ended = false;
    QEventLoop loop;
    BackgroundJob<RenumberResult> job;
    job.setPollInterval(1000);
    job.reportErrors = false; // the result carries the failure, shown after the window closed
    job.onResult = [&](RenumberResult& result) {
        r = result;
        ended = true;
        loop.quit();
    };
    job.start([newFiscalStart](JobRun<RenumberResult>& run) {
        RenumberResult result;
        try {
            result.ok = FiscalYearSplit::renumberFiscalYears(false, &result.message, &result.code, newFiscalStart);
        } catch (...) {
            result.ok = false;
            result.code = -1;
            result.message = QStringLiteral("unexpected failure while renumbering the fiscal years");
        }
        run.post(std::move(result));
    });
    // The window stays on screen and paints while the worker runs; the caller waits here.
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_running = false;
    m_lastCode = r.code;
    m_lastMessage = r.message;
    return r.ok;
}

void FiscalYearProgressDialog::finish()
{
    m_allowClose = true;
    delayedStartTimer->stop();
    if (g_instance == this)
        g_instance = nullptr;
    close();
}

bool FiscalYearProgressDialog::runRenumbering(const QDateTime& newFiscalStart)
{
    FiscalYearProgressDialog* w = instance();
    if (w->m_running)
        return false; // a renumbering is already under way behind this window
    w->show();
    w->raise();
    const bool ok = w->runOnWorker(newFiscalStart);
    const int code = w->m_lastCode;
    const QString message = w->m_lastMessage;
    w->finish();
    if (!ok)
        Db::reportError(code, message);
    return ok;
}

void FiscalYearProgressDialog::onDelayedStartTimeout()
{
    if (!isDelayedStartPending || m_running)
        return;
    isDelayedStartPending = false;
    const bool ok = runOnWorker();
    const int code = m_lastCode;
    const QString message = m_lastMessage;
    finish();
    if (ok)
        refreshMainWindow();
    else
        Db::reportError(code, message);
}

void FiscalYearProgressDialog::closeEvent(QCloseEvent* event)
{
    // No close button: only the work closes the window.
    if (!m_allowClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FiscalYearProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
