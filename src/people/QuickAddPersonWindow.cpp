/*
 * Shows a fixed-size modal form and turns it into one new row of People. addNamed creates the
 * dialog and showModal fills it from the typed name and blocks in exec(); OK and a double-click on
 * a type both end in createPerson, which writes the row and closes the window. createdPersonID
 * carries the result out: the ways to give up set it to -1, and only a successful insert gives it
 * an ID. The row number in the type list is at once the key of the explanation text and the value
 * stored as the person's type.
 */
#include "people/QuickAddPersonWindow.h"
#include "platform/KeyRouter.h"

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
    // Replaces the whole set of flags. CustomizeWindowHint switches off the default title bar
    // hints, so just the title, close and minimize hints named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setModal(true);
    setFixedSize(411, 310);
    createControls();
}

QString QuickAddPersonWindow::typeExplanation(int type)
{
    // The cases follow the row order of typeList, because onTypeChanged passes the row number
    // straight in. Row -1, meaning no current row, falls to the default.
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

void QuickAddPersonWindow::createControls()
{
    // Labels start at 29 and are 92 wide, so their right-aligned text ends at 121, 12 pixels
    // before the fields at 133.
    auto label = [this](const char* name, const char* text, int l, int t) {
        auto* s = new LocalizedStaticText(QString::fromUtf8(text), this);
        s->setObjectName(QString::fromLatin1(name));
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        s->setGeometry(l, t, 92, 20);
        return s;
    };
    // A field runs from 133 to 391 (133 + 258), the right edge shared by the type list (26 + 365)
    // and the OK button (311 + 80).
    auto field = [this](const char* name, int l, int t) {
        auto* f = new SelectAllEditField(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(l, t, 258, 22);
        return f;
    };

    // created in tab order
    firstNameLabel = label("firstNameLabel", "First Name:", 29, 22);
    firstNameField = field("firstNameField", 133, 22);
    lastNameLabel = label("lastNameLabel", "Last Name:", 29, 52);
    lastNameField = field("lastNameField", 133, 51);
    companyLabel = label("companyLabel", "Company:", 29, 81);
    companyField = field("companyField", 133, 80);

    typeList = new QListWidget(this);
    typeList->setObjectName(QStringLiteral("typeList"));
    // The order is data: createPerson stores the row number as Type, so moving an entry would
    // change the meaning of new rows against those already in the table.
    typeList->addItems({QStringLiteral("Vendor"), QStringLiteral("Employee"), QStringLiteral("Customer"),
                        QStringLiteral("Other")});
    typeList->setSelectionMode(QAbstractItemView::SingleSelection);
    typeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    typeList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int i = 0; i < typeList->count(); ++i)
        typeList->item(i)->setSizeHint(QSize(0, 25));
    typeList->setGeometry(26, 111, 365, 111);
    // onTypeChanged writes to typeExplanationLabel, which is created further down. No row may
    // therefore be selected before that; the first selection comes from prepareFromName, after the
    // constructor.
    connect(typeList, &QListWidget::itemSelectionChanged, this, [this] { onTypeChanged(); });
    connect(typeList, &QListWidget::itemDoubleClicked, this, [this] { onTypeDoubleClicked(); });

    // The text is a placeholder that prepareFromName replaces through onTypeChanged before the
    // window is shown.
    typeExplanationLabel = new QLabel(QStringLiteral("Untitled"), this);
    typeExplanationLabel->setObjectName(QStringLiteral("typeExplanationLabel"));
    typeExplanationLabel->setAlignment(Qt::AlignCenter);
    typeExplanationLabel->setWordWrap(true);
    {
        QFont f = typeExplanationLabel->font();
        f.setPixelSize(11); // two lines fit the label's designed height
        typeExplanationLabel->setFont(f);
        QPalette pal = typeExplanationLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(125, 125, 125));
        typeExplanationLabel->setPalette(pal);
    }
    typeExplanationLabel->setGeometry(26, 231, 359, 27);

    cancelButton = new LocalizedPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(219, 270, 80, 20);
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    okButton = new LocalizedPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(311, 270, 80, 20);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });
}

void QuickAddPersonWindow::prepareFromName(const QString& typedName, int personType)
{
    // An out-of-range type falls back to row 0: with four rows, 3 selects Other while 4 and -1
    // select Vendor.
    typeList->setCurrentRow(personType >= 0 && personType < typeList->count() ? personType : 0);
    // Selecting a row that is already selected raises no signal, so the explanation is filled in
    // directly. After a real change this merely sets the same text again.
    onTypeChanged();
    typeList->setFocus();
    // "Mary Ann Smith" gives blank = 4, so "Mary" and "Ann Smith". "Acme" gives -1 and goes whole
    // into the first name. A leading blank gives 0 and leaves the first name empty.
    const int blank = typedName.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        firstNameField->setText(typedName.left(blank));
        lastNameField->setText(typedName.mid(blank + 1));
    } else {
        firstNameField->setText(typedName);
        lastNameField->clear();
    }
}

qint64 QuickAddPersonWindow::addNamed(const QString& typedName, QWidget* parent, int personType)
{
    auto* dialog = new QuickAddPersonWindow(parent);
    // The result is copied out before the dialog is handed over, since the pointer must not be
    // used after that.
    const qint64 id = dialog->showModal(typedName, personType);
    KeyRouter::deleteWhenHandedOver(dialog);
    return id;
}

qint64 QuickAddPersonWindow::showModal(const QString& typedName, int personType)
{
    prepareFromName(typedName, personType);
    // Opened by the answer to the question about the payee, in the flow of typing: the keys
    // typed from then on are this window's, however the save began (a key, a click on OK).
    KeyRouter::expectQuestion(KeyRouter::Asking::FlowQuestion);
    // Blocks until the window closes, by whichever way. Closing it from the title bar runs no
    // handler here and leaves createdPersonID as it was.
    exec();
    KeyRouter::questionAnswered();
    return createdPersonID;
}

void QuickAddPersonWindow::onTypeChanged()
{
    const int row = typeList->currentRow();
    // Selecting the remembered row again raises the selection signal, and that nested call updates
    // the explanation, so this one just returns.
    if (typeList->selectedItems().isEmpty()) {
        // The user cannot clear the choice of type: the last one comes back.
        if (m_lastRow >= 0 && m_lastRow < typeList->count())
            typeList->setCurrentRow(m_lastRow);
        return;
    }
    // Recorded only while a row is selected, so it still holds the last valid choice when the
    // selection is cleared.
    m_lastRow = row;
    typeExplanationLabel->setText(typeExplanation(row));
}

void QuickAddPersonWindow::onTypeDoubleClicked() { onOkClicked(); }

void QuickAddPersonWindow::onOkClicked()
{
    if (typeList->selectedItems().isEmpty())
        return;
    // Closed once the person is stored (createPerson does it). A refused insert (the file locked
    // by another program, a full disk) was told; the window stays with what was typed, for
    // another try or Cancel.
    createPerson();
}

void QuickAddPersonWindow::onCancelClicked()
{
    createdPersonID = -1;
    close();
}

bool QuickAddPersonWindow::keyDown(const QString& key)
{
    // Character 27 is Escape and has the effect of Cancel. The method returns false for every key,
    // Escape included.
    if (key == QString(QChar(27))) {
        createdPersonID = -1;
        close();
    }
    return false;
}

void QuickAddPersonWindow::createPerson()
{
    // Checked here as well as in onOkClicked, because createPerson is public and selected.first()
    // needs a non-empty list.
    const QList<QListWidgetItem*> selected = typeList->selectedItems();
    if (selected.isEmpty())
        return;
    const qint64 type = typeList->row(selected.first());
    const QString first = firstNameField->text();
    const QString last = lastNameField->text();
    const QString company = companyField->text();
    // Kept apart from createdPersonID until runWrite has reported success, so an ID from a failed
    // write never reaches the caller.
    qint64 newID = -1;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement insert(Db::conn(),
                                 "INSERT INTO People (Type, FirstName, LastName, Company) VALUES (?, ?, ?, ?)");
        insert.bind(1, static_cast<int64_t>(type));
        Db::bindText(insert, 2, first);
        Db::bindText(insert, 3, last);
        Db::bindText(insert, 4, company);
        insert.exec();
        // Must directly follow the insert on the same connection, because a later insert there
        // would replace the value.
        newID = Db::conn().getLastInsertRowid();
    });
    if (!ok) {
        createdPersonID = -1;
        return;
    }
    createdPersonID = newID;
    close();
}
