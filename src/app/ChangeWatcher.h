#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

// Follows commits that other programs make to the open file: a look at the file's size and
// time every interval (no file is opened, so SQLite's locks stay as they are); when they moved
// and no other program is in the middle of a write (no journal beside the file), SQLite's data
// version tells whether the change was another connection's. The main window's figures and
// every open register are then read again.
class ChangeWatcher : public QObject {
public:
    explicit ChangeWatcher(QObject* parent);
    // Looks at the file at `path` every FileSafety::changeLookIntervalMs from now on.
    void start(const QString& path);
    void stop() { m_timer.stop(); }

private:
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    void look();

    QTimer m_timer;
    QString m_path;
    Stamp m_stamp;
    quint64 m_seen = 0;
};
