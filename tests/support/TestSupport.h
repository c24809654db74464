#pragma once
// Shared support of the test executables: the test main, scripted fakes of the platform
// seams and temporary company files.
#include "app/App.h"
#include "platform/Beeper.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"

#include <QAbstractButton>
#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>
#include <functional>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// Answers every Prompter request from a script and records what was asked.
class ScriptedPrompter : public Prompter {
public:
    // Answers for ask(), consumed in order: the text of the button to press. When the script
    // is empty, the cancel button is pressed (the last button when there is none).
    QStringList answers;
    QStringList files;                        // answers of the file and folder choosers
    QList<std::optional<QString>> texts;      // answers of text()
    QList<std::optional<QColor>> colors;      // answers of color()
    QStringList menuChoices;                  // action texts chosen by execMenu (without '&')
    bool realMenus = false;                   // execMenu shows the menu itself, for keys to choose
    bool printAccepted = true;
    // Run at each ask() before it is answered, while the question would be on screen (a test
    // types there as a user would).
    std::function<void(const Request&)> whileAsking;

    QList<Request> asked;                     // every ask(), showMessageBox() and askButtons()
    QStringList fileCaptions;                 // captions of the choosers shown
    QStringList suggestedPaths;               // the path each open or save chooser proposed
    QList<bool> saveChoosersAsking;           // for each save chooser: whether it asks before replacing
    QStringList menusShown;                   // the action texts of every menu shown, joined by '|'
    QList<QPoint> menuPlaces;                 // where every menu was asked to pop up (real ones too)

    QString ask(const Request& request) override;
    QString openFileName(const QString& caption, const QString& suggested, const QString&, QWidget*) override;
    QString saveFileName(const QString& caption, const QString& suggested, const QString&, QWidget*,
                         bool asksBeforeReplacing) override;
    QString folder(const QString& caption, const QString&, QWidget*) override;
    std::optional<QColor> color(const QColor&, const QString&, QWidget*) override;
    std::optional<QString> text(const QString&, const QString&, const QString&, bool, QWidget*) override;
    QAction* execMenu(QMenu* menu, const QPoint& globalPos) override;
    bool printDialog(QPrinter&, QWidget*) override { return printAccepted; }
    bool pageSetupDialog(QPrinter&, QWidget*) override { return printAccepted; }

    // The messages asked so far, in order.
    QStringList messages() const;
    QString lastMessage() const { return asked.isEmpty() ? QString() : asked.last().message; }
    void reset();
};

// Everything a test executable installs before its first test: offscreen platform, en_US
// locale, a temporary HOME and XDG folders, a fixed clock and the scripted fakes.
class QLineEdit;
class TotalsBarView;
class MainWindow;
class QTreeView;
class AccountWindow;

namespace TestEnv {
ScriptedPrompter& prompter();
FixedClock& clock();
CountingBeeper& beeper();
RecordingUrlOpener& urlOpener();
// A folder private to this test run.
QString tempDir();
// A new path (not yet existing) inside tempDir() with the given file name suffix.
QString newPath(const QString& suffix = QStringLiteral(".qmkd"));
// A new file inside tempDir() with the given suffix, holding `bytes`; its path.
QString newFile(const QString& suffix, const QByteArray& bytes);
// Called by QM_TEST_MAIN before the application object exists.
void prepareEnvironment();
// Called by QM_TEST_MAIN after the application object exists.
void installFakes();
// The widget keys go to, as a user's keys would: the application's focus widget, waited for
// up to five seconds while a window just shown becomes active (on a loaded machine that can
// take a while, and a key sent to no widget ends the test).
QWidget* focused();
// The account window over stored account `accountID`, shown, with `currency` (a currency ID, or
// "none") chosen in its Currency menu as a click on the row would; nothing saved yet.
AccountWindow* shownAccountWindowIn(qint64 accountID, const QString& currency);
// Waits until every worker that stores figures has ended with nothing more asked of it
// (balance recalculations, year-start balances, balance rebuilds) and no group of writes is
// open: a view counting reloads then counts only what follows. Rows a test wrote straight into
// the file (outside a group of writes) are taken in by the program's next group only. False when that took longer than `timeoutMs`.
bool figuresSettled(int timeoutMs = 20000);
// Presses Tab from the focused widget, as a user does, until the focus is back where it
// started (at most `limit` presses), and names every stop a user could not see: one that is
// hidden, disabled or drawn nowhere on screen, or that looks the same with the focus as
// without it (each stop is grabbed with the focus, then with the focus taken away). Every stop
// reached, the first one again included, goes into `stops`. A control that keeps the focus on
// Tab while it shows another of its parts (the fields of the check layout) is one stop with
// several parts; one that keeps it looking the same holds Tab and is named.
QStringList unseenFocusStops(int limit, QList<QWidget*>* stops = nullptr);
// Gives `first` the focus and presses Tab, as a user does, until the focus is back on it (at
// most `limit` presses), and names every step that goes against the layout's reading order:
// a stop must lie further right on the same row (their heights overlapping by half the lower
// one) or start lower down. A control that keeps the focus while Tab moves through its parts
// (the fields of the check layout) names the part reached in its property "focusPart" (a
// rectangle in its own content); its parts must read so among themselves. Empty when the Tab
// chain reads as the window does (also when `first` is the only stop).
QStringList tabStepsAgainstLayout(QWidget* first, int limit = 80);
// The dates of the program's format (every month, a two-digit day) that a date field would
// show cut: each is drawn in the field's font and compared with the room inside its frame.
QStringList cutDates(const QLineEdit* field);
// The same for a list's date column: the room is the column's, less the margins a cell keeps
// beside its text and, in the first column, the tree's branches.
QStringList cutDates(const QTreeView* list, int column);
// The room a list's cells in `column` leave for their text.
int columnRoom(const QTreeView* list, int column);
// What a totals bar under a register draws wrong as it stands: every shown slot's caption and
// figure must be drawn whole at the slot's start, no two texts of the caption line or of the
// figure line may overlap, none may run past the bar's right edge, and rows left out are
// named once (whole, short or cut short). Empty when all is well.
QStringList totalsBarFaults(TotalsBarView* bar);
// Leaves a window holding typed work as a user or the program does: "Escape" (to the focused
// widget), "Cancel" (a click on `cancelButton`), "close box" (the window manager's close),
// "leave the file" (every window on screen asked to settle its work, as before the program
// ends or leaves the company file, then this one closed as the program closes it). False when
// a window answered Cancel to "leave the file"; true otherwise.
bool leaveWindow(QWidget* window, QAbstractButton* cancelButton, const QString& how);
// True once the window system has caught up with a popup (a menu, a list) the program shows.
// The offscreen platform moves its focus to every window shown, and tells the program at a later
// turn of the event loop (on a busy machine, after timers already due): keys pressed in the popup
// or a close before then let that late focus change make the closed popup the active window, and
// no window of the program is active after it. Other window systems leave popups to the program.
bool popupIsUp(const QWidget* popup);
// Shows the program's menus for real (prompter().realMenus), runs `opens` (a click or a key
// that opens a menu) and presses `keys` in the first menu that shows, once it is up
// (popupIsUp), as a user's keys go to an open menu; a menu the keys leave open is closed.
// False when no menu showed.
bool keysInNextMenu(const QList<int>& keys, const std::function<void()>& opens);
// What differs between `asked` and the question asked before typed work is dropped, worded
// `message`: "Your changes will be lost if you don't save them.", Save / Don't Save / Cancel,
// Save the default (Return) and Cancel the Escape answer. Empty when it is that question.
QString unsavedQuestionMismatch(const Prompter::Request& asked, const QString& message);
// The main window shown at its default place with every account listed (no update check),
// `account` chosen in its sidebar.
MainWindow* mainWindowOn(qint64 account);
// Chooses the menu item with the command code, as a user's choice in the menu bar runs it
// (menus enabled first); a check fails when it is missing or disabled.
void chooseMenuItem(const QString& command);
} // namespace TestEnv

namespace TestEnv {
// Runs the rest of a scope in another process time zone (TZ + tzset), restoring the zone
// before after it. available() is false when the zone is not installed (package tzdata).
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;
    // For the Azores: whether 2024-03-31 00:00 is skipped, as it is there.
    static bool skipsMidnightOf20240331();

private:
    QByteArray m_before;
    bool m_had;
};
} // namespace TestEnv

#define QM_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::prepareEnvironment();                                                             \
        QuillmarkApp app(argc, argv);                                                              \
        TestEnv::installFakes();                                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
