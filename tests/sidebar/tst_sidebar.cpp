/*
 * Exercises the account sidebar, quick-action menus, toolbar strip, background search and overview
 * pane of the main window against a real company file. Static helpers write accounts, people and
 * transactions into it, and init() empties those tables before each test, so rows never carry
 * over. The widget tests mostly call the views' own handlers and then read their public fields or
 * rendered pixels. The search and overview tests start a worker, wait for its thread, and then let
 * a timer on the GUI thread hand the results over. Row positions exist only after a paint, so
 * tests that click render the view first.
 */
#include "Fixtures.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "TextRecorder.h"

#include "controls/LocalizedListBox.h"
#include "accounts/AccountWindow.h"
#include "company/CompanySettingsWindow.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/MoneyField.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OverviewView.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/QuickActionsMenu.h"
#include "mainwindow/InterfacePictures.h"
#include "mainwindow/OverviewJob.h"
#include "mainwindow/SearchJob.h"
#include "mainwindow/MainToolBar.h"
#include "model/AccountInfo.h"
#include "model/BalanceRebuild.h"
#include "model/CompanySettings.h"
#include "model/ValueText.h"
#include "model/CurrencyRates.h"
#include "model/FiscalYearSplit.h"
#include "platform/Db.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QImage>
#include <QScopeGuard>
#include <QWheelEvent>
#include <algorithm>
#include <QLabel>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QSignalSpy>
#include <QToolButton>
#include <sqlite3.h>

// The account sidebar (rows, filling, painting, input), the toolbar menus and strip, the
// background search with its hand-over, and the overview figures and bars.
class TestSidebar : public QObject {
    Q_OBJECT

    static qint64 addAccount(const QString& name, int type, const QString& association = QStringLiteral("None"),
                             qint64 parent = -1, bool tax = false, double currentBalance = 0)
    {
        // The defaults give a top-level account: a parent of -1 attaches it to nothing, and the
        // association "None" puts it under the "Accounts" header. The start date lies in early
        // 2020 so that rows made with daysAgo() fall after it. The overview leaves rows dated
        // before an account's start out of its balance, and a test that wants this moves the date
        // itself.
        return Fixture::addAccount(name, type,
                                   {{"Association", association},
                                    {"AccountAttachedTo", parent},
                                    {"TaxAccount", tax ? 1 : 0},
                                    {"CurrentBalance", currentBalance},
                                    {"StartDate", QStringLiteral("2020-01-01 00:00:00")},
                                    {"Currency", QStringLiteral("")}});
    }
    static qint64 addPerson(const QString& first, const QString& last, const QString& company, int type,
                            const QString& fax = QString())
    {
        // A card number is stored with each person so that the search test has a filled column
        // which the traced People query must not name.
        return Fixture::addPerson(first, last,
                                  {{"Company", company},
                                   {"Type", type},
                                   {"Fax", fax},
                                   {"CreditCard", QStringLiteral("4111111111111111")}});
    }
    static qint64 addTx(qint64 from, qint64 to, double amount, const QDateTime& date, const QString& memo = QString(),
                        const QString& notes = QString(), const QString& method = QString(), qint64 payee = 0)
    {
        // The fiscal year is taken from the date, so a row of 15 March 2014 gets 2014 and the year
        // limit of the search can be tested without setting it separately. A payee of 0 means no
        // payee, and such a row is listed without a name in parentheses.
        return Fixture::addTransaction(from, to, amount, date,
                                       {{"FiscalYear", date.date().year()},
                                        {"Payee", payee},
                                        {"Memo", memo},
                                        {"ExtraNotes", notes},
                                        {"PaymentMethod", method},
                                        {"ExchangeRate", 1},
                                        {"Reconciled", 0}});
    }
    static QDateTime daysAgo(int days, int hour = 12)
    {
        // Counts back from the test clock's day, which is also the day the overview period is
        // measured from. The hour matters at the edge of the period: daysAgo(30, 0) is still
        // inside it, while daysAgo(31, 23), one hour earlier, is outside.
        return QDateTime(TestEnv::clock().today().addDays(-days), QTime(hour, 0));
    }

    // A sidebar of `count` plain rows (header then accounts), with side entries.
    static void fillPlain(SidebarView& s, int count)
    {
        // The column count has to be set before rows are added, because a row without columns
        // keeps no text. Row 0 becomes a header with the tag "association", and row i an account
        // with the tag 100 + i, so row 3 carries 103.
        s.listColumnCount = 1;
        for (int i = 0; i < count; ++i) {
            s.addRow(QStringLiteral("Row %1").arg(i), i == 0);
            s.setCellTag(s.lastIndex, 0, i == 0 ? QVariant(QStringLiteral("association")) : QVariant(qint64(100 + i)));
            // The level, icon and balance lists run parallel to the rows and are read by row
            // index. addRow() is followed by one append to each of them, which keeps the indexes
            // in step.
            s.rowLevels.append(QVariant(qint64(i == 0 ? 0 : 1)));
            s.rowIconKinds.append(0);
            s.balanceTexts.append(QString());
        }
    }
    // A press and release at one spot.
    static void click(SidebarView& s, int x, int y, bool contextual = false)
    {
        // Calls the two handlers directly, so no window or event delivery is needed. Only the
        // press is told that the click is contextual; the selection and the request for a menu
        // follow at the release. The rows must have been painted before, or the handlers have no
        // positions to compare with.
        s.onMouseDown(x, y, contextual);
        s.onMouseUp(x, y);
    }
    static QImage render(SidebarView& s)
    {
        // Painting also has an effect on the view: it stores the Y of the rows it reaches and the
        // size of the scroll thumb. Some callers drop the image and want only that. The white
        // ground lets pixel checks tell an unpainted spot from a painted one.
        QImage img(s.size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        s.Paint(g);
        return img;
    }
    static QStringList listRows(LocalizedListBox& lb)
    {
        // Gives one "tag:text" entry per row, such as "TypeAccount:Rent", from the row tag and
        // column 0, so one comparison checks the kind, the caption and the order of the rows
        // together.
        QStringList out;
        for (int i = 0; i < lb.listCount(); ++i)
            out.append(lb.rowTag(i).toString() + QLatin1Char(':') + lb.cellText(i, 0));
        return out;
    }
    // Runs the worker to its end and lets the timer move everything.
    static void finishSearch(SearchJob* worker, SearchTimer* timer)
    {
        // The order counts: wait() blocks this thread until the worker has ended, and no timer can
        // tick meanwhile. The second check then runs the event loop, in which the timer moves the
        // found rows into the lists and stops itself.
        QVERIFY(worker->wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 10000);
    }

private slots:
    void initTestCase() { TestEnv::openNewCompany(); }
    void init()
    {
        // Qt Test runs this before every test function and again before each data row, so a
        // data-driven test also starts with empty tables. The reset drops answers, menu choices
        // and messages left from the run before.
        TestEnv::prompter().reset();
        // The rows below are written straight into the file, outside any group of writes: a
        // year-start refresh an earlier test's group asked for, running meanwhile, would take
        // them into its own group (and drop them with it when it gives up).
        QVERIFY(TestEnv::figuresSettled());
        Db::conn().exec("DELETE FROM Accounts");
        Db::conn().exec("DELETE FROM People");
        Db::conn().exec("DELETE FROM Transactions");
        // One test saves a company name for the overview title; removing it here keeps that name
        // out of the tests that follow.
        Db::conn().exec("DELETE FROM CompanySettings WHERE SettingName = 'CompanyName'");
        // A selected year of 0 means no limit by fiscal year. The store is atomic because the
        // variable is shared with code that may run on other threads. The icon switch in the next
        // line is static too and would otherwise keep the value of an earlier test.
        std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(0);
        Preferences::showAccountIcons = true;
    }

    // ---- rows and selection --------------------------------------------------------------

    void emptyListAndSelectionRules()
    {
        // Selecting -1 is a valid request that clears the selection and raises Change, even when
        // nothing was selected. An index at or beyond the row count is ignored without a signal.
        // The height of 10 for an empty list is the margin above the first row.
        SidebarView s;
        QSignalSpy change(&s, &SidebarView::Change);
        QCOMPARE(s.listCount(), 0);
        QCOMPARE(s.listIndex(), -1);
        QCOMPARE(s.maxHeight(), 10);
        s.setListIndex(0); // beyond the rows: ignored
        QCOMPARE(change.count(), 0);
        s.setListIndex(-1);
        QCOMPARE(change.count(), 1);

        s.listColumnCount = 1;
        s.addRow(QStringLiteral("Head"), true);
        s.addRow(QStringLiteral("Acct"), false);
        // A header is 30 high and an account 24, so with the margin of 10 the content is 10 + 30 +
        // 24 = 64 high.
        QCOMPARE(s.rowData[0].Height, 30);
        QCOMPARE(s.rowData[1].Height, 24);
        QCOMPARE(s.lastIndex, 1);
        QCOMPARE(s.maxHeight(), 64);
        // With one column, column 1 does not exist: the write is dropped and the read gives an
        // empty string. Reading the tag of a row that does not exist gives an invalid QVariant in
        // the same way.
        s.setCellText(1, 1, QStringLiteral("x"));
        QCOMPARE(s.cellText(1, 1), QString());
        QVERIFY(!s.cellTag(7, 0).isValid());
        s.setListIndex(1);
        s.setListIndex(1); // the same row again raises Change again
        QCOMPARE(change.count(), 3);
        // Index 2 equals the row count and is refused, so the count stays at 3: one Change from
        // clearing and two from selecting row 1 twice.
        s.setListIndex(2);
        QCOMPARE(change.count(), 3);

        // Clearing keeps the scroll position; no row is marked, and no Change is raised.
        s.scrollOffset = 5;
        s.removeAllRows();
        QCOMPARE(s.listIndex(), -1);
        QCOMPARE(change.count(), 3);
        QCOMPARE(s.scrollOffset, 5);
        QCOMPARE(s.maxHeight(), 10);

        // The column count was not set on this view, so there is no cell to keep the text in.
        SidebarView none;
        none.addRow(QStringLiteral("dropped"), false);
        QCOMPARE(none.cellText(0, 0), QString());
    }

    void specialRowsAndSearchRow()
    {
        // Special rows are known by their tag, and inserting a tag that is already there changes
        // the caption of the existing row instead of adding a second one. The search row goes to
        // the top, and the PEOPLE row here to the end. The last argument says whether the row is
        // selected as well, which raises Change.
        SidebarView s;
        fillPlain(s, 5);
        QSignalSpy change(&s, &SidebarView::Change);
        // Five plain rows give 10 + 30 + 4 * 24 = 136; the search row adds its own height of 36,
        // which makes 172.
        const qint64 before = s.maxHeight();
        s.insertSpecialRow(QStringLiteral("rent"), QStringLiteral("SEARCHROW"), true);
        QCOMPARE(s.listCount(), 6);
        QCOMPARE(s.cellText(0, 0), QStringLiteral("Search \"rent\""));
        QCOMPARE(s.listIndex(), 0);
        QCOMPARE(change.count(), 1);
        QCOMPARE(s.maxHeight(), before + 36);
        // The insertion has to put a level into the parallel list as well, at index 0. Otherwise
        // every later row would read the level of its neighbour. Special rows have level -1,
        // headers 0 and accounts 1 or more.
        QCOMPARE(s.rowLevels.size(), 6);
        QCOMPARE(s.rowLevels.at(0).toLongLong(), -1);
        s.insertSpecialRow(QStringLiteral("rent2"), QStringLiteral("SEARCHROW"), true);
        QCOMPARE(s.listCount(), 6);
        QCOMPARE(s.cellText(0, 0), QStringLiteral("Search \"rent2\""));
        QCOMPARE(change.count(), 2);

        s.insertSpecialRow(QStringLiteral("People"), QStringLiteral("PEOPLE"), false);
        s.insertSpecialRow(QStringLiteral("Folk"), QStringLiteral("PEOPLE"), false);
        QCOMPARE(s.listCount(), 7);
        QCOMPARE(s.cellText(6, 0), QStringLiteral("Folk"));
        QCOMPARE(change.count(), 2);

        // Removing the search row keeps a selected account selected at its new place.
        s.setListIndex(3); // account tag 102
        // The search row stands at 0, the header at 1 and the account tagged 102 at 3. Taking the
        // top row away moves that account to 2, and the selected index has to follow it down.
        s.removeSearchRow();
        QCOMPARE(s.listCount(), 6);
        QCOMPARE(s.listIndex(), 2);
        QCOMPARE(SidebarTag::toNumber(s.cellTag(2, 0)), 102);
        QCOMPARE(s.rowLevels.size(), 6);

        // Inserting above the selection does not move the stored number.
        s.setListIndex(4);
        // Index 4 named the account tagged 104 before the insertion. Afterwards it names the one
        // tagged 103, because every row moved down by one while the number stayed.
        s.insertSpecialRow(QStringLiteral("x"), QStringLiteral("SEARCHROW"), false);
        QCOMPARE(s.listIndex(), 4);
        // With the search row selected, removal selects the first row without a column-0 tag.
        s.setListIndex(0);
        const int changesBefore = change.count();
        // Headers and accounts carry a tag in column 0, whereas a special row carries its code as
        // the row tag. The search therefore passes over the header and the four accounts and stops
        // at the PEOPLE row, and Change is raised once.
        s.removeSearchRow();
        QCOMPARE(change.count(), changesBefore + 1);
        QCOMPARE(s.rowTag(s.listIndex()).toString(), QStringLiteral("PEOPLE"));

        SidebarView empty;
        QSignalSpy none(&empty, &SidebarView::Change);
        // Without a search row the call does nothing, so callers need not ask first whether one
        // exists.
        empty.removeSearchRow();
        QCOMPARE(none.count(), 0);
    }

    void tagsCompareByKind()
    {
        // Text and invalid tags both read as 0, so a number above 0 is enough to recognise an
        // account row; other tests here rely on this. Equality is stricter: integers of different
        // width are equal, but 0 differs from an invalid tag and the text "3" from the number 3.
        QCOMPARE(SidebarTag::toNumber(QVariant(QStringLiteral("association"))), 0);
        QCOMPARE(SidebarTag::toNumber(QVariant()), 0);
        QCOMPARE(SidebarTag::toNumber(QVariant(qint64(42))), 42);
        QVERIFY(SidebarTag::equal(QVariant(), QVariant()));
        QVERIFY(SidebarTag::equal(QVariant(qint64(3)), QVariant(int(3))));
        QVERIFY(!SidebarTag::equal(QVariant(qint64(0)), QVariant()));
        QVERIFY(!SidebarTag::equal(QVariant(QStringLiteral("3")), QVariant(qint64(3))));
    }

    // ---- filling -------------------------------------------------------------------------

    void fillOrderAssociationsAndSubAccounts()
    {
        // The names are repeated on purpose: "alpha" and "Beta" exist both at the top level and
        // below the first alpha, so only levels and tags tell them apart. "Deep" is an account of
        // type 0 below an expense account, which matters for the type filter later on.
        const qint64 checking = addAccount(QStringLiteral("Checking"), 0, QStringLiteral("A_B"), -1, false, -1234.5);
        addAccount(QStringLiteral("Other Bank"), 0, QStringLiteral("AxB"));
        const qint64 alpha = addAccount(QStringLiteral("alpha"), 4);
        addAccount(QStringLiteral("Beta"), 4);
        const qint64 sa = addAccount(QStringLiteral("alpha"), 4, QStringLiteral("None"), alpha);
        const qint64 sb = addAccount(QStringLiteral("Beta"), 4, QStringLiteral("None"), alpha);
        addAccount(QStringLiteral("Deep"), 0, QStringLiteral("None"), sb);
        // The association is written "none" in small letters here, and the account must still land
        // under "Accounts" with the others.
        addAccount(QStringLiteral("Taxes"), 8, QStringLiteral("none"), -1, true);
        Q_UNUSED(sa);

        SidebarView s;
        s.listColumnCount = 1;
        QVERIFY(s.fillAccountRows(QString()));
        QStringList captions;
        QList<qint64> levels;
        // Captions and levels are read with the same index, so the comparison also shows that the
        // two lists run in step.
        for (qint64 i = 0; i < s.listCount(); ++i) {
            captions << s.cellText(i, 0);
            levels << s.rowLevels.at(i).toLongLong();
        }
        // "%" and "_" in an association name are plain characters: A_B lists only its own.
        const QStringList expected = {"Company Overview", "Recurring Transactions", "People",
                                      "A_B", "Checking", "AxB", "Other Bank",
                                      "Accounts", "alpha", "Beta", "Deep", "alpha", "Beta", "Taxes"};
        QCOMPARE(captions, expected);
        // Level -1 marks special rows, 0 headers, 1 top-level accounts, and deeper accounts count
        // on from there. Each account is followed at once by its sub-accounts: alpha at 1, its
        // child Beta at 2 with Deep at 3, then its child alpha at 2, and only then the top-level
        // Beta at 1.
        QCOMPARE(levels, (QList<qint64>{-1, -1, -1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 1, 1}));
        // The tax flag overrides the account type: the account has type 8, but its icon kind is
        // -1, the number under which the tax marker is found.
        QCOMPARE(s.rowIconKinds.at(13), -1); // tax account
        QCOMPARE(s.rowIconKinds.at(4), 0);
        QCOMPARE(SidebarTag::toText(s.cellTag(3, 0)), QStringLiteral("association"));
        QCOMPARE(SidebarTag::toNumber(s.cellTag(4, 0)), checking);
        // An expense account shows no balance but still needs an entry, an empty string. If it
        // were skipped, every figure below it would stand one row too high.
        QCOMPARE(s.balanceTexts.size(), s.listCount());
        QCOMPARE(s.balanceTexts.at(4), QStringLiteral("-1,234.50"));
        QCOMPARE(s.balanceTexts.at(8), QString()); // expense
        QVERIFY(!s.accountIcon(s.listCount() - 1).isNull());
        QVERIFY(s.accountIcon(s.listCount()).isNull());
        QCOMPARE(s.listIndex(), 0);

        // The type filter judges top-level accounts only; sub-accounts follow their parent.
        s.setListIndex(8); // alpha (expense)
        // Deep stays although its type is 0, because its top-level ancestor is an expense account.
        // Checking and Other Bank go, and their association headers go with them since no account
        // is left under either. Taxes, of type 8, is no expense account and goes too.
        QVERIFY(s.fillAccountRows(QStringLiteral("expense")));
        captions.clear();
        for (qint64 i = 0; i < s.listCount(); ++i)
            captions << s.cellText(i, 0);
        QCOMPARE(captions, (QStringList{"Company Overview", "Recurring Transactions", "People", "Accounts", "alpha", "Beta",
                                        "Deep", "alpha", "Beta"}));
        // The refill finds the selected account again by its tag, not by row or name: alpha moves
        // from row 8 to row 4, and a second account called alpha is still in the list.
        QCOMPARE(SidebarTag::toNumber(s.cellTag(s.listIndex(), 0)), alpha);
    }

    // Association names that differ only in letter case are one group in the list of
    // associations, beyond ASCII as well: the group lists the accounts of every spelling, so
    // every top-level account shows exactly once.
    void everyAccountListedOnceWhateverTheCaseOfItsAssociation()
    {
        // A braced list is evaluated from left to right, so the accounts are created, and their
        // ids collected, in this order. The comparison below sorts the listed ids and therefore
        // expects these to ascend.
        const QList<qint64> accounts = {
            addAccount(QStringLiteral("Desk"), 0, QStringLiteral("Büro")),
            addAccount(QStringLiteral("Lamp"), 4, QStringLiteral("büro")),
            addAccount(QStringLiteral("Chair"), 4, QStringLiteral("BÜRO")),
            addAccount(QStringLiteral("Rent"), 4, QStringLiteral("Home")),
            addAccount(QStringLiteral("Food"), 4, QStringLiteral("home")),
            addAccount(QStringLiteral("Cash"), 1),
            addAccount(QStringLiteral("Loose"), 1, QString()),
        };
        // Gives one account a real NULL as its association, next to accounts with a name and one
        // with "None". It has to appear under the header without a name instead of dropping out of
        // the list.
        Fixture::exec("UPDATE Accounts SET Association = NULL WHERE Name = 'Loose'");
        SidebarView s;
        s.listColumnCount = 1;
        QVERIFY(s.fillAccountRows(QString()));
        QList<qint64> listed;
        int headers = 0;
        for (qint64 i = 0; i < s.listCount(); ++i) {
            const QVariant tag = s.cellTag(i, 0);
            // Header tags are text and read as 0, so they fall through to the second test. Special
            // rows have no tag in column 0 and match neither branch.
            if (SidebarTag::toNumber(tag) > 0)
                listed << SidebarTag::toNumber(tag);
            else if (SidebarTag::toText(tag) == QLatin1String("association"))
                ++headers;
        }
        std::sort(listed.begin(), listed.end());
        // Comparing the sorted ids shows both errors at once: an account listed under two
        // spellings makes the list longer, and a forgotten one makes it shorter.
        QCOMPARE(listed, accounts);
        QCOMPARE(headers, 4); // Büro, Home, the unnamed group and Accounts
        QCOMPARE(qint64(s.balanceTexts.size()), s.listCount());
    }

    // ---- painting ------------------------------------------------------------------------

    // One table of named pictures serves the sidebar, the menus, the lists and the buttons:
    // every name has its size, and the sidebar's and the lists' names of a type are one picture.
    void namedPictures_data()
    {
        // Each row pairs a picture name with the size it must have; a default QSize stands for a
        // name without a picture. The names ending in 2x are twice as large, 40 instead of 20. The
        // tax marker has one size only, so its 2x name must give nothing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sidebar type") << "IMGReceivable" << QSize(20, 20);
        QTest::newRow("double size") << "IMGReceivable2x" << QSize(40, 40);
        QTest::newRow("list type") << "a20Equity" << QSize(20, 20);
        QTest::newRow("tax marker") << "bicontaxes32" << QSize(32, 32);
        QTest::newRow("special row") << "icon_32x322x" << QSize(40, 40);
        QTest::newRow("own large name") << "Brackenwell64" << QSize(40, 40);
        QTest::newRow("selection strip") << "GraySelected20" << QSize(1, 20);
        QTest::newRow("button face") << "PICTBIGActiondisabled" << QSize(32, 24);
        QTest::newRow("unknown") << "IMGNothing" << QSize();
        QTest::newRow("no double of the tax marker") << "bicontaxes322x" << QSize();
    }
    void namedPictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage img = InterfacePictures::picture(name);
        QCOMPARE(img.isNull() ? QSize() : img.size(), size);
        // The pixmap is asked for under the same name and must exist exactly when the image does,
        // since widgets may use either form.
        const QPixmap pm = InterfacePictures::pixmap(name);
        QCOMPARE(pm.isNull(), img.isNull());
        if (!pm.isNull())
            QCOMPARE(pm.size(), size);
    }
    void typePicturesAreShared()
    {
        // Types 0 to 9 each have a picture, and fetching it by type or by icon name must give the
        // same pixels. The value -1 stands for the tax marker. The numbers just outside, 10 and
        // -2, must give an empty result.
        for (qint64 type = 0; type <= 9; ++type)
            QCOMPARE(InterfacePictures::accountTypePicture(type, false),
                     InterfacePictures::picture(InterfacePictures::accountIconName(type)));
        QCOMPARE(InterfacePictures::accountTypePicture(-1, true), InterfacePictures::picture("bicontaxes32"));
        QCOMPARE(InterfacePictures::accountIconName(-1), QStringLiteral("bicontaxes32"));
        QVERIFY(InterfacePictures::accountTypePicture(10, false).isNull());
        QVERIFY(InterfacePictures::accountIconName(-2).isEmpty());
    }

    void paintRowsHighlightAndThumb()
    {
        SidebarView s;
        s.resize(288, 200);
        // Twelve rows are higher than the view, which brings up the thumb and leaves the last rows
        // unpainted. Row 1 is selected to test the highlight, and row 2 gets a negative balance.
        fillPlain(s, 12); // 10 + 30 + 11 * 24 = 304 > 200: a thumb
        s.balanceTexts[2] = QStringLiteral("-5.00");
        s.setListIndex(1);
        const QImage img = render(s);
        QCOMPARE(s.rowData[0].Y, 10);
        QCOMPARE(s.rowData[1].Y, 40);
        QCOMPARE(s.rowData[1].Height, 24);
        // Highlight over the full width of row 1 (left edge, and under the thumb column).
        QCOMPARE(img.pixelColor(1, 50), QColor(170, 170, 170));
        // The thumb may cover the highlight at this spot, so either the highlight grey or the
        // darker thumb grey is accepted.
        QCOMPARE(img.pixelColor(286, 50).rgb() == QColor(170, 170, 170).rgb() ||
                     img.pixelColor(286, 50).rgb() == QColor(84, 84, 84).rgb(),
                 true);
        QCOMPARE(img.pixelColor(1, 70), QColor(Qt::white));
        // Thumb: height 200*200/304 = 131, at the right edge, grey.
        QCOMPARE(s.scrollBarHeight, 131);
        QCOMPARE(s.scrollBarY, 0);
        // The largest offset is the content height less the view height, 304 - 200 = 104.
        QCOMPARE(s.maxScrollOffset, 104);
        QCOMPARE(img.pixelColor(283, 60), QColor(84, 84, 84));
        // The negative balance is drawn in the negative colour somewhere on row 2.
        bool red = false;
        // Row 2 spans y 64 to 88, and the scan stops at x 278, left of the thumb column. The exact
        // place of the digits depends on the font, so one pixel in the full negative colour is
        // enough.
        for (int x = 200; x < 278 && !red; ++x)
            for (int y = 64; y < 88 && !red; ++y)
                red = img.pixelColor(x, y) == Preferences::colorFor(QStringLiteral("negativebalance"));
        QVERIFY(red);
        // Rows below the bottom are not reached.
        QCOMPARE(s.rowData[11].Y, 0);
        // A level-1 account's type icon stands at x 18; with icons off the place stays empty.
        QCOMPARE(img.pixelColor(22, 69), InterfacePictures::accountTypePicture(0, false).pixelColor(4, 4));
        Preferences::showAccountIcons = false;
        QCOMPARE(render(s).pixelColor(22, 69), QColor(Qt::white));
        Preferences::showAccountIcons = true;

        // Recurring badge: white on the selected row, none for a count of 0.
        SidebarView r;
        r.resize(288, 200);
        r.listColumnCount = 1;
        r.insertSpecialRow(QStringLiteral("Recurring Transactions"), QStringLiteral("RECURRING"), true);
        qint64 count = 0;
        // The source is asked at each paint, so changing the captured count and rendering again is
        // enough to change the badge.
        r.recurringBadgeSource = [&] { return count; };
        auto badgeWhite = [&] {
            const QImage i = render(r);
            // The only row is selected and spans y 10 to 40 on the grey highlight, so a white
            // pixel at its right end can only come from the badge.
            for (int x = 230; x < 282; ++x)
                for (int y = 10; y < 40; ++y)
                    if (i.pixelColor(x, y) == QColor(Qt::white))
                        return true;
            return false;
        };
        QVERIFY(!badgeWhite());
        count = 3;
        QVERIFY(badgeWhite());
        QCOMPARE(r.rowData[0].Height, 30);
    }

    // A name never touches what stands right of it: the recurring badge, a balance. A name cut
    // to its room shows whole as the row's tooltip.
    void namesKeepClearOfBadgeAndBalance_data()
    {
        QTest::addColumn<int>("width");
        // The narrow width leaves so little room beside the large figures that names must be
        // shortened or left out altogether.
        QTest::newRow("designed width") << 288;
        QTest::newRow("narrow") << 190;
    }

    void namesKeepClearOfBadgeAndBalance()
    {
        QFETCH(int, width);
        SidebarView s;
        s.resize(width, 200);
        s.listColumnCount = 1;
        s.insertSpecialRow(QStringLiteral("Recurring Transactions"), QStringLiteral("RECURRING"), false);
        // A number of five digits makes the badge wide, which puts the long caption to its left
        // under pressure.
        s.recurringBadgeSource = [] { return qint64(36500); };
        const QStringList names = {QStringLiteral("Accounts Receivable"),
                                   QStringLiteral("Massachusetts Institute of Technology Federal Credit Union 2"),
                                   QStringLiteral("Massachusetts Institute of Technology Federal Credit Union 4")};
        for (int i = 0; i < names.size(); ++i) {
            s.addRow(names.at(i), false);
            s.setCellTag(s.lastIndex, 0, QVariant(qint64(100 + i)));
            s.rowLevels.append(QVariant(qint64(1)));
            s.rowIconKinds.append(0);
            s.balanceTexts.append(i == 0 ? QStringLiteral("2,500.00") : QStringLiteral("-123,456,789.12"));
        }
        // The recorder stands in for an image and keeps each drawn text with its box, so positions
        // can be compared without looking at pixels. The inner scope ends the painter before the
        // record is read.
        TextRecorder page(s.size());
        {
            QPainter g(&page);
            s.Paint(g);
        }
        for (qint64 row = 0; row < s.listCount(); ++row) {
            // Takes the texts drawn within the height of one row and orders them from left to
            // right. The last one is the badge number or the balance; a first one, if there are
            // two, is the name.
            QList<TextRecorder::Drawn> line =
                page.inBand(double(s.rowData[row].Y), double(s.rowData[row].Y + s.rowData[row].Height));
            std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
            QVERIFY2(line.size() == 1 || line.size() == 2, qPrintable(QString::number(line.size())));
            const TextRecorder::Drawn& right = line.last();
            QVERIFY(right.box.right() <= width);
            // a name with no room even for its dots is left out
            const QString nameText = line.size() == 2 ? line.first().text : QString();
            if (line.size() == 2) {
                const TextRecorder::Drawn& name = line.first();
                // the badge's outline stands 10 px left of its number
                const double clear = right.box.left() - (row == 0 ? 10 : 0) - name.box.right();
                QVERIFY2(clear >= 6, qPrintable(QStringLiteral("\"%1\" ends %2 px before \"%3\"")
                                                    .arg(name.text).arg(clear).arg(right.text)));
            }
            if (nameText != s.rowData[row].columnText(0)) {
                // cut: its whole name is the tooltip of its row; the end of the name stays, so
                // the two long names still differ
                QVERIFY(nameText.isEmpty() || nameText.contains(QStringLiteral("...")));
                // The two long names differ only in their last character, 2 or 4. Checking that
                // this character survives shows that the cut is made before the end of the name.
                if (!nameText.isEmpty() && s.rowData[row].columnText(0).startsWith(QStringLiteral("Massachusetts")))
                    QVERIFY2(nameText.endsWith(s.rowData[row].columnText(0).right(1)), qPrintable(nameText));
                // The help event is sent by hand, five pixels below the top of the row, instead of
                // waiting for the mouse to rest there. The text is hidden after each row so that
                // an old tooltip cannot meet the next row's check.
                QHelpEvent help(QEvent::ToolTip, QPoint(20, int(s.rowData[row].Y + 5)),
                                s.mapToGlobal(QPoint(20, int(s.rowData[row].Y + 5))));
                QApplication::sendEvent(&s, &help);
                QTRY_COMPARE(QToolTip::text(), s.rowData[row].columnText(0));
                QToolTip::hideText();
            }
        }
    }

    // ---- mouse and keys --------------------------------------------------------------------

    // Letters typed on the sidebar select the row they name, as in the other lists: a whole
    // name wins over one that only begins with the text; a pause starts a new text.
    void typeAheadSelectsTheNamedRow_data()
    {
        QTest::addColumn<QString>("typed"); // '|' stands for a pause longer than the key interval
        QTest::addColumn<QString>("selected");
        QTest::newRow("a beginning") << "ch" << "Checking";
        QTest::newRow("letter case ignored, first in the list") << "SAV" << "Savings Plus";
        QTest::newRow("a whole name wins") << "savings" << "Savings";
        QTest::newRow("a space inside the name") << "savings p" << "Savings Plus";
        QTest::newRow("a special row") << "peo" << "People";
        QTest::newRow("no such name: the selection stays") << "zz" << "Company Overview";
        QTest::newRow("a pause starts anew") << "c|p" << "People";
    }
    void typeAheadSelectsTheNamedRow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        // Savings Plus gets its own association and so stands above Savings, which is listed under
        // Accounts at the end. That order makes the data rows meaningful: "SAV" takes the first
        // match, Savings Plus, while the full word "savings" passes over it to the exact name.
        addAccount(QStringLiteral("Savings Plus"), 0, QStringLiteral("Bank"));
        addAccount(QStringLiteral("Checking"), 0);
        addAccount(QStringLiteral("Savings"), 0);
        SidebarView s;
        s.resize(288, 400);
        s.listColumnCount = 1;
        QVERIFY(s.fillAccountRows(QString()));
        s.setListIndex(0);
        s.show();
        // Keys go to the focused widget, so the window must be active before the focus is set and
        // the first letter typed.
        QVERIFY(QTest::qWaitForWindowActive(&s));
        s.setFocus(Qt::TabFocusReason);
        const QStringList parts = typed.split(QLatin1Char('|'));
        for (int i = 0; i < parts.size(); ++i) {
            // The wait is the key interval plus 100 ms, so the typed text has surely expired. In
            // "c|p" the p then begins a new search and finds People; without the pause the text
            // would be "cp", which names no row.
            if (i > 0)
                QTest::qWait(QApplication::keyboardInputInterval() + 100);
            QTest::keyClicks(TestEnv::focused(), parts.at(i));
        }
        QCOMPARE(s.cellText(s.listIndex(), 0), selected);
    }

    void clicksDoubleClicksAndContextualClicks_data()
    {
        // The rows agree with a limit in ticks that is the smaller of the interval's number and
        // 30. For 500 and for 400 that is 30, so 31 is too late; for 20 it is 20, so 21 is too
        // late.
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("gapTicks");
        QTest::addColumn<bool>("isDouble");
        QTest::newRow("500ms, 10 ticks") << 500 << 10 << true;
        QTest::newRow("500ms, 30 ticks") << 500 << 30 << true;
        QTest::newRow("500ms, 31 ticks") << 500 << 31 << false;
        QTest::newRow("400ms, 30 ticks") << 400 << 30 << true;
        QTest::newRow("20ms, 20 ticks") << 20 << 20 << true;
        QTest::newRow("20ms, 21 ticks") << 20 << 21 << false;
    }
    void clicksDoubleClicksAndContextualClicks()
    {
        QFETCH(int, intervalMs);
        QFETCH(int, gapTicks);
        QFETCH(bool, isDouble);
        SidebarView s;
        s.resize(288, 300);
        fillPlain(s, 4);
        render(s);
        qint64 ticks = 1000;
        // Both sources of time are replaced, so the gap between two clicks is exactly what the
        // data row says, however slow the machine is.
        s.tickSource = [&] { return ticks; };
        s.doubleClickInterval = [&] { return intervalMs; };
        QSignalSpy change(&s, &SidebarView::Change);
        QSignalSpy dbl(&s, &SidebarView::rowDoubleClicked);
        QSignalSpy menu(&s, &SidebarView::contextMenuWanted);
        click(s, 50, 45); // row 1 (40..64)
        QCOMPARE(s.listIndex(), 1);
        ticks += gapTicks;
        click(s, 50, 45);
        QCOMPARE(dbl.count(), isDouble ? 1 : 0);
        // The first click selects row 1 and raises Change. A double click raises its own signal
        // and no second Change, so the count stays 1. Two single clicks on the same row raise
        // Change twice.
        QCOMPARE(change.count(), isDouble ? 1 : 2);
        QCOMPARE(menu.count(), 0);
    }

    void clickRulesAndScrolling()
    {
        SidebarView s;
        s.resize(288, 200);
        fillPlain(s, 12);
        render(s);
        qint64 ticks = 1000;
        s.tickSource = [&] { return ticks; };
        s.doubleClickInterval = [] { return 500; };
        QSignalSpy change(&s, &SidebarView::Change);
        QSignalSpy menu(&s, &SidebarView::contextMenuWanted);
        QSignalSpy dbl(&s, &SidebarView::rowDoubleClicked);

        // A quick release on another row is a single click on that row.
        click(s, 50, 45);
        ticks += 5;
        // Five ticks are well within the limit, but y 70 lies in row 2 while the first click was
        // in row 1. A double click needs both clicks on the same row.
        click(s, 50, 70);
        QCOMPARE(s.listIndex(), 2);
        QCOMPARE(dbl.count(), 0);
        // A boundary pixel belongs to the upper row.
        ticks += 100;
        // Row 1 spans 40 to 64 and row 2 starts at 64, so the shared pixel is given to row 1. The
        // 100 ticks added before this and the following clicks keep them from pairing up as double
        // clicks.
        s.onMouseUp(50, 64);
        QCOMPARE(s.listIndex(), 1);
        // Contextual click: select, then the menu event.
        ticks += 100;
        click(s, 50, 12, true);
        QCOMPARE(s.listIndex(), 0);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.last().at(0).toPoint(), s.mapToGlobal(QPoint(50, 12))); // where it was released
        // The leftmost column clears the selection; a right click there asks for no menu.
        ticks += 100;
        click(s, 0, 12, true);
        QCOMPARE(s.listIndex(), -1);
        QCOMPARE(menu.count(), 1);
        // With no row marked the Menu key asks for the list's own menu, at the list's top.
        QTest::keyClick(&s, Qt::Key_Menu);
        QCOMPARE(menu.count(), 2);
        QVERIFY(s.rect().contains(s.mapFromGlobal(menu.last().at(0).toPoint())));
        QCOMPARE(s.listIndex(), -1);
        // The Menu key and Shift+F10 ask for the selected row's menu, below that row.
        s.setListIndex(2);
        QTest::keyClick(&s, Qt::Key_Menu);
        QTest::keyClick(&s, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(menu.count(), 4);
        // The first two requests came from the mouse and from the key without a selection, so
        // entries 2 and 3 belong to the Menu key and to Shift+F10.
        for (int i = 2; i < 4; ++i) {
            const QPoint at = s.mapFromGlobal(menu.at(i).at(0).toPoint());
            QVERIFY2(at.y() > 64 && at.y() <= 90, qPrintable(QString::number(at.y()))); // row 2: 64..88
        }

        // Thumb drag: press on the thumb, drag, release changes no selection.
        ticks += 100;
        s.setListIndex(3);
        const int changes = change.count();
        s.onMouseDown(283, 10, false);
        QVERIFY(s.isDraggingScrollBar);
        // The press stores how far below the top of the thumb it was made. Adding that distance to
        // 100 puts the top of the thumb at 100, half of the view height. Half of the content is
        // 304 / 2 = 152, which is cut to the largest offset, 104.
        s.onMouseDrag(283, 100 + s.scrollBarDragStart); // half the height
        QCOMPARE(s.scrollOffset, std::min<qint64>(304 / 2, s.maxScrollOffset));
        s.onMouseUp(283, 110);
        QCOMPARE(s.listIndex(), 3);
        QCOMPARE(change.count(), changes);
        // A press in the thumb column below the thumb is no drag.
        s.scrollOffset = 0;
        // The thumb is measured while painting, so the view is rendered again after the offset was
        // reset. The thumb then covers y 0 to 131, and a press at 199 misses it.
        render(s);
        s.onMouseDown(283, 199, false);
        QVERIFY(!s.isDraggingScrollBar);

        // Wheel: the system's wheel lines of account rows a notch, as every list scrolls,
        // clamped; a notch of the real wheel goes the same way.
        const int lines = QApplication::wheelScrollLines();
        QVERIFY(lines > 0);
        QCOMPARE(SidebarView::wheelStep(), qint64(lines) * 24);
        s.scrollOffset = 0;
        // A positive last argument scrolls down. With three lines a notch moves 3 * 24 = 72,
        // within the limit of 104; large steps in either direction stop at 0 and at that limit.
        s.onMouseWheel(0, 0, 0, 1);
        QCOMPARE(s.scrollOffset, std::min<qint64>(lines * 24, s.maxScrollOffset));
        s.onMouseWheel(0, 0, 0, -5);
        QCOMPARE(s.scrollOffset, 0);
        s.onMouseWheel(0, 0, 0, 1000);
        QCOMPARE(s.scrollOffset, s.maxScrollOffset);
        {
            QApplication::setWheelScrollLines(1);
            // The number of wheel lines belongs to the whole application. The guard puts it back
            // even if a check below leaves the test early.
            const auto restore = qScopeGuard([lines] { QApplication::setWheelScrollLines(lines); });
            s.scrollOffset = 0;
            const QPointF at(50, 50);
            // An angle of -120 is one notch of a real wheel towards the user, which must scroll
            // down. With the lines set to 1 this moves exactly one account row, 24.
            QWheelEvent down(at, s.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(&s, &down);
            QCOMPARE(s.scrollOffset, qint64(24));
        }

        // Arrow keys.
        s.setListIndex(-1);
        // Code 31 moves down and 30 up. From no selection, down goes to row 0. At either end the
        // selection stays, and at the last row not even Change is raised again.
        s.onKeyDown(31);
        QCOMPARE(s.listIndex(), 0);
        s.onKeyDown(30);
        QCOMPARE(s.listIndex(), 0);
        s.setListIndex(11);
        const int c2 = change.count();
        s.onKeyDown(31);
        QCOMPARE(change.count(), c2);
        s.onKeyDown(30);
        QCOMPARE(s.listIndex(), 10);
    }

    // ---- toolbar and menus -----------------------------------------------------------------

    void menusCarryTheirActionCodes_data()
    {
        // The third column is the expected menu as one string, the captions joined by a bar and a
        // separator shown as a dash. A code of -1 stands for no action, whether the menu was
        // dismissed or the kind is unknown.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("code");
        QTest::newRow("new bill") << "MenuTypeAdd" << "New Payable Bill"
                                  << "New Transaction|New Account|New Person|-|New Payable Bill|New Receivable Payment"
                                  << qint64(3);
        QTest::newRow("preferences") << "MenuTypeOther" << "Preferences"
                                     << "Charts|-|Pay Bills|Receive Payments|Import Brackenwell Transactions|-|Preferences"
                                     << qint64(11);
        QTest::newRow("dismissed") << "MenuTypeAdd" << "" << "" << qint64(-1);
        QTest::newRow("other kind") << "Nothing" << "" << "" << qint64(-1);
    }
    void menusCarryTheirActionCodes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, choice);
        QFETCH(QString, shown);
        QFETCH(qint64, code);
        QList<qint64> performed;
        // The hook is one shared function, replaced here by a recorder. It holds a reference to
        // the local list, so it is cleared further down, before that list goes out of scope.
        QuickActionsMenu::performQuickAction() = [&](qint64 c) { performed << c; };
        if (!choice.isEmpty())
            TestEnv::prompter().menuChoices << choice;
        QuickActionsMenu m;
        QCOMPARE(m.chooseAction(kind, nullptr), code);
        if (!shown.isEmpty()) {
            QStringList texts;
            for (QAction* a : m.actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            QCOMPARE(texts.join(QLatin1Char('|')), shown);
            for (QAction* a : m.actions())
                QVERIFY(a->isEnabled());
        } else if (kind != QLatin1String("MenuTypeAdd")) {
            QVERIFY(m.actions().isEmpty());
        }
        // The chosen action must run exactly once, with the same code that chooseAction()
        // returned, and not at all for -1.
        QCOMPARE(performed, code < 0 ? QList<qint64>{} : QList<qint64>{code});
        QuickActionsMenu::performQuickAction() = nullptr;
        // Passing no item, and passing the menu itself, must both be tolerated; the test passes if
        // the calls return.
        m.addItem(nullptr);
        m.addItem(&m);
    }

    void toolbarStripAndToolbar()
    {
        ToolbarStripView strip;
        QSignalSpy wants(&strip, &ToolbarStripView::popupWanted);
        QVERIFY(!strip.onMouseDown(1, 0));
        // The popup bounds all start at 0, so only the point (0, 0) lies inside them. The right
        // and bottom edges count as inside: with bounds of 20 and 15, a press at (20, 15) is taken
        // and one at (20, 16) is not.
        QVERIFY(strip.onMouseDown(0, 0));
        QVERIFY(strip.isPushed);
        QCOMPARE(wants.count(), 1);
        strip.onPopupClosed();
        QVERIFY(!strip.isPushed);
        strip.popupLeft = 10, strip.popupRight = 20, strip.popupTop = 5, strip.popupBottom = 15;
        QVERIFY(strip.onMouseDown(20, 15));
        QVERIFY(!strip.onMouseDown(20, 16));

        QImage img(900, 41, QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QPainter g(&img);
            strip.Paint(g);
        }
        // The strip is 41 high and draws a grey line along its lowest pixel row, 40, with nothing
        // on the row above.
        QCOMPARE(img.pixelColor(450, 40), QColor(100, 100, 100));
        QCOMPARE(img.pixelColor(450, 39), QColor(Qt::white));

        MainToolBar bar;
        QCOMPARE(bar.actions().size(), 1);
        QCOMPARE(bar.placeholderItem->objectName(), QStringLiteral("ToolItem1"));
        QVERIFY(!bar.placeholderItem->isEnabled());
    }

    // ---- search ----------------------------------------------------------------------------

    void searchFindsAccountsTransactionsAndPeople()
    {
        const qint64 checking = addAccount(QStringLiteral("Checking"), 0);
        const qint64 rent = addAccount(QStringLiteral("Rent"), 4);
        const qint64 obrien = addPerson(QStringLiteral("Pat"), QStringLiteral("O'Brien"), QString(), 2);
        addPerson(QString(), QString(), QStringLiteral("Rentco"), 0, QStringLiteral("555-FAX"));
        // Three rows with separate purposes: the first matches by memo and has notes, the second
        // has the opposite amount and a payee, and the third has an apostrophe in its memo. Their
        // years differ so that date order and the year limit can be checked.
        addTx(checking, rent, 25, QDateTime(QDate(2014, 3, 15), QTime(9, 0)), QStringLiteral("Rent"), QStringLiteral("March"));
        addTx(checking, rent, -25, QDateTime(QDate(2013, 3, 15), QTime(9, 0)), QStringLiteral("x"), QString(), QString(), obrien);
        addTx(checking, rent, 7, QDateTime(QDate(2012, 1, 1), QTime(9, 0)), QStringLiteral("O'Brien's lunch"));

        LocalizedListBox results, people;
        QLabel none;
        SearchJob* worker = nullptr;
        std::unique_ptr<SearchTimer> timer;
        auto run = [&](const QString& text, bool peopleOnly, qint64 type) {
            SearchStart st;
            st.text = text;
            st.peopleOnly = peopleOnly;
            st.personType = type;
            st.results = &results;
            st.people = &people;
            st.noResultsLabel = &none;
            // Worker and timer are passed by reference, because a start may create them, use them
            // again or replace them. The same pair therefore serves all runs of this test, and the
            // timer is looked up again after each start.
            startSearchRun(worker, timer, st, this);
            finishSearch(worker, timer.get());
        };

        // Every statement is traced: the typed text never enters one, and the people
        // query reads only the columns it shows.
        static QMutex traceGuard;
        static QStringList traced;
        sqlite3_trace_v2(
            Db::conn().getHandle(), SQLITE_TRACE_STMT,
            [](unsigned, void*, void* stmt, void*) -> int {
                QMutexLocker lock(&traceGuard);
                // sqlite3_sql() returns the statement with its placeholders, not with the bound
                // values. A typed text can therefore show up here only if it was pasted into the
                // SQL itself.
                traced << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
                return 0;
            },
            nullptr);
        run(QStringLiteral("rent"), false, -1);
        sqlite3_trace_v2(Db::conn().getHandle(), 0, nullptr, nullptr);
        {
            QMutexLocker lock(&traceGuard);
            const QStringList peopleQueries = traced.filter(QStringLiteral("FROM People"));
            QVERIFY(!peopleQueries.isEmpty());
            for (const QString& sql : peopleQueries) {
                QVERIFY2(!sql.contains(QLatin1Char('*')) && !sql.contains(QLatin1String("CreditCard")), qPrintable(sql));
            }
            // The comparison is case-sensitive and looks for "rent" anywhere in a statement. A
            // column name such as CurrentBalance contains those letters as well and would fail
            // this check if a traced query named it.
            QVERIFY(traced.filter(QStringLiteral("rent"), Qt::CaseSensitive).isEmpty());
        }
        // Only the 2014 transaction is found, by its memo. The other two also go to the account
        // Rent but are not listed, so account names do not count as a match for transactions.
        QCOMPARE(listRows(results),
                 (QStringList{"TypeHeader:Accounts", "TypeAccount:Rent", "TypeHeader:Transactions",
                              "TypeTransaction:3/15/2014 - Checking > Rent", "TypeHeader:People", "TypePerson:Rentco (*)"}));
        // Row 3 is the transaction, after two headers and one account. Column 1 joins memo and
        // notes with a full stop, and its tag is the account the money came from.
        QCOMPARE(results.cellText(3, 1), QStringLiteral("Rent. March"));
        QCOMPARE(results.cellTag(3, 1).toLongLong(), checking);
        QCOMPARE(results.cellTag(1, 0).toLongLong(), rent);
        // The list of people is filled in the same run as the general results. The first column is
        // empty for a person with only a company name, and the fax number stands in column 3.
        QCOMPARE(people.cellText(0, 0), QString());
        QCOMPARE(people.cellText(0, 3), QStringLiteral("555-FAX"));
        QVERIFY(none.isHidden());

        // An apostrophe is matched as typed.
        run(QStringLiteral("O'Brien"), false, -1);
        // The transaction of 2012 is found by its memo. The one whose payee is Pat O'Brien is not,
        // so the name of a payee does not make a transaction match; the person gets a row of their
        // own.
        QCOMPARE(listRows(results), (QStringList{"TypeHeader:Transactions", "TypeTransaction:1/1/2012 - Checking > Rent",
                                                 "TypeHeader:People", "TypePerson:Pat O'Brien"}));

        // An amount finds both signs, in date order.
        run(QStringLiteral("25"), false, -1);
        QCOMPARE(listRows(results), (QStringList{"TypeHeader:Transactions",
                                                 "TypeTransaction:3/15/2013 - Checking > Rent (Pat O'Brien)",
                                                 "TypeTransaction:3/15/2014 - Checking > Rent"}));

        // The viewed fiscal year limits every condition, the amount ones included.
        std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(2014);
        // The 2013 row has the amount -25 and was found a moment ago. It drops out now because
        // addTx() stored 2013 as its fiscal year.
        run(QStringLiteral("25"), false, -1);
        QCOMPARE(listRows(results), (QStringList{"TypeHeader:Transactions", "TypeTransaction:3/15/2014 - Checking > Rent"}));
        std::atomic_ref<qint64>(FiscalYearSplit::selectedFiscalYear).store(0);

        // People only, by type; nothing found shows the label.
        run(QString(), true, 2);
        // An empty text puts no limit on the names, so the type alone decides: Pat has type 2 and
        // Rentco type 0. A run for people only fills the people list, not the general one.
        QCOMPARE(listRows(people), (QStringList{"TypePerson:Pat O'Brien"}));
        run(QStringLiteral("zzz"), false, -1);
        QCOMPARE(results.listCount(), 0);
        QVERIFY(!none.isHidden());
        timer.reset();
        delete worker;
    }

    // What a typed text finds: case is ignored for every letter, a date typed as shown finds
    // its day (and is no amount), other numbers stay amounts.
    void searchTextsFindRows_data()
    {
        // Each row gives a typed text and the names or memos it must find among the records the
        // test creates. An empty list means that nothing may be found.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // account names, memos, people in list order
        const QString moscow = QStringLiteral("Москва аренда");
        const QString transfer = QStringLiteral("Überweisung Müller");
        QTest::newRow("Cyrillic, small letters") << QStringLiteral("москва") << QStringList{moscow};
        QTest::newRow("Cyrillic, capitals") << QStringLiteral("МОСКВА АРЕНДА") << QStringList{moscow};
        QTest::newRow("umlaut, small letters") << QStringLiteral("überweisung") << QStringList{transfer};
        QTest::newRow("umlaut inside a word") << QStringLiteral("MÜLLER") << QStringList{transfer};
        QTest::newRow("account name") << QStringLiteral("ärzte") << QStringList{QStringLiteral("Ärztekasse")};
        QTest::newRow("person") << QStringLiteral("öztürk") << QStringList{QStringLiteral("Ece Öztürk")};
        QTest::newRow("ASCII as before") << QStringLiteral("RENT") << QStringList{QStringLiteral("Rent")};
        // The transactions have the amounts 100, -12.5 and 7. If this date were also read as an
        // amount, its leading 7 would find the Rent row too, so the single result shows that a
        // valid date is used as a date only.
        QTest::newRow("date as shown") << QStringLiteral("7/16/2024") << QStringList{moscow};
        QTest::newRow("date with zeros") << QStringLiteral(" 07/16/2024 ") << QStringList{moscow};
        QTest::newRow("stored date form") << QStringLiteral("2024-07-17") << QStringList{transfer};
        // The month has no day 32, so the text is no date and counts as the number 7 it begins
        // with. That is the amount of the Rent row.
        QTest::newRow("no such day: an amount") << QStringLiteral("7/32/2024") << QStringList{QStringLiteral("Rent")};
        QTest::newRow("amount") << QStringLiteral("100") << QStringList{QStringLiteral("Москва аренда")};
        QTest::newRow("decimal amount, not a date") << QStringLiteral("12.5") << QStringList{transfer};
        QTest::newRow("underscore keeps its meaning") << QStringLiteral("Mo_kva") << QStringList{};
        QTest::newRow("nothing") << QStringLiteral("москвы") << QStringList{};
    }
    void searchTextsFindRows()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 costs = addAccount(QStringLiteral("Ärztekasse"), 4);
        addPerson(QStringLiteral("Ece"), QStringLiteral("Öztürk"), QString(), 0);
        addTx(bank, costs, 100, QDateTime(QDate(2024, 7, 16), QTime(9, 0)), QStringLiteral("Москва аренда"));
        addTx(bank, costs, -12.5, QDateTime(QDate(2024, 7, 17), QTime(9, 0)), QStringLiteral("Überweisung Müller"));
        addTx(bank, costs, 7, QDateTime(QDate(2022, 1, 5), QTime(9, 0)), QStringLiteral("Rent"));

        LocalizedListBox results, people;
        SearchJob* worker = nullptr;
        std::unique_ptr<SearchTimer> timer;
        SearchStart st;
        st.text = text;
        st.results = &results;
        st.people = &people;
        startSearchRun(worker, timer, st, this);
        finishSearch(worker, timer.get());
        QStringList rows;
        for (int i = 0; i < results.listCount(); ++i) {
            const QString type = results.rowTag(i).toString();
            // A transaction is identified by its memo in column 1, an account or person by the
            // name in column 0. Headers are skipped, so the expected lists hold found records
            // only.
            if (type == QLatin1String("TypeTransaction"))
                rows.append(results.cellText(i, 1));
            else if (type != QLatin1String("TypeHeader"))
                rows.append(results.cellText(i, 0));
        }
        QCOMPARE(rows, found);
        timer.reset();
        delete worker;
    }

    void newSearchSupersedesAndEveryRowArrives()
    {
        const qint64 a = addAccount(QStringLiteral("Bank"), 0);
        const qint64 b = addAccount(QStringLiteral("Food"), 4);
        {
            Db::WriteGroup g;
            // Even numbers become pears and odd ones apples, 1500 of each. Writing them in one
            // group makes a single commit of 3000 insertions and leaves the search enough work to
            // be overtaken.
            for (int i = 0; i < 3000; ++i)
                addTx(a, b, 1 + i, QDateTime(QDate(2020, 1, 1).addDays(i % 300), QTime(8, 0)),
                      i % 2 ? QStringLiteral("apple %1").arg(i) : QStringLiteral("pear %1").arg(i));
            g.commit();
        }
        LocalizedListBox results, people;
        SearchJob* worker = nullptr;
        std::unique_ptr<SearchTimer> timer;
        SearchStart st;
        st.results = &results;
        st.people = &people;
        st.text = QStringLiteral("pear");
        startSearchRun(worker, timer, st, this);
        SearchJob* first = worker;
        st.text = QStringLiteral("apple");
        // This starts while the first search may still be running. Depending on timing the worker
        // is either replaced or used again, and the checks below must hold in both cases.
        startSearchRun(worker, timer, st, this); // the first run is let go while busy (or reused when done)
        QPointer<SearchJob> firstAlive = first;
        finishSearch(worker, timer.get());
        // One header and the 1500 apples. A larger number would mean that pears of the first
        // search had still been moved into the list.
        QCOMPARE(results.listCount(), 1 + 1500);
        for (int i = 1; i < results.listCount(); ++i)
            QVERIFY2(results.cellText(i, 1).startsWith(QLatin1String("apple")), qPrintable(results.cellText(i, 1)));
        if (first != worker)
            QTRY_VERIFY(firstAlive.isNull());
        timer.reset();
        delete worker;
    }

    // Transactions found go into the list one record at a time when every tick may move only
    // one (a slice of 0 ms): in date order, each with its own texts and tags; a second run of the
    // same worker, writing over what the first one kept, shows only its own rows.
    void foundTransactionsArriveOneByOneInDateOrder()
    {
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 shop = addPerson(QStringLiteral("Ann"), QStringLiteral("Shop"), QString(), 0);
        QList<qint64> ids;
        for (int i = 0; i < 6; ++i) // entered latest day first
            ids << addTx(i % 2 ? food : bank, i % 2 ? bank : food, 1 + i,
                         QDateTime(QDate(2024, 3, 10).addDays(-i), QTime(9, 0)),
                         QStringLiteral("lunch %1").arg(i), i == 2 ? QStringLiteral("with Bo") : QString(), QString(),
                         i == 4 ? shop : 0);
        addTx(bank, food, 9, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QStringLiteral("dinner"));

        LocalizedListBox results;
        SearchJob* worker = nullptr;
        std::unique_ptr<SearchTimer> timer;
        SearchStart st;
        st.results = &results;
        st.text = QStringLiteral("LUNCH");
        startSearchRun(worker, timer, st, this);
        // Setting this after the start is early enough, because the timer can tick only once the
        // event loop runs, and that happens in finishSearch().
        timer->sliceMilliseconds = 0;
        finishSearch(worker, timer.get());
        QStringList rows;
        for (int i = 0; i < results.listCount(); ++i)
            rows << results.cellText(i, 0) + QLatin1Char('|') + results.cellText(i, 1);
        QCOMPARE(rows, (QStringList{"Transactions|", "3/5/2024 - Food > Bank|lunch 5",
                                    "3/6/2024 - Bank > Food (Ann Shop)|lunch 4", "3/7/2024 - Food > Bank|lunch 3",
                                    "3/8/2024 - Bank > Food|lunch 2. with Bo", "3/9/2024 - Food > Bank|lunch 1",
                                    "3/10/2024 - Bank > Food|lunch 0"}));
        for (int i = 1; i < results.listCount(); ++i) {
            QCOMPARE(results.rowTag(i).toString(), QStringLiteral("TypeTransaction"));
            // The list ascends by date while the entries were made latest first, so row i belongs
            // to entry 6 - i: row 1 to entry 5, row 6 to entry 0. Entry 5 is odd, so its source
            // account, the tag of column 1, is Food.
            QCOMPARE(results.cellTag(i, 0).toLongLong(), ids.at(6 - i));
            QCOMPARE(results.cellTag(i, 1).toLongLong(), (6 - i) % 2 ? food : bank);
        }

        QVERIFY(!worker->isBusy());
        SearchJob* const first = worker;
        st.text = QStringLiteral("dinner");
        startSearchRun(worker, timer, st, this);
        QCOMPARE(worker, first); // the idle worker is used again
        finishSearch(worker, timer.get());
        // The first run left six rows and the second finds one. Nothing of the longer result may
        // remain, neither as extra rows nor as a memo in the row that is written over.
        QCOMPARE(listRows(results), (QStringList{"TypeHeader:Transactions", "TypeTransaction:1/1/2024 - Bank > Food"}));
        QCOMPARE(results.cellText(1, 1), QStringLiteral("dinner"));
        timer.reset();
        delete worker;
    }

    void failingSearchEnds()
    {
        // A run whose query fails still finishes: the wheel stops and the failure is shown.
        Db::conn().exec("ALTER TABLE People RENAME TO PeopleAway");
        LocalizedListBox results;
        QLabel wheel;
        // A label that was not shown counts as hidden anyway, so it is shown first to give the
        // later check a meaning.
        wheel.show();
        SearchJob* worker = nullptr;
        std::unique_ptr<SearchTimer> timer;
        SearchStart st;
        st.results = &results;
        st.progressWheel = &wheel;
        st.text = QString();
        st.peopleOnly = true;
        startSearchRun(worker, timer, st, this);
        finishSearch(worker, timer.get());
        // The table gets its name back before the checks, so that a failing check cannot leave the
        // company without it for the tests that follow.
        Db::conn().exec("ALTER TABLE PeopleAway RENAME TO People");
        QVERIFY(wheel.isHidden());
        QVERIFY(TestEnv::prompter().lastMessage().contains(QLatin1String("Database Error")));
        timer.reset();
        delete worker;
    }

    // ---- overview ------------------------------------------------------------------------

    void overviewFiguresOfTheExample()
    {
        const qint64 card = addAccount(QStringLiteral("Card"), 2);
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 expense = addAccount(QStringLiteral("Supplies"), 4);
        const qint64 income = addAccount(QStringLiteral("Sales"), 3);
        addTx(card, expense, 100, daysAgo(1));
        // Midnight thirty days back is still within the period, while the row at 23:00 on the day
        // before is not. Its large amount of 999 would show at once in the totals.
        addTx(bank, card, 40, daysAgo(30, 0));
        addTx(income, bank, 250, daysAgo(2));
        addTx(income, bank, 999, daysAgo(31, 23)); // outside the period

        OverviewView pane;
        QLabel wheel;
        OverviewJob* worker = nullptr;
        std::unique_ptr<OverviewTimer> timer;
        startOverviewRun(worker, timer, &pane, &wheel, this);
        QVERIFY(worker->wait(10000));
        QTRY_VERIFY(!timer->isActive());
        QVERIFY(wheel.isHidden());
        // Only the three rows inside the period count. In both lists the account with the smaller
        // figure stands first: 60 before 210, and -100 before 250.
        QCOMPARE(pane.transactionCount, 3);
        QCOMPARE(pane.sortedBalanceAccounts, (QVector<qint64>{card, bank}));
        QCOMPARE(pane.sortedExpenseAccounts, (QVector<qint64>{expense, income}));
        // Money spent from the card raises its figure and a payment to it lowers it, so 100 - 40 =
        // 60. The bank account works the usual way: 250 - 40 = 210. Expenses are kept as negative
        // figures and income as positive ones.
        QCOMPARE(pane.accountBalances->value(card).balance, 60.0);
        QCOMPARE(pane.accountBalances->value(bank).balance, 210.0);
        QCOMPARE(pane.accountBalances->value(expense).balance, -100.0);
        QCOMPARE(pane.totalIncome, 250.0);
        QCOMPARE(pane.totalExpense, -100.0);
        // One maximum serves the expense and the income bars together, so the income of 250 sets
        // it, not the expense of 100.
        QCOMPARE(pane.maxExpenseAmount, 250.0);
        QCOMPARE(pane.maxAccountChange, 210.0);
        timer.reset();
        delete worker;
    }

    void overviewMatchesTheBalanceComputation()
    {
        // The overview sums the period in one pass; each figure must be what the account's own
        // balance computation gives for the period (foreign currency, transfers to itself,
        // today's later rows, historical figures).
        CurrencyRates::setCurrencies({{"CU-1111", "$", "USD", "1", "", "", ""}, {"CU-2", "E", "EUR", "2", "", "", ""}});
        CurrencyRates::setDefaultCurrency(QStringLiteral("CU-1111"));
        const qint64 bank = addAccount(QStringLiteral("Bank"), 0);
        const qint64 card = addAccount(QStringLiteral("Card"), 2);
        const qint64 food = addAccount(QStringLiteral("Food"), 4);
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(bank, food, 10.005, daysAgo(3));
        const qint64 foreign = addTx(card, food, 40, daysAgo(5));
        Fixture::exec("UPDATE Transactions SET Currency = 'CU-2', ExchangeRate = 2 WHERE ID = ?", {foreign});
        // A transfer from an account to itself counts once, as money coming in, and so adds 70 to
        // the bank figure.
        addTx(bank, bank, 70, daysAgo(4));
        addTx(sales, bank, 300, QDateTime(TestEnv::clock().today(), QTime(23, 0))); // later today
        addTx(sales, card, 12.34, daysAgo(30, 0));
        addTx(food, sales, 8, daysAgo(2)); // an income refund
        const qint64 fees = addAccount(QStringLiteral("Fees"), 3);
        addTx(fees, bank, 20, daysAgo(1));
        addTx(bank, fees, 5, daysAgo(1));
        Fixture::addHistory(sales, 55, TestEnv::clock().today().toString(QStringLiteral("yyyy-MM")));
        // a row before the account's start date counts nowhere
        const qint64 savings = addAccount(QStringLiteral("Savings"), 0);
        Fixture::exec("UPDATE Accounts SET StartDate = ? WHERE ID = ?", {QDateTime(daysAgo(2).date(), QTime(0, 0)), savings});
        addTx(sales, savings, 20, daysAgo(3));
        addTx(sales, savings, 7, daysAgo(1));

        OverviewJob worker;
        // The two steps are called directly, without starting the thread, so the result can be
        // read as soon as compute() returns. prepareStart() has to come first.
        worker.prepareStart();
        worker.compute();
        QVERIFY(worker.HasFinishedLoading);
        QVERIFY(worker.errorMessage.isEmpty());
        // Ten rows were added and only the one at 23:00 today is missing. The row dated before the
        // start of the savings account is part of this count, although it adds nothing to that
        // account's balance.
        QCOMPARE(worker.transactionCount, 9); // the row later today is not counted
        const QDateTime end = TestEnv::clock().now();
        for (qint64 id : {bank, card, food, sales, fees, savings}) {
            AccountInfo info(id);
            double expected = ValueText::readNumber(
                info.calculateBalance(55, QDateTime(), end.addDays(-30), end, false, CurrencyRates::defaultCurrency(), -1));
            if (id == food)
                expected = -expected;
            QCOMPARE(worker.accountBalances->value(id).balance, expected);
        }
        // The exact sum is 374.995, so the stored figure is rounded to cents. The 300 dated later
        // today is part of the balance even though the row is not part of the transaction count.
        QCOMPARE(worker.accountBalances->value(bank).balance, 375.0); // 300 + 70 (to itself) - 10.005 + 20 - 5
        QCOMPARE(worker.accountBalances->value(fees).balance, 15.0);
        // The account starts two days ago, so the 20 of the day before is left out and only the 7
        // remains.
        QCOMPARE(worker.accountBalances->value(savings).balance, 7.0);
        // The currencies are held in static state and were replaced at the top; loading them again
        // keeps the two test currencies away from later tests.
        CurrencyRates::loadCurrenciesFromCompany();
    }

    void overviewOtherTakesEveryAccountBeyondTheSlots()
    {
        // Nine expense accounts and six slots (800 wide): five bars, and Other holds the
        // sixth to the ninth.
        OverviewView pane;
        auto balances = std::make_shared<OverviewBalances>();
        const double amounts[] = {-900, -800, -700, -600, -500, -400, -300, -200, -100};
        for (int i = 0; i < 9; ++i) {
            // Account n gets the name En and the figure -(1000 - 100 * n), so E1 is the largest
            // expense with 900 and E9 the smallest with 100.
            balances->insert(i + 1, OverviewAccountEntry{QStringLiteral("E%1").arg(i + 1), 4, amounts[i]});
            pane.sortedExpenseAccounts.append(i + 1);
        }
        pane.accountBalances = balances;
        pane.maxExpenseAmount = 900;
        const OverviewView::SideCounts c = pane.countSides(800);
        // The Other bar needs a slot of its own, so six slots leave five for single accounts. E6
        // to E9 go into Other with 400 + 300 + 200 + 100 = 1000.
        QCOMPARE(c.slotCount, 6);
        QCOMPARE(c.expenseCount, 9);
        QCOMPARE(c.expenseOther, 400.0 + 300 + 200 + 100);
        QCOMPARE(c.incomeOther, 0.0);

        QImage img(800, 530, QImage::Format_ARGB32);
        {
            QPainter g(&img);
            pane.Paint(g);
        }
        QStringList bars;
        for (const ChartRegion& r : pane.regions)
            bars << r.name;
        // The Other bar (1000) stands before the first account smaller than it: all of them.
        QCOMPARE(bars, (QStringList{"Other", "E1", "E2", "E3", "E4", "E5"}));
        // Painting raises the maximum from 900 to the 1000 of the Other bar. Without that the bar
        // would grow beyond the space meant for it.
        QCOMPARE(pane.maxExpenseAmount, 1000.0);
        // The last bar ends 5 pixels left of the centre line; bars stand on 85 + 200 - 19.
        QCOMPARE(pane.regions.last().Right, 400 - 5);
        // Six bars of 35 and five gaps of 18 take 300 pixels. Ending at 395, the first bar
        // therefore starts at 95.
        QCOMPARE(pane.regions.first().Left, 400 - 5 - 35 * 6 - 18 * 5);
        QCOMPARE(pane.regions.first().Bottom, 266);
        QCOMPARE(pane.regions.first().Top, 85); // Other at the maximum fills the space
        QCOMPARE(img.pixelColor(pane.regions.first().Left + 10, 200), QColor(206, 47, 47));

        // The hover box near the top right corner stays 10 pixels inside and below y 25,
        // and is not covered by the header band.
        pane.hoveredRegionID = pane.regions.at(1).ID;
        pane.mousePosition = QPoint(795, 20);
        {
            QPainter g(&img);
            pane.Paint(g);
        }
        // The point at x 787 lies on the box, while 791 lies in the 10 pixels kept free at the
        // right edge. The point at y 23 is above the box, where the white of the header shows.
        QCOMPARE(img.pixelColor(787, 37), QColor(170, 170, 170));
        QCOMPARE(img.pixelColor(791, 37), QColor(255, 255, 255));
        QCOMPARE(img.pixelColor(787, 23), QColor(255, 255, 255));

        // Three accounts take the three slots next to the centre line; no Other.
        OverviewView small;
        small.accountBalances = balances;
        small.sortedExpenseAccounts = {1, 2, 3};
        small.maxExpenseAmount = 900;
        {
            QPainter g(&img);
            small.Paint(g);
        }
        QCOMPARE(small.regions.size(), 3);
        QCOMPARE(small.regions.at(0).name, QStringLiteral("E1"));
        QCOMPARE(small.regions.at(2).Right, 395);
    }

    void overviewBarsRegionsAndHover()
    {
        OverviewView pane;
        pane.resize(800, 530);
        QImage img(800, 530, QImage::Format_ARGB32);
        QPainter g(&img);
        // An amount of 0 with a maximum of 0 must not lead to a division by zero. The bar still
        // gets a height of 4, from 266 up to 262, so that it can be seen and pointed at.
        pane.drawBar(g, 100, 85, 35, 266, 0, 0, QStringLiteral("red"), QStringLiteral("Zero"));
        QCOMPARE(pane.regions.last().Top, 262);
        pane.drawHorizontalBar(g, 720, 400, 5, 339, 18, -50, 100, QStringLiteral("Down"));
        // Copied, not referenced: the next bar is added to the same list, which may move its
        // elements in memory.
        const ChartRegion down = pane.regions.last();
        QCOMPARE(down.Right, 395);
        QCOMPARE(down.Left, 395 - 177);
        // Horizontal bars show a change, so their amounts carry a plus or a minus, and the sign
        // decides the side of the centre line: right edge at 395 for a loss, left edge at 405 for
        // a gain. Vertical bars show plain amounts without a plus.
        QVERIFY(down.amount.startsWith(QLatin1Char('-')));
        pane.drawHorizontalBar(g, 720, 400, 5, 339, 18, 50, 100, QStringLiteral("Up"));
        QVERIFY(pane.regions.last().amount.startsWith(QLatin1Char('+')));
        QCOMPARE(pane.regions.last().Left, 405);
        QVERIFY(!pane.regions.at(0).amount.startsWith(QLatin1Char('+')));
        g.end();

        // Captions turn along the bars: a red bar's on its left, a green bar's on its right.
        auto inkIn = [](const QImage& i, int x0, int x1, int y0, int y1) {
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    if (i.pixelColor(x, y).red() < 200)
                        return true;
            return false;
        };
        QImage bars(800, 530, QImage::Format_ARGB32);
        bars.fill(Qt::white);
        {
            QPainter b(&bars);
            pane.drawBar(b, 300, 85, 35, 266, 10, 100, QStringLiteral("red"), QStringLiteral("Long caption text"));
            pane.drawBar(b, 500, 85, 35, 266, 10, 100, QStringLiteral("green"), QStringLiteral("Long caption text"));
        }
        // The red bar covers x 300 to 335 and the green one 500 to 535. The strip left of the red
        // bar holds its caption, near the foot only, and the strip right of it stays empty. The
        // green bar has its caption on the right.
        QVERIFY(inkIn(bars, 280, 297, 160, 266));
        QVERIFY(!inkIn(bars, 280, 297, 0, 150));
        QVERIFY(inkIn(bars, 538, 556, 160, 266));
        QVERIFY(!inkIn(bars, 336, 360, 85, 266));

        // The edges belong to a region, so its own left and bottom coordinates are inside and one
        // pixel further left is not.
        QVERIFY(down.contains(down.Left, down.Bottom));
        QVERIFY(!down.contains(down.Left - 1, down.Bottom));
        pane.onMouseMove(down.Left + 1, down.Top + 1);
        QCOMPARE(pane.hoveredRegionID, down.ID);
        pane.onMouseMove(5, 5);
        QVERIFY(pane.hoveredRegionID.isEmpty());
    }

    void overviewTitleAndCount()
    {
        // A repaint with figures in place draws the title band and keeps regions per bar.
        Globals::saveCompanySetting(QStringLiteral("CompanyName"), QStringLiteral("Acme"));
        OverviewView pane;
        // Only the count is set, while the account lists and the balances stay empty. Painting has
        // to cope with that: title band and axes appear, and no region is made.
        pane.transactionCount = 1;
        QImage img(800, 530, QImage::Format_ARGB32);
        QPainter g(&img);
        pane.Paint(g);
        QVERIFY(pane.regions.isEmpty());
        QCOMPARE(img.pixelColor(400, 85 + 200 - 14), QColor(190, 190, 190)); // expense axis
        QCOMPARE(img.pixelColor(0, 300), QColor(210, 210, 210));
    }

    // ---- balances after a change of currencies -------------------------------------------

    // A change of currencies or of an account's figures is followed in the main window's
    // sidebar without a click: once the balances are stored again (Set as Default and Remove
    // Currency rebuild every one on a worker; the account window computes its own), the
    // sidebar shows them as they are, no longer greyed as being computed.
    void sidebarShowsBalancesStoredAfterACurrencyChange_data()
    {
        // The first two changes go through the settings window and rebuild the balances on a
        // worker, the other two through the account window. The test branches on this text.
        QTest::addColumn<QString>("change");
        QTest::newRow("Set as Default") << "default";
        QTest::newRow("Remove Currency") << "remove";
        QTest::newRow("account saved in another currency") << "account currency";
        QTest::newRow("account saved with a new opening balance") << "opening balance";
    }
    void sidebarShowsBalancesStoredAfterACurrencyChange()
    {
        QFETCH(QString, change);
        // The tests after this one find a company of one currency again.
        const auto freshCompany = qScopeGuard([] {
            if (CompanySettingsWindow* s = CompanySettingsWindow::existing()) {
                s->isFinished = true;
                s->close();
            }
            if (MainWindow* m = MainWindow::existing())
                m->close();
            // Closed windows may be waiting for a deferred deletion, which would otherwise happen
            // only in a later event loop. Sending those events now destroys them before the new
            // company is opened.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            TestEnv::openNewCompany();
            CurrencyRates::loadCurrenciesFromCompany();
        });
        CompanySettingsWindow::currencyServiceUrl.clear(); // no rate requests
        const QString dollar = QStringLiteral("CU-1111"), euro = QStringLiteral("200000");
        CurrencyRates::setCurrencies({{dollar, "$", "USD", "1", "0", "", ""}, {euro, "E", "EUR", "2", "0", "", ""}});
        CurrencyRates::setDefaultCurrency(dollar);
        CurrencyRates::setRateSource(0);
        // The currencies are also saved in the company file, not just set in memory, so code that
        // loads them from there finds the same two.
        QVERIFY(CurrencyRates::saveCurrencies());
        const qint64 bank = addAccount(QStringLiteral("Checking"), 0);
        const qint64 savings = addAccount(QStringLiteral("Euro Savings"), 0);
        Fixture::exec("UPDATE Accounts SET Currency = ? WHERE ID = ?", {euro, savings});
        const qint64 sales = addAccount(QStringLiteral("Sales"), 3);
        addTx(sales, bank, 100, daysAgo(3));
        const qint64 toSavings = addTx(bank, savings, 30, daysAgo(2));
        // The transfer of 30 is in euros at a rate of 2, so it takes 60 from the dollar account.
        // With the 100 from sales this leaves the 40.00 expected below.
        Fixture::exec("UPDATE Transactions SET Currency = ?, ExchangeRate = 2 WHERE ID = ?", {euro, toSavings});

        MainWindow* w = TestEnv::mainWindowOn(bank);
        const auto shown = [w](qint64 id) {
            // Special rows have a row tag and are skipped; the remaining rows are compared by the
            // account id in their column tag. An account that is missing gives a text that cannot
            // equal a figure, so it fails the comparison instead of passing as an empty balance.
            for (qint64 r = 0; r < w->sidebar->listCount(); ++r)
                if (w->sidebar->rowTag(r).toString().isEmpty() && SidebarTag::toNumber(w->sidebar->cellTag(r, 0)) == id)
                    return w->sidebar->balanceTexts.value(int(r));
            return QStringLiteral("(not listed)");
        };
        // A new AccountInfo is made for each call, so the figure follows whatever the tested
        // change has done to the account.
        const auto stored = [](qint64 id) { return AccountInfo(id).calculateBalance(0, {}, {}, {}, false, {}, -1); };
        const auto shownAsStored = [&](qint64 id, const QString& figure) {
            return !w->sidebar->isBalanceComputing(id) && shown(id) == figure;
        };
        QVERIFY(TestEnv::figuresSettled());
        QTRY_VERIFY(shownAsStored(bank, QStringLiteral("40.00")) && shownAsStored(savings, stored(savings)));
        // Noted before the change, so that a higher number later on proves a rebuild caused by it
        // and not one that had already run.
        const quint64 rebuilds = BalanceRebuild::completedRuns();

        if (change == QLatin1String("default") || change == QLatin1String("remove")) {
            CompanySettingsWindow::openSettingsEditor(2);
            CompanySettingsWindow* settings = CompanySettingsWindow::existing();
            QVERIFY(settings);
            for (int r = 0; r < settings->currencyList->listCount(); ++r)
                if (settings->currencyList->cellText(r, 0) == euro)
                    settings->currencyList->setListIndex(r);
            if (change == QLatin1String("default")) {
                QTest::mouseClick(settings->setDefaultCurrencyButton, Qt::LeftButton);
                QCOMPARE(CurrencyRates::defaultCurrency(), euro);
            } else {
                // The answer is queued before the click, because the question is put while the
                // click is being handled.
                TestEnv::prompter().answers = {QStringLiteral("Remove")}; // the euro is still in use
                QTest::mouseClick(settings->removeCurrencyButton, Qt::LeftButton);
                QTRY_COMPARE(CurrencyRates::currencies().size(), qsizetype(1));
            }
            // The rebuild has stored every balance (no click since).
            QTRY_VERIFY(BalanceRebuild::completedRuns() > rebuilds && !BalanceRebuild::isPending());
        } else {
            auto* edit = new AccountWindow;
            // The window deletes itself when it closes. The guarded pointer below turns null at
            // that moment, which is how the test sees that saving has come to its end.
            edit->setAttribute(Qt::WA_DeleteOnClose);
            edit->loadAccountTypes();
            edit->accountID = bank;
            edit->loadAccount();
            edit->show();
            if (change == QLatin1String("account currency")) {
                // The entry is found by the currency code in its row tag, not by its position, so
                // the order of the menu does not matter.
                LocalizedPopupMenu* menu = edit->currencyPopup();
                for (int r = 0; r < menu->listCount(); ++r)
                    if (menu->rowTag(r).toString() == euro)
                        menu->setListIndex(r);
            } else {
                edit->openingBalanceField()->setText(QStringLiteral("250.00"));
            }
            TestEnv::prompter().answers = {QStringLiteral("Save")};
            const QPointer<AccountWindow> closing(edit);
            QTest::mouseClick(edit->okButton(), Qt::LeftButton);
            QTRY_VERIFY(!closing);
        }
        const QString bankFigure = stored(bank);
        // Guards against a change without effect: if the figure were still 40.00, an old display
        // would pass the last check. Making the euro the default is excepted, since the bank
        // figure may stay the same there.
        QVERIFY(bankFigure != QStringLiteral("40.00") || change == QLatin1String("default"));
        // Both accounts are checked, the edited one and the euro account at the other end of the
        // transfer. The wait is needed because the sidebar follows on its own through the event
        // loop.
        QTRY_VERIFY(shownAsStored(bank, bankFigure) && shownAsStored(savings, stored(savings)));
    }
};

// The test class is declared in a source file, so the code moc generates for its signals and slots
// has to be included after it, in the line that follows.
QM_TEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
