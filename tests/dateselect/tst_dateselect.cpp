/*
 * Exercises the date-picking controls and their neighbours: the calendar window and its day cells,
 * the preset-range pop-up, the amount field, the tagged menu, the type-ahead combo box and the
 * text drawing helpers. "Today" comes from a test clock that init() sets to June 15, 2026, 10:30,
 * so the expected dates are fixed; tests that need another day set the clock before they build a
 * control. Calendar windows delete themselves when they close, so tests hold them in a QPointer
 * and flush the deferred deletes before they check whether a window is gone. Some tests also save
 * pictures for viewing, which no check reads back.
 */
#include "TestSupport.h"

#include "controls/TypeAheadComboBox.h"
#include "controls/CalendarDayView.h"
#include "controls/DateSelectorPopup.h"
#include "controls/GraphicsExtras.h"
#include "controls/ContextMenu.h"
#include "controls/CalendarWindow.h"
#include "controls/MoneyField.h"
#include "model/ValueText.h"
#include "model/CompanySettings.h"
#include "TestCompany.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

namespace {

// mkpath() also succeeds when the folder exists already, so each save can ask for the folder
// without checking first.
QString renderDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/dateselect-renders");
    QDir().mkpath(dir);
    return dir;
}

// The name is the whole file name without its ending, so two renders with the same name overwrite
// each other; tests with data rows put the row's value into it.
void saveRender(const QImage& image, const QString& name)
{
    image.save(renderDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Counts exact colour matches only, so the blended pixels at the edge of a letter do not count.
// The area is cut to the image first: a rectangle 251 wide may be passed for a picture 250 wide,
// and an area wholly outside gives 0.
int countColor(const QImage& image, const QRect& area, const QColor& color)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++n;
    return n;
}

// Midnight matters: the calendar's cells hold their dates at 00:00, and the tests compare whole
// QDateTime values with them.
QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Lets a window that closed itself (it deletes itself on close) be deleted.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

// Qt Test runs each private slot as a test, once per data row, with init() before and cleanup()
// after each run. A slot ending in _data only supplies rows to the slot of the same name.
// calendar() stands outside the slots section, so it is not taken for a test.
class TestDateSelect : public QObject {
    Q_OBJECT

    // A calendar opened on `shown` with `selected` marked, as the calendar button leaves it.
    CalendarWindow* calendar(const QDateTime& shown, const QDateTime& selected, SelectAllEditField* field = nullptr)
    {
        // The window has no parent and deletes itself on close, so it must be on the heap. A test
        // that leaves it open has to delete it.
        auto* w = new CalendarWindow;
        w->shownMonthDate = shown;
        w->selectedDate = selected;
        w->targetDateField = field;
        // showMonth() fills the cells from the shown and the selected date, so it must come after
        // both are set.
        w->showMonth();
        return w;
    }

private slots:
    void init()
    {
        // The menu tests count the menus shown from the start of the test, so nothing recorded or
        // queued by an earlier test may remain.
        TestEnv::prompter().reset();
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
    }
    // A window closed near the end of a test still waits for its deferred delete; it is carried
    // out here so that it does not live on into the next test.
    void cleanup() { flushDeletes(); }

    // ---- calendar window -------------------------------------------------------------------

    void calendarLayoutBeforeShowMonth()
    {
        // showMonth() is not called here, so these checks cover what the constructor alone sets
        // up.
        CalendarWindow w;
        // 249 is the bottom of the sixth week row: the rows start at 44 and step by 34, so row 5
        // starts at 44 + 5 * 34 = 214 and ends at 214 + 35.
        QCOMPARE(w.size(), QSize(250, 249));
        // Cells are 37 by 35 but step by 36 and 34, so neighbours share one pixel of border. Cell
        // 41 is row 5, column 6: x = -2 + 6 * 36 = 214, y = 214.
        QCOMPARE(w.dayCell(0)->geometry(), QRect(-2, 44, 37, 35));
        QCOMPARE(w.dayCell(7)->geometry(), QRect(-2, 78, 37, 35));
        QCOMPARE(w.dayCell(8)->geometry(), QRect(34, 78, 37, 35));
        QCOMPARE(w.dayCell(41)->geometry(), QRect(214, 214, 37, 35));
        QCOMPARE(w.dayCell(41)->property("index").toLongLong(), 41);
        QCOMPARE(w.monthHeader()->geometry(), QRect(0, 0, 251, 44));
        // Until a month is shown the bar is hidden and also lies just below the window's bottom
        // edge.
        QCOMPARE(w.clearButton()->pos(), QPoint(0, 249));
        QVERIFY(w.clearButton()->isHidden());
        QVERIFY(!w.showsTodayButton);
        QCOMPARE(w.closeTimer()->interval(), 300);
        // The timer runs from construction on, so the close countdown needs no separate start when
        // the pointer first leaves.
        QVERIFY(w.closeTimer()->isActive());
        // The grid has 6 * 7 = 42 cells, numbered from 0; an index past the end gives null instead
        // of a cell.
        QVERIFY(w.dayCell(42) == nullptr);
        // Each cell reaches its window through owningCalendar; without that link a click would
        // have nowhere to send its date.
        for (int i = 0; i < 42; ++i)
            QCOMPARE(w.dayCell(i)->owningCalendar.data(), &w);
    }

    // lastDayCell is the weekday column of day 1 (Sunday is 0) plus the days in the month minus 1.
    // A sixth row is needed once that reaches 35. March 2025 starts on a Saturday: 6 + 31 - 1 =
    // 36, so six rows.
    void monthShapes_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QString>("firstCell");
        QTest::addColumn<int>("lastDayCell");
        QTest::addColumn<bool>("sixRows");
        QTest::newRow("28-day February from a Sunday") << QDate(2026, 2, 1) << "1" << 27 << false;
        // 6 + 30 - 1 = 35 is the first cell of the sixth row, the smallest value that needs it.
        QTest::newRow("30 days from a Saturday") << QDate(2025, 11, 1) << "26" << 35 << true;
        QTest::newRow("31 days from a Saturday") << QDate(2025, 3, 1) << "23" << 36 << true;
        QTest::newRow("31 days from a Friday") << QDate(2025, 8, 1) << "27" << 35 << true;
        // 5 + 30 - 1 = 34 is the last cell of the fifth row, so this month just fits in five.
        QTest::newRow("30 days from a Friday") << QDate(2024, 11, 1) << "27" << 34 << false;
        QTest::newRow("leap February") << QDate(2024, 2, 1) << "28" << 32 << false;
    }
    void monthShapes()
    {
        QFETCH(QDate, month);
        QFETCH(QString, firstCell);
        QFETCH(int, lastDayCell);
        QFETCH(bool, sixRows);
        // a day late in the month: the grid starts from the month's first day all the same
        QPointer<CalendarWindow> w = calendar(QDateTime(month.addDays(month.daysInMonth() - 1), QTime(9, 0)),
                                                          day(1990, 1, 1));
        QCOMPARE(w->dayCell(0)->dayNumberText, firstCell);
        QCOMPARE(w->dayCell(lastDayCell)->dayNumberText, QString::number(month.daysInMonth()));
        // The selection is in 1990 and today is in June 2026, outside the months tested, so no
        // mark can replace the plain state 0.
        QCOMPARE(w->dayCell(lastDayCell)->state, 0);
        // The next month's days carry on directly after the last day. The index stays in the grid,
        // because the highest lastDayCell is 36.
        QCOMPARE(w->dayCell(lastDayCell + 1)->state, 4);
        QCOMPARE(w->dayCell(lastDayCell + 1)->dayNumberText, QStringLiteral("1"));
        // The shown date was given at 9:00, yet the cell's date is at midnight: the time of day
        // does not pass into the grid.
        QCOMPARE(w->dayCell(lastDayCell)->cellDate, QDateTime(QDate(month.year(), month.month(), month.daysInMonth()), QTime(0, 0)));
        // Five rows end at 44 + 4 * 34 + 35 = 215, six rows at 249. The bar sits right there and
        // is 20 high, so the window becomes 235 or 269 high.
        const int barTop = sixRows ? 249 : 215;
        QCOMPARE(w->clearButton()->y(), barTop);
        QVERIFY(!w->clearButton()->isHidden());
        QCOMPARE(w->height(), barTop + 20);
        // Cells 35 and 41 are the two ends of the sixth row, which is shown or hidden with the
        // bar's position.
        QCOMPARE(w->dayCell(35)->isHidden(), !sixRows);
        QCOMPARE(w->dayCell(41)->isHidden(), !sixRows);
        QVERIFY(w->showsTodayButton);
        // Nothing closed this window, so the test deletes it itself.
        delete w;
    }

    void monthFromSundayHasNoGreyDays()
    {
        QPointer<CalendarWindow> w = calendar(day(2026, 2, 10), day(2026, 2, 10));
        // 28 days from a Sunday fill cells 0 to 27 exactly, with no day of January before them.
        for (int i = 0; i < 28; ++i)
            QVERIFY(w->dayCell(i)->state != 4);
        QCOMPARE(w->dayCell(28)->dayNumberText, QStringLiteral("1")); // March 1
        delete w;
    }

    // The states are 0 for a plain day, 1 selected, 2 today, 3 both (1 + 2) and 4 for a day of
    // another month.
    void cellStates_data()
    {
        QTest::addColumn<QDateTime>("selected");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("state");
        // June 2026 starts on a Monday: cell 0 is May 31, cell n is June n. Today is June 15.
        QTest::newRow("today and selected") << day(2026, 6, 15) << 15 << 3;
        QTest::newRow("selected, not today") << day(2026, 6, 20) << 20 << 1;
        QTest::newRow("today, not selected") << day(2026, 6, 20) << 15 << 2;
        QTest::newRow("plain day") << day(2026, 6, 20) << 16 << 0;
        // State 4 wins over the selection: May 31 is the selected date but belongs to another
        // month than the one shown.
        QTest::newRow("selected in a grey cell") << day(2026, 5, 31) << 0 << 4;
        // Only the calendar day is compared, so 23:59 on June 3 still marks the cell that holds
        // June 3 at midnight.
        QTest::newRow("selected with a time of day") << QDateTime(QDate(2026, 6, 3), QTime(23, 59)) << 3 << 1;
    }
    void cellStates()
    {
        QFETCH(QDateTime, selected);
        QFETCH(int, cell);
        QFETCH(int, state);
        QPointer<CalendarWindow> w = calendar(day(2026, 6, 1), selected);
        QCOMPARE(w->dayCell(cell)->state, state);
        delete w;
    }

    void todayInGreyCellIsNotMarked()
    {
        // The clock has to change before calendar() is called, because the states are worked out
        // while the month is filled in.
        TestEnv::clock().set(QDateTime(QDate(2026, 7, 2), QTime(8, 0)));
        QPointer<CalendarWindow> w = calendar(day(2026, 6, 1), day(2026, 7, 2));
        // June has 30 days and cell n is June n, so cell 32 is July 2. It is both today and the
        // selected date here, and still only grey.
        QCOMPARE(w->dayCell(32)->dayNumberText, QStringLiteral("2")); // July 2
        QCOMPARE(w->dayCell(32)->state, 4);
        delete w;
    }

    // The left arrow takes x from 15 to 15 plus its width, with both edges included. The right
    // arrow ends at 251 - 15 = 236 and starts one picture width before that. For both, y starts at
    // 8.
    void arrowsStepOneMonth_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QDate>("shownMonth"); // day 1 of the month shown afterwards
        // The sizes are read from the pictures, so the edge cases still hit the edges when a
        // picture is replaced.
        const int leftW = CalendarDayView::picture(QStringLiteral("leftarrow")).width();
        const int leftH = CalendarDayView::picture(QStringLiteral("leftarrow")).height();
        const int rightW = CalendarDayView::picture(QStringLiteral("rightarrow")).width();
        // March 31 has no counterpart in February. The step has to land in February all the same,
        // not spill over into the first days of March.
        QTest::newRow("left edge of left arrow") << day(2026, 3, 31) << 15 << 8 << QDate(2026, 2, 1);
        QTest::newRow("right edge of left arrow") << day(2026, 3, 31) << 15 + leftW << 8 + leftH << QDate(2026, 2, 1);
        QTest::newRow("left of left arrow") << day(2026, 3, 31) << 14 << 10 << QDate(2026, 3, 1);
        QTest::newRow("above the arrows") << day(2026, 3, 31) << 20 << 7 << QDate(2026, 3, 1);
        // Stepping back from January has to lower the year as well; the December row below checks
        // the opposite direction.
        QTest::newRow("January back to December") << day(2026, 1, 15) << 20 << 12 << QDate(2025, 12, 1);
        // x = 236 is the last column that still counts as the right arrow. The start day, 31, is
        // again too late for February.
        QTest::newRow("31 January forward") << day(2026, 1, 31) << 251 - 15 << 12 << QDate(2026, 2, 1);
        QTest::newRow("December forward to January") << day(2026, 12, 31) << 251 - 15 - rightW << 12 << QDate(2027, 1, 1);
        QTest::newRow("right of right arrow") << day(2026, 12, 31) << 251 - 14 << 12 << QDate(2026, 12, 1);
    }
    void arrowsStepOneMonth()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QDate, shownMonth);
        QPointer<CalendarWindow> w = calendar(start, start);
        // The result is false for a hit and for a miss alike, so it does not tell whether the
        // month changed.
        QCOMPARE(w->onMonthHeaderPressed(x, y), false);
        // Only year and month are compared; which day shownMonthDate keeps after a step is left
        // open.
        QCOMPARE(w->shownMonthDate.date().year(), shownMonth.year());
        QCOMPARE(w->shownMonthDate.date().month(), shownMonth.month());
        // the grid follows: the first day of the month shown is in the first week row
        bool found = false;
        // shownMonthDate could change without the cells being filled again, so the cells' own
        // dates are checked too. Day 1 falls on one of the seven weekdays, hence cells 0 to 6.
        for (int i = 0; i < 7; ++i)
            found = found || w->dayCell(i)->cellDate.date() == shownMonth;
        QVERIFY(found);
        delete w;
    }

    // arrowsStepOneMonth() calls the handler directly. Here real mouse events go to the header and
    // to a cell, which proves that the widgets are connected to their handlers.
    void headerAndBarAreBound()
    {
        SelectAllEditField field;
        QPointer<CalendarWindow> w = calendar(day(2026, 1, 20), day(2026, 1, 20), &field);
        w->show();
        QTest::mouseClick(w->monthHeader(), Qt::LeftButton, {}, QPoint(20, 12)); // left arrow
        QCOMPARE(w->shownMonthDate.date().month(), 12);
        QCOMPARE(w->shownMonthDate.date().year(), 2025);
        QCOMPARE(w->dayCell(1)->dayNumberText, QStringLiteral("1")); // December 2025 starts on a Monday
        QTest::mouseMove(w->dayCell(3), QPoint(4, 4));
        // A pointer over a cell holds the countdown at 0, the value at which the window stays
        // open.
        QCOMPARE(w->closeCountdown, 0);
        delete w;
    }

    void weekdayNames()
    {
        CalendarWindow w;
        QStringList names;
        // Weekdays count from 1 for Sunday to 7 for Saturday. 0 and 8 lie just outside and give
        // empty text.
        for (int n = 0; n <= 8; ++n)
            names << w.shortDayName(n);
        QCOMPARE(names, QStringList({"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", ""}));
    }

    // The release point decides, measured against the cell's 37 by 35 size with both ends
    // included. So 37 and 35 still count, although the cell's own pixels end at 36 and 34.
    void clickOnCellWritesDateAndCloses_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("inside") << QPoint(10, 10) << true;
        QTest::newRow("right and bottom edges count") << QPoint(37, 35) << true;
        QTest::newRow("origin") << QPoint(0, 0) << true;
        QTest::newRow("one beyond the right edge") << QPoint(38, 10) << false;
        QTest::newRow("one below the bottom edge") << QPoint(10, 36) << false;
        QTest::newRow("negative") << QPoint(-1, 10) << false;
    }
    void clickOnCellWritesDateAndCloses()
    {
        QFETCH(QPoint, release);
        QFETCH(bool, chosen);
        SelectAllEditField field;
        // A text that is no date makes it easy to see whether the field was written to at all.
        field.setText(QStringLiteral("typed"));
        QSignalSpy changed(&field, &QLineEdit::textChanged);
        QPointer<CalendarWindow> w = calendar(day(2026, 6, 1), day(2026, 6, 15), &field);
        w->show();
        // a grey cell of the next month (July 1) picks that day all the same
        CalendarDayView* cell = w->dayCell(31);
        // The press is inside the cell in every row; only the release point varies.
        QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(cell, Qt::LeftButton, {}, release);
        // Closing only queues the deletion, so without this call w would not be null yet.
        flushDeletes();
        if (chosen) {
            QCOMPARE(field.text(), ValueText::formatDate(QDate(2026, 7, 1)));
            // Exactly one change means the date is written in one go, without emptying the field
            // first, so whatever listens to the field reacts once.
            QCOMPARE(changed.count(), 1);
            QVERIFY(w.isNull());
        } else {
            QCOMPARE(field.text(), QStringLiteral("typed"));
            QVERIFY(!w.isNull());
            delete w;
        }
    }

    void didSelectDateWithoutFieldOrDate()
    {
        QPointer<CalendarWindow> w = calendar(day(2026, 6, 1), day(2026, 6, 15));
        w->show();
        w->chooseDate(day(2026, 6, 3)); // no field: nothing written, but the window closes
        flushDeletes();
        QVERIFY(w.isNull());

        SelectAllEditField field;
        field.setText(QStringLiteral("06/03/2026"));
        // The first window is gone and its QPointer is null by now, so w can take the next one.
        w = calendar(day(2026, 6, 1), day(2026, 6, 15), &field);
        w->show();
        w->chooseDate(QDateTime()); // a missing date empties the field
        flushDeletes();
        QVERIFY(w.isNull());
        QCOMPARE(field.text(), QString());
    }

    void todayBarWritesToday()
    {
        SelectAllEditField field;
        // March 2019 is on show, so today is not in the grid; the date written has to come from
        // the clock and not from a cell.
        QPointer<CalendarWindow> w = calendar(day(2019, 3, 1), day(2019, 3, 4), &field);
        w->show();
        QTest::mouseClick(w->clearButton(), Qt::LeftButton, {}, QPoint(125, 10));
        flushDeletes();
        QVERIFY(w.isNull());
        QCOMPARE(field.text(), ValueText::formatDate(QDate(2026, 6, 15)));

        // before any month is shown the bar clears the date instead
        field.setText(QStringLiteral("3/4/2019"));
        // Built by hand, because calendar() would call showMonth() and so switch the bar to its
        // Today role.
        w = new CalendarWindow;
        w->targetDateField = &field;
        QVERIFY(!w->showsTodayButton);
        // The bar is still hidden at this point, so its handler is called directly instead of
        // through a click.
        QCOMPARE(w->onClearButtonPressed(10, 10), false);
        flushDeletes();
        QVERIFY(w.isNull());
        QCOMPARE(field.text(), QString());
    }

    void closeCountdown()
    {
        // The test calls onCloseTimerTick() itself. flushDeletes() delivers nothing but deferred
        // deletes, so the window's own 300 ms timer adds no ticks in between.
        QPointer<CalendarWindow> w = calendar(day(2026, 6, 1), day(2026, 6, 15));
        w->show();
        // never entered: the count cycles through negative values and never closes
        for (int i = 0; i < 250; ++i)
            w->onCloseTimerTick();
        flushDeletes();
        QVERIFY(!w.isNull());
        // 250 ticks would take a count that only falls far below -100, so this shows that it wraps
        // round.
        QVERIFY(w->closeCountdown <= 0 && w->closeCountdown > -100);

        // leaving and coming back within two ticks keeps it open
        w->dayCell(10)->onMouseExit();
        // Leaving sets the count to 4 and the window closes on the third tick after that. The 0
        // set on entering is already past the closing point, so counting on from there does no
        // harm.
        QCOMPARE(w->closeCountdown, 4);
        w->onCloseTimerTick();
        w->onCloseTimerTick();
        w->onClearButtonEntered();
        w->onCloseTimerTick();
        flushDeletes();
        QVERIFY(!w.isNull());

        // moving from cell to cell keeps it open
        w->dayCell(10)->onMouseExit();
        // The old cell's exit starts the countdown and the new cell's move cancels it. Without
        // that, crossing the border between two cells could close the window.
        w->dayCell(11)->onMouseMove(3, 3);
        QCOMPARE(w->closeCountdown, 0);

        // staying out closes it on the third tick
        w->onMonthHeaderLeft();
        // Leaving the header starts the same countdown as leaving a cell: header, cells and bar
        // share one count.
        w->onCloseTimerTick();
        w->onCloseTimerTick();
        flushDeletes();
        QVERIFY(!w.isNull());
        w->onCloseTimerTick();
        flushDeletes();
        QVERIFY(w.isNull());
    }

    void unlinkedCellIgnoresPointer()
    {
        CalendarDayView cell;
        cell.resize(37, 35);
        cell.cellDate = day(2026, 6, 3);
        cell.onMouseUp(5, 5); // no window: nothing happens (and nothing crashes)
        cell.onMouseExit();
        // The press is accepted with no window as well; only the release looks for one.
        QVERIFY(cell.onMouseDown(1, 1));
    }

    // The window opens 5 pixels up and left of the pointer and is then held to screen size minus
    // window size: 1920 - 250 = 1670 and 1080 - 249 = 831. Pointer 1900 gives 1895, which is cut
    // to 1670; pointer 400 gives 395 and stays.
    void placement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("middle") << QPoint(400, 300) << QPoint(395, 295);
        QTest::newRow("bottom right corner") << QPoint(1900, 1000) << QPoint(1670, 831);
        QTest::newRow("top left is not corrected") << QPoint(2, 3) << QPoint(-3, -2);
        QTest::newRow("right edge only") << QPoint(1800, 100) << QPoint(1670, 95);
    }
    void placement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, topLeft);
        // The screen size is passed in, so the result does not depend on the display the tests run
        // on.
        QCOMPARE(CalendarWindow::placement(pointer, QSize(1920, 1080), QSize(250, 249)), topLeft);
    }

    void calendarColours()
    {
        // Today (June 15) and the selection (June 20) differ, so the saved picture shows both
        // marks next to each other.
        QPointer<CalendarWindow> w = calendar(day(2026, 6, 1), day(2026, 6, 20));
        const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        saveRender(img, QStringLiteral("calendar-june-2026"));
        const int barTop = w->clearButton()->y();
        // June 2026 starts on a Monday, so its last day is in cell 1 + 30 - 1 = 30. That makes
        // five rows, with the bar at 215.
        QCOMPARE(barTop, 215);
        // the dark strip of the Today bar, and the light label in its middle
        QCOMPARE(img.pixelColor(2, barTop + 2), QColor(70, 70, 70));
        QCOMPARE(img.pixelColor(247, barTop + 18), QColor(70, 70, 70));
        QCOMPARE(img.pixelColor(125, barTop + 4), QColor(200, 200, 200));
        // the label's frame is the first pixel across the strip that is not the strip
        int x = 0;
        while (x < 250 && img.pixelColor(x, barTop + 10) == QColor(70, 70, 70))
            ++x;
        // The label is filled with 200 grey inside a 100 grey frame, so coming from the left the
        // frame is met first. Finding it by scanning avoids fixing the label's width in the test.
        QCOMPARE(img.pixelColor(x, barTop + 10), QColor(100, 100, 100));
        // the title is drawn in dark grey on the header
        QVERIFY(countColor(img, QRect(0, 0, 251, 26), QColor(50, 50, 50)) > 0);
        // the weekday names in mid grey
        QVERIFY(countColor(img, QRect(0, 28, 251, 16), QColor(150, 150, 150)) > 0);
        delete w;

        // November 2025 needs the sixth row, so the second picture shows the taller window.
        w = calendar(day(2025, 11, 1), day(2025, 11, 1));
        saveRender(w->grab().toImage(), QStringLiteral("calendar-november-2025-six-rows"));
        delete w;
    }

    // (87, 100, 102) is the shadow colour of the shadowed text helper. Only the white numbers of
    // states 1 to 3 have that shadow.
    void cellPaintStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("numberColour");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("plain day") << 0 << QColor(50, 50, 50) << false;
        QTest::newRow("selected") << 1 << QColor(255, 255, 255) << true;
        QTest::newRow("today") << 2 << QColor(255, 255, 255) << true;
        QTest::newRow("today and selected") << 3 << QColor(255, 255, 255) << true;
        QTest::newRow("other month") << 4 << QColor(150, 150, 150) << false;
    }
    void cellPaintStates()
    {
        QFETCH(int, state);
        QFETCH(QColor, numberColour);
        QFETCH(bool, shadow);
        CalendarDayView cell;
        cell.resize(37, 35);
        cell.state = state;
        cell.dayNumberText = QStringLiteral("28");
        const QImage img = cell.grab().toImage().convertToFormat(QImage::Format_RGB32);
        saveRender(img, QStringLiteral("daycell-state-%1").arg(state));
        QVERIFY(countColor(img, img.rect(), numberColour) > 0);
        // Comparing with the expected flag checks both directions: the shadow has to be there for
        // marked days and absent for the others.
        QCOMPARE(countColor(img, img.rect(), QColor(87, 100, 102)) > 0, shadow);
        // Dark grey is the plain day's number colour. Finding it in another state would mean that
        // the number was drawn a second time.
        if (state != 0)
            QCOMPARE(countColor(img, img.rect(), QColor(50, 50, 50)), 0);
    }

    void cellWithoutNumberOrState()
    {
        CalendarDayView cell;
        cell.resize(37, 35);
        cell.state = 0;
        const QImage empty = cell.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage background = CalendarDayView::picture(QStringLiteral("datecell"))
                                      .toImage().convertToFormat(QImage::Format_RGB32);
        // The cell and its background picture must be equally large, or the comparison pixel by
        // pixel below would not match up.
        QCOMPARE(empty.size(), background.size());
        for (int y = 0; y < empty.height(); ++y)
            for (int x = 0; x < empty.width(); ++x)
                QCOMPARE(empty.pixelColor(x, y), background.pixelColor(x, y)); // only the background
        cell.state = 7;
        cell.dayNumberText = QStringLiteral("5");
        const QImage none = cell.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // (18, 17) is the middle of the cell. With a state outside 0 to 4 the background's middle
        // colour turns up nowhere, although a number is set.
        QCOMPARE(countColor(none, none.rect(), background.pixelColor(18, 17)), 0);
    }

    // ---- drawing helpers -------------------------------------------------------------------

    void shadowedText()
    {
        // The two texts go into separate halves, x 0 to 39 and x 40 to 79, so the colours of each
        // can be counted on their own.
        QImage img(80, 30, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter g(&img);
        QFont f = g.font();
        f.setPointSize(14);
        f.setBold(true);
        g.setFont(f);
        g.setPen(QColor(255, 0, 0));
        GraphicsExtras::drawShadowedText(g, QStringLiteral("HI"), 5, 20, false);
        // The helper switches the pen for the shadow, and with the last argument true also for the
        // text, so it has to put the caller's pen back.
        QCOMPARE(g.pen().color(), QColor(255, 0, 0));
        GraphicsExtras::drawShadowedText(g, QStringLiteral("HI"), 45, 20, true);
        QCOMPARE(g.pen().color(), QColor(255, 0, 0));
        g.end();
        QVERIFY(countColor(img, QRect(0, 0, 40, 30), QColor(255, 0, 0)) > 0);
        QVERIFY(countColor(img, QRect(0, 0, 40, 30), QColor(87, 100, 102)) > 0);
        QVERIFY(countColor(img, QRect(40, 0, 40, 30), QColor(255, 255, 255)) > 0);
        // With the last argument true the text is white and the painter's red pen is not used for
        // it.
        QCOMPARE(countColor(img, QRect(40, 0, 40, 30), QColor(255, 0, 0)), 0);
        // the shadow is one pixel lower: its lowest row is below the text's lowest row
        auto lowest = [&](const QColor& c, int x0) {
            // Rows are scanned from top to bottom, so the last match is the lowest one; -1 means
            // that the colour was not found.
            int low = -1;
            for (int y = 0; y < 30; ++y)
                for (int x = x0; x < x0 + 40; ++x)
                    if (img.pixelColor(x, y) == c)
                        low = y;
            return low;
        };
        QCOMPARE(lowest(QColor(87, 100, 102), 40), lowest(QColor(255, 255, 255), 40) + 1);
    }

    // As these tests use it, drawAlignedText() takes the text, the left edge, the first baseline,
    // the box width and the alignment; the last two arguments are whether the text may shrink and
    // the extra gap between lines.
    void alignedTextSizeAndEmpty()
    {
        QImage img(200, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        QFont f = g.font();
        f.setPointSizeF(11.5);
        g.setFont(f);
        GraphicsExtras::drawAlignedText(g, QString(), 0, 20, 100, QStringLiteral("left"), {}, false, 0);
        // Empty text leaves the painter's font as it was, including the half point.
        QCOMPARE(g.font().pointSizeF(), 11.5);
        QCOMPARE(countColor(img, img.rect(), Qt::white), 200 * 60); // nothing drawn
        GraphicsExtras::drawAlignedText(g, QStringLiteral("abc"), 0, 20, 100, QStringLiteral("left"), {}, true, 0);
        // After drawing, the font comes back in whole points, so 11.5 reads as 11. A caller with a
        // fractional size that needs it again has to set it again.
        QCOMPARE(g.font().pointSizeF(), 11.0);
        g.end();
    }

    // The alignment word is compared without regard to letter case. "center" and "middle" mean the
    // same, and an unknown or empty word falls back to left.
    void alignedTextAlignment_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("where"); // left, centre or right of a 200-wide box at x 50
        QTest::newRow("left") << "left" << "left";
        QTest::newRow("empty") << "" << "left";
        QTest::newRow("other word") << "justify" << "left";
        QTest::newRow("right") << "right" << "right";
        QTest::newRow("center in capitals") << "CENTER" << "centre";
        QTest::newRow("middle") << "Middle" << "centre";
    }
    void alignedTextAlignment()
    {
        QFETCH(QString, alignment);
        QFETCH(QString, where);
        QImage img(300, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        QFont f = g.font();
        f.setPointSize(12);
        g.setFont(f);
        g.setPen(Qt::black);
        const QString text = QStringLiteral("IIIIII");
        // The width is measured for the image the painter draws on, because the resolution of the
        // device affects the size of text given in points.
        const int w = static_cast<int>(QFontMetricsF(g.font(), g.device()).horizontalAdvance(text));
        GraphicsExtras::drawAlignedText(g, text, 50, 25, 200, alignment, {}, false, 0);
        g.end();
        // The starting values lie outside the image, so the first dark pixel replaces both.
        int minX = 300, maxX = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        QVERIFY(maxX >= 0);
        // The box runs from 50 to 250. For a text 30 wide the left end is 50 for left, 250 - 30 =
        // 220 for right and 150 - 15 = 135 for centre.
        int expectedLeft = 50;
        if (where == "right")
            expectedLeft = 250 - w;
        else if (where == "centre")
            expectedLeft = static_cast<int>((2.0 * 50 + 200) / 2 - w / 2.0);
        // the first inked pixel lies within the glyph's side bearing of the line's left end
        QVERIFY2(minX >= expectedLeft && minX <= expectedLeft + 4,
                 qPrintable(QStringLiteral("left end %1, expected %2").arg(minX).arg(expectedLeft)));
        QVERIFY(maxX < expectedLeft + w + 2);
    }

    void alignedTextFitting()
    {
        QImage img(400, 120, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        QFont f = g.font();
        f.setPointSize(14);
        g.setFont(f);
        g.setPen(Qt::black);
        // Twenty capital M at 14 points are far wider than the 100 pixel box, so the line has to
        // be either shrunk or shortened.
        const QString longLine = QStringLiteral("MMMMMMMMMMMMMMMMMMMM");
        auto inkRight = [&](int top, int bottom) {
            int maxX = -1;
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < 400; ++x)
                    if (qGray(img.pixel(x, y)) < 128)
                        maxX = std::max(maxX, x);
            return maxX;
        };
        // shrinking keeps the line inside the box
        GraphicsExtras::drawAlignedText(g, longLine, 0, 20, 100, QStringLiteral("left"), {}, true, 0);
        // The lines have baselines 20, 60 and 100 and are measured in separate bands, so the ink
        // of one cannot be taken for another's.
        QVERIFY(inkRight(0, 30) < 100);
        // shortening with "..." keeps it inside too
        GraphicsExtras::drawAlignedText(g, longLine, 0, 60, 100, QStringLiteral("left"), {}, false, 0);
        QVERIFY(inkRight(35, 70) < 100);
        // at a text size of 4 nothing shrinks: the line is drawn whole, past the box
        f.setPointSize(4);
        g.setFont(f);
        GraphicsExtras::drawAlignedText(g, longLine + longLine, 0, 100, 20, QStringLiteral("left"), {}, true, 0);
        // The box is only 20 wide. Ink beyond 40 shows that the text was neither shrunk nor cut at
        // this size.
        QVERIFY(inkRight(90, 110) > 40);
        g.end();
        saveRender(img, QStringLiteral("aligned-text"));
    }

    void alignedTextWithPixelSizedFont()
    {
        // canvases that size their text in pixels shrink and keep their size the same way
        QImage img(400, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        QFont f = g.font();
        // A QFont sized in pixels reports -1 as its point size, so the helper has to work with the
        // pixel size in this case, both for shrinking and for restoring.
        f.setPixelSize(18);
        g.setFont(f);
        g.setPen(Qt::black);
        GraphicsExtras::drawAlignedText(g, QStringLiteral("MMMMMMMMMMMMMMMM"), 0, 25, 100,
                                                    QStringLiteral("left"), {}, true, 0);
        QCOMPARE(g.font().pixelSize(), 18);
        g.end();
        int maxX = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    maxX = std::max(maxX, x);
        QVERIFY(maxX >= 0);
        QVERIFY(maxX < 100);
    }

    void alignedTextLineSpacing()
    {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        QFont f = g.font();
        f.setPointSize(12);
        g.setFont(f);
        g.setPen(Qt::black);
        // The ascent is measured on the same image, so it matches the metrics that apply while
        // drawing.
        const qreal ascent = QFontMetricsF(g.font(), g.device()).ascent();
        // A carriage return starts a new line, and 7 is the extra gap. With an ascent of 14.6 the
        // second baseline would be the whole part of 20 + 14.6 + 7 = 41.6, so 41, which is 21
        // below the first.
        GraphicsExtras::drawAlignedText(g, QStringLiteral("__\r__"), 10, 20, 150, QStringLiteral("left"), {}, false, 7);
        g.end();
        // underscores sit just under the baseline: the first inked row of each line
        QList<int> rows;
        for (int y = 0; y < 100; ++y) {
            bool ink = false;
            for (int x = 0; x < 200 && !ink; ++x)
                ink = qGray(img.pixel(x, y)) < 128;
            if (ink)
                rows.append(y);
        }
        QVERIFY(!rows.isEmpty());
        const int firstInk = rows.first();
        // If no second line is found this stays at -1 and the comparison below fails.
        int secondInk = -1;
        // An underscore can be more than one pixel thick, so rows up to 3 below the first inked
        // row are taken as the same line.
        for (int y : rows)
            if (y > firstInk + 3) {
                secondInk = y;
                break;
            }
        // the second baseline is the whole part of the first plus the ascent plus the gap
        QCOMPARE(secondInk - firstInk, static_cast<int>(20 + ascent + 7) - 20);
    }

    // x = 200 is the right end of the badge, which grows to the left with its text: the width is
    // that of the text plus 20.
    void circleText()
    {
        QImage img(220, 40, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter g(&img);
        g.setPen(QColor(0, 200, 0));
        const int tw = static_cast<int>(QFontMetricsF(g.font(), g.device()).horizontalAdvance(QStringLiteral("7")));
        GraphicsExtras::drawCircledText(g, QStringLiteral("7"), 200, 5, false);
        // The badge is drawn in its own grey, after which the caller's pen has to be back in
        // place.
        QCOMPARE(g.pen().color(), QColor(0, 200, 0));
        g.end();
        saveRender(img, QStringLiteral("count-badge"));
        // the capsule's straight top edge runs in grey from left + 10 to the right end - 10
        const int left = 200 - tw - 20;
        QCOMPARE(img.pixelColor(left + 10, 5), QColor(161, 161, 161));
        QCOMPARE(img.pixelColor(199 - 10, 5), QColor(161, 161, 161));
        // One pixel above, one left and one past the right end must still be black, which pins
        // down the badge's extent.
        QCOMPARE(img.pixelColor(left + 10, 4), QColor(Qt::black));
        QCOMPARE(img.pixelColor(201, 15), QColor(Qt::black));
        QCOMPARE(img.pixelColor(left - 1, 15), QColor(Qt::black));
        // light badges are white
        QImage light(220, 40, QImage::Format_RGB32);
        light.fill(Qt::black);
        QPainter g2(&light);
        GraphicsExtras::drawCircledText(g2, QStringLiteral("12"), 200, 5, true);
        g2.end();
        QCOMPARE(light.pixelColor(190, 5), QColor(255, 255, 255));
    }

    // A negative width or height is raised to 1, so the caller gets an image that can be drawn on
    // and not a null one.
    void newPicture_data()
    {
        QTest::addColumn<qint64>("w");
        QTest::addColumn<qint64>("h");
        QTest::addColumn<qint64>("depth");
        QTest::addColumn<QSize>("size");
        QTest::newRow("negative width") << qint64(-5) << qint64(10) << qint64(32) << QSize(1, 10);
        QTest::newRow("negative height") << qint64(20) << qint64(-1) << qint64(32) << QSize(20, 1);
        QTest::newRow("depth 16") << qint64(30) << qint64(40) << qint64(16) << QSize(30, 40);
    }
    void newPicture()
    {
        QFETCH(qint64, w);
        QFETCH(qint64, h);
        QFETCH(qint64, depth);
        QFETCH(QSize, size);
        // No window is passed: the image has to be made from the size and depth alone.
        const QImage p = GraphicsExtras::makeWindowImage(nullptr, w, h, depth);
        QCOMPARE(p.size(), size);
        QCOMPARE(p.depth(), int(depth));
        // A new QImage holds undefined pixels, so this shows that the helper fills it with white.
        QCOMPARE(p.pixelColor(0, 0), QColor(Qt::white));
    }

    // ---- preset date ranges ----------------------------------------------------------------

    void presets_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("fiscalStart"); // invalid: setting missing
        QTest::addColumn<QDate>("taxStart");
        // The row is the position in the pop-up's list. Moving or inserting a preset shifts these
        // numbers, and presetRowsAndOpen() checks some of the captions.
        QTest::addColumn<int>("row");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate none;
        // Only month and day of the setting count: the year 2000 is far from the tested dates and
        // leaves no trace in the ranges.
        const QDate jul1(2000, 7, 1), apr6(2000, 4, 6);
        // The fiscal and tax dates default to an invalid date, which presets() reads as a sign not
        // to store that setting.
        auto add = [&](const char* name, QDate today, int row, QDate from, QDate to, QDate fiscal = QDate(),
                       QDate tax = QDate()) {
            QTest::newRow(name) << today << fiscal << tax << row << from << to;
        };
        // weeks run from Sunday: June 14, 2026 is a Sunday
        add("Sunday: this week", {2026, 6, 14}, 3, {2026, 6, 14}, {2026, 6, 20});
        // On a Sunday the new week has already begun, so last week ends the day before. Saturday
        // the 20th gives the same two ranges, which fixes both ends of the week.
        add("Sunday: last week", {2026, 6, 14}, 12, {2026, 6, 7}, {2026, 6, 13});
        add("Saturday: this week", {2026, 6, 20}, 3, {2026, 6, 14}, {2026, 6, 20});
        add("Saturday: last week", {2026, 6, 20}, 12, {2026, 6, 7}, {2026, 6, 13});
        add("today", {2026, 6, 15}, 2, {2026, 6, 15}, {2026, 6, 15});
        // Wednesday, January 1
        add("Jan 1: this week", {2025, 1, 1}, 3, {2024, 12, 29}, {2025, 1, 4});
        add("Jan 1: yesterday", {2025, 1, 1}, 11, {2024, 12, 31}, {2024, 12, 31});
        add("Jan 1: last month", {2025, 1, 1}, 13, {2024, 12, 1}, {2024, 12, 31});
        add("Jan 1: last calendar year", {2025, 1, 1}, 15, {2024, 1, 1}, {2024, 12, 31});
        // month ends
        add("Mar 31: last month", {2025, 3, 31}, 13, {2025, 2, 1}, {2025, 2, 28});
        // February has no 30th, so the range must come from the month before as a whole and not
        // from the same day one month back. 2024 also checks the leap day.
        add("Mar 30 leap year: last month", {2024, 3, 30}, 13, {2024, 2, 1}, {2024, 2, 29});
        add("Mar 29: this month", {2025, 3, 29}, 4, {2025, 3, 1}, {2025, 3, 31});
        add("leap Feb 29: this month", {2024, 2, 29}, 4, {2024, 2, 1}, {2024, 2, 29});
        add("leap Feb 29: last calendar year", {2024, 2, 29}, 15, {2023, 1, 1}, {2023, 12, 31});
        add("Dec 31: this month", {2026, 12, 31}, 4, {2026, 12, 1}, {2026, 12, 31});
        add("Dec 31: this calendar year", {2026, 12, 31}, 6, {2026, 1, 1}, {2026, 12, 31});
        // fiscal year from January 1 (setting missing): the calendar year and its quarters
        add("no setting: this fiscal year", {2026, 6, 15}, 10, {2026, 1, 1}, {2026, 12, 31});
        add("no setting: this fiscal quarter", {2026, 6, 15}, 5, {2026, 4, 1}, {2026, 6, 30});
        add("no setting: last fiscal quarter", {2026, 6, 15}, 14, {2026, 1, 1}, {2026, 3, 31});
        add("no setting: last fiscal year", {2026, 6, 15}, 17, {2025, 1, 1}, {2025, 12, 31});
        add("no setting: fiscal year to date", {2026, 6, 15}, 9, {2026, 1, 1}, {2026, 6, 15});
        // fiscal year from July 1
        add("July: this fiscal year", {2026, 6, 15}, 10, {2025, 7, 1}, {2026, 6, 30}, jul1);
        // The fiscal year that contains June 15, 2026 began in the previous calendar year, on July
        // 1, 2025.
        add("July: fiscal year to date", {2026, 6, 15}, 9, {2025, 7, 1}, {2026, 6, 15}, jul1);
        // Quarters count in threes from the fiscal start. From July they begin in July, October,
        // January and April, so June 15 lies in April to June.
        add("July: this fiscal quarter", {2026, 6, 15}, 5, {2026, 4, 1}, {2026, 6, 30}, jul1);
        // July 1 is the first day of a new fiscal year, so the last quarter belongs to the fiscal
        // year before it.
        add("July: last fiscal quarter", {2026, 7, 1}, 14, {2026, 4, 1}, {2026, 6, 30}, jul1);
        add("July: last fiscal year", {2026, 6, 15}, 17, {2024, 7, 1}, {2025, 6, 30}, jul1);
        // tax year from April 6
        add("Apr 5: this tax year", {2026, 4, 5}, 8, {2025, 4, 6}, {2026, 4, 5}, none, apr6);
        add("Apr 5: tax year to date", {2026, 4, 5}, 7, {2025, 4, 6}, {2026, 4, 5}, none, apr6);
        // One day after the case above, the start day itself already belongs to the new tax year,
        // and the year to date is that single day.
        add("Apr 6: this tax year", {2026, 4, 6}, 8, {2026, 4, 6}, {2027, 4, 5}, none, apr6);
        add("Apr 6: tax year to date", {2026, 4, 6}, 7, {2026, 4, 6}, {2026, 4, 6}, none, apr6);
        add("Apr 6: last tax year", {2026, 4, 6}, 16, {2025, 4, 6}, {2026, 4, 5}, none, apr6);
        // With no tax setting the tax year is the calendar year, as it is for the fiscal year.
        add("no tax setting: this tax year", {2026, 4, 6}, 8, {2026, 1, 1}, {2026, 12, 31});
    }
    void presets()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, fiscalStart);
        QFETCH(QDate, taxStart);
        QFETCH(int, row);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // Each row gets a new company, so a start date stored for one row cannot affect the next.
        // It has to be open before the settings are saved.
        TestEnv::openNewCompany();
        if (fiscalStart.isValid())
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("FiscalYearStartDate"), QDateTime(fiscalStart, QTime(0, 0))));
        if (taxStart.isValid())
            QVERIFY(Globals::saveCompanySetting(QStringLiteral("TaxYearStartDate"), QDateTime(taxStart, QTime(0, 0))));
        // 23:59 is the last minute of the day: the time must not push a range on to the next day.
        TestEnv::clock().set(QDateTime(today, QTime(23, 59)));

        SelectAllEditField fromField, toField;
        DateSelectorPopup popup;
        popup.boundFromField = &fromField;
        popup.boundToField = &toField;
        int windowChanges = 0;
        // The counter stays at 0 although the row changes and both fields are filled, so a window
        // cannot count on Change being called for this pop-up.
        popup.Change = [&] { ++windowChanges; };
        popup.setListIndex(row);
        QCOMPARE(fromField.text(), ValueText::formatDate(from));
        QCOMPARE(toField.text(), ValueText::formatDate(to));
        QCOMPARE(windowChanges, 0); // the pop-up keeps its Change from the window
        TestEnv::closeCompany();
    }

    void presetRowsAndOpen()
    {
        SelectAllEditField fromField, toField;
        fromField.setText(QStringLiteral("1/2/2020"));
        toField.setText(QStringLiteral("typed"));
        DateSelectorPopup popup;
        QCOMPARE(popup.listCount(), 18);
        QCOMPARE(popup.listIndex(), 0);
        QCOMPARE(popup.List(0), QStringLiteral("All Dates"));
        QCOMPARE(popup.List(7), QStringLiteral("This Tax Year to Date"));
        QCOMPARE(popup.List(17), QStringLiteral("Last Fiscal Year"));
        bool opened = false;
        // The fields are bound only when the pop-up opens, which is how a window does it as well.
        popup.Open = [&] {
            opened = true;
            popup.boundFromField = &fromField;
            popup.boundToField = &toField;
        };
        popup.onOpen(); // translating the rows writes nothing
        QVERIFY(opened);
        // Row 0, All Dates, is already selected and would empty both fields if opening counted as
        // a choice. Their old texts show that it does not.
        QCOMPARE(fromField.text(), QStringLiteral("1/2/2020"));
        QCOMPARE(toField.text(), QStringLiteral("typed"));

        popup.setListIndex(1); // Custom keeps what the fields hold
        QCOMPARE(fromField.text(), QStringLiteral("1/2/2020"));
        QCOMPARE(toField.text(), QStringLiteral("typed"));
        popup.setListIndex(-1); // no row: nothing written
        QCOMPARE(toField.text(), QStringLiteral("typed"));
        popup.setListIndex(0); // All Dates empties both
        QCOMPARE(fromField.text(), QString());
        QCOMPARE(toField.text(), QString());
    }

    void presetWithUnboundField()
    {
        SelectAllEditField toField;
        DateSelectorPopup popup;
        popup.boundToField = &toField;
        popup.setListIndex(2); // the unbound from field is skipped, the to field still filled
        QCOMPARE(toField.text(), ValueText::formatDate(QDate(2026, 6, 15)));
    }

    // A window binding its date fields: a key typed in either turns the preset to Custom.
    void typedKeyTurnsPresetToCustom_data()
    {
        QTest::addColumn<bool>("inToField");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed"); // what the field then holds
        QTest::addColumn<bool>("custom");
        QTest::newRow("digit in from field") << false << int(Qt::Key_7) << "7" << true;
        QTest::newRow("digit in to field") << true << int(Qt::Key_7) << "7" << true;
        QTest::newRow("backspace") << false << int(Qt::Key_Backspace) << "" << true;
        QTest::newRow("tab moves on") << false << int(Qt::Key_Tab) << "" << false;
    }
    void typedKeyTurnsPresetToCustom()
    {
        QFETCH(bool, inToField);
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(bool, custom);
        QWidget window;
        auto* popup = new DateSelectorPopup(&window);
        auto* fromField = new SelectAllEditField(&window);
        auto* toField = new SelectAllEditField(&window);
        popup->Open = [&] { popup->bindDateFields(fromField, toField); };
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The fields are bound in Open, so without this check a pop-up that had not opened would
        // make the later checks fail for no clear reason.
        QVERIFY(popup->hasOpened());
        popup->setListIndex(4); // This Month
        QCOMPARE(fromField->text(), ValueText::formatDate(QDate(2026, 6, 1)));
        SelectAllEditField* field = inToField ? toField : fromField;
        SelectAllEditField* other = inToField ? fromField : toField;
        const QString otherBefore = other->text();
        const QString fieldBefore = field->text();
        field->setFocus();
        // With the whole date selected, the digit replaces it and Backspace empties the field,
        // which gives the short texts in the data rows.
        field->selectAll();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(TestEnv::focused(), Qt::Key(key));
        // Turning to Custom must not write to the fields, so the other field keeps its date of the
        // preset.
        QCOMPARE(other->text(), otherBefore);
        if (!custom) { // Tab is no key of the field: the focus moves on, the preset stays
            QCOMPARE(popup->listIndex(), 4);
            QCOMPARE(field->text(), fieldBefore);
            QCOMPARE(QApplication::focusWidget(), other);
            return;
        }
        QCOMPARE(popup->listIndex(), 1);
        QCOMPARE(field->text(), typed); // the key went on into the field
        // typing while Custom is shown changes nothing else
        int changes = 0;
        QObject::connect(popup, &QComboBox::currentIndexChanged, popup, [&] { ++changes; });
        QTest::keyClick(TestEnv::focused(), Qt::Key_1);
        QCOMPARE(popup->listIndex(), 1);
        QCOMPARE(changes, 0);
        QCOMPARE(field->text(), typed + QStringLiteral("1"));
        QCOMPARE(other->text(), otherBefore);
    }

    // Binding a second pair has to drop the first, or typing in a field the pop-up no longer uses
    // would still change its row.
    void rebindingMovesTheWatch()
    {
        SelectAllEditField a, b, c, d;
        DateSelectorPopup popup;
        popup.bindDateFields(&a, &b);
        popup.bindDateFields(&c, &d);
        // All Dates is a row other than Custom, so a switch to row 1 can be seen in the checks
        // below.
        popup.setListIndex(0);
        QTest::keyClick(&a, Qt::Key_5); // no longer bound
        QCOMPARE(popup.listIndex(), 0);
        QCOMPARE(popup.boundFromField.data(), &c);
        QTest::keyClick(&d, Qt::Key_5);
        QCOMPARE(popup.listIndex(), 1);
        QCOMPARE(d.text(), QStringLiteral("5")); // "Custom" leaves the typed key in place
    }

    // ---- amount field ----------------------------------------------------------------------

    void moneyRewrite_data()
    {
        QTest::addColumn<QString>("mode"); // letters: m money, n negative, t time, u unlimited, b both signs
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("positive: a negative amount stays as typed, refused on saving") << "m" << "-12.5" << "-12.5";
        QTest::newRow("positive: parentheses stay as typed") << "m" << "(12.5)" << "(12.5)";
        QTest::newRow("positive: cents") << "m" << "12.5" << "12.50";
        QTest::newRow("positive: grouped and rounded") << "m" << "1234567.891" << "1,234,567.89";
        // The grouping commas have to be read back, because the field rewrites its own output each
        // time it loses the focus.
        QTest::newRow("positive: own output reads back") << "m" << "1,234,567.89" << "1,234,567.89";
        QTest::newRow("both signs: keeps minus") << "mb" << "-12.5" << "-12.50";
        QTest::newRow("both signs: positive") << "mb" << "7" << "7.00";
        QTest::newRow("negative: minus added") << "mn" << "12.5" << "-12.50";
        QTest::newRow("negative: single minus") << "mn" << "-12.5" << "-12.50";
        QTest::newRow("unlimited: unchanged") << "mu" << "12.3456" << "12.3456";
        // Here a minus is removed, while the rounded mode above leaves a negative amount as typed.
        // Unlimited mode changes the sign only and keeps the digits.
        QTest::newRow("unlimited positive: minus removed") << "mu" << "-3" << "3";
        QTest::newRow("unlimited negative: minus added") << "mun" << "3" << "-3";
        // The sign is put in front without looking for digits, so an empty text turns into a lone
        // minus.
        QTest::newRow("unlimited negative: empty") << "mun" << "" << "-";
        QTest::newRow("time: four decimals") << "t" << "1.5" << "1.5000";
        QTest::newRow("time: keeps sign") << "t" << "-2" << "-2.0000";
        QTest::newRow("time: no grouping") << "t" << "1234.5" << "1234.5000";
        // With both modes set, money is applied: two decimals and not four.
        QTest::newRow("money wins over time") << "mt" << "1.5" << "1.50";
        QTest::newRow("neither mode") << "" << "12.3=" << "12.3=";
        // Without the money or time mode nothing is rewritten, so all eight decimals stay.
        QTest::newRow("exchange rate fields") << "ub" << "0.87654321" << "0.87654321";
    }
    void moneyRewrite()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, rewritten);
        MoneyField f;
        f.moneyMode = mode.contains('m');
        f.negativeMoneyMode = mode.contains('n');
        f.timeAmountMode = mode.contains('t');
        f.allowsUnlimitedAmount = mode.contains('u');
        f.allowsEitherSign = mode.contains('b');
        f.setText(typed);
        f.onLostFocus(); // the field loses the focus
        QCOMPARE(f.text(), rewritten);
        // A field can lose the focus many times with the same text, so "-12.50" must not gain a
        // second minus and "1,234,567.89" must not change.
        f.rewriteByMode(); // rewriting again gives the same text
        QCOMPARE(f.text(), rewritten);
    }

    void moneyEqualsKey()
    {
        MoneyField f;
        f.moneyMode = true;
        QStringList windowKeys;
        // Returning false tells the field that the window did not take the key, so the field
        // handles it.
        f.keyDown = [&](const QString& k) { windowKeys << k; return false; };
        QTest::keyClicks(&f, QStringLiteral("1234.5"));
        QTest::keyClick(&f, '=');
        QCOMPARE(f.text(), QStringLiteral("1,234.50"));
        QCOMPARE(f.selectedText(), f.text()); // the whole new text is selected
        QVERIFY(!windowKeys.contains(QStringLiteral("="))); // swallowed: the window never sees it
        // The six are the characters of "1234.5", each reported once.
        QCOMPARE(windowKeys.size(), 6);

        // Return, Enter and Tab rewrite nothing by themselves
        f.setText(QStringLiteral("5.5"));
        QTest::keyClick(&f, Qt::Key_Return);
        QTest::keyClick(&f, Qt::Key_Enter);
        QCOMPARE(f.text(), QStringLiteral("5.5"));
    }

    void moneyEqualsKeyWithModifierOrNoMode()
    {
        MoneyField plain;
        QStringList keys;
        plain.keyDown = [&](const QString& k) { keys << k; return false; };
        plain.setText(QStringLiteral("1.5"));
        // The cursor goes to the end without selecting, so the typed "=" is added and does not
        // replace the text.
        plain.end(false);
        QTest::keyClick(&plain, '=');
        QCOMPARE(plain.text(), QStringLiteral("1.5=")); // typed as usual
        QCOMPARE(keys, QStringList{QStringLiteral("=")});

        MoneyField money;
        money.moneyMode = true;
        bool take = true;
        money.keyDown = [&](const QString& k) { keys << k; return take; };
        money.setText(QStringLiteral("2"));
        money.end(false);
        QTest::keyPress(&money, Qt::Key_Shift);
        QTest::keyClick(&money, '=', Qt::ShiftModifier);
        QTest::keyRelease(&money, Qt::Key_Shift);
        // A modifier still held according to the platform would spoil the outcome, so the
        // remaining checks are skipped in that case.
        if (QGuiApplication::queryKeyboardModifiers() != Qt::NoModifier)
            QSKIP("the platform keeps a modifier held");
        QCOMPARE(money.text(), QStringLiteral("2")); // the window took the key: nothing rewritten
        // With Shift held the key does reach the window, unlike the plain "=" in moneyEqualsKey().
        QCOMPARE(keys.last(), QStringLiteral("="));
    }

    void moneyRewritesWhenFocusMoves()
    {
        QWidget w;
        auto* amount = new MoneyField(&w);
        auto* other = new SelectAllEditField(&w);
        other->move(0, 40);
        amount->moneyMode = true;
        amount->negativeMoneyMode = true;
        w.show();
        // The focus change that triggers the rewrite is only delivered in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        amount->setFocus();
        QTest::keyClicks(amount, QStringLiteral("2500"));
        QCOMPARE(amount->text(), QStringLiteral("2500"));
        other->setFocus(); // Tab or a click elsewhere
        QCOMPARE(amount->text(), QStringLiteral("-2,500.00"));
    }

    void moneyLostFocusKeptByWindow()
    {
        MoneyField f;
        f.moneyMode = true;
        QString seen;
        // Returning true means the window has dealt with the lost focus itself, so the field
        // leaves its text as typed. With false it goes on to rewrite: 3.456 becomes 3.46.
        f.LostFocus = [&] { seen = f.text(); return true; };
        f.setText(QStringLiteral("3.456"));
        f.onLostFocus();
        QCOMPARE(seen, QStringLiteral("3.456"));
        QCOMPARE(f.text(), QStringLiteral("3.456"));
        f.LostFocus = [&] { seen = f.text(); return false; };
        f.onLostFocus();
        QCOMPARE(seen, QStringLiteral("3.456")); // the window sees the text as typed
        QCOMPARE(f.text(), QStringLiteral("3.46"));
    }

    void renderControls()
    {
        QWidget w;
        w.resize(320, 120);
        auto* popup = new DateSelectorPopup(&w);
        popup->setGeometry(10, 10, 200, 26);
        // No fields are bound here, so choosing This Month changes only the row on show.
        popup->setListIndex(4);
        auto* money = new MoneyField(&w);
        money->setGeometry(10, 46, 140, 24);
        money->moneyMode = true;
        money->setText(QStringLiteral("1234.5"));
        money->rewriteByMode();
        auto* combo = new TypeAheadComboBox(&w);
        combo->setGeometry(10, 80, 200, 26);
        combo->addRow(QStringLiteral("Checking"));
        combo->addRow(QStringLiteral("Savings"));
        combo->setListIndex(1);
        saveRender(w.grab().toImage(), QStringLiteral("small-controls"));

        ContextMenu contextual;
        contextual.addRow(QStringLiteral("View Account In New Window"), QString());
        contextual.addRow(QStringLiteral("Edit Account..."), QString());
        contextual.AddSeparator();
        contextual.addRow(QStringLiteral("All Accounts"), QStringLiteral("all"));
        // A QMenu only refers to the actions added to it and does not own them. It is declared
        // after contextual, so it is destroyed first and does not outlive the rows.
        QMenu shown;
        for (QAction* row : contextual.menuRows)
            shown.addAction(row);
        // The menu is not opened, so it has to be given its size before it can be drawn.
        shown.adjustSize();
        saveRender(shown.grab().toImage(), QStringLiteral("contextual-menu"));
        QCOMPARE(money->text(), QStringLiteral("1,234.50"));
    }

    // ---- tagged contextual menu ------------------------------------------------------------

    void contextMenuReportsChoice()
    {
        ContextMenu menu;
        QList<QStringList> action;
        int opened = 0;
        menu.Action = [&](const QString& text, const QString& tag) { action.append({text, tag}); };
        menu.OpenEvent = [&](int arg) { QCOMPARE(arg, 0); ++opened; };
        menu.addRow(QStringLiteral("View Account In New Window"), QString());
        menu.AddSeparator();
        menu.addRow(QStringLiteral("Edit Account..."), QStringLiteral("edit"));
        menu.addRow(QStringLiteral("Edit Account..."), QStringLiteral("second"));
        menu.addRow(QStringLiteral("P&L"), QStringLiteral("7"));

        menu.Open(); // dismissed: every row shown (the separator is no row), nothing reported
        QCOMPARE(opened, 1);
        // The record leaves out "&", so the row "P&L" appears, and is chosen further down, as
        // "PL", while Action receives the full caption.
        QCOMPARE(TestEnv::prompter().menusShown.last(),
                 QStringLiteral("View Account In New Window|Edit Account...|Edit Account...|PL"));
        QCOMPARE(action.count(), 0);

        TestEnv::prompter().menuChoices << QStringLiteral("Edit Account...");
        menu.Open();
        QCOMPARE(action.count(), 1);
        QCOMPARE(action.at(0).at(0), QStringLiteral("Edit Account..."));
        // Two rows have the same caption; the first one is taken, and its tag tells which it was.
        QCOMPARE(action.at(0).at(1), QStringLiteral("edit"));

        // the rows stay: a second Open shows them again; an empty tag reads as empty text
        TestEnv::prompter().menuChoices << QStringLiteral("View Account In New Window");
        menu.Open();
        QCOMPARE(action.last().at(1), QString());
        menu.Open();
        // Four calls of Open() so far: dismissed, Edit, View and dismissed again.
        QCOMPARE(TestEnv::prompter().menusShown.size(), 4);
        QCOMPARE(TestEnv::prompter().menusShown.at(3), TestEnv::prompter().menusShown.at(0));

        // an "&" is part of the caption, not a shortcut marker
        TestEnv::prompter().menuChoices << QStringLiteral("PL");
        menu.Open();
        QCOMPARE(action.last().at(0), QStringLiteral("P&L"));
        QCOMPARE(action.last().at(1), QStringLiteral("7"));

        QCOMPARE(action.count(), 3);
        // menuRows counts the separator as well, so code that uses an index into it has to allow
        // for that.
        QCOMPARE(menu.menuRows.size(), 5);
        QVERIFY(menu.menuRows.at(1)->isSeparator());
    }

    void contextMenuWithoutRows()
    {
        ContextMenu menu;
        QList<QStringList> action;
        int opened = 0;
        menu.Action = [&](const QString& text, const QString& tag) { action.append({text, tag}); };
        menu.OpenEvent = [&](int) { ++opened; };
        menu.Open();
        menu.addRow(QStringLiteral("New Account"), QString());
        menu.removeAllRows();
        // If removeAllRows() left the row behind, this queued choice would select it and Action
        // would be called.
        TestEnv::prompter().menuChoices << QStringLiteral("New Account");
        menu.Open();
        // OpenEvent runs even when there is nothing to show; only the menu itself is skipped.
        QCOMPARE(opened, 2);
        QVERIFY(TestEnv::prompter().menusShown.isEmpty());
        QCOMPARE(action.count(), 0);
    }

    // ---- combo box without typed text ------------------------------------------------------

    void comboTypingCompletes_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("chosen"); // the row after Return
        // The text shown is what was typed plus the rest of the first matching row, so "CH" turns
        // into "CHecking" in the next case.
        QTest::newRow("prefix completes") << "sa" << "savings" << 1; // the typed letters as typed
        QTest::newRow("other case") << "CH" << "CHecking" << 0;
        // "Visa Gold" comes first in the list and also starts with "visa", but a row equal to the
        // whole text is preferred, so row 3 is chosen.
        QTest::newRow("equal name beats an earlier prefix") << "visa" << "visa" << 3;
        QTest::newRow("no such name") << "xy" << "xy" << -1;
    }
    void comboTypingCompletes()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(int, chosen);
        QWidget w;
        auto* combo = new TypeAheadComboBox(&w);
        auto* next = new QLineEdit(&w);
        for (const char* r : {"Checking", "Savings", "Visa Gold", "Visa"})
            combo->addRow(QString::fromLatin1(r));
        // The first row added selects itself, so the choice is cleared to start from nothing.
        combo->setListIndex(-1);
        w.show();
        combo->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClicks(TestEnv::focused(), keys);
        QCOMPARE(combo->lineEdit()->text(), shown);
        // After "sa" the selected part is "vings"; the next letter typed overwrites it.
        QCOMPARE(combo->lineEdit()->selectedText(), shown.mid(keys.size())); // typing on replaces the rest
        QCOMPARE(combo->listIndex(), -1); // nothing chosen while typing
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        QCOMPARE(combo->listIndex(), chosen);
        QCOMPARE(combo->Text(), chosen >= 0 ? combo->itemText(chosen) : shown);
        QCOMPARE(combo->count(), 4); // never adds the text as a row

        // Backspace takes the completed part back, and completion waits for the next letter
        combo->setListIndex(-1);
        combo->setEditText(QString());
        QTest::keyClicks(TestEnv::focused(), QStringLiteral("sa"));
        // The first Backspace removes only the selected ending. Were the text completed again at
        // once, it would be impossible to delete anything.
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QCOMPARE(combo->lineEdit()->text(), QStringLiteral("sa"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QCOMPARE(combo->lineEdit()->text(), QStringLiteral("s"));
        // leaving the field chooses a name typed in full
        combo->setEditText(QStringLiteral("visa gold"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(combo->listIndex(), 2);
        QCOMPARE(combo->Text(), QStringLiteral("Visa Gold"));
    }

    void comboArrowsMoveAndOpen()
    {
        QWidget w;
        auto* combo = new TypeAheadComboBox(&w);
        combo->addRow(QStringLiteral("Checking"));
        combo->addRow(QStringLiteral("Savings"));
        combo->setListIndex(-1);
        w.show();
        combo->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        // From no choice, Down goes to the first row.
        QCOMPARE(combo->listIndex(), 0);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Down);
        QCOMPARE(combo->listIndex(), 1);
        QCOMPARE(combo->Text(), QStringLiteral("Savings"));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Up);
        QCOMPARE(combo->listIndex(), 0);
        // copying changes nothing
        QTest::keyClick(TestEnv::focused(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(combo->Text(), QStringLiteral("Checking"));
        // F4 and Alt+Down both open the list. Each pass starts from row 0, which the end of the
        // loop restores for the second.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
            QTest::keyClick(TestEnv::focused(), key, modifiers);
            QTRY_VERIFY(combo->view()->isVisible());
            QTest::keyClick(combo->view(), Qt::Key_Down); // moves in the open list
            QTest::keyClick(combo->view(), Qt::Key_Return);
            QTRY_VERIFY(!combo->view()->isVisible());
            QCOMPARE(combo->listIndex(), 1);
            combo->setListIndex(0);
        }
    }

    void comboReturnSelectsMatchingRow_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("selected");
        QTest::newRow("other letter case") << QStringList{"Checking", "Savings"} << "SAVINGS" << 1;
        // "Visa" equals rows 1 and 2 when letter case is ignored, and the lower index wins.
        QTest::newRow("first of two equal rows") << QStringList{"Cash", "Visa", "visa"} << "Visa" << 1;
        // The start of a name is not enough for Return. Completion while typing would have filled
        // in the rest, but setEditText() goes round it.
        QTest::newRow("no such row") << QStringList{"Cash", "Visa"} << "Vis" << -1;
        QTest::newRow("empty list") << QStringList{} << "Cash" << -1;
    }
    void comboReturnSelectsMatchingRow()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, typed);
        QFETCH(int, selected);
        TypeAheadComboBox combo;
        for (const QString& r : rows)
            combo.addRow(r);
        combo.setListIndex(-1);
        QStringList keys;
        // The window takes the key here, and the row is still chosen: Return's matching does not
        // depend on the handler's answer.
        combo.keyDown = [&](const QString& k) { keys << k; return true; };
        combo.setEditText(typed); // as Backspace editing would leave it
        QTest::keyClick(&combo, Qt::Key_Return);
        QCOMPARE(combo.listIndex(), selected);
        QCOMPARE(combo.count(), rows.size()); // never adds the text as a row
        // On a match the row's own spelling replaces the typed text, so "SAVINGS" becomes
        // "Savings".
        QCOMPARE(combo.lineEdit()->text(), selected >= 0 ? rows.at(selected) : typed);
        // Return is reported as character 13, and only once, so a handler does not act twice on
        // one key press.
        QCOMPARE(keys, QStringList{QString(QChar(13))});
    }

    void comboBackspaceReachesWindow()
    {
        TypeAheadComboBox combo;
        combo.addRow(QStringLiteral("Checking"));
        combo.setListIndex(0);
        QStringList keys;
        bool take = true;
        combo.keyDown = [&](const QString& k) { keys << k; return take; };
        combo.lineEdit()->end(false);
        QTest::keyClick(&combo, Qt::Key_Backspace); // taken by the window: text unchanged
        QCOMPARE(combo.lineEdit()->text(), QStringLiteral("Checking"));
        take = false;
        QTest::keyClick(&combo, Qt::Key_Backspace); // edits the text as usual
        QCOMPARE(combo.lineEdit()->text(), QStringLiteral("Checkin"));
        // Editing the text does not clear the chosen row, so the index and the text can disagree
        // until Return or leaving the field matches them again.
        QCOMPARE(combo.listIndex(), 0);
        // Backspace is reported as character 8, once per press, whether or not the window takes
        // it.
        QCOMPARE(keys, QStringList({QString(QChar(8)), QString(QChar(8))}));
    }

    void comboChangeOnlyOnRealChange()
    {
        TypeAheadComboBox combo;
        int changes = 0;
        combo.Change = [&] { ++changes; };
        combo.addRow(QStringLiteral("A")); // the first row added selects row 0
        QCOMPARE(changes, 1);
        QCOMPARE(combo.lastChangedRow, 0);
        combo.addRow(QStringLiteral("B"));
        combo.setListIndex(0);
        // Neither adding a second row nor choosing the row already selected counts as a change.
        QCOMPARE(changes, 1);
        combo.setListIndex(1);
        QCOMPARE(changes, 2);
        combo.setListIndex(-1);
        // Clearing the choice counts as a change too, and lastChangedRow follows it to -1.
        QCOMPARE(changes, 3);
        QCOMPARE(combo.lastChangedRow, -1);
    }
};

// The test class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after
// it; without that the slots' meta-object would not be linked.
QM_TEST_MAIN(TestDateSelect)
#include "tst_dateselect.moc"
