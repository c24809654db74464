#include "platform/WorkerWait.h"

#include "platform/BackgroundJob.h"
#include "platform/KeyRouter.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace WorkerWait {

void run(const std::function<void()>& work, const QString& caption, QWidget* parent, int showAfterMs)
{
    QDialog window(parent);
    window.setObjectName(QStringLiteral("WinWorkProgress"));
    window.setWindowTitle(caption);
    window.setWindowModality(Qt::ApplicationModal);
    window.setWindowFlags((window.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                          ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(caption, &window);
    label->setObjectName(QStringLiteral("waitLabel"));
    layout->addWidget(label);
    auto* bar = new QProgressBar(&window);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 0); // busy: the work gives no count
    bar->setTextVisible(false);
    layout->addWidget(bar);
    window.setMinimumWidth(320);

    const KeyRouter::ProgressScope endsOnItsOwn(&window);
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &window, [&window] { window.show(); });
    showLater.start(qMax(0, showAfterMs));
    runAndWait(work, {}, QEventLoop::ExcludeUserInputEvents);
    showLater.stop();
    window.hide();
}

void runAndWait(const std::function<void()>& work, const std::function<void()>& tick,
                QEventLoop::ProcessEventsFlags flags)
{
    BackgroundJob<int> job;
    job.reportErrors = false; // the work carries its own outcome
    job.runsAtWindowPriority = true; // nothing else can be done meanwhile
    QEventLoop loop;
    bool ended = false;
    job.onFinished = [&](BackgroundJobOutcome, const QString&) {
        ended = true;
        loop.quit();
    };
    // Ticks, and the fallback when a finish is not handed over (a run cancelled as the
    // connection closes).
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (tick)
            tick();
        if (!job.isActive()) {
            ended = true;
            loop.quit();
        }
    });
    job.start([&work](JobRun<int>&) { work(); });
    poll.start();
    if (!ended)
        loop.exec(flags);
    poll.stop();
    job.cancelAndWait(); // the work has ended; its thread is joined here
}

} // namespace WorkerWait
