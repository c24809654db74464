/*
 * Lets the user pick an account and a date range, asks for a target file and runs the export on a
 * worker thread while the window stays responsive. A click checks the dates and the account, then
 * startExport hands the inputs to an AccountExportJob and locks the input controls. The job's
 * notice and a polling timer both lead to pollExport, which takes the result, deletes the job and
 * either closes the window or reports the failure. A non-null m_worker is the shared mark that an
 * export is running. Closing the window raises the job's stop request.
 */
#include "export/AccountExportWindow.h"

#include "app/App.h"
#include "controls/DateSelectorPopup.h"
#include "controls/TextFit.h"
#include "controls/SelectAllEditField.h"
#include "controls/RefusedInput.h"
#include "export/AccountExport.h"
#include "mainwindow/SidebarView.h"
#include "mainwindow/MainWindow.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/CalendarDay.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

using Localization::localText;

namespace {
// The QPointer turns null when the window is destroyed, so deletion on close leaves no dangling
// pointer here.
QPointer<AccountExportWindow> g_instance;
}

// Milliseconds between polls. It is read again at each start of an export, so a changed value
// applies from the next export on.
int AccountExportWindow::PollInterval = 100;

// Creates the window on demand without showing it. Deletion on close is deferred to the event
// loop, so until that has run a call still returns the closed window.
AccountExportWindow* AccountExportWindow::instance()
{
    if (!g_instance)
        g_instance = new AccountExportWindow(MainWindow::existing());
    return g_instance;
}

AccountExportWindow* AccountExportWindow::existing() { return g_instance; }

AccountExportWindow::AccountExportWindow(QWidget* parent) : LocalizedWindow(parent, MovableModal)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Export Account"));
    setFixedSize(407, 220);
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
                   & ~Qt::WindowMaximizeButtonHint);
    auto* layout = new AnchorLayout(this, QSize(407, 220));
    QFont font10 = font();
    font10.setPointSize(10);

    // Captures by reference, which is fine only because it is called within the constructor. The
    // object name matters: the accessors below find the widgets by it.
    auto label = [&](const char* name, const QString& text, Qt::Alignment align, int l, int t, int w, int h) {
        auto* lb = new QLabel(text, this);
        lb->setObjectName(QString::fromLatin1(name));
        lb->setAlignment(align | Qt::AlignVCenter);
        lb->setFont(font10);
        layout->place(lb, l, t, w, h, QStringLiteral("LT"));
        return lb;
    };

    auto* accounts = new QComboBox(this);
    accounts->setObjectName(QStringLiteral("accountPopup"));
    accounts->setFont(font10);
    layout->place(accounts, 127, 49, 202, 20, QStringLiteral("LT"));
    label("accountLabel", QStringLiteral("Account:"), Qt::AlignRight, 25, 47, 90, 20);

    auto* presets = new DateSelectorPopup(this);
    presets->setObjectName(QStringLiteral("dateSelector"));
    presets->setFont(font10);
    layout->place(presets, 127, 79, 203, 20, QStringLiteral("LT"));

    auto dateField = [&](const char* name, int left) {
        auto* f = new SelectAllEditField(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setFont(font10);
        // Runs after the constructor's locals are gone, so the pointer is captured by value.
        f->Open = [f] { f->isDateField = true; };
        layout->place(f, left, 102, 80, 20, QStringLiteral("LT"));
        return f;
    };
    SelectAllEditField* from = dateField("fromDateField", 127);
    SelectAllEditField* to = dateField("toDateField", 249);
    presets->Open = [presets, from, to] { presets->bindDateFields(from, to); };

    QLabel* between = label("toLabel", QStringLiteral("to"), Qt::AlignHCenter, 214, 103, 27, 20);
    between->setStyleSheet(QStringLiteral("color: #7B7B7B;"));
    TextFit::fitDateRange(from, between, to);
    label("datesLabel", QStringLiteral("Dates:"), Qt::AlignRight, 25, 77, 90, 20);

    auto* exportButton = new QPushButton(QStringLiteral("Export..."), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setFont(font10);
    // With auto-default off on both buttons, moving the focus to Cancel does not make it the
    // default button, and Return stays with Export.
    exportButton->setAutoDefault(false);
    exportButton->setDefault(true);
    layout->place(exportButton, 297, 180, 90, 20, QStringLiteral("LT"));
    connect(exportButton, &QPushButton::clicked, this, [this] { onExportClicked(); });

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFont(font10);
    cancel->setAutoDefault(false);
    layout->place(cancel, 204, 180, 81, 20, QStringLiteral("LT"));
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    // Shown while an export runs.
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("progressBar"));
    // An empty range makes Qt show a moving busy indicator instead of a percentage; the job
    // reports no intermediate figures.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->hide();
    layout->place(busy, 25, 182, 160, 16, QStringLiteral("LT"));

    setTabOrder(accounts, presets);
    setTabOrder(presets, from);
    setTabOrder(from, to);
    setTabOrder(to, exportButton);
    setTabOrder(exportButton, cancel);

    m_poll = new QTimer(this);
    m_poll->setInterval(PollInterval);
    connect(m_poll, &QTimer::timeout, this, [this] { pollExport(); });
}

// Covers destruction without a preceding close, for example together with the parent window. The
// job is a child object, so it is deleted by the base destructor after this body has raised the
// stop request.
AccountExportWindow::~AccountExportWindow()
{
    if (m_worker)
        m_worker->requestStop(); // deleted with the window, after it has stopped
}

// The accessors search by object name, so the strings here must match those set in the
// constructor; otherwise they return null.
QComboBox* AccountExportWindow::accountPopup() const { return findChild<QComboBox*>(QStringLiteral("accountPopup")); }
QLabel* AccountExportWindow::accountLabel() const { return findChild<QLabel*>(QStringLiteral("accountLabel")); }
DateSelectorPopup* AccountExportWindow::dateSelector() const
{
    return findChild<DateSelectorPopup*>(QStringLiteral("dateSelector"));
}
SelectAllEditField* AccountExportWindow::fromDateField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("fromDateField"));
}
SelectAllEditField* AccountExportWindow::toDateField() const
{
    return findChild<SelectAllEditField*>(QStringLiteral("toDateField"));
}
QLabel* AccountExportWindow::toLabel() const { return findChild<QLabel*>(QStringLiteral("toLabel")); }
QLabel* AccountExportWindow::datesLabel() const { return findChild<QLabel*>(QStringLiteral("datesLabel")); }
QPushButton* AccountExportWindow::exportButton() const { return findChild<QPushButton*>(QStringLiteral("exportButton")); }
QPushButton* AccountExportWindow::cancelButton() const { return findChild<QPushButton*>(QStringLiteral("cancelButton")); }
QProgressBar* AccountExportWindow::progressBar() const
{
    return findChild<QProgressBar*>(QStringLiteral("progressBar"));
}

void AccountExportWindow::Open() { centerOnScreen(); }

// Show and activation can both arrive for one opening, so the list may be filled twice;
// loadAccounts carries the selection over. During an export the list is left alone.
bool AccountExportWindow::event(QEvent* e)
{
    // Filled as it shows too, not only once the window system makes it the active window: keys
    // typed right after the menu item (Return for Export...) reach it before that.
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) && !isExporting())
        loadAccounts();
    return LocalizedWindow::event(e);
}

// Only asks the job to stop and does not wait for it here. m_worker stays set, so isExporting()
// remains true until the result is collected or the window is gone.
void AccountExportWindow::closeEvent(QCloseEvent* e)
{
    if (m_worker)
        m_worker->requestStop();
    LocalizedWindow::closeEvent(e);
}

// Refills the popup, preferring its present choice over the sidebar's row, so that coming back to
// the window does not undo what the user picked. With account 7 in the popup and account 3 marked
// in the sidebar, 7 is passed on. If neither gives an ID, select stays 0.
void AccountExportWindow::loadAccounts()
{
    QComboBox* popup = accountPopup();
    qint64 select = 0;
    if (popup->currentIndex() != -1) {
        select = popup->currentData().toLongLong();
    } else if (MainWindow* main = MainWindow::existing(); main && main->sidebar) {
        SidebarView* sidebar = main->sidebar;
        if (sidebar->listIndex() >= 0) {
            const QVariant tag = sidebar->cellTag(sidebar->listIndex(), 0);
            // A row tagged with this word, in any letter case, carries no account ID to preselect.
            if (SidebarTag::toText(tag).compare(QLatin1String("association"), Qt::CaseInsensitive) != 0)
                select = SidebarTag::toNumber(tag);
        }
    }
    Globals::fillAccountPopup(popup, 0, select);
    TextFit::fitComboBox(popup);
}

// Returns true with an invalid `out` for an empty field, which means no limit on that side. It
// returns false only after the user has been told and the field has the focus again. The same day
// in both fields covers that whole day: 5 March gives 00:00:00 as From and 23:59:59 as To.
bool AccountExportWindow::readDateField(SelectAllEditField* field, bool endOfDay, QDateTime& out)
{
    out = QDateTime();
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    QDateTime date;
    if (!ValueText::parseDate(text, date, false) || !date.isValid()) {
        RefusedInput::refuseDate(text, localText(QStringLiteral("Please enter a valid date, or leave the field empty.")),
                                 text, this);
        field->setFocus();
        field->selectAll();
        return false;
    }
    // The rows are compared by their clock fields: the bounds are the day's wall-clock 00:00:00
    // and 23:59:59, which exist also on a day whose clocks skip midnight.
    out = QDateTime(date.date(), endOfDay ? QTime(23, 59, 59) : QTime(0, 0), Qt::UTC);
    return true;
}

void AccountExportWindow::onExportClicked()
{
    if (isExporting())
        return;
    CalendarDay::instance().check(); // a preset period follows a day just turned
    QDateTime from, to;
    // The short circuit stops at a bad From date, so the user gets one message at a time.
    if (!readDateField(fromDateField(), false, from) || !readDateField(toDateField(), true, to))
        return;
    // An open side is not compared. From 6 March 00:00:00 against To 5 March 23:59:59 is refused,
    // while equal days pass.
    if (from.isValid() && to.isValid() && from > to) {
        prompter().showMessageBox(localText(QStringLiteral("The From date is after the To date.")), QString(), this);
        fromDateField()->setFocus();
        fromDateField()->selectAll();
        return;
    }

    QComboBox* popup = accountPopup();
    QString name = popup->currentText() + QLatin1Char(' ') + localText(QStringLiteral("Report"));
    // A slash would act as a folder separator in the suggested path. In English, account
    // "Car/Home" suggests "Car-Home Report".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = prompter().saveFileName(localText(QStringLiteral("Export Account")),
                                                 folder.isEmpty() ? name : QDir(folder).filePath(name), QString(), this);
    // Without a selection currentData() would convert to 0, which must not go on as an account ID.
    if (popup->currentIndex() == -1) {
        prompter().showMessageBox(localText(QStringLiteral("Please select an Account.")), QString(), this);
        return;
    }
    const qint64 accountID = popup->currentData().toLongLong();
    if (path.isEmpty())
        return;
    startExport(accountID, path, from, to);
}

// Takes the account and path from the caller, so neither is asked for; the dates still come from
// the fields. Does nothing while an export runs.
void AccountExportWindow::exportToText(qint64 accountID, const QString& path)
{
    QDateTime from, to;
    if (!isExporting() && readDateField(fromDateField(), false, from) && readDateField(toDateField(), true, to))
        startExport(accountID, path, from, to);
}

// Must not be called while an export runs, since m_worker would be overwritten; both callers check
// this first. The job is constructed here, on the window's thread, because it takes its currency
// snapshot at construction.
void AccountExportWindow::startExport(qint64 accountID, const QString& path, const QDateTime& from,
                                         const QDateTime& to)
{
    m_path = path;
    m_worker = new AccountExportJob(this);
    m_worker->accountID = accountID;
    m_worker->from = from;
    m_worker->to = to;
    m_worker->path = path;
    setBusy(true);
    m_progress = std::make_unique<KeyRouter::ProgressScope>(this);
    // The end is taken at once through the worker's notice; the timer stays as the fallback.
    m_worker->notifyReadyTo(this, &AccountExportWindow::pollExport);
    // The inputs and the notice have to be in place by now, as the thread reads the former and may
    // finish at once.
    m_worker->start();
    m_poll->start(PollInterval);
}

bool AccountExportWindow::isExporting() const { return m_worker != nullptr; }

// Cancel is left out of the list, so it stays usable as the way to stop a running export.
void AccountExportWindow::setBusy(bool busy)
{
    for (QWidget* w : std::initializer_list<QWidget*>{accountPopup(), dateSelector(), fromDateField(), toDateField(),
                                                      exportButton()})
        w->setEnabled(!busy);
    progressBar()->setVisible(busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Notice and timer may both fire for the same end; whichever comes second finds m_worker null and
// returns.
void AccountExportWindow::pollExport()
{
    if (!m_worker || !m_worker->hasFinished())
        return;
    m_poll->stop();
    // The finished mark can precede the actual end of the thread, so wait for that before deleting
    // the job.
    m_worker->wait();
    // Copied out because the code and message are needed after the job is deleted.
    const AccountExportJob::Result r = m_worker->result();
    delete m_worker;
    // Cleared before any message box, whose own event loop can deliver further events to this
    // window; these must see the export as over.
    m_worker = nullptr;
    setBusy(false);
    // Keys typed meanwhile go on to the window behind once it has closed, or to this window
    // when it stays.
    const std::unique_ptr<KeyRouter::ProgressScope> ended = std::move(m_progress);
    // The scope moved into `ended` lives until this function returns, thus past the close or the
    // message box.
    switch (r.outcome) {
    case AccountExportJob::Outcome::Written:
        // Deletion on close is deferred, so the object outlives the rest of this function.
        close();
        break;
    case AccountExportJob::Outcome::DatabaseError:
        App().showDatabaseError(false, r.code, r.message);
        break;
    case AccountExportJob::Outcome::FileError:
        prompter().showMessageBox(localText(QStringLiteral("The file could not be written.")),
                          m_path + QStringLiteral("\n\n") + r.message, this);
        break;
    case AccountExportJob::Outcome::Cancelled:
        break;
    }
}

// During an export this also stops the job, through closeEvent.
void AccountExportWindow::onCancelClicked() { close(); }
