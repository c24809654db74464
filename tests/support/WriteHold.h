#pragma once
// Holds a writer in the middle of its group of writes: a TEMP TRIGGER run AFTER `event` (such
// as "INSERT ON main.People") calls, for each row that makes `when` true, a function that
// waits. Meanwhile `whileHeld` runs on the user-interface thread; the writer goes on once it
// has returned. A writer on the user-interface thread itself is not held (nothing could run
// meanwhile): heldOnWorker() then answers false.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class WriteHold : public QObject {
public:
    WriteHold(const QString& event, const QString& when, std::function<void()> whileHeld);
    ~WriteHold() override; // drops the trigger; a writer still waiting goes on
    // `whileHeld` has run (the writer was held on a worker).
    bool happened() const { return m_happened; }
    // Every time the trigger fired, the writer was on another thread than the user interface's.
    bool heldOnWorker() const;

    struct Shared; // between the trigger's function and the user-interface thread

private:
    Shared* m_shared = nullptr; // the function's, dropped with it
    QTimer m_poll;
    bool m_happened = false;
};
