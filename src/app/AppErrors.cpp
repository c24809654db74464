#include "app/App.h"
#include "app/FileSafety.h"
#include "app/Errors.h"
#include "model/Localization.h"
#include "platform/Beeper.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <SQLiteCpp/Exception.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sqlite3.h>

QString QuillmarkApp::debugComputerAddresses;
QString QuillmarkApp::supportRequestUrl = QStringLiteral("https://www.quillmark.example/support/request");
QString QuillmarkApp::helpUrl = QStringLiteral("https://www.quillmark.example/help/");
QString QuillmarkApp::suggestionUrl = QStringLiteral("https://www.quillmark.example/forum/features");

namespace {
// The trail is written by the user interface and by the backup-pruning worker.
std::mutex g_trailMutex;
constexpr QChar kCR = QChar(13);
} // namespace

// ---- error kinds --------------------------------------------------------------------------

namespace Errors {

Kind kindOf(std::exception_ptr error)
{
    if (!error)
        return Kind::Unknown;
    try {
        std::rethrow_exception(error);
    } catch (const NilObjectException&) {
        return Kind::NilObject;
    } catch (const std::bad_optional_access&) {
        return Kind::NilObject;
    } catch (const std::bad_weak_ptr&) {
        return Kind::NilObject;
    } catch (const std::bad_function_call&) {
        return Kind::NilObject;
    } catch (const std::out_of_range&) {
        return Kind::OutOfBounds; // OutOfBoundsException derives from it
    } catch (const KeyNotFoundException&) {
        return Kind::KeyNotFound;
    } catch (...) {
        return Kind::Unknown;
    }
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::NilObject: return QStringLiteral("NilObjectException");
    case Kind::OutOfBounds: return QStringLiteral("OutOfBoundsException");
    case Kind::KeyNotFound: return QStringLiteral("KeyNotFoundException");
    case Kind::Unknown: break;
    }
    return QStringLiteral("UnknownException");
}

QString kindPhrase(Kind kind)
{
    switch (kind) {
    case Kind::NilObject: return QStringLiteral("a NilObjectException error");
    case Kind::OutOfBounds: return QStringLiteral("an OutOfBoundsException error");
    case Kind::KeyNotFound: return QStringLiteral("a KeyNotFoundException error");
    case Kind::Unknown: break;
    }
    return QStringLiteral("an error");
}

} // namespace Errors

// ---- method trail -------------------------------------------------------------------------

void QuillmarkApp::addToMethodTrail(const QString& code)
{
    try {
        std::lock_guard<std::mutex> lock(g_trailMutex);
        recentMethods.append(code);
        while (recentMethods.size() > 11)
            recentMethods.removeFirst();
        if (!debugMode || debugFile.isEmpty())
            return;
        QFile f(debugFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QString text;
        if (!addedLineThisSession)
            text += kCR + QStringLiteral("---------------BREAK-------------") + QString(3, kCR);
        text += kCR + code;
        const QByteArray bytes = text.toUtf8();
        if (f.write(bytes) != bytes.size())
            return;
        f.close();
        if (f.error() == QFileDevice::NoError)
            addedLineThisSession = true;
    } catch (...) {
        // Recording a code never fails towards its caller.
    }
}

QStringList QuillmarkApp::methodTrail() const
{
    std::lock_guard<std::mutex> lock(g_trailMutex);
    return recentMethods;
}

void QuillmarkApp::setUpDebugTrace(bool ctrlHeld)
{
    {
        std::lock_guard<std::mutex> lock(g_trailMutex);
        while (recentMethods.size() < 11)
            recentMethods.prepend(QString());
        if (!ctrlHeld)
            return;
        debugFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillmarkdebug.txt"));
        debugMode = true;
    }
    for (int i = 0; i < 3; ++i)
        Beeper::beep();
}

// ---- unhandled errors ---------------------------------------------------------------------

bool QuillmarkApp::onUnhandledException(std::exception_ptr error)
{
    QString trail;
    for (const QString& code : methodTrail())
        trail += kCR + code;
    const Errors::Kind kind = Errors::kindOf(error);
    if (!Preferences::showErrorWarnings)
        return true;

    const QString dontShow = Localization::localText(QStringLiteral("Don't Show Errors"));
    const QString explanation =
        QStringLiteral("You may want to restart Quillmark. Press OK to copy the error code to your clipboard and go "
                       "to the Brimsel Software Support Site.") +
        kCR + trail;
    const QString pressed =
        prompter().askButtons(Prompter::Kind::Warn, QStringLiteral("Quillmark has encountered ") + Errors::kindPhrase(kind), explanation,
                              {QStringLiteral("OK"), QStringLiteral("Cancel"), dontShow}, 1);
    if (pressed == QStringLiteral("OK")) {
        if (QClipboard* cb = QGuiApplication::clipboard())
            cb->setText(Errors::kindName(kind) + kCR + trail);
        UrlOpener::open(QUrl(supportRequestUrl));
    } else if (pressed == dontShow) {
        Preferences::showErrorWarnings = false;
        Preferences::savePreferences();
    }
    return true;
}

// ---- database errors ----------------------------------------------------------------------

void QuillmarkApp::showDatabaseError(bool rollback, int code, const QString& message)
{
    // A save refused while an import writes, or after waiting for another long write of the
    // program's own, began no transaction: the plain notice says why.
    if (code == Db::BulkWriteBusy || code == Db::OwnWriteBusy) {
        const QString notice = code == Db::BulkWriteBusy ? Db::bulkWriteBusyMessage() : Db::ownWriteBusyMessage();
        prompter().showMessageBox(Localization::localText(message.isEmpty() ? notice : message));
        return;
    }
    int shownCode = code;
    QString shownMessage = message;
    if (shownCode == -1 && shownMessage.isEmpty() && companyDb) {
        shownCode = companyDb->getErrorCode();
        shownMessage = QString::fromUtf8(companyDb->getErrorMsg());
    }
    // Rolled back before the message shows, so nothing can commit the failed changes while
    // the message box waits. A write group still open on this thread is left to roll itself
    // back as it unwinds (rolling back under it would upset its bookkeeping).
    if (rollback && Db::isOpen()) {
        std::unique_lock<std::recursive_mutex> lock(Db::writeLock(), std::try_to_lock);
        if (lock.owns_lock() && Db::WriteGroup::openDepth() == 0)
            Db::rollbackOpenTransaction();
    }
    // A damaged open file is told once per opening, with the newest backup of the company.
    // After that, a save that fails on the damage still says so, once for each save; reads
    // that fail on it stay quiet.
    if (FileSafety::isDamageCode(shownCode) && Db::isOpen()) {
        if (FileSafety::showDamageNotice(shownMessage) || !FileSafety::takeUntoldFailedSave())
            return;
        const FileSafety::Explained said = FileSafety::explainDatabaseError(shownCode, shownMessage);
        prompter().showMessageBox(Localization::localText(QStringLiteral("This change was not saved: the company file is damaged.")),
                                  said.explanation);
        return;
    }
    // A file open for viewing only was announced as such: a save there is refused in those words.
    if ((shownCode & 0xff) == SQLITE_READONLY && Db::isReadOnly()) {
        // The caption the program always gives its database errors, then what happened.
        prompter().showMessageBox(
            QStringLiteral("Database Error: ") +
                Localization::localText(QStringLiteral("The company file is open for viewing only.")),
            Localization::localText(QStringLiteral("This change was not saved: the file, or the folder that holds it, is "
                                                   "read-only. Make the file and its folder writable (or copy the file to "
                                                   "a folder you may write in), then open it again.")));
        return;
    }
    const FileSafety::Explained said = FileSafety::explainDatabaseError(shownCode, shownMessage);
    prompter().showMessageBox(said.message + QStringLiteral("\n\n") + said.explanation);
}

// ---- debug computers ----------------------------------------------------------------------

bool QuillmarkApp::isDebugComputer()
{
    try {
        QStringList listed;
        for (const QString& a : debugComputerAddresses.split(QLatin1Char(','), Qt::SkipEmptyParts))
            listed.append(a.trimmed().toUpper());
        if (listed.isEmpty())
            return false;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            const QString mac = iface.hardwareAddress().toUpper();
            if (!mac.isEmpty() && mac != QStringLiteral("00:00:00:00:00:00") && listed.contains(mac))
                return true;
        }
    } catch (...) {
    }
    return false;
}
