/*
 * Lets the user pick one person out of a group and folds the others into that person. The opener
 * fills peopleToMerge and calls loadPeopleToMerge, which copies the people into the combo box with
 * each ID as item data; from then on the list and the merge read the combo box, not peopleToMerge.
 * A change of selection refills the list of people to be merged. The Merge button collects the IDs
 * of the unselected rows and passes them to mergeInto, which is static and does the database work
 * without touching the window.
 */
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
#include <QListWidget>
#include <QPushButton>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
} // namespace

MergePeopleWindow::MergePeopleWindow(QWidget* parent) : LocalizedWindow(parent, LocalizedWindow::MovableModal)
{
    setObjectName(QStringLiteral("MergePeopleWindow"));
    // Closing the window also deletes it, so it has to be created with new, and a pointer kept to
    // it must not be used after Merge or Cancel has closed it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Merge People"));
    // no close, minimise or maximise button: Merge, Cancel or Esc end it
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(600, 332);

    mergeButton = new QPushButton(QStringLiteral("Merge"), this);
    mergeButton->setObjectName(QStringLiteral("mergeButton"));
    mergeButton->setGeometry(500, 292, 80, 20);
    mergeButton->setDefault(true);
    connect(mergeButton, &QPushButton::clicked, this, [this] { onMergeClicked(); });

    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(408, 292, 80, 20);
    // Without this, Cancel would become the default button while it has the focus; this way Enter
    // keeps meaning Merge.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    explanationLabel = new QLabel(QStringLiteral("All of the above people will be merged into the selected person. Transactions "
                                       "associated with merged people will all be associated with the selected person "
                                       "above. Quillmark will keep the contact and billing information for only the "
                                       "selected person."),
                        this);
    explanationLabel->setObjectName(QStringLiteral("explanationLabel"));
    explanationLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    explanationLabel->setWordWrap(true);
    explanationLabel->setGeometry(32, 167, 538, 60);

    warningLabel = new QLabel(QStringLiteral("This cannot be undone!"), this);
    warningLabel->setObjectName(QStringLiteral("warningLabel"));
    warningLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    warningLabel->setWordWrap(true);
    QFont bold = warningLabel->font();
    bold.setBold(true);
    warningLabel->setFont(bold);
    warningLabel->setGeometry(32, 239, 538, 33);

    mergeIntoLabel = new QLabel(QStringLiteral("Merge Into:"), this);
    mergeIntoLabel->setObjectName(QStringLiteral("mergeIntoLabel"));
    mergeIntoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mergeIntoLabel->setGeometry(107, 74, 100, 20);

    keptPersonPopup = new QComboBox(this);
    keptPersonPopup->setObjectName(QStringLiteral("keptPersonPopup"));
    keptPersonPopup->setGeometry(217, 75, 353, 20);
    // Connected before mergedPeopleList exists, which works because the combo box stays empty
    // until loadPeopleToMerge, so the signal cannot fire during construction.
    connect(keptPersonPopup, &QComboBox::currentIndexChanged, this, [this] { showMergedPeople(); });

    mergedPeopleLabel = new QLabel(QStringLiteral("People Merged:"), this);
    mergedPeopleLabel->setObjectName(QStringLiteral("mergedPeopleLabel"));
    mergedPeopleLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    mergedPeopleLabel->setGeometry(67, 105, 140, 20);

    mergedPeopleList = new QListWidget(this);
    mergedPeopleList->setObjectName(QStringLiteral("mergedPeopleList"));
    mergedPeopleList->setSelectionMode(QAbstractItemView::NoSelection);
    // The list only displays names: it takes neither selection nor focus, which is why the tab
    // order below leaves it out.
    mergedPeopleList->setFocusPolicy(Qt::NoFocus);
    mergedPeopleList->setGeometry(217, 103, 353, 56);

    setTabOrder(mergeButton, cancelButton);
    setTabOrder(cancelButton, keptPersonPopup);
}

void MergePeopleWindow::Open() { centerOnScreen(); }

bool MergePeopleWindow::keyDown(const QString& key)
{
    return closeOnEscape(key);
}

QString MergePeopleWindow::describePerson(qint64 personID)
{
    PayeeInfo person;
    person.PayeeNumber = personID;
    const QString name = person.name();
    QStringList details;
    try {
        // An ID without a People row leaves details empty, so the result is the name alone.
        SQLite::Statement q(Db::conn(), "SELECT FirstName, LastName, Company, Email FROM People WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(personID));
        if (q.executeStep()) {
            const bool named = !Db::readText(q.getColumn(0)).isEmpty() || !Db::readText(q.getColumn(1)).isEmpty();
            const QString company = Db::readText(q.getColumn(2)).trimmed();
            // A person known only by the company already shows it as the name; "None" is
            // how older files stored no company.
            if (named && !company.isEmpty() && company.compare(QLatin1String("None"), Qt::CaseInsensitive) != 0)
                details.append(company);
            const QString email = Db::readText(q.getColumn(3)).trimmed();
            if (!email.isEmpty())
                details.append(email);
        }
    } catch (const SQLite::Exception&) {
        // the name alone
    }
    return details.isEmpty() ? name : name + QStringLiteral(" - ") + details.join(QStringLiteral(", "));
}

// Rows are added without clearing the combo box first, so this is for one call per window; a
// second call would list everyone twice.
void MergePeopleWindow::loadPeopleToMerge()
{
    for (qint64 id : peopleToMerge) {
        if (id <= 0)
            continue; // stands for no person
        keptPersonPopup->addItem(describePerson(id), QVariant::fromValue<qint64>(id));
    }
    if (keptPersonPopup->count() > 0)
        keptPersonPopup->setCurrentIndex(0);
    // The combo box selects row 0 by itself when the first person is added, and the signal fires
    // then, with no other row to show yet. Later additions and setCurrentIndex(0) leave the index
    // unchanged, so without this call the list would stay empty.
    showMergedPeople();
}

// Compares row positions, not texts, so two people with the same description are still told apart.
// With rows A, B and C and B selected, the list shows A and C.
void MergePeopleWindow::showMergedPeople()
{
    mergedPeopleList->clear();
    for (int row = 0; row < keptPersonPopup->count(); ++row)
        if (row != keptPersonPopup->currentIndex())
            mergedPeopleList->addItem(keptPersonPopup->itemText(row));
}

void MergePeopleWindow::onCancelClicked() { close(); }

bool MergePeopleWindow::onMergeClicked()
{
    const int selected = keptPersonPopup->currentIndex();
    // The index is -1 when the combo box is empty, which happens if peopleToMerge held no ID above
    // 0.
    if (selected < 0) {
        prompter().showMessageBox(L("Please select a person to merge into."), QString(), this);
        return false;
    }
    bool ok = false;
    const qint64 target = keptPersonPopup->itemData(selected).toLongLong(&ok);
    if (!ok || target <= 0) {
        prompter().showMessageBox(L("There was a problem. Please close this window and try again."), QString(), this);
        return false;
    }
    QVector<qint64> merged;
    for (int row = 0; row < keptPersonPopup->count(); ++row) {
        if (row != selected)
            merged.append(keptPersonPopup->itemData(row).toLongLong());
    }
    if (!mergeInto(target, merged))
        return false; // reported; nothing changed, the window stays open

    prompter().showMessageBox(L("The selected people have been successfully merged!"), QString(), this);
    // An unset hook is an empty std::function, and calling one throws, hence the test. The reload
    // comes after the merge was stored, so it reads the new state.
    if (PeopleWindows::listHooks().reloadMainWindowPeople)
        PeopleWindows::listHooks().reloadMainWindowPeople();
    close();
    return true;
}

bool MergePeopleWindow::mergeInto(qint64 targetID, const QVector<qint64>& mergedIDs)
{
    if (targetID <= 0)
        return false;
    return Db::runWrite([&] {
        SQLite::Database& db = Db::conn();
        SQLite::Statement transactions(db, "UPDATE Transactions SET Payee = ? WHERE Payee = ?");
        SQLite::Statement recurring(db, "UPDATE RecurringTransactions SET Payee = ? WHERE Payee = ?");
        // With target 5 and merged IDs 7, 5 and 9, the loop handles 7 and 9, running two updates
        // and one removal for each. The two statements are prepared once and reused.
        for (qint64 merged : mergedIDs) {
            // 0 and below stand for no person: merging them would hand the kept person every
            // transaction without a payee.
            if (merged <= 0 || merged == targetID)
                continue;
            // Both tables are pointed at the target before the person is removed, so none of their
            // rows still carries the merged ID when removePerson runs. The reset is needed because
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            for (SQLite::Statement* st : {&transactions, &recurring}) {
                st->reset();
                st->bind(1, static_cast<int64_t>(targetID));
                st->bind(2, static_cast<int64_t>(merged));
                st->exec();
            }
            // removePerson joins this group; when it fails it has reported the error itself.
            if (!Globals::removePerson(merged))
                throw Db::AlreadyReported{};
        }
    });
}
