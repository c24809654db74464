/*
 * Leads the user through a two-page import of people from a vCard file. The first page picks the
 * kind of person and the file; the parsed book is then kept in addressBook, which the contact
 * model points into, and the second page lists its groups and contacts. Group and search only
 * decide which contacts are shown, while the check marks in the model decide which are imported.
 * Import passes the checked ones on as a plan, reports the counts and closes the window.
 */
#include "import/AddressBookImportWindow.h"

#include "app/App.h"
#include "model/RecordChanges.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/RoundedFieldFrame.h"
#include "controls/RoundedFieldEdit.h"
#include "controls/AlternatingListBox.h"
#include "import/AddressBookContactModel.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "model/Localization.h"
#include "model/ValueText.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// Turns null by itself when the window is deleted, which is how instance() knows to build a new
// one.
QPointer<AddressBookImportWindow> g_window;

// The clear button inside the search field's frame.
class ClearSearchButton : public QWidget {
public:
    // Run on the press, not on the release; may be left empty, and the press is then only
    // swallowed.
    std::function<void()> MouseDown;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(150, 150, 150));
        g.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
        g.setPen(QPen(Qt::white, 1.6));
        const double m = width() * 0.32;
        g.drawLine(QPointF(m, m), QPointF(width() - m, height() - m));
        g.drawLine(QPointF(width() - m, m), QPointF(m, height() - m));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        if (MouseDown)
            MouseDown();
    }
};

QPushButton* pushButton(QWidget* parent, const char* name, const QString& text, int l, int t)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setGeometry(l, t, 80, 20);
    return b;
}

// `points` is a size on a 12-point scale, applied as a difference from the application font: with
// a 9-point application font, 11 gives 9 + (11 - 12) = 8 points. The floor of 6 also covers a font
// sized in pixels, for which Qt reports -1 points.
LocalizedStaticText* label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h,
                           int points)
{
    auto* s = new LocalizedStaticText(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setText(text);
    s->setGeometry(l, t, w, h);
    // Sizes are of the design's 12-point system font: relative to the application font here.
    QFont f = s->font();
    f.setPointSizeF(std::max(6.0, QApplication::font().pointSizeF() + (points - 12)));
    s->setFont(f);
    return s;
}

} // namespace

// Hands out the one window, made on first use and again after a close. It has no parent and
// deletes itself when closed, so callers must neither delete it nor keep the plain pointer past a
// close.
AddressBookImportWindow* AddressBookImportWindow::instance()
{
    if (!g_window) {
        g_window = new AddressBookImportWindow(nullptr);
        g_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return g_window;
}

// Null when no window is open; unlike instance(), it never makes one.
AddressBookImportWindow* AddressBookImportWindow::existing() { return g_window; }

AddressBookImportWindow::~AddressBookImportWindow() = default;

AddressBookImportWindow::AddressBookImportWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("AddressBookImportWindow"));
    setWindowTitle(QStringLiteral("Import From Address Book"));
    // The size is fixed because every control below is placed by absolute coordinates, with no
    // layout to move it.
    setFixedSize(627, 403);
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                   ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(0, 0, 627, 403);
    auto* page0 = new QWidget(pages);
    auto* page1 = new QWidget(pages);
    pages->addWidget(page0);
    pages->addWidget(page1);

    static const char* const captions[4] = {"Employees", "Customers", "Vendors", "Others"};
    for (int i = 0; i < 4; ++i) {
        // Sharing page0 as parent makes the four buttons exclusive. They also share an object
        // name, so the "index" property is what tells them apart. Their tops are 95, 150, 205 and
        // 260, and each note further down sits 20 below its button.
        auto* r = new LocalizedRadioButton(QString::fromLatin1(captions[i]), page0);
        r->setObjectName(QStringLiteral("typeRadioButtons"));
        r->setProperty("index", i);
        r->setGeometry(116, 95 + 55 * i, 195, 20);
        typeRadioButtons[i] = r;
        connect(r, &QRadioButton::clicked, this, [this, i] { onTypeClicked(i); });
    }
    // setChecked does not emit clicked, so onTypeClicked does not run here: until the user clicks
    // a type, personType keeps its initial value and the prompt keeps the Employees text given
    // below.
    typeRadioButtons[0]->setChecked(true);

    typeQuestionLabel = new QLabel(QStringLiteral("Which type of People would you like to import?"), page0);
    typeQuestionLabel->setObjectName(QStringLiteral("typeQuestionLabel"));
    typeQuestionLabel->setGeometry(20, 33, 587, 34);
    typeQuestionLabel->setAlignment(Qt::AlignCenter);
    QFont bold = typeQuestionLabel->font();
    bold.setBold(true);
    typeQuestionLabel->setFont(bold);

    continueButton = pushButton(page0, "continueButton", QStringLiteral("Continue"), 527, 363);
    continueButton->setDefault(true);
    cancelButton = pushButton(page0, "cancelButton", QStringLiteral("Cancel"), 435, 363);
    employeeNote = label(page0, "employeeNote", QStringLiteral("A person who works for your company."), 137, 115, 460, 20, 11);
    customerNote = label(page0, "customerNote",
                        QStringLiteral("A person or company who generally purchases goods or services from you."), 137,
                        170, 460, 20, 11);
    vendorNote = label(page0, "vendorNote",
                        QStringLiteral("A person or company from whom you generally purchase goods or services."), 137,
                        225, 460, 20, 11);
    otherNote = label(page0, "otherNote",
                        QStringLiteral("Any other person that doesn't quite fit the other available options."), 137,
                        280, 460, 20, 11);

    importButton = pushButton(page1, "importButton", QStringLiteral("Import"), 527, 363);
    importButton->setDefault(true);
    contactsCancelButton = pushButton(page1, "contactsCancelButton", QStringLiteral("Cancel"), 435, 363);

    groupList = new AlternatingListBox(page1);
    groupList->setObjectName(QStringLiteral("groupList"));
    groupList->setListColumnCount(1);
    groupList->SetHeadings({QStringLiteral("Groups")});
    groupList->setGeometry(28, 47, 148, 293);
    groupList->setSelectionMode(QAbstractItemView::SingleSelection);
    groupList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // A view over the book's contacts: a book may hold 100,000s of them, one row each.
    contactModel = new AddressBookContactModel(this);
    contactList = new QTreeView(page1);
    contactList->setObjectName(QStringLiteral("contactList"));
    // The view does not own its model; the window does, as the model's parent.
    contactList->setModel(contactModel);
    contactList->setRootIsDecorated(false);
    contactList->setItemsExpandable(false);
    // Lets the view take one row's height for all rows instead of measuring each, which matters
    // for a very long list.
    contactList->setUniformRowHeights(true);
    contactList->setAllColumnsShowFocus(true);
    contactList->setSelectionMode(QAbstractItemView::SingleSelection);
    contactList->setSelectionBehavior(QAbstractItemView::SelectRows);
    contactList->setGeometry(183, 47, 424, 293);
    contactList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contactList->header()->setSectionsMovable(false);
    // The check column stays 20 pixels wide and the name column, being last, takes the rest.
    contactList->header()->setSectionResizeMode(AddressBookContactModel::CheckColumn, QHeaderView::Fixed);
    contactList->header()->resizeSection(AddressBookContactModel::CheckColumn, 20);
    contactList->header()->setStretchLastSection(true);

    searchFrame = new RoundedFieldFrame(page1);
    searchFrame->setObjectName(QStringLiteral("searchFrame"));
    searchFrame->setGeometry(439, 14, 167, 22);
    searchField = new RoundedFieldEdit(page1);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setGeometry(503, 16, 43, 19);
    searchField->setFrame(false);
    searchField->setRoundedFrame(searchFrame);
    searchFrame->setRoundedEdit(searchField);
    auto* clear = new ClearSearchButton(page1);
    clear->setObjectName(QStringLiteral("clearSearchButton"));
    clear->setGeometry(589, 17, 16, 16);
    clear->setCursor(Qt::ArrowCursor);
    // Only the text is cleared on a press; the field's textChanged signal then hides the button
    // and reloads the list.
    clear->MouseDown = [this] { onClearSearchPressed(); };
    clear->hide();
    clearSearchButton = clear;

    deselectAllButton = new QPushButton(QStringLiteral("Deselect All"), page1);
    deselectAllButton->setObjectName(QStringLiteral("deselectAllButton"));
    deselectAllButton->setAutoDefault(false);
    deselectAllButton->setGeometry(28, 363, 154, 20);
    selectAllButton = new QPushButton(QStringLiteral("Select All"), page1);
    selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
    selectAllButton->setAutoDefault(false);
    selectAllButton->setGeometry(190, 363, 154, 20);
    checkPromptLabel = label(page1, "checkPromptLabel", QStringLiteral("Check all people you'd like to import as \"Employees\""),
                        28, 16, 325, 20, 12);

    connect(continueButton, &QPushButton::clicked, this, [this] { onContinueClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
    connect(importButton, &QPushButton::clicked, this, [this] { onImportClicked(); });
    connect(contactsCancelButton, &QPushButton::clicked, this, [this] { close(); });
    connect(deselectAllButton, &QPushButton::clicked, this, [this] { onDeselectAllClicked(); });
    connect(selectAllButton, &QPushButton::clicked, this, [this] { onSelectAllClicked(); });
    // Filling or resetting the group list changes its selection too. m_loading mutes those
    // changes, so contacts are not reloaded from a half-filled list; code that sets it must load
    // the contacts afterwards.
    connect(groupList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_loading)
            loadContacts();
    });
    connect(searchField, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
    pages->setCurrentIndex(0);
}

void AddressBookImportWindow::Open() { centerOnScreen(); }

bool AddressBookImportWindow::keyDown(const QString& key) { return closeOnEscape(key); }

// The argument is ignored: the checked button decides. `types` and `words` run in the order of the
// buttons, so the third one, Vendors, stores 0 in personType and puts "Vendors" in the prompt.
void AddressBookImportWindow::onTypeClicked(int)
{
    static const int types[4] = {1, 2, 0, 3};
    static const char* const words[4] = {"Employees", "Customers", "Vendors", "Others"};
    for (int i = 0; i < 4; ++i) {
        if (typeRadioButtons[i]->isChecked()) {
            personType = types[i];
            checkPromptLabel->setText(Localization::localText(QStringLiteral("Check all people you'd like to import as \"") +
                                                               QString::fromLatin1(words[i]) + QStringLiteral(".\"")));
            return;
        }
    }
}

void AddressBookImportWindow::onContinueClicked()
{
    const QString path = prompter().openFileName(L("Choose the address book (a vCard file)"), App().chooserFolder(),
                                                 QStringLiteral("vCard (*.vcf *.vcard);;*"), this);
    if (path.isEmpty())
        return; // stays on the type page
    // Read into a local first, so a cancelled, failed or refused file leaves addressBook and the
    // type page as they were. The worker fills it by reference and it is used right below, so the
    // parse has to be over when readOnWorker returns.
    AddressBook book;
    if (!ImportFileWindows::readOnWorker(path, ImportVCard::kMaxFileBytes,
                                         [&book](const QByteArray& bytes) { book = ImportVCard::parse(bytes); }))
        return;
    if (ImportFileWindows::refuseProblems(book.problems))
        return;
    if (book.contacts.isEmpty()) {
        prompter().showMessageBox(L("This file holds no contacts (no vCard cards)."));
        return;
    }
    // The model holds a pointer to addressBook, so it is detached before the contents are
    // replaced; otherwise its rows and check marks would still be those of the old book while the
    // new one is moved in. Attaching it again sizes the marks for the new contacts.
    contactModel->setBook(nullptr);
    addressBook = std::move(book);
    contactModel->setBook(&addressBook);
    pages->setCurrentIndex(1);
    loadGroups();
    // With no group selected yet, selecting row 0 loads the contacts through the selection
    // handler. When loadGroups has already restored a selection it did so muted, so the contacts
    // are loaded directly.
    if (groupList->listCount() > 0 && groupList->listIndex() < 0)
        groupList->setListIndex(0);
    else
        loadContacts();
}

// The name as listed and as searched. The e-mail stands in only when both name parts are empty;
// one part is enough to keep it out. As the parts are joined by a space, a search for "n l" finds
// "Ann Lee".
QString AddressBookImportWindow::displayName(const AddressBook& book, const AddressBookContact& c)
{
    if (c.firstName.isEmpty() && c.lastName.isEmpty() && !c.email.isEmpty())
        return book.text(c.email);
    return book.text(c.firstName) + QLatin1Char(' ') + book.text(c.lastName);
}

void AddressBookImportWindow::loadGroups()
{
    // The selected group is remembered by its ID, since row numbers may shift when the list is
    // rebuilt. The "All" row carries no tag, so it is remembered as empty and not selected again
    // here; that is left to the caller.
    const QString remembered = groupList->listIndex() >= 0 ? groupList->cellTag(groupList->listIndex(), 0).toString()
                                                          : QString();
    // Set until the rows and the selection are complete, so that none of the changes between
    // reloads the contacts.
    m_loading = true;
    groupList->removeAllRows();
    groupList->addRow(L("All"));
    int select = -1;
    for (const AddressBookGroup& g : std::as_const(addressBook.groups)) {
        const int row = groupList->addRow(g.name);
        groupList->setCellTag(row, 0, g.uniqueID);
        if (!remembered.isEmpty() && g.uniqueID == remembered)
            select = row;
    }
    if (select >= 0)
        groupList->setListIndex(select);
    m_loading = false;
}

// Works out the rows from the selected group and the search text and gives them to the model.
// Check marks are untouched, so people checked under one group or search stay checked while
// another is shown.
void AddressBookImportWindow::loadContacts()
{
    QVector<int> chosen;
    const int selected = groupList->listIndex();
    if (selected >= 0) {
        const QString id = groupList->cellTag(selected, 0).toString();
        for (const AddressBookGroup& g : std::as_const(addressBook.groups)) {
            // The empty ID of the "All" row must not match a group that has no ID itself; `chosen`
            // then stays empty, which stands for the whole book.
            if (!id.isEmpty() && g.uniqueID == id) {
                chosen = g.contacts;
                break;
            }
        }
    }
    const QString search = searchField->text();
    const bool all = chosen.isEmpty();
    const int count = all ? int(addressBook.contacts.size()) : int(chosen.size());
    QVector<int> shown;
    // With nothing to filter, the rows are simply 0, 1, 2 and so on, and no name is built for a
    // large book.
    if (search.isEmpty() && all) {
        shown.resize(count);
        std::iota(shown.begin(), shown.end(), 0);
    } else {
        for (int n = 0; n < count; ++n) {
            // `n` counts positions and `i` is the contact's index in the book: for a group holding
            // contacts 4 and 7, n = 1 gives i = 7. Rows therefore keep the group's order, or the
            // book's when all are listed.
            const int i = all ? n : chosen.at(n);
            if (search.isEmpty() ||
                displayName(addressBook, addressBook.contacts.at(i)).contains(search, Qt::CaseInsensitive))
                shown.append(i);
        }
    }
    contactModel->showContacts(std::move(shown));
}

// IDs come in the order the people were checked, whereas onImportClicked collects them in the
// book's order.
QStringList AddressBookImportWindow::selectedCardIDs() const
{
    QStringList ids;
    for (int i : contactModel->checkedInOrder())
        ids.append(addressBook.text(addressBook.contacts.at(i).uniqueID));
    return ids;
}

void AddressBookImportWindow::onSearchChanged()
{
    // Runs for typed text and for a clear from code alike, so the clear button shows just while
    // there is text to clear.
    clearSearchButton->setVisible(!searchField->text().isEmpty());
    loadContacts();
}

void AddressBookImportWindow::onClearSearchPressed() { searchField->clear(); }

void AddressBookImportWindow::onDeselectAllClicked()
{
    // Unchecks the whole book, including people the current group or search hides, then goes back
    // to the first row, "All", with an empty search.
    contactModel->uncheckAll();
    // Mutes the group list only. Clearing a search that holds text still reloads through
    // onSearchChanged.
    m_loading = true;
    if (groupList->listCount() > 0)
        groupList->setListIndex(0);
    searchField->clear();
    clearSearchButton->hide();
    m_loading = false;
    loadContacts(); // also when neither the group nor the search changed
}

// Checks just the rows now listed: with a search that shows 3 of 500 people, those 3 are checked
// and the other 497 keep the marks they had.
void AddressBookImportWindow::onSelectAllClicked() { contactModel->checkShown(); }

void AddressBookImportWindow::onImportClicked()
{
    // Counts every checked person, also those the current group or search does not show, as they
    // are imported too.
    if (contactModel->checkedInOrder().isEmpty()) {
        prompter().showMessageBox(L("No people were selected to import!"), QString(), this);
        return;
    }
    ImportFilePost::Plan plan;
    plan.contactType = personType;
    plan.texts = addressBook.texts;
    // The plan points at the window's own contacts, so addressBook must stay alive and unchanged
    // until writeWithProgress returns.
    plan.addressBook = &addressBook.contacts;
    // Walking the book instead of the check order gives ascending indexes: people checked as 7, 2,
    // 5 go into the plan as 2, 5, 7.
    for (int i = 0; i < addressBook.contacts.size(); ++i)
        if (contactModel->isChecked(i))
            plan.contacts.append(i);
    ImportFilePost::Outcome out;
    if (!ImportFileWindows::writeWithProgress(std::move(plan), out))
        return; // said why; the window stays as it was
    // "4 people imported, 0 updated"
    prompter().showMessageBox(ValueText::formatCount(out.imported) + QLatin1Char(' ') +
                                  L(out.imported == 1 ? "person imported," : "people imported,") + QLatin1Char(' ') +
                                  ValueText::formatCount(out.updated) + QLatin1Char(' ') + L("updated"),
                              QString(), this);
    // Reached only after a successful write, and once the user has dismissed the message with the
    // counts.
    ImportFileWindows::announceStored(out, Globals::RecordKind::People);
    // Kept last, because closing also has the window deleted (see instance()).
    close();
}
