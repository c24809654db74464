/*
 * Presents a newer version in a single shared window and fills it with release notes from the
 * network. offer shows the window, writes the version and calls loadReleaseNotes, whose answer
 * arrives later and is matched to the latest request by a counter. The constructor names each
 * control, and the accessors find them again by those names. The check-at-launch box mirrors a
 * preference: it is read on activation and saved when the user toggles it, with
 * isLoadingPreference keeping the first from triggering the second.
 */
#include "export/UpdateWindow.h"

#include "app/App.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedPushButton.h"
#include "export/UpdateCheck.h"
#include "mainwindow/InterfacePictures.h"
#include "mainwindow/MainWindow.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/UrlOpener.h"
#include "prefs/Preferences.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

using Localization::localText;

namespace {
// Turns null when the closed window is deleted, so instance() then builds a new one.
QPointer<UpdateWindow> g_instance;

// The icon, scaled from its 128 x 128 source into the whole canvas.
class UpdateIconView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(rect(), InterfacePictures::picture(QStringLiteral("icon_128x128")));
    }
};
} // namespace

UpdateNotesBrowser::UpdateNotesBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // With both off the browser does not navigate by itself but still emits anchorClicked, and the
    // handler below decides. Links with other schemes, such as file or mailto, do nothing.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            UrlOpener::open(url);
    });
}

QVariant UpdateNotesBrowser::loadResource(int, const QUrl&)
{
    return {}; // no pictures, style sheets or pages are fetched for the notes
}

UpdateWindow* UpdateWindow::instance()
{
    // The main window becomes the parent, and so also deletes this window if it goes first.
    if (!g_instance)
        g_instance = new UpdateWindow(MainWindow::existing());
    return g_instance;
}

UpdateWindow* UpdateWindow::existing() { return g_instance; }

void UpdateWindow::offer(const QString& version)
{
    UpdateWindow* w = instance();
    w->show();
    w->raise();
    w->activateWindow();
    // Runs for a window that was already open too, so a second offer replaces the first one's
    // version and notes.
    w->versionLabel()->setText(localText(QStringLiteral("Quillmark")) + QLatin1Char(' ') + version);
    w->offeredVersion = version;
    w->loadReleaseNotes();
}

UpdateWindow::UpdateWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    // Each close destroys the window; pointers to it or its controls must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quillmark Update Available"));
    setWindowFlags((Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) & ~Qt::WindowMaximizeButtonHint
                   & ~Qt::WindowMinimizeButtonHint);
    resize(646, 470);
    setMinimumSize(500, 400);
    setMaximumSize(32000, 32000);
    // The placements below are written for a window of 646 x 470. Download, for example, ends at
    // 505 + 119 = 624, the same right edge as the notes at 20 + 604.
    auto* layout = new AnchorLayout(this, QSize(646, 470));
    QFont font10 = font();
    font10.setPointSize(10);

    // The text is a placeholder until offer writes the program name and version.
    auto* version = new QLabel(QStringLiteral("a"), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setTextFormat(Qt::PlainText);
    version->setWordWrap(true);
    version->setFont(font10);
    layout->place(version, 99, 35, 525, 18, QStringLiteral("LTR"));

    auto* icon = new UpdateIconView(this);
    icon->setObjectName(QStringLiteral("iconView"));
    icon->setFocusPolicy(Qt::NoFocus);
    layout->place(icon, 20, 14, 64, 64, QStringLiteral("LT"));

    auto* download = new LocalizedPushButton(QStringLiteral("Download"), this);
    download->setObjectName(QStringLiteral("downloadButton"));
    download->setFont(font10);
    // Return presses this button.
    download->setDefault(true);
    layout->place(download, 505, 438, 119, 18, QStringLiteral("RB"));
    connect(download, &QPushButton::clicked, this, [this] { onDownloadClicked(); });

    auto* later = new LocalizedPushButton(QStringLiteral("Later"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    later->setFont(font10);
    layout->place(later, 424, 438, 69, 18, QStringLiteral("RB"));
    connect(later, &QPushButton::clicked, this, [this] { onLaterClicked(); });

    // Never shown: the offered version is not remembered as declined.
    auto* ignore = new LocalizedPushButton(QStringLiteral("Ignore This Update"), this);
    ignore->setObjectName(QStringLiteral("ignoreButton"));
    ignore->setFont(font10);
    ignore->hide();
    layout->place(ignore, 935, 294, 141, 18, QStringLiteral("LB"));
    connect(ignore, &QPushButton::clicked, this, [this] { onIgnoreClicked(); });

    auto* check = new LocalizedCheckBox(QStringLiteral("Check For Updates on Launch"), this);
    check->setObjectName(QStringLiteral("checkAtLaunchCheckBox"));
    check->setFont(font10);
    // wider where this system's font needs it, so the caption is never cut
    layout->place(check, 20, 436, std::max(193, check->sizeHint().width()), 20, QStringLiteral("LB"));
    // toggled fires for setChecked in code as well as for a click, which is why the handler looks
    // at isLoadingPreference.
    connect(check, &QCheckBox::toggled, this, [this] { onCheckAtLaunchClicked(); });

    auto* notes = new UpdateNotesBrowser(this);
    notes->setObjectName(QStringLiteral("notesBrowser"));
    layout->place(notes, 20, 90, 604, 334, QStringLiteral("LTRB"));

    auto* headline = new QLabel(QStringLiteral("A new version of Quillmark is available!"), this);
    headline->setObjectName(QStringLiteral("headlineLabel"));
    headline->setTextFormat(Qt::PlainText);
    headline->setWordWrap(true);
    QFont bold12 = font();
    bold12.setPointSize(12);
    bold12.setBold(true);
    headline->setFont(bold12);
    layout->place(headline, 99, 16, 525, 18, QStringLiteral("LTR"));

    // Set explicitly because the controls are created in another order than the one Tab should
    // follow: notes, Download, Later, check box.
    setTabOrder(notes, download);
    setTabOrder(download, later);
    setTabOrder(later, check);
}

// These lookups depend on the object names given in the constructor: renaming a control there
// without changing its accessor makes the accessor return null.
QLabel* UpdateWindow::versionLabel() const { return findChild<QLabel*>(QStringLiteral("versionLabel")); }
// UpdateIconView has no Q_OBJECT of its own, so it is looked up as a plain QWidget.
QWidget* UpdateWindow::iconView() const { return findChild<QWidget*>(QStringLiteral("iconView")); }
LocalizedPushButton* UpdateWindow::downloadButton() const { return findChild<LocalizedPushButton*>(QStringLiteral("downloadButton")); }
LocalizedPushButton* UpdateWindow::laterButton() const { return findChild<LocalizedPushButton*>(QStringLiteral("laterButton")); }
LocalizedPushButton* UpdateWindow::ignoreButton() const { return findChild<LocalizedPushButton*>(QStringLiteral("ignoreButton")); }
LocalizedCheckBox* UpdateWindow::checkAtLaunchCheckBox() const { return findChild<LocalizedCheckBox*>(QStringLiteral("checkAtLaunchCheckBox")); }
UpdateNotesBrowser* UpdateWindow::notesBrowser() const { return findChild<UpdateNotesBrowser*>(QStringLiteral("notesBrowser")); }
QLabel* UpdateWindow::headlineLabel() const { return findChild<QLabel*>(QStringLiteral("headlineLabel")); }

void UpdateWindow::Open() { centerOnScreen(); }

bool UpdateWindow::event(QEvent* e)
{
    // Reading the preference on each activation picks up a change made elsewhere while this window
    // was in the background.
    if (e->type() == QEvent::WindowActivate)
        onActivated();
    return LocalizedWindow::event(e);
}

void UpdateWindow::onActivated()
{
    if (isPreloaded)
        return;
    // setChecked emits toggled before it returns, so the flag has to surround the call; without
    // it, loading would be handled as a user's click.
    isLoadingPreference = true;
    checkAtLaunchCheckBox()->setChecked(Preferences::checkForUpdatesAutomatically);
    isLoadingPreference = false;
}

void UpdateWindow::onCheckAtLaunchClicked()
{
    if (isLoadingPreference)
        return;
    const bool value = checkAtLaunchCheckBox()->isChecked();
    // Nothing changed, so the preferences are not written again.
    if (value == Preferences::checkForUpdatesAutomatically)
        return;
    Preferences::checkForUpdatesAutomatically = value;
    Preferences::savePreferences();
}

void UpdateWindow::onDownloadClicked()
{
    App().addToMethodTrail(QStringLiteral("0001528"));
    const QUrl url(UpdateCheck::DownloadURL.trimmed());
    if (!UpdateCheck::DownloadURL.trimmed().isEmpty() && url.isValid())
        UrlOpener::open(url);
    // The window closes even when no usable download address is set and nothing was opened.
    close();
}

void UpdateWindow::onLaterClicked() { close(); }

void UpdateWindow::onIgnoreClicked()
{
    App().addToMethodTrail(QStringLiteral("0001529"));
    close();
}

void UpdateWindow::loadReleaseNotes()
{
    // Numbers this request. If a second offer comes while request 1 is still out, the counter
    // moves to 2 and the late answer to 1 is discarded below. It is raised before the
    // empty-address exit, so an older answer cannot overwrite that message either.
    const quint64 request = ++m_notesRequest;
    UpdateNotesBrowser* notes = notesBrowser();
    // Cleared at once so that the notes of an earlier offer do not stand under the new version
    // while the fetch runs.
    notes->clear();
    const QUrl url = UpdateCheck::releaseNotesUrl();
    const QString failed = localText(QStringLiteral("The release notes could not be loaded."));
    if (url.isEmpty()) {
        notes->setPlainText(failed);
        return;
    }
    // With this window as the context, Qt drops the callback once the window has been destroyed,
    // so the captured pointer is not used after that.
    UpdateCheck::fetch(url, this, [this, request, failed](bool ok, const QString& body, const QString&) {
        if (request != m_notesRequest)
            return; // a later offer asked for its own notes
        // The reason for a failure is not shown, whether it was a refused address, a time-out or
        // too large a reply.
        if (ok)
            notesBrowser()->setHtml(body);
        else
            notesBrowser()->setPlainText(failed);
    });
}
