/*
 * Builds and serves the setup assistant's pages for the welcome, the introduction, accounts,
 * people, transactions and the tutorial. The two create methods lay out the controls and connect
 * them; the load methods fill the lists, the preset popup and the transaction count from the
 * database and can be run again at any time after that. Adding preset or basic accounts runs as
 * one write and then tells other open lists. Imports and the historical data editor are reached
 * through the hooks in AppCommands, which may be empty, so buttons are enabled by them and
 * handlers test them.
 */
#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPushButton.h"
#include "mainwindow/AccountTreeList.h"
#include "model/CompanySettings.h"
#include "model/Localization.h"
#include "model/RecordChanges.h"
#include "model/Globals.h"
#include "model/AccountInfo.h"
#include "model/AccountTypes.h"
#include "model/PayeeInfo.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <stdexcept>

using namespace CompanySettingsParts;

namespace {

// The welcome banner.
class BannerView : public QWidget {
public:
    explicit BannerView(CompanySettingsWindow* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        // The window behind shows through wherever paintBanner leaves the area transparent, for
        // instance when the picture is missing or smaller than the widget.
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        // The drawing lives in the window class, which has access to the company pictures; this
        // widget supplies just the surface and its current size.
        m_owner->paintBanner(g, width(), height());
    }

private:
    // Not owned. The banner is a child of one of this window's pages and must not outlive it, as
    // painting uses the pointer without a check.
    CompanySettingsWindow* m_owner;
};

} // namespace

// ---- welcome, intro and tutorial pages --------------------------------------------------------

void CompanySettingsWindow::createAssistantPages()
{
    // Welcome page.
    bannerCanvas = new BannerView(this, page(2));
    bannerCanvas->setObjectName(QStringLiteral("bannerCanvas"));
    place(bannerCanvas, 186, 24, 672, 180);
    label(2, "welcomeTitleLabel", QStringLiteral("Welcome to Quillmark! "), 241, 228, 573, 20, 14, Bold);
    // Kept in a member, unlike the title above it, so that other methods of the window can reach
    // it after the page is built.
    welcomeLabel = label(2, "welcomeLabel",
                        QStringLiteral("Quillmark is a professional accounting package that mixes ease of use and a "
                                       "streamlined interface with double-entry accounting features found in larger "
                                       "accounting packages."),
                        241, 254, 558, 135, 12, Multi);

    // Introduction page.
    label(4, "introTitleLabel", QStringLiteral("Setup Assistant Intro"), 209, 23, 629, 20, 14, Bold | Centre | Localized);
    label(4, "introTextLabel",
          QStringLiteral(
              "This setup assistant will help you create a new Quillmark company file. If you'd like to simply browse "
              "the program, you can leave this assistant at any time by pushing the Leave Setup Assistant button "
              "below.\r\n\r\nYou can import your data using several methods, including Delimited Text, IIF files, "
              "Brackenwell Import, Apple Address Book import, and more. Quillmark also gives you tools to help you "
              "easily enter historical data for use in charts and periodic totals.\r\n\r\nDepending on the accounting "
              "system you used before, you will be able to import some if not all of your data. Some popular "
              "accounting solutions, however, do not allow you to export all of your data, which can make it "
              "difficult to migrate to a new solution. Quickbooks\u00AE for Mac, for example, does not allow you to "
              "export information regarding your transactions or your split transactions without purchasing third "
              "party solutions to export the data to a file or database.\r\n\r\nThis setup assistant will help you "
              "import and create your Accounts, People, and Transactions and get you to the point where you can "
              "begin using Quillmark to track your businesses income, expenses, and balances."),
          209, 79, 629, 276, 12, Multi | Localized);
    sampleDataButton = button(4, "sampleDataButton", QStringLiteral("Generate Sample Data..."), 209, 390, 211, 20);
    connect(sampleDataButton, &QPushButton::clicked, this, [this] { onSampleDataClicked(); });
    label(4, "sampleDataNoteLabel",
          QStringLiteral("If you'd like to simply browse the program, you can have Quillmark generate some random "
                         "Sample Data for you. This will exit the setup assistant and create some Accounts and "
                         "Transactions you can then view using the many tools in Quillmark."),
          209, 422, 385, 53, 11, Multi | Localized);

    // Tutorial page.
    label(8, "tutorialTitleLabel", QStringLiteral("Tutorial"), 209, 22, 629, 20, 14, Bold | Centre);
    label(8, "doubleEntryTitleLabel", QStringLiteral("Double Entry Book-Keeping"), 209, 60, 387, 20, 12, Bold);
    label(8, "doubleEntryTextLabel",
          QStringLiteral(
              "Now that you're done with the initial setup of your company, you can learn how to actually use "
              "Quillmark. The first step is understanding double-entry bookkeeping, an accounting method used by "
              "nearly all comprehensive accounting programs. Double-entry bookkeeping is where a transaction goes "
              "from one account to another. Every transaction would be considered a \"transfer\" of funds from one "
              "account to another. This is quite easy to understand when entering transactions between bank "
              "accounts with running balances, but can sometimes become confusing when expense and income accounts "
              "are introduced into the system. An income account, for example \"Software Sales,\" is similar to a "
              "limitless bank account with no running balance. When your company makes a sale, you create a "
              "transaction from \"Software Sales\" into your bank account. Income and expense accounts are similar "
              "to \"categories\" in banking and checkbook applications, but instead they are their own accounts that "
              "can be viewed and reported on.\r\n\r\nAnother example is when you make a payment for your telephone "
              "bill. You would make a payment from your bank account to the expense account \"Telephone,\" which "
              "would deduct the amount paid from your bank account and then be shown in the expense account's "
              "summary. The money is going to the expense account, but there are no running balances for income and "
              "expense accounts, there are instead totals for periods of time. Expense and income accounts are "
              "basically paths for money to enter or leave your company, while allowing you to maintain accurate "
              "books and easily generate reports."),
          209, 82, 629, 214, 11, Multi);
    doubleEntryLinkLabel = label(8, "doubleEntryLinkLabel",
                         QStringLiteral("Click Here for more information regarding Double-Entry Bookkeeping"), 319,
                         303, 409, 33, 11, Multi | Centre);
    makeLink(doubleEntryLinkLabel);
    label(8, "interfaceTutorialTitleLabel", QStringLiteral("Interface and Quillmark Specific Tutorial"), 209, 347, 330, 20, 12, Bold);
    label(8, "interfaceTutorialTextLabel",
          QStringLiteral("Even though Quillmark is new, there are quite a few neat and useful tips to learn about the "
                         "interface and program in general. If you'd like to open the Quillmark Beginners tutorial, "
                         "click on the link below."),
          209, 369, 629, 29, 11, Multi);
    tutorialLinkLabel = label(8, "tutorialLinkLabel", QStringLiteral("Click Here to launch the Quillmark Beginners Tutorial"),
                         334, 407, 379, 33, 11, Multi | Centre);
    makeLink(tutorialLinkLabel);
    label(8, "setupCompleteLabel", QStringLiteral("Company Setup Complete!"), 209, 449, 459, 20, 12, Bold);
    label(8, "finishNoteLabel", QStringLiteral("Click the Finish button below to begin using Quillmark!"), 209, 471, 629,
          18, 11, Multi);
}

void CompanySettingsWindow::paintBanner(QPainter& g, int width, int height)
{
    // Source mode replaces the pixels together with their alpha. In the usual SourceOver mode a
    // transparent fill would change nothing and old pixels would stay.
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillRect(0, 0, width, height, Qt::transparent);
    // Back to blending before the picture is drawn, so that its own transparent parts leave the
    // background alone.
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The picture is drawn at its own size from the top left corner, not scaled to the widget;
    // what does not fit is clipped. A null picture leaves the whole area transparent.
    const QPixmap banner = companyPicture(QStringLiteral("IMGCompanyTop"));
    if (!banner.isNull())
        g.drawPixmap(QPointF(0, 0), banner);
}

bool CompanySettingsWindow::onDoubleEntryLinkClicked()
{
    UrlOpener::open(QUrl(doubleEntryArticleUrl));
    return false;
}

bool CompanySettingsWindow::onTutorialLinkClicked()
{
    UrlOpener::open(QUrl(beginnersTutorialUrl));
    return false;
}

// ---- accounts, people and transactions pages ---------------------------------------------------

void CompanySettingsWindow::createDataPages()
{
    // Accounts page.
    label(5, "accountsTitleLabel", QStringLiteral("Accounts"), 209, 23, 629, 20, 14, Bold | Centre);
    label(5, "accountsTextLabel",
          QStringLiteral("Here you can import and create your Accounts. Accounts vary from Bank and Credit Card "
                         "accounts (your standard accounts) to expense and income accounts (where your money goes to "
                         "or comes from). You can choose to setup your accounts later, or you can use our recommended "
                         "preset accounts for your industry.\r\n\r\nOnce the Accounts are set up, you can then import "
                         "Transactions, add historical data, and make further changes to your Accounts."),
          209, 66, 358, 136, 11, Multi);
    label(5, "presetsNoteLabel",
          QStringLiteral("Quillmark has several Income and Expense Account Presets to allow for quick Account "
                         "creation. These presets are a collection of Accounts commonly used in the selected "
                         "industry. Selecting and adding a preset will add the specified Accounts to the end of the "
                         "Account list on the right."),
          209, 201, 358, 83, 11, Multi);
    presetPopup = new QComboBox(page(5));
    presetPopup->setObjectName(QStringLiteral("presetPopup"));
    // This item stands until loadPresetSets replaces it with the real sets. It carries no item
    // data, while those sets carry the number that addPresetAccounts reads.
    presetPopup->addItem(QStringLiteral("Not Yet Available"));
    presetPopup->setCurrentIndex(0);
    place(presetPopup, 209, 286, 358, 20);
    addPresetButton = button(5, "addPresetButton", QStringLiteral("Add Selected Preset"), 209, 310, 151, 20, 11);
    connect(addPresetButton, &QPushButton::clicked, this, [this] { addPresetAccounts(); });
    label(5, "accountsImportNoteLabel",
          QStringLiteral("You can also manually create Accounts or import Accounts from compatible file types. You "
                         "can create and import Accounts at any time in Quillmark, and do not need to create "
                         "your Accounts in this Company Setup Assistant."),
          209, 358, 358, 57, 11, Multi);
    newAccountButton = button(5, "newAccountButton", QStringLiteral("Create New Account..."), 209, 427, 151, 20);
    importAccountsButton = button(5, "importAccountsButton", QStringLiteral("Import From File..."), 416, 427, 151, 20);
    // This button and the file import button above are connected at the end of the method,
    // together with their counterparts on the people and transactions pages.
    brackenwellAccountsButton = button(5, "brackenwellAccountsButton", QStringLiteral("Import Accounts From Brackenwell Debt/Credit Types..."),
                          209, 459, 358, 20);
    accountList = new AccountTreeList(page(5));
    accountList->setObjectName(QStringLiteral("accountList"));
    accountList->setListColumnCount(2);
    accountList->defaultRowHeight = 22;
    accountList->setHeaderHidden(true);
    accountList->setSelectionMode(QAbstractItemView::SingleSelection);
    accountList->header()->setStretchLastSection(false);
    accountList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    accountList->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // the type column as wide as its widest word (up to two fifths of the list), so the names
    // keep the rest
    int typeWidth = 0;
    // Measured in the list's own font over the type names the program has loaded, so the column
    // follows the translation in use.
    for (const QString& typeName : App().accountTypeNames)
        typeWidth = std::max(typeWidth, accountList->fontMetrics().horizontalAdvance(typeName));
    // The cap is 259 * 2 / 5 = 103, where 259 is the list's width as placed below. A widest word
    // of 70 gives 82, one of 120 would need 132 and gets 103. Without type names there is nothing
    // to measure and the column is 80 wide.
    accountList->header()->resizeSection(1, typeWidth > 0 ? std::min(typeWidth + 12, 259 * 2 / 5) : 80);
    accountList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    accountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    accountList->isForSetup = true; // the list's setup form, before anything fills it
    place(accountList, 579, 66, 259, 425);
    connect(accountList, &QTreeWidget::itemDoubleClicked, this, [this] { onAccountDoubleClicked(); });
    connect(newAccountButton, &QPushButton::clicked, this, [this] { onNewAccountClicked(); });

    // People page.
    label(6, "peopleTitleLabel", QStringLiteral("People"), 209, 23, 629, 20, 14, Bold | Centre);
    label(6, "peopleTextLabel",
          QStringLiteral("Here you can import and create your People. People can be classified as Employees, "
                         "Customers, Vendors, or Other. Each transaction in Quillmark can be associated with a person "
                         "(or multiple people in the case of split transactions), and you can easily view the "
                         "transaction history for each person.\r\n\r\nYou can pre-enter people using this company "
                         "setup window, pre-enter people using the People Tracker after you exit this window, or you "
                         "can enter People while entering transactions."),
          209, 66, 358, 130, 11, Multi | Localized);
    // The address-book import: contacts of a vCard file, imported as people of one type.
    addressBookLabel = label(6, "addressBookLabel",
                         QStringLiteral("You can import People of one type at a time from your address book."), 209,
                         204, 358, 34, 11, Multi);
    addressBookImportButton = button(6, "addressBookImportButton", QStringLiteral("Import People From Address Book..."), 209, 242, 240, 20);
    addressBookNoteLabel = label(6, "addressBookNoteLabel",
                         QStringLiteral("People are imported once; each contact's address book ID is stored with the "
                                        "person."),
                         209, 268, 358, 34, 11, Multi);
    connect(addressBookImportButton, &QPushButton::clicked, this, [] {
        // The hook is looked up when the button is clicked, not when the page is built, so one
        // installed or removed later is respected. An empty hook must not be called.
        if (AppCommands::hooks().showAddressBookImport)
            AppCommands::hooks().showAddressBookImport(true);
    });
    label(6, "peopleImportNoteLabel",
          QStringLiteral("You can manually create People or import People from compatible file types. You can create "
                         "and import People at any time in Quillmark, and do not need to create your People in "
                         "this Company Setup Assistant."),
          209, 354, 358, 65, 11, Multi);
    newPersonButton = button(6, "newPersonButton", QStringLiteral("Create New Person..."), 209, 427, 171, 20);
    importPeopleButton = button(6, "importPeopleButton", QStringLiteral("Import From File..."), 394, 427, 171, 20);
    brackenwellContactsButton = button(6, "brackenwellContactsButton", QStringLiteral("Brackenwell Contacts..."), 209, 459, 171, 20);
    brackenwellEmployeesButton = button(6, "brackenwellEmployeesButton", QStringLiteral("Brackenwell Employees..."), 394, 459, 171, 20);
    peopleList = new AlternatingListBox(page(6));
    peopleList->setObjectName(QStringLiteral("peopleList"));
    peopleList->setListColumnCount(2);
    peopleList->setHeaderHidden(true);
    peopleList->setSelectionMode(QAbstractItemView::SingleSelection);
    peopleList->setRootIsDecorated(false);
    // A view does not take ownership of its delegate, so the list is handed over here for the
    // delegate to belong to. It keeps the rows 18 high whatever they contain.
    peopleList->setItemDelegate(new FixedRowDelegate(peopleList, 18));
    peopleList->setFont(sizedFont(peopleList->font(), 10));
    // Name and group share the width equally, which is why no horizontal scroll bar is needed.
    peopleList->header()->setSectionResizeMode(QHeaderView::Stretch);
    peopleList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    peopleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(peopleList, 579, 66, 259, 425);
    connect(peopleList, &QTreeWidget::itemDoubleClicked, this, [this] { onPersonDoubleClicked(); });
    connect(newPersonButton, &QPushButton::clicked, this, [this] { onNewPersonClicked(); });

    // Transactions page.
    label(7, "transactionsTitleLabel", QStringLiteral("Transactions"), 209, 22, 629, 20, 14, Bold | Centre);
    label(7, "transactionsTextLabel",
          QStringLiteral(
              "Assuming you have created some Accounts, you can now import Transactions. Many other accounting "
              "programs do not allow you to export your full transaction history, making it difficult to migrate "
              "from their program to a new solution. Quillmark allows you to import whatever your previous "
              "accounting program will give you access to, and Quillmark also offers the solution of manually "
              "entering historical data in set intervals. If you want to maintain your sales history by month, for "
              "example, you can enter historical data into Quillmark for your Sales Income Account using this setup "
              "assistant. You simply reference your previous solution once and input the raw numbers into "
              "Quillmark.\r\n\r\nThere may be other solutions available for exporting your data from your previous "
              "accounting application, but they can be expensive and are not usually supported by the original "
              "producers."),
          209, 66, 629, 145, 11, Multi);
    // The text is a starting value; loadTransactionCount replaces it with the real number, and if
    // the count cannot be read it stays as it is.
    transactionCountLabel = label(7, "transactionCountLabel", QStringLiteral("0 Entered Transactions"), 209, 223, 629, 20,
                                12, Bold | Centre);
    label(7, "transactionsImportNoteLabel",
          QStringLiteral("If you were able to export your Transactions from your previous solution into a format that "
                         "Quillmark can recognize, press the button below to import them."),
          209, 271, 298, 45, 11, Multi | Localized);
    label(7, "historicalDataNoteLabel",
          QStringLiteral("If you'd like to enter historical data for your Income and Expense Accounts, press the "
                         "button below to open the historical data editor."),
          526, 271, 312, 45, 11, Multi | Localized);
    importTransactionsButton = button(7, "importTransactionsButton", QStringLiteral("Import Transactions From File..."), 209, 326, 240, 20);
    historicalDataButton = button(7, "historicalDataButton", QStringLiteral("Edit Historical Data..."), 526, 326, 240, 20);
    connect(historicalDataButton, &QPushButton::clicked, this, [this] { onHistoricalDataClicked(); });
    // The number tells importFromFile which page asked: 0 accounts, 1 people, 2 transactions. It
    // is used there as an index into two tables, so the three must stay in step.
    connect(importAccountsButton, &QPushButton::clicked, this, [this] { importFromFile(0); });
    connect(importPeopleButton, &QPushButton::clicked, this, [this] { importFromFile(1); });
    connect(importTransactionsButton, &QPushButton::clicked, this, [this] { importFromFile(2); });
    // Makes one click handler per request code. The returned lambda keeps only the pointer, which
    // stays valid because the callers below pass string literals; a pointer to a temporary string
    // would dangle by the time of the click.
    auto request = [](const char* what) {
        return [what] {
            if (AppCommands::hooks().brackenwellRequestFromSettings)
                AppCommands::hooks().brackenwellRequestFromSettings(QString::fromLatin1(what));
        };
    };
    connect(brackenwellAccountsButton, &QPushButton::clicked, this, request("01-DEBTCREDITTYPES"));
    connect(brackenwellContactsButton, &QPushButton::clicked, this, request("01-CLIENTCONTACTS"));
    connect(brackenwellEmployeesButton, &QPushButton::clicked, this, request("01-EMPLOYEES"));
}

// Fills the popup with the three sets. The number stored with each item, not its position or its
// text, is what addPresetAccounts acts on, so items can be reworded or moved as long as they keep
// their number.
void CompanySettingsWindow::loadPresetSets()
{
    // Removes the placeholder, and on a repeated call the sets themselves, which would otherwise
    // be listed twice.
    presetPopup->clear();
    presetPopup->addItem(uiText("General Income and Expense Set"), 0);
    presetPopup->addItem(uiText("General Income Set"), 1);
    presetPopup->addItem(uiText("General Expense Set"), 2);
    presetPopup->setCurrentIndex(0);
}

// Adds the chosen preset accounts that are not on file yet. The table is walked once from top to
// bottom: rows of the left-out type and names already present are passed over, the others are
// inserted, and the last top-level account met is remembered as the parent for the sub-accounts
// that follow it. Running it twice adds nothing the second time.
void CompanySettingsWindow::addPresetAccounts()
{
    struct Preset {
        const char* name;
        // The numbers are those of Accounts.Type: 3 is an income account and 4 an expense account,
        // as the names of the sets show.
        int type;
        bool subAccount; // of the nearest top-level preset above it
    };
    // The order carries meaning. Accounting Fees, Legal Fees and Other Professional Fees hang
    // under Professional Fees, Gas and Electric Expenses and Water under Utility Expenses. A
    // top-level row put between them would become the parent of those after it. Parents and their
    // sub-accounts share a type, so leaving out a type never separates them.
    static const Preset table[] = {
        {"General Income", 3, false},          {"Commission Income", 3, false},
        {"Sales Income", 3, false},            {"Automobile Expenses", 4, false},
        {"Bank Service Charges", 4, false},    {"Charitable Contributions", 4, false},
        {"Depreciation", 4, false},            {"Equipment Rental", 4, false},
        {"Insurance", 4, false},               {"Payment Processing Fees", 4, false},
        {"Permits and Licenses", 4, false},    {"Miscellaneous Expenses", 4, false},
        {"Office Supplies", 4, false},         {"Professional Fees", 4, false},
        {"Accounting Fees", 4, true},          {"Legal Fees", 4, true},
        {"Other Professional Fees", 4, true},  {"Rent", 4, false},
        {"Telephone Expenses", 4, false},      {"Travel and Entertainment", 4, false},
        {"Utility Expenses", 4, false},        {"Gas and Electric Expenses", 4, true},
        {"Water", 4, true},
    };
    int leftOut = 0; // no preset account is a bank account
    // With no item selected nothing is left out, and the whole table is added.
    if (presetPopup->currentIndex() >= 0) {
        switch (presetPopup->currentData().toInt()) {
        // No preset has type 2, so this case keeps all 23 rows. The next one leaves out type 4 and
        // keeps the three income accounts; the last leaves out type 3 and keeps the twenty expense
        // accounts.
        case 0: leftOut = 2; break;
        case 1: leftOut = 4; break;
        case 2: leftOut = 3; break;
        default: break;
        }
    }
    // One group: the set is added whole or, on a failure (reported), not at all.
    const bool stored = Db::runWrite([leftOut] {
        SQLite::Database& db = Db::conn();
        // Prepared once and reused for all rows of the loop.
        SQLite::Statement ins(db, "INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, TotalsFields) "
                                  "VALUES (?, ?, ?, ?, ?)");
        // 0 means that there is no parent to attach to; sub-accounts then go to the top level.
        qint64 parent = 0;
        for (const Preset& p : table) {
            if (p.type == leftOut)
                continue;
            // The same converted text is used for the lookup and for the insert, so an account
            // added by an earlier run is found again under the name it was stored with.
            const QString name = uiText(p.name);
            // an account of that name in any letter case is that account, never a second one
            if (const qint64 onFile = Globals::accountIDForName(name); onFile != 0) {
                // An account of that name is on file: it is the parent of the sub-accounts below
                // only when it is of the preset's type (a bank "Professional Fees" never takes
                // expense accounts; they go to the top level then).
                if (!p.subAccount)
                    parent = AccountInfo(onFile).accountTypeOrThrow() == p.type ? onFile : 0;
                // A sub-account that is already on file leaves the parent untouched, so the
                // siblings after it still go to the right place.
                continue;
            }
            // A statement that has run must be reset before it takes new values. The old bindings
            // survive a reset, which does not matter because all five are bound again.
            ins.reset();
            Db::bindText(ins, 1, name);
            ins.bind(2, p.type);
            // In the database -1 stands for the top level. If Professional Fees was just stored as
            // ID 41, Legal Fees gets 41; if that name belongs to an account of another type,
            // parent is 0 and Legal Fees gets -1.
            ins.bind(3, static_cast<int64_t>(p.subAccount && parent != 0 ? parent : -1));
            Db::bindText(ins, 4, QStringLiteral("None"));
            Db::bindText(ins, 5, AccountTypes::newAccountTotalsFields(p.type));
            ins.exec();
            // The row ID is taken right after the insert, before another one replaces it.
            // Sub-accounts do not become parents, so nesting stops at one level and siblings share
            // the same parent.
            if (!p.subAccount)
                parent = db.getLastInsertRowid();
        }
    });
    // Reloaded after a failed write as well, so the page shows what is really on file. The
    // announcement below is made only when the write went through.
    loadAccounts();
    if (stored)
        Globals::announceRecordsChanged(Globals::RecordKind::Accounts); // every other open list of accounts
}

// Shows the accounts on file in the page's tree. It can be called repeatedly, and
// addPresetAccounts does so after each run.
void CompanySettingsWindow::loadAccounts()
{
    // Both settings come before the load because they affect how the tree fills its rows; set
    // afterwards they would have to wait for the next load.
    accountList->isForSetup = true;
    accountList->blankAssociationIsNone = true;
    try {
        accountList->loadAccountTree(QString());
    } catch (const std::exception&) {
        // a failed read leaves the rows read so far
    }
}

// Lists the people grouped by type: vendors, employees, customers, others, then those without a
// known type. The query has no ORDER BY, so the grouping comes from sorting the rows into buckets
// by type; within a bucket they keep the order in which the database returned them.
void CompanySettingsWindow::loadPeople()
{
    peopleList->removeAllRows();
    // The position in this list is the People.Type number, 0 for vendors up to 3 for others.
    // Reordering it would put people under the wrong heading.
    const QStringList groups{uiText("Vendors"), uiText("Employees"), uiText("Customers"), uiText("Other")};
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName, Company, Type FROM People");
        // One bucket for each of the four types and a fifth for the rest. Rows reach the list only
        // after the query has been read to its end.
        QVector<QVector<QPair<qint64, QString>>> byType(5);
        while (q.executeStep()) {
            // A NULL would read as 0 and turn the person into a vendor, so it is mapped to -1
            // first.
            const qint64 type = q.getColumn(4).isNull() ? -1 : q.getColumn(4).getInt64();
            const QString name = PayeeInfo::composeName(Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)),
                                                        Db::readText(q.getColumn(3)));
            // Type 2 goes to bucket 2, Customers. A 7, or the -1 of a NULL, goes to bucket 4,
            // whose rows come last with an empty group cell. The test also keeps the index inside
            // the vector.
            byType[type >= 0 && type <= 3 ? int(type) : 4].append({q.getColumn(0).getInt64(), name});
        }
        for (int t = 0; t < 5; ++t) {
            for (const auto& [id, name] : byType[t]) {
                const int row = peopleList->addRow({name, t < 4 ? groups.at(t) : QString()});
                // The People ID travels with the name cell; onPersonDoubleClicked reads it back
                // from column 0 to open the right person.
                peopleList->setCellTag(row, 0, id);
            }
        }
    } catch (const std::exception&) {
        // a failed read leaves the rows read so far
    }
}

// Updates the count on the transactions page. It counts table rows, so each line attached to a
// split transaction counts as well, not just the first one.
void CompanySettingsWindow::loadTransactionCount()
{
    qint64 rows = 0;
    try {
        SQLite::Statement q(Db::conn(), "SELECT COUNT(*) FROM Transactions");
        if (q.executeStep())
            rows = q.getColumn(0).getInt64();
    } catch (const std::exception&) {
        return; // the label keeps what it showed
    }
    transactionCountLabel->setText(Localization::countedText(rows, "Entered Transaction", "Entered Transactions"));
}

// Makes sure that the company has at least one bank, one income and one expense account. It looks
// at the types on file, not at names, and adds a default account for each kind that is missing. A
// file holding just a bank account gets the expense and the income account; one that has all three
// is left as it is.
void CompanySettingsWindow::addBasicAccounts()
{
    App().addToMethodTrail(QStringLiteral("1811001"));
    const bool stored = Db::runWrite([] {
        SQLite::Database& db = Db::conn();
        bool bank = false, income = false, expense = false;
        {
            // The inner block ends the read before the inserts start. The loop can stop early,
            // once all three kinds have been seen, and would otherwise leave an open cursor on the
            // table being written.
            SQLite::Statement q(db, "SELECT Type FROM Accounts WHERE 1");
            while (q.executeStep() && !(bank && income && expense)) {
                const SQLite::Column c = q.getColumn(0);
                // A NULL type reads as 0, which is the bank type; without this test such a row
                // would keep the default bank account from being added.
                if (c.isNull())
                    continue;
                const qint64 type = c.getInt64();
                bank = bank || type == 0;
                income = income || type == 3;
                expense = expense || type == 4;
            }
        }
        // No start date: every row the user enters or imports counts in the balance until the
        // user chooses one.
        auto insert = [&db](const char* name, int type, bool taxable) {
            // The account goes to the top level (-1) and is active (Inactive 0). These two are
            // literals in the statement, so the five parameters are numbered without them: 3 is
            // the association, 5 the taxable flag.
            SQLite::Statement ins(db, "INSERT INTO Accounts (Name, Type, AccountAttachedTo, Association, TotalsFields, "
                                      "Taxable, Inactive) VALUES (?, ?, -1, ?, ?, ?, 0)");
            Db::bindText(ins, 1, uiText(name));
            ins.bind(2, type);
            Db::bindText(ins, 3, QStringLiteral("None"));
            Db::bindText(ins, 4, AccountTypes::newAccountTotalsFields(type));
            Db::bindBool(ins, 5, taxable);
            ins.exec();
        };
        // The expense account is inserted before the income account, so their IDs follow in that
        // order: bank, expense, income. All three belong to one write, and a failure in one adds
        // none.
        if (!bank)
            insert("Default Bank Account", 0, false);
        if (!expense)
            insert("Default Expense Account", 4, true);
        if (!income)
            insert("Default Income Account", 3, true);
    });
    // The accounts made show in every open list of accounts (the main window's sidebar).
    if (stored)
        Globals::announceRecordsChanged(Globals::RecordKind::Accounts);
}

// ---- imports of the data and sync pages ---------------------------------------------------------

void CompanySettingsWindow::enableImportButtons()
{
    // Enables each import button only when the hooks its click may need are installed. It uses the
    // pointers of the data pages and of the two item buttons at the end without a check, so those
    // controls must have been created first.
    const AppCommandHooks& h = AppCommands::hooks();
    // Both hooks are required because the file is chosen after the click: its ending then decides
    // between the IIF import and the delimited import. The transactions page can also lead to the
    // QIF import and so needs a third one.
    const bool files = h.importIIF && h.showDelimitedImportFromSetup;
    importAccountsButton->setEnabled(files);
    importPeopleButton->setEnabled(files);
    importTransactionsButton->setEnabled(files && h.importQIF);
    addressBookImportButton->setEnabled(bool(h.showAddressBookImport));
    const bool requests = bool(h.brackenwellRequestFromSettings);
    brackenwellAccountsButton->setEnabled(requests);
    brackenwellContactsButton->setEnabled(requests);
    brackenwellEmployeesButton->setEnabled(requests);
    historicalDataButton->setEnabled(bool(h.showHistoricalData));
    importNewItemsButton->setEnabled(bool(h.brackenwellImportFromSettings));
    importAllItemsButton->setEnabled(bool(h.brackenwellImportFromSettings));
}

// Asks for a file and passes it to the importer that fits its ending. pageKind is 0 for accounts,
// 1 for people and 2 for transactions, and must lie in that range, as it indexes the tables below
// directly. Endings that are not recognised go to the delimited import, so a text file needs no
// particular name.
void CompanySettingsWindow::importFromFile(int pageKind)
{
    const AppCommandHooks& h = AppCommands::hooks();
    const QString path = Prompter::instance().openFileName(uiText("Import From File..."), App().chooserFolder(), QString(), this);
    // An empty path means that the user cancelled, which needs no message.
    if (path.isEmpty())
        return;
    // A path can be typed or go stale between the choice and this point; testing here gives a
    // plain message instead of a failure inside an importer.
    if (!QFileInfo::exists(path)) {
        Prompter::instance().showMessageBox(uiText("The file could not be found."), QDir::toNativeSeparators(path), this);
        return;
    }
    // The last four characters include the dot, and case is ignored: "Books.IIF" gives ".IIF" and
    // takes the first branch.
    const QString ending = path.right(4);
    if (ending.compare(QStringLiteral(".iif"), Qt::CaseInsensitive) == 0) {
        // The mode tells the IIF import which records the page is about; the transactions page
        // passes an empty one.
        static const char* const modes[] = {"accounts", "people", ""};
        if (h.importIIF)
            h.importIIF(path, QString::fromLatin1(modes[pageKind]));
    } else if (pageKind == 2 && ending.compare(QStringLiteral(".qif"), Qt::CaseInsensitive) == 0) {
        // Reached from the transactions page only. The same .qif file picked on the accounts or
        // people page goes to the delimited import below.
        if (h.importQIF)
            h.importQIF(path);
    } else {
        static const int rows[] = {0, 3, 1}; // Accounts, People - Vendors, Transactions
        if (h.showDelimitedImportFromSetup)
            h.showDelimitedImportFromSetup(path, rows[pageKind]);
    }
}

// ---- assistant data pages: editors, historical data, sample data --------------------------------

void CompanySettingsWindow::onAccountDoubleClicked()
{
    // The index is negative when no row is current, and there is then no tag to read.
    const int row = accountList->listIndex();
    if (row < 0)
        return;
    // An association header's tag is "association", which the opener passes over.
    Globals::editAccount(accountList->cellTag(row, 0), true);
}

// The opener takes an ID in a QVariant; -1 stands for an account that does not exist yet.
// onNewPersonClicked does the same for people.
void CompanySettingsWindow::onNewAccountClicked() { Globals::editAccount(QVariant(qint64(-1)), true); }

void CompanySettingsWindow::onPersonDoubleClicked()
{
    const int row = peopleList->listIndex();
    if (row < 0)
        return;
    Globals::editPerson(peopleList->cellTag(row, 0), true);
}

void CompanySettingsWindow::onNewPersonClicked() { Globals::editPerson(QVariant(qint64(-1)), true); }

void CompanySettingsWindow::onHistoricalDataClicked()
{
    // Tested again although the button is disabled without the hook, since the hook may have gone
    // since enableImportButtons last ran.
    if (AppCommands::hooks().showHistoricalData)
        AppCommands::hooks().showHistoricalData();
}

void CompanySettingsWindow::onSampleDataClicked()
{
    // The answer comes back as the caption of the button pressed, so it is compared with the same
    // converted text that was passed in. Comparing it with a plain "OK" would fail in a language
    // where the caption differs. Every other answer leaves the assistant as it was.
    const QString answer = prompter().askButtons(Prompter::Kind::Warn, 
        uiText("Are you sure you'd like to generate sample data?"),
        uiText("This will exit the setup assistant and create some sample data for you to use when trying out Quillmark."),
        {uiText("OK"), uiText("Cancel")}, 1, Prompter::Icon::Caution, this);
    if (answer != uiText("OK"))
        return;
    // Nothing was written when the sample data failed (reported): the assistant stays open.
    if (!App().generateSampleData())
        return;
    // Set before close(), so that code running as part of the close already finds the assistant
    // marked as finished.
    isFinished = true;
    close();
}
