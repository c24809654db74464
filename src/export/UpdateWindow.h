#pragma once
#include "controls/LocalizedWindow.h"

#include <QTextBrowser>

class LocalizedCheckBox;
class LocalizedPushButton;
class QLabel;

// The release notes of the update notice: HTML shown without scripts or remote pictures;
// a web link (http or https) opens in the system browser, nothing else is followed.
class UpdateNotesBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit UpdateNotesBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// "Quillmark Update Available": presents a newer version with its release notes, the
// Download and Later buttons and the check-at-launch option. One shared instance; a further
// offer while it is open refills it. Nothing is ever downloaded or run by the program: the
// Download button opens the download page in the system browser.
class UpdateWindow : public LocalizedWindow {
    Q_OBJECT
public:
    static UpdateWindow* instance();
    static UpdateWindow* existing();
    // Shows the notice for `version` within the main window: the version line, the version
    // and the release notes (fetched for the running version).
    static void offer(const QString& version);

    QString offeredVersion;
    bool isLoadingPreference = false;
    bool isPreloaded = false;

    QLabel* versionLabel() const;
    QWidget* iconView() const;
    LocalizedPushButton* downloadButton() const;
    LocalizedPushButton* laterButton() const;
    LocalizedPushButton* ignoreButton() const;
    LocalizedCheckBox* checkAtLaunchCheckBox() const;
    UpdateNotesBrowser* notesBrowser() const;
    QLabel* headlineLabel() const;

    void onDownloadClicked();
    void onLaterClicked();
    void onIgnoreClicked();
    void onCheckAtLaunchClicked();
    void onActivated();
    // Fetches the release notes into notesBrowser (a failure shows one plain line).
    void loadReleaseNotes();

protected:
    void Open() override;
    bool event(QEvent* e) override;

private:
    explicit UpdateWindow(QWidget* parent = nullptr);
    quint64 m_notesRequest = 0;
};
