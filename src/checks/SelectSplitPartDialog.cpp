/*
 * Builds and runs a modal question that lets the user pick lines of one split transaction.
 * askForLines fills the list through loadLines, which reads the lines from the database, works out
 * the account they have in common and adds a row for each, tagged with its ID. OK and a
 * double-click both end in takeSelection, which gathers the tags of the selected rows into
 * chosenIDs; that member is the result, whatever way the dialog was closed.
 */
#include "checks/SelectSplitPartDialog.h"

#include "app/App.h"
#include "checks/CheckText.h"
#include "controls/AlternatingListBox.h"
#include "model/AccountInfo.h"
#include "model/SplitSides.h"
#include "model/ValueText.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <vector>

SelectSplitPartDialog::SelectSplitPartDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setModal(true);
    resize(600, 400);
    setMinimumSize(600, 400);
    setMaximumSize(32000, 32000);
    // The positions and sizes given to place() below are in this 600 x 400 design size, which is
    // also the smallest size the window can take.
    auto* layout = new AnchorLayout(this, QSize(600, 400));

    auto* label1 = new QLabel(QStringLiteral("This is a split transaction. Which part would you like to print?"), this);
    label1->setObjectName(QStringLiteral("questionLabel"));
    label1->setAlignment(Qt::AlignCenter);
    QFont f1 = label1->font();
    f1.setPointSize(12);
    f1.setBold(true);
    label1->setFont(f1);
    layout->place(label1, 20, 20, 560, 32, QStringLiteral("LT"));

    auto* label2 = new QLabel(QStringLiteral("Select multiple parts to print a sum of those transactions."), this);
    label2->setObjectName(QStringLiteral("hintLabel"));
    label2->setAlignment(Qt::AlignCenter);
    QFont f2 = label2->font();
    f2.setPointSize(12);
    label2->setFont(f2);
    QPalette grey = label2->palette();
    grey.setColor(QPalette::WindowText, QColor(74, 74, 74));
    label2->setPalette(grey);
    layout->place(label2, 20, 48, 560, 20, QStringLiteral("LT"));

    auto* list = new AlternatingListBox(this);
    list->setObjectName(QStringLiteral("lineList"));
    list->SetHeadings({QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Account"),
                       QStringLiteral("Amount")});
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setRootIsDecorated(false);
    list->setDragEnabled(false);
    list->setFont(f2);
    list->header()->setSectionResizeMode(QHeaderView::Stretch); // four equal columns the user cannot resize
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSortingEnabled(true);
    list->sortByColumn(-1, Qt::AscendingOrder); // listed order until a heading is clicked
    layout->place(list, 20, 89, 560, 247, QStringLiteral("LTRB"));
    // A double-click counts as OK for whatever is selected at that moment, so it can also confirm
    // several rows.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { onLineDoubleClicked(); });

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return presses the button that has the focus, OK anywhere else.
    cancel->setAutoDefault(true);
    layout->place(cancel, 408, 360, 80, 20, QStringLiteral("RB"));
    connect(cancel, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAutoDefault(true);
    ok->setDefault(true);
    layout->place(ok, 500, 360, 80, 20, QStringLiteral("RB"));
    connect(ok, &QPushButton::clicked, this, [this] { onOkClicked(); });

    // Tab in reading order: the lines, Cancel, OK.
    setTabOrder(list, cancel);
    setTabOrder(cancel, ok);
}

AlternatingListBox* SelectSplitPartDialog::lineList() const
{
    // The controls are not kept as members; each accessor finds its control by the object name set
    // in the constructor. Renaming one there without changing it here makes the accessor return
    // nullptr, and loadLines and takeSelection use the list without a check.
    return findChild<AlternatingListBox*>(QStringLiteral("lineList"));
}
QPushButton* SelectSplitPartDialog::okButton() const { return findChild<QPushButton*>(QStringLiteral("okButton")); }
QPushButton* SelectSplitPartDialog::cancelButton() const { return findChild<QPushButton*>(QStringLiteral("cancelButton")); }
QLabel* SelectSplitPartDialog::questionLabel() const { return findChild<QLabel*>(QStringLiteral("questionLabel")); }
QLabel* SelectSplitPartDialog::hintLabel() const { return findChild<QLabel*>(QStringLiteral("hintLabel")); }

void SelectSplitPartDialog::loadLines(qint64 transactionID)
{
    // Emptied first because the title bar's close box and Escape end the dialog without going
    // through onCancelClicked. The empty list set here is then what askForLines returns.
    chosenIDs.clear();
    lineList()->removeAllRows();
    const std::string columns = App().transactionColumnsWithoutImage.toStdString();
    try {
        // The lines are collected before a row is shown, because the shared account is known only
        // once all of them have been looked at. It also means that a read that fails part way
        // lists nothing.
        std::vector<ListedLine> lines;
        const auto read = [&lines](SQLite::Statement& row) {
            ListedLine& line = lines.emplace_back();
            // Columns are fetched by name, so the order in the shared column list does not matter
            // here.
            line.id = row.getColumn("ID").getInt64();
            line.date = Db::readDate(row.getColumn("DateCreated"));
            const SQLite::Column number = row.getColumn("CheckNumber");
            line.checkNumber = number.isNull() ? QString() : Db::readText(number);
            line.to = row.getColumn("AccountTo").getInt64();
            line.from = row.getColumn("AccountFrom").getInt64();
            line.amount = row.getColumn("Amount").getDouble();
        };
        {
            // The block ends this statement before the next one is prepared. Reading the first
            // line on its own puts it at the front of the vector, and so on top of the list.
            SQLite::Statement first(Db::conn(), "SELECT " + columns + " FROM Transactions WHERE ID = ? LIMIT 1");
            first.bind(1, static_cast<int64_t>(transactionID));
            if (first.executeStep())
                read(first);
        }
        SQLite::Statement further(Db::conn(), "SELECT " + columns + " FROM Transactions WHERE TransactionAttachedTo = ?");
        further.bind(1, static_cast<int64_t>(transactionID));
        while (further.executeStep())
            read(further);
        if (!lines.empty()) {
            SplitSides::SharedAccount shared(lines.front().to, lines.front().from);
            for (size_t i = 1; i < lines.size(); ++i)
                shared.addLine(lines[i].to, lines[i].from);
            for (const ListedLine& line : lines)
                appendLine(line, shared.account());
        }
    } catch (const SQLite::Exception& e) {
        CheckText::reportFailure(e);
    }
    // The first line is current, not chosen: the keys start there.
    if (lineList()->listCount() > 0)
        lineList()->setCurrentItem(lineList()->Row(0), 0, QItemSelectionModel::NoUpdate);
    // Done after a failed read too. As nothing is selected yet, OK does nothing until the user
    // picks a row.
    lineList()->setFocus(Qt::OtherFocusReason);
}

void SelectSplitPartDialog::appendLine(const ListedLine& line, qint64 sharedAccount)
{
    // With shared account 1, a line to 5 from 1 shows 5, and a line to 1 from 7 shows 7. The
    // shared account would read the same on each row and not help to tell them apart.
    const qint64 shown = line.to == sharedAccount ? line.from : line.to;
    const QStringList cells = {ValueText::formatDate(line.date), line.checkNumber, AccountInfo(shown).name(),
                               ValueText::formatMoneyValue(std::abs(line.amount), false)};
    AlternatingListBox* list = lineList();
    const int index = list->addRow(cells);
    // The tag carries the Transactions ID with the row, so takeSelection needs no lookup and does
    // not depend on the order in which lines were read.
    list->setRowTag(index, QVariant::fromValue(line.id));
    // The hint sets only the row height, 30. Its width of 0 has no effect, as the header stretches
    // the columns.
    for (int c = 0; c < cells.size(); ++c)
        list->Row(index)->setSizeHint(c, QSize(0, 30));
}

QVector<qint64> SelectSplitPartDialog::askForLines(qint64 transactionID)
{
    loadLines(transactionID);
    exec();
    // The result code of exec() is not needed: chosenIDs is filled only when a selection was
    // accepted.
    return chosenIDs;
}

void SelectSplitPartDialog::takeSelection()
{
    AlternatingListBox* list = lineList();
    QVector<qint64> chosen;
    // Walks the rows from top to bottom rather than asking for the selected items, so the IDs come
    // out in list order and not in the order of the clicks.
    for (int i = 0; i < list->listCount(); ++i) {
        if (list->Row(i)->isSelected())
            chosen.append(list->rowTag(i).toLongLong());
    }
    // With nothing selected the dialog stays open, so an accepted dialog has at least one ID.
    if (chosen.isEmpty())
        return;
    chosenIDs = chosen;
    accept();
}

void SelectSplitPartDialog::onLineDoubleClicked() { takeSelection(); }
void SelectSplitPartDialog::onOkClicked() { takeSelection(); }

void SelectSplitPartDialog::onCancelClicked()
{
    chosenIDs.clear();
    reject();
}
