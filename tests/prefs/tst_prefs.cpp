#include "TestSupport.h"

#include "model/ModYearSplit.h"
#include "prefs/ModPrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString readPrefsFile()
{
    QFile f(ModPrefs::prefsFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writePrefsFile(const QString& text)
{
    QDir().mkpath(QFileInfo(ModPrefs::prefsFilePath()).absolutePath());
    QFile f(ModPrefs::prefsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QString rgb(const QColor& c) { return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()); }

} // namespace

// The preferences file: where it lives, what it holds, how it is read and rewritten.
class TestPrefs : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QFile::remove(ModPrefs::prefsFilePath());
        ModPrefs::ResetToDefaults();
    }

    void fileLivesInConfigFolder()
    {
        QCOMPARE(ModPrefs::prefsFilePath(),
                 QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Quillmark Prefs"));
    }

    void missingFileGivesDefaults()
    {
        ModPrefs::LoadPreferences();
        QCOMPARE(ModPrefs::LastLoadedFilePath, QStringLiteral("-1"));
        QCOMPARE(ModPrefs::BackupLimitAmount, 100);
        QCOMPARE(ModPrefs::ShowErrorWarnings, true);
        QCOMPARE(ModPrefs::ConfirmSavingChanges, true);
        QCOMPARE(ModPrefs::WasFullScreen, false);
        QCOMPARE(ModPrefs::ToolBarSetup, QStringLiteral("01-001/999/006/002/004/998/007/008/009/010"));
        QCOMPARE(ModPrefs::MainWinLocation, QStringLiteral("200,200,800,530"));
        QCOMPARE(ModPrefs::PayPalImportSettings, QStringLiteral("-1/-1/-1---"));
        QCOMPARE(ModPrefs::AccountColors.size(), 10);
        QCOMPARE(ModPrefs::GetColor(QVariant(3)), QColor(0, 0, 0));
        QCOMPARE(ModPrefs::GetColor(QStringLiteral("Deposit")), QColor(12, 147, 20));
        QCOMPARE(ModPrefs::GetColor(QStringLiteral("positivebalance")), QColor(85, 85, 85));
    }

    // Everything written is read back, and the text has the documented shape.
    void roundTrip()
    {
        ModPrefs::ArrowKeyFunction = 3;
        ModPrefs::DisplayOrder = 1;
        ModPrefs::ConfirmSavingChanges = false;
        ModPrefs::ShowErrorWarnings = false;
        ModPrefs::BackupInterval = 2;
        ModPrefs::BackupLimitAmount = -7;
        ModPrefs::BackupFolderLocation = QStringLiteral("/tmp/Back ups/ünïcode");
        ModPrefs::BackupLastBackupDate = QStringLiteral("2015-03-31 17:45:00");
        ModPrefs::LastLoadedFilePath = QStringLiteral("/home/u/My Company.qmkd");
        ModPrefs::MainWinLocation = QStringLiteral("1,2,3,4");
        ModPrefs::ColorMode = 3;
        ModPrefs::WasFullScreen = true;
        ModPrefs::CurrencyServiceAddress = QStringLiteral("https://rates.example.org");
        ModYearSplit::CurrentSelectedFiscalYear = 2025;
        ModPrefs::SaveColor(QVariant(9), QColor(1, 2, 3));
        ModPrefs::SaveColor(QStringLiteral("NEGATIVEBALANCE"), QColor(200, 100, 50));
        QVERIFY(ModPrefs::SavePreferences());

        const QString text = readPrefsFile();
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("<PrefsVersion>2.0<PrefsVersion>"));
        QCOMPARE(lines.at(14), QStringLiteral("<ModPrefs.UpdatedColorsForVersion4>true<ModPrefs.UpdatedColorsForVersion4>"));
        QCOMPARE(lines.at(10), QStringLiteral("<ModPrefs.BackupLimitAmount>-7<ModPrefs.BackupLimitAmount>"));
        QCOMPARE(lines.at(15), QStringLiteral("<ModYearSplit.CurrentSelectedFiscalYear>2025<ModYearSplit.CurrentSelectedFiscalYear>"));
        QCOMPARE(lines.at(28), QStringLiteral("<AccountColors-0>0,0,0<AccountColors-0>"));
        QCOMPARE(lines.at(37), QStringLiteral("<AccountColors-9>1,2,3<AccountColors-9>"));
        QCOMPARE(lines.at(44), QStringLiteral("<OtherColors-6>200,100,50<OtherColors-6>"));
        QCOMPARE(lines.at(49), QStringLiteral("<ModPrefs.CurrencyServiceAddress>https://rates.example.org<ModPrefs.CurrencyServiceAddress>"));
        QCOMPARE(lines.size(), 1 + 27 + 10 + 11 + 4 + 2); // ends with an empty line
        QVERIFY(text.endsWith(QStringLiteral(">\n\n")));

        ModPrefs::ResetToDefaults();
        ModYearSplit::CurrentSelectedFiscalYear = 0;
        ModPrefs::LoadPreferences();
        QCOMPARE(ModPrefs::ArrowKeyFunction, 3);
        QCOMPARE(ModPrefs::DisplayOrder, 1);
        QCOMPARE(ModPrefs::ConfirmSavingChanges, false);
        QCOMPARE(ModPrefs::ShowErrorWarnings, false);
        QCOMPARE(ModPrefs::BackupInterval, 2);
        QCOMPARE(ModPrefs::BackupLimitAmount, -7);
        QCOMPARE(ModPrefs::BackupFolderLocation, QStringLiteral("/tmp/Back ups/ünïcode"));
        QCOMPARE(ModPrefs::BackupLastBackupDate, QStringLiteral("2015-03-31 17:45:00"));
        QCOMPARE(ModPrefs::LastLoadedFilePath, QStringLiteral("/home/u/My Company.qmkd"));
        QCOMPARE(ModPrefs::MainWinLocation, QStringLiteral("1,2,3,4"));
        QCOMPARE(ModPrefs::ColorMode, 3);
        QCOMPARE(ModPrefs::WasFullScreen, true);
        QCOMPARE(ModPrefs::CurrencyServiceAddress, QStringLiteral("https://rates.example.org"));
        QCOMPARE(ModPrefs::UpdateCheckAddress, QString());
        QCOMPARE(qint64(ModYearSplit::CurrentSelectedFiscalYear), 2025);
        QCOMPARE(ModPrefs::GetColor(QVariant(9)), QColor(1, 2, 3));
        QCOMPARE(ModPrefs::GetColor(QStringLiteral("negativebalance")), QColor(200, 100, 50));
        QCOMPARE(ModPrefs::GetColor(QStringLiteral("deposit")), QColor(12, 147, 20));
        ModYearSplit::CurrentSelectedFiscalYear = 0;
    }

    void readingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("showErrors");
        QTest::addColumn<bool>("confirm");
        auto e = [](const char* key, const QString& value) {
            return QStringLiteral("<ModPrefs.%1>%2<ModPrefs.%1>").arg(QLatin1String(key), value);
        };
        QTest::newRow("other order, blank lines, foreign tags")
            << "junk\n\n" + e("BackupLimitAmount", "5") + "\n<Other>x<Other>\n" + e("LastLoadedFilePath", "/a b.qmkd")
            << "/a b.qmkd" << qint64(5) << true << true;
        QTest::newRow("empty values") << e("LastLoadedFilePath", "") + e("BackupLimitAmount", "") + e("ShowErrorWarnings", "")
                                      << "" << qint64(0) << false << true;
        QTest::newRow("tag only once") << "<ModPrefs.BackupLimitAmount>12\n" + e("ConfirmSavingChanges", "TRUE")
                                       << "-1" << qint64(100) << true << true;
        QTest::newRow("fractions cut toward zero, words") << e("BackupLimitAmount", "2.9") + e("ShowErrorWarnings", "yes") +
                                                                  e("ConfirmSavingChanges", "True")
                                                           << "-1" << qint64(2) << false << true;
        QTest::newRow("negative fraction, digit boolean") << e("BackupLimitAmount", "-1.5") + e("ShowErrorWarnings", "1")
                                                          << "-1" << qint64(-1) << false << true;
        QTest::newRow("not a number") << e("BackupLimitAmount", "lots") << "-1" << qint64(0) << true << true;
        QTest::newRow("first pair wins") << e("BackupLimitAmount", "7") + "\n" + e("BackupLimitAmount", "8")
                                         << "-1" << qint64(7) << true << true;
        QTest::newRow("value with line end") << e("LastLoadedFilePath", "a\nb") << "a\nb" << qint64(100) << true << true;
    }

    void readingRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(bool, showErrors);
        QFETCH(bool, confirm);
        ModPrefs::LoadPreferencesFromText(text);
        QCOMPARE(ModPrefs::LastLoadedFilePath, path);
        QCOMPARE(ModPrefs::BackupLimitAmount, limit);
        QCOMPARE(ModPrefs::ShowErrorWarnings, showErrors);
        QCOMPARE(ModPrefs::ConfirmSavingChanges, confirm);
    }

    void colourLines()
    {
        // account colours stop at the first missing index; index 10 and above is ignored
        QString text;
        for (int i : {0, 1, 2, 3, 4, 6, 7})
            text += QStringLiteral("<AccountColors-%1>%1,%1,%1<AccountColors-%1>\n").arg(i);
        // other colours only 0..3 present: no defaults for the rest, and no marker: 5 reset
        text += QStringLiteral("<OtherColors-0>9,8<OtherColors-0>\n<OtherColors-3>1,1,1<OtherColors-3>\n");
        text += QStringLiteral("<OtherColors-1>1,2,3<OtherColors-1><OtherColors-2>4,5,6<OtherColors-2>");
        ModPrefs::OtherColors.fill(QColor(0, 0, 0)); // as at process start
        ModPrefs::LoadPreferencesFromText(text);
        QCOMPARE(rgb(ModPrefs::GetColor(QVariant(4))), QStringLiteral("4,4,4"));
        QCOMPARE(rgb(ModPrefs::GetColor(QVariant(6))), QStringLiteral("0,0,0"));
        QCOMPARE(rgb(ModPrefs::GetColor(QStringLiteral("split"))), QStringLiteral("9,8,0"));
        QCOMPARE(rgb(ModPrefs::GetColor(QStringLiteral("currentdateline"))), QStringLiteral("0,0,0"));
        QCOMPARE(rgb(ModPrefs::GetColor(QStringLiteral("positivebalance"))), QStringLiteral("85,85,85"));

        // with the marker the stored positive-balance colour stays
        QString others;
        for (int i = 0; i <= 5; ++i)
            others += QStringLiteral("<OtherColors-%1>0,128,0<OtherColors-%1>\n").arg(i);
        ModPrefs::LoadPreferencesFromText(
            others + QStringLiteral("<ModPrefs.UpdatedColorsForVersion4>true<ModPrefs.UpdatedColorsForVersion4>"));
        QCOMPARE(rgb(ModPrefs::GetColor(QStringLiteral("positivebalance"))), QStringLiteral("0,128,0"));
        ModPrefs::LoadPreferencesFromText(others);
        QCOMPARE(rgb(ModPrefs::GetColor(QStringLiteral("positivebalance"))), QStringLiteral("85,85,85"));
    }

    void colourKeys_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<bool>("selects");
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
        ModPrefs::SaveColor(key, QColor(7, 7, 7));
        QCOMPARE(ModPrefs::GetColor(key) == QColor(7, 7, 7), selects);
        // LoadDefaultOtherColors leaves the account colours and 7..10 alone
        ModPrefs::OtherColors[8] = QColor(1, 1, 1);
        ModPrefs::LoadDefaultOtherColors();
        QCOMPARE(ModPrefs::OtherColors[8], QColor(1, 1, 1));
        const bool isType3 = QByteArray(QTest::currentDataTag()).startsWith("type 3");
        QCOMPARE(ModPrefs::GetColor(QVariant(3)) == QColor(7, 7, 7), isType3);
    }

    // The file is replaced through a temporary file: the folder is made when missing, no
    // temporary file stays behind, and a write that cannot finish leaves the old entry.
    void atomicRewrite()
    {
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QString fresh = TestEnv::tempDir() + QStringLiteral("/fresh/config");
        qputenv("XDG_CONFIG_HOME", fresh.toUtf8());
        ModPrefs::LastLoadedFilePath = QStringLiteral("/one.qmkd");
        QVERIFY(ModPrefs::SavePreferences());
        ModPrefs::LastLoadedFilePath = QStringLiteral("/two.qmkd");
        QVERIFY(ModPrefs::SavePreferences());
        QCOMPARE(QDir(fresh).entryList(QDir::Files | QDir::Hidden), QStringList{"Quillmark Prefs"});
        QVERIFY(readPrefsFile().contains(QStringLiteral("<ModPrefs.LastLoadedFilePath>/two.qmkd<")));

        // the target cannot be replaced (a folder stands there): the save fails, nothing is lost
        const QString blocked = TestEnv::tempDir() + QStringLiteral("/blocked");
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/Quillmark Prefs/keep")));
        qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
        QVERIFY(!ModPrefs::SavePreferences());
        QVERIFY(QFileInfo(blocked + QStringLiteral("/Quillmark Prefs/keep")).isDir());
        QCOMPARE(QDir(blocked).entryList(QDir::Files | QDir::Hidden), QStringList{});

        // a folder that cannot be made: nothing written, no crash
        qputenv("XDG_CONFIG_HOME", (TestEnv::tempDir() + QStringLiteral("/fresh/config/Quillmark Prefs/sub")).toUtf8());
        QVERIFY(!ModPrefs::SavePreferences());
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

QM_TEST_MAIN(TestPrefs)
#include "tst_prefs.moc"
