#include "import/PastedImportWindows.h"

#include "app/AppCommands.h"
#include "app/MenuBar.h"
#include "controls/SelectAllTextArea.h"
#include "import/PastedStatementImport.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "import/BraintreeImportWindow.h"
#include "import/PayPalImportWindow.h"
#include "mainwindow/InterfacePictures.h"
#include "model/ConfirmStartDate.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "model/RecordChanges.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QSignalBlocker>
#include <QTreeWidget>

using Localization::localText;

namespace PastedImportWindows {

void registerPastedImportWindows()
{
    AppCommandHooks& h = AppCommands::hooks();
    h.showPayPalImport = [] {
        PayPalImportWindow* w = PayPalImportWindow::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
    h.showBraintreeImport = [] {
        BraintreeImportWindow* w = BraintreeImportWindow::instance();
        w->show();
        w->raise();
        w->activateWindow();
    };
}

qint64 chosenAccount(const QComboBox* combo)
{
    const int i = combo->currentIndex();
    if (i < 0 || (combo->isEditable() && combo->currentText() != combo->itemText(i)))
        return -1;
    return combo->itemData(i).toLongLong();
}

namespace {

// Fills box `i` of the three with every account, selecting `id` (else showing `typed`).
void fillAccountChoice(QComboBox* const combos[3], int i, qint64 id, const QString& typed)
{
    const QSignalBlocker block(combos[i]);
    Globals::fillNameCombo(combos[i], 0, id > 0 ? id : -1, typed, -2, i == 0 ? 3 : -1);
}

} // namespace

void loadAccountChoices(QComboBox* const combos[3])
{
    const PastedImport::Settings stored = PastedImport::readSettings(Preferences::payPalImportSettings);
    const qint64 ids[3] = {stored.bank, stored.income, stored.fees};
    for (int i = 0; i < 3; ++i)
        fillAccountChoice(combos, i, ids[i], QString());
}

void reloadAccountChoices(QComboBox* const combos[3])
{
    for (int i = 0; i < 3; ++i)
        fillAccountChoice(combos, i, chosenAccount(combos[i]), combos[i]->currentText());
}

bool checkAccountChoices(QComboBox* const combos[3], QLabel* const canvases[3], bool statuses[3], bool showMessages,
                         QWidget* parent)
{
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        statuses[i] = PastedImport::choicePasses(i, chosenAccount(combos[i]));
        if (!statuses[i]) {
            all = false;
            if (showMessages)
                prompter().showMessageBox(PastedImport::choiceMessage(i), QString(), parent);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const QString picture = statuses[i] ? QStringLiteral("success") : QStringLiteral("problem");
        canvases[i]->setPixmap(InterfacePictures::pixmap(picture));
        canvases[i]->setProperty("backdrop", picture);
        canvases[i]->repaint();
    }
    return all;
}

bool askImportAnyway(const QString& message, const QStringList& lines, const QString& consequence, QWidget* parent)
{
    // At most ten lines, each cut to a width a message dialog keeps on the screen: a pasted
    // cell may hold a whole paragraph.
    constexpr qsizetype kLineChars = 90;
    QStringList shown;
    for (const QString& line : lines.mid(0, 10)) {
        QString one = line;
        one.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
        if (one.size() > kLineChars)
            one = one.left(kLineChars - 1) + QChar(0x2026);
        shown << one;
    }
    QString explanation = shown.join(u'\n');
    if (lines.size() > 10)
        explanation += u'\n' + localText(QStringLiteral("and")) + u' ' + QString::number(lines.size() - 10) + u' '
                       + localText(QStringLiteral("more"));
    explanation += QStringLiteral("\n\n") + consequence;
    // Cancel is the default, as in the delimited import: rows that do not read are never
    // written by a press of Return.
    const QString anyway = localText(QStringLiteral("Import Anyway"));
    return prompter().askButtons(Prompter::Kind::Warn, message, explanation, {localText(QStringLiteral("Cancel")), anyway}, 0,
                                 Prompter::Icon::Caution, parent)
           == anyway;
}

void removeRows(QTreeWidget* list, const QSet<QTreeWidgetItem*>& gone)
{
    list->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> kept;
    kept.reserve(list->topLevelItemCount());
    while (list->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = list->takeTopLevelItem(list->topLevelItemCount() - 1);
        if (gone.contains(item))
            delete item;
        else
            kept.prepend(item);
    }
    list->addTopLevelItems(kept);
    list->setUpdatesEnabled(true);
}

void finishImport(const qint64 accounts[3], qint64 year, const QStringList& types, int count, QWidget* parent)
{
    Globals::recalculateAccountBalance(accounts[0], year, false);
    Preferences::payPalImportSettings = PastedImport::settingsText(accounts[0], accounts[1], accounts[2], types);
    Preferences::savePreferences();
    prompter().showMessageBox(localText(QStringLiteral("Imported")) + u' '
                          + Localization::countedText(count, "Item", "Items") + u'.',
                      QString(), parent);
}

} // namespace PastedImportWindows

// ---- the shared window -----------------------------------------------------------------------

PastedImportWindow::PastedImportWindow(const QString& objectName, const QString& title, QSize designed, QSize minimum)
    : QDialog(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(objectName);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    setWindowTitle(title);
    m_content = MenuBar::instance().createContentArea(this, designed, minimum);
    m_layout = new AnchorLayout(m_content, designed);
    // An account made, renamed or removed while the window is open (in the account editor, by
    // another import) shows in the boxes at once; the choices made there stay.
    Globals::listenForRecordChanges(this, [this](Globals::RecordKinds kinds) {
        if ((kinds & Globals::RecordKind::Accounts) && m_accountsLoaded && Db::isOpen()) {
            PastedImportWindows::reloadAccountChoices(m_combos);
            updateStatusMarks(false);
        }
    });
}

void PastedImportWindow::place(QWidget* w, const char* name, int left, int top, int width, int height,
                               const char* locks)
{
    w->setObjectName(QString::fromLatin1(name));
    m_layout->place(w, left, top, width, height, QString::fromLatin1(locks));
}

void PastedImportWindow::createPages(int width, int height)
{
    m_pages = new QStackedWidget(m_content);
    place(m_pages, "pages", 0, 0, width, height, "LTRB");
    for (QWidget*& p : m_page) {
        p = new QWidget(m_pages);
        m_pages->addWidget(p);
    }
}

void PastedImportWindow::createAccountChoices(QWidget* page, const ChoiceLayout& at)
{
    static const char* const comboNames[3] = {"bankCombo", "incomeCombo", "feesCombo"};
    static const char* const labelNames[3] = {"bankLabel", "incomeLabel", "feesLabel"};
    static const char* const canvasNames[3] = {"bankMark", "incomeMark", "feesMark"};
    auto sized = [&at](QWidget* w) {
        if (at.textSize > 0) {
            QFont f = w->font();
            f.setPointSize(at.textSize);
            w->setFont(f);
        }
    };
    for (int i = 0; i < 3; ++i) {
        m_combos[i] = new QComboBox(page);
        m_combos[i]->setEditable(true);
        m_combos[i]->setInsertPolicy(QComboBox::NoInsert);
        m_combos[i]->completer()->setCompletionMode(QCompleter::InlineCompletion);
        sized(m_combos[i]);
        place(m_combos[i], comboNames[i], at.comboLeft, at.comboTops[i], 190, 20, "LT");
        connect(m_combos[i], &QComboBox::currentIndexChanged, this, [this] { onAccountChanged(); });
        connect(m_combos[i], &QComboBox::editTextChanged, this, [this] { onAccountChanged(); });
        auto* label = new QLabel(QString::fromLatin1(at.labelTexts[i]), page);
        sized(label);
        place(label, labelNames[i], at.labelLeft, at.labelTops[i], 131, 20, "LT");
        m_canvases[i] = new QLabel(page);
        m_canvases[i]->setFocusPolicy(Qt::NoFocus);
        place(m_canvases[i], canvasNames[i], at.canvasLeft, at.canvasTops[i], 16, 16, "LT");
    }
}

void PastedImportWindow::refuseLargePastes(SelectAllTextArea* field)
{
    field->acceptPaste = [this](const QString& text) {
        if (!PastedImport::tooLarge(text))
            return true;
        prompter().showMessageBox(PastedImport::tooLargeMessage(), QString(), this);
        return false;
    };
}

void PastedImportWindow::createProgress(int left, int top)
{
    m_progress = new QProgressBar(m_content);
    m_progress->setTextVisible(false);
    place(m_progress, "progressBar", left, top, 300, 16, "LB");
    m_progress->hide();
}

void PastedImportWindow::loadAccounts()
{
    PastedImportWindows::loadAccountChoices(m_combos);
    m_accountsLoaded = true;
    updateStatusMarks(false);
}

bool PastedImportWindow::updateStatusMarks(bool showMessages)
{
    return PastedImportWindows::checkAccountChoices(m_combos, m_canvases, choicesPass, showMessages, this);
}

void PastedImportWindow::startImport(PastedImport::Plan plan)
{
    for (int i = 0; i < 3; ++i)
        m_accounts[i] = PastedImportWindows::chosenAccount(m_combos[i]);
    plan.bank = m_accounts[0];
    plan.income = m_accounts[1];
    plan.fees = m_accounts[2];
    // Payments before an account's start date would count nowhere: offered to move it first.
    if (!ImportFilePost::offerStartDates(PastedImport::firstDays(plan), plan.newStartDates, this))
        return;
    // The payments are written on a worker behind the imports' modal progress window: it
    // counts them, nothing else can be begun meanwhile, and Cancel rolls them all back.
    setBusy(true);
    ImportFilePost::Control control;
    PastedImport::WriteResult result;
    Db::WriteError error;
    bool ok = false;
    m_importing = true;
    ImportProgressDialog::run(localText(QStringLiteral("Importing...")), plan.payments.size(), control, [&] {
        ok = PastedImport::writePlan(
            plan, result, error, [&control](int done) { control.done.store(done); },
            [&control] { return control.cancel.load(); });
    });
    m_importing = false;
    setBusy(false);
    if (!ok) {
        // nothing stored; the window stays on its account page
        if (control.cancel.load())
            prompter().showMessageBox(localText(QStringLiteral("The import was cancelled. Nothing was imported.")),
                              QString(), this);
        else
            Db::reportError(error.code, error.message);
        return;
    }
    // An account whose start date moved counts rows it did not count before, in every year
    // (the views reload with the bank account's recalculation after it).
    Globals::recalculateMovedStartDates(plan.newStartDates, true);
    imported(result);
}

void PastedImportWindow::setBusy(bool busy)
{
    // The count is shown by the progress window the write runs behind; the bar stays hidden.
    m_pages->setEnabled(!busy);
}

void PastedImportWindow::closeEvent(QCloseEvent* e)
{
    // The rows being written are stored whole or not at all: the window waits for them.
    if (isImporting()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void PastedImportWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept(); // no cancel button: only the close box cancels
        return;
    }
    QDialog::keyPressEvent(e);
}
