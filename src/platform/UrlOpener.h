/*
 * Routes open() through the current opener's virtual openUrl, so an installed replacement gets the
 * request instead of the system.
 */
#pragma once
#include <QStringList>
#include <QUrl>

// Opens web pages and folders in the system's programs.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl& url);

    static bool open(const QUrl& url) { return instance().openUrl(url); }
    static UrlOpener& instance();
    static void install(UrlOpener* opener);
};

class RecordingUrlOpener : public UrlOpener {
public:
    // Reports success without opening anything.
    bool openUrl(const QUrl& url) override { opened.append(url.toString()); return true; }
    QStringList opened;
};
