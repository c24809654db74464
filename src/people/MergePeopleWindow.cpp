#include "people/MergePeopleWindow.h"

#include "app/App.h"
#include "model/Globals.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "people/PeopleWindows.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
} // namespace

MergePeopleWindow::MergePeopleWindow(QWidget* parent) : LocalizedWindow(parent, LocalizedWindow::MovableModal)
{
    setObjectName(QStringLiteral("MergePeopleWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Merge People"));
    // no close, minimise or maximise button: Merge, Cancel or Esc end it
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(600, 332);

    PushButton1 = new QPushButton(QStringLiteral("Merge"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(500, 292, 80, 20);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    PushButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(408, 292, 80, 20);
    PushButton2->setAutoDefault(false);
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    Label1 = new QLabel(QStringLiteral("All of the above people will be merged into the selected person. Transactions "
                                       "associated with merged people will all be associated with the selected person "
                                       "above. Quillmark will keep the contact and billing information for only the "
                                       "selected person."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setGeometry(32, 137, 538, 60);

    Label2 = new QLabel(QStringLiteral("This cannot be undone!"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label2->setGeometry(32, 209, 538, 33);

    Label3 = new QLabel(QStringLiteral("Merge Into:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setGeometry(107, 74, 100, 20);

    PopupMenu1 = new QComboBox(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setGeometry(217, 75, 220, 20);

    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, PopupMenu1);
}

void MergePeopleWindow::Open() { centerme(); }

bool MergePeopleWindow::KeyDown(const QString& key)
{
    return closeOnEscape(key);
}

void MergePeopleWindow::LoadMergees()
{
    PayeeInfo person;
    for (qint64 id : PeopleToMerge) {
        if (id <= 0)
            continue; // stands for no person
        person.PayeeNumber = id;
        PopupMenu1->addItem(person.GetMyName(), QVariant::fromValue<qint64>(id));
    }
    if (PopupMenu1->count() > 0)
        PopupMenu1->setCurrentIndex(0);
}

void MergePeopleWindow::PushButton2_Action() { close(); }

bool MergePeopleWindow::PushButton1_Action()
{
    const int selected = PopupMenu1->currentIndex();
    if (selected < 0) {
        prompter().msgBox(L("Please select a person to merge into."), QString(), this);
        return false;
    }
    bool ok = false;
    const qint64 target = PopupMenu1->itemData(selected).toLongLong(&ok);
    if (!ok || target <= 0) {
        prompter().msgBox(L("There was a problem. Please close this window and try again."), QString(), this);
        return false;
    }
    QVector<qint64> merged;
    for (int row = 0; row < PopupMenu1->count(); ++row) {
        if (row != selected)
            merged.append(PopupMenu1->itemData(row).toLongLong());
    }
    if (!MergeInto(target, merged))
        return false; // reported; nothing changed, the window stays open

    prompter().msgBox(L("The selected people have been successfully merged!"), QString(), this);
    if (PeopleWindows::listHooks().reloadMainWindowPeople)
        PeopleWindows::listHooks().reloadMainWindowPeople();
    close();
    return true;
}

bool MergePeopleWindow::MergeInto(qint64 targetID, const QVector<qint64>& mergedIDs)
{
    if (targetID <= 0)
        return false;
    return Db::runWrite([&] {
        SQLite::Database& db = Db::conn();
        SQLite::Statement transactions(db, "UPDATE Transactions SET Payee = ? WHERE Payee = ?");
        SQLite::Statement recurring(db, "UPDATE RecurringTransactions SET Payee = ? WHERE Payee = ?");
        for (qint64 merged : mergedIDs) {
            // 0 and below stand for no person: merging them would hand the kept person every
            // transaction without a payee.
            if (merged <= 0 || merged == targetID)
                continue;
            for (SQLite::Statement* st : {&transactions, &recurring}) {
                st->reset();
                st->bind(1, static_cast<int64_t>(targetID));
                st->bind(2, static_cast<int64_t>(merged));
                st->exec();
            }
            // RemovePerson joins this group; when it fails it has reported the error itself.
            if (!Globals::RemovePerson(merged))
                throw Db::AlreadyReported{};
        }
    });
}
