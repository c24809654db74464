#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The check for a newer version: one GET of the update service with the running version,
// answered by "none" or by a page whose first HTML comment holds the newest version; a
// newer version opens the update notice (UpdateWindow) with its release notes.
namespace Globals {
// Set by the menu command before it calls checkForUpdates, cleared once the answer (or the
// failure) has been handled: the outcome is then told to the user.
extern bool isManualUpdateCheck;
// Sends the request and returns at once. While a request is outstanding nothing more is
// sent: that request answers (as a manual one when isManualUpdateCheck was set meanwhile).
void checkForUpdates();
} // namespace Globals

namespace UpdateCheck {

// The addresses, settings of the program. An empty one sends nothing (the tests' default).
extern QString ServiceURL;       // the update script; queried with "os" and "myvn"
extern QString ReleaseNotesURL;  // queried with "myvn" and "viewstyle=1"
extern QString DownloadURL;      // opened by the notice's Download button
extern QString WebSiteURL;       // opened by the about box's link arrow

// The limits of every request of the check: transfer time-out and the reply's largest size.
extern int TimeoutMs;
constexpr qint64 MaxReplyBytes = 64 * 1024;

// This platform's name as the service knows it ("Linux", "Win", "Mac").
QString platformName();
// The request's address: ServiceURL with "os" and then "myvn".
QUrl requestUrl();
// The release-notes address for the running version.
QUrl releaseNotesUrl();
// Whether `url` may be fetched: HTTPS, or plain HTTP to this machine's loopback address.
bool isAllowedUrl(const QUrl& url);

// The version a reply offers: the text between the first "<!--" and the first "-->" after
// it, trimmed, when it is two to four dot-separated numbers; empty otherwise.
QString offeredVersion(const QString& body);
// -1, 0 or 1 as `a` is numerically older than, equal to or newer than `b` (missing parts
// count as 0; a part's leading digits count).
int compareVersions(const QString& a, const QString& b);

// What a reply means for the user.
enum class Answer { UpToDate, Offer, Nothing, Failed };
// Works out the answer to a reply (`ok`: an HTTP 200 reply without a transport error).
// `version` receives the newer version of an Offer.
Answer interpret(bool ok, const QString& body, const QString& runningVersion, QString& version);

// Fetches `url` with the check's limits and hands the body (or the failure) to `done`.
// Shared by the check and the notice's release notes.
void fetch(const QUrl& url, QObject* context, std::function<void(bool ok, const QString& body, const QString& error)> done);
// True while the check's own request is outstanding.
bool isPending();
// The network client of the check (created on first use).
QNetworkAccessManager* client();

} // namespace UpdateCheck
