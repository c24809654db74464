/*
 * Builds a fixed-size modal dialog that asks for a password and reports whether the typed text
 * matched a stored value. askForPassword() keeps that value and blocks in exec(), while OK checks
 * the field and either closes the dialog or leaves it open for another try. accept() and reject()
 * both end in done(), which settles isAccepted and releases App().isLocked. showEvent() takes that
 * lock, so it spans the time the prompt is shown.
 */
#include "company/PasswordEntryWindow.h"

#include "app/App.h"
#include "app/PasswordHash.h"
#include "model/Localization.h"
#include "platform/Beeper.h"
#include "platform/Prompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {
// The padlock drawn beside the prompt's text.
class LockIconView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture is laid out on a 70 by 70 square, and the shorter side sets the scale so the
        // padlock keeps its proportions. At 70 by 70 the factor is 1; at 140 by 105 it is 1.5.
        const qreal s = qMin(width(), height()) / 70.0;
        p.scale(s, s);
        QPen shackle(QColor(0x6b, 0x6f, 0x76), 6);
        p.setPen(shackle);
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock, so 180 * 16 =
        // 2880 is the upper half circle. It ends at y = 22, where the two straight lines take over
        // down to 32. The body starts at 31 and is painted later, so it covers their ends.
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
    // The close box, like Escape, is Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("PasswordEntryWindow"));
    setWindowTitle(QStringLiteral("Enter Password"));
    setModal(true);
    setFixedSize(495, 273);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(395, 233, 80, 20);
    okButton->setDefault(true);

    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(303, 233, 80, 20);
    // Without this, Cancel would become the default button whenever it has the focus, and Return
    // would press it instead of OK.
    cancelButton->setAutoDefault(false);

    messageLabel = new QLabel(QStringLiteral("This Quillmark file is password protected."), this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setGeometry(145, 49, 295, 22);
    QFont bold = messageLabel->font();
    bold.setBold(true);
    messageLabel->setFont(bold);

    passwordField = new QLineEdit(this);
    passwordField->setObjectName(QStringLiteral("passwordField"));
    passwordField->setGeometry(240, 137, 131, 22);
    passwordField->setEchoMode(QLineEdit::Password);

    passwordLabel = new QLabel(QStringLiteral("Enter Password:"), this);
    passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    passwordLabel->setGeometry(27, 137, 201, 20);
    passwordLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lockCanvas = new LockIconView(this);
    lockCanvas->setObjectName(QStringLiteral("lockCanvas"));
    lockCanvas->setGeometry(55, 25, 70, 70);
    lockCanvas->setFocusPolicy(Qt::NoFocus);

    // Tab as the prompt reads: the field, then the buttons from left to right.
    setTabOrder(passwordField, cancelButton);
    setTabOrder(cancelButton, okButton);

    connect(okButton, &QPushButton::clicked, this, &PasswordEntryWindow::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &PasswordEntryWindow::onCancelClicked);
}

PasswordEntryWindow::~PasswordEntryWindow()
{
    // Covers a window destroyed without passing through done(). The instance is tested first
    // because the window may outlive the application object.
    if (QuillmarkApp::instance())
        App().isLocked = false;
}

bool PasswordEntryWindow::askForPassword(const QString& stored)
{
    storedPassword = stored;
    isAccepted = false;
    // exec() runs its own event loop and returns once the dialog is finished, so the answer is
    // read from isAccepted afterwards.
    exec();
    return isAccepted;
}

// Text that was typed but never verified is withheld: the result is empty unless OK accepted it.
QString PasswordEntryWindow::enteredPassword() const { return isAccepted ? passwordField->text() : QString(); }

void PasswordEntryWindow::onOkClicked()
{
    if (!PasswordHash::verify(passwordField->text(), storedPassword)) {
        Beeper::beep();
        prompter().showMessageBox(Localization::localText(QStringLiteral("You've entered an incorrect password.")),
                          QString(), this);
        // The dialog stays open, with the rejected text selected, so the next typing replaces it.
        onActivated();
        return;
    }
    // done() leaves this flag alone for Accepted and clears it for other results.
    isAccepted = true;
    accept();
}

void PasswordEntryWindow::onCancelClicked()
{
    isAccepted = false;
    reject();
}

void PasswordEntryWindow::onActivated()
{
    passwordField->setFocus();
    passwordField->selectAll();
}

void PasswordEntryWindow::showEvent(QShowEvent* event)
{
    LocalizedWindow::showEvent(event);
    App().isLocked = true;
    onActivated();
}

bool PasswordEntryWindow::event(QEvent* e)
{
    // Activation also happens on coming back from another window or from the message box, so the
    // field is ready for typing again. The event still goes on to the base class.
    if (e->type() == QEvent::WindowActivate)
        onActivated();
    return LocalizedWindow::event(e);
}

bool PasswordEntryWindow::keyDown(const QString& key) { return closeOnEscape(key); }

void PasswordEntryWindow::done(int result)
{
    // Only OK with a password that verifies accepts; every other way out (Cancel, Escape, the
    // close box) gives up the opening.
    if (result != Accepted)
        isAccepted = false;
    // Released before the base class finishes the dialog, so the code that runs after exec() finds
    // the application unlocked.
    App().isLocked = false;
    LocalizedWindow::done(result);
}
