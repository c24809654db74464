/*
 * Checks the static Preferences values against their text file: defaults, a full save and load,
 * the reading of loosely formed text, the colour tables, and the replacing of the file on disk.
 * Tests either set values in memory, save them and inspect the raw text, or hand a text to
 * loadPreferencesFromText and compare the values that result. Qt Test pairs a function ending in
 * _data, which lists rows, with the function of the same name that runs for each row. The path
 * depends on XDG_CONFIG_HOME, which the last test changes and then puts back.
 */
#include "TestSupport.h"

#include "model/FiscalYearSplit.h"
#include "prefs/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString readPrefsFile()
{
    QFile f(Preferences::preferencesFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writePrefsFile(const QString& text)
{
    QDir().mkpath(QFileInfo(Preferences::preferencesFilePath()).absolutePath());
    QFile f(Preferences::preferencesFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Gives text such as 85,85,85, so a failed comparison prints the channels. Alpha takes no part, as
// it would in a comparison of two QColor values.
QString rgb(const QColor& c) { return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()); }

} // namespace

// The preferences file: where it lives, what it holds, how it is read and rewritten.
class TestPrefs : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The preferences are static, so removing the file
    // alone would leave values from the previous test in memory.
    void init()
    {
        QFile::remove(Preferences::preferencesFilePath());
        Preferences::resetToDefaults();
    }

    void fileLivesInConfigFolder()
    {
        QCOMPARE(Preferences::preferencesFilePath(),
                 QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Quillmark Prefs"));
    }

    void missingFileGivesDefaults()
    {
        Preferences::loadPreferences();
        QCOMPARE(Preferences::lastOpenedFilePath, QStringLiteral("-1"));
        QCOMPARE(Preferences::backupLimit, 100);
        QCOMPARE(Preferences::showErrorWarnings, true);
        QCOMPARE(Preferences::confirmSavingChanges, true);
        QCOMPARE(Preferences::wasFullScreen, false);
        QCOMPARE(Preferences::toolBarSetup, QStringLiteral("01-001/999/006/002/004/998/007/008/009/010"));
        QCOMPARE(Preferences::mainWindowGeometry, QStringLiteral("200,200,800,530"));
        QCOMPARE(Preferences::payPalImportSettings, QStringLiteral("-1/-1/-1---"));
        QCOMPARE(Preferences::accountColors.size(), 10);
        QCOMPARE(Preferences::colorFor(QVariant(3)), QColor(0, 0, 0));
        QCOMPARE(Preferences::colorFor(QStringLiteral("Deposit")), QColor(12, 147, 20));
        QCOMPARE(Preferences::colorFor(QStringLiteral("positivebalance")), QColor(85, 85, 85));
    }

    // Everything written is read back, and the text has the documented shape.
    void roundTrip()
    {
        Preferences::arrowKeyMode = 3;
        Preferences::registerSortOrder = 1;
        Preferences::confirmSavingChanges = false;
        Preferences::showErrorWarnings = false;
        Preferences::backupInterval = 2;
        // Saving and loading do not check the range, so a negative limit survives here although
        // the preferences window refuses one.
        Preferences::backupLimit = -7;
        Preferences::backupFolder = QStringLiteral("/tmp/Back ups/ünïcode");
        Preferences::lastBackupDate = QStringLiteral("2015-03-31 17:45:00");
        Preferences::lastOpenedFilePath = QStringLiteral("/home/u/My Company.qmkd");
        Preferences::mainWindowGeometry = QStringLiteral("1,2,3,4");
        Preferences::registerColorMode = 3;
        Preferences::wasFullScreen = true;
        Preferences::currencyServiceAddress = QStringLiteral("https://rates.example.org");
        Preferences::closedFileCounters = QStringLiteral("17:%2Fhome%2Fu%2FMy%20Company.qmkd");
        FiscalYearSplit::selectedFiscalYear = 2025;
        Preferences::setColorFor(QVariant(9), QColor(1, 2, 3));
        Preferences::setColorFor(QStringLiteral("NEGATIVEBALANCE"), QColor(200, 100, 50));
        QVERIFY(Preferences::savePreferences());

        const QString text = readPrefsFile();
        // The checks below go by line number as well as by text, so a line inserted or moved in
        // the written order makes them fail.
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("<PrefsVersion>2.0<PrefsVersion>"));
        // The test does not set this marker; saving writes it as true by itself. A text without it
        // has its positive-balance colour reset on loading, see colourLines.
        QCOMPARE(lines.at(14), QStringLiteral("<ModPrefs.UpdatedColorsForVersion4>true<ModPrefs.UpdatedColorsForVersion4>"));
        QCOMPARE(lines.at(10), QStringLiteral("<ModPrefs.BackupLimitAmount>-7<ModPrefs.BackupLimitAmount>"));
        QCOMPARE(lines.at(15), QStringLiteral("<ModYearSplit.CurrentSelectedFiscalYear>2025<ModYearSplit.CurrentSelectedFiscalYear>"));
        QCOMPARE(lines.at(28), QStringLiteral("<AccountColors-0>0,0,0<AccountColors-0>"));
        QCOMPARE(lines.at(37), QStringLiteral("<AccountColors-9>1,2,3<AccountColors-9>"));
        QCOMPARE(lines.at(44), QStringLiteral("<OtherColors-6>200,100,50<OtherColors-6>"));
        QCOMPARE(lines.at(49), QStringLiteral("<ModPrefs.CurrencyServiceAddress>https://rates.example.org<ModPrefs.CurrencyServiceAddress>"));
        QCOMPARE(lines.at(53), QStringLiteral("<ModPrefs.SidebarWidth>0<ModPrefs.SidebarWidth>"));
        QCOMPARE(lines.at(54), QStringLiteral("<ModPrefs.ClosedFileCounters>17:%2Fhome%2Fu%2FMy%20Company.qmkd<ModPrefs.ClosedFileCounters>"));
        // The sum is 57: entries 0 to 54, and two empty parts, because splitting a text that ends
        // with two line ends leaves an empty part after each of them.
        QCOMPARE(lines.size(), 1 + 27 + 10 + 11 + 4 + 1 + 1 + 2); // ends with an empty line
        QVERIFY(text.endsWith(QStringLiteral(">\n\n")));

        // Defaults go back in before loading, so a changed value found below must have come from
        // the file. The fiscal year belongs to FiscalYearSplit and is cleared by its own line.
        Preferences::resetToDefaults();
        FiscalYearSplit::selectedFiscalYear = 0;
        Preferences::loadPreferences();
        QCOMPARE(Preferences::arrowKeyMode, 3);
        QCOMPARE(Preferences::registerSortOrder, 1);
        QCOMPARE(Preferences::confirmSavingChanges, false);
        QCOMPARE(Preferences::showErrorWarnings, false);
        QCOMPARE(Preferences::backupInterval, 2);
        QCOMPARE(Preferences::backupLimit, -7);
        QCOMPARE(Preferences::backupFolder, QStringLiteral("/tmp/Back ups/ünïcode"));
        QCOMPARE(Preferences::lastBackupDate, QStringLiteral("2015-03-31 17:45:00"));
        QCOMPARE(Preferences::lastOpenedFilePath, QStringLiteral("/home/u/My Company.qmkd"));
        QCOMPARE(Preferences::mainWindowGeometry, QStringLiteral("1,2,3,4"));
        QCOMPARE(Preferences::registerColorMode, 3);
        QCOMPARE(Preferences::wasFullScreen, true);
        QCOMPARE(Preferences::currencyServiceAddress, QStringLiteral("https://rates.example.org"));
        QCOMPARE(Preferences::closedFileCounters, QStringLiteral("17:%2Fhome%2Fu%2FMy%20Company.qmkd"));
        QCOMPARE(Preferences::updateCheckAddress, QString());
        QCOMPARE(qint64(FiscalYearSplit::selectedFiscalYear), 2025);
        QCOMPARE(Preferences::colorFor(QVariant(9)), QColor(1, 2, 3));
        QCOMPARE(Preferences::colorFor(QStringLiteral("negativebalance")), QColor(200, 100, 50));
        QCOMPARE(Preferences::colorFor(QStringLiteral("deposit")), QColor(12, 147, 20));
        FiscalYearSplit::selectedFiscalYear = 0;
    }

    void readingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("showErrors");
        QTest::addColumn<bool>("confirm");
        // Builds one entry; the closing tag repeats the opening one without a slash. Both
        // arguments go into a single arg call, so a value that contained %1 itself would not be
        // expanded.
        auto e = [](const char* key, const QString& value) {
            return QStringLiteral("<ModPrefs.%1>%2<ModPrefs.%1>").arg(QLatin1String(key), value);
        };
        // Entries are found by their tag wherever they stand, and the text around them is skipped.
        // The two booleans have no entry here, so they keep their default of true.
        QTest::newRow("other order, blank lines, foreign tags")
            << "junk\n\n" + e("BackupLimitAmount", "5") + "\n<Other>x<Other>\n" + e("LastLoadedFilePath", "/a b.qmkd")
            << "/a b.qmkd" << qint64(5) << true << true;
        // A pair with nothing in between is a stored value, not a missing one: the path becomes
        // empty and not -1, the limit 0 and not 100, the boolean false. ConfirmSavingChanges has
        // no pair and stays true.
        QTest::newRow("empty values") << e("LastLoadedFilePath", "") + e("BackupLimitAmount", "") + e("ShowErrorWarnings", "")
                                      << "" << qint64(0) << false << true;
        // Without a second tag the 12 is ignored and the limit stays at 100. TRUE in capitals is
        // not taken for false.
        QTest::newRow("tag only once") << "<ModPrefs.BackupLimitAmount>12\n" + e("ConfirmSavingChanges", "TRUE")
                                       << "-1" << qint64(100) << true << true;
        // 2.9 gives 2, and -1.5 in the next row gives -1 where rounding down would give -2. The
        // word yes and the digit 1 both read as false.
        QTest::newRow("fractions cut toward zero, words") << e("BackupLimitAmount", "2.9") + e("ShowErrorWarnings", "yes") +
                                                                  e("ConfirmSavingChanges", "True")
                                                           << "-1" << qint64(2) << false << true;
        QTest::newRow("negative fraction, digit boolean") << e("BackupLimitAmount", "-1.5") + e("ShowErrorWarnings", "1")
                                                          << "-1" << qint64(-1) << false << true;
        // Text that is no number gives 0; it does not fall back to the default of 100.
        QTest::newRow("not a number") << e("BackupLimitAmount", "lots") << "-1" << qint64(0) << true << true;
        QTest::newRow("first pair wins") << e("BackupLimitAmount", "7") + "\n" + e("BackupLimitAmount", "8")
                                         << "-1" << qint64(7) << true << true;
        // The search for the second tag runs past line ends, so the text must not be read line by
        // line.
        QTest::newRow("value with line end") << e("LastLoadedFilePath", "a\nb") << "a\nb" << qint64(100) << true << true;
    }

    void readingRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(bool, showErrors);
        QFETCH(bool, confirm);
        Preferences::loadPreferencesFromText(text);
        QCOMPARE(Preferences::lastOpenedFilePath, path);
        QCOMPARE(Preferences::backupLimit, limit);
        QCOMPARE(Preferences::showErrorWarnings, showErrors);
        QCOMPARE(Preferences::confirmSavingChanges, confirm);
    }

    void colourLines()
    {
        // account colours stop at the first missing index; index 10 and above is ignored
        QString text;
        // Index 5 is left out and reading stops there: type 4 gets 4,4,4, while type 6 keeps its
        // default black although its entry is in the text.
        for (int i : {0, 1, 2, 3, 4, 6, 7})
            text += QStringLiteral("<AccountColors-%1>%1,%1,%1<AccountColors-%1>\n").arg(i);
        // other colours only 0..3 present: no defaults for the rest, and no marker: 5 reset
        text += QStringLiteral("<OtherColors-0>9,8<OtherColors-0>\n<OtherColors-3>1,1,1<OtherColors-3>\n");
        text += QStringLiteral("<OtherColors-1>1,2,3<OtherColors-1><OtherColors-2>4,5,6<OtherColors-2>");
        // init has put in the default colours. Making them all black shows whether loading left an
        // index alone or gave it its default.
        Preferences::otherColors.fill(QColor(0, 0, 0)); // as at process start
        Preferences::loadPreferencesFromText(text);
        QCOMPARE(rgb(Preferences::colorFor(QVariant(4))), QStringLiteral("4,4,4"));
        QCOMPARE(rgb(Preferences::colorFor(QVariant(6))), QStringLiteral("0,0,0"));
        // The entry 9,8 has no third part, and a missing part is read as 0.
        QCOMPARE(rgb(Preferences::colorFor(QStringLiteral("split"))), QStringLiteral("9,8,0"));
        QCOMPARE(rgb(Preferences::colorFor(QStringLiteral("currentdateline"))), QStringLiteral("0,0,0"));
        QCOMPARE(rgb(Preferences::colorFor(QStringLiteral("positivebalance"))), QStringLiteral("85,85,85"));

        // with the marker the stored positive-balance colour stays
        QString others;
        for (int i = 0; i <= 5; ++i)
            others += QStringLiteral("<OtherColors-%1>0,128,0<OtherColors-%1>\n").arg(i);
        Preferences::loadPreferencesFromText(
            others + QStringLiteral("<ModPrefs.UpdatedColorsForVersion4>true<ModPrefs.UpdatedColorsForVersion4>"));
        QCOMPARE(rgb(Preferences::colorFor(QStringLiteral("positivebalance"))), QStringLiteral("0,128,0"));
        // The same entries without the marker: the stored 0,128,0 is dropped for the positive
        // balance and the default takes its place.
        Preferences::loadPreferencesFromText(others);
        QCOMPARE(rgb(Preferences::colorFor(QStringLiteral("positivebalance"))), QStringLiteral("85,85,85"));
    }

    void colourKeys_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("selects");
        // An account colour needs a key of an integer type, 32 or 64 bits wide, with a value from
        // 0 to 9. A double or a text with digits selects nothing, even when it amounts to 3. Names
        // match without regard to case.
        QTest::newRow("type 3") << QVariant(3) << true;
        QTest::newRow("type 3 as int64") << QVariant(qint64(3)) << true;
        QTest::newRow("type 10") << QVariant(10) << false;
        QTest::newRow("type -1") << QVariant(-1) << false;
        QTest::newRow("3.0 as double") << QVariant(3.0) << false;
        QTest::newRow("text 3") << QVariant(QStringLiteral("3")) << false;
        QTest::newRow("misc") << QVariant(QStringLiteral("misc")) << false;
        QTest::newRow("Transfer") << QVariant(QStringLiteral("Transfer")) << true;
        QTest::newRow("empty") << QVariant() << false;
    }

    void colourKeys()
    {
        QFETCH(QVariant, key);
        QFETCH(bool, selects);
        Preferences::setColorFor(key, QColor(7, 7, 7));
        QCOMPARE(Preferences::colorFor(key) == QColor(7, 7, 7), selects);
        // loadDefaultOtherColors leaves the account colours and 7..10 alone
        Preferences::otherColors[8] = QColor(1, 1, 1);
        Preferences::loadDefaultOtherColors();
        QCOMPARE(Preferences::otherColors[8], QColor(1, 1, 1));
        // The tags of the two integer rows for 3 begin this way. There account colour 3 holds
        // 7,7,7 and must keep it through the reset of the other colours; in the remaining rows it
        // was not changed.
        const bool isType3 = QByteArray(QTest::currentDataTag()).startsWith("type 3");
        QCOMPARE(Preferences::colorFor(QVariant(3)) == QColor(7, 7, 7), isType3);
    }

    // The file is replaced through a temporary file: the folder is made when missing, no
    // temporary file stays behind, and a write that cannot finish leaves the old entry.
    void atomicRewrite()
    {
        // The path follows the variable at the time of the call, so each change below moves the
        // next save. The old value is kept because the whole process shares the environment.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QString fresh = TestEnv::tempDir() + QStringLiteral("/fresh/config");
        qputenv("XDG_CONFIG_HOME", fresh.toUtf8());
        Preferences::lastOpenedFilePath = QStringLiteral("/one.qmkd");
        QVERIFY(Preferences::savePreferences());
        Preferences::lastOpenedFilePath = QStringLiteral("/two.qmkd");
        QVERIFY(Preferences::savePreferences());
        // Hidden entries are listed too, so a leftover temporary file with a name that starts with
        // a dot would also show.
        QCOMPARE(QDir(fresh).entryList(QDir::Files | QDir::Hidden), QStringList{"Quillmark Prefs"});
        QVERIFY(readPrefsFile().contains(QStringLiteral("<ModPrefs.LastLoadedFilePath>/two.qmkd<")));

        // the target cannot be replaced (a folder stands there): the save fails, nothing is lost
        const QString blocked = TestEnv::tempDir() + QStringLiteral("/blocked");
        // This makes a folder with the name of the preferences file. The inner folder keep shows
        // afterwards that the failed save left the contents alone.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/Quillmark Prefs/keep")));
        qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
        QVERIFY(!Preferences::savePreferences());
        QVERIFY(QFileInfo(blocked + QStringLiteral("/Quillmark Prefs/keep")).isDir());
        QCOMPARE(QDir(blocked).entryList(QDir::Files | QDir::Hidden), QStringList{});

        // a folder that cannot be made: nothing written, no crash
        qputenv("XDG_CONFIG_HOME", (TestEnv::tempDir() + QStringLiteral("/fresh/config/Quillmark Prefs/sub")).toUtf8());
        // Quillmark Prefs in this path is the ordinary file saved at the start of the test, so no
        // folder can be made below it.
        QVERIFY(!Preferences::savePreferences());
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

QM_TEST_MAIN(TestPrefs)
#include "tst_prefs.moc"
