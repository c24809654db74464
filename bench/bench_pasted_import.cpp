// bench_pasted_import PATH: the pasted statement imports on a copy of a large company file.
//   paypal_rows_ms       Next on the paste step of a 20,000-row PayPal paste until the rows are listed
//   paypal_import_ms     those rows written with fee lines (40,000 lines, 2,000 payees) as one commit
//   braintree_list_ms    a 100,000-line Braintree paste (10,000 payouts): from the change to the list
//   braintree_import_ms  the 10,000 payouts written (20,000 lines) as one commit
//   ui_stall_max_ms      the longest the user-interface thread could not run while writing
#include "BenchSupport.h"

#include "controls/SelectAllTextArea.h"
#include "controls/AlternatingListBox.h"
#include "import/BraintreeImport.h"
#include "import/PastedStatementImport.h"
#include "import/PayPalImport.h"
#include "import/BraintreeImportWindow.h"
#include "import/PayPalImportWindow.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/WorkerWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QStringList>
#include <cstdio>

namespace {

// Answers every question with its first button, so nothing waits for a user.
class SilentPrompter : public Prompter {
public:
    QString ask(const Request& r) override { return r.buttons.value(0); }
};

qint64 firstAccountOfType(int type)
{
    SQLite::Statement q(Db::conn(), "SELECT ID FROM Accounts WHERE Type = ? ORDER BY ID LIMIT 1");
    q.bind(1, type);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

QString paypalPaste(int rows, int payees)
{
    QString text;
    text.reserve(rows * 60);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("%1 %2, 2015\tBench Payee%3\t$%4.%5\t-$%6.%7\r\n")
                    .arg(QLatin1String(months[i % 12]))
                    .arg(1 + i % 28)
                    .arg(i % payees)
                    .arg(10 + i % 900)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 3)
                    .arg(i % 97, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString braintreePaste(int payouts)
{
    QStringList lines;
    lines.reserve(payouts * 10);
    for (int i = 0; i < payouts; ++i) {
        lines << QStringLiteral("Jan %1").arg(1 + i % 28) << QStringLiteral("$%1.00").arg(100 + i % 50)
              << QStringLiteral("(1.25)") << QStringLiteral("(0.30)") << QStringLiteral("$0.00")
              << QStringLiteral("$5.00") << QStringLiteral("(0.10)") << QStringLiteral("$0.00")
              << QStringLiteral("$0.00") << QStringLiteral("$%1.35").arg(100 + i % 50 + 5 - 2);
    }
    return lines.join(u'\n');
}

// Runs the plan on a worker as the import does and waits; returns the time in ms (negative
// on failure).
double writeOnWorker(const PastedImport::Plan& plan, Bench::StallProbe& probe)
{
    bool ok = false;
    PastedImport::WriteResult result;
    Db::WriteError error;
    QElapsedTimer t;
    probe.start();
    t.start();
    WorkerWait::runAndWait([&] { ok = PastedImport::writePlan(plan, result, error); });
    const double ms = t.nsecsElapsed() / 1e6;
    probe.stop();
    if (!ok)
        std::fprintf(stderr, "write failed: %s\n", qPrintable(error.message));
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::checkArguments(argc, argv, 1, "PATH"))
        return 2;
    auto app = Bench::startApp(argc, argv);
    SilentPrompter silent;
    Prompter::install(&silent);
    Bench::CompanyCopy copy(QString::fromLocal8Bit(argv[1]));
    if (!copy.ok() || !Bench::openCompany(copy.path()))
        return 1;
    const qint64 bank = firstAccountOfType(0), income = firstAccountOfType(3), fees = firstAccountOfType(4);
    if (!bank || !income || !fees) {
        std::fprintf(stderr, "the file lacks a bank, income or expense account\n");
        return 1;
    }
    const QString paypal = paypalPaste(20000, 2000);
    const QString braintree = braintreePaste(10000);
    std::vector<double> rowsMs, paypalMs, listMs, braintreeMs, stalls;
    for (int run = 0; run < 3; ++run) {
        // PayPal: Next on the paste step until the rows are listed.
        {
            auto* w = PayPalImportWindow::instance();
            w->pasteField()->setPlainText(paypal);
            QElapsedTimer t;
            t.start();
            w->onNextClicked();
            rowsMs.push_back(t.nsecsElapsed() / 1e6);
            if (w->rowList()->listCount() != 20000)
                std::fprintf(stderr, "listed %d PayPal rows\n", w->rowList()->listCount());
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        {
            const PayPalImport::PastedRows rows = PayPalImport::splitRows(paypal);
            PastedImport::Plan plan;
            plan.bank = bank;
            plan.income = income;
            plan.fees = fees;
            plan.payments = PayPalImport::payments(rows.rows, PayPalImport::Columns{1, 0, 2, 3}, QDate(2015, 1, 1), nullptr);
            Bench::StallProbe probe(5);
            paypalMs.push_back(writeOnWorker(std::move(plan), probe));
            stalls.push_back(probe.longest());
        }
        // Braintree: the list follows a change of the text.
        {
            auto* w = BraintreeImportWindow::instance();
            QElapsedTimer t;
            bool changed = false;
            QObject::connect(w->pasteField(), &QPlainTextEdit::textChanged, w, [&] {
                if (!changed) {
                    changed = true;
                    t.start();
                }
            });
            w->pasteField()->setPlainText(braintree);
            while (w->payoutList()->listCount() != 10000 && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            listMs.push_back(t.nsecsElapsed() / 1e6);
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        {
            PastedImport::Plan plan;
            plan.bank = bank;
            plan.income = income;
            plan.fees = fees;
            for (const BraintreeImport::Payout& p : BraintreeImport::payouts(braintree, 9)) {
                QDate d;
                BraintreeImport::readDate(p.date, 2014, d);
                plan.payments.append(PastedImport::Payment{d, p.gross, -p.fees, QStringLiteral("Braintree")});
            }
            Bench::StallProbe probe(5);
            braintreeMs.push_back(writeOnWorker(std::move(plan), probe));
            stalls.push_back(probe.longest());
        }
    }
    Bench::figure("paypal_rows_ms", Bench::median(rowsMs), "ms");
    Bench::figure("paypal_import_ms", Bench::median(paypalMs), "ms");
    Bench::figure("braintree_list_ms", Bench::median(listMs), "ms");
    Bench::figure("braintree_import_ms", Bench::median(braintreeMs), "ms");
    Bench::figure("ui_stall_max_ms", *std::max_element(stalls.begin(), stalls.end()), "ms");
    Prompter::install(nullptr);
    return 0;
}
