/*
 * Shows a small non-modal notice while an answer is awaited; the Cancel button, Escape and the
 * close box all end in reject(), which closes the notice and then runs onCancel if one is set.
 */
#include "sync/WinBrackenwellWaiting.h"

#include "model/localizations.h"
#include "platform/AnchorLayout.h"

#include <QLabel>
#include <QPushButton>

using localizations::getlocalstring;

WinBrackenwellWaiting::WinBrackenwellWaiting(QWidget* asker) : QDialog(asker)
{
    setObjectName(QStringLiteral("WinBrackenwellWaiting"));
    setWindowTitle(getlocalstring(QStringLiteral("Brackenwell")));
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(320, 86);
    auto* layout = new AnchorLayout(this, QSize(320, 86));
    StaticText1 = new QLabel(getlocalstring(QStringLiteral("Waiting for Brackenwell to answer...")), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setWordWrap(true);
    layout->place(StaticText1, 20, 14, 280, 34, QStringLiteral("LT"));
    PushButtonCancel = new QPushButton(getlocalstring(QStringLiteral("Cancel")), this);
    PushButtonCancel->setObjectName(QStringLiteral("PushButtonCancel"));
    // Push buttons in a QDialog are auto-default, so without this Return would press Cancel.
    PushButtonCancel->setAutoDefault(false);
    layout->place(PushButtonCancel, 220, 56, 80, 22, QStringLiteral("LT"));
    connect(PushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void WinBrackenwellWaiting::reject()
{
    // Closing comes first; WA_DeleteOnClose defers the deletion to the event loop, so onCancel can
    // still be read afterwards.
    QDialog::reject();
    // a copy: the handler lets go of this notice
    if (const std::function<void()> cancel = onCancel)
        cancel();
}
