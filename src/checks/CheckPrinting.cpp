/*
 * Turns stored transaction lines into one printed check. printCheckForTransaction reads the
 * requested line, may let the user pick further lines, and folds them through addLine into a
 * PrintedCheck and a net amount. The first line added decides the bank account, whose row then
 * supplies the bank numbers and the print format. Account type and amount are tested before a
 * painter or an editor is made, so a refused check ends in a message. Other windows reach this
 * code through the hooks that registerCheckWindows fills.
 */
#include "checks/CheckPrinting.h"

#include "app/App.h"
#include "checks/CheckEditorView.h"
#include "checks/CheckView.h"
#include "checks/PrintedCheck.h"
#include "checks/CheckText.h"
#include "checks/CheckPrintSetupWindow.h"
#include "checks/SelectSplitPartDialog.h"
#include "entry/TransactionWindow.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <cmath>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
QString twoReturns() { return QString(QChar(13)) + QString(QChar(13)); }
} // namespace

namespace CheckPrinting {

void splitBankNumber(const QString& bankNo, QString& routing, QString& account)
{
    const int first = bankNo.indexOf(QLatin1Char(' '));
    // Without a blank the whole text, even an empty one, counts as the routing number.
    if (first < 0) {
        routing = bankNo;
        account.clear();
        return;
    }
    routing = bankNo.left(first);
    const int second = bankNo.indexOf(QLatin1Char(' '), first + 1);
    // In "12 345 6" the blanks stand at 2 and 6, so mid(3, 3) gives "345". Two blanks in a row
    // give an empty account number.
    account = second < 0 ? bankNo.mid(first + 1) : bankNo.mid(first + 1, second - first - 1);
}

Line readLine(SQLite::Statement& row)
{
    Line line;
    line.amount = row.getColumn("Amount").getDouble();
    line.from = row.getColumn("AccountFrom").getInt64();
    line.to = row.getColumn("AccountTo").getInt64();
    line.memo = Db::readText(row.getColumn("Memo"));
    line.date = Db::readDate(row.getColumn("DateCreated"));
    line.checkNumber = row.getColumn("CheckNumber").getInt64();
    line.payee = row.getColumn("Payee").getInt64();
    line.attachedTo = row.getColumn("TransactionAttachedTo").getInt64();
    return line;
}

// `into.check` must be set before the call, as it is dereferenced at once. Date, check number and
// payee come from the first line that has one, so the order of the calls matters.
void addLine(const Line& line, Gathered& into, QStringList& memos)
{
    PrintedCheck& check = *into.check;
    // A negative amount runs backwards: -50 from account 7 to account 3 makes 3 the bank account,
    // and subtracting -50 below gives a netOut of +50.
    if (into.bankAccount == -1)
        into.bankAccount = line.amount >= 0 ? line.from : line.to;
    // What the line moves out of the bank account: a positive amount goes from AccountFrom
    // to AccountTo. A line that does not touch the bank account pays nothing.
    if (line.from == into.bankAccount)
        into.netOut += line.amount;
    // Not an else: a line with the same account on both sides is added and subtracted, and so nets
    // to zero.
    if (line.to == into.bankAccount)
        into.netOut -= line.amount;

    // Memos that differ only in case are kept once, in the spelling met first.
    if (!line.memo.isEmpty() && !memos.contains(line.memo, Qt::CaseInsensitive))
        memos.append(line.memo);
    if (!check.date.isValid())
        check.date = line.date;
    if (check.checkNumber == 0)
        check.checkNumber = line.checkNumber;
    // The payee is looked up once, for the first line that names one; later payees are ignored.
    if (check.payeeID == 0 && line.payee != 0) {
        check.payeeID = line.payee;
        const PayeeInfo person(line.payee);
        check.payeeName = person.name();
        check.payeeAddress = person.formattedAddress();
    }
}

void registerCheckWindows()
{
    MainWindow::hooks().PrintCheckForTransaction = [](qint64 id) { Globals::printCheckForTransaction(id); };
    TransactionWindow::printCheck = [](qint64 id) { Globals::printCheckForTransaction(id); };
    Globals::openers().editCheckFormat = [](QWidget* parent, int n) { Globals::openCheckFormatWindow(parent, n); };
}

} // namespace CheckPrinting

namespace Globals {

void printCheckForTransaction(qint64 id)
{
    // Null when none of the application's windows is active; the dialogs then have no parent.
    QWidget* parent = QApplication::activeWindow();
    PrintedCheck check;
    CheckPrinting::Gathered gathered;
    gathered.check = &check;
    qint64 format = 0;
    try {
        // readLine fetches columns by name, so this list must contain each one it asks for; a
        // missing name throws SQLite::Exception.
        const std::string columns = App().transactionColumnsWithoutImage.toStdString();
        CheckPrinting::Line firstLine;
        {
            // The inner block finalizes this statement before the chooser dialog can open, so no
            // read stays pending while the user decides.
            SQLite::Statement first(Db::conn(), "SELECT " + columns + " FROM Transactions WHERE ID = ? LIMIT 1");
            first.bind(1, static_cast<int64_t>(id));
            if (!first.executeStep())
                return; // no such transaction
            firstLine = CheckPrinting::readLine(first);
        }
        QStringList memos;
        // An attachedTo of -2 marks the first line of a transaction of several lines; with any
        // other value the line is printed alone.
        bool firstAlone = firstLine.attachedTo != -2;
        QVector<qint64> chosen;
        if (!firstAlone) {
            SelectSplitPartDialog chooser(parent);
            chosen = chooser.askForLines(id);
            if (chosen.isEmpty())
                return;
            // When the user picks just the line already read, firstLine is used and the second
            // query is skipped.
            firstAlone = chosen.size() == 1 && chosen.first() == id;
        }
        if (firstAlone) {
            CheckPrinting::addLine(firstLine, gathered, memos);
        } else {
            // One placeholder per chosen id: three ids give "?, ?, ?". The list can't be empty
            // here, because an empty choice has already returned.
            std::string marks;
            for (int i = 0; i < chosen.size(); ++i)
                marks += i == 0 ? "?" : ", ?";
            // Caught here rather than by the outer handler so that the user also gets a message
            // about loading the transaction.
            try {
                SQLite::Statement lines(Db::conn(), "SELECT " + columns + " FROM Transactions WHERE ID IN (" + marks + ")");
                for (int i = 0; i < chosen.size(); ++i)
                    lines.bind(i + 1, static_cast<int64_t>(chosen.at(i)));
                while (lines.executeStep())
                    CheckPrinting::addLine(CheckPrinting::readLine(lines), gathered, memos);
            } catch (const SQLite::Exception& e) {
                CheckText::reportFailure(e);
                prompter().showMessageBox(L("There was an issue loading the transaction."), QString(), parent);
                return;
            }
        }
        check.memo = memos.join(QStringLiteral(", "));
        if (gathered.bankAccount == -1)
            return; // the chosen lines are gone

        SQLite::Statement account(Db::conn(), "SELECT Type, BankNo, CheckPrintFormat FROM Accounts WHERE ID = ? LIMIT 1");
        account.bind(1, static_cast<int64_t>(gathered.bankAccount));
        if (!account.executeStep())
            return;
        // Columns are read by position in the SELECT: 0 is Type, 1 is BankNo, 2 is
        // CheckPrintFormat. A change to that list has to be matched here.
        CheckPrinting::splitBankNumber(Db::readText(account.getColumn(1)), check.routingNumber, check.accountNumber);
        if (account.getColumn(0).getInt64() != 0) {
            prompter().showMessageBox(L("Check can only be printed from Bank Accounts.") + twoReturns() +
                                  L("This transaction is not from a Bank Account, and cannot be printed as a check."),
                              QString(), parent);
            return;
        }
        format = account.getColumn(2).getInt64(); // NULL reads as 0
    } catch (const SQLite::Exception& e) {
        CheckText::reportFailure(e);
        return;
    }

    // One rounding to cents: the figures and the words are both made from this amount.
    const double amount = ValueText::roundHalfAway(gathered.netOut, 2);
    // Tested after rounding, so a net of -0.004 counts as zero and passes. A check for zero is
    // allowed.
    if (amount < 0) {
        prompter().showMessageBox(L("The chosen lines bring more money into the bank account than they take out of it."),
                          L("A check can only be printed for money paid out of a bank account."), parent);
        return;
    }
    if (amount > ValueText::MaxCheckAmount) {
        prompter().showMessageBox(L("The amount is too large to be printed on a check."),
                          L("A check can carry at most 999,999,999.99."), parent);
        return;
    }
    check.amount = amount;

    if (format == 0) {
        // The printer is made at first use and kept by App, so the next standard check starts from
        // the same object and its settings.
        if (!App().printerPageSetup)
            App().printerPageSetup = std::make_unique<QPrinter>();
        QPrinter& printer = *App().printerPageSetup;
        if (!prompter().printDialog(printer, parent))
            return;
        QPainter g;
        if (!g.begin(&printer)) {
            prompter().showMessageBox(L("The check could not be printed."), QString(), parent);
            return;
        }
        // Drawn in points from the printable area's corner, whatever the printer's resolution.
        const double scale = printer.resolution() / 72.0;
        // At 600 dots per inch the scale is 8.33, so the 550 point frame becomes about 4583 dots
        // wide.
        g.scale(scale, scale);
        // This view is never shown: given a painter, it draws straight to the page and makes no
        // image.
        CheckView view;
        view.loadCheck(&check, false, &g);
        g.end();
        return;
    }
    // Every format other than 0 comes here. The format number and draw mode are set before
    // loading, and nothing is printed unless loadCheck returns true.
    CheckEditorView editor;
    editor.formatNumber = format;
    editor.drawMode = 1;
    if (editor.loadCheck(&check, false, nullptr, true))
        editor.printCheck(parent);
}

void openCheckFormatWindow(QWidget* parent, qint64 n)
{
    // A window that is already open is reused and switched to format n. The number must be set
    // before loadFormat, which prepares the window from it; raise and activateWindow then bring an
    // open window to the front.
    CheckPrintSetupWindow* w = CheckPrintSetupWindow::instance(parent);
    w->formatNumber = n;
    w->loadFormat();
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace Globals
