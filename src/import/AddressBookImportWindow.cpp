#include "import/AddressBookImportWindow.h"

#include "company/CompanySettingsWindows.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/RoundedFieldFrame.h"
#include "controls/RoundedFieldEdit.h"
#include "controls/AlternatingListBox.h"
#include "import/ImportFilePost.h"
#include "import/ImportFileWindows.h"
#include "model/Localization.h"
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
#include <QSet>
#include <QStackedWidget>

#include <algorithm>

namespace {

QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

QPointer<AddressBookImportWindow> g_window;

// The clear button inside the search field's frame.
class ClearSearchButton : public QWidget {
public:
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

AddressBookImportWindow* AddressBookImportWindow::instance()
{
    if (!g_window) {
        g_window = new AddressBookImportWindow(nullptr);
        g_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return g_window;
}

AddressBookImportWindow* AddressBookImportWindow::existing() { return g_window; }

AddressBookImportWindow::~AddressBookImportWindow() = default;

AddressBookImportWindow::AddressBookImportWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("AddressBookImportWindow"));
    setWindowTitle(QStringLiteral("Import From Address Book"));
    setFixedSize(627, 403);
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                   ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);

    PagePanel1 = new QStackedWidget(this);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    PagePanel1->setGeometry(0, 0, 627, 403);
    auto* page0 = new QWidget(PagePanel1);
    auto* page1 = new QWidget(PagePanel1);
    PagePanel1->addWidget(page0);
    PagePanel1->addWidget(page1);

    static const char* const captions[4] = {"Employees", "Customers", "Vendors", "Others"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new LocalizedRadioButton(QString::fromLatin1(captions[i]), page0);
        r->setObjectName(QStringLiteral("RadioButton1"));
        r->setProperty("index", i);
        r->setGeometry(116, 95 + 55 * i, 195, 20);
        RadioButton1[i] = r;
        connect(r, &QRadioButton::clicked, this, [this, i] { RadioButton1_Action(i); });
    }
    RadioButton1[0]->setChecked(true);

    StaticText1 = new QLabel(QStringLiteral("Which type of People would you like to import?"), page0);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 33, 587, 34);
    StaticText1->setAlignment(Qt::AlignCenter);
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);

    PushButton1 = pushButton(page0, "PushButton1", QStringLiteral("Continue"), 527, 363);
    PushButton1->setDefault(true);
    PushButton2 = pushButton(page0, "PushButton2", QStringLiteral("Cancel"), 435, 363);
    StaticText2 = label(page0, "StaticText2", QStringLiteral("A person who works for your company."), 137, 115, 460, 20, 11);
    StaticText3 = label(page0, "StaticText3",
                        QStringLiteral("A person or company who generally purchases goods or services from you."), 137,
                        170, 460, 20, 11);
    StaticText4 = label(page0, "StaticText4",
                        QStringLiteral("A person or company from whom you generally purchase goods or services."), 137,
                        225, 460, 20, 11);
    StaticText5 = label(page0, "StaticText5",
                        QStringLiteral("Any other person that doesn't quite fit the other available options."), 137,
                        280, 460, 20, 11);

    PushButton3 = pushButton(page1, "PushButton3", QStringLiteral("Import"), 527, 363);
    PushButton3->setDefault(true);
    PushButton4 = pushButton(page1, "PushButton4", QStringLiteral("Cancel"), 435, 363);

    ListBox1 = new AlternatingListBox(page1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->SetColumnCount(1);
    ListBox1->SetHeadings({QStringLiteral("Groups")});
    ListBox1->setGeometry(28, 47, 148, 293);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ListBox2 = new AlternatingListBox(page1);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->SetColumnCount(2);
    ListBox2->SetHeadings({QStringLiteral(" "), QStringLiteral("People")});
    ListBox2->setGeometry(183, 47, 424, 293);
    ListBox2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox2->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    ListBox2->header()->resizeSection(0, 20);
    ListBox2->header()->setStretchLastSection(true);

    RoundedEditFieldCanvas1 = new RoundedFieldFrame(page1);
    RoundedEditFieldCanvas1->setObjectName(QStringLiteral("RoundedEditFieldCanvas1"));
    RoundedEditFieldCanvas1->setGeometry(439, 14, 167, 22);
    EditField1 = new RoundedFieldEdit(page1);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    EditField1->setGeometry(503, 16, 43, 19);
    EditField1->setFrame(false);
    EditField1->SetCanvas(RoundedEditFieldCanvas1);
    RoundedEditFieldCanvas1->SetEditField(EditField1);
    auto* clear = new ClearSearchButton(page1);
    clear->setObjectName(QStringLiteral("Canvas1"));
    clear->setGeometry(589, 17, 16, 16);
    clear->setCursor(Qt::ArrowCursor);
    clear->MouseDown = [this] { Canvas1_MouseDown(); };
    clear->hide();
    Canvas1 = clear;

    PushButton5 = new QPushButton(QStringLiteral("Deselect All"), page1);
    PushButton5->setObjectName(QStringLiteral("PushButton5"));
    PushButton5->setAutoDefault(false);
    PushButton5->setGeometry(28, 363, 154, 20);
    PushButton6 = new QPushButton(QStringLiteral("Select All"), page1);
    PushButton6->setObjectName(QStringLiteral("PushButton6"));
    PushButton6->setAutoDefault(false);
    PushButton6->setGeometry(190, 363, 154, 20);
    StaticText6 = label(page1, "StaticText6", QStringLiteral("Check all people you'd like to import as \"Employees\""),
                        28, 16, 325, 20, 12);

    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { close(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { close(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Action(); });
    connect(PushButton6, &QPushButton::clicked, this, [this] { PushButton6_Action(); });
    connect(ListBox1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_loading)
            loadcontacts();
    });
    connect(ListBox2, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_loading)
            ListBox2_CellAction(ListBox2->indexOfTopLevelItem(item), column);
    });
    connect(EditField1, &QLineEdit::textChanged, this, [this] { EditField1_TextChange(); });
    PagePanel1->setCurrentIndex(0);
}

void AddressBookImportWindow::Open() { centerme(); }

void AddressBookImportWindow::RadioButton1_Action(int)
{
    static const int types[4] = {1, 2, 0, 3};
    static const char* const words[4] = {"Employees", "Customers", "Vendors", "Others"};
    for (int i = 0; i < 4; ++i) {
        if (RadioButton1[i]->isChecked()) {
            ImportType = types[i];
            StaticText6->setText(Localization::localText(QStringLiteral("Check all people you'd like to import as \"") +
                                                               QString::fromLatin1(words[i]) + QStringLiteral(".\"")));
            return;
        }
    }
}

void AddressBookImportWindow::PushButton1_Action()
{
    const QString path = prompter().openFileName(L("Choose the address book (a vCard file)"), QDir::homePath(),
                                                 QStringLiteral("vCard (*.vcf *.vcard);;*"), this);
    if (path.isEmpty())
        return; // stays on the type page
    AddressBook book;
    if (!ImportFileWindows::readOnWorker(path, ImportVCard::kMaxFileBytes,
                                         [&book](const QByteArray& bytes) { book = ImportVCard::parse(bytes); }))
        return;
    if (ImportFileWindows::refuseProblems(book.problems))
        return;
    if (book.Contacts.isEmpty()) {
        prompter().msgBox(L("This file holds no contacts (no vCard cards)."));
        return;
    }
    Book = std::move(book);
    PagePanel1->setCurrentIndex(1);
    loadgroups();
    if (ListBox1->ListCount() > 0 && ListBox1->ListIndex() < 0)
        ListBox1->SetListIndex(0);
    else
        loadcontacts();
}

QString AddressBookImportWindow::displayName(const AddressBook& book, const AddressBookContact& c)
{
    if (c.FirstName.isEmpty() && c.LastName.isEmpty() && !c.Email.isEmpty())
        return book.text(c.Email);
    return book.text(c.FirstName) + QLatin1Char(' ') + book.text(c.LastName);
}

void AddressBookImportWindow::loadgroups()
{
    const QString remembered = ListBox1->ListIndex() >= 0 ? ListBox1->CellTag(ListBox1->ListIndex(), 0).toString()
                                                          : QString();
    m_loading = true;
    ListBox1->DeleteAllRows();
    ListBox1->AddRow(L("All"));
    int select = -1;
    for (const AddressBookGroup& g : std::as_const(Book.Groups)) {
        const int row = ListBox1->AddRow(g.Name);
        ListBox1->SetCellTag(row, 0, g.UniqueID);
        if (!remembered.isEmpty() && g.UniqueID == remembered)
            select = row;
    }
    if (select >= 0)
        ListBox1->SetListIndex(select);
    m_loading = false;
}

void AddressBookImportWindow::loadcontacts()
{
    m_loading = true;
    ListBox2->DeleteAllRows();
    QVector<int> chosen;
    const int selected = ListBox1->ListIndex();
    if (selected >= 0) {
        const QString id = ListBox1->CellTag(selected, 0).toString();
        for (const AddressBookGroup& g : std::as_const(Book.Groups)) {
            if (!id.isEmpty() && g.UniqueID == id) {
                chosen = g.Contacts;
                break;
            }
        }
    }
    if (chosen.isEmpty())
        for (int i = 0; i < Book.Contacts.size(); ++i)
            chosen.append(i);
    const QString search = EditField1->text();
    for (int i : std::as_const(chosen)) {
        const AddressBookContact& c = Book.Contacts.at(i);
        const QString name = displayName(Book, c);
        if (!search.isEmpty() && !name.contains(search, Qt::CaseInsensitive))
            continue;
        const QString id = Book.text(c.UniqueID);
        const int row = ListBox2->AddRow(QStringList{QString(), name});
        QTreeWidgetItem* item = ListBox2->Row(row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, SelectedCardIDs.contains(id) ? Qt::Checked : Qt::Unchecked);
        ListBox2->SetCellTag(row, 1, id);
    }
    m_loading = false;
}

void AddressBookImportWindow::ListBox2_CellAction(int row, int column)
{
    if (row < 0 || row >= ListBox2->ListCount() || column != 0)
        return;
    const QString id = ListBox2->CellTag(row, 1).toString();
    if (ListBox2->Row(row)->checkState(0) == Qt::Checked) {
        if (!SelectedCardIDs.contains(id))
            SelectedCardIDs.append(id);
    } else {
        SelectedCardIDs.removeAll(id);
    }
}

void AddressBookImportWindow::EditField1_TextChange()
{
    Canvas1->setVisible(!EditField1->text().isEmpty());
    loadcontacts();
}

void AddressBookImportWindow::Canvas1_MouseDown() { EditField1->clear(); }

void AddressBookImportWindow::PushButton5_Action()
{
    SelectedCardIDs.clear();
    m_loading = true;
    if (ListBox1->ListCount() > 0)
        ListBox1->SetListIndex(0);
    EditField1->clear();
    Canvas1->hide();
    m_loading = false;
    loadcontacts(); // also when neither the group nor the search changed
}

void AddressBookImportWindow::PushButton6_Action()
{
    m_loading = true;
    for (int row = 0; row < ListBox2->ListCount(); ++row) {
        ListBox2->Row(row)->setCheckState(0, Qt::Checked);
        const QString id = ListBox2->CellTag(row, 1).toString();
        if (!SelectedCardIDs.contains(id))
            SelectedCardIDs.append(id);
    }
    m_loading = false;
}

void AddressBookImportWindow::PushButton3_Action()
{
    if (SelectedCardIDs.isEmpty()) {
        prompter().msgBox(L("No people were selected to import!"), QString(), this);
        return;
    }
    ImportFilePost::Plan plan;
    plan.contactType = ImportType;
    plan.texts = Book.texts;
    const QSet<QString> selected(SelectedCardIDs.cbegin(), SelectedCardIDs.cend());
    for (const AddressBookContact& c : std::as_const(Book.Contacts))
        if (selected.contains(Book.text(c.UniqueID)))
            plan.contacts.append(c);
    ImportFilePost::Outcome out;
    if (!ImportFileWindows::writeWithProgress(plan, out))
        return; // said why; the window stays as it was
    prompter().msgBox(QString::number(out.imported) + QLatin1Char(' ') + L("Person(s) Imported") +
                          QStringLiteral(", ") + QString::number(out.updated) + QLatin1Char(' ') +
                          L("Persons(s) Updated"),
                      QString(), this);
    if (IsFromCompanySetup)
        CompanySettingsWindows::refreshPeople();
    close();
}
