#include "prefs/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>

#include "model/FiscalYearSplit.h"

namespace Preferences {

qint64 ArrowKeyFunction = 0;
qint64 DisplayOrder = 0;
bool ConfirmSavingChanges = false;
bool ShowErrorWarnings = false;
bool ShowAccountIcons = false;
bool BackupDoLimit = false;
bool WasFullScreen = false;
bool IncludeSubAccountTotalsinTicker = false;
qint64 BackupInterval = 0;
qint64 BackupLimitAmount = 0;
qint64 BackupLimitMode = 0;
QString BackupFolderLocation;
QString BackupLastBackupDate;
qint64 AccountFilterMode = 0;
bool ToolBarHidden = false;
bool AutoCheckForUpdates = false;
QString ToolBarSetup;
QString MainWinLocation;
QString PayPalImportSettings;
QString LastLoadedFilePath;
QString TransWindowLocation;
QString RecurWindowLocation;
QString PeopleWindowLocation;
QString CurrencyServiceAddress;
QString UpdateCheckAddress;
QString DownloadAddress;
QString WebSiteAddress;
qint64 ColorMode = 0;
qint64 SplitTabEndofLineBehavior = 0;

QVector<QColor> AccountColors;
QVector<QColor> OtherColors(11, QColor(0, 0, 0));

namespace {


const QString kVersionLine = QStringLiteral("<PrefsVersion>2.0<PrefsVersion>");
const QString kMarkerKey = QStringLiteral("ModPrefs.UpdatedColorsForVersion4");
const QString kFiscalYearKey = QStringLiteral("ModYearSplit.CurrentSelectedFiscalYear");
const QString kLineEnd = QStringLiteral("\n");

const char* const kColorNames[] = {"split",           "payment",        "deposit", "transfer",
                                   "currentdateline", "positivebalance", "negativebalance"};

QString tag(const QString& key) { return QLatin1Char('<') + key + QLatin1Char('>'); }

// The value between the first and second occurrence of the key's tag; no value when the tag
// stands fewer than twice.
std::optional<QString> entry(const QString& text, const QString& key)
{
    const QString t = tag(key);
    const qsizetype first = text.indexOf(t);
    if (first < 0)
        return std::nullopt;
    const qsizetype start = first + t.size();
    const qsizetype second = text.indexOf(t, start);
    if (second < 0)
        return std::nullopt;
    return text.mid(start, second - start);
}

// The number at the start of the text (blanks skipped); 0 when there is none.
double leadingNumber(const QString& value)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][-+]?\\d+)?)"));
    const QRegularExpressionMatch m = re.match(value);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

qint64 toInteger(const QString& value)
{
    const double d = std::trunc(leadingNumber(value));
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

bool toBool(const QString& value) { return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }
QString fromBool(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QColor toColor(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char(','));
    int c[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        c[i] = static_cast<int>(std::clamp<qint64>(toInteger(parts[i]), 0, 255));
    return QColor(c[0], c[1], c[2]);
}

QString fromColor(const QColor& c)
{
    return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

void readInt(const QString& text, const char* key, qint64& target, qint64 def)
{
    const auto v = entry(text, QStringLiteral("ModPrefs.") + QLatin1String(key));
    target = v ? toInteger(*v) : def;
}
void readBool(const QString& text, const char* key, bool& target, bool def)
{
    const auto v = entry(text, QStringLiteral("ModPrefs.") + QLatin1String(key));
    target = v ? toBool(*v) : def;
}
void readText(const QString& text, const char* key, QString& target, const QString& def)
{
    const auto v = entry(text, QStringLiteral("ModPrefs.") + QLatin1String(key));
    target = v ? *v : def;
}

// Reads the colour lines "<prefix-i>" from index 0 upward while they are present.
void readColors(const QString& text, const QString& prefix, QVector<QColor>& table)
{
    for (int i = 0;; ++i) {
        const QString t = QLatin1Char('<') + prefix + QString::number(i) + QLatin1Char('>');
        const qsizetype first = text.indexOf(t);
        if (first < 0)
            break;
        if (i >= table.size())
            continue;
        const qsizetype start = first + t.size();
        const qsizetype second = text.indexOf(t, start);
        table[i] = toColor(second < 0 ? text.mid(start) : text.mid(start, second - start));
    }
}

int otherColorIndex(const QString& name)
{
    for (int i = 0; i < 7; ++i)
        if (name.compare(QLatin1String(kColorNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The entry a key selects, or nullptr.
QColor* colorEntry(const QVariant& key)
{
    switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qint64 n = key.toLongLong();
        if (key.typeId() == QMetaType::ULongLong && key.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return nullptr;
        if (n < 0 || n >= AccountColors.size())
            return nullptr;
        return &AccountColors[int(n)];
    }
    case QMetaType::QString: {
        const int i = otherColorIndex(key.toString());
        return i < 0 || i >= OtherColors.size() ? nullptr : &OtherColors[i];
    }
    default:
        return nullptr;
    }
}

} // namespace

QString prefsFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("Quillmark Prefs"));
}

void LoadDefaultOtherColors()
{
    static const int defaults[7][3] = {{42, 42, 42},  {195, 0, 0}, {12, 147, 20}, {0, 1, 205},
                                       {0, 6, 126},   {85, 85, 85}, {178, 0, 25}};
    if (OtherColors.size() < 11)
        OtherColors.resize(11, QColor(0, 0, 0));
    for (int i = 0; i < 7; ++i)
        OtherColors[i] = QColor(defaults[i][0], defaults[i][1], defaults[i][2]);
}

QColor GetColor(const QVariant& key)
{
    const QColor* c = colorEntry(key);
    return c ? *c : QColor(0, 0, 0);
}

void SaveColor(const QVariant& key, const QColor& color)
{
    if (QColor* c = colorEntry(key))
        *c = QColor(color.red(), color.green(), color.blue());
}

void LoadPreferencesFromText(const QString& text)
{
    readText(text, "LastLoadedFilePath", LastLoadedFilePath, QStringLiteral("-1"));
    readText(text, "PayPalImportSettings", PayPalImportSettings, QStringLiteral("-1/-1/-1---"));
    {
        const auto v = entry(text, kFiscalYearKey);
        FiscalYearSplit::CurrentSelectedFiscalYear = v ? toInteger(*v) : 0;
    }
    readInt(text, "ArrowKeyFunction", ArrowKeyFunction, 0);
    readInt(text, "DisplayOrder", DisplayOrder, 0);
    readInt(text, "ColorMode", ColorMode, 0);
    readInt(text, "SplitTabEndofLineBehavior", SplitTabEndofLineBehavior, 0);
    readInt(text, "AccountFilterMode", AccountFilterMode, 0);
    readBool(text, "ShowErrorWarnings", ShowErrorWarnings, true);
    readBool(text, "ConfirmSavingChanges", ConfirmSavingChanges, true);
    readBool(text, "ShowAccountIcons", ShowAccountIcons, true);
    readBool(text, "ToolBarHidden", ToolBarHidden, false);
    readBool(text, "WasFullScreen", WasFullScreen, false);
    readBool(text, "IncludeSubAccountTotalsinTicker", IncludeSubAccountTotalsinTicker, true);
    readBool(text, "AutoCheckForUpdates", AutoCheckForUpdates, true);
    readBool(text, "BackupDoLimit", BackupDoLimit, true);
    readInt(text, "BackupInterval", BackupInterval, 0);
    readInt(text, "BackupLimitAmount", BackupLimitAmount, 100);
    readInt(text, "BackupLimitMode", BackupLimitMode, 0);
    readText(text, "BackupFolderLocation", BackupFolderLocation, QString());
    readText(text, "BackupLastBackupDate", BackupLastBackupDate, QString());
    readText(text, "ToolBarSetup", ToolBarSetup, QStringLiteral("01-001/999/006/002/004/998/007/008/009/010"));
    readText(text, "MainWinLocation", MainWinLocation, QStringLiteral("200,200,800,530"));
    readText(text, "TransWindowLocation", TransWindowLocation, QString());
    readText(text, "RecurWindowLocation", RecurWindowLocation, QString());
    readText(text, "PeopleWindowLocation", PeopleWindowLocation, QString());
    readText(text, "CurrencyServiceAddress", CurrencyServiceAddress, QString());
    readText(text, "UpdateCheckAddress", UpdateCheckAddress, QString());
    readText(text, "DownloadAddress", DownloadAddress, QString());
    readText(text, "WebSiteAddress", WebSiteAddress, QString());

    for (QColor& c : AccountColors)
        if (!c.isValid())
            c = QColor(0, 0, 0);
    readColors(text, QStringLiteral("AccountColors-"), AccountColors);
    if (!text.contains(QStringLiteral("<OtherColors-")))
        LoadDefaultOtherColors();
    readColors(text, QStringLiteral("OtherColors-"), OtherColors);

    // Files written before the marker existed get the positive-balance colour reset.
    QString marker;
    const QString mt = tag(kMarkerKey);
    const qsizetype first = text.indexOf(mt);
    if (first >= 0) {
        const qsizetype start = first + mt.size();
        const qsizetype second = text.indexOf(mt, start);
        marker = second < 0 ? text.mid(start) : text.mid(start, second - start);
    }
    if (marker.compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0 && OtherColors.size() > 5)
        OtherColors[5] = QColor(85, 85, 85);
}

void LoadPreferences()
{
    QString text;
    const QString path = prefsFilePath();
    if (!path.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(f.readAll());
    }
    LoadPreferencesFromText(text);
}

QString PreferencesText()
{
    QStringList lines;
    auto add = [&lines](const QString& key, const QString& value) {
        lines << tag(key) + value + tag(key);
    };
    auto addP = [&add](const char* key, const QString& value) { add(QStringLiteral("ModPrefs.") + QLatin1String(key), value); };
    lines << kVersionLine;
    addP("ArrowKeyFunction", QString::number(ArrowKeyFunction));
    addP("DisplayOrder", QString::number(DisplayOrder));
    addP("ConfirmSavingChanges", fromBool(ConfirmSavingChanges));
    addP("ShowErrorWarnings", fromBool(ShowErrorWarnings));
    addP("ShowAccountIcons", fromBool(ShowAccountIcons));
    addP("BackupDoLimit", fromBool(BackupDoLimit));
    addP("WasFullScreen", fromBool(WasFullScreen));
    addP("IncludeSubAccountTotalsinTicker", fromBool(IncludeSubAccountTotalsinTicker));
    addP("BackupInterval", QString::number(BackupInterval));
    addP("BackupLimitAmount", QString::number(BackupLimitAmount));
    addP("BackupLimitMode", QString::number(BackupLimitMode));
    addP("BackupFolderLocation", BackupFolderLocation);
    addP("BackupLastBackupDate", BackupLastBackupDate);
    add(kMarkerKey, QStringLiteral("true"));
    add(kFiscalYearKey, QString::number(qint64(FiscalYearSplit::CurrentSelectedFiscalYear)));
    addP("AccountFilterMode", QString::number(AccountFilterMode));
    addP("ToolBarHidden", fromBool(ToolBarHidden));
    addP("AutoCheckForUpdates", fromBool(AutoCheckForUpdates));
    addP("ToolBarSetup", ToolBarSetup);
    addP("MainWinLocation", MainWinLocation);
    addP("PayPalImportSettings", PayPalImportSettings);
    addP("LastLoadedFilePath", LastLoadedFilePath);
    addP("TransWindowLocation", TransWindowLocation);
    addP("RecurWindowLocation", RecurWindowLocation);
    addP("PeopleWindowLocation", PeopleWindowLocation);
    addP("ColorMode", QString::number(ColorMode));
    addP("SplitTabEndofLineBehavior", QString::number(SplitTabEndofLineBehavior));
    for (int i = 0; i < AccountColors.size(); ++i)
        add(QStringLiteral("AccountColors-") + QString::number(i), fromColor(AccountColors[i]));
    for (int i = 0; i < OtherColors.size(); ++i)
        add(QStringLiteral("OtherColors-") + QString::number(i), fromColor(OtherColors[i]));
    // After the colours, so every earlier line keeps its place in the file.
    addP("CurrencyServiceAddress", CurrencyServiceAddress);
    addP("UpdateCheckAddress", UpdateCheckAddress);
    addP("DownloadAddress", DownloadAddress);
    addP("WebSiteAddress", WebSiteAddress);
    // every line ends with a line end, and one more follows the last
    return lines.join(kLineEnd) + kLineEnd + kLineEnd;
}

bool SavePreferences()
{
    const QString path = prefsFilePath();
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = PreferencesText().toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void ResetToDefaults()
{
    const QVector<QColor> previousAccountColors = AccountColors;
    AccountColors = QVector<QColor>(previousAccountColors.size(), QColor(0, 0, 0));
    OtherColors = QVector<QColor>(11, QColor(0, 0, 0));
    LoadPreferencesFromText(QString());
}

QString BackupFolder(QString* why)
{
    if (!BackupFolderLocation.isEmpty()) {
        const QFileInfo chosen(BackupFolderLocation);
        if (chosen.isAbsolute() && chosen.exists())
            return chosen.absoluteFilePath();
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString folder = QDir(base).filePath(QStringLiteral("Quillmark Backups"));
    if (base.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        if (why)
            *why = QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    return folder;
}

} // namespace Preferences
