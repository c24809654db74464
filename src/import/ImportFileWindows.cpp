#include "import/ImportFileWindows.h"
#include "app/FileSafety.h"

#include "app/AppCommands.h"
#include "import/ImportDates.h"
#include "import/ImportFilePost.h"
#include "import/AddressBookImportWindow.h"
#include "model/ConfirmStartDate.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "model/ValueText.h"
#include "platform/AnchorLayout.h"
#include "platform/BackgroundJob.h"
#include "platform/Db.h"
#include "platform/KeyRouter.h"
#include "platform/Memory.h"
#include "platform/Prompter.h"
#include "platform/WorkerWait.h"
#include "platform/WindowStacking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

} // namespace

// ---- the progress window ------------------------------------------------------------------

ImportProgressDialog::ImportProgressDialog(const QString& caption, qint64 total, ImportFilePost::Control& control)
    : QDialog(QApplication::activeWindow()), m_control(control), m_total(total)
{
    setObjectName(QStringLiteral("ImportProgressDialog"));
    setWindowTitle(L("Import"));
    setModal(true);
    setFixedSize(400, 110);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    auto* layout = new AnchorLayout(this, QSize(400, 110));
    captionLabel = new QLabel(caption, this);
    captionLabel->setObjectName(QStringLiteral("captionLabel"));
    layout->place(captionLabel, 20, 14, 360, 20, QStringLiteral("LT"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, total > 0 ? 1000 : 0);
    progressBar->setTextVisible(false);
    layout->place(progressBar, 20, 42, 360, 16, QStringLiteral("LT"));
    cancelButton = new QPushButton(L("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    layout->place(cancelButton, 300, 74, 80, 20, QStringLiteral("LT"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelWork(); });
}

void ImportProgressDialog::cancelWork()
{
    m_control.cancel.store(true);
    cancelButton->setEnabled(false);
    captionLabel->setText(L("Cancelling..."));
}

void ImportProgressDialog::tick()
{
    if (m_total <= 0)
        return;
    const qint64 done = m_control.done.load();
    progressBar->setValue(int(std::min<qint64>(1000, done * 1000 / m_total)));
    if (!m_control.cancel.load())
        captionLabel->setText(L("Importing...") + QLatin1Char(' ') + ValueText::formatCount(done) + QLatin1Char(' ') +
                             L("of") + QLatin1Char(' ') + ValueText::formatCount(m_total));
}

void ImportProgressDialog::closeEvent(QCloseEvent* event)
{
    if (m_done) {
        event->accept();
        return;
    }
    event->ignore();
    cancelWork();
}

void ImportProgressDialog::reject()
{
    if (m_done)
        QDialog::reject();
    else
        cancelWork(); // Esc cancels; the window stays until the work has ended
}

bool ImportProgressDialog::run(const QString& caption, qint64 total, ImportFilePost::Control& control,
                            const std::function<void()>& work)
{
    ImportProgressDialog w(caption, total, control);
    const KeyRouter::ProgressScope endsOnItsOwn(&w);
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    WorkerWait::runAndWait(work, [&w] { w.tick(); });
    w.m_done = true;
    w.close();
    return !control.cancel.load();
}

// ---- the imports --------------------------------------------------------------------------

namespace ImportFileWindows {

std::function<void(qint64 row)> beforeRowHook;

bool readOnWorker(const QString& path, qint64 limit, const std::function<void(const QByteArray&)>& parse)
{
    ImportFilePost::Control control;
    QString error;
    bool binary = false, ok = false;
    const bool finished = ImportProgressDialog::run(L("Reading the file..."), 0, control, [&] {
        const ImportFileText::StopScope stop([&control] { return control.cancel.load(); });
        QByteArray bytes;
        if (!ImportFileText::readFile(path, bytes, error, limit))
            return;
        if (ImportFileText::isBinary(bytes)) {
            binary = true;
            return;
        }
        parse(bytes);
        ok = true;
    });
    if (!finished)
        return false;
    if (binary)
        prompter().showMessageBox(L("This file is not a text file and cannot be imported."));
    else if (!ok)
        prompter().showMessageBox(error);
    return ok;
}

void announceStored(const ImportFilePost::Outcome& out, Globals::RecordKinds importedKind)
{
    Globals::RecordKinds stored;
    if (out.imported > 0 || out.updated > 0)
        stored |= importedKind;
    if (out.payeesAdded > 0)
        stored |= Globals::RecordKind::People;
    if (out.transactions > 0)
        stored |= Globals::RecordKind::Transactions;
    Globals::announceRecordsChanged(stored);
}

bool refuseProblems(const QVector<ImportProblem>& problems)
{
    if (problems.isEmpty())
        return false;
    prompter().showMessageBox(L("The file cannot be imported, so nothing was imported. Lines that cannot be read:") +
                          QLatin1Char(' ') + ValueText::formatCount(problems.size()),
                      ImportFileText::problemsText(problems));
    return true;
}

bool offerStartDates(const std::function<ImportFilePost::FirstDays(const ImportFilePost::Control&)>& readFirstDays,
                     ImportFilePost::FirstDays& newStartDates, QWidget* parent)
{
    ImportFilePost::Control reading;
    ImportFilePost::FirstDays first;
    if (!ImportProgressDialog::run(L("Preparing the import..."), 0, reading, [&] { first = readFirstDays(reading); }))
        return false;
    return ImportFilePost::offerStartDates(first, newStartDates, parent);
}

bool offerOpeningBalance(qint64 target, const ImportQIF::Opening& opening, ImportFilePost::OpeningBalance& decided)
{
    ImportFilePost::Control reading;
    ImportFilePost::OpeningCheck check;
    int errorCode = 0;
    QString error;
    if (!ImportProgressDialog::run(L("Preparing the import..."), 0, reading, [&] {
            try {
                check = ImportFilePost::readOpeningCheck(target, opening);
            } catch (const SQLite::Exception& e) {
                errorCode = e.getErrorCode();
                error = QString::fromUtf8(e.what());
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        }))
        return false;
    if (!error.isEmpty()) {
        Db::reportError(errorCode, error);
        return false;
    }
    return ImportFilePost::offerOpeningBalance(check, decided);
}

bool writeWithProgress(ImportFilePost::Plan&& plan, ImportFilePost::Outcome& out)
{
    ImportFilePost::Plan made;
    const qint64 total = plan.rowCount();
    return writeWithProgress(total, [&plan] { return std::move(plan); }, made, out);
}

bool writeWithProgress(qint64 total, const std::function<ImportFilePost::Plan()>& makePlan,
                       ImportFilePost::Plan& plan, ImportFilePost::Outcome& out)
{
    // The plan is made on a worker; the start-date question is asked before the write.
    ImportFilePost::Control reading;
    if (!ImportProgressDialog::run(L("Preparing the import..."), 0, reading, [&] { plan = makePlan(); }))
        return false;
    if (!ImportFilePost::offerStartDates(plan))
        return false; // cancelled: nothing is written
    ImportFilePost::Control control;
    control.beforeRow = beforeRowHook;
    ImportProgressDialog::run(L("Importing..."), total, control, [&] { out = ImportFilePost::write(plan, control); });
    if (out.ok)
        return true;
    if (out.cancelled)
        prompter().showMessageBox(L("The import was cancelled. Nothing was imported."));
    else
        Db::reportError(out.error.code, out.error.message);
    return false;
}

} // namespace ImportFileWindows

namespace {

bool companyOpen()
{
    // A file handed over by the system is refused before its questions too.
    if (FileSafety::refuseImportWhenViewingOnly())
        return false;
    if (Db::isOpen())
        return true;
    prompter().showMessageBox(L("Please open a company file first. There is no company file to import into."));
    return false;
}

bool hasEnding(const QString& path, const char* ending)
{
    return !path.isEmpty() &&
           QFileInfo(path).fileName().right(4).compare(QLatin1String(ending), Qt::CaseInsensitive) == 0;
}

void nothingToImport(const QString& why = QString())
{
    prompter().showMessageBox(L("There is nothing to import in this file."), why);
}

// After the commit: the touched accounts recalculated, for the rows' one fiscal year when they
// fall in one, every year for an account whose start date moved (the views reloaded once,
// after the last), and what was stored announced to the open lists.
void afterImport(const ImportFilePost::Outcome& out, const ImportFilePost::FirstDays& movedStartDates,
                 Globals::RecordKinds importedKind)
{
    Globals::recalculateAfterRows(movedStartDates, out.touched,
                                  out.fiscalYears.size() == 1 ? out.fiscalYears.first() : -2);
    ImportFileWindows::announceStored(out, importedKind);
}

// Once the rows are written and the summary made: the file's records and the written plan go,
// before the views load the new rows (a register of every row of a large file loads while the
// summary is read). Returns the accounts whose start dates moved.
template <typename Parsed>
ImportFilePost::FirstDays letFileGo(Parsed& parsed, ImportFilePost::Plan& plan)
{
    ImportFilePost::FirstDays moved = std::move(plan.newStartDates);
    parsed = Parsed();
    plan = ImportFilePost::Plan();
    Memory::giveBackFreed();
    return moved;
}

// "1 transaction", "3 transactions".
QString counted(qint64 n, const char* one, const char* many) { return Localization::countedText(n, one, many); }

// The first five names, "..." for more.
QString nameList(const QStringList& names)
{
    return names.mid(0, 5).join(QStringLiteral(", ")) + (names.size() > 5 ? QStringLiteral(", ...") : QString());
}

// The records of one kind of section, counted: "2 categories", "1 price", "3 records of
// \"!Type:Tag\"" for a kind without a name here.
QString skippedKind(const ImportQIF::Skipped& s)
{
    static const char* const names[][3] = {
        {"Type:Cat", "category", "categories"},
        {"Type:Class", "class", "classes"},
        {"Type:Memorized", "memorized transaction", "memorized transactions"},
        {"Account", "account", "accounts"},
        {"Type:Prices", "price", "prices"},
        {"Type:Security", "security", "securities"},
        {"Type:Invoice", "invoice", "invoices"},
        {"Type:Bill", "bill", "bills"},
    };
    for (const auto& n : names)
        if (s.kind.compare(QLatin1String(n[0]), Qt::CaseInsensitive) == 0)
            return counted(s.records, n[1], n[2]);
    return counted(s.records, "record of", "records of") + QStringLiteral(" \"!") + s.kind + QLatin1Char('"');
}

QString skippedText(const ImportQIF::Result& parsed)
{
    QStringList lines, kinds;
    int listed = 0, investments = 0;
    for (const ImportQIF::Skipped& s : parsed.skipped) {
        if (s.kind.startsWith(QLatin1String("Type:Invst"), Qt::CaseInsensitive)) {
            investments += s.records;
        } else {
            kinds << skippedKind(s);
            listed += s.records;
        }
    }
    if (listed > 0)
        lines << counted(listed, "record", "records") + QStringLiteral(" ") + L("left out") + QStringLiteral(" (") +
                     kinds.join(QStringLiteral(", ")) + QStringLiteral("): ") +
                     L("only the transactions of bank, cash, credit card and other asset or liability sections are "
                       "imported.");
    if (investments > 0)
        lines << counted(investments, "investment record", "investment records") + QLatin1Char(' ') +
                     L("left out: this program keeps no investment accounts.");
    return lines.join(QLatin1Char('\n'));
}

// What an import of transactions wrote, and what it left out and why.
QStringList transactionsResult(const ImportFilePost::Outcome& out, const ImportFilePost::Plan& plan)
{
    QStringList lines;
    lines << L("Imported") + QLatin1Char(' ') + counted(out.transactions, "transaction", "transactions") +
                 QStringLiteral(" (") + counted(out.rows, "row", "rows") + QStringLiteral(").");
    if (out.payeesAdded > 0)
        lines << counted(out.payeesAdded, "person was added for a payee not on file.",
                         "people were added for payees not on file.");
    if (plan.leftOut > plan.toItself)
        lines << counted(plan.leftOut - plan.toItself, "row was left out: its account was not chosen.",
                         "rows were left out: their account was not chosen.");
    if (plan.toItself > 0)
        lines << counted(plan.toItself, "row was left out: it names one account on both sides.",
                         "rows were left out: they name one account on both sides.");
    return lines;
}

// What a QIF file's opening balance did.
QString openingText(const ImportFilePost::OpeningBalance& o)
{
    using Use = ImportFilePost::OpeningBalance::Use;
    const QString figure = ValueText::formatMoneyValue(o.startingBalance, false) + QLatin1Char(' ') + L("on") +
                           QLatin1Char(' ') + ValueText::formatDate(o.date);
    switch (o.use) {
    case Use::Set:
        return o.accountName + QLatin1Char(' ') + L("starts with the file's opening balance:") + QLatin1Char(' ') + figure +
               QStringLiteral(" (") + L("its starting balance and start date") + QStringLiteral(").");
    case Use::Kept:
        return L("The file's opening balance") + QStringLiteral(" (") + figure + QStringLiteral(") ") +
               L("was left out:") + QLatin1Char(' ') + o.accountName + QLatin1Char(' ') +
               L("keeps its starting balance and start date.");
    case Use::NoStartingBalance: break;
    }
    return L("The file's opening balance") + QStringLiteral(" (") + figure + QStringLiteral(") ") + L("was left out:") +
           QLatin1Char(' ') + o.accountName + QLatin1Char(' ') +
           L("is an income or expense account, which has no starting balance.");
}

// Counted words, "2 CUST, 1 VEND"; `total` receives the sum of the counts.
QString wordCounts(const QVector<QPair<QString, int>>& counts, int& total)
{
    QStringList words;
    for (const auto& [word, count] : counts) {
        total += count;
        words << QString::number(count) + QLatin1Char(' ') + word;
    }
    return words.join(QStringLiteral(", "));
}

// What an IIF import passed over: lines of kinds the mode does not read, transactions
// without split lines, split lines without account and amount, and what the file marks as
// not posting.
QString passedOverText(const ImportIIF::Result& parsed)
{
    QStringList lines;
    if (parsed.mode == ImportIIF::Mode::Transactions && parsed.transactions.isEmpty() && parsed.accountListLines > 0)
        lines << L("The file holds an account list") + QStringLiteral(" (") +
                     counted(parsed.accountListLines, "account", "accounts") + QStringLiteral("): ") +
                     L("Accounts From IIF File imports it.");
    if (parsed.emptyTransactions > 0)
        lines << counted(parsed.emptyTransactions, "transaction without split lines (SPL) left out.",
                         "transactions without split lines (SPL) left out.");
    if (parsed.emptySplitLines > 0) {
        QStringList numbers;
        for (const int line : parsed.emptySplitLineNumbers)
            numbers << QString::number(line);
        if (parsed.emptySplitLines > parsed.emptySplitLineNumbers.size())
            numbers << QStringLiteral("...");
        lines << counted(parsed.emptySplitLines, "empty split line (SPL) left out", "empty split lines (SPL) left out") +
                     QStringLiteral(" (") + L(parsed.emptySplitLines == 1 ? "line" : "lines") + QLatin1Char(' ') +
                     numbers.join(QStringLiteral(", ")) + QStringLiteral("): ") +
                     L(parsed.emptySplitLines == 1 ? "it names no account and no amount."
                                                   : "they name no account and no amount.");
    }
    if (!parsed.nonPostingTransactions.isEmpty()) {
        int total = 0;
        const QString types = wordCounts(parsed.nonPostingTransactions, total);
        lines << counted(total, "transaction left out", "transactions left out") + QStringLiteral(" (") + types +
                     QStringLiteral("): ") + L("estimates and purchase orders do not post to the books.");
    }
    if (parsed.nonPostingRows > 0)
        lines << counted(parsed.nonPostingRows,
                         "row left out: it is on an account of type \"NONPOSTING\", which does not post to the books.",
                         "rows left out: they are on accounts of type \"NONPOSTING\", which do not post to the books.");
    if (!parsed.otherKinds.isEmpty()) {
        int total = 0;
        const QString kinds = wordCounts(parsed.otherKinds, total);
        const char* reads = parsed.mode == ImportIIF::Mode::Accounts ? "this import reads only accounts (ACCNT)."
                            : parsed.mode == ImportIIF::Mode::People
                                ? "this import reads only people (VEND, CUST, EMP, OTHERNAME)."
                                : "this import reads only transactions (TRNS, SPL, ENDTRNS).";
        lines << counted(total, "line of another kind", "lines of other kinds") + QLatin1Char(' ') + L("left out") +
                     QStringLiteral(" (") + kinds + QStringLiteral("): ") + L(reads);
    }
    return lines.join(QLatin1Char('\n'));
}

// What a transactions import did with the file's own account list: read, its types given to
// the accounts made for its names; the listed accounts no transaction uses and that are not
// on file are named (the accounts import makes them).
QStringList accountListText(const ImportIIF::Result& parsed)
{
    QStringList lines;
    if (parsed.accountListLines == 0)
        return lines;
    // A type word without a counterpart here gives no type: its accounts are named apart.
    // Nothing on a NONPOSTING account posts: no account is made for it.
    auto isNonPosting = [](const QString& type) { return type == QLatin1String("NONPOSTING"); };
    int untyped = 0;
    for (const auto& [type, names] : parsed.leftOutTypes)
        if (!isNonPosting(type))
            untyped += int(names.size());
    lines << L("Read the file's account list") + QStringLiteral(" (") +
                 counted(parsed.accountListLines, "account", "accounts") + QStringLiteral("): ") +
                 (untyped == 0 ? L("an account made for one of its names starts as the type it lists.")
                               : L("an account made for one of its names starts as the type it lists, save for") +
                                     QLatin1Char(' ') + counted(untyped, "account", "accounts") +
                                     QLatin1Char(' ') + L("named below."));
    for (const auto& [type, names] : parsed.leftOutTypes)
        lines << counted(names.size(), "account", "accounts") + QLatin1Char(' ') + L("of type") +
                     QStringLiteral(" \"") + type + QStringLiteral("\" (") + nameList(names) + QStringLiteral("): ") +
                     (isNonPosting(type)
                          ? L("such an account does not post to the books, so no account is made for it and the rows "
                              "on it are left out.")
                          : L("no account type here matches it, so an account made for such a name starts as the type "
                              "its rows imply."));
    QSet<QString> used;
    for (const ImportIIF::Transaction& t : parsed.transactions) {
        used.insert(ImportFilePost::accountKey(parsed.text(t.account)));
        for (const ImportIIF::SplitLine& s : parsed.splitsOf(t))
            used.insert(ImportFilePost::accountKey(parsed.text(s.account)));
    }
    QSet<QString> onFile;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name FROM Accounts");
        while (q.executeStep())
            onFile.insert(ImportFilePost::accountKey(Db::readText(q.getColumn(0))));
    } catch (const std::exception&) {
        return lines; // unread: nothing said of the accounts not made
    }
    QStringList notMade;
    for (const ImportIIF::Account& a : parsed.namedAccounts) {
        const QString name = parsed.text(a.name);
        const QString key = ImportFilePost::accountKey(name);
        if (a.type >= 0 && !used.contains(key) && !onFile.contains(key)) {
            notMade << name;
            onFile.insert(key); // a name listed twice is named once
        }
    }
    if (!notMade.isEmpty())
        lines << counted(notMade.size(), "account of the list is used by no transaction and was not made",
                         "accounts of the list are used by no transaction and were not made") +
                     QStringLiteral(" (") + nameList(notMade) + QStringLiteral("): ") +
                     L(notMade.size() == 1 ? "Accounts From IIF File makes it." : "Accounts From IIF File makes them.");
    return lines;
}

} // namespace

namespace ImportFileWindows {

QString resultText(const ImportIIF::Result& parsed, const ImportFilePost::Plan& plan,
                   const ImportFilePost::Outcome& out)
{
    QStringList lines;
    switch (parsed.mode) {
    case ImportIIF::Mode::Transactions: lines = transactionsResult(out, plan) + accountListText(parsed); break;
    case ImportIIF::Mode::Accounts:
        lines << L("Imported") + QLatin1Char(' ') + counted(out.imported, "account.", "accounts.");
        if (out.skipped > 0)
            lines << counted(out.skipped, "account was left out: an account of that name is on file.",
                             "accounts were left out: an account of each name is on file.");
        for (const auto& [type, names] : parsed.leftOutTypes)
            lines << counted(names.size(), "account", "accounts") + QStringLiteral(" ") + L("of type") +
                         QStringLiteral(" \"") + type + QStringLiteral("\" ") +
                         L("left out: no account type here matches it") + QStringLiteral(" (") + nameList(names) +
                         QStringLiteral(").");
        break;
    case ImportIIF::Mode::People:
        lines << L("Imported") + QLatin1Char(' ') + counted(out.imported, "person.", "people.");
        break;
    case ImportIIF::Mode::None: break;
    }
    const QString passedOver = passedOverText(parsed);
    if (!passedOver.isEmpty())
        lines << passedOver;
    return lines.join(QLatin1Char('\n'));
}

QString resultText(const ImportQIF::Result& parsed, const ImportFilePost::Plan& plan,
                   const ImportFilePost::Outcome& out)
{
    QStringList lines = transactionsResult(out, plan);
    if (plan.opening)
        lines << openingText(*plan.opening);
    const QString skipped = skippedText(parsed);
    if (!skipped.isEmpty())
        lines << skipped;
    return lines.join(QLatin1Char('\n'));
}

} // namespace ImportFileWindows

namespace ValueText {

void importQuickBooksFile(const QString& path, const QString& mode)
{
    if (!companyOpen())
        return;
    if (!hasEnding(path, ".iif") || !QFileInfo(path).isFile()) {
        prompter().showMessageBox(L("This file cannot be imported as an IIF file."));
        return;
    }
    const ImportIIF::Mode m = ImportIIF::modeFromText(mode);
    ImportIIF::Result parsed;
    ImportFilePost::AccountUses uses;
    if (!ImportFileWindows::readOnWorker(path, FileTexts::kMaxFileBytes, [&](const QByteArray& bytes) {
            parsed = ImportIIF::parse(bytes, m);
            uses = ImportFilePost::accountUses(parsed);
        }))
        return;
    if (ImportFileWindows::refuseProblems(parsed.problems))
        return;
    if (parsed.transactions.isEmpty() && parsed.accounts.isEmpty() && parsed.people.isEmpty() &&
        (m != ImportIIF::Mode::Accounts || parsed.leftOutTypes.isEmpty())) {
        nothingToImport(passedOverText(parsed));
        return;
    }
    const ImportFilePost::AccountIDs accounts = ImportFilePost::resolveAccounts(uses);
    ImportFilePost::Outcome out;
    ImportFilePost::Plan plan;
    if (!ImportFileWindows::writeWithProgress(ImportFilePost::rowCount(parsed),
                                              [&] { return ImportFilePost::planIIF(parsed, accounts); }, plan, out))
        return;
    const QString summary = ImportFileWindows::resultText(parsed, plan, out);
    const Globals::RecordKinds importedKind =
        m == ImportIIF::Mode::Accounts ? Globals::RecordKind::Accounts : Globals::RecordKind::People;
    const ImportFilePost::FirstDays moved = letFileGo(parsed, plan);
    afterImport(out, moved, importedKind);
    prompter().showMessageBox(summary);
}

void importQIFFile(const QString& path)
{
    if (!companyOpen())
        return;
    if (!hasEnding(path, ".qif") || !QFileInfo(path).isFile()) {
        prompter().showMessageBox(L("This file cannot be imported as a QIF file."));
        return;
    }
    // The dates' order: guessed from the whole file, asked when the file leaves it open.
    ImportQIF::Result parsed;
    ImportFilePost::AccountUses uses;
    ImportDates::Order order = ImportDates::localeOrder();
    ImportDates::Guess guess;
    bool asked = false;
    for (;;) {
        if (!ImportFileWindows::readOnWorker(path, FileTexts::kMaxFileBytes, [&](const QByteArray& bytes) {
                if (!asked) {
                    guess = ImportQIF::guessDateOrder(bytes, order);
                    order = guess.order;
                }
                if (guess.certain || asked) {
                    parsed = ImportQIF::parse(bytes, order);
                    uses = ImportFilePost::accountUses(parsed);
                }
            }))
            return;
        if (guess.certain || asked)
            break;
        if (!ImportDates::askOrder(guess, order))
            return; // cancelled: nothing is written
        asked = true;
    }
    if (ImportFileWindows::refuseProblems(parsed.problems))
        return;
    if (parsed.records.isEmpty()) {
        nothingToImport(skippedText(parsed));
        return;
    }
    const auto& pick = Globals::openers().pickImportAccount;
    const qint64 target = pick ? pick(3) : -1;
    if (target <= 0)
        return; // cancelled: nothing is written
    // A bank's export opens with the account's balance on its first day: asked about before
    // the names, since Cancel ends the import.
    std::optional<ImportFilePost::OpeningBalance> opening;
    if (const std::optional<ImportQIF::Opening> fileOpening = ImportQIF::openingBalance(parsed)) {
        ImportFilePost::OpeningBalance decided;
        if (!ImportFileWindows::offerOpeningBalance(target, *fileOpening, decided))
            return; // cancelled (or unread, said): nothing is written
        opening = decided;
    }
    const ImportFilePost::AccountIDs accounts = ImportFilePost::resolveAccounts(uses, target);
    ImportFilePost::Outcome out;
    ImportFilePost::Plan plan;
    if (!ImportFileWindows::writeWithProgress(ImportFilePost::rowCount(parsed),
                                              [&] { return ImportFilePost::planQIF(parsed, target, accounts, opening); },
                                              plan, out))
        return;
    const QString summary = ImportFileWindows::resultText(parsed, plan, out);
    ImportFilePost::FirstDays moved = letFileGo(parsed, plan);
    // A new starting balance or start date changes the account's figures in every year.
    if (opening && opening->use == ImportFilePost::OpeningBalance::Use::Set && !moved.contains(target))
        moved.insert(target, opening->date);
    afterImport(out, moved, Globals::RecordKind::People);
    prompter().showMessageBox(summary);
}

} // namespace ValueText

namespace ImportFileWindows {

void registerImportFileWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.importIIF = [](const QString& path, const QString& mode) { ValueText::importQuickBooksFile(path, mode); };
    h.importQIF = [](const QString& path) { ValueText::importQIFFile(path); };
    h.showAddressBookImport = [](bool fromCompanySetup) {
        AddressBookImportWindow* w = AddressBookImportWindow::instance();
        WindowStacking::showInFront(w);
        if (fromCompanySetup)
            w->isFromCompanySetup = true;
    };
}

} // namespace ImportFileWindows
