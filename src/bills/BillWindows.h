#pragma once
#include <QPointer>
#include <QString>
#include <QtGlobal>

class QComboBox;
class QWidget;

namespace Globals {
// Opens the bill window for a new payable bill (6) or receivable payment (5).
void openBillWindow(qint64 kind);
// Opens the pay window for paying bills (6) or receiving payments (5).
void openPayBillsWindow(qint64 kind);
} // namespace Globals

namespace Bills {

// The shared instance of a window kept in `slot`: made (deleted when it closes) when none is
// open.
template <class Window>
Window* sharedWindow(QPointer<Window>& slot)
{
    if (!slot) {
        slot = new Window;
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    return slot;
}

// Sets the bill and payment commands (AppCommands::hooks()). Called once at start-up.
void registerBillWindows();

// True when the company uses Accounts Receivable/Payable. Otherwise explains that they are
// off and, on OK, opens the company settings; false.
bool accountsPayableGate();
// The two halves of the gate: whether the company uses AR/AP (read from the file), and the
// explanation with its offer of the company settings.
bool usesAccountsPayable();
void explainAccountsPayableOff();

// Selects the first row whose text equals the box's text (letter case ignored, nothing
// trimmed); when none does, clears the selection and keeps the text. Returns the selected
// row's tag when it is 1 or more, else 0.
qint64 matchTypedRow(QComboBox* box);

// Asks whether to set up the account named `name`: 1 for "Yes", 0 for "No", -1 when the
// dialog ended otherwise.
int askCreateAccount(const QString& name, QWidget* parent);

} // namespace Bills
