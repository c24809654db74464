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
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>

namespace {

QString prefsFileText()
{
    QFile f(Preferences::prefsFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The value stored under `key` in the preferences file; a null text when the file or the
// line is missing.
QString fileValue(const QString& key)
{
    const QString text = prefsFileText();
    const QRegularExpression re(QStringLiteral("<%1>(.*)<%1>").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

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
    const QRect r = w->ListBox8->visualItemRect(w->ListBox8->Row(row));
    QTest::mouseClick(w->ListBox8->viewport(), Qt::LeftButton, {}, r.center());
}

void clickCell(AlternatingListBox* list, int row, int column)
{
    const QRect r = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

int colourRow(AlternatingListBox* list, const QVariant& tag)
{
    for (int i = 0; i < list->ListCount(); ++i)
        if (list->CellTag(i, 0) == tag)
            return i;
    return -1;
}

// Chooses `row` of a pop-up as a user does with the keyboard: Home, then Down.
void chooseRow(QComboBox* box, int row)
{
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
    void initTestCase() { registerPrefsWindows(); }

    void init()
    {
        QFile::remove(Preferences::prefsFilePath());
        Preferences::ResetToDefaults();
        TestEnv::prompter().reset();
        TestEnv::beeper().count = 0;
        TestEnv::urlOpener().opened.clear();
    }

    void cleanup()
    {
        if (PreferencesWindow* w = PreferencesWindow::existing()) {
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TestEnv::closeCompany();
        AppCommands::hooks().showCompanySettingsAt = nullptr;
    }

    void entryPointsAreSet()
    {
        QVERIFY(static_cast<bool>(AppCommands::hooks().showPreferences));
        QVERIFY(static_cast<bool>(MainWindow::hooks().CheckDoBackup));
        QVERIFY(AppCommands::isAvailable(QStringLiteral("FilePreferences")));
        App().ISLOCKED = true;
        AppCommands::run(QStringLiteral("FilePreferences"));
        App().ISLOCKED = false;
        QCOMPARE(TestEnv::beeper().count, 1);
        QVERIFY(!PreferencesWindow::existing());
        AppCommands::run(QStringLiteral("FilePreferences"));
        QVERIFY(PreferencesWindow::existing() && PreferencesWindow::existing()->isVisible());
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
        QCOMPARE(w->PagePanel1->count(), 5);
        QCOMPARE(w->ListBox8->ListCount(), 4);
        QCOMPARE(w->ListBox8->ListIndex(), 0);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences - General"));
        for (const char* name : {"ListBox8", "PagePanel1", "GroupBox1", "StaticText1", "PopArrowKeys",
                                 "CHConfirmSavingChanges", "StaticText7", "StaticText2", "ListColors", "StaticText3",
                                 "CheckTypeIcons", "PushButton1", "GroupBox2", "StaticText5", "PopBackupInterval",
                                 "PushButton3", "StaticText6", "CheckBox15", "EditField4", "PopupMenu10",
                                 "StaticText51", "StaticText4", "StaticText8", "GroupBox3", "StaticText9", "PopupMenu1",
                                 "StaticText10", "PushButton4", "GroupBox4", "StaticText11", "PopupMenu11",
                                 "StaticText101", "CheckBox1", "CheckBox11", "CheckBox16", "PopColorMode", "Label1",
                                 "STDataFileText"})
            QVERIFY2(w->findChild<QWidget*>(QLatin1String(name)), name);
        // the display-order buttons: one group of two with index 0 and 1
        const QList<QRadioButton*> order = w->findChildren<QRadioButton*>(QStringLiteral("RDDisplayOrder"));
        QCOMPARE(order.size(), 2);
        QCOMPARE(w->RDDisplayOrder(0)->property("index").toInt(), 0);
        QCOMPARE(w->RDDisplayOrder(1)->property("index").toInt(), 1);
        QTest::mouseClick(w->RDDisplayOrder(1), Qt::LeftButton);
        QVERIFY(!w->RDDisplayOrder(0)->isChecked());
        // places are window coordinates, also inside the page panel and group boxes
        QCOMPARE(QRect(w->EditField4->mapTo(w, QPoint(0, 0)), w->EditField4->size()), QRect(506, 310, 60, 20));
        QCOMPARE(w->PopupMenu1->count(), 3);
        // the colour list: heading row and a 100-pixel swatch column
        QCOMPARE(w->ListColors->Heading(0), QStringLiteral("Colors"));
        QCOMPARE(w->ListColors->columnWidth(1), 100);
        // rows: three sections, ten account types, seven named colours
        QCOMPARE(w->ListColors->ListCount(), 3 + 10 + 7);
        QCOMPARE(w->ListColors->CellTag(1, 0), QVariant::fromValue<qint64>(0));
        // Escape leaves it open
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
        QVERIFY(w->isVisible());
        // a second request gives the same window
        AppCommands::hooks().showPreferences();
        QCOMPARE(PreferencesWindow::existing(), w);
    }

    void openingWritesNothing()
    {
        TestEnv::openNewCompany();
        const QString before = Fixture::snapshot({"CompanySettings"});
        Preferences::DisplayOrder = 1;
        Preferences::ConfirmSavingChanges = true;
        Preferences::SplitTabEndofLineBehavior = 1;
        Preferences::BackupDoLimit = false;
        Preferences::BackupLimitAmount = 42;
        Preferences::BackupInterval = 2;
        Preferences::BackupLimitMode = 1;
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
        QCOMPARE(Fixture::snapshot({"CompanySettings"}), before);

        QVERIFY(w->RDDisplayOrder(1)->isChecked());
        QVERIFY(w->StaticText4->text().startsWith(QStringLiteral("Newer items are shown at the top")));
        QVERIFY(w->StaticText7->text().startsWith(QStringLiteral("A save dialog will appear")));
        QVERIFY(w->StaticText101->text().contains(QStringLiteral("the first field of the same row")));
        QVERIFY(!w->EditField4->isEnabled());
        QVERIFY(!w->PopupMenu10->isEnabled());
        QCOMPARE(w->EditField4->text(), QStringLiteral("42"));
        QCOMPARE(w->PopBackupInterval->currentIndex(), 2);
        QCOMPARE(w->PopupMenu10->currentIndex(), 1);
        QCOMPARE(w->StaticText6->text(), QStringLiteral("No Folder Selected"));
        // no reminder row stored: "Hour"
        QCOMPARE(w->PopupMenu1->currentIndex(), 1);
        QVERIFY(w->PopupMenu1->isEnabled());

        // turning the limit on enables its controls and saves
        QTest::mouseClick(w->CheckBox15, Qt::LeftButton, {}, QPoint(8, w->CheckBox15->height() / 2));
        QVERIFY(w->EditField4->isEnabled());
        QVERIFY(w->PopupMenu10->isEnabled());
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
        QTest::newRow("arrow keys") << 1 << "PopArrowKeys" << 3 << "ModPrefs.ArrowKeyFunction" << "3";
        QTest::newRow("confirm saving") << 1 << "CHConfirmSavingChanges" << -1 << "ModPrefs.ConfirmSavingChanges" << "false";
        QTest::newRow("display order") << 0 << "RDDisplayOrder" << -1 << "ModPrefs.DisplayOrder" << "1";
        QTest::newRow("type icons") << 2 << "CheckTypeIcons" << -1 << "ModPrefs.ShowAccountIcons" << "false";
        QTest::newRow("colour mode") << 2 << "PopColorMode" << 3 << "ModPrefs.ColorMode" << "3";
        QTest::newRow("backup interval") << 0 << "PopBackupInterval" << 2 << "ModPrefs.BackupInterval" << "2";
        QTest::newRow("limit on") << 0 << "CheckBox15" << -1 << "ModPrefs.BackupDoLimit" << "false";
        QTest::newRow("limit mode") << 0 << "PopupMenu10" << 1 << "ModPrefs.BackupLimitMode" << "1";
        QTest::newRow("tab at end") << 1 << "PopupMenu11" << 1 << "ModPrefs.SplitTabEndofLineBehavior" << "1";
        QTest::newRow("update check") << 0 << "CheckBox1" << -1 << "ModPrefs.AutoCheckForUpdates" << "false";
        QTest::newRow("error warnings") << 0 << "CheckBox11" << -1 << "ModPrefs.ShowErrorWarnings" << "false";
        QTest::newRow("sub-account totals") << 0 << "CheckBox16" << -1 << "ModPrefs.IncludeSubAccountTotalsinTicker" << "false";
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
        QCOMPARE(w->PagePanel1->currentIndex(), page);
        QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
        if (control == QLatin1String("RDDisplayOrder")) {
            QTest::mouseClick(w->RDDisplayOrder(1), Qt::LeftButton, {}, QPoint(8, w->RDDisplayOrder(1)->height() / 2));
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
        Preferences::BackupDoLimit = true;
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        w->EditField4->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(TestEnv::focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(TestEnv::focused(), Qt::Key_Backspace);
        QTest::keyClicks(TestEnv::focused(), typed);
        // nothing is stored while typing
        QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
        QTest::keyClick(TestEnv::focused(), Qt::Key_Return);
        if (stored.isEmpty()) {
            QCOMPARE(TestEnv::beeper().count, 1);
            QCOMPARE(w->EditField4->text(), QStringLiteral("100"));
            QCOMPARE(Preferences::BackupLimitAmount, 100);
            QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
        } else {
            QCOMPARE(TestEnv::beeper().count, 0);
            QCOMPARE(fileValue(QStringLiteral("ModPrefs.BackupLimitAmount")), stored);
        }
    }

    void reminderIntervalIsCompanySetting()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QVERIFY(!w->PopupMenu1->isEnabled()); // no company file
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        TestEnv::openNewCompany();
        w = openWindow();
        QVERIFY(w);
        showPage(w, 1);
        QCOMPARE(w->PopupMenu1->currentIndex(), 1);
        chooseRow(w->PopupMenu1, 0);
        QCOMPARE(Fixture::companySetting(QStringLiteral("RecurRemindTime"), "SettingNumberValue").toDouble(), 0.0);
        QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
    }

    void pageList()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        showPage(w, 2);
        QCOMPARE(w->PagePanel1->currentIndex(), 2);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences - Display"));
        // a click below the last row keeps the page
        QTest::mouseClick(w->ListBox8->viewport(), Qt::LeftButton, {}, QPoint(20, w->ListBox8->viewport()->height() - 5));
        QCOMPARE(w->ListBox8->ListIndex(), 2);
        QCOMPARE(w->PagePanel1->currentIndex(), 2);
    }

    void colours()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        showPage(w, 2);
        AlternatingListBox* list = w->ListColors;
        const int deposit = colourRow(list, QStringLiteral("deposit"));
        QVERIFY(deposit > 0);
        // the name column only selects the row
        clickCell(list, deposit, 0);
        QVERIFY(TestEnv::prompter().colors.isEmpty() && !QFile::exists(Preferences::prefsFilePath()));
        // a section row's swatch column opens nothing
        TestEnv::prompter().colors = {QColor(1, 2, 3)};
        clickCell(list, colourRow(list, QStringLiteral("misc")), 1);
        QCOMPARE(TestEnv::prompter().colors.size(), 1);
        // the swatch: chosen colour stored and saved
        clickCell(list, deposit, 1);
        QVERIFY(TestEnv::prompter().colors.isEmpty());
        QCOMPARE(Preferences::GetColor(QStringLiteral("deposit")), QColor(1, 2, 3));
        QCOMPARE(fileValue(QStringLiteral("OtherColors-2")), QStringLiteral("1,2,3"));
        // cancelled: nothing changes
        clickCell(list, colourRow(list, QVariant::fromValue<qint64>(3)), 1);
        QCOMPARE(Preferences::GetColor(QVariant::fromValue<qint64>(3)), QColor(0, 0, 0));

        // an account colour, then Restore Default Colors: in memory only
        TestEnv::prompter().colors = {QColor(9, 9, 9)};
        clickCell(list, colourRow(list, QVariant::fromValue<qint64>(3)), 1);
        QCOMPARE(fileValue(QStringLiteral("AccountColors-3")), QStringLiteral("9,9,9"));
        QTest::mouseClick(w->PushButton1, Qt::LeftButton);
        QCOMPARE(Preferences::GetColor(QStringLiteral("deposit")), QColor(12, 147, 20));
        QCOMPARE(Preferences::GetColor(QVariant::fromValue<qint64>(3)), QColor(0, 0, 0));
        QCOMPARE(fileValue(QStringLiteral("OtherColors-2")), QStringLiteral("1,2,3"));
        QCOMPARE(fileValue(QStringLiteral("AccountColors-3")), QStringLiteral("9,9,9"));
        // the painting of every row and column runs without a fault
        list->grab();
        w->ListBox8->grab();
    }

    void backupFolder()
    {
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        TestEnv::prompter().files = {QString()};
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
        const QString folder = TestEnv::tempDir() + QStringLiteral("/Sicherung \u00fc");
        TestEnv::prompter().files = {folder};
        QTest::mouseClick(w->PushButton3, Qt::LeftButton);
        QCOMPARE(Preferences::BackupFolderLocation, folder);
        QCOMPARE(w->StaticText6->text(), folder);
        QCOMPARE(fileValue(QStringLiteral("ModPrefs.BackupFolderLocation")), folder);
    }

    void companyFileLabelAndSyncButton()
    {
        Preferences::LastLoadedFilePath = QStringLiteral("-1");
        PreferencesWindow* w = openWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(w->STDataFileText, Qt::LeftButton);
        QVERIFY(TestEnv::urlOpener().opened.isEmpty());
        QCOMPARE(w->STDataFileText->cursor().shape(), Qt::PointingHandCursor);

        // set anew on each activation
        Preferences::LastLoadedFilePath = TestEnv::tempDir() + QStringLiteral("/Books/Co.qmkd");
        w->Event_Activate();
        QCOMPARE(w->STDataFileText->text(), Preferences::LastLoadedFilePath);
        QTest::mouseClick(w->STDataFileText, Qt::LeftButton);
        QCOMPARE(TestEnv::urlOpener().opened.size(), 1);
        QVERIFY(TestEnv::urlOpener().opened.first().endsWith(QStringLiteral("/Books")));

        // the sync-settings button: disabled while the company settings cannot open
        showPage(w, 3);
        QVERIFY(!w->PushButton4->isEnabled());
        int shownRow = -1;
        AppCommands::hooks().showCompanySettingsAt = [&shownRow](int row) { shownRow = row; };
        w->Event_Activate();
        QVERIFY(w->PushButton4->isEnabled());
        QTest::mouseClick(w->PushButton4, Qt::LeftButton);
        QCOMPARE(shownRow, 4);
        QVERIFY(!QFile::exists(Preferences::prefsFilePath()));
    }
};

QM_TEST_MAIN(TestPrefsWindow)
#include "tst_prefswindow.moc"
