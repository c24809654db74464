#pragma once
#include <QEventLoop>
#include <QString>
#include <functional>

class QWidget;

// Long work that the user waits for, such as one large group of writes: it runs on a worker
// thread while a small progress window (application-modal, so input waits) stays on screen
// and the user-interface thread goes on painting and running its timers. The caller waits in
// a local event loop and goes on once the work has ended, on every path.
namespace WorkerWait {

// Runs `work` on a worker behind a window showing `caption` over `parent`, and returns when
// the work has ended. The work must not touch widgets; it reports its outcome through what
// it captures. A window appears only when the work lasts longer than `showAfterMs`.
void run(const std::function<void()>& work, const QString& caption, QWidget* parent = nullptr,
         int showAfterMs = 150);

// The waiting part without a window of its own: runs `work` on a worker and returns once it
// has ended and its thread is joined, running the user-interface thread's events meanwhile
// (`flags`) and `tick` every 50 ms. A caller shows its own window around it.
void runAndWait(const std::function<void()>& work, const std::function<void()>& tick = {},
                QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

} // namespace WorkerWait
