// How soon a key typed right after a save shows, and whether every typed key reaches the row it
// was typed for, with keys a real window system delivers. The bench starts a private X server
// (Xvfb) with a window manager (openbox), shows the program's windows on it, and a thread of its
// own types through the X test extension, one key every 20 or 40 ms, as a fast typist does: a
// row, the key that saves it (Return, OK, the answers to the questions that follow), and the
// next row at once. The echo of a character is the time from its key press to the first paint
// of the focused editor that shows it. Afterwards the stored rows are read back with SQL: each
// typed row must be stored once, as typed, and every row that was on file before must be as it
// was (a hash of each row, before and after).
//
// Scenarios (all by default; --scenarios a,b,... picks some), each at every interval:
//   register       rows typed into the main window's register entry row, Return saves
//   account        the same in an account window
//   ctrl_return_ok      Up to the stored row above, Ctrl+Return opens it in the transaction
//                       window, Return presses OK, then the next row is typed in the register
//   ctrl_return_cancel  the same, Escape presses Cancel
//   ctrl_n         Ctrl+N opens a New Transaction window, filled and stored with Return (OK)
//   quick_add      a payee not on file: Return saves, Return answers Quick Add, Return stores
//                  the new person, Return answers Save
//   new_account    an account name not on file: Return, Yes, the account window's OK, Save
//   account_window_ok      Ctrl+Alt+N shows a New Account window (no event loop of its own),
//                          a new account's name, Return (OK), then the row in the register
//   account_window_escape  the same window closed by Escape, then the row
//   refused_lock          another connection of this process holds the file (BEGIN EXCLUSIVE) for
//                         10 s from the save; the next row is typed during the wait
//   refused_lock_process  the same held by a child sqlite3 process
//   refused_full          the company file may not grow (RLIMIT_FSIZE 0) for 10 s from the save
//   refused_readonly      the file and its folder made read-only (chmod) for 10 s from the save
//                         (as root, the user-interface thread gives up its right to ignore it)
// After a refusal the bench answers the error message itself (if the typed keys did not) and,
// once the file takes writes again, presses Return to save the kept row.
//
// Windows the program shows without an event loop of their own, opened by keys from the
// register's entry row and closed each way they offer; the next register row is typed at once
// after the close and saved with Return (one row a round, --window-rounds rounds of each way):
//   new_account_window  Ctrl+Alt+N (File > New Account...), a name typed, then
//       ok                 Return (OK): the account is stored
//       escape             (no name) Escape (Cancel): closes at once
//       escape_save        Escape asks about the typed name, Return (Save) stores it
//       close_box          (no name) a click on the frame's close box
//       close_box_save     the close box asks, Return (Save)
//       message_return     Return with no name: the message "Please enter a name...", read for
//       message_escape       0.7 s and closed by Return, Escape or its close box; then the name
//       message_close_box    and Return (OK)
//   new_person_window   File > New Person... (Alt+F, Down to it, Return), a first name typed,
//                       closed by ok, escape, escape_save or close_box as above
//   recurring_window    the recurring-item editor on a new item, closed by escape or close_box.
//                       Its "+" is on the Recurring Transactions page, which no key reaches with
//                       the register in view: the bench runs the button's command from its
//                       typist's thread at the first stroke, as the click would, and the
//                       typist waits 0.5 s to see the window before its first key.
//   export_window       File > Export > Account to Text File... (Alt+F, Down, Right, Return):
//       written            Return (Export...), the file dialog: Ctrl+A, a file name, Return; the
//                          typist waits until the window has closed after writing the file
//       written_typed_on   the same, the row typed on at once while the file is written (the
//                          window's progress bar and Cancel in front until it has closed)
//       escape, close_box  the export window closed at once
//       file_dialog_escape, file_dialog_close_box   the file dialog closed so, then Escape
//                          closes the export window
//   delimited_import    File > Import > Delimited Text > Delimited Transactions... with a bank's
//       by_payee           comma file of three rows (Date, Description, Amount; two payees name no
//                          account): Space (Choose File), Ctrl+A, the file's path, Return; Return,
//                          Return (Next, Next); Tab Tab to the preview, each column labelled from
//                          its menu (Space, Downs, Return; Right to the next); Return (Import);
//                          Shift+Tab, Space (By Payee); Return (the file's account proposed);
//                          Shift+Tab, Space (OK to the direction); for each payee its picker
//                          "... could not be found": Down, Return; Return (the count's OK). All
//                          typed at once, the pickers and questions opened by the import's work.
// Each such round also checks that the account or person stored has exactly the name typed
// (and no other was added), that the export file is written only where it should be, and that
// the import stored each of the file's rows once, dated and signed as in the file, the same
// account for every row's file side and for each payee's rows (imported_as_in_file).
// Every round of every scenario ends with the keys the key router still holds once the rows
// are checked (keys_held_at_end, rounds_holding_keys): none may wait after the typing is over.
//
//   bench_key_echo [--busy] [--scenarios LIST] [--intervals 20,40] [--rows 10]
//                  [--refused-rows 2] [--window-rounds 2] COMPANY_FILE
//   (a window scenario's name picks all its ways; NAME:WAY picks one)
//   (works on a copy; the file is not changed. Needs Xvfb and openbox:
//    bash scripts/install-deps.sh xvfb openbox)
// --busy runs two spinning processes per processor for the whole run. QM_BENCH_TRACE=1 prints
// every key press the program's widgets take and each row's check; QM_BENCH_TRACE_TEXT=1 also the
// focused editor's text as it changes.
#include "BenchSupport.h"
#include "KeyEchoX.h"

#include "app/App.h"
#include "app/AppWindows.h"
#include "mainwindow/MainWindow.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"
#include "platform/MenuCommands.h"
#include "app/MenuBar.h"
#include "prefs/Preferences.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QAbstractButton>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <SQLiteCpp/SQLiteCpp.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <fcntl.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using Bench::figure;
using KeyEchoX::nowNs;
using KeyEchoX::Stroke;

namespace {

bool tracing() { return qEnvironmentVariableIsSet("QM_BENCH_TRACE"); }

// ---- what is typed --------------------------------------------------------------------------

// A row as the typist types it, and as it must be stored.
struct TypedRow {
    QDate date;
    QString dateText, payee, account, amount;
    bool expected = true; // false: typed ahead during a refusal (dropping it is right)
};

// What the bench does at a stroke that sends no key.
enum class StrokeAction {
    ClickCloseBox,         // a click on the close box of the window in front
    OpenRecurringItem,     // the recurring pane's "+" command, run on the user-interface thread
    WaitForWindowsToClose, // wait until the register's window is the only one shown
    ReadMessage,           // wait until a message is the active window, then read it (a pause)
};

// A run of characters typed into one field, and the keys of a whole stream.
struct Plan {
    struct Char {
        size_t stroke;
        int run;
        int pos;
    };
    std::vector<Stroke> strokes;
    std::vector<Char> chars;
    std::vector<QString> runs;
    std::vector<int> runRow; // the row each run belongs to; -1: typed into a window, no row's
    std::vector<TypedRow> rows;
    std::vector<size_t> refusalStarts; // strokes whose press starts a refusal
    std::map<size_t, StrokeAction> actions;

    void key(unsigned long keysym, bool control = false, bool alt = false, int pauseMs = 0)
    {
        strokes.push_back({keysym, control, alt, pauseMs});
    }
    void act(StrokeAction action, int pauseMs = 0)
    {
        actions[strokes.size()] = action;
        strokes.push_back({0, false, false, pauseMs});
    }
    void type(const QString& text, int row)
    {
        const int run = int(runs.size());
        runs.push_back(text);
        runRow.push_back(row);
        for (int i = 0; i < text.size(); ++i) {
            chars.push_back({strokes.size(), run, i});
            strokes.push_back({text.at(i).unicode(), false, false, 0});
        }
    }
    int addRow(const TypedRow& row)
    {
        rows.push_back(row);
        return int(rows.size()) - 1;
    }
};

// A row typed into a register's entry row whose date editor has the focus: date, Number, Payee,
// Account, Payment, Deposit (the amount), then Return.
void typeRegisterRow(Plan& plan, int row)
{
    const TypedRow& r = plan.rows[size_t(row)];
    plan.type(r.dateText, row);
    plan.key(XK_Tab); // Number
    plan.key(XK_Tab); // Payee
    if (!r.payee.isEmpty())
        plan.type(r.payee, row);
    plan.key(XK_Tab); // Account
    plan.type(r.account, row);
    plan.key(XK_Tab); // Payment
    plan.key(XK_Tab); // Deposit
    plan.type(r.amount, row);
    plan.key(XK_Return);
}

// ---- what shows -----------------------------------------------------------------------------

// The text left of the cursor in an editor, without a selection there (a completion selected
// after the typed part, or a whole text selected to be typed over).
QString textBeforeCursor(QWidget* w)
{
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (!line)
        if (auto* combo = qobject_cast<QComboBox*>(w))
            line = combo->lineEdit();
    if (line) {
        int end = line->cursorPosition();
        if (line->hasSelectedText())
            end = std::min(end, line->selectionStart());
        return line->text().left(end);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText().left(plain->textCursor().selectionStart());
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->toPlainText().left(rich->textCursor().selectionStart());
    return QString();
}

// The whole text of an editor (the trace's).
QString wholeText(QWidget* w)
{
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (!line)
        if (auto* combo = qobject_cast<QComboBox*>(w))
            line = combo->lineEdit();
    return line ? line->text() : QString();
}

QString describe(const QObject* o)
{
    if (!o)
        return QStringLiteral("(none)");
    QString text = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('/') + o->objectName();
    if (const auto* box = qobject_cast<const QMessageBox*>(o))
        text += QStringLiteral(" \"") + box->text().left(80) + QLatin1Char('"');
    return text;
}

// The editor typed keys reach: the focused one, or while the window system has made no window
// of the program the active one, the one focused in the window the keys were handed back to.
QWidget* typedInto()
{
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    const KeyRouter* router = KeyRouter::instance();
    QWidget* window = router ? router->windowForKeysOfClosedWindow() : nullptr;
    return window ? window->focusWidget() : nullptr;
}

// Watches the focused editor's text before every event the program handles, and every paint: a
// typed character is in the editor once the text left of its cursor ends with the character's
// run typed up to it (or further), and it has shown at the first paint of that window after
// that (the editor's own, or the register's cell it was copied to when the editor moved on).
// A run seen matches only while no later run of the same text has shown.
class EchoWatcher : public QObject {
public:
    EchoWatcher(const Plan& plan, const KeyEchoX::Typist& typist)
        : shownNs(plan.chars.size(), 0), m_plan(plan), m_typist(typist), m_seenNs(plan.chars.size(), 0),
          m_closed(plan.runs.size(), false)
    {
        qApp->installEventFilter(this);
    }
    ~EchoWatcher() override { qApp->removeEventFilter(this); }
    std::vector<qint64> shownNs;
    // Characters that reached an editor, shown or not (yet).
    bool seen(size_t c) const { return m_seenNs[c] != 0; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (tracing() && event->type() == QEvent::KeyPress && (watched == typedInto() || menu)) {
            const auto* k = static_cast<QKeyEvent*>(event);
            std::fprintf(stderr, "  key 0x%x '%s' to %s in %s%s\n", unsigned(k->key()), qPrintable(k->text()),
                         qPrintable(describe(watched)),
                         qPrintable(describe(static_cast<QWidget*>(watched)->window())),
                         menu && menu->activeAction()
                             ? qPrintable(QStringLiteral(" on item ") + menu->activeAction()->objectName())
                             : "");
        }
        look();
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_unshown > 0) {
            QWidget* focus = typedInto();
            if (focus && static_cast<QWidget*>(watched)->window() == focus->window()) {
                const qint64 now = nowNs();
                for (size_t c = 0; c < m_plan.chars.size(); ++c)
                    if (m_seenNs[c] != 0 && shownNs[c] == 0) {
                        shownNs[c] = now;
                        --m_unshown;
                    }
            }
        }
        return false;
    }

private:
    void look()
    {
        QWidget* focus = typedInto();
        if (!focus)
            return;
        const QString before = textBeforeCursor(focus);
        if (before == m_lastText && focus == m_lastFocus)
            return;
        m_lastText = before;
        m_lastFocus = focus;
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE_TEXT"))
            std::fprintf(stderr, "  text \"%s\" (of \"%s\") in %s\n", qPrintable(before),
                         qPrintable(wholeText(focus)), qPrintable(describe(focus)));
        if (before.isEmpty())
            return;
        const size_t pressed = m_typist.pressed();
        const qint64 now = nowNs();
        // The first run with characters pressed and not yet seen that the text shows (a run of
        // the same text as a later one seen is over: the text could only be the later one's).
        int run = -1, shownLength = 0;
        for (size_t c = 0; c < m_plan.chars.size(); ++c) {
            const Plan::Char& ch = m_plan.chars[c];
            if (ch.stroke >= pressed)
                break;
            if (m_seenNs[c] != 0 || m_closed[size_t(ch.run)])
                continue;
            if (ch.run != run) {
                run = ch.run;
                shownLength = 0;
                const QString& text = m_plan.runs[size_t(run)];
                for (int length = int(text.size()); length >= 1; --length) {
                    if (before.endsWith(text.left(length), Qt::CaseInsensitive)) {
                        shownLength = length;
                        break;
                    }
                }
            }
            if (ch.pos < shownLength)
                break;
        }
        if (run < 0 || shownLength == 0)
            return;
        for (size_t c = 0; c < m_plan.chars.size(); ++c) {
            const Plan::Char& ch = m_plan.chars[c];
            if (ch.run == run && ch.pos < shownLength && ch.stroke < pressed && m_seenNs[c] == 0) {
                m_seenNs[c] = now;
                ++m_unshown;
            }
        }
        for (int earlier = 0; earlier < run; ++earlier)
            if (m_plan.runs[size_t(earlier)] == m_plan.runs[size_t(run)])
                m_closed[size_t(earlier)] = true;
        if (qEnvironmentVariableIsSet("QM_BENCH_TRACE_TEXT"))
            std::fprintf(stderr, "  seen run %d \"%s\" up to %d\n", run, qPrintable(m_plan.runs[size_t(run)]), shownLength);
    }

    const Plan& m_plan;
    const KeyEchoX::Typist& m_typist;
    std::vector<qint64> m_seenNs;
    int m_unshown = 0;
    QString m_lastText;
    QPointer<QWidget> m_lastFocus;
    std::vector<bool> m_closed;
};

// ---- what is stored -------------------------------------------------------------------------

qint64 scalar(const char* sql, qint64 bind = 0)
{
    SQLite::Statement q(Db::conn(), sql);
    if (bind != 0)
        q.bind(1, static_cast<int64_t>(bind));
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

QString accountName(qint64 id)
{
    SQLite::Statement q(Db::conn(), "SELECT Name FROM Accounts WHERE ID = ?");
    q.bind(1, static_cast<int64_t>(id));
    return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
}

// Every stored transaction row by ID, with a hash of all its columns.
std::vector<std::pair<qint64, size_t>> rowHashes()
{
    std::vector<std::pair<qint64, size_t>> out;
    SQLite::Statement q(Db::conn(),
                        "SELECT ID, TransactionAttachedTo, FiscalYear, AccountFrom, AccountTo, Payee, DateCreated, "
                        "Amount, ExchangeRate, Currency, Reconciled, CheckNumber, Memo, PaymentMethod, "
                        "BrackenwellID, BrackenwellType, ExtraNotes, length(ImageData) FROM Transactions ORDER BY ID");
    const int columns = q.getColumnCount();
    while (q.executeStep()) {
        QByteArray bytes;
        for (int i = 1; i < columns; ++i) {
            const SQLite::Column c = q.getColumn(i);
            bytes += c.isNull() ? QByteArray("\x01N") : QByteArray(c.getText());
            bytes += '\x1f';
        }
        out.emplace_back(q.getColumn(0).getInt64(), size_t(qHash(bytes)));
    }
    return out;
}

// Rows of `before` that are gone or changed in `after`.
int changedRows(const std::vector<std::pair<qint64, size_t>>& before,
                const std::vector<std::pair<qint64, size_t>>& after)
{
    int changed = 0;
    size_t j = 0;
    for (const auto& [id, hash] : before) {
        while (j < after.size() && after[j].first < id)
            ++j;
        if (j == after.size() || after[j].first != id || after[j].second != hash)
            ++changed;
    }
    return changed;
}

struct StoredCheck {
    std::vector<bool> rowAsTyped;            // per typed row
    std::vector<std::array<bool, 4>> fields; // date, payee, account, amount stored as typed
    int notTyped = 0;                        // new rows that match no typed row
};

// The rows stored after `lastIdBefore`, matched to the typed rows by their amounts.
StoredCheck checkStored(const Plan& plan, qint64 lastIdBefore, qint64 viewedAccount,
                        const std::vector<double>& importedAmounts = {})
{
    StoredCheck check;
    check.rowAsTyped.assign(plan.rows.size(), false);
    check.fields.assign(plan.rows.size(), {false, false, false, false});
    SQLite::Statement q(Db::conn(), "SELECT ID, AccountFrom, AccountTo, Payee, DateCreated, Amount FROM Transactions "
                                    "WHERE ID > ? ORDER BY ID");
    q.bind(1, static_cast<int64_t>(lastIdBefore));
    std::vector<int> matches(plan.rows.size(), 0);
    while (q.executeStep()) {
        const qint64 from = q.getColumn(1).getInt64(), to = q.getColumn(2).getInt64();
        const qint64 payee = q.getColumn(3).getInt64();
        const QDate date = Db::readDate(q.getColumn(4)).date();
        const double amount = std::fabs(q.getColumn(5).getDouble());
        if (std::any_of(importedAmounts.begin(), importedAmounts.end(),
                        [amount](double a) { return std::fabs(std::fabs(a) - amount) < 0.005; }))
            continue; // an imported row, checked on its own
        int found = -1;
        for (size_t k = 0; k < plan.rows.size(); ++k)
            if (std::fabs(ValueText::readNumber(plan.rows[k].amount) - amount) < 0.005)
                found = int(k);
        if (found < 0) {
            ++check.notTyped;
            if (tracing())
                std::fprintf(stderr, "  stored row %lld (amount %.2f) was not typed\n",
                             static_cast<long long>(q.getColumn(0).getInt64()), amount);
            continue;
        }
        const TypedRow& r = plan.rows[size_t(found)];
        const qint64 other = from == viewedAccount ? to : (to == viewedAccount ? from : -1);
        std::array<bool, 4> ok{};
        ok[0] = date == r.date;
        ok[1] = r.payee.isEmpty()
                    ? payee <= 0
                    : payee > 0 && payee == Globals::idOnFileForName(Globals::NamedRecord::Person, r.payee);
        ok[2] = other > 0 && accountName(other).compare(r.account, Qt::CaseInsensitive) == 0;
        ok[3] = true;
        if (++matches[size_t(found)] > 1)
            ++check.notTyped; // stored twice
        check.fields[size_t(found)] = ok;
        check.rowAsTyped[size_t(found)] = matches[size_t(found)] == 1 && ok[0] && ok[1] && ok[2];
        if (tracing() && !check.rowAsTyped[size_t(found)])
            std::fprintf(stderr, "  row %d stored as: date %s payee %lld other account %s\n", found,
                         qPrintable(date.toString(Qt::ISODate)), payee, qPrintable(accountName(other)));
    }
    return check;
}

// ---- refusals -------------------------------------------------------------------------------

// Something that refuses the program's writes from its start() until its end() (both may be
// called from the typist's thread; `onUserInterfaceThread` parts from the bench's own loop).
class Refusal {
public:
    virtual ~Refusal() = default;
    virtual void prepare() {}     // user-interface thread, before the typing
    virtual void start() = 0;     // at the press of the save key
    virtual void end() = 0;       // user-interface thread, 10 s later
    virtual void finish() {}      // user-interface thread, after all
};

// Another connection's BEGIN EXCLUSIVE, on a thread of this process.
class LockByThread : public Refusal {
public:
    explicit LockByThread(QString path) : m_path(std::move(path)) {}
    ~LockByThread() override { finish(); }
    void prepare() override
    {
        sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // Taken once the program's own reading of the moment is over, as another program's would.
        sqlite3_busy_timeout(m_db, 5000);
    }
    // Taken on a thread of its own, so that the typist goes on at its pace meanwhile.
    void start() override
    {
        m_taker = std::thread([this] {
            if (m_db && sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                std::fprintf(stderr, "the lock was not taken: %s\n", sqlite3_errmsg(m_db));
        });
    }
    void end() override
    {
        if (m_taker.joinable())
            m_taker.join();
        if (m_db)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    void finish() override
    {
        if (m_taker.joinable())
            m_taker.join();
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    std::thread m_taker;
};

// The same held by a child sqlite3 process, its commands written to its standard input.
class LockByProcess : public Refusal {
public:
    explicit LockByProcess(QString path) : m_path(std::move(path)) {}
    ~LockByProcess() override { finish(); }
    void prepare() override
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const QByteArray path = QFile::encodeName(m_path);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("sqlite3", "sqlite3", path.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        m_input = fds[1];
        // It waits for the program's own reading of the moment, as any program on the file would.
        say(".timeout 5000\n");
    }
    // (Not waited for here: the typist goes on at its pace while the lock is being taken.)
    void start() override { say("BEGIN EXCLUSIVE;\n"); }
    void end() override { say("COMMIT;\n"); }
    void finish() override
    {
        if (m_input >= 0) {
            say(".quit\n");
            close(m_input);
            m_input = -1;
        }
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    void say(const char* text)
    {
        if (m_input >= 0 && write(m_input, text, std::strlen(text)) < 0)
            std::fprintf(stderr, "the sqlite3 process did not take its command\n");
    }
    QString m_path;
    pid_t m_pid = -1;
    int m_input = -1;
};

// No file may grow: RLIMIT_FSIZE 0 for the whole process (SIGXFSZ ignored, so a write fails
// with EFBIG, as on a full disk it fails with ENOSPC).
class FileMayNotGrow : public Refusal {
public:
    void prepare() override
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
    }
    void start() override
    {
        rlimit none = m_before;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    void end() override { setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before{};
};

// The company file and its folder read-only. The open connection's file stays writable through
// its descriptor, but its journal cannot be made in the folder. Root ignores file modes, so the
// user-interface thread (where the program writes) gives up that right meanwhile.
class ReadOnlyFile : public Refusal {
public:
    explicit ReadOnlyFile(QString path) : m_path(std::move(path)) {}
    void prepare() override
    {
        if (geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        syscall(SYS_capget, &header, m_caps);
        __user_cap_data_struct fewer[2];
        std::memcpy(fewer, m_caps, sizeof fewer);
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            fewer[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = syscall(SYS_capset, &header, fewer) == 0;
    }
    void start() override
    {
        chmod(QFile::encodeName(m_path).constData(), 0444);
        chmod(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), 0555);
    }
    void end() override
    {
        chmod(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), 0755);
        chmod(QFile::encodeName(m_path).constData(), 0644);
        if (m_dropped) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            syscall(SYS_capset, &header, m_caps);
            m_dropped = false;
        }
    }

private:
    QString m_path;
    __user_cap_data_struct m_caps[2]{};
    bool m_dropped = false;
};

// ---- the run --------------------------------------------------------------------------------

struct Options {
    std::vector<QString> scenarios;
    std::vector<int> intervals{20, 40};
    int rows = 10;
    int refusedRows = 2;
    int windowRounds = 2;
    bool busy = false;
    QString file;
};

// A window the program shows without an event loop of its own, and the ways it is closed.
struct WindowScenario {
    QString name;
    std::vector<QString> ways;
};

const std::vector<WindowScenario>& windowScenarios()
{
    static const std::vector<WindowScenario> all{
        {QStringLiteral("new_account_window"),
         {QStringLiteral("ok"), QStringLiteral("escape"), QStringLiteral("escape_save"), QStringLiteral("close_box"),
          QStringLiteral("close_box_save"), QStringLiteral("message_return"), QStringLiteral("message_escape"),
          QStringLiteral("message_close_box")}},
        {QStringLiteral("new_person_window"),
         {QStringLiteral("ok"), QStringLiteral("escape"), QStringLiteral("escape_save"), QStringLiteral("close_box")}},
        {QStringLiteral("recurring_window"), {QStringLiteral("escape"), QStringLiteral("close_box")}},
        {QStringLiteral("export_window"),
         {QStringLiteral("written"), QStringLiteral("written_typed_on"), QStringLiteral("escape"),
          QStringLiteral("close_box"),
          QStringLiteral("file_dialog_escape"), QStringLiteral("file_dialog_close_box")}},
        {QStringLiteral("delimited_import"), {QStringLiteral("by_payee")}},
    };
    return all;
}

// The window scenario a name picks ("NAME" or "NAME:WAY"), and its ways picked; nullptr for
// a name that picks none.
const WindowScenario* pickWindowScenario(const QString& picked, std::vector<QString>* ways = nullptr)
{
    const QString name = picked.section(QLatin1Char(':'), 0, 0);
    const QString way = picked.section(QLatin1Char(':'), 1);
    for (const WindowScenario& scenario : windowScenarios()) {
        if (scenario.name != name)
            continue;
        if (!way.isEmpty() && std::find(scenario.ways.begin(), scenario.ways.end(), way) == scenario.ways.end())
            return nullptr;
        if (ways)
            *ways = way.isEmpty() ? scenario.ways : std::vector<QString>{way};
        return &scenario;
    }
    return nullptr;
}

const std::vector<QString>& allScenarios()
{
    static const std::vector<QString> all{
        QStringLiteral("register"),       QStringLiteral("account"),        QStringLiteral("ctrl_return_ok"),
        QStringLiteral("ctrl_return_cancel"), QStringLiteral("ctrl_n"),    QStringLiteral("quick_add"),
        QStringLiteral("new_account"),    QStringLiteral("account_window_ok"), QStringLiteral("account_window_escape"),
        QStringLiteral("refused_lock"),   QStringLiteral("refused_lock_process"),
        QStringLiteral("refused_full"),   QStringLiteral("refused_readonly"), QStringLiteral("new_account_window"),
        QStringLiteral("new_person_window"), QStringLiteral("recurring_window"), QStringLiteral("export_window"),
        QStringLiteral("delimited_import")};
    return all;
}

bool parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const auto next = [&]() { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (a == QLatin1String("--busy"))
            o.busy = true;
        else if (a == QLatin1String("--scenarios"))
            for (const QString& s : next().split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.scenarios.push_back(s);
        else if (a == QLatin1String("--intervals")) {
            o.intervals.clear();
            for (const QString& s : next().split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.intervals.push_back(s.toInt());
        } else if (a == QLatin1String("--rows"))
            o.rows = next().toInt();
        else if (a == QLatin1String("--refused-rows"))
            o.refusedRows = next().toInt();
        else if (a == QLatin1String("--window-rounds"))
            o.windowRounds = next().toInt();
        else if (a.startsWith(QLatin1String("--")))
            return false;
        else
            o.file = a;
    }
    if (o.scenarios.empty())
        o.scenarios = allScenarios();
    for (const QString& s : o.scenarios)
        if (std::find(allScenarios().begin(), allScenarios().end(), s) == allScenarios().end()
            && !pickWindowScenario(s)) {
            std::fprintf(stderr, "no scenario %s\n", qPrintable(s));
            return false;
        }
    return !o.file.isEmpty() && o.rows > 0 && o.windowRounds > 0 && !o.intervals.empty();
}

// What one scenario at one interval measured.
struct Result {
    std::vector<double> echoesMs;
    int keysLost = 0, keysNotShown = 0, chars = 0;
    int rowsExpected = 0, rowsAsTyped = 0, rowsNotTyped = 0;
    int otherRowsChanged = 0;
    int windowsLeftOpen = 0;
    int errorsShown = 0, errorsAnsweredByTypedAhead = 0;
    int typedAheadRows = 0, typedAheadRowsStored = 0, typedAheadKeysShown = 0, typedAheadKeys = 0;
    // Keys the key router still held once a round's rows were checked.
    int rounds = 0, roundsHolding = 0, keysHeld = 0;
    // Windows closed before the row was typed.
    int closeBoxesNotFound = 0;
    bool checksRecords = false, checksFiles = false;
    int recordsExpected = 0, recordsAsTyped = 0, recordsNotTyped = 0;
    int filesExpected = 0, filesWritten = 0, filesNotWanted = 0;
    bool checksImports = false;
    int importRowsExpected = 0, importRowsAsInFile = 0;
};

// What a round that opens a window must leave on file besides its row.
struct WindowCheck {
    enum class Record { None, Account, Person };
    Record record = Record::None;
    QString name;          // typed into the window's name field
    bool created = false;  // the way it was closed stores it
    QString exportFolder;  // where the export writes (empty: no export)
    QString exportFile;    // the file name typed (empty: none is written)
    // The rows of the file an import reads, as they must be stored.
    struct ImportedRow {
        QDate date;
        double amount = 0; // signed as in the file
        QString payee;
    };
    std::vector<ImportedRow> imported;
};

// Closes a window the typed keys left open, as the user would without keeping its typing: a
// question the closing asks is answered Don't Save (or cancelled) from inside its own event
// loop. While it runs, the bench's own part in the typing loop waits (it would see the
// question as another window left open).
bool g_closingLeftOpen = false;

void closeWithoutKeeping(QWidget* window)
{
    g_closingLeftOpen = true;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, [window] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == window)
            return;
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Don"))) {
                b->click();
                return;
            }
        box->reject();
    });
    answer.start();
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
    answer.stop();
    g_closingLeftOpen = false;
}

// Runs `read` from inside an event loop, as the program's own loop would see it: the key router
// tells a wait that is still open by the level of the event loop it runs in.
template <typename Read>
auto readInEventLoop(Read read)
{
    decltype(read()) value{};
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        value = read();
        loop.quit();
    });
    loop.exec();
    return value;
}

// The files in a folder, by name.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// How many keys showed later than the given time: the slowest echo alone is one key of a run.
double echoesOver(const std::vector<double>& echoesMs, double ms)
{
    return double(std::count_if(echoesMs.begin(), echoesMs.end(), [ms](double e) { return e > ms; }));
}

class KeyBench {
public:
    KeyBench(const Options& options, QString path, qint64 account)
        : m_options(options), m_path(std::move(path)), m_account(account)
    {
    }
    bool setUp();
    void run();

private:
    struct Round {
        Plan plan;
        RegisterView* reg = nullptr;
        QWidget* host = nullptr;
        std::unique_ptr<Refusal> refusal;
        WindowCheck check;
    };
    RegisterView* hostRegister(const QString& scenario, QWidget** host);
    bool bringUp(RegisterView* reg, QWidget* host);
    void buildPlan(const QString& scenario, int interval, int round, Plan& plan);
    void buildWindowPlan(const QString& scenario, const QString& way, int interval, int k, Round& round);
    void runWindowScenario(const WindowScenario& scenario, const std::vector<QString>& ways);
    void addToAll(const Result& result);
    TypedRow rowFor(const QString& scenario, int interval, int k, bool expected = true);
    void typeAndSettle(Round& round, int interval, Result& result);
    void tidy(RegisterView* reg, QWidget* host, Result& result);
    void report(const QString& scenario, int interval, const Result& r);

    const Options& m_options;
    QString m_path;
    qint64 m_account;
    QString m_accountName, m_incomeName;
    qint64 m_newestYear = 0;
    QDate m_lastDay;
    MainWindow* m_main = nullptr;
    QPointer<QWidget> m_accountWindow;
    Result m_all;
    int m_scenarioIndex = 0;
};

bool KeyBench::setUp()
{
    m_accountName = accountName(m_account);
    m_incomeName = accountName(scalar("SELECT ID FROM Accounts WHERE Type = 3 ORDER BY ID LIMIT 1"));
    m_newestYear =
        scalar("SELECT MAX(FiscalYear) FROM Transactions WHERE AccountFrom = ?1 OR AccountTo = ?1", m_account);
    {
        SQLite::Statement q(Db::conn(), "SELECT MAX(DateCreated) FROM Transactions WHERE FiscalYear = ? AND "
                                        "(AccountFrom = ? OR AccountTo = ?)");
        q.bind(1, static_cast<int64_t>(m_newestYear));
        q.bind(2, static_cast<int64_t>(m_account));
        q.bind(3, static_cast<int64_t>(m_account));
        if (q.executeStep())
            m_lastDay = Db::readDate(q.getColumn(0)).date();
    }
    // The folder the account export offers, as on a user's machine.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    App().hasOpenedMainWindow = true;
    m_main = MainWindow::instance();
    m_main->resize(1100, 700);
    m_main->show();
    m_main->activateWindow();
    m_main->reloadAccountList();
    m_main->chooseFiscalYear(m_newestYear);
    m_main->selectAccountRow(m_account);
    RegisterView* reg = m_main->registerView;
    if (!Bench::waitFor([&] { return reg->viewedAccountID == m_account && !reg->IsLoading(); }, 300000))
        return false;
    Globals::waitForBalanceWorkers(-1);
    Bench::waitFor([] { return false; }, 500);
    figure("shown_rows", double(reg->listCount()), "rows", 0);
    return true;
}

// The register a scenario types into, and its window (the account window opened on first use).
RegisterView* KeyBench::hostRegister(const QString& scenario, QWidget** host)
{
    if (scenario != QLatin1String("account")) {
        *host = m_main;
        return m_main->registerView;
    }
    if (!m_accountWindow) {
        Globals::openers().openAccountWindow(m_account, m_accountName);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != m_main && top->isVisible() && top->findChild<RegisterView*>())
                m_accountWindow = top;
    }
    *host = m_accountWindow;
    return m_accountWindow ? m_accountWindow->findChild<RegisterView*>() : nullptr;
}

// The register's window in front with its entry row's date editor focused, nothing loading.
bool KeyBench::bringUp(RegisterView* reg, QWidget* host)
{
    if (FiscalYearSplit::selectedFiscalYear != m_newestYear)
        m_main->chooseFiscalYear(m_newestYear);
    Bench::waitFor([&] { return !reg->IsLoading(); }, 300000);
    Globals::waitForBalanceWorkers(-1);
    host->raise();
    host->activateWindow();
    Bench::waitFor([&] { return host->isActiveWindow(); }, 5000);
    reg->editEntryRow();
    const bool ready = Bench::waitFor(
        [&] { return host->isActiveWindow() && QApplication::focusWidget() && reg->isAncestorOf(QApplication::focusWidget()); },
        5000);
    Bench::waitFor([] { return false; }, 300);
    if (!ready)
        std::fprintf(stderr, "the register did not take the focus (focus on %s)\n",
                     qPrintable(describe(QApplication::focusWidget())));
    return ready;
}

TypedRow KeyBench::rowFor(const QString& scenario, int interval, int k, bool expected)
{
    TypedRow r;
    // Days of the newest fiscal year shown, a different one for each row.
    r.date = m_lastDay.addDays(-(k % 20));
    if (FiscalYearSplit::fiscalYearForDate(QDateTime(r.date, QTime(12, 0))) != m_newestYear)
        r.date = m_lastDay;
    r.dateText = ValueText::formatDate(r.date);
    r.account = m_incomeName;
    // Amounts tell the rows apart: unique in the scenario.
    r.amount = QStringLiteral("%1.%2").arg(31 + k).arg(interval % 100, 2, 10, QLatin1Char('0'));
    const QString tag = QStringLiteral("%1 %2 %3").arg(m_scenarioIndex).arg(interval).arg(k);
    if (scenario == QLatin1String("quick_add"))
        r.payee = QStringLiteral("Zephyr Quill ") + tag;
    if (scenario == QLatin1String("new_account"))
        r.account = QStringLiteral("Zephyr Income ") + tag;
    r.expected = expected;
    return r;
}

void KeyBench::buildPlan(const QString& scenario, int interval, int round, Plan& plan)
{
    if (scenario.startsWith(QLatin1String("refused"))) {
        // The refused row, and the next one typed at once.
        const int refused = plan.addRow(rowFor(scenario, interval, 2 * round));
        typeRegisterRow(plan, refused);
        plan.refusalStarts.push_back(plan.strokes.size() - 1);
        const int next = plan.addRow(rowFor(scenario, interval, 2 * round + 1, false));
        typeRegisterRow(plan, next);
        return;
    }
    for (int k = 0; k < m_options.rows; ++k) {
        const int row = plan.addRow(rowFor(scenario, interval, k));
        if (scenario.startsWith(QLatin1String("ctrl_return"))) {
            plan.key(XK_Up);
            plan.key(XK_Return, true);
            plan.key(scenario.endsWith(QLatin1String("ok")) ? XK_Return : XK_Escape);
            typeRegisterRow(plan, row);
        } else if (scenario.startsWith(QLatin1String("account_window"))) {
            plan.key(XK_n, true, true); // File > New Account...: the window opens on its name
            if (scenario.endsWith(QLatin1String("ok"))) {
                plan.type(QStringLiteral("Zephyr Bank %1 %2 %3").arg(m_scenarioIndex).arg(interval).arg(k), row);
                plan.key(XK_Return); // OK
            } else {
                plan.key(XK_Escape); // Cancel
            }
            typeRegisterRow(plan, row);
        } else if (scenario == QLatin1String("ctrl_n")) {
            // The window opens with its account field focused: the register's account, the
            // date, the line's account (left as it is), its amount, the next line's account
            // (the other account), Return to take the line, Return (OK).
            const TypedRow& r = plan.rows[size_t(row)];
            plan.key(XK_n, true);
            plan.type(m_accountName, row);
            plan.key(XK_Tab);
            plan.type(r.dateText, row);
            plan.key(XK_Tab);
            plan.key(XK_Tab);
            plan.type(r.amount, row);
            plan.key(XK_Tab);
            plan.type(r.account, row);
            plan.key(XK_Return); // takes the line
            plan.key(XK_Return); // OK
        } else {
            typeRegisterRow(plan, row);
            if (scenario == QLatin1String("quick_add") || scenario == QLatin1String("new_account")) {
                plan.key(XK_Return); // Quick Add / Yes
                plan.key(XK_Return); // the new person's or account's window: OK
                plan.key(XK_Return); // Save
            }
        }
    }
}

// How long the typist takes where a person would: to read a message before answering it (the
// program takes a key for a message only after a pause), to reach a window's close box with
// the mouse, and to see a window the mouse opened before typing into it.
constexpr int messageReadMs = 700;
constexpr int mouseToCloseBoxMs = 600;
constexpr int windowSeenMs = 500;

// The strokes that open a menu bar item from the keyboard: Alt and the menu's letter (the menu
// opens on its first item), Down past the items a menu lets the keys reach (enabled ones, no
// separators) to the item or to the submenu that holds it, Right into that submenu (it opens on
// its first item), and so on down to the item, then Return. False when the item is not in the
// menu or cannot be chosen.
bool openFromMenu(Plan& plan, unsigned long menuLetter, const QString& menuName, const QString& itemName)
{
    MenuCommands::runEnablingPass(); // as the menu does when it shows
    QMenu* menu = MenuBar::instance().menu(menuName);
    QAction* item = MenuBar::instance().item(itemName);
    if (!menu || !item || !item->isEnabled())
        return false;
    // The Downs in each menu on the way to the item: empty when the item is not below `in`.
    std::function<std::vector<int>(const QMenu*)> path = [&](const QMenu* in) -> std::vector<int> {
        int steps = 0;
        for (const QAction* a : in->actions()) {
            if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                continue;
            if (a == item)
                return {steps};
            if (a->menu()) {
                std::vector<int> below = path(a->menu());
                if (!below.empty()) {
                    below.insert(below.begin(), steps);
                    return below;
                }
            }
            ++steps;
        }
        return {};
    };
    const std::vector<int> downs = path(menu);
    if (downs.empty())
        return false;
    plan.key(menuLetter, false, true);
    for (size_t level = 0; level < downs.size(); ++level) {
        if (level > 0)
            plan.key(XK_Right);
        for (int i = 0; i < downs[level]; ++i)
            plan.key(XK_Down);
    }
    plan.key(XK_Return);
    return true;
}

// One round of a window scenario: the window opened by keys from the register's entry row,
// closed by `way`, and the next row typed at once.
void KeyBench::buildWindowPlan(const QString& scenario, const QString& way, int interval, int k, Round& round)
{
    Plan& plan = round.plan;
    WindowCheck& check = round.check;
    const QString tag = QStringLiteral("%1 %2 %3").arg(m_scenarioIndex).arg(interval).arg(k);
    const auto typeName = [&] { plan.type(check.name, -1); };
    // The ways of a window with a name field: closed by OK, or by Escape or its close box, with
    // nothing typed (it closes at once) or with the name typed (Return answers Save).
    const auto closeNamed = [&] {
        if (way == QLatin1String("ok")) {
            typeName();
            plan.key(XK_Return);
            check.created = true;
        } else if (way == QLatin1String("escape")) {
            plan.key(XK_Escape);
        } else if (way == QLatin1String("escape_save")) {
            typeName();
            plan.key(XK_Escape);
            plan.key(XK_Return); // Save
            check.created = true;
        } else if (way == QLatin1String("close_box")) {
            plan.act(StrokeAction::ClickCloseBox, mouseToCloseBoxMs);
        } else if (way == QLatin1String("close_box_save")) {
            typeName();
            plan.act(StrokeAction::ClickCloseBox, mouseToCloseBoxMs);
            plan.key(XK_Return); // Save
            check.created = true;
        }
    };
    if (scenario == QLatin1String("new_account_window")) {
        check.record = WindowCheck::Record::Account;
        check.name = QStringLiteral("Zephyr Ledger ") + tag;
        plan.key(XK_n, true, true); // Ctrl+Alt+N
        if (way.startsWith(QLatin1String("message"))) {
            plan.key(XK_Return); // OK with no name: "Please enter a name for this Account."
            if (way == QLatin1String("message_return"))
                plan.key(XK_Return, false, false, messageReadMs);
            else if (way == QLatin1String("message_escape"))
                plan.key(XK_Escape, false, false, messageReadMs);
            else
                plan.act(StrokeAction::ClickCloseBox, messageReadMs);
            typeName();
            plan.key(XK_Return);
            check.created = true;
        } else {
            closeNamed();
        }
    } else if (scenario == QLatin1String("new_person_window")) {
        check.record = WindowCheck::Record::Person;
        check.name = QStringLiteral("Zephyr Person ") + tag;
        if (!openFromMenu(plan, XK_f, QStringLiteral("FileMenu"), QStringLiteral("FileNewPerson")))
            std::fprintf(stderr, "File > New Person... cannot be chosen\n");
        closeNamed();
    } else if (scenario == QLatin1String("recurring_window")) {
        plan.act(StrokeAction::OpenRecurringItem);
        if (way == QLatin1String("escape"))
            plan.key(XK_Escape, false, false, windowSeenMs);
        else
            plan.act(StrokeAction::ClickCloseBox, windowSeenMs);
    } else if (scenario == QLatin1String("export_window")) {
        check.exportFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!openFromMenu(plan, XK_f, QStringLiteral("FileMenu"), QStringLiteral("ExportAccounttoTextFile")))
            std::fprintf(stderr, "File > Export > Account to Text File... cannot be chosen\n");
        if (way == QLatin1String("written") || way == QLatin1String("written_typed_on")) {
            check.exportFile = QStringLiteral("kb-export-%1-%2-%3.txt").arg(m_scenarioIndex).arg(interval).arg(k);
            plan.key(XK_Return); // Export...: the file dialog
            plan.key(XK_a, true); // the suggested name, typed over
            plan.type(check.exportFile, -1);
            plan.key(XK_Return);
            // Typed on at once while the file is written, or once the window has gone.
            if (way == QLatin1String("written"))
                plan.act(StrokeAction::WaitForWindowsToClose);
        } else if (way == QLatin1String("escape")) {
            plan.key(XK_Escape);
        } else if (way == QLatin1String("close_box")) {
            plan.act(StrokeAction::ClickCloseBox, mouseToCloseBoxMs);
        } else if (way == QLatin1String("file_dialog_escape")) {
            plan.key(XK_Return);
            plan.key(XK_Escape); // the file dialog
            plan.key(XK_Escape); // the export window
        } else if (way == QLatin1String("file_dialog_close_box")) {
            plan.key(XK_Return);
            plan.act(StrokeAction::ClickCloseBox, mouseToCloseBoxMs); // the file dialog's
            plan.key(XK_Escape); // the export window
        }
    } else if (scenario == QLatin1String("delimited_import")) {
        // Three rows of a bank's file; two payees name no account, so two pickers. The
        // amounts are apart from the register rows' (31 and up) and from every other round's.
        const int base = 500 + 10 * (m_scenarioIndex % 10) + 100 * (k % 40) + (interval % 100) * 7;
        const QString cafe = QStringLiteral("Zephyr Cafe ") + tag, books = QStringLiteral("Zephyr Books ") + tag;
        check.imported = {{QDate(2026, 1, 13), -(base + 0.25), cafe},
                          {QDate(2026, 1, 14), -(base + 1.5), books},
                          {QDate(2026, 1, 15), base + 2.75, cafe}};
        QString csv = QStringLiteral("Date,Description,Amount\n");
        for (const WindowCheck::ImportedRow& r : check.imported)
            csv += QStringLiteral("%1,%2,%3\n")
                       .arg(r.date.toString(QStringLiteral("MM/dd/yyyy")), r.payee, QString::number(r.amount, 'f', 2));
        const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath(QStringLiteral("kb-import-%1-%2-%3.csv").arg(m_scenarioIndex).arg(interval).arg(k));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(csv.toUtf8()) < 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        f.close();
        if (!openFromMenu(plan, XK_f, QStringLiteral("FileMenu"), QStringLiteral("DelimitedTextDeliimitedTransactions")))
            std::fprintf(stderr, "File > Import > Delimited Text > Delimited Transactions... cannot be chosen\n");
        plan.key(XK_space); // Choose File: the file dialog
        plan.key(XK_a, true);
        plan.type(path, -1);
        plan.key(XK_Return);
        plan.key(XK_Return); // Next: the file split by its commas, the header line left out
        plan.key(XK_Return); // Next: the labels, Column Type focused
        plan.key(XK_Tab);
        plan.key(XK_Tab); // the preview, on its first column
        // Each column's menu opens on "None": Date, Payee and Amount are 7, 3 and 4 Downs on.
        for (const int downs : {7, 3, 4}) {
            if (downs != 7)
                plan.key(XK_Right);
            plan.key(XK_space);
            for (int i = 0; i < downs; ++i)
                plan.key(XK_Down);
            plan.key(XK_Return);
        }
        // A message takes no key typed ahead of it (each is dropped, with a beep): the typist
        // looks up and reads each one before answering it. The pickers take keys typed at once.
        plan.key(XK_Return); // Import
        plan.act(StrokeAction::ReadMessage); // "no Account To or Account From column"
        plan.key(XK_ISO_Left_Tab); // Cancel to By Payee
        plan.key(XK_space);
        plan.key(XK_Return); // the file's account: the one proposed
        plan.act(StrokeAction::ReadMessage); // the direction
        plan.key(XK_ISO_Left_Tab); // Cancel to OK
        plan.key(XK_space);
        for (int picker = 0; picker < 2; ++picker) { // "... could not be found": the next account
            plan.key(XK_Down);
            plan.key(XK_Return);
        }
        plan.act(StrokeAction::ReadMessage); // "Imported 3 Transactions."
        plan.key(XK_Return);
    }
    const int row = plan.addRow(rowFor(scenario, interval, k));
    typeRegisterRow(plan, row);
}

void KeyBench::typeAndSettle(Round& round, int interval, Result& result)
{
    Plan& plan = round.plan;
    RegisterView* reg = round.reg;
    KeyEchoX::Typist typist;
    EchoWatcher watcher(plan, typist);
    const qint64 lastIdBefore = scalar("SELECT MAX(ID) FROM Transactions");
    const auto hashesBefore = rowHashes();
    const WindowCheck& check = round.check;
    const qint64 accountsBefore = scalar("SELECT COUNT(*) FROM Accounts");
    const qint64 peopleBefore = scalar("SELECT COUNT(*) FROM People");
    const QStringList filesBefore = check.exportFolder.isEmpty() ? QStringList() : filesIn(check.exportFolder);
    if (round.refusal)
        round.refusal->prepare();

    // What the typist's thread needs to know of the windows, published by the bench's part
    // below: the X window of the one in front other than the register's, and whether any is.
    std::atomic<unsigned long> frontWindow{0};
    std::atomic<bool> onlyHostShown{true};
    std::atomic<bool> messageActive{false};
    std::atomic<qint64> refusalStartNs{0};
    typist.start(plan.strokes, interval, [&](size_t i) {
        if (round.refusal && std::find(plan.refusalStarts.begin(), plan.refusalStarts.end(), i) != plan.refusalStarts.end()) {
            round.refusal->start();
            refusalStartNs = nowNs();
        }
        const auto action = plan.actions.find(i);
        if (action == plan.actions.end())
            return;
        switch (action->second) {
        case StrokeAction::ClickCloseBox:
            if (const unsigned long w = frontWindow.load(); w == 0 || !KeyEchoX::Typist::clickCloseBox(w)) {
                ++result.closeBoxesNotFound;
                if (tracing())
                    std::fprintf(stderr, "  no close box to click (window 0x%lx)\n", w);
            }
            break;
        case StrokeAction::OpenRecurringItem:
            QMetaObject::invokeMethod(
                qApp, [] { Globals::editRecurringTransaction(QVariant(qint64(-1))); }, Qt::QueuedConnection);
            break;
        case StrokeAction::ReadMessage:
            for (int waited = 0; waited < 120000 && !messageActive.load(); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(KeyRouter::answerPauseMs + 100));
            break;
        case StrokeAction::WaitForWindowsToClose:
            for (int waited = 0; waited < 120000 && !onlyHostShown.load(); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            break;
        }
    });

    // The bench's own part while the program works, run every millisecond from whatever
    // event loop is running (a question's too): the end of a refusal, the answer to its message,
    // the save of the kept row, and at last closing what the keys left open.
    qint64 lastKeyNs = 0;
    qint64 refusalEndedNs = 0, resavedNs = 0, quietSinceNs = 0, answeredNs = 0;
    QPointer<QWidget> message;
    bool messageAnsweredByBench = false;
    const auto modal = [&]() -> QWidget* {
        QWidget* m = QApplication::activeModalWidget();
        return m && m->isVisible() ? m : nullptr;
    };
    // A question or window the typed keys left open: counted, and closed.
    const auto closeLeftOpen = [&](QWidget* m) {
        ++result.windowsLeftOpen;
        if (tracing())
            std::fprintf(stderr, "  left open: %s\n", qPrintable(describe(m)));
        closeWithoutKeeping(m);
    };
    const auto finished = [&]() {
        if (g_closingLeftOpen)
            return false;
        const qint64 now = nowNs();
        const bool allPressed = typist.pressed() == typist.count();
        if (allPressed && lastKeyNs == 0)
            lastKeyNs = now;
        if (round.refusal && refusalStartNs != 0) {
            // The message the refusal brought: answered by the typed keys, or by the bench.
            if (message && !message->isVisible())
                message = nullptr;
            if (QWidget* m = modal(); m && m != message && refusalEndedNs == 0) {
                message = m;
                ++result.errorsShown;
                messageAnsweredByBench = false;
                if (tracing())
                    std::fprintf(stderr, "  message at %.0f ms after the save: %s\n",
                                 (now - refusalStartNs) / 1e6, qPrintable(describe(m)));
            }
            if (refusalEndedNs == 0 && now - refusalStartNs >= 10'000'000'000LL) {
                round.refusal->end();
                refusalEndedNs = now;
            }
        }
        if (!allPressed || now - lastKeyNs < 2'000'000'000LL)
            return false;
        if (round.refusal) {
            if (refusalEndedNs == 0)
                return false;
            if (QWidget* m = modal()) {
                // The refusal's message still up once the typing is over and the file takes
                // writes again: the bench answers it (Return). Any other question the typed keys
                // brought up is left open by them, and cancelled.
                if (m == message && !messageAnsweredByBench && now - refusalEndedNs > 300'000'000LL) {
                    messageAnsweredByBench = true;
                    answeredNs = now;
                    KeyEchoX::Typist::pressOnce({XK_Return, false});
                } else if (m != message || (messageAnsweredByBench && now - answeredNs > 3'000'000'000LL)) {
                    closeLeftOpen(m);
                }
                return false;
            }
            if (resavedNs == 0) {
                // The kept row is saved again with Return, where the program has left its edit.
                if (quietSinceNs == 0)
                    quietSinceNs = now;
                if (now - quietSinceNs < 500'000'000LL)
                    return false;
                resavedNs = now;
                if (tracing())
                    std::fprintf(stderr, "  Return to save the kept row, focus on %s\n",
                                 qPrintable(describe(QApplication::focusWidget())));
                KeyEchoX::Typist::pressOnce({XK_Return, false});
                return false;
            }
            if (now - resavedNs < 2'000'000'000LL)
                return false;
        }
        if (QWidget* m = modal()) {
            closeLeftOpen(m);
            return false;
        }
        return !reg->IsLoading();
    };
    // A message seen and gone without the bench's answer was answered by typed keys. (Gone may
    // mean deleted: the pointer to it is no witness.)
    const QWidget* messageUp = nullptr;
    const auto publishWindows = [&] {
        QWidget* front = nullptr;
        bool others = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top == round.host || top == m_main || top == m_accountWindow
                || !(top->windowType() == Qt::Window || top->windowType() == Qt::Dialog))
                continue;
            others = true;
            if (!front)
                front = top;
        }
        if (QWidget* m = modal(); m && m != round.host)
            front = m;
        else if (QWidget* active = QApplication::activeWindow(); others && active && active != round.host
                 && active->isVisible() && (active->windowType() == Qt::Window || active->windowType() == Qt::Dialog))
            front = active;
        frontWindow = front ? static_cast<unsigned long>(front->internalWinId()) : 0;
        onlyHostShown = !others;
        messageActive = qobject_cast<QMessageBox*>(modal()) && modal()->isActiveWindow();
    };
    const auto watch = [&]() {
        publishWindows();
        const bool done = finished();
        if (message && message->isVisible()) {
            messageUp = message;
        } else if (messageUp) {
            if (!messageAnsweredByBench)
                ++result.errorsAnsweredByTypedAhead;
            messageUp = nullptr;
        }
        return done;
    };
    if (!Bench::waitFor(watch, 300000))
        std::fprintf(stderr, "the program did not settle\n");
    typist.join();
    if (round.refusal) {
        if (refusalEndedNs == 0)
            round.refusal->end();
        round.refusal->finish();
    }
    Globals::waitForBalanceWorkers(-1);

    // What showed.
    for (size_t c = 0; c < plan.chars.size(); ++c) {
        const Plan::Char& ch = plan.chars[c];
        if (plan.runRow[size_t(ch.run)] < 0) {
            // Typed into a window: it must reach the window's field (the window's record is
            // checked below); its echo is not the register's.
            ++result.chars;
            if (!watcher.seen(c)) {
                ++result.keysLost;
                if (tracing())
                    std::fprintf(stderr, "  '%s' of \"%s\" (key %zu) never reached its window's field\n",
                                 qPrintable(QString(plan.runs[size_t(ch.run)].at(ch.pos))),
                                 qPrintable(plan.runs[size_t(ch.run)]), ch.stroke);
            }
            continue;
        }
        const bool expected = plan.rows[size_t(plan.runRow[size_t(ch.run)])].expected;
        const qint64 shown = watcher.shownNs[c];
        if (!expected) {
            ++result.typedAheadKeys;
            if (shown)
                ++result.typedAheadKeysShown;
            continue;
        }
        ++result.chars;
        if (tracing() && (!shown || shown - typist.pressedAt(ch.stroke) > 100'000'000LL))
            std::fprintf(stderr, "  '%s' of \"%s\" (row %d, key %zu): %s %.1f ms\n",
                         qPrintable(QString(plan.runs[size_t(ch.run)].at(ch.pos))), qPrintable(plan.runs[size_t(ch.run)]),
                         plan.runRow[size_t(ch.run)], ch.stroke, shown ? "shown after" : "never shown",
                         shown ? (shown - typist.pressedAt(ch.stroke)) / 1e6 : 0.0);
        if (shown)
            result.echoesMs.push_back((shown - typist.pressedAt(ch.stroke)) / 1e6);
        else
            ++result.keysNotShown;
    }
    // What was stored.
    std::vector<double> importedAmounts;
    for (const WindowCheck::ImportedRow& r : check.imported)
        importedAmounts.push_back(r.amount);
    const StoredCheck stored = checkStored(plan, lastIdBefore, reg->viewedAccountID, importedAmounts);
    for (size_t k = 0; k < plan.rows.size(); ++k) {
        const TypedRow& r = plan.rows[k];
        if (!r.expected) {
            ++result.typedAheadRows;
            if (stored.rowAsTyped[k])
                ++result.typedAheadRowsStored;
            continue;
        }
        ++result.rowsExpected;
        if (stored.rowAsTyped[k])
            ++result.rowsAsTyped;
    }
    result.rowsNotTyped += stored.notTyped;
    // Keys lost: characters that never showed, or whose field was not stored as typed.
    for (size_t c = 0; c < plan.chars.size(); ++c) {
        const Plan::Char& ch = plan.chars[c];
        const int row = plan.runRow[size_t(ch.run)];
        if (row < 0 || !plan.rows[size_t(row)].expected)
            continue;
        const QString& text = plan.runs[size_t(ch.run)];
        const TypedRow& r = plan.rows[size_t(row)];
        int field = 3;
        if (text == r.dateText)
            field = 0;
        else if (!r.payee.isEmpty() && text == r.payee)
            field = 1;
        else if (text == r.account)
            field = 2;
        else if (text != r.amount)
            field = -1; // the register's account typed into a New Transaction window
        // The row was found by its amount; each field counts on its own.
        const bool storedOk = stored.rowAsTyped[size_t(row)]
                              || (field >= 0 && stored.fields[size_t(row)][3] && stored.fields[size_t(row)][size_t(field)]);
        if (!watcher.seen(c) || !storedOk)
            ++result.keysLost;
    }
    result.otherRowsChanged += changedRows(hashesBefore, rowHashes());

    // What the window stored: the record named exactly as typed (not with keys meant for the
    // register), and no other.
    if (check.record != WindowCheck::Record::None) {
        result.checksRecords = true;
        const bool account = check.record == WindowCheck::Record::Account;
        SQLite::Statement exact(Db::conn(), account ? "SELECT COUNT(*) FROM Accounts WHERE Name = ?"
                                                    : "SELECT COUNT(*) FROM People WHERE FirstName = ? AND "
                                                      "COALESCE(LastName, '') = '' AND COALESCE(Company, '') = ''");
        exact.bind(1, check.name.toStdString());
        const qint64 named = exact.executeStep() ? exact.getColumn(0).getInt64() : 0;
        const qint64 added = account ? scalar("SELECT COUNT(*) FROM Accounts") - accountsBefore
                                     : scalar("SELECT COUNT(*) FROM People") - peopleBefore;
        const bool asTyped = check.created && named == 1;
        if (check.created)
            ++result.recordsExpected;
        if (asTyped)
            ++result.recordsAsTyped;
        result.recordsNotTyped += int(std::max<qint64>(0, added - (asTyped ? 1 : 0)));
        if (tracing() && (asTyped != check.created || added != (asTyped ? 1 : 0)))
            std::fprintf(stderr, "  \"%s\": %lld stored so named, %lld added\n", qPrintable(check.name),
                         static_cast<long long>(named), static_cast<long long>(added));
    }
    // The import: each row of the file stored once, dated and signed as in the file, its file
    // side one account for every row and its other side one account for each payee.
    if (!check.imported.empty()) {
        result.checksImports = true;
        std::map<QString, qint64> payeeAccount;
        qint64 fileAccount = 0;
        for (const WindowCheck::ImportedRow& r : check.imported) {
            ++result.importRowsExpected;
            SQLite::Statement q(Db::conn(), "SELECT AccountFrom, AccountTo, DateCreated, Amount FROM Transactions "
                                            "WHERE ID > ? AND abs(abs(Amount) - ?) < 0.005");
            q.bind(1, static_cast<int64_t>(lastIdBefore));
            q.bind(2, std::fabs(r.amount));
            int found = 0;
            bool ok = false;
            while (q.executeStep()) {
                ++found;
                const qint64 from = q.getColumn(0).getInt64(), to = q.getColumn(1).getInt64();
                if (fileAccount == 0)
                    fileAccount = to;
                auto [side, fresh] = payeeAccount.emplace(r.payee, from);
                ok = Db::readDate(q.getColumn(2)).date() == r.date && std::fabs(q.getColumn(3).getDouble() - r.amount) < 0.005
                     && to == fileAccount && from > 0 && from != to && side->second == from;
                if (tracing() && !ok)
                    std::fprintf(stderr, "  imported %s %.2f (%s) stored as %s %.2f from %s to %s\n",
                                 qPrintable(r.date.toString(Qt::ISODate)), r.amount, qPrintable(r.payee),
                                 qPrintable(Db::readDate(q.getColumn(2)).date().toString(Qt::ISODate)),
                                 q.getColumn(3).getDouble(), qPrintable(accountName(from)), qPrintable(accountName(to)));
            }
            if (found == 1 && ok)
                ++result.importRowsAsInFile;
            else if (tracing())
                std::fprintf(stderr, "  imported %.2f stored %d times\n", r.amount, found);
        }
    }
    // The export: the file typed written whole, and nothing else.
    if (!check.exportFolder.isEmpty()) {
        result.checksFiles = true;
        if (!check.exportFile.isEmpty()) {
            ++result.filesExpected;
            if (QFileInfo(QDir(check.exportFolder).filePath(check.exportFile)).size() > 0)
                ++result.filesWritten;
        }
        for (const QString& file : filesIn(check.exportFolder)) {
            if (!filesBefore.contains(file) && file != check.exportFile) {
                ++result.filesNotWanted;
                if (tracing())
                    std::fprintf(stderr, "  file written that was not asked for: %s\n", qPrintable(file));
            }
            if (!filesBefore.contains(file))
                QFile::remove(QDir(check.exportFolder).filePath(file));
        }
    }
    // Keys the router still holds once the row is checked: none may wait after a window closed.
    ++result.rounds;
    const auto [held, holding] = readInEventLoop([] {
        const KeyRouter* router = KeyRouter::instance();
        return router ? std::pair<int, bool>(router->heldKeyCount(), router->isHolding()) : std::pair<int, bool>(0, false);
    });
    result.keysHeld += held;
    if (holding)
        ++result.roundsHolding;
    if (tracing() && (held > 0 || holding))
        std::fprintf(stderr, "  the key router holds %d keys%s\n", held, holding ? " and is holding" : "");
}

// Puts the register back where a scenario starts: windows the keys left open closed, the entry
// row's typing dropped.
void KeyBench::tidy(RegisterView* reg, QWidget* host, Result& result)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == m_main || top == m_accountWindow || !top->isVisible() || top->isModal()
            || !(top->windowType() == Qt::Window || top->windowType() == Qt::Dialog))
            continue;
        ++result.windowsLeftOpen;
        if (tracing())
            std::fprintf(stderr, "  left open: %s\n", qPrintable(describe(top)));
        closeWithoutKeeping(top);
        Bench::waitFor([] { return false; }, 200);
    }
    if (host->isVisible() && reg->isEditing) {
        host->activateWindow();
        Bench::waitFor([&] { return host->isActiveWindow(); }, 2000);
        KeyEchoX::Typist::pressOnce({XK_Escape, false});
        Bench::waitFor([&] { return !reg->isEditing; }, 2000);
        if (QWidget* m = QApplication::activeModalWidget())
            if (auto* dialog = qobject_cast<QDialog*>(m))
                dialog->reject();
    }
    Bench::waitFor([&] { return !reg->IsLoading(); }, 300000);
    Globals::waitForBalanceWorkers(-1);
}

void KeyBench::report(const QString& scenario, int interval, const Result& r)
{
    const std::string stem = QStringLiteral("%1_%2ms_").arg(scenario).arg(interval).toStdString();
    const auto name = [&stem](const char* what) { return stem + what; };
    const double slowest = r.echoesMs.empty() ? 0 : *std::max_element(r.echoesMs.begin(), r.echoesMs.end());
    figure(name("slowest_echo_ms").c_str(), slowest, "ms", "<= 100 ms");
    figure(name("median_echo_ms").c_str(), Bench::median(r.echoesMs), "ms");
    figure(name("echoes_over_50_ms").c_str(), echoesOver(r.echoesMs, 50), "keys", 0);
    figure(name("echoes_over_100_ms").c_str(), echoesOver(r.echoesMs, 100), "keys", 0);
    figure(name("keys_lost").c_str(), r.keysLost, (QStringLiteral("keys of %1").arg(r.chars)).toUtf8().constData(), 0);
    figure(name("keys_never_shown").c_str(), r.keysNotShown, "keys", 0);
    figure(name("rows_stored_as_typed").c_str(), r.rowsAsTyped,
           (QStringLiteral("of %1").arg(r.rowsExpected)).toUtf8().constData(), 0);
    figure(name("rows_stored_not_as_typed").c_str(), r.rowsNotTyped, "rows", 0);
    figure(name("other_rows_changed").c_str(), r.otherRowsChanged, "rows", 0);
    figure(name("windows_left_open").c_str(), r.windowsLeftOpen, "windows", 0);
    if (r.rounds > 0) {
        figure(name("keys_held_at_end").c_str(), r.keysHeld, "keys", 0);
        figure(name("rounds_holding_keys").c_str(), r.roundsHolding,
               (QStringLiteral("of %1").arg(r.rounds)).toUtf8().constData(), 0);
        if (r.closeBoxesNotFound > 0)
            figure(name("close_boxes_not_found").c_str(), r.closeBoxesNotFound, "times", 0);
    }
    if (r.checksRecords) {
        figure(name("created_as_typed").c_str(), r.recordsAsTyped,
               (QStringLiteral("of %1").arg(r.recordsExpected)).toUtf8().constData(), 0);
        figure(name("created_not_as_typed").c_str(), r.recordsNotTyped, "records", 0);
    }
    if (r.checksImports)
        figure(name("imported_as_in_file").c_str(), r.importRowsAsInFile,
               (QStringLiteral("of %1").arg(r.importRowsExpected)).toUtf8().constData(), 0);
    if (r.checksFiles) {
        figure(name("files_written").c_str(), r.filesWritten,
               (QStringLiteral("of %1").arg(r.filesExpected)).toUtf8().constData(), 0);
        figure(name("files_not_asked_for").c_str(), r.filesNotWanted, "files", 0);
    }
    if (scenario.startsWith(QLatin1String("refused"))) {
        figure(name("error_shown").c_str(), r.errorsShown, "times", 0);
        figure(name("error_answered_by_typed_ahead").c_str(), r.errorsAnsweredByTypedAhead, "times", 0);
        figure(name("typed_ahead_keys_shown").c_str(), r.typedAheadKeysShown,
               (QStringLiteral("of %1").arg(r.typedAheadKeys)).toUtf8().constData(), 0);
        figure(name("typed_ahead_rows_stored").c_str(), r.typedAheadRowsStored,
               (QStringLiteral("of %1").arg(r.typedAheadRows)).toUtf8().constData(), 0);
    }
}

void KeyBench::addToAll(const Result& result)
{
    m_all.echoesMs.insert(m_all.echoesMs.end(), result.echoesMs.begin(), result.echoesMs.end());
    m_all.keysLost += result.keysLost;
    m_all.chars += result.chars;
    m_all.rowsExpected += result.rowsExpected;
    m_all.rowsAsTyped += result.rowsAsTyped;
    m_all.rowsNotTyped += result.rowsNotTyped;
    m_all.otherRowsChanged += result.otherRowsChanged;
    m_all.windowsLeftOpen += result.windowsLeftOpen;
    m_all.rounds += result.rounds;
    m_all.roundsHolding += result.roundsHolding;
    m_all.keysHeld += result.keysHeld;
    m_all.recordsExpected += result.recordsExpected;
    m_all.recordsAsTyped += result.recordsAsTyped;
    m_all.recordsNotTyped += result.recordsNotTyped;
    m_all.filesExpected += result.filesExpected;
    m_all.filesWritten += result.filesWritten;
    m_all.filesNotWanted += result.filesNotWanted;
    m_all.checksImports = m_all.checksImports || result.checksImports;
    m_all.importRowsExpected += result.importRowsExpected;
    m_all.importRowsAsInFile += result.importRowsAsInFile;
    m_all.checksRecords = m_all.checksRecords || result.checksRecords;
    m_all.checksFiles = m_all.checksFiles || result.checksFiles;
}

// Each way of closing the window, at every interval, --window-rounds times: the register's row
// after it in the main window.
void KeyBench::runWindowScenario(const WindowScenario& scenario, const std::vector<QString>& ways)
{
    Preferences::confirmSavingChanges = false;
    for (const QString& way : ways) {
        const int wayIndex = int(std::find(scenario.ways.begin(), scenario.ways.end(), way) - scenario.ways.begin());
        for (const int interval : m_options.intervals) {
            Result result;
            for (int n = 0; n < m_options.windowRounds; ++n) {
                Round round;
                round.host = m_main;
                round.reg = m_main->registerView;
                if (!bringUp(round.reg, round.host)) {
                    std::fprintf(stderr, "%s: no register to type in\n", qPrintable(scenario.name));
                    break;
                }
                buildWindowPlan(scenario.name, way, interval, wayIndex * m_options.windowRounds + n, round);
                if (tracing())
                    std::fprintf(stderr, "%s %s at %d ms, round %d: %zu keys\n", qPrintable(scenario.name),
                                 qPrintable(way), interval, n, round.plan.strokes.size());
                typeAndSettle(round, interval, result);
                tidy(round.reg, round.host, result);
            }
            report(scenario.name + QLatin1Char('_') + way, interval, result);
            addToAll(result);
        }
    }
}

void KeyBench::run()
{
    for (const QString& scenario : m_options.scenarios) {
        ++m_scenarioIndex;
        std::vector<QString> ways;
        if (const WindowScenario* window = pickWindowScenario(scenario, &ways)) {
            runWindowScenario(*window, ways);
            continue;
        }
        const bool refused = scenario.startsWith(QLatin1String("refused"));
        Preferences::confirmSavingChanges =
            scenario == QLatin1String("quick_add") || scenario == QLatin1String("new_account");
        for (const int interval : m_options.intervals) {
            Result result;
            const int rounds = refused ? m_options.refusedRows : 1;
            for (int n = 0; n < rounds; ++n) {
                Round round;
                round.reg = hostRegister(scenario, &round.host);
                if (!round.reg || !bringUp(round.reg, round.host)) {
                    std::fprintf(stderr, "%s: no register to type in\n", qPrintable(scenario));
                    break;
                }
                if (scenario == QLatin1String("refused_lock"))
                    round.refusal = std::make_unique<LockByThread>(m_path);
                else if (scenario == QLatin1String("refused_lock_process"))
                    round.refusal = std::make_unique<LockByProcess>(m_path);
                else if (scenario == QLatin1String("refused_full"))
                    round.refusal = std::make_unique<FileMayNotGrow>();
                else if (scenario == QLatin1String("refused_readonly"))
                    round.refusal = std::make_unique<ReadOnlyFile>(m_path);
                buildPlan(scenario, interval, n, round.plan);
                if (tracing())
                    std::fprintf(stderr, "%s at %d ms, round %d: %zu keys\n", qPrintable(scenario), interval, n,
                                 round.plan.strokes.size());
                typeAndSettle(round, interval, result);
                tidy(round.reg, round.host, result);
            }
            report(scenario, interval, result);
            addToAll(result);
        }
    }
    Preferences::confirmSavingChanges = false;
    const double slowest = m_all.echoesMs.empty() ? 0 : *std::max_element(m_all.echoesMs.begin(), m_all.echoesMs.end());
    figure("all_slowest_echo_ms", slowest, "ms", "<= 100 ms");
    figure("all_echoes_over_50_ms", echoesOver(m_all.echoesMs, 50), "keys", 0);
    figure("all_echoes_over_100_ms", echoesOver(m_all.echoesMs, 100), "keys", 0);
    figure("all_keys_lost", m_all.keysLost, (QStringLiteral("keys of %1").arg(m_all.chars)).toUtf8().constData(), 0);
    figure("all_rows_stored_as_typed", m_all.rowsAsTyped,
           (QStringLiteral("of %1").arg(m_all.rowsExpected)).toUtf8().constData(), 0);
    figure("all_rows_stored_not_as_typed", m_all.rowsNotTyped, "rows", 0);
    figure("all_other_rows_changed", m_all.otherRowsChanged, "rows", 0);
    figure("all_windows_left_open", m_all.windowsLeftOpen, "windows", 0);
    figure("all_keys_held_at_end", m_all.keysHeld, "keys", 0);
    figure("all_rounds_holding_keys", m_all.roundsHolding,
           (QStringLiteral("of %1").arg(m_all.rounds)).toUtf8().constData(), 0);
    if (m_all.checksRecords || m_all.checksFiles) {
        figure("all_created_as_typed", m_all.recordsAsTyped,
               (QStringLiteral("of %1").arg(m_all.recordsExpected)).toUtf8().constData(), 0);
        figure("all_created_not_as_typed", m_all.recordsNotTyped, "records", 0);
        figure("all_export_files_written", m_all.filesWritten,
               (QStringLiteral("of %1").arg(m_all.filesExpected)).toUtf8().constData(), 0);
    }
    if (m_all.checksImports)
        figure("all_imported_as_in_file", m_all.importRowsAsInFile,
               (QStringLiteral("of %1").arg(m_all.importRowsExpected)).toUtf8().constData(), 0);
    const bool sound = m_all.rowsAsTyped == m_all.rowsExpected && m_all.rowsNotTyped == 0 && m_all.otherRowsChanged == 0
                       && m_all.importRowsAsInFile == m_all.importRowsExpected;
    figure("every_row_stored_as_typed_and_no_other_changed", sound ? 1 : 0, sound ? "yes" : "no", 0);
}

// The copy of the company file, removed should the bench be stopped.
char g_copyFile[4096];
char g_copyJournal[4200];
char g_copyFolder[4096];

void removeCopyAndExit(int)
{
    if (g_copyFile[0]) {
        unlink(g_copyFile);
        unlink(g_copyJournal);
        rmdir(g_copyFolder);
    }
    _exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--busy] [--scenarios LIST] [--intervals 20,40] [--rows 10] [--refused-rows 2] "
                     "[--window-rounds 2] COMPANY_FILE\n",
                     argc > 0 ? argv[0] : "bench_key_echo");
        return 2;
    }
    KeyEchoX::initThreads();
    KeyEchoX::Session x;
    if (!x.start())
        return 1;
    std::unique_ptr<KeyEchoX::SpinningProcesses> busy;
    if (options.busy)
        busy = std::make_unique<KeyEchoX::SpinningProcesses>(2 * int(std::max(1u, std::thread::hardware_concurrency())));

    QTemporaryDir home;
    Bench::useFreshHome(home);
    qputenv("QM_BENCH_PLATFORM", "xcb");
    int qtArgc = 1;
    const auto app = Bench::startApp(qtArgc, argv);
    Preferences::resetToDefaults();
    Preferences::registerSortOrder = 0;
    Preferences::confirmSavingChanges = false;
    AppWindows::registerAll();
    app->installMenuBar(false); // the menu bar's commands and their keys, as the program's start
    ValueText::dateReaderKind = ValueText::probeShortDateFormat();

    const Bench::CompanyCopy copy(options.file);
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    std::snprintf(g_copyFile, sizeof g_copyFile, "%s", QFile::encodeName(copy.path()).constData());
    std::snprintf(g_copyJournal, sizeof g_copyJournal, "%s-journal", g_copyFile);
    std::snprintf(g_copyFolder, sizeof g_copyFolder, "%s",
                  QFile::encodeName(QFileInfo(copy.path()).absolutePath()).constData());
    signal(SIGTERM, removeCopyAndExit);
    signal(SIGINT, removeCopyAndExit);
    // As the program's own open: its busy handling and change watch on the connection.
    Db::prepareConnection(*App().companyDb);
    App().companyFilePath = copy.path();
    const Bench::LargestAccount account = Bench::largestBankAccount();
    if (account.id == 0)
        return 1;
    figure("account_rows", double(account.rows), "rows", 0);
    figure("busy_processes", busy ? 2.0 * std::max(1u, std::thread::hardware_concurrency()) : 0.0, "processes", 0);

    KeyBench bench(options, copy.path(), account.id);
    if (!bench.setUp())
        return 1;
    bench.run();
    MainWindow::instance()->registerView->stopBackgroundWork();
    return 0;
}
