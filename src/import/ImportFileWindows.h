#pragma once
// The IIF, QIF and address-book imports as the program runs them: the file read and checked
// on a worker, the user's questions (target account, names not on file) on the user-interface
// thread, every row written on a worker behind a modal progress window that counts them
// (Cancel rolls everything back), then the touched accounts recalculated and what was stored
// announced to the open lists.
#include "model/RecordChanges.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

#include "import/ImportFileText.h"

namespace ImportIIF {
struct Result;
}
namespace ImportQIF {
struct Result;
struct Opening;
} // namespace ImportQIF
namespace ImportFilePost {
struct Control;
struct OpeningBalance;
struct Plan;
struct Outcome;
using FirstDays = QHash<qint64, QDate>;
} // namespace ImportFilePost

namespace ValueText {
// The IIF import of the file at `path`; mode "" transactions, "accounts" or "people".
void importQuickBooksFile(const QString& path, const QString& mode);
// The QIF import of the file at `path` into an account the user picks.
void importQIFFile(const QString& path);
} // namespace ValueText

// The modal window shown while an import reads or writes: a caption, a bar counting rows and
// Cancel. run() shows it, runs `work` on a worker and returns once the work has ended.
class ImportProgressDialog : public QDialog {
    Q_OBJECT
public:
    // `total` 0: the bar only shows that work goes on. Returns false when the user cancelled
    // (the work saw control.cancel and ended).
    static bool run(const QString& caption, qint64 total, ImportFilePost::Control& control,
                    const std::function<void()>& work);

    QLabel* captionLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    ImportProgressDialog(const QString& caption, qint64 total, ImportFilePost::Control& control);
    void cancelWork();
    void tick();

    ImportFilePost::Control& m_control;
    qint64 m_total;
    bool m_done = false;
};

namespace ImportFileWindows {
// Sets the command hooks: the IIF and QIF imports, the main register's reload after them and
// the address-book import window. Called once at start-up.
void registerImportFileWindows();
// Called on the writing worker before each row (tests hold or fail the write with it).
extern std::function<void(qint64 row)> beforeRowHook;
// Reads the file on a worker behind the progress window and hands its bytes to `parse` there.
// False after saying why (unreadable, over `limit` bytes, no text), or when the user cancelled.
bool readOnWorker(const QString& path, qint64 limit, const std::function<void(const QByteArray&)>& parse);
// Refuses a file with lines that cannot be read (says how many and which): true when it did.
bool refuseProblems(const QVector<ImportProblem>& problems);
// Makes the plan on a worker, offers to move start dates back to the first imported rows,
// then writes it on a worker behind the progress window (counting up to `total` rows);
// false after saying why (failure or cancel). `plan` is the plan written.
bool writeWithProgress(qint64 total, const std::function<ImportFilePost::Plan()>& makePlan,
                       ImportFilePost::Plan& plan, ImportFilePost::Outcome& out);
// Reads where an import's rows begin (`readFirstDays`, run on a worker behind the progress
// window; it may stop early when the control's cancel is set), then offers to move start dates back to them (ImportFilePost::offerStartDates);
// false when the user cancelled either.
bool offerStartDates(const std::function<ImportFilePost::FirstDays(const ImportFilePost::Control&)>& readFirstDays,
                     ImportFilePost::FirstDays& newStartDates, QWidget* parent = nullptr);
// What a QIF file's opening balance does to the import's target: the account read on a worker
// behind the progress window, then ImportFilePost::offerOpeningBalance's question; false when
// the user cancelled or the account could not be read (said).
bool offerOpeningBalance(qint64 target, const ImportQIF::Opening& opening, ImportFilePost::OpeningBalance& decided);
// The plan is moved, not copied (a large address book's contacts are held once).
bool writeWithProgress(ImportFilePost::Plan&& plan, ImportFilePost::Outcome& out);
// After a written import: announces to the open lists what it stored. `importedKind` is what
// the outcome's imported and updated rows are (people, accounts); people made for payees and
// transactions are read from the outcome.
void announceStored(const ImportFilePost::Outcome& out, Globals::RecordKinds importedKind);
// The message an import ends with: what it wrote (transactions, rows, accounts, people) and
// what it left out and why.
QString resultText(const ImportIIF::Result& parsed, const ImportFilePost::Plan& plan,
                   const ImportFilePost::Outcome& out);
QString resultText(const ImportQIF::Result& parsed, const ImportFilePost::Plan& plan,
                   const ImportFilePost::Outcome& out);
} // namespace ImportFileWindows
