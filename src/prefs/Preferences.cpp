/*
 * Holds the program's settings in namespace variables and moves them to and from one text file,
 * where a value stands between two copies of its own tag. Loading takes the whole text and
 * searches it for each key, so the order of lines does not matter and an absent key gets its
 * default; saving builds the full text anew from the variables and replaces the file. The
 * variables mean nothing until a load has run, and accountColors must have its final size before
 * that, since loading never grows it. Nothing here locks the variables.
 */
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

// These starting values are not the defaults, which are set in loadPreferencesFromText():
// confirmSavingChanges is false here but true after loading an empty text. Saving before a load
// would write these zeros over the user's settings.
qint64 arrowKeyMode = 0;
qint64 registerSortOrder = 0;
bool confirmSavingChanges = false;
bool showErrorWarnings = false;
bool showAccountIcons = false;
bool limitBackups = false;
bool wasFullScreen = false;
bool includeSubAccountsInTotalsBar = false;
qint64 backupInterval = 0;
qint64 backupLimit = 0;
qint64 backupLimitMode = 0;
QString backupFolder;
QString lastBackupDate;
qint64 accountFilterMode = 0;
bool toolBarHidden = false;
bool checkForUpdatesAutomatically = false;
QString toolBarSetup;
QString mainWindowGeometry;
qint64 sidebarWidth = 0;
QString payPalImportSettings;
QString lastOpenedFilePath;
QString closedFileCounters;
QString transactionWindowGeometry;
QString recurringWindowGeometry;
QString peopleWindowGeometry;
QString currencyServiceAddress;
QString updateCheckAddress;
QString downloadAddress;
QString webSiteAddress;
qint64 registerColorMode = 0;
qint64 splitTabStaysOnRow = 0;

// Starts empty. Colour lines in the file beyond its size are skipped on loading, and the next save
// then leaves them out.
QVector<QColor> accountColors;
// Slots 0 to 6 have names in kColorNames; the remaining four are loaded and saved by number alone.
QVector<QColor> otherColors(11, QColor(0, 0, 0));

namespace {


// Written as the first line of each save; loading does not check it.
const QString kVersionLine = QStringLiteral("<PrefsVersion>2.0<PrefsVersion>");
const QString kMarkerKey = QStringLiteral("ModPrefs.UpdatedColorsForVersion4");
const QString kFiscalYearKey = QStringLiteral("ModYearSplit.CurrentSelectedFiscalYear");
const QString kLineEnd = QStringLiteral("\n");

// The position of a name is its slot in otherColors and its row in the table of
// loadDefaultOtherColors(), so the order must not change. The reset in loadPreferencesFromText()
// counts on slot 5 being "positivebalance".
const char* const kColorNames[] = {"split",           "payment",        "deposit", "transfer",
                                   "currentdateline", "positivebalance", "negativebalance"};

// The same tag opens and closes a value; there is no slash form.
QString tag(const QString& key) { return QLatin1Char('<') + key + QLatin1Char('>'); }

// The value between the first and second occurrence of the key's tag; no value when the tag
// stands fewer than twice.
std::optional<QString> entry(const QString& text, const QString& key)
{
    // For key K in "<K>5<K>" the tag is 3 long: first is 0, start 3, second 4, and the result is
    // "5". Nothing is escaped, so a value that contained its own tag would be cut off there.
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
    // Anchored at the start, and what follows the number is ignored: "12abc" gives 12, ".5" gives
    // 0.5, "abc" gives 0.
    static const QRegularExpression re(
        QStringLiteral("^\\s*([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][-+]?\\d+)?)"));
    const QRegularExpressionMatch m = re.match(value);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    // A number too large for a double, such as "1e999", counts as 0 and does not become the
    // largest integer.
    return ok && std::isfinite(d) ? d : 0;
}

qint64 toInteger(const QString& value)
{
    // Cuts toward zero, so "-3.9" gives -3. Going through a double, whole numbers beyond 2^53 may
    // lose their last digits.
    const double d = std::trunc(leadingNumber(value));
    // Converting a double outside the range of qint64 is undefined, so the cut-off lies a little
    // below 2^63 (about 9.223e18) and anything from there on becomes the limit itself.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// Everything but the word "true" is false, "1" and an empty value included.
bool toBool(const QString& value) { return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }
QString fromBool(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QColor toColor(const QString& value)
{
    // Missing or unreadable parts stay 0 and the others are held to 0..255: "300,-5" gives
    // 255,0,0. The clamp works on 64 bits, before the narrowing to int.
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

// The default applies only when the pair of tags is absent. A value that is present but empty or
// not a number gives 0: an empty BackupLimitAmount loads as 0, not 100.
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
// An empty value between its tags counts as present and replaces the default.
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
        // Without a closing tag the rest of the text is taken, which still works because toColor()
        // uses only the first three parts and the number at the start of each: "1,2,3" followed by
        // more lines gives 1,2,3.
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
    // The type of the key picks the table: an integer is an index into accountColors, a string a
    // name in otherColors. The string "3" therefore selects no account colour.
    switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qint64 n = key.toLongLong();
        // An unsigned key above the signed range has no true value in n, so it is refused by its
        // unsigned value.
        if (key.typeId() == QMetaType::ULongLong && key.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return nullptr;
        if (n < 0 || n >= accountColors.size())
            return nullptr;
        // The pointer goes into the vector's own storage and holds only until the table is resized
        // or replaced; use it at once, as colorFor() and setColorFor() do.
        return &accountColors[int(n)];
    }
    case QMetaType::QString: {
        const int i = otherColorIndex(key.toString());
        return i < 0 || i >= otherColors.size() ? nullptr : &otherColors[i];
    }
    default:
        return nullptr;
    }
}

} // namespace

// Empty when the system names no configuration folder: loading then yields the defaults and saving
// returns false.
QString preferencesFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("Quillmark Prefs"));
}

void loadDefaultOtherColors()
{
    static const int defaults[7][3] = {{42, 42, 42},  {195, 0, 0}, {12, 147, 20}, {0, 1, 205},
                                       {0, 6, 126},   {85, 85, 85}, {178, 0, 25}};
    // Only grows the table, so the seven assignments below stay in range; slots from 7 on keep
    // what they hold.
    if (otherColors.size() < 11)
        otherColors.resize(11, QColor(0, 0, 0));
    for (int i = 0; i < 7; ++i)
        otherColors[i] = QColor(defaults[i][0], defaults[i][1], defaults[i][2]);
}

// A key that selects nothing gives black, which the caller cannot tell from an entry that is
// black.
QColor colorFor(const QVariant& key)
{
    const QColor* c = colorEntry(key);
    return c ? *c : QColor(0, 0, 0);
}

void setColorFor(const QVariant& key, const QColor& color)
{
    // Rebuilt from three channels because the file stores no alpha; a key that selects nothing is
    // ignored.
    if (QColor* c = colorEntry(key))
        *c = QColor(color.red(), color.green(), color.blue());
}

void loadPreferencesFromText(const QString& text)
{
    readText(text, "LastLoadedFilePath", lastOpenedFilePath, QStringLiteral("-1"));
    readText(text, "ClosedFileCounters", closedFileCounters, QString());
    readText(text, "PayPalImportSettings", payPalImportSettings, QStringLiteral("-1/-1/-1---"));
    {
        // This key lacks the "ModPrefs." prefix that readInt() adds, and its variable belongs to
        // FiscalYearSplit, so it is looked up directly.
        const auto v = entry(text, kFiscalYearKey);
        FiscalYearSplit::selectedFiscalYear = v ? toInteger(*v) : 0;
    }
    readInt(text, "ArrowKeyFunction", arrowKeyMode, 0);
    readInt(text, "DisplayOrder", registerSortOrder, 0);
    readInt(text, "ColorMode", registerColorMode, 0);
    readInt(text, "SplitTabEndofLineBehavior", splitTabStaysOnRow, 0);
    readInt(text, "AccountFilterMode", accountFilterMode, 0);
    readBool(text, "ShowErrorWarnings", showErrorWarnings, true);
    readBool(text, "ConfirmSavingChanges", confirmSavingChanges, true);
    readBool(text, "ShowAccountIcons", showAccountIcons, true);
    readBool(text, "ToolBarHidden", toolBarHidden, false);
    readBool(text, "WasFullScreen", wasFullScreen, false);
    readBool(text, "IncludeSubAccountTotalsinTicker", includeSubAccountsInTotalsBar, true);
    readBool(text, "AutoCheckForUpdates", checkForUpdatesAutomatically, true);
    readBool(text, "BackupDoLimit", limitBackups, true);
    readInt(text, "BackupInterval", backupInterval, 0);
    readInt(text, "BackupLimitAmount", backupLimit, 100);
    readInt(text, "BackupLimitMode", backupLimitMode, 0);
    readText(text, "BackupFolderLocation", backupFolder, QString());
    readText(text, "BackupLastBackupDate", lastBackupDate, QString());
    readText(text, "ToolBarSetup", toolBarSetup, QStringLiteral("01-001/999/006/002/004/998/007/008/009/010"));
    readText(text, "MainWinLocation", mainWindowGeometry, QStringLiteral("200,200,800,530"));
    readInt(text, "SidebarWidth", sidebarWidth, 0);
    readText(text, "TransWindowLocation", transactionWindowGeometry, QString());
    readText(text, "RecurWindowLocation", recurringWindowGeometry, QString());
    readText(text, "PeopleWindowLocation", peopleWindowGeometry, QString());
    readText(text, "CurrencyServiceAddress", currencyServiceAddress, QString());
    readText(text, "UpdateCheckAddress", updateCheckAddress, QString());
    readText(text, "DownloadAddress", downloadAddress, QString());
    readText(text, "WebSiteAddress", webSiteAddress, QString());

    // Slots added as default-constructed colours are invalid and become black. Valid ones keep
    // their colour when the text has no line for them, so loading again does not clear them.
    for (QColor& c : accountColors)
        if (!c.isValid())
            c = QColor(0, 0, 0);
    readColors(text, QStringLiteral("AccountColors-"), accountColors);
    // One such line anywhere is enough to skip the defaults; slots without a line then keep their
    // present colour.
    if (!text.contains(QStringLiteral("<OtherColors-")))
        loadDefaultOtherColors();
    readColors(text, QStringLiteral("OtherColors-"), otherColors);

    // Files written before the marker existed get the positive-balance colour reset.
    QString marker;
    const QString mt = tag(kMarkerKey);
    const qsizetype first = text.indexOf(mt);
    if (first >= 0) {
        const qsizetype start = first + mt.size();
        const qsizetype second = text.indexOf(mt, start);
        marker = second < 0 ? text.mid(start) : text.mid(start, second - start);
    }
    // Must follow the reading of the colours, which would otherwise overwrite the reset.
    // preferencesText() always writes the marker as "true", so a colour chosen later survives the
    // next load.
    if (marker.compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0 && otherColors.size() > 5)
        otherColors[5] = QColor(85, 85, 85);
}

void loadPreferences()
{
    QString text;
    const QString path = preferencesFilePath();
    if (!path.isEmpty()) {
        // A file that is missing or cannot be opened leaves the text empty, which loads as all
        // defaults.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(f.readAll());
    }
    loadPreferencesFromText(text);
}

QString preferencesText()
{
    QStringList lines;
    auto add = [&lines](const QString& key, const QString& value) {
        lines << tag(key) + value + tag(key);
    };
    auto addP = [&add](const char* key, const QString& value) { add(QStringLiteral("ModPrefs.") + QLatin1String(key), value); };
    lines << kVersionLine;
    addP("ArrowKeyFunction", QString::number(arrowKeyMode));
    addP("DisplayOrder", QString::number(registerSortOrder));
    addP("ConfirmSavingChanges", fromBool(confirmSavingChanges));
    addP("ShowErrorWarnings", fromBool(showErrorWarnings));
    addP("ShowAccountIcons", fromBool(showAccountIcons));
    addP("BackupDoLimit", fromBool(limitBackups));
    addP("WasFullScreen", fromBool(wasFullScreen));
    addP("IncludeSubAccountTotalsinTicker", fromBool(includeSubAccountsInTotalsBar));
    addP("BackupInterval", QString::number(backupInterval));
    addP("BackupLimitAmount", QString::number(backupLimit));
    addP("BackupLimitMode", QString::number(backupLimitMode));
    addP("BackupFolderLocation", backupFolder);
    addP("BackupLastBackupDate", lastBackupDate);
    add(kMarkerKey, QStringLiteral("true"));
    add(kFiscalYearKey, QString::number(qint64(FiscalYearSplit::selectedFiscalYear)));
    addP("AccountFilterMode", QString::number(accountFilterMode));
    addP("ToolBarHidden", fromBool(toolBarHidden));
    addP("AutoCheckForUpdates", fromBool(checkForUpdatesAutomatically));
    addP("ToolBarSetup", toolBarSetup);
    addP("MainWinLocation", mainWindowGeometry);
    addP("PayPalImportSettings", payPalImportSettings);
    addP("LastLoadedFilePath", lastOpenedFilePath);
    addP("TransWindowLocation", transactionWindowGeometry);
    addP("RecurWindowLocation", recurringWindowGeometry);
    addP("PeopleWindowLocation", peopleWindowGeometry);
    addP("ColorMode", QString::number(registerColorMode));
    addP("SplitTabEndofLineBehavior", QString::number(splitTabStaysOnRow));
    // Numbered from 0 without gaps, as readColors() stops at the first number it does not find.
    for (int i = 0; i < accountColors.size(); ++i)
        add(QStringLiteral("AccountColors-") + QString::number(i), fromColor(accountColors[i]));
    for (int i = 0; i < otherColors.size(); ++i)
        add(QStringLiteral("OtherColors-") + QString::number(i), fromColor(otherColors[i]));
    // After the colours, so every earlier line keeps its place in the file.
    addP("CurrencyServiceAddress", currencyServiceAddress);
    addP("UpdateCheckAddress", updateCheckAddress);
    addP("DownloadAddress", downloadAddress);
    addP("WebSiteAddress", webSiteAddress);
    addP("SidebarWidth", QString::number(sidebarWidth));
    addP("ClosedFileCounters", closedFileCounters);
    // every line ends with a line end, and one more follows the last
    return lines.join(kLineEnd) + kLineEnd + kLineEnd;
}

bool savePreferences()
{
    const QString path = preferencesFilePath();
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a save that
    // fails part-way leaves the previous settings as they were.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = preferencesText().toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void resetToDefaults()
{
    // Only the number of account colours is kept. The tables are blanked first because loading an
    // empty text leaves existing account colours and the slots from 7 on untouched.
    const QVector<QColor> previousAccountColors = accountColors;
    accountColors = QVector<QColor>(previousAccountColors.size(), QColor(0, 0, 0));
    otherColors = QVector<QColor>(11, QColor(0, 0, 0));
    // With no text each setting takes its default. Only the variables change; the file keeps the
    // old values until savePreferences().
    loadPreferencesFromText(QString());
}

QString automaticBackupFolder(QString* why)
{
    // A chosen folder is never created here: if it is relative or does not exist, such as one on a
    // drive that is not mounted, the standard folder below is used and `why` is not set for it.
    if (!backupFolder.isEmpty()) {
        const QFileInfo chosen(backupFolder);
        if (chosen.isAbsolute() && chosen.exists())
            return chosen.absoluteFilePath();
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString folder = QDir(base).filePath(QStringLiteral("Quillmark Backups"));
    // The test for an empty base comes first, as the folder would then be a relative path and
    // mkpath() would create it in the working directory. mkpath() also succeeds when the folder
    // already exists.
    if (base.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        if (why)
            *why = QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    return folder;
}

} // namespace Preferences
