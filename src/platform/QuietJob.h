#pragma once
// A background job started once requests have stopped coming for a quiet period: many
// requests in a row make one run, a request during a run starts it anew after the period.
#include "platform/BackgroundJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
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

private:
    QTimer m_quiet;
};

// Requests for a run made on any thread, handed to the application's thread: at once when made
// there, else queued. A queued request counts from the moment it is made, so whoever asks
// whether a run is pending hears yes before the request has arrived (nothing is lost between a
// worker's request and the timer it starts).
class PostedRequests {
public:
    void post(const std::function<void()>& f)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread()) {
            f();
            return;
        }
        ++m_onTheirWay;
        QMetaObject::invokeMethod(
            app,
            [this, f] {
                f();
                --m_onTheirWay;
            },
            Qt::QueuedConnection);
    }
    bool any() const { return m_onTheirWay.load() > 0; }

private:
    std::atomic<int> m_onTheirWay{0};
};
