#include "app/LockWaitNotice.h"

#include "app/App.h"
#include "model/Localization.h"
#include "platform/Db.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace LockWaitNotice {
namespace {

QPointer<QLabel> g_notice;

QLabel* notice()
{
    if (!g_notice) {
        // A window of its own that the window manager neither frames nor activates.
        g_notice = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        g_notice->setObjectName(QStringLiteral("lockWaitNotice"));
        g_notice->setAttribute(Qt::WA_ShowWithoutActivating);
        g_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        g_notice->setFocusPolicy(Qt::NoFocus);
        g_notice->setWordWrap(true);
        g_notice->setAlignment(Qt::AlignCenter);
        g_notice->setMargin(10);
        g_notice->setFrameShape(QFrame::Box);
        g_notice->setAutoFillBackground(true);
    }
    return g_notice;
}

// The window the user works in: the active one, else the one holding the focus (a question
// that has just closed leaves none active for a moment), else the main window.
QWidget* frontWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* focus = QApplication::focusWidget())
        return focus->window();
    QWidget* main = App().existingMainWindow();
    return main && main->isVisible() ? main : nullptr;
}

// Over the top of the front window, centred; on the screen's top when there is none.
void place(QLabel* label)
{
    QWidget* front = frontWindow();
    QScreen* screen = front ? front->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int width = std::min(420, area.width());
    label->setFixedWidth(width);
    label->setFixedHeight(label->heightForWidth(width));
    const QRect over = front ? front->frameGeometry() : area;
    QRect r(QPoint(over.center().x() - width / 2, over.top() + 40), label->size());
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - width + 1)));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1)));
    label->move(r.topLeft());
}

void showWaiting(bool waiting)
{
    if (!waiting) {
        if (g_notice)
            g_notice->hide();
        return;
    }
    QLabel* label = notice();
    label->setText(Localization::localText(
        QStringLiteral("The company file is in use by another program. Quillmark is waiting for it to be free "
                       "to save your change.")));
    place(label);
    label->show();
    label->raise();
    label->repaint(); // at once: the wait's loop paints, but the first try has just failed
}

} // namespace

void install() { Db::setLockWaitNotice(showWaiting); }

void remove()
{
    Db::setLockWaitNotice({});
    delete g_notice;
}

QWidget* shown() { return g_notice && g_notice->isVisible() ? g_notice.data() : nullptr; }

} // namespace LockWaitNotice
