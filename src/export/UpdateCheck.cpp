/*
 * Asks the update service for the newest version and decides what the user hears of it.
 * checkForUpdates builds the address and passes it to fetch, which reports later through a
 * callback; handleReply then has interpret turn the reply into an Answer and shows a message,
 * opens the update window or does nothing. Two flags are shared along the way: g_pending keeps a
 * second request from starting, and isManualUpdateCheck decides whether a failure or an up-to-date
 * reply is told. The addresses must be set before a check can send anything.
 */
#include "export/UpdateCheck.h"

#include "app/App.h"
#include "export/UpdateWindow.h"
#include "model/Localization.h"
#include "platform/Prompter.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <memory>

using Localization::localText;

bool Globals::isManualUpdateCheck = false;

namespace UpdateCheck {

// Set at start-up from the preferences file; none is built in.
QString ServiceURL;
QString ReleaseNotesURL;
QString DownloadURL;
QString WebSiteURL;
int TimeoutMs = 15000;

namespace {
// True from just before the check's request until its callback starts; fetches of release notes do
// not touch it.
bool g_pending = false;

void tell(const QString& message, const QString& explanation = QString())
{
    prompter().showMessageBox(localText(message), explanation, nullptr);
}

// Handles the answer to the check's request; the flag of a manual check is cleared on every
// outcome.
void handleReply(bool ok, const QString& body, const QString& error)
{
    App().addToMethodTrail(QStringLiteral("0000343"));
    // Copied and cleared before any message or window appears, so the next check starts as a
    // silent one.
    const bool manual = Globals::isManualUpdateCheck;
    Globals::isManualUpdateCheck = false;
    QString version;
    switch (interpret(ok, body, App().versionText, version)) {
    case Answer::UpToDate:
        if (manual)
            tell(QStringLiteral("Quillmark is up to date."));
        break;
    case Answer::Offer:
        UpdateWindow::offer(version);
        break;
    case Answer::Nothing:
        break;
    case Answer::Failed:
        if (manual)
            tell(QStringLiteral("The check for updates failed."),
                 ok ? localText(QStringLiteral("The update service gave no version.")) : error);
        break;
    }
}
} // namespace

QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Win");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#else
    return QStringLiteral("Linux");
#endif
}

QUrl requestUrl()
{
    if (ServiceURL.trimmed().isEmpty())
        return {};
    QUrl url(ServiceURL.trimmed());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("os"), platformName());
    query.addQueryItem(QStringLiteral("myvn"), App().versionText);
    // Replaces the whole query, so parameters already written in the ServiceURL setting are lost.
    url.setQuery(query);
    return url;
}

QUrl releaseNotesUrl()
{
    if (ReleaseNotesURL.trimmed().isEmpty())
        return {};
    QUrl url(ReleaseNotesURL.trimmed());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("myvn"), App().versionText);
    query.addQueryItem(QStringLiteral("viewstyle"), QStringLiteral("1"));
    url.setQuery(query);
    return url;
}

bool isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Compared as text, because QHostAddress reads numeric addresses and does not look names up.
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString offeredVersion(const QString& body)
{
    const auto start = body.indexOf(QLatin1String("<!--"));
    if (start < 0)
        return {};
    const auto end = body.indexOf(QLatin1String("-->"), start + 4);
    if (end < 0)
        return {};
    // For "<!-- 2.4.1 --><html>" start is 0 and end is 11, so 7 characters are taken from position
    // 4 and trimmed to "2.4.1".
    const QString version = body.mid(start + 4, end - start - 4).trimmed();
    // At most nine digits a part, the same number compareVersions reads, so no accepted part is
    // cut short there. A lone "2" or five parts such as "1.2.3.4.5" do not match.
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){1,3}$"));
    return form.match(version).hasMatch() ? version : QString();
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.')), pb = b.split(QLatin1Char('.'));
    // Gives the number at the start of part i: "3b2" counts as 3, and a part that is missing or
    // starts with a letter as 0. Stopping at nine digits keeps the conversion from overflowing.
    auto part = [](const QStringList& parts, int i) -> qint64 {
        if (i >= parts.size())
            return 0;
        const QString& p = parts[i];
        qsizetype n = 0;
        while (n < p.size() && n < 9 && p[n].isDigit())
            ++n;
        return p.left(n).toLongLong();
    };
    const int count = static_cast<int>(std::max(pa.size(), pb.size()));
    // The first differing part decides. "2.10" against "2.9" gives 1, since 10 > 9, where
    // comparing as text would say the opposite; "2.4" against "2.4.0" gives 0.
    for (int i = 0; i < count; ++i) {
        const qint64 x = part(pa, i), y = part(pb, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Answer interpret(bool ok, const QString& body, const QString& runningVersion, QString& version)
{
    // Emptied first, so that the caller finds a version in it only together with Offer.
    version.clear();
    if (!ok)
        return Answer::Failed;
    // Tested before the beta rule, so a beta build can still be told it is up to date.
    if (body.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return Answer::UpToDate;
    if (runningVersion.contains(QLatin1Char('b'), Qt::CaseInsensitive))
        return Answer::Nothing; // a beta build is never offered a release
    const QString offered = offeredVersion(body);
    if (offered.isEmpty())
        return Answer::Failed;
    // With 2.4.1 running, an offered 2.4.0 or 2.4.1 ends here and 2.5 goes on to be an offer.
    if (compareVersions(offered, runningVersion) <= 0)
        return Answer::Nothing;
    version = offered;
    return Answer::Offer;
}

QNetworkAccessManager* client()
{
    // The manager belongs to the application object and is deleted with it; the QPointer then
    // reads null instead of dangling.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

void fetch(const QUrl& url, QObject* context, std::function<void(bool, const QString&, const QString&)> done)
{
    if (!isAllowedUrl(url)) {
        const QString why = localText(QStringLiteral("The address is not a secure web address:")) + QLatin1Char(' ')
            + url.toDisplayString();
        // Queued so that done runs after fetch has returned, as it does for a network reply.
        // Callers can rely on that order. If context is destroyed first, the call is dropped.
        QMetaObject::invokeMethod(context, [done, why] { done(false, QString(), why); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(TimeoutMs);
    // Redirects are followed, except from HTTPS down to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = client()->get(request);
    // Shared by the two handlers below, which outlive this call. An abort reaches the finished
    // handler as an ordinary cancelled transfer; the flag lets it report the size instead.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
        // total is -1 when the server gives no length, so the bytes received are checked as well.
        if (received > MaxReplyBytes || total > MaxReplyBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    // Bound to the reply itself, so it is freed even when context is gone and done is not called.
    // The deletion is deferred, which leaves the body readable in the handler connected next.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, tooLarge, done] {
        if (*tooLarge) {
            done(false, QString(), localText(QStringLiteral("The reply is too large.")));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(false, QString(), reply->errorString());
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Other successful answers are refused too, for example a 204 without a body.
        if (status != 200) {
            done(false, QString(), localText(QStringLiteral("The server answered with status")) + QLatin1Char(' ')
                                       + QString::number(status) + QLatin1Char('.'));
            return;
        }
        // Reading one byte past the limit tells a body of exactly 65536 bytes, which is accepted,
        // from a longer one.
        const QByteArray body = reply->read(MaxReplyBytes + 1);
        if (body.size() > MaxReplyBytes) {
            done(false, QString(), localText(QStringLiteral("The reply is too large.")));
            return;
        }
        done(true, QString::fromUtf8(body), QString());
    });
}

bool isPending() { return g_pending; }

} // namespace UpdateCheck

void Globals::checkForUpdates()
{
    App().addToMethodTrail(QStringLiteral("0000608"));
    if (UpdateCheck::isPending())
        return; // the outstanding request answers, as a manual one when the flag is now set
    const QUrl url = UpdateCheck::requestUrl();
    if (url.isEmpty()) {
        // no service address: nothing is sent
        if (isManualUpdateCheck)
            UpdateCheck::tell(QStringLiteral("The check for updates failed."),
                              localText(QStringLiteral("No address of the update service is set: add it as "
                                                            "UpdateCheckAddress to the preferences file.")));
        // handleReply does not run on this path, so the flag is cleared here; otherwise the next
        // automatic check would count as manual.
        isManualUpdateCheck = false;
        return;
    }
    UpdateCheck::g_pending = true;
    // The client is the context because it lives as long as the application. With a window as
    // context, closing it would drop the callback and leave g_pending set, blocking later checks.
    UpdateCheck::fetch(url, UpdateCheck::client(), [](bool ok, const QString& body, const QString& error) {
        UpdateCheck::g_pending = false;
        UpdateCheck::handleReply(ok, body, error);
    });
}
