#include "bills/BillWindows.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "bills/BillWindow.h"
#include "bills/PayBillsWindow.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QPointer>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

void bringUp(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// While another program holds the file, whether the company uses AR/AP and which account
// holds the items cannot be read: the pay window opens saying the file is busy and is made
// ready (or told why not) once the file is free. True when it waits.
template <class Window>
bool waitForFreeFile(qint64 kind, void (*open)(qint64))
{
    if (BusyFile::fileIsFree())
        return false;
    Window* w = Window::instance();
    bringUp(w);
    const QPointer<Window> guard(w);
    BusyFile::readAgainWhenFree(w, "open", [guard, kind, open] {
        if (guard)
            open(kind);
    });
    return true;
}
} // namespace

namespace Globals {

void openBillWindow(qint64 kind)
{
    if (!BusyFile::fileIsFree()) {
        // Whether the company uses AR/AP and which account holds the items cannot be read
        // while another program holds the file. The window opens at once all the same and
        // takes the typing; it finds its account and fills its lists once the file is free.
        BillWindow* w = BillWindow::instance();
        w->prepareForKind(kind, 0);
        w->clearEntries();
        bringUp(w);
        w->findHoldingAccount(false);
        return;
    }
    if (!Bills::accountsPayableGate())
        return;
    const qint64 account = App().findOrCreateReceivablePayable(kind);
    if (account <= 0)
        return; // the failure was reported; no bill may be held in account 0
    BillWindow* w = BillWindow::instance();
    w->prepareForKind(kind, account);
    w->clearEntries();
    bringUp(w);
}

void openPayBillsWindow(qint64 kind)
{
    if (waitForFreeFile<PayBillsWindow>(kind, &openPayBillsWindow))
        return;
    if (!Bills::accountsPayableGate())
        return;
    if (App().findOrCreateReceivablePayable(kind) <= 0)
        return;
    PayBillsWindow* w = PayBillsWindow::instance();
    w->prepareForKind(kind);
    bringUp(w);
}

} // namespace Globals

namespace Bills {

void registerBillWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.newBillOrPayment = [](int kind) { Globals::openBillWindow(kind); };
    h.payBillsOrPayments = [](int kind) { Globals::openPayBillsWindow(kind); };
}

bool accountsPayableGate()
{
    if (usesAccountsPayable())
        return true;
    explainAccountsPayableOff();
    return false;
}

bool usesAccountsPayable()
{
    return Globals::readCompanySetting(QStringLiteral("UseAccountsPayable"), QStringLiteral("boolean"), 2).toBool();
}

void explainAccountsPayableOff()
{
    const QString ok = QStringLiteral("OK");
    const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
        L("This company has Accounts Receivable/Payable turned off!"),
        L("With AR/AP turned off, you simply enter Bills or Payments when they are actually paid. Press OK to edit "
          "your company's settings for AR/AP."),
        {ok, QStringLiteral("Cancel")}, 1, Prompter::Icon::Caution);
    if (answer == ok && AppCommands::hooks().showCompanySettings)
        AppCommands::hooks().showCompanySettings();
}

qint64 matchTypedRow(QComboBox* box)
{
    const QString text = box->currentText();
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        box->setCurrentIndex(found);
    } else {
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
    if (found < 0)
        return 0;
    const qint64 tag = box->itemData(found).toLongLong();
    return tag >= 1 ? tag : 0;
}

int askCreateAccount(const QString& name, QWidget* parent)
{
    const QString yes = L("Yes");
    const QString no = L("No");
    const QString answer = prompter().askButtons(Prompter::Kind::Confirm, L("There is no Account named \"") + name + L("\"."),
                                                 L("Would you like to set up this account now?"), {yes, no}, 1,
                                                 Prompter::Icon::Caution, parent);
    return answer == yes ? 1 : answer == no ? 0 : -1;
}

} // namespace Bills
