/*
 * Gives tests a controlled surrounding and the means to drive and check windows in it.
 * prepareEnvironment sets the variables and makes the temporary folder that newPath and newFile
 * need; installFakes creates the prompter, clock, beeper and link opener that the accessors hand
 * out and the program then uses. The other functions press keys, open windows and inspect widgets
 * on that base. Those that look for faults return them as text, and an empty result means that
 * none was found.
 */
#include "TestSupport.h"

#include "TextRecorder.h"
#include "accounts/AccountWindow.h"
#include "controls/LocalizedPopupMenu.h"
#include "export/UpdateCheck.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/TotalsBarView.h"
#include "prefs/Preferences.h"
#include "model/BalanceRebuild.h"
#include "model/Globals.h"
#include "model/StoredDates.h"
#include "model/YearStartRefresh.h"
#include "platform/Db.h"
#include "platform/MenuCommands.h"
#include "model/ValueText.h"
#include "platform/ProcessTimeZone.h"
#include "platform/UnsavedWork.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWindow>

// The request is recorded and whileAsking run before an answer is picked, so the callback can
// still queue the answer to this very question.
QString ScriptedPrompter::ask(const Request& request)
{
    asked.append(request);
    if (whileAsking)
        whileAsking(request);
    if (!answers.isEmpty())
        return answers.takeFirst();
    // With no scripted answer the question is cancelled. Without a valid cancel index the last
    // button is taken, and a request without buttons gives an empty string.
    if (request.cancelIndex >= 0 && request.cancelIndex < request.buttons.size())
        return request.buttons.at(request.cancelIndex);
    return request.buttons.isEmpty() ? QString() : request.buttons.last();
}

// The open, save and folder choosers draw from the same queue, so a test lists its paths in the
// order the choosers come up. Once the queue is empty a chooser returns an empty path, as a
// cancelled one does.
QString ScriptedPrompter::openFileName(const QString& caption, const QString& suggested, const QString&, QWidget*)
{
    fileCaptions.append(caption);
    suggestedPaths.append(suggested);
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompter::saveFileName(const QString& caption, const QString& suggested, const QString&, QWidget*,
                                       bool asksBeforeReplacing)
{
    saveChoosersAsking.append(asksBeforeReplacing);
    fileCaptions.append(caption);
    suggestedPaths.append(suggested);
    return files.isEmpty() ? QString() : files.takeFirst();
}

// A folder chooser adds a caption but no suggested path, so the entries of fileCaptions and
// suggestedPaths need not line up by index.
QString ScriptedPrompter::folder(const QString& caption, const QString&, QWidget*)
{
    fileCaptions.append(caption);
    return files.isEmpty() ? QString() : files.takeFirst();
}

std::optional<QColor> ScriptedPrompter::color(const QColor&, const QString&, QWidget*)
{
    return colors.isEmpty() ? std::nullopt : colors.takeFirst();
}

std::optional<QString> ScriptedPrompter::text(const QString&, const QString&, const QString&, bool, QWidget*)
{
    return texts.isEmpty() ? std::nullopt : texts.takeFirst();
}

namespace {
// Searches depth first for an enabled item by its text without ampersands. The texts passed on the
// way go into seen, so after a match the list ends with the item found. A submenu's title is
// recorded but cannot be chosen itself, and a disabled item with the right text is passed over.
QAction* findAction(QMenu* menu, const QString& text, QStringList& seen)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        QString t = a->text();
        t.remove(QLatin1Char('&'));
        seen.append(t);
        if (a->menu()) {
            if (QAction* inner = findAction(a->menu(), text, seen))
                return inner;
        } else if (t == text && a->isEnabled()) {
            return a;
        }
    }
    return nullptr;
}
} // namespace

QAction* ScriptedPrompter::execMenu(QMenu* menu, const QPoint& globalPos)
{
    menuPlaces.append(globalPos);
    // A real menu runs in the base class; only its place is recorded, not its items.
    if (realMenus)
        return Prompter::execMenu(menu, globalPos);
    QStringList seen;
    const QString choice = menuChoices.isEmpty() ? QString() : menuChoices.takeFirst();
    QAction* a = choice.isEmpty() ? nullptr : findAction(menu, choice, seen);
    // No item is expected to have this text, so the search walks the whole menu and seen lists all
    // of it.
    if (choice.isEmpty())
        findAction(menu, QStringLiteral("\x01"), seen);
    // For a menu of Cut, Copy and Paste the choice "Copy" records "Cut|Copy"; a choice that is not
    // found records all three, which shows what was on offer.
    menusShown.append(seen.join(QLatin1Char('|')));
    // Triggered only after the entry is written, so a menu opened by the action's handler is
    // recorded after this one.
    if (a)
        a->trigger();
    return a;
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    for (const Request& r : asked)
        out.append(r.message);
    return out;
}

// Drops unused replies as well as the records, so that nothing scripted for one test can answer a
// question in the next.
void ScriptedPrompter::reset()
{
    answers.clear();
    whileAsking = nullptr;
    files.clear();
    texts.clear();
    colors.clear();
    menuChoices.clear();
    realMenus = false;
    asked.clear();
    fileCaptions.clear();
    suggestedPaths.clear();
    saveChoosersAsking.clear();
    menusShown.clear();
    menuPlaces.clear();
    printAccepted = true;
}

namespace TestEnv {
namespace {
// These are null until prepareEnvironment (the folder) and installFakes (the others) have run, and
// the accessors below dereference them unchecked. Nothing here deletes the fakes, so a reference
// to one stays valid for the whole run.
QTemporaryDir* g_dir = nullptr;
ScriptedPrompter* g_prompter = nullptr;
FixedClock* g_clock = nullptr;
CountingBeeper* g_beeper = nullptr;
RecordingUrlOpener* g_opener = nullptr;
} // namespace

ScriptedPrompter& prompter() { return *g_prompter; }
FixedClock& clock() { return *g_clock; }
CountingBeeper& beeper() { return *g_beeper; }
RecordingUrlOpener& urlOpener() { return *g_opener; }
QString tempDir() { return g_dir->path(); }

// Only makes a unique name in the temporary folder; the file is not created.
QString newPath(const QString& suffix)
{
    return QDir(g_dir->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix);
}

QString newFile(const QString& suffix, const QByteArray& bytes)
{
    const QString path = newPath(suffix);
    QFile f(path);
    // A short write counts as a failure too: qFatal ends the run rather than let a test go on with
    // part of its file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("The test file %s could not be written.", qPrintable(path));
    return path;
}

// Whether TZ was set is kept apart from its value: an empty TZ and a missing one read as equal
// bytes, but the C library takes the first as UTC and the second as the system's zone. Nested
// scopes must end in reverse order, since each restores what it found.
TimeZoneScope::TimeZoneScope(const char* zone) : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    // Makes the C library take over the changed variable.
    tzset();
}

TimeZoneScope::~TimeZoneScope()
{
    if (m_had)
        qputenv("TZ", m_before);
    else
        qunsetenv("TZ");
    tzset();
}

// On that date the clocks of the Azores go from 00:00 straight to 01:00. A midnight that Qt finds
// invalid therefore shows that such a zone's rules are in force; in a zone without that gap the
// same midnight is valid.
bool TimeZoneScope::skipsMidnightOf20240331() { return !QDateTime(QDate(2024, 3, 31), QTime(0, 0)).isValid(); }

// Must run before the QApplication is created, since Qt picks its platform plugin from the
// environment at that point, and before newPath, newFile or tempDir is used.
void prepareEnvironment()
{
    // A run in another time zone (the date and balance tables again where the clocks skip
    // midnight): set before any date is made, and refused when the zone is not installed.
    const QByteArray zone = qgetenv("QM_TEST_TIME_ZONE");
    if (!zone.isEmpty()) {
        qputenv("TZ", zone);
        tzset();
        if (zone == "Atlantic/Azores" && !TimeZoneScope::skipsMidnightOf20240331()) {
            std::fprintf(stderr, "The time zone %s is not installed (package tzdata).\n", zone.constData());
            std::exit(1);
        }
    } else {
        ProcessTimeZone::lookUpOnce(); // as the program does
    }
    // A platform named from outside is kept, so the tests can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_dir = new QTemporaryDir;
    const QString home = g_dir->path();
    QDir(home).mkpath(QStringLiteral("config"));
    QDir(home).mkpath(QStringLiteral("data"));
    QDir(home).mkpath(QStringLiteral("Documents"));
    // What is looked up through these variables now lands in the temporary folder and not among
    // the user's own settings and documents.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home + QStringLiteral("/Documents")).toUtf8());
    // A private runtime folder (the single-instance channel lives there).
    QDir(home).mkpath(QStringLiteral("runtime"));
    // Access for the owner alone (0700) is what the XDG base directory specification requires of a
    // runtime folder.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/runtime")).toUtf8());
    // The headless screen is a desktop's, 1920x1200 (QM_TEST_SCREEN=<width>x<height> for
    // another), rather than the offscreen platform's own 800x800, which is smaller than some
    // windows; windows larger than their screen are fitted to it.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QList<QByteArray> size = qgetenv("QM_TEST_SCREEN").split('x');
        // "1280x720" splits into two parts and gives 1280 by 720. An unset variable splits into
        // one empty part, so the default size is used.
        const int width = size.size() == 2 ? size.at(0).toInt() : 1920;
        const int height = size.size() == 2 ? size.at(1).toInt() : 1200;
        QFile screen(home + QStringLiteral("/screen.json"));
        if (screen.open(QIODevice::WriteOnly)) {
            screen.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                        "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                             .arg(width)
                             .arg(height)
                             .toUtf8());
            // Closed before the plugin is pointed at it, so that the whole text is on disk when Qt
            // reads it.
            screen.close();
            qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.fileName()).toUtf8());
        }
    }
    // Numbers and dates formatted through the default QLocale come out alike whatever the
    // machine's language is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A window may get its focus only after events have been handled, so this waits for up to 5
// seconds. The result can still be null.
QWidget* focused()
{
    QDeadlineTimer deadline(5000);
    while (!QApplication::focusWidget() && !deadline.hasExpired())
        QTest::qWait(10);
    return QApplication::focusWidget();
}

// The four conditions must hold in the same pass. qWaitFor handles events between passes, which
// lets queued work run.
bool figuresSettled(int timeoutMs)
{
    return QTest::qWaitFor(
        [] {
            return Globals::waitForBalanceWorkers(50) && !YearStartRefresh::isPending() && !BalanceRebuild::isPending()
                   && Db::WriteGroup::openDepth() == 0;
        },
        timeoutMs);
}

namespace {
// A widget without an object name is called by its class behind its parent's name, up to the
// nearest named ancestor: an unnamed QLineEdit in a parent named "form" becomes "form/QLineEdit".
QString nameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const QWidget* parent = w->parentWidget(); parent && w->objectName().isEmpty())
        name = nameOf(parent) + QLatin1Char('/') + name;
    return name;
}
} // namespace

// Presses Tab from the focused widget until the walk is back at it, at most `limit` times, and
// compares pictures of each further stop with and without the focus. If `stops` is given it
// receives each new widget reached, the starting one included when the walk returns to it.
QStringList unseenFocusStops(int limit, QList<QWidget*>* stops)
{
    QStringList unseen;
    QWidget* start = focused();
    if (!start)
        return {QStringLiteral("no widget has the focus")};
    QWidget* before = start;
    QImage beforeShown = start->grab().toImage();
    // The looks of the control that has the focus, one per Tab it kept it.
    QList<QImage> partsShown{beforeShown};
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        if (!w) {
            unseen << QStringLiteral("no focus after Tab");
            break;
        }
        if (w == before) {
            // A control of several stops (the fields of a canvas) keeps the focus while Tab
            // shows its next part and then lets it go; one that looks as before, or that goes
            // round its parts (or is still in them at the end of the walk), holds Tab.
            const QImage shown = w->grab().toImage();
            // Compared with all earlier looks, not just the last one, so that a control going
            // round its parts is caught: looks A, B, A end the walk at the second A.
            if (partsShown.contains(shown)) {
                unseen << nameOf(w) + QStringLiteral(" keeps the focus on Tab");
                break;
            }
            partsShown.append(shown);
            if (i == limit - 1)
                unseen << nameOf(w) + QStringLiteral(" keeps the focus on Tab");
            continue;
        }
        before = w;
        beforeShown = w->grab().toImage();
        // The looks belong to one control, so the record starts afresh with each new one.
        partsShown = {beforeShown};
        if (stops)
            stops->append(w);
        if (w == start)
            break;
        const QString name = nameOf(w);
        // A stop gets the first of these faults that fits. Pictures are compared only for one that
        // is really drawn, as the others have no look to judge.
        if (!w->isVisible())
            unseen << name + QStringLiteral(" is hidden");
        else if (!w->isEnabled())
            unseen << name + QStringLiteral(" is disabled");
        else if (w->visibleRegion().isEmpty())
            unseen << name + QStringLiteral(" is drawn nowhere");
        else {
            const QImage withFocus = beforeShown;
            // The focus is taken away just for the second picture and then given back, so that the
            // next Tab goes on from this widget.
            w->clearFocus();
            const QImage withoutFocus = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            if (withFocus == withoutFocus)
                unseen << name + QStringLiteral(" does not show the focus");
        }
        // If the focus did not come back, the next Tab would start from some other widget, so the
        // walk ends here.
        if (QApplication::focusWidget() != w) {
            unseen << name + QStringLiteral(" does not keep the focus");
            break;
        }
    }
    return unseen;
}

// Presses Tab from `first` and names each step that goes against reading order, judged by the
// places of the widgets and not by their looks. The step back to `first` ends the walk and is not
// judged, since it normally leads up the window again.
QStringList tabStepsAgainstLayout(QWidget* first, int limit)
{
    if (!first)
        return {QStringLiteral("no first stop")};
    first->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != first)
        return {nameOf(first) + QStringLiteral(" takes no focus")};
    QWidget* window = first->window();
    // Stops can have different parents, so their places are compared in the window's coordinates.
    const auto placeOf = [window](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    // The part of a control of several stops that Tab has reached (its property "focusPart", in
    // the control's own content); none for a control of one stop.
    const auto partOf = [](const QWidget* w) { return w->property("focusPart").toRect(); };
    // Whether `b` reads after `a`: further right on the same row, or lower down.
    const auto readsAfter = [](const QRect& a, const QRect& b) {
        // QRect's bottom is its last row, hence the + 1. Two stops of height 20 at y 10 to 29 and
        // 20 to 39 share rows 20 to 29, which is 10; 10 * 2 >= 20, so they count as one row and
        // their centres decide.
        const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
        const bool sameRow = overlap * 2 >= std::min(a.height(), b.height());
        return sameRow ? b.center().x() > a.center().x() : b.top() > a.top();
    };
    const auto partName = [](const QRect& part) {
        return QStringLiteral(" (part at %1, %2)").arg(part.x()).arg(part.y());
    };
    QStringList against;
    QWidget* before = first;
    QRect beforePart = partOf(first);
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        if (!w) {
            against << QStringLiteral("Tab stays on ") + nameOf(before);
            return against;
        }
        const QRect part = partOf(w);
        if (w == before) {
            // No valid part means a control of one stop, and the same part again means that Tab
            // did not move on. On `first` neither is a fault: it may be the only stop there is.
            if (!part.isValid() || part == beforePart) {
                if (w != first)
                    against << QStringLiteral("Tab stays on ") + nameOf(before);
                return against;
            }
            // the next part of the same control, read in the control's own content
            if (!readsAfter(beforePart, part))
                against << nameOf(w) + partName(part) + QStringLiteral(" comes after ") + nameOf(w) + partName(beforePart);
            // The next part is judged against this one, not against the part by which the control
            // was entered.
            beforePart = part;
            continue;
        }
        if (w == first)
            return against;
        if (!readsAfter(placeOf(before), placeOf(w)))
            against << nameOf(w) + QStringLiteral(" comes after ") + nameOf(before);
        before = w;
        beforePart = part;
    }
    // Reached only when `limit` presses did not close the round.
    against << QStringLiteral("Tab does not come back to ") + nameOf(first);
    return against;
}

namespace {
// The dates of the program's format (every month, a two-digit day) wider than `room` in `font`.
QStringList datesWiderThan(const QFont& font, int room)
{
    QStringList wider;
    const QFontMetricsF metrics(font);
    for (int month = 1; month <= 12; ++month) {
        // Day 28 exists in each month, so all twelve dates are valid.
        const QString text = ValueText::formatDate(QDate(2028, month, 28));
        if (metrics.horizontalAdvance(text) > room)
            wider << text;
    }
    return wider;
}
} // namespace

QStringList cutDates(const QLineEdit* field)
{
    const QMargins margins = field->textMargins();
    // The frame takes room on both sides. A field 100 px wide with a frame of 2 and text margins
    // of 3 on each side has 100 - 4 - 4 - 6 = 86 px for its text.
    const int room = field->width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) - 4
                     - margins.left() - margins.right();
    return datesWiderThan(field->font(), room);
}

int columnRoom(const QTreeView* list, int column)
{
    const QHeaderView* header = list->header();
    // Only the column shown first gives up room for the branches, and just one level of it, so the
    // result fits a top-level row.
    const int branches = header->visualIndex(column) == 0 && list->rootIsDecorated() ? list->indentation() : 0;
    // Qt's styles keep the focus margin plus 1 px free on each side of an item's text: with a
    // margin of 2, a section of 90 px without branches leaves 90 - 2 * 3 = 84.
    return header->sectionSize(column) - branches
           - 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
}

QStringList cutDates(const QTreeView* list, int column) { return datesWiderThan(list->font(), columnRoom(list, column)); }

void installFakes()
{
    g_prompter = new ScriptedPrompter;
    // A fixed moment, so that whatever asks this clock for today gives the same result on each
    // run.
    g_clock = new FixedClock(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
    g_beeper = new CountingBeeper;
    g_opener = new RecordingUrlOpener;
    Prompter::install(g_prompter);
    Clock::install(g_clock);
    Beeper::install(g_beeper);
    UrlOpener::install(g_opener);
    // No test talks to the real update service: its addresses start empty (nothing is sent).
    UpdateCheck::ServiceURL.clear();
    UpdateCheck::ReleaseNotesURL.clear();
    UpdateCheck::DownloadURL.clear();
    UpdateCheck::WebSiteURL.clear();
    // The built-in tables every part reads (account types, setting defaults, payment methods).
    App().loadAccountTypes();
    App().loadCompanySettingDefaults();
}
} // namespace TestEnv

namespace TestEnv {

// On the offscreen platform being visible is not enough: the popup's window must also have the
// focus. Elsewhere visibility decides alone.
bool popupIsUp(const QWidget* popup)
{
    if (!popup || !popup->isVisible())
        return false;
    return QGuiApplication::platformName() != QLatin1String("offscreen")
           || QGuiApplication::focusWindow() == popup->windowHandle();
}

// A menu runs its own event loop inside opens(), which returns only once the menu is gone, so the
// keys are pressed by a timer that fires in that loop. The result tells whether a popup came up
// and got the keys, not whether they chose anything.
bool keysInNextMenu(const QList<int>& keys, const std::function<void()>& opens)
{
    prompter().realMenus = true;
    // While the menu is open Qt hands every key to it, so the keys go to the menu shown.
    bool pressed = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (pressed || !popupIsUp(menu))
            return;
        // Set before the first key: a key may start a further event loop in which this timer fires
        // again, and the keys must go out only once.
        pressed = true;
        for (int k : keys)
            QTest::keyClick(menu, Qt::Key(k));
        if (menu->isVisible())
            menu->close(); // the keys chose nothing: the caller's checks name it
    });
    poll.start();
    opens();
    poll.stop();
    prompter().realMenus = false;
    return pressed;
}

// Any `how` other than the three named here closes the window the way the program does, settling
// unsaved work first. False comes only from that branch, when settling is refused. For the others
// true says that the key, click or close request was sent, not that the window has closed.
bool leaveWindow(QWidget* window, QAbstractButton* cancelButton, const QString& how)
{
    if (how == QLatin1String("Escape")) {
        QTest::keyClick(focused(), Qt::Key_Escape);
    } else if (how == QLatin1String("Cancel")) {
        QTest::mouseClick(cancelButton, Qt::LeftButton);
    } else if (how == QLatin1String("close box")) {
        window->windowHandle()->close(); // as the window manager's close box asks it
    } else {
        // Settling the work may already delete the window; the QPointer is null then and close()
        // is skipped.
        const QPointer<QWidget> kept(window);
        if (!UnsavedWork::settleAll())
            return false;
        if (kept)
            kept->close(); // as the program closes it: nothing is asked again
    }
    return true;
}

// Collects the differences from the expected question in one text, empty when there are none, so a
// failed check shows them all at once. Indexes 0 and 2 stand for Save and Cancel in the button
// list.
QString unsavedQuestionMismatch(const Prompter::Request& asked, const QString& message)
{
    QStringList differs;
    if (asked.message != message)
        differs << QStringLiteral("message: ") + asked.message;
    if (asked.explanation != QLatin1String("Your changes will be lost if you don't save them."))
        differs << QStringLiteral("explanation: ") + asked.explanation;
    if (asked.buttons != QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")})
        differs << QStringLiteral("buttons: ") + asked.buttons.join(QLatin1Char('/'));
    if (asked.defaultIndex != 0 || asked.cancelIndex != 2)
        differs << QStringLiteral("default %1, cancel %2").arg(asked.defaultIndex).arg(asked.cancelIndex);
    return differs.join(QStringLiteral("; "));
}

// Draws the figures into a recorder instead of the screen and compares the recorded texts with the
// bar's slots. Each expected text must be at its slot's place; no text may pass the right edge or
// overlap another on its line; and what no slot accounts for must be the note on rows left out.
QStringList totalsBarFaults(TotalsBarView* bar)
{
    QStringList out;
    TextRecorder page(bar->size());
    {
        // The painter ends with this block, before the recorded texts are read.
        QPainter g(&page);
        bar->drawFigures(g);
    }
    const int width = bar->width();
    // The caption line lies above y 12, the figure line below it.
    const auto line = [](const TextRecorder::Drawn& d) { return d.box.center().y() < 12 ? 0 : 1; };
    // A copy that loses each expected text as it is found, so that the texts no slot accounts for
    // remain. page.texts stays whole for the overlap check.
    QList<TextRecorder::Drawn> rest = page.texts;
    const auto take = [&](const QString& text, int x, int onLine, const char* what) {
        if (text.isEmpty())
            return;
        // Just one entry is removed per call, so two slots with equal texts each need a drawing of
        // their own. The left edge may be off by less than 1 px.
        for (int k = 0; k < rest.size(); ++k) {
            if (rest.at(k).text == text && qAbs(rest.at(k).box.left() - x) < 1 && line(rest.at(k)) == onLine) {
                rest.removeAt(k);
                return;
            }
        }
        out << QStringLiteral("the %1 \"%2\" of the slot at %3 is not drawn whole").arg(QLatin1String(what), text).arg(x);
    };
    // With no account, or while loading, no slot text is expected, so whatever is drawn stays in
    // `rest`.
    const bool showsFigures = bar->totalsAccountID != 0 && !bar->isLoading;
    for (qint64 i = 0; showsFigures && i < bar->visibleSlots(); ++i) {
        const qint64 kind = bar->slotKinds.value(i);
        const int x = int(TotalsBarView::kSlotWidth * i) + 4;
        take(bar->kindDescriptions.value(kind), x, 0, "caption");
        take(bar->slotFigures.value(i), x, 1, "figure");
    }
    for (int a = 0; a < page.texts.size(); ++a) {
        const TextRecorder::Drawn& d = page.texts.at(a);
        if (d.box.right() > width + 0.5)
            out << QStringLiteral("\"%1\" runs to %2 px in a bar of %3").arg(d.text).arg(d.box.right()).arg(width);
        for (int b = a + 1; b < page.texts.size(); ++b) {
            const TextRecorder::Drawn& e = page.texts.at(b);
            // Boxes that only touch do not overlap: one ending at x 50 and one starting at x 50
            // fail the strict comparison.
            if (line(d) == line(e) && d.box.left() < e.box.right() && e.box.left() < d.box.right())
                out << QStringLiteral("\"%1\" and \"%2\" overlap").arg(d.text, e.text);
        }
    }
    const QString note = bar->leftOutText();
    const QString shortNote = StoredDates::leftOutShortNote(bar->leftOutCount);
    if (note.isEmpty()) {
        for (const TextRecorder::Drawn& d : std::as_const(rest))
            out << QStringLiteral("\"%1\" is drawn besides the slots").arg(d.text);
    } else if (rest.size() != 1) {
        out << QStringLiteral("the note on rows left out is drawn %1 times").arg(rest.size());
    } else {
        const QString shown = rest.first().text;
        const QString dots = QStringLiteral("...");
        // A note cut to fit must still be a beginning of the short one: if that were "3 rows left
        // out", then "3 rows..." would pass, as "3 rows" remains without its dots.
        const bool cutShort = shown.endsWith(dots) && shortNote.startsWith(shown.chopped(dots.size()));
        if (shown != note && shown != shortNote && !cutShort)
            out << QStringLiteral("the note on rows left out reads \"%1\"").arg(shown);
    }
    return out;
}

} // namespace TestEnv

namespace TestEnv {
// The enabling pass comes first so that isEnabled reflects the present state. QVERIFY2 returns
// only from this function: a failure is recorded, but the calling test goes on.
void chooseMenuItem(const QString& command)
{
    MenuCommands::runEnablingPass();
    QAction* item = MenuCommands::action(command);
    QVERIFY2(item, qPrintable(command));
    QVERIFY2(item->isEnabled(), qPrintable(command + QStringLiteral(" is disabled")));
    item->trigger();
}

MainWindow* mainWindowOn(qint64 account)
{
    // Set before instance() is called, so that a window made by that call finds these values.
    Preferences::mainWindowGeometry = QString();
    Preferences::accountFilterMode = 0;
    Preferences::checkForUpdatesAutomatically = false;
    MainWindow* w = MainWindow::instance();
    w->show();
    w->reloadAccountList();
    // Comes after the reload, so that the account is looked for in the current list.
    w->selectAccountRow(account);
    return w;
}
} // namespace TestEnv

AccountWindow* TestEnv::shownAccountWindowIn(qint64 accountID, const QString& currency)
{
    auto* w = new AccountWindow;
    // Closing the window deletes it, so the caller neither deletes it nor uses the pointer after
    // that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->loadAccountTypes();
    // loadAccount takes no argument, so the ID must be in place before the call.
    w->accountID = accountID;
    w->loadAccount();
    w->show();
    LocalizedPopupMenu* menu = w->currencyPopup();
    // A currency that no row carries leaves the selection as it was.
    for (int r = 0; r < menu->listCount(); ++r)
        if (menu->rowTag(r).toString() == currency)
            menu->setListIndex(r);
    return w;
}
