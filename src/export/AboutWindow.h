#pragma once
#include <QWidget>

class WebLinkView;
class LocalizedStaticText;
class QLabel;

// The about box: the program icon, the name, the version and build lines and the maker's
// name beside the link arrow to the web site. One shared instance, fixed size, not modal;
// Escape, Ctrl+W or the close box closes it.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static AboutWindow* instance();
    static AboutWindow* existing();

    QWidget* iconView() const;
    LocalizedStaticText* nameLabel() const;
    QLabel* makerLabel() const;
    QLabel* versionLabel() const;
    WebLinkView* webLink() const;
    QLabel* buildLabel() const;

    // The version line and the build line for a short version and build number.
    static QString versionLine(const QString& shortVersion);
    static QString buildLine(qint64 build);

    void onOpened();
    void onActivated();
    // Escape and Ctrl+W close the box (true); other keys are not used.
    bool handleKey(const QString& key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    explicit AboutWindow(QWidget* parent = nullptr);
    bool m_opened = false;
};
