#include "EntryRow.h"
#include "Fixtures.h"
#include "ModalAnswerer.h"
#include "TestSupport.h"

#include "app/App.h"
#include "app/AppWindows.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SidebarView.h"
#include "platform/KeyRouter.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/AccountRegisterWindow.h"
#include "register/RegisterComboEditor.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QWindow>

// A register row typed and not saved, then something else shown in the register's place (another
// account, a pane, a search, another file) or its window closed: the row is settled as choosing
// another row settles it, never dropped unasked.

namespace {

using RegisterColumns::Amount5;
using RegisterColumns::Payee;

const QString Save = QStringLiteral("Save");
const QString DontSave = QStringLiteral("Don't Save");
const QString Cancel = QStringLiteral("Cancel");
const QString SaveQuestion = QStringLiteral("Would you like to save the changes to this Transaction?");

// The company of the report: Checking (its register in the main window), Savings, Groceries and
// the payee Anna Lee.
struct Company : EntryRow {
    qint64 savings = 0;
    qint64 groceries = 0;
    Company()
    {
        savings = Fixture::addAccount(QStringLiteral("Savings"), 0);
        groceries = Fixture::addAccount(QStringLiteral("Groceries"), 4);
        Fixture::addPerson(QStringLiteral("Anna"), QStringLiteral("Lee"));
        main->reloadAccountList();
        main->selectAccountRow(checking);
    }
    qint64 sidebarRow(const QString& text) const
    {
        for (qint64 r = 0; r < main->sidebar->listCount(); ++r)
            if (main->sidebar->cellText(r, 0) == text)
                return r;
        return -1;
    }
    void clickSidebarRow(const QString& text) const
    {
        const qint64 r = sidebarRow(text);
        QVERIFY2(r >= 0, qPrintable(text));
        QTest::mouseClick(main->sidebar, Qt::LeftButton, {}, main->sidebar->rowRect(r).center());
    }
    qint64 markedAccount() const
    {
        const qint64 r = main->sidebar->listIndex();
        return r < 0 ? 0 : SidebarTag::toNumber(main->sidebar->cellTag(r, 0));
    }
    // Rows of 77.77 from Checking to Groceries stored.
    qint64 storedRows() const
    {
        return Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 77.77 AND AccountFrom = ? "
                              "AND AccountTo = ?",
                              {checking, groceries});
    }
};

// Clicks the entry row's Date cell of a register: its editor takes the keys.
bool openEntryRow(RegisterView* reg)
{
    if (!QTest::qWaitFor([reg] { return !reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0; }))
        return false;
    reg->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(reg->window()))
        return false;
    const int blank = reg->model()->rowOfTransaction(-1);
    const QModelIndex date = reg->model()->index(blank, RegisterColumns::Date);
    reg->scrollTo(date);
    QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(date).center());
    return QApplication::focusWidget() == reg->textEditor;
}

// The row of the report, typed as a user types it (no amount: `withAmount` false).
void typeTheRow(bool withAmount = true)
{
    QTest::keyClicks(TestEnv::focused(), QStringLiteral("12/06/2026"));
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClicks(TestEnv::focused(), QStringLiteral("Anna Lee"));
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClicks(TestEnv::focused(), QStringLiteral("Groceries"));
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    if (withAmount)
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("77.77"));
}

using TestEnv::chooseMenuItem;

QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Whether the register still holds the typed row as typed, its editor open with the focus.
QString typedRowKeptFaults(RegisterView* reg, bool withAmount = true)
{
    QStringList faults;
    const int entry = reg->model()->rowOfTransaction(-1);
    if (!reg->hasUnsavedRow())
        faults << QStringLiteral("the row is no longer being typed");
    if (entry < 0 || reg->currentEditRow != entry)
        faults << QStringLiteral("the edit is not on the entry row");
    else if (reg->cellText(entry, Payee) != QLatin1String("Anna Lee")
             || reg->cellText(entry, Amount5) != (withAmount ? QStringLiteral("77.77") : QString()))
        faults << QStringLiteral("the row reads %1 / %2").arg(reg->cellText(entry, Payee), reg->cellText(entry, Amount5));
    QWidget* focus = QApplication::focusWidget();
    if (focus != reg->textEditor && focus != reg->comboEditor && !(focus && reg->comboEditor->isAncestorOf(focus)))
        faults << QStringLiteral("the keys go to ") + describe(focus);
    return faults.join(QStringLiteral("; "));
}

} // namespace

class TestUnsavedRow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        App().installMenuBar(false);
        AppWindows::registerAll();
    }

    void cleanup()
    {
        Prompter::install(&TestEnv::prompter());
        TestEnv::prompter().reset();
        Preferences::confirmSavingChanges = false;
    }

    void goingElsewhereSettlesTheRow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("asking");
        QTest::addColumn<QString>("answer"); // with asking off: empty
        // Where the program went on to: the page shown (-1: the main window hidden, -2: the
        // account window closed, -3: the company kept, nothing else shown), the focus then
        // ("" unchecked).
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focusAfter");

        struct Way {
            const char* name;
            int page;
            const char* focus;
        };
        const Way ways[] = {
            {"sidebar click", 0, "sidebar"},
            {"sidebar keys", 0, "sidebar"},
            {"search field", 1, "searchField"},
            {"Company Overview", 4, "sidebar"},
            {"People", 3, "sidebar"},
            {"Recurring Transactions", 2, "sidebar"},
            {"Close Window, main window", -1, ""},
            {"Close Window, account window", -2, ""},
            {"close box, account window", -2, ""},
            {"File Open", -3, "registerView"},
            {"File New Company", -3, "registerView"},
        };
        for (const Way& way : ways) {
            for (const QString& answer : {Save, DontSave, Cancel})
                QTest::addRow("%s, asked, %s", way.name, qPrintable(answer))
                    << QString::fromLatin1(way.name) << true << answer << way.page << QString::fromLatin1(way.focus);
            QTest::addRow("%s, not asked", way.name)
                << QString::fromLatin1(way.name) << false << QString() << way.page << QString::fromLatin1(way.focus);
        }
    }

    // Each way of showing something else over a typed row, with the save question on (each
    // answer) and off: what is stored, what shows and where the keys go.
    void goingElsewhereSettlesTheRow()
    {
        QFETCH(QString, way);
        QFETCH(bool, asking);
        QFETCH(QString, answer);
        QFETCH(int, page);
        QFETCH(QString, focusAfter);
        Company company;
        QVERIFY(company.reg);
        const bool inAccountWindow = way.endsWith(QLatin1String("account window"));
        QPointer<AccountRegisterWindow> accountWindow;
        if (inAccountWindow || way == QLatin1String("Close Window, main window")) {
            // A window of an account beside the main window: the register typed in, or the
            // window the main window is hidden beside.
            accountWindow = AccountRegisterWindow::openFor(inAccountWindow ? company.checking : company.savings,
                                                           QStringLiteral("Account"));
            QVERIFY(QTest::qWaitForWindowExposed(accountWindow));
        }
        // The account window goes before the company does, whatever the test left in it.
        const auto closeAccountWindow = qScopeGuard([&accountWindow] {
            if (!accountWindow)
                return;
            accountWindow->registerView->cancelEdit(false);
            accountWindow->close();
        });
        RegisterView* reg = inAccountWindow ? accountWindow->registerView : company.reg;
        QVERIFY(openEntryRow(reg));
        typeTheRow();
        QCOMPARE(reg->textEditor->text(), QStringLiteral("77.77"));

        // The row below Checking's in the sidebar, for the keys.
        const qint64 checkingRow = company.sidebarRow(QStringLiteral("Checking"));
        const qint64 below = SidebarTag::toNumber(company.main->sidebar->cellTag(checkingRow + 1, 0));
        int loads = 0;
        connect(company.reg, &RegisterView::loadStarted, this, [&loads] { ++loads; });
        TestEnv::prompter().reset();
        Preferences::confirmSavingChanges = asking;
        if (asking)
            TestEnv::prompter().answers = {answer};

        if (way == QLatin1String("sidebar click")) {
            company.clickSidebarRow(QStringLiteral("Savings"));
        } else if (way == QLatin1String("sidebar keys")) {
            QVERIFY(below > 0);
            // The account shown chosen again keeps the row; the arrow goes on to the next one.
            company.clickSidebarRow(QStringLiteral("Checking"));
            QCOMPARE(QApplication::focusWidget(), company.main->sidebar);
            QVERIFY(TestEnv::prompter().asked.isEmpty());
            QCOMPARE(company.reg->textEditor->text(), QStringLiteral("77.77"));
            QTRY_VERIFY(!company.reg->IsLoading());
            loads = 0;
            QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        } else if (way == QLatin1String("search field")) {
            QTest::mouseClick(company.main->searchField, Qt::LeftButton);
            QTest::keyClick(TestEnv::focused(), Qt::Key_A);
        } else if (way == QLatin1String("Company Overview") || way == QLatin1String("People")
                   || way == QLatin1String("Recurring Transactions")) {
            company.clickSidebarRow(way);
        } else if (way.startsWith(QLatin1String("Close Window"))) {
            chooseMenuItem(QStringLiteral("WindowCloseWindow"));
        } else if (way.startsWith(QLatin1String("close box"))) {
            accountWindow->windowHandle()->close();
        } else if (way == QLatin1String("File Open")) {
            chooseMenuItem(QStringLiteral("FileOpen")); // then the chooser is cancelled
        } else if (way == QLatin1String("File New Company")) {
            chooseMenuItem(QStringLiteral("FileNewCompany")); // then the chooser is cancelled
        }

        // Asked once, with the preference on only; nothing else before it.
        const QStringList messages = TestEnv::prompter().messages();
        if (asking) {
            QVERIFY2(!messages.isEmpty() && messages.first() == SaveQuestion, qPrintable(messages.join(QLatin1Char('|'))));
            QCOMPARE(messages.count(SaveQuestion), 1);
        } else {
            QVERIFY2(!messages.contains(SaveQuestion), qPrintable(messages.join(QLatin1Char('|'))));
        }
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        const bool kept = answer == Cancel;
        QCOMPARE(company.storedRows(), qint64(answer == Save || !asking ? 1 : 0));
        if (kept) {
            // Everything as it was: the row as typed, its editor with the keys, the account,
            // the sidebar's mark and the pane; nothing loaded again.
            const QString faults = typedRowKeptFaults(reg);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            QCOMPARE(company.main->pages->currentIndex(), 0);
            QCOMPARE(company.reg->viewedAccountID, company.checking);
            QCOMPARE(company.markedAccount(), company.checking);
            QCOMPARE(loads, 0);
            QVERIFY(company.main->isVisible());
            if (inAccountWindow) {
                QVERIFY(accountWindow && accountWindow->isVisible());
                QCOMPARE(accountWindow->registerView->viewedAccountID, company.checking);
            }
            // Return stores the row as it was typed.
            TestEnv::prompter().answers = {Save};
            QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
            QTRY_COMPARE(company.storedRows(), qint64(1));
            return;
        }
        // Gone on: nothing of the row is left open anywhere.
        switch (page) {
        case -1:
            QTRY_VERIFY(!company.main->isVisible());
            QVERIFY(!company.reg->hasUnsavedRow());
            break;
        case -2:
            QTRY_VERIFY(!accountWindow || !accountWindow->isVisible());
            break;
        case -3:
            QVERIFY(company.main->isVisible());
            QVERIFY(!company.reg->hasUnsavedRow());
            QVERIFY(!company.reg->isEditing);
            QCOMPARE(company.reg->viewedAccountID, company.checking);
            break;
        default:
            QCOMPARE(company.main->pages->currentIndex(), page);
            QVERIFY(!company.reg->hasUnsavedRow());
            if (way == QLatin1String("sidebar click"))
                QCOMPARE(company.reg->viewedAccountID, company.savings);
            if (way == QLatin1String("sidebar keys"))
                QCOMPARE(company.reg->viewedAccountID, below);
            break;
        }
        if (!focusAfter.isEmpty())
            QCOMPARE(describe(QApplication::focusWidget()), focusAfter);
    }

    // Nothing typed: nothing is asked, the other account shows; a row that cannot be stored
    // (no amount) with the question off says why and stays.
    void nothingTypedOrRowRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing typed") << "nothing";
        QTest::newRow("entry row opened, a date typed and taken back") << "undone";
        QTest::newRow("no amount, question off") << "no amount";
    }

    void nothingTypedOrRowRefused()
    {
        QFETCH(QString, typed);
        Company company;
        QVERIFY(openEntryRow(company.reg));
        Preferences::confirmSavingChanges = typed != QLatin1String("no amount");
        if (typed == QLatin1String("undone")) {
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("12/06/2026"));
            QTest::keyClick(TestEnv::focused(), Qt::Key_Escape); // the cell's edit taken back
        } else if (typed == QLatin1String("no amount")) {
            typeTheRow(false);
        }
        TestEnv::prompter().reset();
        company.clickSidebarRow(QStringLiteral("Savings"));
        if (typed != QLatin1String("no amount")) {
            QVERIFY2(TestEnv::prompter().asked.isEmpty(), qPrintable(TestEnv::prompter().messages().join(QLatin1Char('|'))));
            QCOMPARE(company.reg->viewedAccountID, company.savings);
            QCOMPARE(company.markedAccount(), company.savings);
            return;
        }
        QCOMPARE(TestEnv::prompter().messages(), QStringList{QStringLiteral("Please enter an Amount.")});
        QCOMPARE(Fixture::count("SELECT COUNT(*) FROM Transactions"), qint64(0));
        const QString faults = typedRowKeptFaults(company.reg, false);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QCOMPARE(company.reg->currentEditColumn, qint64(Amount5));
        QCOMPARE(company.reg->viewedAccountID, company.checking);
        QCOMPARE(company.markedAccount(), company.checking);
    }

    void answeredByKeys_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<bool>("typedAhead"); // typed right behind the click, before the question shows
        QTest::addColumn<QString>("answer");
        const QList<QKeyCombination> save{Qt::Key_Return}, cancel{Qt::Key_Escape};
        for (const bool ahead : {false, true}) {
            const char* when = ahead ? "typed ahead" : "once shown";
            QTest::addRow("Return, %s", when) << save << ahead << Save;
            QTest::addRow("Tab Space, %s", when) << unsavedQuestionDontSaveKeys << ahead << DontSave;
            QTest::addRow("Escape, %s", when) << cancel << ahead << Cancel;
        }
    }

    // The question over a click in the sidebar is the program's own, answered by keys, typed
    // after it shows or right behind the click (a question asked in the flow of work takes
    // them).
    void answeredByKeys()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(bool, typedAhead);
        QFETCH(QString, answer);
        Company company;
        QVERIFY(openEntryRow(company.reg));
        typeTheRow();
        Preferences::confirmSavingChanges = true;
        Prompter::install(nullptr);
        std::unique_ptr<ModalAnswerer> answerer;
        // Whatever the keys do, no question stays open past the test.
        QTimer givingUp;
        givingUp.setSingleShot(true);
        connect(&givingUp, &QTimer::timeout, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->hide();
        });
        givingUp.start(20000);
        if (typedAhead) {
            for (const QKeyCombination key : keys) {
                QCoreApplication::postEvent(company.main->sidebar,
                                            new QKeyEvent(QEvent::KeyPress, key.key(), key.keyboardModifiers()));
                QCoreApplication::postEvent(company.main->sidebar,
                                            new QKeyEvent(QEvent::KeyRelease, key.key(), key.keyboardModifiers()));
            }
        } else {
            answerer = std::make_unique<ModalAnswerer>(QList<QList<QKeyCombination>>{keys});
        }
        company.clickSidebarRow(QStringLiteral("Savings"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(!KeyRouter::instance()->isHolding());
        if (answerer)
            QCOMPARE(answerer->seen.value(0), SaveQuestion);
        QCOMPARE(company.storedRows(), qint64(answer == Save ? 1 : 0));
        if (answer == Cancel) {
            const QString faults = typedRowKeptFaults(company.reg);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            QCOMPARE(company.markedAccount(), company.checking);
            QCOMPARE(company.reg->viewedAccountID, company.checking);
        } else {
            QCOMPARE(company.reg->viewedAccountID, company.savings);
            QCOMPARE(company.markedAccount(), company.savings);
            QVERIFY(!company.reg->hasUnsavedRow());
        }
    }
};

QM_TEST_MAIN(TestUnsavedRow)
#include "tst_unsavedrow.moc"
