/*
 * Drives the preferences window with mouse clicks and key presses and checks what reaches the
 * Preferences values, the preferences file and the company file. A test sets the stored values it
 * needs, opens the window through openWindow, works a control, and reads the result from memory or
 * with fileValue. No preferences file exists when a test starts, so whether one appears tells if a
 * step saved. Choosers, beeps and opened addresses go through TestEnv objects, which tests load
 * with answers or read afterwards. The window and the company outlive a test function, so cleanup
 * closes both.
 */
#include "TestCompany.h"
#include "TestSupport.h"
#include "Fixtures.h"

#include "app/AppCommands.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "mainwindow/MainWindow.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindows.h"
#include "prefs/PreferencesWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>

namespace {

QString prefsFileText()
{
    QFile f(Preferences::preferencesFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The value stored under `key` in the preferences file; a null text when the file or the
// line is missing.
QString fileValue(const QString& key)
{
    const QString text = prefsFileText();
    // The key is escaped so that its dot matches just a dot. The dot in the group does not match a
    // line end, so both tags must stand on one line.
    const QRegularExpression re(QStringLiteral("<%1>(.*)<%1>").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Calls the registered hook, so the program's own code makes and shows the window. Returns null
// when there is no window or it is not exposed in time, so callers test the result. Exposed does
// not mean active: tests that depend on keyboard focus also wait for activation.
PreferencesWindow* openWindow()
{
    AppCommands::hooks().showPreferences();
    PreferencesWindow* w = PreferencesWindow::existing();
    if (w && !QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

void showPage(PreferencesWindow* w, int row)
{
    // The rectangle is in viewport coordinates, and the click goes to the viewport too, because
    // that is the widget which receives the mouse events of an item view.
    const QRect r = w->pageList->visualItemRect(w->pageList->Row(row));
    QTest::mouseClick(w->pageList->viewport(), Qt::LeftButton, {}, r.center());
}

void clickCell(AlternatingListBox* list, int row, int column)
{
    const QRect r = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Finds the first row whose first column carries the tag: a qint64 for an account type, a text for
// a named colour or a section. Gives -1 when there is none.
int colourRow(AlternatingListBox* list, const QVariant& tag)
{
    for (int i = 0; i < list->listCount(); ++i)
        if (list->cellTag(i, 0) == tag)
            return i;
    return -1;
}

// Chooses `row` of a pop-up as a user does with the keyboard: Home, then Down.
void chooseRow(QComboBox* box, int row)
{
    // Home gives a known start at row 0, whatever was selected before. Choosing row 3 then passes
    // through 1 and 2, so a stored value can be checked only after the last key.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

} // namespace

// The preferences window: its build, its filling from the stored values and what each of its
// controls stores.
class TestPrefsWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, because openWindow calls the showPreferences hook and needs it
    // to be set.
    void initTestCase() { registerPrefsWindows(); }

    // Many tests take a missing file as proof that nothing was saved, and others count beeps or
    // opened addresses from zero, so leftovers from an earlier test would falsify them.
    void init()
    {
        QFile::remove(Preferences::preferencesFilePath());
        Preferences::resetToDefaults();
        TestEnv::prompter().reset();
        TestEnv::beeper().count = 0;
        TestEnv::urlOpener().opened.clear();
    }

    void cleanup()
    {
        if (PreferencesWindow* w = PreferencesWindow::existing()) {
            w->close();
            // Qt holds back a deferred deletion until control returns to the event loop. Handling
            // it here keeps the next test from meeting the old window.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TestEnv::closeCompany();
        // companyFileLabelAndSyncButton stores a lambda here that refers to one of its local
        // variables, so it must be dropped once that test has returned.
        AppCommands::hooks().showCompanySettingsAt = nullptr;
    }

    void entryPointsAreSet()
    {
        QVERIFY(static_cast<bool>(AppCommands::hooks().showPreferences));
        QVERIFY(static_cast<bool>(MainWindow::hooks().checkScheduledBackup));
        QVERIFY(AppCommands::isAvailable(QStringLiteral("FilePreferences")));
        App().isLocked = true;
        AppCommands::run(QStringLiteral("FilePreferences"));
        // Unlocked again before the checks, because a failed check returns at once and would leave
        // the application locked for the tests that follow.
        App().isLocked = false;
        QCOMPARE(TestEnv::beeper().count, 1);
        QVERIFY(!PreferencesWindow::existing());
        AppCommands::run(QStringLiteral("FilePreferences"));
        QVERIFY(PreferencesWindow::existing() && PreferencesWindow::existing()->isVisible());
    }

    // Escape closes the window wherever the focus is in it, as in other windows.
    void escapeCloses()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        // Closing may delete the window. This pointer turns null when that happens, so the final
        // check can use it where w might no longer be valid.
        QPointer<PreferencesWindow> alive = w;
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->pageList->setFocus();
        QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(w->pageList));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Escape);
        QTRY_VERIFY(alive.isNull() || !alive->isVisible());
    }

    // Tab walks each page as it reads: row by row from the top, left to right within a row.
    void tabFollowsLayout()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w && QTest::qWaitForWindowActive(w));
        w->limitBackupsCheckBox->setChecked(true); // its limit fields become stops too
        for (int page = 0; page < w->pageList->listCount(); ++page) {
            showPage(w, page);
            // The helper returns the steps that go against the layout. An empty list passes;
            // otherwise the message names the page and those steps.
            const QStringList against = TestEnv::tabStepsAgainstLayout(w->pageList);
            QVERIFY2(against.isEmpty(), qPrintable(w->pageList->cellText(page, 0) + QStringLiteral(": ")
                                                  + against.join(QStringLiteral("; "))));
        }
    }

    void layout()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->size(), QSize(803, 468));
        QCOMPARE(w->minimumSize(), QSize(803, 468));
        QCOMPARE(w->maximumSize(), QSize(803, 468));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        // There is one page more than the list has rows, so a loop over the selectable pages has
        // to use listCount, as tabFollowsLayout does.
        QCOMPARE(w->pages->count(), 5);
        QCOMPARE(w->pageList->listCount(), 4);
        QCOMPARE(w->pageList->listIndex(), 0);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences - General"));
        for (const char* name : {"pageList", "pages", "transactionListGroup", "arrowKeysLabel", "arrowKeysPopup",
                                 "confirmSavingCheckBox", "confirmSavingNoteLabel", "displayOrderLabel", "colorList",
                                 "colorModeLabel", "typeIconsCheckBox", "restoreColorsButton", "backupGroup",
                                 "backupIntervalLabel", "backupIntervalPopup", "backupFolderButton",
                                 "backupFolderLabel", "limitBackupsCheckBox", "backupLimitField",
                                 "backupLimitUnitPopup", "backupLimitLabel", "displayOrderNoteLabel", "syncNoteLabel",
                                 "recurringGroup", "remindIntervalLabel", "remindIntervalPopup",
                                 "remindIntervalNoteLabel", "syncSettingsButton", "splitEditorGroup",
                                 "tabEndOfLineLabel", "tabEndOfLinePopup", "tabEndOfLineNoteLabel",
                                 "checkForUpdatesCheckBox", "showErrorWarningsCheckBox", "subAccountTotalsCheckBox",
                                 "colorModePopup", "dataFileLabel", "dataFilePathLabel"})
            QVERIFY2(w->findChild<QWidget*>(QLatin1String(name)), name);
        // the display-order buttons: one group of two with index 0 and 1
        const QList<QRadioButton*> order = w->findChildren<QRadioButton*>(QStringLiteral("displayOrderButton"));
        // Both buttons have the same object name, so a search by name cannot tell them apart;
        // displayOrderButton and the index property do.
        QCOMPARE(order.size(), 2);
        QCOMPARE(w->displayOrderButton(0)->property("index").toInt(), 0);
        QCOMPARE(w->displayOrderButton(1)->property("index").toInt(), 1);
        QTest::mouseClick(w->displayOrderButton(1), Qt::LeftButton);
        QVERIFY(!w->displayOrderButton(0)->isChecked());
        // places are window coordinates, also inside the page panel and group boxes
        QCOMPARE(QRect(w->backupLimitField->mapTo(w, QPoint(0, 0)), w->backupLimitField->size()), QRect(506, 310, 60, 20));
        QCOMPARE(w->remindIntervalPopup->count(), 3);
        // the colour list: heading row and a 100-pixel swatch column
        QCOMPARE(w->colorList->heading(0), QStringLiteral("Colors"));
        QCOMPARE(w->colorList->columnWidth(1), 100);
        // rows: three sections, ten account types, seven named colours
        QCOMPARE(w->colorList->listCount(), 3 + 10 + 7);
        // Row 0 is a section heading, so the first account type, with tag 0, stands in row 1.
        QCOMPARE(w->colorList->cellTag(1, 0), QVariant::fromValue<qint64>(0));
        // a second request gives the same window
        AppCommands::hooks().showPreferences();
        QCOMPARE(PreferencesWindow::existing(), w);
    }

    void openingWritesNothing()
    {
        TestEnv::openNewCompany();
        // The settings below are changed in memory only, and filling the controls from them must
        // not set off the code that saves. The snapshot checks this for the company settings, the
        // missing file for the preferences.
        const QString before = Fixture::snapshot({"CompanySettings"});
        Preferences::registerSortOrder = 1;
        Preferences::confirmSavingChanges = true;
        Preferences::splitTabStaysOnRow = 1;
        Preferences::limitBackups = false;
        Preferences::backupLimit = 42;
        Preferences::backupInterval = 2;
        Preferences::backupLimitMode = 1;
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
        QCOMPARE(Fixture::snapshot({"CompanySettings"}), before);

        QVERIFY(w->displayOrderButton(1)->isChecked());
        QVERIFY(w->displayOrderNoteLabel->text().startsWith(QStringLiteral("Newer items are shown at the top")));
        QVERIFY(w->confirmSavingNoteLabel->text().startsWith(QStringLiteral("A save dialog will appear")));
        QVERIFY(w->tabEndOfLineNoteLabel->text().contains(QStringLiteral("the first field of the same row")));
        QVERIFY(!w->backupLimitField->isEnabled());
        QVERIFY(!w->backupLimitUnitPopup->isEnabled());
        QCOMPARE(w->backupLimitField->text(), QStringLiteral("42"));
        QCOMPARE(w->backupIntervalPopup->currentIndex(), 2);
        QCOMPARE(w->backupLimitUnitPopup->currentIndex(), 1);
        QCOMPARE(w->backupFolderLabel->text(), QStringLiteral("No Folder Selected"));
        // no reminder row stored: "Hour"
        QCOMPARE(w->remindIntervalPopup->currentIndex(), 1);
        QVERIFY(w->remindIntervalPopup->isEnabled());

        // turning the limit on enables its controls and saves
        QTest::mouseClick(w->limitBackupsCheckBox, Qt::LeftButton, {}, QPoint(8, w->limitBackupsCheckBox->height() / 2));
        QVERIFY(w->backupLimitField->isEnabled());
        QVERIFY(w->backupLimitUnitPopup->isEnabled());
        QCOMPARE(fileValue(QStringLiteral("ModPrefs.BackupDoLimit")), QStringLiteral("true"));
    }

    // Each option control, changed as a user does, stores its preference and rewrites the file.
    void optionControls_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("row"); // pop-up row; -1 for a click
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // the defaults are the other way round
        // A pop-up stores its row number as text, so row 3 gives 3. The check boxes in this table
        // are on by default, so one click stores false.
        QTest::newRow("arrow keys") << 1 << "arrowKeysPopup" << 3 << "ModPrefs.ArrowKeyFunction" << "3";
        QTest::newRow("confirm saving") << 1 << "confirmSavingCheckBox" << -1 << "ModPrefs.ConfirmSavingChanges" << "false";
        QTest::newRow("display order") << 0 << "displayOrderButton" << -1 << "ModPrefs.DisplayOrder" << "1";
        QTest::newRow("type icons") << 2 << "typeIconsCheckBox" << -1 << "ModPrefs.ShowAccountIcons" << "false";
        QTest::newRow("colour mode") << 2 << "colorModePopup" << 3 << "ModPrefs.ColorMode" << "3";
        QTest::newRow("backup interval") << 0 << "backupIntervalPopup" << 2 << "ModPrefs.BackupInterval" << "2";
        QTest::newRow("limit on") << 0 << "limitBackupsCheckBox" << -1 << "ModPrefs.BackupDoLimit" << "false";
        // This works because the limit is on by default; with it off the pop-up is disabled and
        // would not take the keys.
        QTest::newRow("limit mode") << 0 << "backupLimitUnitPopup" << 1 << "ModPrefs.BackupLimitMode" << "1";
        QTest::newRow("tab at end") << 1 << "tabEndOfLinePopup" << 1 << "ModPrefs.SplitTabEndofLineBehavior" << "1";
        QTest::newRow("update check") << 0 << "checkForUpdatesCheckBox" << -1 << "ModPrefs.AutoCheckForUpdates" << "false";
        QTest::newRow("error warnings") << 0 << "showErrorWarningsCheckBox" << -1 << "ModPrefs.ShowErrorWarnings" << "false";
        QTest::newRow("sub-account totals") << 0 << "subAccountTotalsCheckBox" << -1 << "ModPrefs.IncludeSubAccountTotalsinTicker" << "false";
    }
    void optionControls()
    {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        showPage(w, page);
        QCOMPARE(w->pages->currentIndex(), page);
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
        // Reached through the window and not by name, since two buttons share the name. Clicking
        // the second one stores its index, 1.
        if (control == QLatin1String("displayOrderButton")) {
            QTest::mouseClick(w->displayOrderButton(1), Qt::LeftButton, {}, QPoint(8, w->displayOrderButton(1)->height() / 2));
        } else if (row < 0) {
            auto* box = w->findChild<QAbstractButton*>(control);
            QVERIFY(box && box->isVisible() && box->isEnabled());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        } else {
            auto* box = w->findChild<QComboBox*>(control);
            QVERIFY(box && box->isVisible());
            chooseRow(box, row);
            QCOMPARE(box->currentIndex(), row);
        }
        QCOMPARE(fileValue(key), stored);
    }

    // The limit is stored when its editing ends, only as a whole number from 1 to 1,000,000.
    void limitField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // The rows stand on both sides of each bound: 1 and 1000000 are taken, 0 and 1000001
        // refused. 12.7 is refused and not cut to 12, unlike a fraction read from the preferences
        // file.
        QTest::newRow("150") << "150" << "150";
        QTest::newRow("1") << "1" << "1";
        QTest::newRow("1000000") << "1000000" << "1000000";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("abc") << "abc" << "";
        QTest::newRow("12.7") << "12.7" << "";
        QTest::newRow("cleared") << "" << "";
        QTest::newRow("-5") << "-5" << "";
        QTest::newRow("1000001") << "1000001" << "";
    }
    void limitField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Has to be set before the window opens, because the field is disabled while the limit is
        // off and could not take the focus.
        Preferences::limitBackups = true;
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        w->backupLimitField->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Selecting and deleting the old number makes the typed text the whole content. The row
        // named cleared types nothing more and so tests an empty field.
        QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QTest::keyClicks(TestEnv::focused(), typed);
        // nothing is stored while typing
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        if (stored.isEmpty()) {
            // A refused entry beeps once and the field goes back to the limit in force, here the
            // default of 100, so that window and preference agree again.
            QCOMPARE(TestEnv::beeper().count, 1);
            QCOMPARE(w->backupLimitField->text(), QStringLiteral("100"));
            QCOMPARE(Preferences::backupLimit, 100);
            QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
        } else {
            QCOMPARE(TestEnv::beeper().count, 0);
            QCOMPARE(fileValue(QStringLiteral("ModPrefs.BackupLimitAmount")), stored);
        }
    }

    void reminderIntervalIsCompanySetting()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QVERIFY(!w->remindIntervalPopup->isEnabled()); // no company file
        w->close();
        // The closed window has to be gone before the next request, or openWindow could get the
        // old one back instead of one built with the company open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        TestEnv::openNewCompany();
        w = openWindow();
        QVERIFY(w);
        showPage(w, 1);
        QCOMPARE(w->remindIntervalPopup->currentIndex(), 1);
        // With no value stored the pop-up stands at row 1, so row 0 is a real change. It goes to
        // the company settings, and the preferences file is still not created.
        chooseRow(w->remindIntervalPopup, 0);
        QCOMPARE(Fixture::companySetting(QStringLiteral("RecurRemindTime"), "SettingNumberValue").toDouble(), 0.0);
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
    }

    void pageList()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        showPage(w, 2);
        QCOMPARE(w->pages->currentIndex(), 2);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences - Display"));
        // a click below the last row keeps the page
        QTest::mouseClick(w->pageList->viewport(), Qt::LeftButton, {}, QPoint(20, w->pageList->viewport()->height() - 5));
        QCOMPARE(w->pageList->listIndex(), 2);
        QCOMPARE(w->pages->currentIndex(), 2);
    }

    void colours()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        showPage(w, 2);
        AlternatingListBox* list = w->colorList;
        const int deposit = colourRow(list, QStringLiteral("deposit"));
        QVERIFY(deposit > 0);
        // the name column only selects the row
        clickCell(list, deposit, 0);
        QVERIFY(TestEnv::prompter().colors.isEmpty() && !QFile::exists(Preferences::preferencesFilePath()));
        // a section row's swatch column opens nothing
        TestEnv::prompter().colors = {QColor(1, 2, 3)};
        // The colors list holds the answers for the choosers to come. One entry still there
        // afterwards means that no chooser asked; an empty list after the swatch click below means
        // the answer was used.
        clickCell(list, colourRow(list, QStringLiteral("misc")), 1);
        QCOMPARE(TestEnv::prompter().colors.size(), 1);
        // the swatch: chosen colour stored and saved
        clickCell(list, deposit, 1);
        QVERIFY(TestEnv::prompter().colors.isEmpty());
        QCOMPARE(Preferences::colorFor(QStringLiteral("deposit")), QColor(1, 2, 3));
        QCOMPARE(fileValue(QStringLiteral("OtherColors-2")), QStringLiteral("1,2,3"));
        // cancelled: nothing changes
        clickCell(list, colourRow(list, QVariant::fromValue<qint64>(3)), 1);
        // With the answers used up the chooser counts as cancelled, so the colour stays at its
        // default black.
        QCOMPARE(Preferences::colorFor(QVariant::fromValue<qint64>(3)), QColor(0, 0, 0));

        // an account colour, then Restore Default Colors: in memory only
        TestEnv::prompter().colors = {QColor(9, 9, 9)};
        clickCell(list, colourRow(list, QVariant::fromValue<qint64>(3)), 1);
        QCOMPARE(fileValue(QStringLiteral("AccountColors-3")), QStringLiteral("9,9,9"));
        QTest::mouseClick(w->restoreColorsButton, Qt::LeftButton);
        QCOMPARE(Preferences::colorFor(QStringLiteral("deposit")), QColor(12, 147, 20));
        QCOMPARE(Preferences::colorFor(QVariant::fromValue<qint64>(3)), QColor(0, 0, 0));
        // Restoring resets named and account colours in memory but does not save, so the file
        // still holds the colours chosen before.
        QCOMPARE(fileValue(QStringLiteral("OtherColors-2")), QStringLiteral("1,2,3"));
        QCOMPARE(fileValue(QStringLiteral("AccountColors-3")), QStringLiteral("9,9,9"));
        // the painting of every row and column runs without a fault
        list->grab();
        w->pageList->grab();
    }

    void backupFolder()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        // A null text is the answer of a cancelled chooser, after which nothing may be saved.
        TestEnv::prompter().files = {QString()};
        QTest::mouseClick(w->backupFolderButton, Qt::LeftButton);
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
        // The space and the non-ASCII letter check that the name passes unchanged through the
        // label and the UTF-8 file.
        const QString folder = TestEnv::tempDir() + QStringLiteral("/Sicherung \u00fc");
        TestEnv::prompter().files = {folder};
        QTest::mouseClick(w->backupFolderButton, Qt::LeftButton);
        QCOMPARE(Preferences::backupFolder, folder);
        QCOMPARE(w->backupFolderLabel->text(), folder);
        QCOMPARE(fileValue(QStringLiteral("ModPrefs.BackupFolderLocation")), folder);
    }

    void companyFileLabelAndSyncButton()
    {
        // With -1 there is no company file to point to, so the click on the label must open
        // nothing.
        Preferences::lastOpenedFilePath = QStringLiteral("-1");
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(w->dataFilePathLabel, Qt::LeftButton);
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        QCOMPARE(w->dataFilePathLabel->cursor().shape(), Qt::PointingHandCursor);

        // set anew on each activation
        Preferences::lastOpenedFilePath = TestEnv::tempDir() + QStringLiteral("/Books/Co.qmkd");
        w->onActivated();
        QCOMPARE(w->dataFilePathLabel->text(), Preferences::lastOpenedFilePath);
        QTest::mouseClick(w->dataFilePathLabel, Qt::LeftButton);
        QCOMPARE(TestEnv::urlOpener().opened.size(), 1);
        // The folder that holds the company file is opened, not the file itself: a path ending in
        // /Books/Co.qmkd gives /Books.
        QVERIFY(TestEnv::urlOpener().opened.first().endsWith(QStringLiteral("/Books")));

        // the sync-settings button: disabled while the company settings cannot open
        showPage(w, 3);
        // The button depends on the showCompanySettingsAt hook, which is not set yet. After
        // setting it the test calls onActivated again, so that the window looks at the hook anew.
        QVERIFY(!w->syncSettingsButton->isEnabled());
        int shownRow = -1;
        AppCommands::hooks().showCompanySettingsAt = [&shownRow](int row) { shownRow = row; };
        w->onActivated();
        QVERIFY(w->syncSettingsButton->isEnabled());
        QTest::mouseClick(w->syncSettingsButton, Qt::LeftButton);
        // The button asks for row 4 of the company settings; a value still at -1 would mean that
        // the hook was not called.
        QCOMPARE(shownRow, 4);
        QVERIFY(!QFile::exists(Preferences::preferencesFilePath()));
    }
};

QM_TEST_MAIN(TestPrefsWindow)
#include "tst_prefswindow.moc"
