#include "EntryRow.h"
#include "Fixtures.h"
#include "InEventLoop.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "accounts/AccountWindow.h"
#include "accounts/AccountWindows.h"
#include "app/App.h"
#include "controls/LocalizedPushButton.h"
#include "entry/EntryWindows.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "mainwindow/MainWindow.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Beeper.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"
#include "platform/LocalDays.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterLoadJob.h"
#include "register/RegisterRows.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <functional>

using namespace RegisterColumns;

namespace {

// How a test's keys reach the program ahead of the window meant to take them:
//  "posted"  queued for the widget that had the focus, as keys still in the event queue are;
//  "blocked" sent by the window system to the window the user typed in, which the question
//            now blocks (and whose keys Qt would throw away).
using Keys = QList<QKeyCombination>;

QString textOf(QKeyCombination key)
{
    const int k = key.key();
    if (k == Qt::Key_Return)
        return QStringLiteral("\r");
    if (k == Qt::Key_Escape)
        return QString(QChar(27));
    if (k == Qt::Key_Tab)
        return QStringLiteral("\t");
    if (k >= Qt::Key_Space && k <= Qt::Key_AsciiTilde) {
        const QChar c(k);
        return QString(key.keyboardModifiers() & Qt::ShiftModifier ? c : c.toLower());
    }
    return QString();
}

void postKeys(QWidget* to, const Keys& keys)
{
    for (const QKeyCombination key : keys) {
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key.key(), key.keyboardModifiers(), textOf(key)));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), textOf(key)));
    }
}

// Types as the window system sends keys: to the window the user typed in until `question`
// is the active window, then to the question.
void typeInWindow(QWindow* typedIn, QWidget* question, const Keys& keys)
{
    for (const QKeyCombination key : keys)
        QTest::keyClick(QApplication::activeWindow() == question ? question->windowHandle() : typedIn, key.key(),
                        key.keyboardModifiers());
}

// Runs `action` once, right after the next window of the program is shown and before the
// window system has made it the active one.
class OnNextWindowShown : public QObject {
public:
    explicit OnNextWindowShown(std::function<void(QWidget*)> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
            && m_action) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                this,
                [this, window, action = std::exchange(m_action, {})] {
                    QVERIFY2(window && !window->isActiveWindow(), "the window was already active");
                    action(window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QWidget*)> m_action;
};

// A window with a field, active, its field focused: where the user types. `modal`: a modal
// window itself (as a wizard run over the main window).
struct Host {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    explicit Host(bool modal = false)
    {
        if (modal)
            window.setWindowModality(Qt::ApplicationModal);
        window.setWindowTitle(QStringLiteral("Host"));
        field->setObjectName(QStringLiteral("hostField"));
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        field->setFocus();
    }
};

// Presses and releases `key` on the focused control as the window system hands a typed key
// over: spontaneous, stamped with the time the typist pressed it. The router reads the typist's
// pace from these stamps, so the pace is the one stamped, however late a busy machine lets the
// test send the key.
void pressStamped(Qt::Key key, ulong pressedMs)
{
    const QPointer<QWidget> to = TestEnv::focused();
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QLatin1Char(ascii)) : QString();
    if (!to || qt_sendShortcutOverrideEvent(to, pressedMs, key, Qt::NoModifier, text))
        return;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        if (!to)
            return; // the key closed its window
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(pressedMs);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(to, &event);
    }
}

// A question that is never answered goes away unanswered (no button pressed), so that a
// test fails instead of hanging.
// Closes the question left open `ms` from now, should the keys not answer it; the test keeps the
// timer for as long as it runs (a later test's question is none of its business).
[[nodiscard]] std::unique_ptr<QTimer> giveUpAfter(int ms)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
    timer->start(ms);
    return timer;
}

Prompter::Request saveQuestion(QWidget* parent)
{
    Prompter::Request r;
    r.message = QStringLiteral("Would you like to save the changes to this Transaction?");
    r.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    r.defaultIndex = 0;
    r.cancelIndex = 2;
    r.parent = parent;
    r.takesKeysTypedAhead = true;
    return r;
}

// Types keys from a timer, each once the window meant for it is on screen: a Return or an
// Escape once a modal window is the active one and every key before it was handed on, any other
// key once no modal window is open. It runs in whatever event loop runs (a question's own).
class PatientTypist : public QObject {
public:
    explicit PatientTypist(const Keys& keys) : m_keys(keys)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { typeNext(); });
        m_timer.start(20);
    }
    bool isDone() const { return m_keys.isEmpty(); }
    std::function<void()> beforeKey; // runs right before each key

private:
    void typeNext()
    {
        if (m_keys.isEmpty())
            return;
        const QKeyCombination key = m_keys.first();
        const bool answers = key.key() == Qt::Key_Return || key.key() == Qt::Key_Escape;
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = answers ? modal && modal->isActiveWindow() && !KeyRouter::instance()->isHolding()
                                   : !modal && !KeyRouter::instance()->isHolding();
        if (!ready || !QApplication::focusWidget()) {
            m_readySince.invalidate();
            return;
        }
        // The user reads the question before answering it.
        if (!m_readySince.isValid())
            m_readySince.start();
        if (answers && m_readySince.elapsed() < KeyRouter::answerPauseMs + 100)
            return;
        m_readySince.invalidate();
        m_keys.removeFirst();
        if (beforeKey)
            beforeKey();
        // The key may open a question whose own loop runs this timer again for the next key.
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
    Keys m_keys;
    QTimer m_timer;
    QElapsedTimer m_readySince;
};

using TestEnv::inEventLoop;

// The account window on screen, if any.
AccountWindow* shownAccountWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<AccountWindow*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

} // namespace

class TestKeyRouter : public QObject {
    Q_OBJECT

    // The program's own prompter: its questions show for real.
    void useRealQuestions() { Prompter::install(nullptr); }

private slots:
    void initTestCase()
    {
        registerRegisterWindows();
        registerEntryWindows();
        QVERIFY(KeyRouter::instance());
    }

    void cleanup()
    {
        Prompter::install(&TestEnv::prompter());
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
    }

    // Keys typed before a question shows answer it once it shows: Return its default button,
    // Escape its cancel button, other keys move among the buttons or type into its field, in
    // the order typed.
    void keysBeforeQuestionReachIt_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<bool>("asksText");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("answer");
        for (const QString arrival : {QStringLiteral("posted"), QStringLiteral("blocked")}) {
            const QByteArray a = arrival.toLatin1();
            QTest::newRow(a + ", Return presses Save") << arrival << false << Keys{Qt::Key_Return} << "Save";
            QTest::newRow(a + ", Escape presses Cancel") << arrival << false << Keys{Qt::Key_Escape} << "Cancel";
            QTest::newRow(a + ", Tab then Space presses Don't Save")
                << arrival << false << Keys{Qt::Key_Tab, Qt::Key_Space} << "Don't Save";
            QTest::newRow(a + ", typed into a text question")
                << arrival << true
                << Keys{Qt::ShiftModifier | Qt::Key_B, Qt::Key_4, Qt::Key_Slash, Qt::Key_C, Qt::Key_Return}
                << "B4/c";
        }
    }

    void keysBeforeQuestionReachIt()
    {
        QFETCH(QString, arrival);
        QFETCH(bool, asksText);
        QFETCH(Keys, keys);
        QFETCH(QString, answer);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        useRealQuestions();
        const auto givingUp = giveUpAfter(3000);
        std::unique_ptr<OnNextWindowShown> typing;
        if (arrival == QLatin1String("posted"))
            postKeys(host.field, keys);
        else
            typing = std::make_unique<OnNextWindowShown>(
                [&](QWidget* question) { typeInWindow(host.window.windowHandle(), question, keys); });
        const QString got = asksText ? prompter().text(QStringLiteral("Name"), QStringLiteral("Name:"), QString())
                                               .value_or(QStringLiteral("(cancelled)"))
                                     : prompter().ask(saveQuestion(&host.window));
        QCOMPARE(got, answer);
        QCOMPARE(host.field->text(), QString()); // nothing went to the window typed in
    }

    // Keys that reach a question or window as it closes go to the window it hands back to, in
    // order, after the key that closed it.
    void keysAtClosingWindowGoWhereItHandsBack_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("throughWindowSystem");
        QTest::newRow("question, to its button") << true << false;
        QTest::newRow("question, to its window") << true << true;
        QTest::newRow("window, to its field") << false << false;
        QTest::newRow("window, to its window") << false << true;
    }

    void keysAtClosingWindowGoWhereItHandsBack()
    {
        QFETCH(bool, question);
        QFETCH(bool, throughWindowSystem);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        useRealQuestions();
        const auto givingUp = giveUpAfter(3000);
        // Return closes the window; "4", "5" and "6" were typed right behind it and reach the
        // window (hidden now) the window system still sends them to.
        const auto closeAndTypeOn = [throughWindowSystem](QWidget* window) {
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == window);
            QPointer<QWidget> focus = QApplication::focusWidget();
            QTest::keyClick(focus, Qt::Key_Return);
            QVERIFY(!window->isVisible());
            for (const Qt::Key key : {Qt::Key_4, Qt::Key_5, Qt::Key_6}) {
                if (throughWindowSystem)
                    QTest::keyClick(window->windowHandle(), key);
                else
                    QTest::keyClick(focus, key);
            }
        };
        QString answer;
        QDialog dialog(&host.window);
        if (question) {
            OnNextWindowShown answering(closeAndTypeOn);
            answer = prompter().ask(saveQuestion(&host.window));
        } else {
            // A window a key opens (as Ctrl+Return opens a row in a transaction window).
            auto* field = new QLineEdit(&dialog);
            auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
            ok->setDefault(true);
            connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
            auto* column = new QVBoxLayout(&dialog);
            column->addWidget(field);
            column->addWidget(ok);
            connect(host.field, &QLineEdit::returnPressed, &dialog, [&dialog, field] {
                dialog.show();
                field->setFocus();
            });
            QTest::keyClick(host.field, Qt::Key_Return);
            closeAndTypeOn(&dialog);
            answer = dialog.result() == QDialog::Accepted ? QStringLiteral("Save") : QString();
        }
        QCOMPARE(answer, QStringLiteral("Save"));
        QTRY_COMPARE(host.field->text(), QStringLiteral("456"));
        QCOMPARE(QApplication::activeWindow(), &host.window);
    }

    // A window opened by a key: the keys typed before it is active go to its field, not to
    // the window the opening key was typed in. A click in another window ends that: keys
    // typed after the click stay where the user clicked.
    void keysBeforeWindowReachItUnlessUserClicksElsewhere_data()
    {
        QTest::addColumn<bool>("clickElsewhere");
        QTest::newRow("typed on") << false;
        QTest::newRow("clicked back first") << true;
    }

    void keysBeforeWindowReachItUnlessUserClicksElsewhere()
    {
        QFETCH(bool, clickElsewhere);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QDialog window(&host.window);
        window.setModal(false);
        auto* field = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        connect(host.field, &QLineEdit::returnPressed, &window, [&window] { window.show(); });
        QTest::keyClick(host.field, Qt::Key_Return); // opens the window
        QVERIFY(window.isVisible());
        if (clickElsewhere)
            QTest::mouseClick(host.field, Qt::LeftButton);
        QTest::keyClicks(host.field, QStringLiteral("12"));
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(field->text(), clickElsewhere ? QString() : QStringLiteral("12"));
        QCOMPARE(host.field->text(), clickElsewhere ? QStringLiteral("12") : QString());
    }

    // Keys that reach the window the keys were handed back to before the window system has made
    // it the active one: Tab goes on as in the active window. The field left finishes its edit,
    // and the field reached selects its text, so the date typed there replaces the one shown.
    void tabInWindowNotYetActiveSelectsTheFieldItReaches()
    {
        Host host;
        auto* date = new QLineEdit(QStringLiteral("1/1/2020"), &host.window);
        host.window.layout()->addWidget(date);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        int finished = 0;
        connect(host.field, &QLineEdit::editingFinished, &host.window, [&finished] { ++finished; });
        QDialog window(&host.window);
        window.setModal(false);
        (new QVBoxLayout(&window))->addWidget(new QLineEdit(&window));
        connect(host.field, &QLineEdit::returnPressed, &window, [&window] { window.show(); });
        QTest::keyClick(host.field, Qt::Key_Return); // opens the window
        QTRY_VERIFY(window.isActiveWindow());
        // The window system is slow to make the host the active one again as the window closes.
        host.window.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus);
        const auto acceptingFocus = qScopeGuard(
            [&host] { host.window.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false); });
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QTRY_VERIFY(!window.isVisible());
        QTest::qWait(20);
        QVERIFY(!host.window.isActiveWindow());
        finished = 0;
        // Each key to the control the window system's key reaches: the host's focused field.
        for (const QKeyCombination key : Keys{Qt::Key_X, Qt::Key_Tab, Qt::Key_2, Qt::Key_Slash, Qt::Key_3})
            QTest::keyClick(host.window.focusWidget(), key.key(), key.keyboardModifiers());
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QVERIFY(!host.window.isActiveWindow());
        QCOMPARE(host.field->text(), QStringLiteral("x"));
        QCOMPARE(date->text(), QStringLiteral("2/3"));
        QCOMPARE(finished, 1);
        QCOMPARE(host.window.focusWidget(), date);
    }

    // A window the program shows by itself (a menu item's command run after the menu's key) that
    // the window system sends keys to before the program has made it the active one: the first
    // key is its first control's, not lost on the window (Space presses "Choose File").
    void keyBeforeShownWindowIsActiveReachesItsFirstControl()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QWidget window(nullptr, Qt::Window);
        auto* button = new QPushButton(QStringLiteral("Choose File"), &window);
        (new QVBoxLayout(&window))->addWidget(button);
        int pressed = 0;
        connect(button, &QPushButton::clicked, &window, [&pressed] { ++pressed; });
        window.show();
        // The key the window system sends ahead of its activation of the window.
        QVERIFY(!window.isActiveWindow());
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(pressed, 1);
        QCOMPARE(window.focusWidget(), button);
    }

    // The register's entry row, typed as a fast typist does: Return to finish the row,
    // Return to answer Save before the question has shown, then the next row's date. The row
    // is stored once, and the date's digits are in the entry row that follows.
    void fastTypistSavesRowAtRealQuestion_data()
    {
        QTest::addColumn<bool>("holdReload");
        QTest::addColumn<bool>("escapeAfterAnswer");
        QTest::newRow("reload done at once") << false << false;
        QTest::newRow("reload held") << true << false;
        // Escape right behind the Return that answers Save: it ends the edit of the next row,
        // never the one being saved while the question's own loop still runs.
        QTest::newRow("Escape after the answer") << false << true;
        QTest::newRow("Escape after the answer, reload held") << true << true;
    }

    void fastTypistSavesRowAtRealQuestion()
    {
        QFETCH(bool, holdReload);
        QFETCH(bool, escapeAfterAnswer);
        TestEnv::openNewCompany();
        const auto closing = qScopeGuard([] {
            RegisterLoadTimer::holdsEnd = false;
            Preferences::confirmSavingChanges = false;
            if (MainWindow* w = MainWindow::existing())
                w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            TestEnv::figuresSettled();
            TestEnv::closeCompany();
        });
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
        const qint64 checking = Fixture::addAccount(QStringLiteral("Checking"), 0, {{"StartingBalance", 500.0}});
        Fixture::addAccount(QStringLiteral("Sales Income"), 3);
        Fixture::setFiscalYears({qint64(2026)});
        App().hasOpenedMainWindow = true;
        Preferences::confirmSavingChanges = true;
        MainWindow* main = TestEnv::mainWindowOn(checking);
        auto* reg = main->findChild<RegisterView*>();
        QVERIFY(reg);
        QTRY_VERIFY(!reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0);
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        const int blank = reg->model()->rowOfTransaction(-1);
        reg->scrollTo(reg->model()->index(blank, Date));
        QTest::mouseClick(reg->viewport(), Qt::LeftButton, {},
                          reg->visualRect(reg->model()->index(blank, Date)).center());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QTest::keyClicks(TestEnv::focused(), ValueText::formatDate(QDate(2026, 6, 10)));
        for (int i = 0; i < 3; ++i) // Number, Payee, Account
            QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(reg->currentEditColumn, qint64(Account));
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("Sales Income"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // Payment
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab); // Deposit
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("77"));
        useRealQuestions();
        const auto givingUp = giveUpAfter(5000);
        RegisterLoadTimer::holdsEnd = holdReload;
        // All typed before the program has handled the first Return.
        Keys keys{Qt::Key_Return, Qt::Key_Return, Qt::Key_6, Qt::Key_Slash, Qt::Key_1};
        if (escapeAfterAnswer)
            keys.insert(2, QKeyCombination(Qt::Key_Escape));
        postKeys(TestEnv::focused(), keys);
        QTRY_COMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 77"), qint64(1));
        // The keys are handed on without waiting for the rows: the register has them (or is
        // typing them) while its reload is still held.
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        RegisterLoadTimer::holdsEnd = false;
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QTRY_COMPARE(reg->textEditor->text(), QStringLiteral("6/1"));
        QCOMPARE(reg->currentEditRow, qint64(reg->model()->rowOfTransaction(-1)));
        QCOMPARE(reg->currentEditColumn, qint64(Date));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
        QTRY_VERIFY(!reg->IsLoading());
    }

    // The real questions and messages of a register row's save, keys typed before each shows
    // and keys typed once it is on screen. A message that reports a failure or warns takes only
    // the keys pressed after it shows: the keys typed before are dropped with one beep, never
    // given to it nor to the row that was not saved, which stays as typed with its editor
    // open. The questions the typist's own Return asks for (save, Quick Add, a new account and
    // the window it opens) take the keys typed ahead, in order, and the next row's date lands
    // in the next entry row.
    void messagesTakeOnlyKeysTypedOnceShown_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("typedAhead");
        for (const char* question : {"an error after a held wait", "a full disk", "a read-only file",
                                     "a used check number", "the save question", "Quick Add", "a new account"}) {
            QTest::newRow(QByteArray(question) + ", keys typed before it shows") << QString::fromLatin1(question) << true;
            QTest::newRow(QByteArray(question) + ", keys typed once it shows") << QString::fromLatin1(question) << false;
        }
    }

    void messagesTakeOnlyKeysTypedOnceShown()
    {
        QFETCH(QString, question);
        QFETCH(bool, typedAhead);
        const bool isMessage = question == QLatin1String("an error after a held wait") || question == QLatin1String("a full disk")
                               || question == QLatin1String("a read-only file") || question == QLatin1String("a used check number");
        EntryRow row;
        QVERIFY(row.reg);
        if (question == QLatin1String("a used check number"))
            Fixture::addTransaction(row.checking, Fixture::value("SELECT ID FROM Accounts WHERE Name = 'Sales Income'").toLongLong(),
                                    10.0, QStringLiteral("2026-06-01 00:00:00"), {{"CheckNumber", 1001}});
        Preferences::confirmSavingChanges = question == QLatin1String("the save question");
        QVERIFY(row.open());
        row.typeRow(question == QLatin1String("a used check number") ? QStringLiteral("1001") : QString(),
                    question == QLatin1String("Quick Add") ? QStringLiteral("Nora Vance") : QString(),
                    question == QLatin1String("a new account") ? QStringLiteral("Travel") : QStringLiteral("Sales Income"));
        QCOMPARE(row.reg->textEditor->text(), QStringLiteral("77"));
        std::unique_ptr<TestEnv::OtherProgramLock> lock;
        if (question == QLatin1String("an error after a held wait")) {
            lock = std::make_unique<TestEnv::OtherProgramLock>("BEGIN IMMEDIATE");
        } else if (question == QLatin1String("a full disk")) {
            // Every page full, and no page more: the row finds the disk full.
            Db::conn().exec("PRAGMA max_page_count = " + std::to_string(Fixture::count("PRAGMA page_count")));
            for (const int size : {2000, 400, 80, 16, 0}) {
                try {
                    for (;;)
                        Fixture::exec("INSERT INTO Transactions (AccountFrom, AccountTo, Amount, Memo) VALUES (-5, -5, 1, ?)",
                                      {QString(size, QLatin1Char('m'))});
                } catch (const SQLite::Exception&) {
                }
            }
        } else if (question == QLatin1String("a read-only file")) {
            TestEnv::reopenCompany(SQLite::OPEN_READONLY);
        }
        useRealQuestions();
        const auto givingUp = giveUpAfter(isMessage ? 15000 : 8000);
        TestEnv::beeper().count = 0;
        // What the typist types on after the Return that finishes the row.
        Keys keys = isMessage ? Keys{Qt::Key_Return, Qt::Key_4, Qt::Key_4}
                              : Keys{Qt::Key_Return, Qt::Key_6, Qt::Key_Slash, Qt::Key_1};
        if (question == QLatin1String("Quick Add") || question == QLatin1String("a new account"))
            keys.prepend(QKeyCombination(Qt::Key_Return)); // the question's action, then OK in its window
        int beepsWhenShown = -1;
        std::unique_ptr<PatientTypist> typist;
        if (typedAhead) {
            keys.prepend(QKeyCombination(Qt::Key_Return));
            postKeys(TestEnv::focused(), keys);
            if (isMessage) {
                // Once the message is on screen, unanswered, the user reads it and presses Escape.
                typist = std::make_unique<PatientTypist>(Keys{Qt::Key_Escape});
                typist->beforeKey = [&] { beepsWhenShown = TestEnv::beeper().count; };
            }
        } else {
            postKeys(TestEnv::focused(), {Qt::Key_Return});
            typist = std::make_unique<PatientTypist>(keys);
        }
        if (typist)
            QTRY_VERIFY_WITH_TIMEOUT(typist->isDone(), 20000);
        if (isMessage) {
            if (typedAhead)
                QCOMPARE(beepsWhenShown, 1); // the keys typed before it went nowhere
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QTRY_VERIFY(!KeyRouter::instance()->isHolding());
            lock.reset();
            QCOMPARE(TestEnv::beeper().count, typedAhead ? 1 : 0);
            QCOMPARE(storedRows(), qint64(0));
            // The row stays as typed, its editor open; keys typed after the message went there.
            QTRY_VERIFY(row.isEditingEntryRow());
            const QString shown = row.reg->textEditor->text();
            if (typedAhead)
                QVERIFY2(!shown.contains(QStringLiteral("4")), qPrintable(shown));
            else
                QVERIFY2(shown.endsWith(QStringLiteral("44")), qPrintable(shown));
            QVERIFY(row.reg->hasTypedChanges);
        } else {
            QTRY_COMPARE(storedRows(), qint64(1));
            QTRY_VERIFY(!KeyRouter::instance()->isHolding());
            QTRY_VERIFY(row.isEditingEntryRow());
            QTRY_COMPARE(row.reg->textEditor->text(), QStringLiteral("6/1"));
            QCOMPARE(row.reg->currentEditColumn, qint64(Date));
            QCOMPARE(TestEnv::beeper().count, 0);
            const qint64 other = Fixture::value("SELECT ID FROM Accounts WHERE Name = ?",
                                                {question == QLatin1String("a new account") ? QStringLiteral("Travel")
                                                                                             : QStringLiteral("Sales Income")})
                                     .toLongLong();
            QVERIFY(other > 0);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 77 AND "
                                    "(AccountTo = ? OR AccountFrom = ?)",
                                    {other, other}),
                     qint64(1));
            if (question == QLatin1String("Quick Add"))
                QCOMPARE(Fixture::count("SELECT COUNT(*) FROM People WHERE FirstName = 'Nora' AND LastName = 'Vance'"), qint64(1));
        }
    }

    // No key waits on a clock: keys typed while a window hands back to the one it was opened
    // over go there in order, also when the window system makes another window the active one
    // meanwhile or the window handed back to is still busy long after the window closed.
    void handBackKeepsEveryKeyInOrder_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another window made active") << QStringLiteral("other active");
        QTest::newRow("the window handed back to waits 800 ms") << QStringLiteral("slow");
        // The window system made the window handed back to the active one, then none while a
        // wait held the keys: they go to the window handed back to all the same.
        QTest::newRow("no window active after the wait") << QStringLiteral("none active");
    }

    void handBackKeepsEveryKeyInOrder()
    {
        QFETCH(QString, meanwhile);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        auto* otherField = new QLineEdit(&other);
        (new QVBoxLayout(&other))->addWidget(otherField);
        QDialog window(&host.window);
        window.setModal(false);
        auto* field = new QLineEdit(&window);
        auto* ok = new QPushButton(QStringLiteral("OK"), &window);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(ok);
        connect(host.field, &QLineEdit::returnPressed, &window, [&window] { window.show(); });
        QTest::keyClick(host.field, Qt::Key_Return);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&window));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        // The window system picks another window of the program as the window closes, ahead of
        // the one it hands back to.
        struct PicksOther : QObject {
            QWidget* closing = nullptr;
            QWidget* pick = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (watched == closing && event->type() == QEvent::Hide)
                    pick->activateWindow();
                return false;
            }
        } picksOther;
        if (meanwhile == QLatin1String("other active")) {
            other.show();
            picksOther.closing = &window;
            picksOther.pick = &other;
            qApp->installEventFilter(&picksOther);
        }
        QTest::keyClick(field, Qt::Key_Return); // OK: the window closes
        QVERIFY(!window.isVisible());
        qApp->removeEventFilter(&picksOther);
        QElapsedTimer typing;
        typing.start();
        if (meanwhile == QLatin1String("slow")) {
            // The window handed back to is busy (a save waiting for the file) while the keys come.
            QTimer::singleShot(0, [] {
                const KeyRouter::HoldScope waiting;
                QTest::qWait(800);
            });
        } else if (meanwhile == QLatin1String("none active")) {
            QTRY_VERIFY(host.window.isActiveWindow());
            QTimer::singleShot(0, [] {
                const KeyRouter::HoldScope waiting;
                QTest::qWait(400);
                QApplication::setActiveWindow(nullptr);
            });
        }
        // Typed over more than half a second, as the window system still sends them to the window
        // that closed.
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5}) {
            QTest::keyClick(window.windowHandle(), key);
            QTest::qWait(150);
        }
        QVERIFY(typing.elapsed() > 700);
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(host.field->text(), QStringLiteral("12345"));
        QCOMPARE(otherField->text(), QString());
        QCOMPARE(field->text(), QString());
    }

    // The account editor opened from a row is a window of its own that goes only once no key
    // typed into it can be on its way: keys still queued for it as it closes reach the window it
    // hands back to.
    void keysQueuedForClosedAccountEditorReachOpener()
    {
        TestEnv::openNewCompany();
        const auto closing = qScopeGuard([] { TestEnv::closeCompany(); });
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        qint64 created = -1;
        QPointer<QWidget> editor;
        connect(host.field, &QLineEdit::returnPressed, &host.window,
                [&] { created = AccountWindow::createNamed(QStringLiteral("Travel"), {}, &host.window); });
        const auto givingUp = giveUpAfter(8000);
        OnNextWindowShown saving([&](QWidget* window) {
            editor = window;
            QTRY_COMPARE(QApplication::activeWindow(), window);
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == window);
            QPointer<QWidget> focus = QApplication::focusWidget();
            QTest::keyClick(focus, Qt::Key_Return); // Save: the account is stored and the window closes
            QVERIFY(!window->isVisible());
            postKeys(focus, {Qt::Key_7, Qt::Key_8, Qt::Key_9}); // typed right behind Return
        });
        QTest::keyClick(host.field, Qt::Key_Return);
        QVERIFY(created > 0);
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Travel'"), qint64(1));
        QTRY_COMPARE(host.field->text(), QStringLiteral("789"));
        QTRY_VERIFY(!editor); // and the window is gone once they are handed on
    }

    // A window the program only shows, with no event loop of its own (File > New Account...),
    // closed each way it offers: the keys go back to the register's entry row at once, typed
    // before the window system has made the main window the active one again (sent to it, as
    // the window system does once the program moved its input focus there) and after. The row
    // typed there is stored once, as typed, and nothing is held afterwards.
    void shownWindowHandsKeysBackAsItCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("atOnce");
        for (const char* how : {"OK", "Return", "Cancel", "Escape", "close box"}) {
            QTest::newRow(QByteArray(how) + ", typed at once") << QString::fromLatin1(how) << true;
            QTest::newRow(QByteArray(how) + ", typed once the main window is active") << QString::fromLatin1(how) << false;
        }
    }

    void shownWindowHandsKeysBackAsItCloses()
    {
        QFETCH(QString, how);
        QFETCH(bool, atOnce);
        const Globals::WindowOpeners openers = Globals::openers();
        const auto restoring = qScopeGuard([openers] { Globals::openers() = openers; });
        registerAccountWindows();
        EntryRow row;
        App().installMenuBar(false); // Ctrl+Alt+N: New Account...
        QVERIFY(row.open());
        inEventLoop([&] {
            QTest::keyClick(TestEnv::focused(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
            QPointer<AccountWindow> editor;
            QTRY_VERIFY((editor = shownAccountWindow()) && editor->isActiveWindow());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor->accountNameField()));
            const bool saves = how == QLatin1String("OK") || how == QLatin1String("Return");
            if (saves)
                QTest::keyClicks(TestEnv::focused(), QStringLiteral("Travel"));
            if (how == QLatin1String("OK"))
                QTest::mouseClick(editor->okButton(), Qt::LeftButton);
            else if (how == QLatin1String("Return"))
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            else if (how == QLatin1String("Cancel"))
                QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
            else if (how == QLatin1String("Escape"))
                QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
            else
                editor->close();
            QVERIFY(!editor || !editor->isVisible());
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Accounts WHERE Name = 'Travel'"), qint64(saves ? 1 : 0));
            if (!atOnce)
                QTRY_VERIFY(row.main->isActiveWindow());
            // Each key as the window system sends it: to the main window at once, to the
            // focused control once the main window is active.
            const auto type = [&](Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
                if (atOnce)
                    QTest::sendKeyEvent(QTest::Click, row.main->windowHandle(), key, text, modifiers);
                else
                    QTest::sendKeyEvent(QTest::Click, TestEnv::focused(), key, text, modifiers);
            };
            const auto typeText = [&](const QString& text) {
                for (const QChar c : text)
                    type(Qt::Key(c.toUpper().unicode()), QString(c), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
            };
            typeText(ValueText::formatDate(QDate(2026, 6, 10)));
            type(Qt::Key_Tab, QStringLiteral("\t"), {}); // Number
            type(Qt::Key_Tab, QStringLiteral("\t"), {}); // Payee
            type(Qt::Key_Tab, QStringLiteral("\t"), {}); // Account
            typeText(QStringLiteral("Sales Income"));
            type(Qt::Key_Tab, QStringLiteral("\t"), {}); // Payment
            typeText(QStringLiteral("77"));
            type(Qt::Key_Return, QStringLiteral("\r"), {});
            QTRY_COMPARE(storedRows(), qint64(1));
            QTRY_VERIFY(!KeyRouter::instance()->isHolding());
            QCOMPARE(KeyRouter::instance()->heldKeyCount(), 0);
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
            const qint64 income = Fixture::value("SELECT ID FROM Accounts WHERE Name = 'Sales Income'").toLongLong();
            QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE Amount = 77 AND AccountFrom = ? AND "
                                    "AccountTo = ? AND date(DateCreated) = '2026-06-10'",
                                    {row.checking, income}),
                     qint64(1));
            QTRY_VERIFY(row.isEditingEntryRow());
            QCOMPARE(row.reg->currentEditColumn, qint64(Date));
        });
    }

    // Keys held while the program waits for the company file and keys typed as the wait ends
    // are one queue: each goes on in the order typed, and a message that follows the wait drops
    // them all with one beep.
    void heldAndRoutedKeysAreOneQueue_data()
    {
        QTest::addColumn<bool>("messageAfterWait");
        QTest::newRow("the wait ends well") << false;
        QTest::newRow("a message follows the wait") << true;
    }

    void heldAndRoutedKeysAreOneQueue()
    {
        QFETCH(bool, messageAfterWait);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        useRealQuestions();
        const auto givingUp = giveUpAfter(3000);
        TestEnv::beeper().count = 0;
        int heldInWait = -1;
        QString answer = QStringLiteral("-");
        {
            const KeyRouter::HoldScope waiting;
            QTest::keyClicks(host.field, QStringLiteral("ab"));
            heldInWait = KeyRouter::instance()->heldKeyCount();
        }
        // Typed as the wait ends, before the held keys went on.
        QTest::keyClicks(host.field, QStringLiteral("cd"));
        if (messageAfterWait) {
            OnNextWindowShown answering([](QWidget* box) {
                QTRY_COMPARE(QApplication::activeWindow(), box);
                QTest::qWait(KeyRouter::answerPauseMs + 50); // read before answered
                QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            });
            Prompter::Request r;
            r.message = QStringLiteral("The company file is locked.");
            r.parent = &host.window;
            answer = prompter().ask(r);
        }
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(heldInWait, 2);
        QCOMPARE(host.field->text(), messageAfterWait ? QString() : QStringLiteral("abcd"));
        QCOMPARE(answer, messageAfterWait ? QStringLiteral("OK") : QStringLiteral("-"));
        QCOMPARE(TestEnv::beeper().count, messageAfterWait ? 1 : 0);
    }

    // A modal window the program shows from its own work (a timer after a job, right after a
    // question was answered), over a window or over a modal window, is in front as it shows:
    // keys typed from then on reach it, sent by the window system to the window it blocks
    // before it is the active one or to the focused control after, and the window behind
    // takes none.
    void modalWindowShownByProgramTakesKeys_data()
    {
        QTest::addColumn<bool>("afterQuestion");
        QTest::addColumn<bool>("overModal");
        for (const bool afterQuestion : {false, true})
            for (const bool overModal : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, over %2")
                                             .arg(afterQuestion ? QStringLiteral("after a question")
                                                                : QStringLiteral("from a timer"),
                                                  overModal ? QStringLiteral("a modal window")
                                                            : QStringLiteral("a window"))))
                    << afterQuestion << overModal;
    }

    void modalWindowShownByProgramTakesKeys()
    {
        QFETCH(bool, afterQuestion);
        QFETCH(bool, overModal);
        Host host(overModal);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        useRealQuestions();
        const auto givingUp = giveUpAfter(8000);
        // The picker: a field, OK (Return) and Cancel (Escape).
        QDialog picker(&host.window);
        picker.setWindowTitle(QStringLiteral("Picker"));
        auto* name = new QLineEdit(&picker);
        auto* ok = new QPushButton(QStringLiteral("OK"), &picker);
        ok->setDefault(true);
        auto* layout = new QVBoxLayout(&picker);
        layout->addWidget(name);
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &picker, &QDialog::accept);
        int result = -1;
        QString hostTextWhileOpen = QStringLiteral("-");
        inEventLoop([&] {
            if (afterQuestion) {
                OnNextWindowShown answering([](QWidget* box) {
                    QTRY_COMPARE(QApplication::activeWindow(), box);
                    QTest::qWait(KeyRouter::answerPauseMs + 50); // read before answered
                    QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
                });
                Prompter::Request r;
                r.message = QStringLiteral("The rows' amounts are payments. Go on?");
                r.buttons = {QStringLiteral("Import"), QStringLiteral("Cancel")};
                r.cancelIndex = 1;
                r.parent = &host.window;
                QCOMPARE(prompter().ask(r), QStringLiteral("Import"));
            }
            // Typed as the picker shows, before the window system made it the active one.
            OnNextWindowShown typing([&](QWidget* shown) {
                QCOMPARE(shown, static_cast<QWidget*>(&picker));
                typeInWindow(host.window.windowHandle(), &picker, {Qt::Key_C, Qt::Key_A});
                QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&picker));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
                QTRY_COMPARE(name->text(), QStringLiteral("caf"));
                hostTextWhileOpen = host.field->text();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            // The job's result shows the picker from a timer, with no key being handled.
            QTimer::singleShot(afterQuestion ? 0 : 20, &picker, [&] { result = picker.exec(); });
            QTRY_VERIFY_WITH_TIMEOUT(result != -1, 8000);
        });
        QCOMPARE(hostTextWhileOpen, QString());
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(name->text(), QStringLiteral("caf"));
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(host.field->text(), QString());
    }

    // No key is delivered into a window that a visible modal window blocks, however it is sent:
    // to the blocked window as the window system does, straight to its focused control as a
    // control passing a key on does, or queued for it. It reaches the modal window's control,
    // in the order typed.
    void noKeyReachesAWindowAModalWindowBlocks_data()
    {
        QTest::addColumn<bool>("shownByKey");
        QTest::newRow("a modal window a key opened") << true;
        QTest::newRow("a modal window the program showed") << false;
    }

    void noKeyReachesAWindowAModalWindowBlocks()
    {
        QFETCH(bool, shownByKey);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        const auto givingUp = giveUpAfter(8000);
        QDialog modal(&host.window);
        modal.setWindowTitle(QStringLiteral("Modal"));
        auto* field = new QLineEdit(&modal);
        (new QVBoxLayout(&modal))->addWidget(field);
        // F2 in the host's field runs the modal window.
        struct Opener : QObject {
            QDialog* dialog = nullptr;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F2)
                    return false;
                dialog->exec();
                return true;
            }
        } opener;
        opener.dialog = &modal;
        host.field->installEventFilter(&opener);
        QString hostText = QStringLiteral("-");
        OnNextWindowShown typing([&](QWidget*) {
            QTest::keyClick(host.window.windowHandle(), Qt::Key_A); // as the window system sends it
            QTest::keyClick(host.field, Qt::Key_B);                 // straight to the control
            postKeys(host.field, {Qt::Key_C});                      // queued for it
            QTRY_COMPARE(field->text(), QStringLiteral("abc"));
            QTest::keyClick(host.field, Qt::Key_D);
            QTRY_COMPARE(field->text(), QStringLiteral("abcd"));
            hostText = host.field->text();
            modal.reject();
        });
        bool ended = false;
        inEventLoop([&] {
            if (shownByKey) {
                QTest::keyClick(host.field, Qt::Key_F2);
                ended = true;
            } else {
                QTimer::singleShot(0, &modal, [&] {
                    modal.exec();
                    ended = true;
                });
            }
            QTRY_VERIFY_WITH_TIMEOUT(ended, 8000);
        });
        host.field->removeEventFilter(&opener);
        QCOMPARE(hostText, QString());
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(host.field->text(), QString());
    }

    // A window that ends on its own (an import's progress, with Cancel focused) takes no key
    // typed for the window behind it: letters, digits and a space are held, never press its
    // Cancel, and reach the window behind in order once it has ended. Escape cancels it.
    void progressWindowHoldsKeysForTheWindowBehind_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("typed on until it ends") << false;
        QTest::newRow("Escape cancels it") << true;
    }

    void progressWindowHoldsKeysForTheWindowBehind()
    {
        QFETCH(bool, escape);
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        ImportFilePost::Control control;
        std::atomic<bool> finish{false};
        QPointer<QWidget> progress;
        bool cancelledWhileTyping = true;
        QString hostTextWhileOpen = QStringLiteral("-");
        OnNextWindowShown typing([&](QWidget* shown) {
            progress = shown;
            auto* dialog = qobject_cast<ImportProgressDialog*>(shown);
            QVERIFY(dialog);
            QTRY_COMPARE(QApplication::activeWindow(), shown);
            dialog->cancelButton->setFocus(); // where a user's Tab or click leaves it
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->cancelButton));
            for (const Qt::Key key : {Qt::Key_A, Qt::Key_1, Qt::Key_Space, Qt::Key_B, Qt::Key_Return})
                QTest::keyClick(QApplication::focusWidget(), key);
            QTest::qWait(50);
            cancelledWhileTyping = control.cancel.load();
            hostTextWhileOpen = host.field->text();
            if (escape) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QTRY_VERIFY(control.cancel.load());
                QVERIFY(dialog->isVisible()); // until the work has seen it
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C);
            finish = true;
        });
        bool finished = false;
        inEventLoop([&] {
            finished = ImportProgressDialog::run(QStringLiteral("Importing..."), 0, control, [&] {
                while (!finish.load() && !control.cancel.load())
                    QThread::msleep(5);
            });
        });
        QVERIFY(progress.isNull() || !progress->isVisible());
        QVERIFY(!cancelledWhileTyping);
        QCOMPARE(hostTextWhileOpen, QString());
        QCOMPARE(finished, !escape);
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        // Return went on to the window behind as well (a line edit takes none), and so did the
        // key typed after Escape.
        QCOMPARE(host.field->text(), QStringLiteral("a1 bc"));
    }

    // A typist who has not looked up types on at their pace once a message shows: none of
    // those keys answers it (Return and Space included), each is dropped with the one beep.
    // A key pressed after a pause, once the user has read it, answers it.
    void typingOnAtPaceDoesNotAnswerAMessage()
    {
        Host host;
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        useRealQuestions();
        const auto givingUp = giveUpAfter(5000);
        TestEnv::beeper().count = 0;
        // The typist's clock: a key every 30 ms, then a pause.
        ulong typedAt = 1000000;
        QCOMPARE(TestEnv::focused(), static_cast<QWidget*>(host.field));
        pressStamped(Qt::Key_A, typedAt);
        bool openAfterTyping = false;
        int beepsAfterTyping = -1;
        OnNextWindowShown answering([&](QWidget* box) {
            QTRY_COMPARE(QApplication::activeWindow(), box);
            for (const Qt::Key key : {Qt::Key_B, Qt::Key_Space, Qt::Key_Return, Qt::Key_C, Qt::Key_Escape, Qt::Key_Return})
                pressStamped(key, typedAt += 30);
            openAfterTyping = box->isVisible();
            beepsAfterTyping = TestEnv::beeper().count;
            pressStamped(Qt::Key_Return, typedAt += KeyRouter::answerPauseMs + 50);
        });
        Prompter::Request r;
        r.message = QStringLiteral("The company file is locked.");
        r.parent = &host.window;
        const QString answer = prompter().ask(r);
        QVERIFY(openAfterTyping);
        QCOMPARE(beepsAfterTyping, 1);
        QCOMPARE(answer, QStringLiteral("OK"));
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        QCOMPARE(host.field->text(), QStringLiteral("a"));
    }

    // A command key the window system sends to a window of the program before that window is
    // the active one (the window manager still busy with the window that closed) chooses its
    // menu item all the same, instead of reaching the focused control as a plain letter.
    void commandKeyForWindowNotYetActiveChoosesItsMenuItem()
    {
        EntryRow row;
        App().installMenuBar(false); // Ctrl+N: New Transaction...
        QVERIFY(row.open());
        const auto transactionWindow = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("TransactionWindow"))
                    return w;
            return static_cast<QWidget*>(nullptr);
        };
        QTest::keyClick(row.reg->textEditor, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(transactionWindow() && transactionWindow()->isActiveWindow());
        // As the window closes, the window system makes another window the active one for a
        // moment, and the next Ctrl+N reaches the main window while it is not active.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        other.show();
        struct PicksOther : QObject {
            QWidget* pick = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Hide && watched->inherits("TransactionWindow"))
                    pick->activateWindow();
                return false;
            }
        } picksOther;
        picksOther.pick = &other;
        qApp->installEventFilter(&picksOther);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        qApp->removeEventFilter(&picksOther);
        QTRY_VERIFY(!transactionWindow());
        QVERIFY(QApplication::activeWindow() != row.main);
        const QString typed = row.reg->textEditor->text();
        QTest::keyClick(row.reg->textEditor, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(transactionWindow());
        QCOMPARE(row.reg->textEditor->text(), typed);
        transactionWindow()->close();
    }
};

QM_TEST_MAIN(TestKeyRouter)
#include "tst_keyhandover.moc"
