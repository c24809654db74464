/*
 * Shows a small fixed-size notice that leaves the asking window usable; the button, Esc and
 * closing the window all end in reject(), which hides the notice and then runs onCancel if one is
 * set.
 */
#include "sync/SyncWaitingDialog.h"

#include "model/Localization.h"
#include "platform/AnchorLayout.h"

#include <QLabel>
#include <QPushButton>

using Localization::localText;

SyncWaitingDialog::SyncWaitingDialog(QWidget* asker) : QDialog(asker)
{
    setObjectName(QStringLiteral("SyncWaitingDialog"));
    setWindowTitle(localText(QStringLiteral("Brackenwell")));
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(320, 86);
    auto* layout = new AnchorLayout(this, QSize(320, 86));
    messageLabel = new QLabel(localText(QStringLiteral("Waiting for Brackenwell to answer...")), this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setWordWrap(true);
    layout->place(messageLabel, 20, 14, 280, 34, QStringLiteral("LT"));
    cancelButton = new QPushButton(localText(QStringLiteral("Cancel")), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default, so without this Enter would give up the request.
    cancelButton->setAutoDefault(false);
    layout->place(cancelButton, 220, 56, 80, 22, QStringLiteral("LT"));
    // The call is virtual, so it reaches the override below.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SyncWaitingDialog::reject()
{
    // WA_DeleteOnClose deletes the dialog later, from the event loop, so onCancel can still be
    // read after this.
    QDialog::reject();
    // a copy: the handler lets go of this notice
    if (const std::function<void()> cancel = onCancel)
        cancel();
}
