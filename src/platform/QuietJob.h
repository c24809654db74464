#pragma once
// A background job started once requests have stopped coming for a quiet period: many
// requests in a row make one run, a request during a run starts it anew after the period.
#include "platform/BackgroundJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <functional>

template <class Result>
class QuietJob : public QObject {
public:
    explicit QuietJob(QObject* parent = nullptr) : QObject(parent), job(this)
    {
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, this, [this] {
            if (startRun)
                startRun();
        });
    }

    BackgroundJob<Result> job;
    // Starts the run (user-interface thread), typically job.start(...).
    std::function<void()> startRun;

    // User-interface thread.
    void request(int quietMs)
    {
        m_quiet.setInterval(quietMs);
        m_quiet.start();
    }
    bool pending() const { return m_quiet.isActive() || job.isActive(); }
    void cancel()
    {
        m_quiet.stop();
        job.cancel();
    }

    // Runs `f` on the application's thread: at once when called there, else queued (nothing
    // without an application object).
    static void onAppThread(const std::function<void()>& f)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread())
            f();
        else
            QMetaObject::invokeMethod(app, f, Qt::QueuedConnection);
    }

private:
    QTimer m_quiet;
};
