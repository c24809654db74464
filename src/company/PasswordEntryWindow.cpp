#include "company/PasswordEntryWindow.h"

#include "app/App.h"
#include "app/PasswordHash.h"
#include "model/Localization.h"
#include "platform/Beeper.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {
// The padlock drawn beside the prompt's text.
class LockCanvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = qMin(width(), height()) / 70.0;
        p.scale(s, s);
        QPen shackle(QColor(0x6b, 0x6f, 0x76), 6);
        p.setPen(shackle);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(22, 9, 26, 26), 0, 180 * 16);
        p.drawLine(QPointF(22, 22), QPointF(22, 32));
        p.drawLine(QPointF(48, 22), QPointF(48, 32));
        p.setPen(QPen(QColor(0x8a, 0x6a, 0x12), 2));
        p.setBrush(QColor(0xd9, 0xa5, 0x21));
        p.drawRoundedRect(QRectF(14, 31, 42, 33), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5a, 0x43, 0x0b));
        p.drawEllipse(QPointF(35, 44), 5, 5);
        p.drawRoundedRect(QRectF(33, 46, 4, 10), 1.5, 1.5);
    }
};
} // namespace

PasswordEntryWindow::PasswordEntryWindow(QWidget* parent)
    : LocalizedWindow(parent, LocalizedWindow::MovableModal)
{
    // no close box: only the buttons end the dialog
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setObjectName(QStringLiteral("PasswordEntryWindow"));
    setWindowTitle(QStringLiteral("Enter Password"));
    setModal(true);
    setFixedSize(495, 273);

    PushButton1 = new QPushButton(QStringLiteral("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(395, 233, 80, 20);
    PushButton1->setDefault(true);

    PushButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(303, 233, 80, 20);
    PushButton2->setAutoDefault(false);

    Label1 = new QLabel(QStringLiteral("This Quillmark file is password protected."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(145, 49, 295, 22);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    TextField1 = new QLineEdit(this);
    TextField1->setObjectName(QStringLiteral("TextField1"));
    TextField1->setGeometry(240, 137, 131, 22);
    TextField1->setEchoMode(QLineEdit::Password);

    Label2 = new QLabel(QStringLiteral("Enter Password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(27, 137, 201, 20);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Canvas1 = new LockCanvas(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(55, 25, 70, 70);
    Canvas1->setFocusPolicy(Qt::NoFocus);

    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, TextField1);

    connect(PushButton1, &QPushButton::clicked, this, &PasswordEntryWindow::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &PasswordEntryWindow::PushButton2_Action);
}

PasswordEntryWindow::~PasswordEntryWindow()
{
    if (QuillmarkApp::instance())
        App().ISLOCKED = false;
}

bool PasswordEntryWindow::DoModal(const QString& stored)
{
    matchThis = stored;
    MyReturn = false;
    exec();
    return MyReturn;
}

QString PasswordEntryWindow::enteredPassword() const { return MyReturn ? TextField1->text() : QString(); }

void PasswordEntryWindow::PushButton1_Action()
{
    if (!PasswordHash::verify(TextField1->text(), matchThis)) {
        Beeper::beep();
        prompter().msgBox(Localization::localText(QStringLiteral("You've entered an incorrect password.")),
                          QString(), this);
        Event_Activate();
        return;
    }
    MyReturn = true;
    m_mayClose = true;
    accept();
}

void PasswordEntryWindow::PushButton2_Action()
{
    MyReturn = false;
    m_mayClose = true;
    reject();
}

void PasswordEntryWindow::Event_Activate()
{
    TextField1->setFocus();
    TextField1->selectAll();
}

void PasswordEntryWindow::showEvent(QShowEvent* event)
{
    LocalizedWindow::showEvent(event);
    App().ISLOCKED = true;
    Event_Activate();
}

bool PasswordEntryWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return LocalizedWindow::event(e);
}

void PasswordEntryWindow::closeEvent(QCloseEvent* event)
{
    // Only OK with the right password or Cancel end the prompt.
    if (!m_mayClose)
        event->ignore();
    else
        LocalizedWindow::closeEvent(event);
}

void PasswordEntryWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    LocalizedWindow::keyPressEvent(event);
}

void PasswordEntryWindow::done(int result)
{
    if (!m_mayClose)
        return;
    App().ISLOCKED = false;
    LocalizedWindow::done(result);
}
