#include "people/QuickAddPersonWindow.h"

#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "model/Localization.h"
#include "platform/Db.h"

#include <QLabel>
#include <QListWidget>

QuickAddPersonWindow::QuickAddPersonWindow(QWidget* parent) : LocalizedWindow(parent, LocalizedWindow::MovableModal)
{
    setObjectName(QStringLiteral("QuickAddPersonWindow"));
    setWindowTitle(QStringLiteral("Add Person"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setModal(true);
    setFixedSize(411, 310);
    CreateControls();
}

QString QuickAddPersonWindow::typeExplanation(int type)
{
    switch (type) {
    case 0:
        return Localization::localText(
            QStringLiteral("A person or company from whom you generally purchase goods or services."));
    case 1: return Localization::localText(QStringLiteral("A person who works for your company."));
    case 2:
        return Localization::localText(
            QStringLiteral("A person or company who generally purchases goods or services from you."));
    case 3:
        return Localization::localText(
            QStringLiteral("Any other person that doesn't quite fit the other available options."));
    default: return QString();
    }
}

void QuickAddPersonWindow::CreateControls()
{
    auto label = [this](const char* name, const char* text, int l, int t) {
        auto* s = new LocalizedStaticText(QString::fromUtf8(text), this);
        s->setObjectName(QString::fromLatin1(name));
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        s->setGeometry(l, t, 92, 20);
        return s;
    };
    auto field = [this](const char* name, int l, int t) {
        auto* f = new SelectAllEditField(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(l, t, 258, 22);
        return f;
    };

    // created in tab order
    StaticText1 = label("StaticText1", "First Name:", 29, 22);
    EDfirstname = field("EDfirstname", 133, 22);
    StaticText11 = label("StaticText11", "Last Name:", 29, 52);
    EDlastname = field("EDlastname", 133, 51);
    StaticText111 = label("StaticText111", "Company:", 29, 81);
    EDcompany = field("EDcompany", 133, 80);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->addItems({QStringLiteral("Vendor"), QStringLiteral("Employee"), QStringLiteral("Customer"),
                        QStringLiteral("Other")});
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int i = 0; i < ListBox1->count(); ++i)
        ListBox1->item(i)->setSizeHint(QSize(0, 25));
    ListBox1->setGeometry(26, 111, 365, 111);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1_Change(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1_DoubleClick(); });

    StaticText2 = new QLabel(QStringLiteral("Untitled"), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setAlignment(Qt::AlignCenter);
    StaticText2->setWordWrap(true);
    {
        QFont f = StaticText2->font();
        f.setPixelSize(11); // two lines fit the label's designed height
        StaticText2->setFont(f);
        QPalette pal = StaticText2->palette();
        pal.setColor(QPalette::WindowText, QColor(125, 125, 125));
        StaticText2->setPalette(pal);
    }
    StaticText2->setGeometry(26, 231, 359, 27);

    PushButton2 = new LocalizedPushButton(QStringLiteral("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(219, 270, 80, 20);
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    PushButton1 = new LocalizedPushButton(QStringLiteral("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(311, 270, 80, 20);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

void QuickAddPersonWindow::PrepareFromName(const QString& typedName)
{
    ListBox1->setCurrentRow(0);
    ListBox1_Change();
    ListBox1->setFocus();
    const int blank = typedName.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        EDfirstname->setText(typedName.left(blank));
        EDlastname->setText(typedName.mid(blank + 1));
    } else {
        EDfirstname->setText(typedName);
        EDlastname->clear();
    }
}

qint64 QuickAddPersonWindow::ShowModal(const QString& typedName)
{
    PrepareFromName(typedName);
    exec();
    return myreturnid;
}

void QuickAddPersonWindow::ListBox1_Change()
{
    const int row = ListBox1->currentRow();
    if (ListBox1->selectedItems().isEmpty()) {
        // The user cannot clear the choice of type: the last one comes back.
        if (m_lastRow >= 0 && m_lastRow < ListBox1->count())
            ListBox1->setCurrentRow(m_lastRow);
        return;
    }
    m_lastRow = row;
    StaticText2->setText(typeExplanation(row));
}

void QuickAddPersonWindow::ListBox1_DoubleClick() { PushButton1_Action(); }

void QuickAddPersonWindow::PushButton1_Action()
{
    if (ListBox1->selectedItems().isEmpty())
        return;
    CreatePerson();
    // closed whether the insert succeeded or not; myreturnid tells which
    close();
}

void QuickAddPersonWindow::PushButton2_Action()
{
    myreturnid = -1;
    close();
}

bool QuickAddPersonWindow::KeyDown(const QString& key)
{
    if (key == QString(QChar(27))) {
        myreturnid = -1;
        close();
    }
    return false;
}

void QuickAddPersonWindow::CreatePerson()
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    const qint64 type = ListBox1->row(selected.first());
    const QString first = EDfirstname->text();
    const QString last = EDlastname->text();
    const QString company = EDcompany->text();
    qint64 newID = -1;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement insert(Db::conn(),
                                 "INSERT INTO People (Type, FirstName, LastName, Company) VALUES (?, ?, ?, ?)");
        insert.bind(1, static_cast<int64_t>(type));
        Db::bindText(insert, 2, first);
        Db::bindText(insert, 3, last);
        Db::bindText(insert, 4, company);
        insert.exec();
        newID = Db::conn().getLastInsertRowid();
    });
    if (!ok) {
        myreturnid = -1;
        return;
    }
    myreturnid = newID;
    close();
}
