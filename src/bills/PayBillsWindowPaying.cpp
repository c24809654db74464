// Paying in the pay window: OK gathers the checked rows, asks about uneven amounts and start
// dates, and pays them in one group of writes on a worker; Cancel and closing ask before
// checked rows are dropped.
#include "bills/PayBillsWindow.h"

#include "bills/PayBillsWindowHelpers.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPushButton.h"
#include "model/ConfirmStartDate.h"
#include "model/FiscalYearSplit.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

using namespace PayBillsWindowHelpers;

namespace {
constexpr int kGatherRows = 200;               // rows looked at between two clock reads on OK
constexpr int kBroadcastLimit = 200;            // more rows: the final full reload serves instead
} // namespace


// ---- paying ---------------------------------------------------------------------------------

void PayBillsWindow::onOkClicked()
{
    if (m_paying)
        return;
    if (m_loading) {
        m_okPending = true; // the whole list first
        return;
    }
    save();
}

void PayBillsWindow::onCancelClicked()
{
    if (m_paying)
        return;
    if (settleUnsavedWork())
        closeByCommand();
}

bool PayBillsWindow::settleUnsavedWork()
{
    if (m_paying || m_leaveAnswered)
        return true;
    // Checked rows or edited cells are the user's work: closing drops them, so it asks first.
    const bool chosen = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                    [](const Row& r) { return r.checked || r.amountEdited || r.dateEdited; });
    if (!chosen)
        return true;
    raise();
    activateWindow();
    const bool receiving = itemKind == 5;
    const QString close = L("Close");
    const QString pressed = prompter().askButtons(
        Prompter::Kind::Warn,
        L(receiving ? "Close the window without receiving the payments?" : "Close the window without paying the bills?"),
        L(receiving ? "The payments you checked are not received." : "The bills you checked are not paid."),
        {L("Cancel"), close}, 0, Prompter::Icon::Caution, this);
    m_leaveAnswered = pressed == close;
    return m_leaveAnswered;
}

void PayBillsWindow::closeByCommand()
{
    m_closingByCommand = true;
    close();
    m_closingByCommand = false;
}

bool PayBillsWindow::save()
{
    if (itemList->listCount() == 0) {
        closeByCommand();
        return true;
    }
    if (!checkAccount())
        return false;
    m_gathering = PayGathering{};
    m_gathering.active = true;
    m_gathering.paymentAccount = accountCombo->itemData(accountCombo->currentIndex()).toLongLong();
    m_gathering.method = methodCombo->currentText();
    // room for every checked row at once: growing by copies would hold the window up
    const auto checked = std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return r.checked; });
    m_gathering.items.reserve(checked);
    m_gathering.rows.reserve(checked);
    // Marks, cells and choices stay as they are while the checked rows are gathered.
    setBusy(true);
    return gatherAndPay();
}

bool PayBillsWindow::gatherPayItems()
{
    // Tens of thousands of checked rows are gathered a timed part at a time, so the window
    // keeps painting while OK takes them; a short list is gathered at once.
    QElapsedTimer budget;
    budget.start();
    PayGathering& g = m_gathering;
    const int count = itemList->listCount();
    while (g.next < count) {
        const int end = std::min(count, g.next + kGatherRows);
        for (; g.next < end; ++g.next) {
            const int index = rowIndexOf(itemList->Row(g.next));
            if (index < 0 || !m_rows.at(index).checked)
                continue;
            const Row& r = m_rows.at(index);
            OpenItems::PayItem p;
            p.id = r.item->id;
            p.listedOther = r.item->otherAccount;
            if (r.amountEdited)
                p.amount = r.amount;
            if (r.dateEdited) {
                p.date = r.editedDate;
                p.fiscalYear = FiscalYearSplit::fiscalYearForDate(r.editedDate);
            }
            p.checkNumber = r.checkNumber;
            p.memo = r.memo;
            g.items.append(std::move(p));
            g.rows.append(index);
            if (r.amountEdited
                && std::fabs(ValueText::roundHalfAway(r.amount, 2))
                       != std::fabs(ValueText::roundHalfAway(r.item->shownAmount, 2)))
                g.unevenRows.append(index);
            // rows of one day (and, with an edited date, one other account) are asked about as one
            const QDate day = r.dateEdited ? r.editedDate.date() : r.item->day;
            const qint64 other = r.dateEdited ? r.item->otherAccount : 0;
            const std::pair<qint64, qint64> key{day.toJulianDay(), other};
            const auto dated = g.datedIndex.constFind(key);
            if (dated != g.datedIndex.cend()) {
                ++g.datedRows[*dated].count;
            } else {
                g.datedIndex.insert(key, int(g.datedRows.size()));
                g.datedRows.append({day, g.paymentAccount, other});
            }
        }
        if (budget.elapsed() >= BackgroundJobCore::SliceMs)
            break;
    }
    return g.next >= count;
}

bool PayBillsWindow::gatherAndPay()
{
    if (!gatherPayItems()) {
        BackgroundJobCore::afterWaitingEvents(this, [this] {
            if (m_gathering.active)
                gatherAndPay();
        });
        return true;
    }
    PayGathering g = std::move(m_gathering);
    m_gathering = PayGathering{};
    // Nothing paid: the window answers again and says so to whoever waits on the payment.
    const auto givenUp = [this] {
        setBusy(false);
        emit payFinished(false);
    };
    if (g.items.isEmpty()) {
        givenUp();
        closeByCommand();
        return true;
    }
    // Paying more or less than an item's open amount is asked first, naming both figures: a
    // smaller payment settles the item, and what remains is no longer open.
    for (int index : std::as_const(g.unevenRows)) {
        const Row& r = m_rows.at(index);
        const double open = ValueText::roundHalfAway(r.item->shownAmount, 2);
        const double paid = ValueText::roundHalfAway(r.amount, 2);
        const QString go = L(itemKind == 5 ? "Receive" : "Pay");
        const bool larger = std::fabs(paid) > std::fabs(open);
        const QString explanation =
            larger ? L("Do you want to record the larger amount?")
                   : L("The item will be recorded as settled by ") + moneyText(r.amount) + L(", and the remaining ")
                         + moneyText(std::copysign(std::fabs(open) - std::fabs(paid), open))
                         + L(" will no longer be open. Do you want to record the smaller amount?");
        const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
            L("The amount of ") + moneyText(r.amount) + L(larger ? " is larger than the open amount of "
                                                                  : " is smaller than the open amount of ")
                + moneyText(open) + QStringLiteral("."),
            explanation, {go, L("Cancel")}, 1, Prompter::Icon::Caution, this);
        if (answer != go) {
            givenUp();
            return false;
        }
    }
    // A payment dated before the paying account's start date would not count in its balance;
    // a start date moved for it is stored with the payments, so a payment not stored moves
    // nothing.
    QHash<qint64, QDate> startDateMoves;
    if (!Globals::confirmRowsBeforeStart(g.datedRows, this, &startDateMoves)) {
        givenUp();
        return false;
    }
    const qint64 kind = itemKind;
    m_payingRows = g.rows;
    progressBar->setRange(0, int(g.items.size()));
    progressBar->setValue(0);
    progressBar->setVisible(true);
    m_pay.start([kind, paymentAccount = g.paymentAccount, method = g.method, items = std::move(g.items),
                 startDateMoves](JobRun<PayBillsPayStep>& run) {
        PayBillsPayStep end;
        end.finished = true;
        end.ok = Db::runWrite(
            [&] {
                end.outcome = OpenItems::pay(kind, paymentAccount, method, items, [&run](int done) {
                    PayBillsPayStep step;
                    step.done = done;
                    run.post(std::move(step));
                });
                Globals::writeStartDates(startDateMoves);
            },
            false, &end.error);
        if (end.ok)
            end.startDateMoves = startDateMoves;
        run.post(std::move(end));
    });
    return true;
}

void PayBillsWindow::setBusy(bool busy)
{
    m_paying = busy;
    for (QWidget* w : {static_cast<QWidget*>(okButton), static_cast<QWidget*>(cancelButton),
                       static_cast<QWidget*>(selectAllCheckBox), static_cast<QWidget*>(accountCombo),
                       static_cast<QWidget*>(methodCombo), static_cast<QWidget*>(itemList)})
        w->setEnabled(!busy);
}

void PayBillsWindow::finishPayment(PayBillsPayStep& step)
{
    if (!m_paying)
        return;
    setBusy(false);
    progressBar->setVisible(m_loading);
    const QVector<int> rows = std::move(m_payingRows);
    m_payingRows.clear();
    if (!step.ok) {
        // nothing was stored: marks, edits and choices stay as they are
        Db::reportError(step.error.code, step.error.message);
        emit payFinished(false);
        return;
    }
    const OpenItems::PayOutcome& out = step.outcome;
    if (out.written.size() <= kBroadcastLimit) {
        for (qint64 id : out.written)
            Globals::broadcastTransaction(id);
        Globals::showSavedRows(out.written);
    }
    Globals::recalculateAfterRows(step.startDateMoves, out.touched, -2);
    if (out.written.size() > kBroadcastLimit && out.touched.isEmpty())
        Globals::reloadAllTotals();
    emit payFinished(true);
    if (out.passedOver.isEmpty()) {
        closeByCommand();
        return;
    }
    QStringList named;
    for (int i : out.passedOver) {
        const QTreeWidgetItem* cell = m_rows.at(rows.at(i)).cell;
        named.append(cell->text(ColDate) + QStringLiteral("  ") + cell->text(ColPayee) + QStringLiteral("  ")
                     + cell->text(ColAmount));
    }
    prompter().showMessageBox(L("These items changed since the list was filled and were not paid or received:"),
                      named.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                          + L("The list now shows the open items as they are."),
                      this);
    loadItems();
}
