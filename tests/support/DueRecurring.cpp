/*
 * Stores one recurring row and takes it through the main window's button and the reminder window,
 * waiting at each point where the program needs time.
 */
#include "DueRecurring.h"

#include "Fixtures.h"

#include "mainwindow/MainWindow.h"
#include "recurring/RecurringReminderWindow.h"

#include <QPushButton>
#include <QTest>

namespace DueRecurring {

// The checks are QtTest macros, which return from this function only, so after a failure the
// caller goes on and has to look for itself.
void createOnce(MainWindow* w, qint64 from, qint64 to, double amount, const QDate& date, const QString& memo)
{
    // The last recurrence lies ten years before the due date: for 2026-06-15 it is stored as
    // midnight of 2016-06-15.
    Fixture::insert("RecurringTransactions", {{"AccountFrom", from},
                                              {"AccountTo", to},
                                              {"Payee", 0},
                                              {"LastRecur", QDateTime(date.addYears(-10), QTime(0, 0))},
                                              {"RecurInterval", 0},
                                              {"RecurValue", 10},
                                              {"Amount", amount},
                                              {"Memo", memo}});
    // The row went straight into the table, so the window has to read its items again before the
    // button can become enabled.
    w->reloadRecurringItems();
    QTRY_VERIFY(w->reviewRecurringButton->isEnabled());
    w->reviewRecurringButton->click();
    RecurringReminderWindow* reminder = RecurringReminderWindow::existing();
    QVERIFY(reminder);
    // The reminder gets up to 10 s to finish listing, because Create is to act on the complete
    // list.
    QVERIFY(QTest::qWaitFor([reminder] { return !reminder->isListing(); }, 10000));
    QTest::mouseClick(reminder->createButton(), Qt::LeftButton);
}

} // namespace DueRecurring
