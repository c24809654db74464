/*
 * Sets up a private X server and types into it as another program would, so that a benchmark can
 * time the response to real key events. Session::start() launches Xvfb, puts its number in
 * DISPLAY, starts openbox and waits until it manages windows; this comes first, because the typist
 * finds the server through DISPLAY. Typist sends strokes by XTEST from a thread and a connection
 * of its own, noting the time of each press and publishing the count through m_pressed.
 * SpinningProcesses keeps processors busy meanwhile. Child processes are ended by the destructors,
 * or by a parent-death signal if the bench dies first.
 */
#include "KeyEchoX.h"

#include "platform/ShortSlices.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KeyEchoX {
namespace {

// Starts `argv` as a child that ends with the bench; its output goes nowhere. -1 on failure.
pid_t spawn(const std::vector<const char*>& argv, int keepFd = -1)
{
    // Read before the fork, so the child can compare it with getppid().
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Takes effect only from this call on: if the bench died just before, no signal would come, so
    // the child checks its parent and leaves. The kernel ties this signal to the thread that
    // forked, so spawn() belongs on a thread that lasts as long as the child should.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    // Keeps the child from holding the bench's open files, such as the read end of the pipe; only
    // keepFd survives.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> args;
    for (const char* a : argv)
        args.push_back(const_cast<char*>(a));
    // execvp() finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when the program could not be run. _exit() skips the exit handlers and output
    // buffers inherited from the bench; 127 is the shell's code for a command not found.
    _exit(127);
}

void stop(pid_t& pid)
{
    // Also makes a second call harmless. With -1, kill() would signal every process the user may
    // signal, and with 0 the bench's own group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Allows about 2 seconds (200 times 10 ms) for a normal end, then kills. waitpid() also
    // collects the child, so no zombie remains.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool hasWindowManager(Display* display)
{
    // A window manager that follows the EWMH convention sets this property on the root window.
    // Without it the request still succeeds, but with no items, so the count decides.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &items, &after, &data);
    const bool found = rc == Success && items == 1;
    if (data)
        XFree(data);
    return found;
}

// The key code of `keysym` on `display`, and whether Shift gives it.
struct KeyOnKeyboard {
    KeyCode code = 0;
    bool shift = false;
};

// Looks at the first two levels of the first layout: "a" is on level 0 and needs no Shift, "A" is
// on level 1 and does. Code 0 means that no key gives the symbol.
KeyOnKeyboard findKey(Display* display, unsigned long keysym)
{
    KeyOnKeyboard key;
    key.code = XKeysymToKeycode(display, KeySym(keysym));
    if (key.code != 0)
        key.shift = XkbKeycodeToKeysym(display, key.code, 0, 0) != KeySym(keysym)
                    && XkbKeycodeToKeysym(display, key.code, 0, 1) == KeySym(keysym);
    return key;
}

void sendStroke(Display* display, const Stroke& stroke)
{
    if (stroke.keysym == 0)
        return; // a moment of the caller's, no key
    const KeyOnKeyboard key = findKey(display, stroke.keysym);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    // Checked before anything is pressed, so a missing key leaves no modifier held down.
    if (key.code == 0) {
        std::fprintf(stderr, "no key on the keyboard for keysym 0x%lx\n", stroke.keysym);
        return;
    }
    // Modifiers go down before the key and come up after it in reverse order. One left down would
    // change the strokes that follow.
    if (stroke.control)
        XTestFakeKeyEvent(display, control, True, 0);
    if (stroke.alt)
        XTestFakeKeyEvent(display, alt, True, 0);
    if (key.shift)
        XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, key.code, True, 0);
    XTestFakeKeyEvent(display, key.code, False, 0);
    if (key.shift)
        XTestFakeKeyEvent(display, shift, False, 0);
    if (stroke.alt)
        XTestFakeKeyEvent(display, alt, False, 0);
    if (stroke.control)
        XTestFakeKeyEvent(display, control, False, 0);
    // Sends the requests out now; otherwise they could sit in the buffer through the typist's next
    // sleep.
    XFlush(display);
}

// The four widths of the window manager's frame around `window` (left, right, top, bottom).
bool frameExtents(Display* display, Window window, long extents[4])
{
    const Atom atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                                      &after, &data);
    // Checked before the data is read. Xlib returns 32-bit items as an array of long, even where
    // long has 64 bits, hence the cast below.
    const bool found = rc == Success && items == 4 && format == 32;
    if (found)
        for (int i = 0; i < 4; ++i)
            extents[i] = reinterpret_cast<long*>(data)[i];
    if (data)
        XFree(data);
    return found;
}

} // namespace

// ---- the X server and its window manager ----------------------------------------------------

void initThreads() { XInitThreads(); }

bool Session::start()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const QByteArray fd = QByteArray::number(pipeFds[1]);
    m_server = spawn({"Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                      "-noreset"},
                     pipeFds[1]);
    // With this end closed only the server can write, so if it exits early the read below meets
    // the end of the pipe and the loop stops without waiting out its 10 seconds.
    close(pipeFds[1]);
    // Xvfb writes the display number it took once it listens.
    QByteArray number;
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    // Reads one byte at a time up to the line's end: "99" and a newline become the display ":99".
    for (int spent = 0; spent < 10000 && !number.endsWith('\n'); spent += 50) {
        if (poll(&waitFor, 1, 50) > 0) {
            char c = 0;
            if (read(pipeFds[0], &c, 1) != 1)
                break;
            number += c;
        }
    }
    close(pipeFds[0]);
    if (m_server < 0 || !number.endsWith('\n')) {
        std::fprintf(stderr, "Xvfb did not start (is it installed? apt-get install xvfb)\n");
        return false;
    }
    m_display = ":" + number.trimmed();
    // Set before openbox is started, which inherits it; XOpenDisplay(nullptr) in the typist reads
    // it too.
    setenv("DISPLAY", m_display.constData(), 1);
    m_windowManager = spawn({"openbox", "--sm-disable"});
    Display* display = XOpenDisplay(m_display.constData());
    if (!display) {
        std::fprintf(stderr, "cannot connect to the X server at %s\n", m_display.constData());
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    const bool hasTest = XTestQueryExtension(display, &event, &error, &major, &minor);
    bool managed = false;
    // Asks every 50 ms, for about 10 seconds. A failed start of openbox shows up here too, as no
    // window manager ever appearing.
    for (int spent = 0; spent < 10000 && !(managed = hasWindowManager(display)); spent += 50)
        usleep(50000);
    // Closed before the results are judged, so both error returns below leave no connection open.
    XCloseDisplay(display);
    if (!hasTest) {
        std::fprintf(stderr, "the X server has no XTEST extension\n");
        return false;
    }
    if (!managed) {
        std::fprintf(stderr, "openbox did not start (is it installed? apt-get install openbox)\n");
        return false;
    }
    return true;
}

Session::~Session()
{
    // The reverse of the starting order: the window manager is a client of the server.
    stop(m_windowManager);
    stop(m_server);
}

// ---- a busy machine -------------------------------------------------------------------------

SpinningProcesses::SpinningProcesses(int count)
{
    for (int i = 0; i < count; ++i) {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        // The child stays in this branch until it is killed, so it does not reach the parent's
        // code below. As in spawn(), it leaves if its parent is already gone.
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(0);
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

SpinningProcesses::~SpinningProcesses()
{
    // All are signalled before the first wait, so the rest do not spin on while one is being
    // collected.
    for (pid_t pid : m_pids)
        kill(pid, SIGKILL);
    for (pid_t pid : m_pids)
        waitpid(pid, nullptr, 0);
}

// ---- the typist -----------------------------------------------------------------------------

void Typist::start(const std::vector<Stroke>& strokes, int intervalMs, std::function<void(size_t)> beforePress)
{
    // An earlier run must be over first: its thread writes to m_pressedNs, and assigning over a
    // running std::thread would end the program.
    join();
    m_count = strokes.size();
    // Given its full size before the thread starts, so the thread only fills in entries and does
    // not move the array.
    m_pressedNs.assign(strokes.size(), 0);
    m_pressed.store(0);
    // The strokes are copied into the thread, so the caller's list need not outlive this call.
    m_thread = std::thread([this, strokes, intervalMs, beforePress = std::move(beforePress)] {
        // The typist stands for another program: it keeps the system's turns, not the program's.
        ShortSlices::useDefaultForThisThread();
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "the typist cannot connect to the X server\n");
            return;
        }
        // Due times are added up from one start, so the time spent sending does not accumulate as
        // drift. With an interval of 100 and pauses of 0, 0 and 50, the strokes are due at 0, 100
        // and 250 ms.
        auto due = std::chrono::steady_clock::now();
        for (size_t i = 0; i < strokes.size(); ++i) {
            if (i > 0)
                due += std::chrono::milliseconds(intervalMs);
            due += std::chrono::milliseconds(strokes[i].pauseMs);
            std::this_thread::sleep_until(due);
            if (beforePress) {
                beforePress(i);
                // A callback that overruns moves the schedule along: due at 100 and back at 180,
                // the next stroke comes at 280 instead of following at once.
                due = std::max(due, std::chrono::steady_clock::now());
            }
            // Counted before it is sent: the program may take the key before this thread runs on.
            m_pressedNs[i] = nowNs();
            // Release publishes the time just written: a reader that loads this count with acquire
            // and sees i + 1 can read entries 0 to i.
            m_pressed.store(i + 1, std::memory_order_release);
            sendStroke(display, strokes[i]);
        }
        XSync(display, False);
        XCloseDisplay(display);
    });
}

void Typist::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

Typist::~Typist() { join(); }

bool Typist::pressOnce(const Stroke& stroke)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    sendStroke(display, stroke);
    // Waits until the server has processed the stroke before the connection is closed.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// Returns whether a click was sent, not whether the window closed. False means no connection, no
// frame around the window or no usable frame measurements.
bool Typist::clickCloseBox(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The frame: the window's ancestor that is a child of the root.
    Window frame = Window(window);
    bool found = false;
    // Climbs from parent to parent until the parent is the root. If that is so for the window
    // itself, no frame was put around it and there is no close box to click.
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, frame, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root) {
            found = frame != Window(window);
            break;
        }
        frame = parent;
    }
    long extents[4] = {0, 0, 0, 0};
    XWindowAttributes attributes{};
    if (found)
        found = frameExtents(display, Window(window), extents) && extents[2] > 4
                && XGetWindowAttributes(display, frame, &attributes);
    if (found) {
        // The close box is the last button at the right end of the title bar; its middle is
        // about half a title bar's height in from the frame's right edge.
        const long titleHeight = extents[2];
        // The frame's position is relative to the root, so these are screen coordinates. With x
        // 100, width 500, border 1, right edge 1 and title 20, the click is at 100 + 500 + 2 - 1 -
        // 10 = 591.
        const int x = int(attributes.x + attributes.width + 2 * attributes.border_width - extents[1] - titleHeight / 2);
        const int y = int(attributes.y + attributes.border_width + titleHeight / 2);
        XTestFakeMotionEvent(display, -1, x, y, 0);
        // The pointer has to be in place before the button goes down, since a button event carries
        // no position of its own.
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        usleep(20000);
        // Out of the way of every window, where it hovers over nothing of the program's.
        XTestFakeMotionEvent(display, -1, DisplayWidth(display, DefaultScreen(display)) - 1,
                             DisplayHeight(display, DefaultScreen(display)) - 1, 0);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return found;
}

} // namespace KeyEchoX
