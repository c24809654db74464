#include "accounts/SelectAccountDialog.h"

#include "accounts/AccountWindow.h"
#include "app/App.h"
#include "mainwindow/AccountTreeList.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

using Localization::localText;

SelectAccountDialog::SelectAccountDialog(QWidget* parent) : LocalizedWindow(parent, MovableModal)
{
    setWindowTitle(QStringLiteral("Select Account"));
    setFixedSize(631, 393);
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
                   & ~Qt::WindowMaximizeButtonHint);
    auto* layout = new AnchorLayout(this, QSize(631, 393));

    auto* prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("StaticText1"));
    prompt->setAlignment(Qt::AlignCenter);
    layout->place(prompt, 20, 14, 591, 20, QStringLiteral("LTR"));

    auto* list = new AccountTreeList(this);
    list->setObjectName(QStringLiteral("ListAccounts"));
    list->SetColumnCount(2);
    list->DefaultRowHeight = 18;
    list->setHeaderHidden(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The list opens with the window: the setup form is on before ShowModal fills it.
    ListAccounts_Open();
    list->Open = [this] { ListAccounts_Open(); };
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->place(list, 20, 44, 591, 297, QStringLiteral("LTRB"));
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { ListAccounts_DoubleClick(); });

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("PushButton1"));
    ok->setAutoDefault(false);
    ok->setDefault(true);
    layout->place(ok, 531, 353, 80, 20, QStringLiteral("RB"));
    connect(ok, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PushButton2"));
    cancel->setAutoDefault(false);
    layout->place(cancel, 439, 353, 80, 20, QStringLiteral("RB"));
    connect(cancel, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    auto* create = new QPushButton(localText(QStringLiteral("New Account...")), this);
    create->setObjectName(QStringLiteral("PushButton3"));
    create->setAutoDefault(false);
    layout->place(create, 20, 353, 120, 20, QStringLiteral("LB"));
    connect(create, &QPushButton::clicked, this, [this] { PushButton3_Action(); });

    setTabOrder(ok, cancel);
    setTabOrder(cancel, create);
    setTabOrder(create, list);
}

QLabel* SelectAccountDialog::StaticText1() const { return findChild<QLabel*>(QStringLiteral("StaticText1")); }
AccountTreeList* SelectAccountDialog::ListAccounts() const
{
    return findChild<AccountTreeList*>(QStringLiteral("ListAccounts"));
}
QPushButton* SelectAccountDialog::PushButton1() const
{
    return findChild<QPushButton*>(QStringLiteral("PushButton1"));
}
QPushButton* SelectAccountDialog::PushButton2() const
{
    return findChild<QPushButton*>(QStringLiteral("PushButton2"));
}

QPushButton* SelectAccountDialog::PushButton3() const
{
    return findChild<QPushButton*>(QStringLiteral("PushButton3"));
}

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

void SelectAccountDialog::IRFloadaccounts()
{
    App().addcurrentmethod(QStringLiteral("1320101"));
    try {
        ListAccounts()->LoadAccountTree(QString());
    } catch (const std::exception&) {
        // A failed read leaves the rows read so far; the user can still choose or cancel.
    }
}

void SelectAccountDialog::ListAccounts_Open()
{
    if (AccountTreeList* list = ListAccounts())
        list->isforsetup = true;
}

qint64 SelectAccountDialog::ShowModal(const QString& name)
{
    App().addcurrentmethod(QStringLiteral("1320102"));
    IRFloadaccounts();
    AccountTreeList* list = ListAccounts();
    if (list->ListCount() > 0) {
        list->SetListIndex(0);
        list->setFocus();
    }
    if (modein == -1 || modein == 1 || modein == 2 || modein == 3)
        StaticText1()->setText(promptText(modein, name));
    m_name = name;
    exec();
    return myreturnid;
}

void SelectAccountDialog::PushButton1_Action()
{
    const int row = ListAccounts()->ListIndex();
    if (row < 0)
        return;
    const qint64 id = ListAccounts()->accountIDAt(row);
    if (id < 0)
        return; // an association header
    myreturnid = id;
    accept();
}

void SelectAccountDialog::PushButton2_Action() { reject(); }

void SelectAccountDialog::PushButton3_Action()
{
    AccountWindow editor(this);
    const qint64 id = editor.ShowModal(m_name);
    if (id <= 0)
        return; // cancelled: the choice goes on
    myreturnid = id;
    accept();
}

bool SelectAccountDialog::KeyDown(const QString& key) { return closeOnEscape(key); }

void SelectAccountDialog::ListAccounts_DoubleClick() { PushButton1_Action(); }
