#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/App.h"
#include "entry/EntryWindows.h"
#include "mainwindow/MainWindow.h"
#include "model/FiscalYearSplit.h"
#include "model/ValueText.h"
#include "platform/KeyHandOver.h"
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
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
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
        QTest::keyClick(question->isActiveWindow() ? question->windowHandle() : typedIn, key.key(),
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

// A window with a field, active, its field focused: where the user types.
struct Host {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    Host()
    {
        window.setWindowTitle(QStringLiteral("Host"));
        field->setObjectName(QStringLiteral("hostField"));
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        field->setFocus();
    }
};

// A question that is never answered goes away unanswered (no button pressed), so that a
// test fails instead of hanging.
void giveUpAfter(int ms)
{
    QTimer::singleShot(ms, qApp, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
}

Prompter::Request saveQuestion(QWidget* parent)
{
    Prompter::Request r;
    r.message = QStringLiteral("Would you like to save the changes to this Transaction?");
    r.buttons = {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
    r.defaultIndex = 0;
    r.cancelIndex = 2;
    r.parent = parent;
    return r;
}

} // namespace

class TestKeyHandOver : public QObject {
    Q_OBJECT

    // The program's own prompter: its questions show for real.
    void useRealQuestions() { Prompter::install(nullptr); }

private slots:
    void initTestCase()
    {
        registerRegisterWindows();
        registerEntryWindows();
        QVERIFY(KeyHandOver::instance());
    }

    void cleanup()
    {
        Prompter::install(&TestEnv::prompter());
        QTRY_VERIFY(!KeyHandOver::instance()->isHolding());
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
        giveUpAfter(3000);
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
        giveUpAfter(3000);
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
        QTRY_VERIFY(!KeyHandOver::instance()->isHolding());
        QCOMPARE(field->text(), clickElsewhere ? QString() : QStringLiteral("12"));
        QCOMPARE(host.field->text(), clickElsewhere ? QStringLiteral("12") : QString());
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
        giveUpAfter(5000);
        RegisterLoadTimer::holdsEnd = holdReload;
        // All typed before the program has handled the first Return.
        Keys keys{Qt::Key_Return, Qt::Key_Return, Qt::Key_6, Qt::Key_Slash, Qt::Key_1};
        if (escapeAfterAnswer)
            keys.insert(2, QKeyCombination(Qt::Key_Escape));
        postKeys(TestEnv::focused(), keys);
        QTRY_COMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 77"), qint64(1));
        // The keys are handed on without waiting for the rows: the register has them (or is
        // typing them) while its reload is still held.
        QTRY_VERIFY(!KeyHandOver::instance()->isHolding());
        RegisterLoadTimer::holdsEnd = false;
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reg->textEditor));
        QTRY_COMPARE(reg->textEditor->text(), QStringLiteral("6/1"));
        QCOMPARE(reg->currentEditRow, qint64(reg->model()->rowOfTransaction(-1)));
        QCOMPARE(reg->currentEditColumn, qint64(Date));
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(1));
        QTRY_VERIFY(!reg->IsLoading());
    }
};

QM_TEST_MAIN(TestKeyHandOver)
#include "tst_keyhandover.moc"
