/*
 * Runs a modal dialog in which the user picks an account, or creates one, to stand in for an
 * account that is missing or must be chosen. The constructor builds the controls, and the dialog
 * is then driven through showModal, which fills the list, preselects a row, sets the prompt and
 * blocks until the dialog closes. The result travels through chosenAccountID, which the OK and New
 * Account handlers set just before accepting. passedOverAccountID is shared by the preselection
 * and the OK check, so the account on the other side of the rows is neither suggested nor accepted
 * from the list.
 */
#include "accounts/SelectAccountDialog.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "mainwindow/AccountTreeList.h"
#include "model/AccountTypes.h"
#include "model/Globals.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

using Localization::localText;

SelectAccountDialog::SelectAccountDialog(QWidget* parent) : LocalizedWindow(parent, MovableModal)
{
    setWindowTitle(QStringLiteral("Select Account"));
    setFixedSize(631, 393);
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
                   & ~Qt::WindowMaximizeButtonHint);
    // The rectangles below are measured in this 631 x 393 layout; for example, the list ends at 44
    // + 297 = 341, 12 above the buttons at 353.
    auto* layout = new AnchorLayout(this, QSize(631, 393));

    auto* prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("promptLabel"));
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true); // a long name, or one holding a line break, shows whole
    // Plain text keeps an account name that contains markup characters from being rendered as rich
    // text.
    prompt->setTextFormat(Qt::PlainText);
    layout->place(prompt, 20, 14, 591, 20, QStringLiteral("LTR"));

    auto* list = new AccountTreeList(this);
    // The name must be set before onAccountListOpened is called below: that method finds the list
    // by this name and does nothing when the lookup gives null.
    list->setObjectName(QStringLiteral("accountList"));
    list->setListColumnCount(2);
    list->defaultRowHeight = 18;
    list->setHeaderHidden(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // With the last section not stretched, column 0 takes the spare width and column 1 stays as
    // wide as its contents.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The list opens with the window: the setup form is on before showModal fills it.
    onAccountListOpened();
    list->Open = [this] { onAccountListOpened(); };
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->place(list, 20, 44, 591, 297, QStringLiteral("LTRB"));
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { onAccountDoubleClicked(); });

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // Auto-default is off on all three buttons, so Return keeps meaning OK even when the focus is
    // on another button.
    ok->setAutoDefault(false);
    ok->setDefault(true);
    layout->place(ok, 531, 353, 80, 20, QStringLiteral("RB"));
    connect(ok, &QPushButton::clicked, this, [this] { onOkClicked(); });

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    layout->place(cancel, 439, 353, 80, 20, QStringLiteral("RB"));
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    auto* create = new QPushButton(localText(QStringLiteral("New Account...")), this);
    create->setObjectName(QStringLiteral("newAccountButton"));
    create->setAutoDefault(false);
    layout->place(create, 20, 353, 120, 20, QStringLiteral("LB"));
    connect(create, &QPushButton::clicked, this, [this] { onNewAccountClicked(); });

    // Tab as the dialog reads: the list, then the buttons from left to right.
    setTabOrder(list, create);
    setTabOrder(create, cancel);
    setTabOrder(cancel, ok);
}

// The accessors look the controls up by object name, so a name changed in the constructor must be
// changed here too, or the result is null.
QLabel* SelectAccountDialog::promptLabel() const { return findChild<QLabel*>(QStringLiteral("promptLabel")); }
AccountTreeList* SelectAccountDialog::accountList() const
{
    return findChild<AccountTreeList*>(QStringLiteral("accountList"));
}
QPushButton* SelectAccountDialog::okButton() const
{
    return findChild<QPushButton*>(QStringLiteral("okButton"));
}
QPushButton* SelectAccountDialog::cancelButton() const
{
    return findChild<QPushButton*>(QStringLiteral("cancelButton"));
}

QPushButton* SelectAccountDialog::newAccountButton() const
{
    return findChild<QPushButton*>(QStringLiteral("newAccountButton"));
}

// Only mode -1 uses the name. A mode outside -1, 1, 2 and 3 gives an empty string; showModal tests
// for the same four values, so a new mode has to be added in both places.
QString SelectAccountDialog::promptText(qint64 mode, const QString& name)
{
    switch (mode) {
    case -1:
        return localText(QStringLiteral("The Account named")) + QStringLiteral(" \"") + name
               + QStringLiteral("\" ")
               + localText(QStringLiteral("could not be found. Which Account would you like to use instead?"));
    case 1: return localText(QStringLiteral("Please select an Account From for this import."));
    case 2: return localText(QStringLiteral("Please select an Account To for this import."));
    case 3: return localText(QStringLiteral("Please select the default Account for this import."));
    default: return QString();
    }
}

void SelectAccountDialog::loadAccounts()
{
    App().addToMethodTrail(QStringLiteral("1320101"));
    try {
        accountList()->loadAccountTree(QString());
    } catch (const std::exception&) {
        // A failed read leaves the rows read so far; the user can still choose or cancel.
    }
}

void SelectAccountDialog::onAccountListOpened()
{
    if (AccountTreeList* list = accountList())
        list->isForSetup = true;
}

qint64 SelectAccountDialog::showModal(const QString& name, const AccountForRow& row)
{
    App().addToMethodTrail(QStringLiteral("1320102"));
    loadAccounts();
    // A positive value set beforehand wins over the row's other side. This has to be settled
    // before firstChoice runs, which reads it.
    if (passedOverAccountID <= 0)
        passedOverAccountID = row.otherSideID;
    AccountTreeList* list = accountList();
    const int first = firstChoice(row);
    if (first >= 0)
        list->setListIndex(first);
    if (list->listCount() > 0)
        list->setFocus();
    // A question carried by the row takes precedence over the mode's text. With neither, the label
    // is left as it was.
    if (!row.question.isEmpty())
        promptLabel()->setText(row.question);
    else if (promptMode == -1 || promptMode == 1 || promptMode == 2 || promptMode == 3)
        promptLabel()->setText(promptText(promptMode, name));
    // Measures the label, so it must follow the text being set.
    fitPrompt();
    // Kept for onNewAccountClicked, which runs while exec is blocking.
    m_name = name;
    m_row = row;
    exec();
    // Cancelling leaves chosenAccountID untouched, so the value it held before is returned.
    return chosenAccountID;
}

// Returns a row index of the list, not an account ID, or -1 when no row qualifies. The list must
// already be loaded.
int SelectAccountDialog::firstChoice(const AccountForRow& row) const
{
    // The types of the listed accounts, read once.
    QHash<qint64, qint64> types;
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, Type FROM Accounts");
        while (q.executeStep())
            types.insert(q.getColumn(0).getInt64(), q.getColumn(1).getInt64());
    } catch (const std::exception&) {
        types.clear(); // unread: the first account other than the passed-over one
    }
    // -1 means there is no other side or its type is unknown; every account then counts as
    // fitting.
    const qint64 partnerType = row.otherSideID > 0 ? types.value(row.otherSideID, -1) : -1;
    const AccountTreeList* list = accountList();
    // The account the row points at, when it is listed and not the one passed over.
    if (row.firstChoiceID > 0 && row.firstChoiceID != passedOverAccountID)
        for (int r = 0; r < list->listCount(); ++r)
            if (list->accountIDAt(r) == row.firstChoiceID)
                return r;
    // Best first: an account of the type the row needs that its other side can exchange money
    // with, then any such account, then any account; a header row (where OK does nothing)
    // never.
    int best = -1;
    // 3 is worse than any real rank, so the first eligible row is taken; the loop ends early at
    // rank 0, which cannot be beaten.
    int bestRank = 3;
    for (int r = 0; r < list->listCount() && bestRank > 0; ++r) {
        const qint64 id = list->accountIDAt(r);
        if (id < 0 || (passedOverAccountID > 0 && id == passedOverAccountID))
            continue;
        const qint64 type = types.value(id, -1);
        const bool fits = partnerType < 0 || row.isAnyPairingAccepted || AccountTypes::canExchange(partnerType, type);
        // 0 fits and has the wanted type, 1 only fits, 2 does not fit. Ranks 2, 1, 1, 0 in
        // successive rows move the choice to the first, second and then fourth row; the third is
        // skipped because a tie keeps the earlier row.
        const int rank = !fits ? 2 : type >= 0 && type == row.type ? 0 : 1;
        if (rank < bestRank) {
            best = r;
            bestRank = rank;
        }
    }
    return best;
}

void SelectAccountDialog::fitPrompt()
{
    // The prompt takes the lines its text needs; the dialog grows by as much (up to the
    // screen's height) and the list keeps its height below the prompt.
    QLabel* prompt = promptLabel();
    AnchorLayout* layout = AnchorLayout::of(prompt);
    const int needed = prompt->heightForWidth(prompt->width());
    // 393 is the dialog's initial height and 60 is held back. A 900 high screen leaves 447 to
    // grow; a negative result counts as 0 below.
    const int room = (screen() ? screen()->availableGeometry().height() : 900) - 393 - 60;
    // If the text needs 48 and the label is 20 high, extra is 28: the dialog grows from 393 to 421
    // and the list moves from y 44 to 72.
    const int extra = std::min(needed - prompt->height(), std::max(room, 0));
    if (!layout || extra <= 0)
        return;
    // Read before the resize, so that the list is placed from its old position and height.
    const QRect list = layout->currentRect(accountList());
    setFixedSize(width(), height() + extra);
    layout->setRect(prompt, QRect(prompt->x(), prompt->y(), prompt->width(), prompt->height() + extra));
    layout->setRect(accountList(), QRect(list.x(), list.y() + extra, list.width(), list.height()));
    // The tooltip holds the full text even when the screen limit leaves the label too short for
    // it.
    prompt->setToolTip(prompt->text());
}

void SelectAccountDialog::onOkClicked()
{
    const int row = accountList()->listIndex();
    if (row < 0)
        return;
    const qint64 id = accountList()->accountIDAt(row);
    if (id < 0)
        return; // an association header
    // The passed-over account is still listed and selectable, so it is refused here and the dialog
    // stays open.
    if (passedOverAccountID > 0 && id == passedOverAccountID) {
        prompter().showMessageBox(
            localText(QStringLiteral("Please choose another Account.")),
            QStringLiteral("\"") + Globals::accountNameOf(id) + QStringLiteral("\" ")
                + localText(QStringLiteral("is already the other Account of these rows, and an Account cannot pay "
                                           "itself.")),
            this);
        return;
    }
    chosenAccountID = id;
    accept();
}

void SelectAccountDialog::onCancelClicked() { reject(); }

// The new account becomes the answer directly, without reloading the list or passing through the
// checks in onOkClicked.
void SelectAccountDialog::onNewAccountClicked()
{
    const qint64 id = AccountWindow::createNamed(m_name, m_row, this);
    if (id <= 0)
        return; // cancelled: the choice goes on
    chosenAccountID = id;
    accept();
}

bool SelectAccountDialog::keyDown(const QString& key) { return closeOnEscape(key); }

// Goes through the same checks as OK, so double-clicking a header row does not close the dialog.
void SelectAccountDialog::onAccountDoubleClicked() { onOkClicked(); }
