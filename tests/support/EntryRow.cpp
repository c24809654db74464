/*
 * Builds a company with the register of one account open, clicks into the register's blank row and
 * types a transaction there by simulated keys. The constructor only prepares the data and window;
 * open() must succeed before typeRow(), because the keys go to whatever widget has the focus. The
 * destructor undoes the shared state a test may have changed, such as the prompter, the load
 * timer's hold and the preference, then closes windows before the company.
 */
#include "EntryRow.h"

#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"

#include "app/App.h"
#include "mainwindow/MainWindow.h"
#include "model/ValueText.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "register/RegisterLoadJob.h"
#include "register/RegisterRows.h"
#include "register/RegisterTextEditor.h"
#include "register/RegisterView.h"

#include <QApplication>
#include <QTest>

// The clock is set before any row or window is made, so the dates typed here fall within the one
// fiscal year, 2026.
EntryRow::EntryRow()
{
    TestEnv::openNewCompany();
    TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    checking = Fixture::addAccount(QStringLiteral("Checking"), 0, {{"StartingBalance", 500.0}});
    Fixture::addAccount(QStringLiteral("Sales Income"), 3);
    Fixture::setFiscalYears({qint64(2026)});
    App().hasOpenedMainWindow = true;
    main = TestEnv::mainWindowOn(checking);
    reg = main->findChild<RegisterView*>();
}

EntryRow::~EntryRow()
{
    // What a test may have set is put back before any window closes, so closing does not meet a
    // test's own prompter, a held load or a confirmation.
    Prompter::install(&TestEnv::prompter());
    RegisterLoadTimer::holdsEnd = false;
    Preferences::confirmSavingChanges = false;
    // Modal windows can be stacked; each pass closes the one then active, until none is left and
    // the main window can close.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    if (MainWindow* w = MainWindow::existing())
        w->close();
    // Windows deleted with deleteLater() would otherwise wait for an event loop; they are
    // destroyed here, while the company is still open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestEnv::figuresSettled();
    TestEnv::closeCompany();
}

bool EntryRow::open()
{
    using RegisterColumns::Date;
    // The register is ready once its load is over and the row of transaction -1, the entry row,
    // exists. A register that was not found lets the wait run out and gives false.
    if (!QTest::qWaitFor([this] { return reg && !reg->IsLoading() && reg->model()->rowOfTransaction(-1) >= 0; }))
        return false;
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main))
        return false;
    const int blank = reg->model()->rowOfTransaction(-1);
    // The cell has to be scrolled into view first, or its rectangle could lie outside the viewport
    // and the click would miss it.
    reg->scrollTo(reg->model()->index(blank, Date));
    QTest::mouseClick(reg->viewport(), Qt::LeftButton, {}, reg->visualRect(reg->model()->index(blank, Date)).center());
    return QApplication::focusWidget() == reg->textEditor;
}

QString EntryRow::typedDate() { return ValueText::formatDate(QDate(2026, 6, 10)); }

// A Tab follows each cell but the last, so the row is left in editing with 77 typed and not yet
// entered. Only the rest of the date is typed: with "6/1" there already and the date written
// 6/10/2026, mid(3) leaves "0/2026".
void EntryRow::typeRow(const QString& number, const QString& payee, const QString& account, const QString& dateTyped)
{
    QTest::keyClicks(TestEnv::focused(), typedDate().mid(dateTyped.size()));
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClicks(TestEnv::focused(), number);
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClicks(TestEnv::focused(), payee);
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClicks(TestEnv::focused(), account);
    QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
    QTest::keyClicks(TestEnv::focused(), QStringLiteral("77"));
}

bool EntryRow::isEditingEntryRow() const
{
    // Focus alone is not enough, since the same editor could be on another row; the edited row
    // must also be the one of transaction -1.
    return QApplication::focusWidget() == reg->textEditor && reg->isEditing
           && reg->currentEditRow == reg->model()->rowOfTransaction(-1);
}

// The absolute value counts the row whichever sign the amount is stored with.
qint64 storedRows() { return Fixture::count("SELECT COUNT(*) FROM Transactions WHERE ABS(Amount) = 77"); }
