/*
 * Builds and runs a small fixed-size about box that exists at most once at a time. The window is
 * made on first request, deletes itself when closed, and is made afresh on the next request, so no
 * state outlives a closing. Its constructor lays out named child widgets, which the accessors
 * later find again by those names. Showing it the first time centres it, and each activation
 * rewrites the version and build texts and decides whether the link is visible. Key presses are
 * reduced to a text plus modifiers before handleKey decides whether to close.
 */
#include "export/AboutWindow.h"

#include "app/App.h"
#include "controls/LocalizedKeys.h"
#include "controls/LocalizedStaticText.h"
#include "controls/LocalizedWindow.h"
#include "export/WebLinkView.h"
#include "export/UpdateCheck.h"
#include "mainwindow/InterfacePictures.h"
#include "model/Globals.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {
// A QPointer turns null by itself when the window is destroyed; a plain pointer would dangle after
// the first close, because the window is deleted on closing.
QPointer<AboutWindow> g_instance;

// The program icon, in its double-size form on a scaled display.
class AboutIconView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this); // the window's background shows through around the icon
        if (Globals::scalingFactor() > 1) {
            g.setRenderHint(QPainter::SmoothPixmapTransform);
            // The target rectangle is in logical units, so the larger picture fills the same 128
            // by 128 area instead of spreading beyond the widget.
            g.drawImage(QRect(0, 0, 128, 128), InterfacePictures::picture(QStringLiteral("icon_128x128@2x")));
        } else {
            g.drawImage(QPoint(0, 0), InterfacePictures::picture(QStringLiteral("icon_128x128")));
        }
    }
};

// Makes a label owned by its parent and leaves the geometry to the caller. Font and palette are
// copied, changed and set back, so whatever isn't changed here keeps the label's own defaults.
QLabel* label(QWidget* parent, const char* name, const QString& text, int pointSize, bool bold, const QColor& colour,
              Qt::Alignment align)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}
} // namespace

AboutWindow* AboutWindow::instance()
{
    if (!g_instance)
        g_instance = new AboutWindow;
    return g_instance;
}

AboutWindow* AboutWindow::existing() { return g_instance; }

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(350, 316);

    auto* icon = new AboutIconView(this);
    icon->setObjectName(QStringLiteral("iconView"));
    icon->setFocusPolicy(Qt::NoFocus);
    // Centred across the window: (350 - 128) / 2 = 111.
    icon->setGeometry(111, 14, 128, 128);

    auto* name = new LocalizedStaticText(QStringLiteral("Quillmark"), this);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont nameFont = name->font();
    nameFont.setPointSize(16);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setGeometry(59, 147, 233, 20);

    QLabel* maker = label(this, "makerLabel", QStringLiteral("Brimsel Software"), 12, true, Qt::black,
                          Qt::AlignLeft | Qt::AlignVCenter);
    // wider where this system's font needs it, so the name is never cut
    maker->setGeometry(126, 235, std::max(115, maker->sizeHint().width()), 20);
    label(this, "versionLabel", QStringLiteral("version 2.0"), 11, true, QColor(0x5E, 0x5E, 0x5E),
          Qt::AlignHCenter | Qt::AlignVCenter)
        ->setGeometry(59, 165, 233, 19);

    auto* arrow = new WebLinkView(this);
    arrow->setObjectName(QStringLiteral("webLink"));
    arrow->setGeometry(105, 236, 16, 16);
    // The address is read when the click is released, not when the window is built. The captured
    // pointer can't outlive the arrow, which holds this callback itself.
    arrow->onReleased = [arrow](int, int) { arrow->openAddress(UpdateCheck::WebSiteURL); };

    QLabel* build = label(this, "buildLabel",
                          QStringLiteral("Network Compatibility Code: 329\r\nDatabase Version Code: 329"), 10, false,
                          QColor(0x7C, 0x7C, 0x7C), Qt::AlignHCenter | Qt::AlignTop);
    build->setWordWrap(true);
    build->setGeometry(54, 189, 238, 38);
}

// These lookups depend on the object names set in the constructor. Renaming one there without
// changing it here yields null, which onActivated would dereference.
QWidget* AboutWindow::iconView() const { return findChild<QWidget*>(QStringLiteral("iconView")); }
LocalizedStaticText* AboutWindow::nameLabel() const { return findChild<LocalizedStaticText*>(QStringLiteral("nameLabel")); }
QLabel* AboutWindow::makerLabel() const { return findChild<QLabel*>(QStringLiteral("makerLabel")); }
QLabel* AboutWindow::versionLabel() const { return findChild<QLabel*>(QStringLiteral("versionLabel")); }
WebLinkView* AboutWindow::webLink() const { return findChild<WebLinkView*>(QStringLiteral("webLink")); }
QLabel* AboutWindow::buildLabel() const { return findChild<QLabel*>(QStringLiteral("buildLabel")); }

QString AboutWindow::versionLine(const QString& shortVersion)
{
    // "2.1nb3" comes back unchanged, while "2.1" becomes "version 2.1 (64-bit)".
    if (shortVersion.contains(QLatin1String("nb"), Qt::CaseInsensitive))
        return shortVersion;
    return QStringLiteral("version ") + shortVersion + QStringLiteral(" (64-bit)");
}

QString AboutWindow::buildLine(qint64 build)
{
    // The leading line break leaves the first row of the top-aligned label empty, so the build
    // number stands on the second.
    return QStringLiteral("\nBuild ") + QString::number(build) + QStringLiteral(" (64-bit)");
}

bool AboutWindow::event(QEvent* e)
{
    // Show events can come again, for instance after minimizing; the flag keeps a window the user
    // has moved from jumping back to the centre.
    if (e->type() == QEvent::Show && !m_opened) {
        m_opened = true;
        onOpened();
    } else if (e->type() == QEvent::WindowActivate) {
        onActivated();
    }
    return QWidget::event(e);
}

void AboutWindow::onOpened()
{
    App().addToMethodTrail(QStringLiteral("0001542"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(LocalizedWindow::centredPosition(screen->geometry().size(), size()));
}

void AboutWindow::onActivated()
{
    App().addToMethodTrail(QStringLiteral("0001540"));
    // Replaces the texts given in the constructor, and picks up the application's current values
    // each time.
    versionLabel()->setText(versionLine(App().versionText));
    buildLabel()->setText(buildLine(App().buildNumber));
    // Without a web site address set there is nowhere to go: no link.
    webLink()->setVisible(!UpdateCheck::WebSiteURL.trimmed().isEmpty());
}

bool AboutWindow::handleKey(const QString& key, Qt::KeyboardModifiers modifiers)
{
    App().addToMethodTrail(QStringLiteral("0001541"));
    const bool escape = key == QString(QChar(27));
    // Only Ctrl is tested and case is ignored, so Ctrl+Shift+W closes the box too.
    if (escape || (key.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0 && modifiers.testFlag(Qt::ControlModifier))) {
        close();
        return true;
    }
    return false;
}

void AboutWindow::keyPressEvent(QKeyEvent* e)
{
    // With Ctrl held, the text of a W key press is usually a control character, so the key code is
    // checked first.
    const QString key = e->key() == Qt::Key_W ? QStringLiteral("w") : localizedKeyText(e);
    if (handleKey(key, e->modifiers() | QGuiApplication::queryKeyboardModifiers())) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
