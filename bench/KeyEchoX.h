#pragma once
// The window system bench_key_echo types through: a private X server (Xvfb) with a real window
// manager (openbox), and a typist that presses keys through the X test extension from a thread
// and an X connection of its own, as a keyboard does. Nothing here knows the program.
#include <QString>
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace KeyEchoX {

// Nanoseconds on the monotonic clock every thread of the bench reads.
inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lets Xlib serve several threads (each with a connection of its own); first of all.
void initThreads();

// Xvfb on a free display, openbox on it, DISPLAY set for this process. Both end with this
// object (and with the bench, should it die).
class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // False (after printing why) when the server or the window manager did not start.
    bool start();
    QByteArray display() const { return m_display; }

private:
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    QByteArray m_display;
};

// Processes that spin on every processor for as long as this lives.
class SpinningProcesses {
public:
    explicit SpinningProcesses(int count);
    ~SpinningProcesses();
    SpinningProcesses(const SpinningProcesses&) = delete;
    SpinningProcesses& operator=(const SpinningProcesses&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// One key stroke: an X key symbol (a character's own, Return, Tab, Up…), with Control and Alt
// or not. A stroke without a key symbol sends no key: it is a moment in the typing where the
// caller's `beforePress` acts (a click, a command). `pauseMs` is time taken before it, on top of
// the interval (the user waiting to read a message, or moving the mouse).
struct Stroke {
    unsigned long keysym = 0;
    bool control = false;
    bool alt = false;
    int pauseMs = 0;
};

// Presses strokes from a thread of its own, one every `intervalMs` (and each stroke's pause),
// each a press and a release sent through the X test extension on its own connection. The
// moment of each press is kept; `beforePress` (when set) runs on that thread right before the
// stroke it names, and may wait: the strokes after it keep the pace from where it returned.
class Typist {
public:
    Typist() = default;
    ~Typist();
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    void start(const std::vector<Stroke>& strokes, int intervalMs,
               std::function<void(size_t index)> beforePress = {});
    void join();
    // How many strokes have been pressed so far, and when (nowNs) stroke `i` was.
    size_t pressed() const { return m_pressed.load(std::memory_order_acquire); }
    qint64 pressedAt(size_t i) const { return m_pressedNs[i]; }
    size_t count() const { return m_count; }

    // One stroke now, from the calling thread, on a connection of its own (the bench's answer
    // to a message, not part of the typing measured).
    static bool pressOnce(const Stroke& stroke);
    // A click on the close box of the window manager's frame around the X window `window`, from
    // the calling thread on a connection of its own; the pointer then rests in the screen's
    // corner. False when the window has no frame (not managed, or gone).
    static bool clickCloseBox(unsigned long window);

private:
    std::thread m_thread;
    std::vector<qint64> m_pressedNs;
    std::atomic<size_t> m_pressed{0};
    size_t m_count = 0;
};

} // namespace KeyEchoX
