/*
 * Shows a reply as a list of tickable rows on one of three pages and writes the ticked ones to the
 * company file. parsePayload starts a worker that builds finished list items; they come back in
 * batches through addRows, and parsingFinished then enables OK. OK leads to startImport, which
 * copies the ticked rows and hands them to runWrite, whose completion reports the result and
 * closes the window on success. Row tags are the shared state: the mark column decides colour,
 * tickability and how a row is written. m_filling tells onCellChanged to ignore changes the code
 * itself makes.
 */
#include "sync/SyncReviewWindow.h"
#include "controls/TextFit.h"

#include "controls/LocalizedCheckBox.h"
#include "controls/ContextMenu.h"
#include "controls/AlternatingListBox.h"
#include "model/RecordChanges.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "model/ValueText.h"
#include "model/ValueRanges.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Clock.h"
#include "platform/Memory.h"
#include "platform/Prompter.h"
#include "sync/SyncImport.h"
#include "sync/SyncLookups.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncReview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <cmath>
#include <memory>
#include <utility>

using Localization::localText;

namespace {

// The one window that takes replies. The QPointer turns null by itself when the window is deleted,
// and closeEvent clears it earlier, since deletion on close comes later than the close.
QPointer<SyncReviewWindow> g_window;
// The worker stores tags under this role directly on the items, while mark() reads them back
// through cellTag, so the two must keep meaning the same role.
constexpr int TagRole = Qt::UserRole + 1; // the list's cell tags

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, AnchorLayout* layout, int l, int t, int w,
                  int h)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    layout->place(label, l, t, w, h, QStringLiteral("LT"));
    return label;
}

LocalizedCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, AnchorLayout* layout, int l,
                             int t, int w, int h)
{
    auto* box = new LocalizedCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    layout->place(box, l, t, w, h, QStringLiteral("LT"));
    return box;
}

// A new unchecked row of the given cells.
QTreeWidgetItem* newRow(const QStringList& cells)
{
    auto* item = new LocalizedListRow(cells);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

// Greys a row that must not be imported (and clears its check) and blacks the others; the
// item may still be outside any list.
void paintItem(QTreeWidgetItem* item, int markColumn, int columns)
{
    // A missing tag reads as 0, so only an explicit -1 locks a row. The tags must therefore be set
    // before the item is painted.
    const bool locked = item->data(markColumn, TagRole).toLongLong() == -1;
    const QBrush brush(locked ? QColor(150, 150, 150) : QColor(0, 0, 0));
    for (int c = 0; c < columns; ++c)
        item->setForeground(c, brush);
    if (locked)
        item->setCheckState(0, Qt::Unchecked);
}

// The fraction is cut off, so "12.7" gives 12. Text that is no number, an infinity or a NaN gives
// 0, which parsePayload shows as no bank account.
qint64 wholeSetting(const char* name)
{
    const double v =
        Globals::readCompanySetting(QString::fromLatin1(name), QStringLiteral("number"), 10).toDouble();
    return std::isfinite(v) ? qint64(v) : 0;
}

} // namespace

// Creates the window on first use and again after the previous one was closed. existing() never
// creates one, so its callers must expect null.
SyncReviewWindow* SyncReviewWindow::instance()
{
    if (!g_window)
        g_window = new SyncReviewWindow();
    return g_window;
}

SyncReviewWindow* SyncReviewWindow::existing() { return g_window; }

SyncReviewWindow::SyncReviewWindow(QWidget* parent) : LocalizedWindow(parent, Document)
{
    setObjectName(QStringLiteral("SyncReviewWindow"));
    // The window deletes itself after closing, so code that runs later, such as the completion of
    // a write, has to hold it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Import From Brackenwell"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(606, 520);
    auto* layout = new AnchorLayout(this, QSize(606, 520));

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->place(pages, 0, 0, 606, 474, QStringLiteral("LTRB"));
    // The index of a page here is the number SyncReview::pageFor returns and the case startImport
    // switches on, so the order of the pages must not change on its own.
    QWidget* pageWidgets[3];
    AnchorLayout* pageLayouts[3];
    for (int i = 0; i < 3; ++i) {
        pageWidgets[i] = new QWidget(pages);
        pageLayouts[i] = new AnchorLayout(pageWidgets[i], QSize(606, 474));
        pages->addWidget(pageWidgets[i]);
    }

    // page 0: debt/credit types
    typeList = makeList(pageWidgets[0], "typeList", {QStringLiteral(" "), QStringLiteral("Name"),
                                               QStringLiteral("Brackenwell Type"), QStringLiteral("Imported As")},
                        {20, -1, 130, 130});
    pageLayouts[0]->place(typeList, 20, 90, 566, 350, QStringLiteral("LT"));
    TextFit::fitColumns(typeList);
    typeHintLabel = makeLabel(pageWidgets[0], "typeHintLabel",
                            QStringLiteral("Please check all Debt/Credit types you'd like to import from Brackenwell. "
                                           "Expense and Hourly types (which add to your Brackenwell Invoice totals) "
                                           "will be imported as Income Accounts, and Credit and Discount types (which "
                                           "subtract from your Brackenwell Invoice totals) will be imported as Expense "
                                           "accounts."),
                            pageLayouts[0], 20, 14, 566, 54);
    allTypesCheckBox = makeCheck(pageWidgets[0], "allTypesCheckBox", QStringLiteral("Check/Uncheck All"), pageLayouts[0], 23, 444, 197, 20);

    // page 1: people
    peopleList = makeList(pageWidgets[1], "peopleList", {QStringLiteral(" "), QStringLiteral("Name"),
                                               QStringLiteral("Brackenwell Type"), QStringLiteral("Import As")},
                        {20, -1, 130, 130});
    pageLayouts[1]->place(peopleList, 20, 90, 566, 350, QStringLiteral("LT"));
    TextFit::fitColumns(peopleList);
    // wide enough for "All Employees", the caption the first takes in the employees mode
    allClientsCheckBox = makeCheck(pageWidgets[1], "allClientsCheckBox", QStringLiteral("All Clients"), pageLayouts[1], 23, 444, 150, 20);
    allContactsCheckBox = makeCheck(pageWidgets[1], "allContactsCheckBox", QStringLiteral("All Contacts"), pageLayouts[1], 177, 444, 150, 20);
    peopleHintLabel = makeLabel(pageWidgets[1], "peopleHintLabel",
                            QStringLiteral("Please check all Clients and Contacts you'd like to import from "
                                           "Brackenwell. If you have imported the item from Brackenwell or from "
                                           "Address Book already, it will be shown in gray. Click the Imported As "
                                           "column to modify the type of Person each item will be imported as."),
                            pageLayouts[1], 20, 14, 566, 54);

    // page 2: debts and payments
    transferList = makeList(pageWidgets[2], "transferList",
                         {QStringLiteral(" "), QStringLiteral("Date"), QStringLiteral("Description"),
                          QStringLiteral("Amount"), QStringLiteral("Income Acct."), QStringLiteral("Import Info")},
                         {20, 70, -1, 80, 100, 130});
    pageLayouts[2]->place(transferList, 20, 90, 566, 350, QStringLiteral("LT"));
    TextFit::fitDateColumn(transferList, 1);
    // The amount column holds the largest amount a reply may carry with its currency code
    // ("-999999999.99 USD"); a longer text is elided, whole in its tooltip.
    TextFit::fitColumnTo(transferList, 3,
                         {QString::number(-ValueRanges::kLargestAmount, 'f', 2) + QStringLiteral(" USD")});
    TextFit::fitColumns(transferList);
    bankLabel = makeLabel(pageWidgets[2], "bankLabel", QStringLiteral("Default Bank Account: None"), pageLayouts[2], 20,
                            11, 566, 17);
    allTransfersCheckBox = makeCheck(pageWidgets[2], "allTransfersCheckBox", QStringLiteral("Check/Uncheck All"), pageLayouts[2], 23, 444, 197, 20);
    transferHintLabel = makeLabel(pageWidgets[2], "transferHintLabel",
                            QStringLiteral("Once you press OK, any unchecked items not associated with an AR account "
                                           "will not be shown the next time you open this window. If you'd like to "
                                           "import skipped items, go to the Brackenwell Syncing section of the Company "
                                           "Settings window."),
                            pageLayouts[2], 20, 31, 566, 47);
    {
        QPalette p = transferHintLabel->palette();
        p.setColor(QPalette::WindowText, QColor(120, 120, 120));
        transferHintLabel->setPalette(p);
    }
    // The transfer list: dates and amounts sort as such; amounts right-aligned
    transferList->Open = [this] {
        // Both vectors get an entry for each of the six columns before entries 1 (date) and 3
        // (amount) are set, as indexing past the end would be invalid.
        transferList->dateSortColumns.resize(6);
        transferList->numberSortColumns.resize(6);
        transferList->dateSortColumns[1] = true;
        transferList->numberSortColumns[3] = true;
    };
    transferList->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setAutoDefault(false);
    okButton->setDefault(true);
    layout->place(okButton, 506, 480, 80, 20, QStringLiteral("LB"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    layout->place(cancelButton, 414, 480, 80, 20, QStringLiteral("LB"));

    importAsMenu = new ContextMenu(this);
    importAsMenu->setObjectName(QStringLiteral("importAsMenu"));
    // The menu hands over only the chosen text and a tag, not a row; the row is the list index
    // that onPeopleCellClicked set.
    importAsMenu->Action = [this](const QString& text, const QString& tag) { onImportAsChosen(text, tag); };

    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });
    // Connected for all three lists, and emitted for changes by code as well as by the user. That
    // is why code that changes listed items sets m_filling first.
    for (AlternatingListBox* list : {typeList, peopleList, transferList})
        connect(list, &QTreeWidget::itemChanged, this, [this, list](QTreeWidgetItem* item, int column) {
            onCellChanged(list, list->indexOfTopLevelItem(item), column);
        });
    connect(allTypesCheckBox, &QCheckBox::toggled, this, [this](bool on) { setAllChecked(typeList, on, {}); });
    // Covers EM as well as CL because the same box is captioned "All Employees" in the employees
    // mode. Contacts have their own box, so ticking one leaves the other group's checks alone.
    connect(allClientsCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { setAllChecked(peopleList, on, {QStringLiteral("CL"), QStringLiteral("EM")}); });
    connect(allContactsCheckBox, &QCheckBox::toggled, this, [this](bool on) { setAllChecked(peopleList, on, {QStringLiteral("CN")}); });
    connect(allTransfersCheckBox, &QCheckBox::toggled, this, [this](bool on) { setAllChecked(transferList, on, {}); });
    peopleList->CellClick = [this](qint64 row, qint64 column, qint64, qint64) { return onPeopleCellClicked(row, column); };
    peopleList->HeaderPressed = [](qint64) { return true; }; // the people list keeps its order
    peopleList->MouseDown = [](qint64, qint64 y) { return y < 18; };

    setTabOrder(typeList, allTypesCheckBox);
    setTabOrder(allTypesCheckBox, peopleList);
    setTabOrder(peopleList, allClientsCheckBox);
    setTabOrder(allClientsCheckBox, allContactsCheckBox);
    setTabOrder(allContactsCheckBox, transferList);
    setTabOrder(transferList, allTransfersCheckBox);
    setTabOrder(allTransfersCheckBox, okButton);
    setTabOrder(okButton, cancelButton);
    pages->setCurrentIndex(0);

    m_paintHold.setSingleShot(true);
    m_paintHold.setInterval(ListPaintMs);
    connect(&m_paintHold, &QTimer::timeout, this, [this] { releaseListPaint(); });

    m_job = new BackgroundJob<SyncListedRows>(this);
    m_job->setPollInterval(50);
    m_job->onResult = [this](SyncListedRows& rows) { addRows(rows); };
    // LoadAgain starts the whole reading over. parsePayload empties the list first, so rows
    // already delivered are not listed twice, and OK stays disabled meanwhile. Every other
    // outcome, not just success, ends in parsingFinished, so OK cannot stay disabled after a
    // failed run.
    m_job->onFinished = [this](BackgroundJobOutcome outcome, const QString&) {
        if (outcome == BackgroundJobOutcome::LoadAgain) {
            parsePayload(); // a rollback may have taken rows the matching read
            return;
        }
        parsingFinished();
    };
}

SyncReviewWindow::~SyncReviewWindow()
{
    if (g_window == this)
        g_window = nullptr;
    // Freeing the items of a long list takes tens of milliseconds: they leave the lists at once
    // (belonging to no view or model any more) and the freeing thread deletes them.
    for (AlternatingListBox* list : {typeList, peopleList, transferList}) {
        // A short list is left to the normal destruction of its widget; handing it to another
        // thread is kept for lists of LongList rows or more.
        if (list->topLevelItemCount() < LocalizedListBox::LongList)
            continue;
        // Keeps the list's own signals from reaching handlers of a window that is being destroyed.
        // takeChildren hands the items over, so the list will not delete them a second time.
        const QSignalBlocker quiet(list);
        Memory::onFreeingThread([items = list->invisibleRootItem()->takeChildren()] { qDeleteAll(items); });
    }
}

// A negative width marks the column that stretches. With {20, -1, 130, 130} the fixed columns ask
// for 280 pixels and the second takes what is left of the list's width. The user cannot resize
// fixed sections, and the horizontal scroll bar is off.
AlternatingListBox* SyncReviewWindow::makeList(QWidget* page, const char* name, const QStringList& headings,
                                                     const QList<int>& widths)
{
    auto* list = new AlternatingListBox(page);
    list->setObjectName(QString::fromLatin1(name));
    list->SetHeadings(headings);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setRootIsDecorated(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformRowHeights(true);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    for (int c = 0; c < widths.size(); ++c) {
        if (widths[c] < 0) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            header->resizeSection(c, widths[c]);
        }
    }
    return list;
}

void SyncReviewWindow::Open() { centerOnScreen(); }

void SyncReviewWindow::closeEvent(QCloseEvent* event)
{
    // The flag is dropped before finishWrite so that a completion handler running inside it does
    // not call close() again while this close event is still being handled.
    if (m_writing) {
        // closed from outside (the company file is being left): the write ends whole first
        m_closeWhenWritten = false;
        SyncImport::finishWrite();
    }
    LocalizedWindow::closeEvent(event);
    // a closed window takes no further reply: the next one opens a new window
    if (event->isAccepted() && g_window == this)
        g_window = nullptr;
}

bool SyncReviewWindow::keyDown(const QString& key)
{
    // Character 27 is Escape, which closes the window just as Cancel does; any other key is
    // reported as not handled.
    if (!key.isEmpty() && key.at(0).unicode() == 27) {
        close();
        return true;
    }
    return false;
}

// ---- marks, painting and checks -------------------------------------------------------------------

int SyncReviewWindow::markColumn(const AlternatingListBox* list) const { return list == transferList ? 5 : 3; }

// The meaning depends on the list: 3 or 4 for the kind of account, 0 to 3 for the kind of person,
// 1 or 2 for a transfer's first import or its update to paid. In all three, -1 means locked.
qint64 SyncReviewWindow::mark(const AlternatingListBox* list, int row) const
{
    return list->cellTag(row, markColumn(list)).toLongLong();
}

// Setting colours and checks emits itemChanged, hence the flag. Its former value is restored
// rather than set to false, so a caller that is itself filling keeps its protection.
void SyncReviewWindow::paintRow(AlternatingListBox* list, QTreeWidgetItem* item)
{
    const bool was = m_filling;
    m_filling = true;
    paintItem(item, markColumn(list), list->columnCount());
    m_filling = was;
}

// Takes back a tick the user puts on a locked row. Clearing it emits itemChanged again, and
// m_filling stops that second call at the first test. The row can be -1 when the item is in no
// list, which the range test catches.
void SyncReviewWindow::onCellChanged(AlternatingListBox* list, int row, int column)
{
    if (m_filling || column != 0 || row < 0 || row >= list->listCount())
        return;
    if (mark(list, row) == -1 && list->Row(row)->checkState(0) != Qt::Unchecked) {
        m_filling = true;
        list->Row(row)->setCheckState(0, Qt::Unchecked);
        m_filling = false;
    }
}

// Ticks or clears the rows whose ID begins with one of the prefixes, or every row when none are
// given. Rows that do not match keep their check: with {"CN"}, a ticked "CL12" stays ticked.
// Locked rows end up unchecked even when `on` is true.
void SyncReviewWindow::setAllChecked(AlternatingListBox* list, bool on, const QStringList& prefixes)
{
    m_filling = true;
    {
        // one repaint for the whole pass instead of one per row
        const QSignalBlocker quiet(list->model());
        for (int row = 0; row < list->listCount(); ++row) {
            if (!prefixes.isEmpty()) {
                const QString id = list->cellTag(row, 0).toString();
                bool match = false;
                for (const QString& p : prefixes)
                    match = match || SyncProtocol::startsWith(id, p);
                if (!match)
                    continue;
            }
            const bool checked = on && mark(list, row) != -1;
            list->Row(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The view heard nothing from the blocked model, so without this call the old check marks
    // could stay on screen until something else repainted the list.
    list->viewport()->update();
    m_filling = false;
}

bool SyncReviewWindow::onPeopleCellClicked(qint64 row, qint64 column)
{
    if (column != 3 || row < 0 || row >= peopleList->listCount())
        return false;
    // onImportAsChosen has no other way to learn which row was clicked, so the index must be set
    // before the menu opens.
    peopleList->setListIndex(int(row));
    peopleList->viewport()->update();
    importAsMenu->removeAllRows();
    for (const char* t : {"Vendor", "Employee", "Customer", "Other"})
        importAsMenu->addRow(localText(QString::fromLatin1(t)), QString());
    importAsMenu->Open();
    return false;
}

// Finds the chosen text among the localized captions and stores its position as the mark:
// "Customer" gives 2, the same number SyncReview uses for a proposed customer. The captions must
// stay in the order of those numbers and match the ones put in the menu.
void SyncReviewWindow::onImportAsChosen(const QString& text, const QString&)
{
    const int row = peopleList->listIndex();
    if (row < 0)
        return;
    const char* const types[] = {"Vendor", "Employee", "Customer", "Other"};
    for (int i = 0; i < 4; ++i) {
        if (SyncProtocol::same(text, localText(QString::fromLatin1(types[i])))) {
            peopleList->setCellTag(row, 3, qint64(i));
            break;
        }
    }
    peopleList->setCellText(row, 3, text);
    // Painting comes after the tag is stored because the colour is derived from it.
    paintRow(peopleList, peopleList->Row(row));
}

// Mode 0 shows both boxes for clients and contacts; mode 1 hides the contacts box and renames the
// first to "All Employees". Batches often repeat the same mode, and the early return spares them
// the work.
void SyncReviewWindow::setPeopleCheckBoxMode(qint64 mode)
{
    if (mode == peopleCheckBoxMode)
        return;
    peopleCheckBoxMode = mode;
    if (mode == 0) {
        allContactsCheckBox->setVisible(true);
        allClientsCheckBox->setText(localText(QStringLiteral("All Clients")));
    } else if (mode == 1) {
        allContactsCheckBox->setVisible(false);
        allClientsCheckBox->setText(localText(QStringLiteral("All Employees")));
    }
}

// ---- reading replies ------------------------------------------------------------------------------

void SyncReviewWindow::parsePayload()
{
    if (importMode != -1) {
        // the default bank account is named for every transfer reply
        const qint64 bank = wholeSetting("BRKSYNCdefaultbank");
        const QString name = bank > 0 ? Globals::accountNameOf(bank) : QString();
        bankLabel->setText(localText(QStringLiteral("Default Bank Account")) + QStringLiteral(": ")
                             + (name.isEmpty() ? localText(QStringLiteral("None")) : name));
    }
    // A reply with no page returns here, before the list is emptied or OK is disabled, because no
    // job would follow to enable it again.
    const int page = SyncReview::pageFor(importMode, dataType);
    if (page < 0)
        return;
    pages->setCurrentIndex(page);
    AlternatingListBox* list = page == 0 ? typeList : page == 1 ? peopleList : transferList;
    m_filling = true;
    list->removeAllRows();
    m_filling = false;
    // addRows lists the incoming batches in this list, so it is set before the job starts.
    m_target = list;
    m_parsing = true;
    okButton->setEnabled(false);
    // The reply is read and matched on a worker, which also makes the list items (outside any
    // list); the window only lists them, in slices.
    const qint64 mode = importMode, type = dataType;
    const QString text = payload;
    const int markCol = markColumn(list), columns = list->columnCount();
    const bool amountRight = list == transferList;
    m_job->start([mode, type, text, markCol, columns, amountRight](JobRun<SyncListedRows>& run) {
        // Loaded anew inside each run, so a reading repeated after LoadAgain matches against the
        // file as it then stands.
        SyncLookups::Cache cache;
        cache.load();
        SyncReview::buildRows(
            mode, type, text, cache, [&run] { return run.cancelled(); },
            [&](QVector<SyncReview::Row>&& rows) {
                // Owns the items until the window lists them. Each item is appended right after it
                // is made, so a batch that is never listed still frees it.
                SyncListedRows listed;
                listed.items.reserve(rows.size());
                for (const SyncReview::Row& r : rows) {
                    QTreeWidgetItem* item = newRow(r.cells);
                    listed.items.append(item);
                    for (auto it = r.tags.cbegin(); it != r.tags.cend(); ++it)
                        item->setData(it.key(), TagRole, it.value());
                    if (amountRight) {
                        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
                        // the description and the amount show whole where their columns cut them
                        for (int c : {2, 3})
                            item->setToolTip(c, item->text(c));
                    }
                    // One mode is kept per batch, and the last row that sets one wins. Batches
                    // arrive in row order, so the last such row of the whole reply decides in the
                    // end.
                    if (r.paneMode >= 0)
                        listed.paneMode = r.paneMode;
                    // Done after the tags are in place, since the mark column decides the colour.
                    // The item is in no list yet, so no itemChanged is emitted.
                    paintItem(item, markCol, columns);
                }
                rows = {}; // the row records are freed here, not on the window's thread
                run.post(std::move(listed));
            });
    });
}

// Emptying the source is what keeps ownership single: both destructors run, and only one may still
// hold the items.
SyncListedRows::SyncListedRows(SyncListedRows&& other) noexcept
    : items(std::exchange(other.items, {})), paneMode(other.paneMode)
{
}

// The items held so far are deleted before the new ones are taken over. Without the self-test,
// assigning a batch to itself would delete the very items it is meant to keep.
SyncListedRows& SyncListedRows::operator=(SyncListedRows&& other) noexcept
{
    if (this != &other) {
        qDeleteAll(items);
        items = std::exchange(other.items, {});
        paneMode = other.paneMode;
    }
    return *this;
}

// Deletes whatever was not handed to a list. After addRows has emptied the batch there is nothing
// left to delete here.
SyncListedRows::~SyncListedRows() { qDeleteAll(items); }

void SyncReviewWindow::addRows(SyncListedRows& rows)
{
    AlternatingListBox* list = m_target;
    if (!list)
        return; // the items go with the batch
    if (rows.paneMode >= 0)
        setPeopleCheckBoxMode(rows.paneMode);
    m_filling = true;
    // The exchange leaves the batch empty while ownership passes to the list; otherwise the
    // batch's destructor would delete items still on show.
    list->addTopLevelItems(std::exchange(rows.items, {}));
    m_filling = false;
    // Each paint of the list lays out and draws every cell it shows. Once a screenful is
    // listed, further rows go in below it: the list is painted again at most every
    // ListPaintMs while they arrive (and once at the end), not on every turn.
    if (list->listCount() > ListPaintRows && !m_paintHold.isActive()) {
        // Painting stays off until the timer fires or the reading ends. The next batch after a
        // timer release switches it off again, which gives one paint per interval. While the timer
        // is already running, a further batch does not restart it, so a steady stream cannot
        // postpone the paint forever.
        list->viewport()->setUpdatesEnabled(false);
        m_paintHold.start();
    }
}

void SyncReviewWindow::releaseListPaint()
{
    m_paintHold.stop();
    // Goes through all three lists rather than just m_target, so a list whose painting was held is
    // released even if another has become the target since. update() draws what was added while
    // painting was off.
    for (AlternatingListBox* list : {typeList, peopleList, transferList}) {
        if (!list->viewport()->updatesEnabled()) {
            list->viewport()->setUpdatesEnabled(true);
            list->viewport()->update();
        }
    }
}

void SyncReviewWindow::parsingFinished()
{
    releaseListPaint();
    m_parsing = false;
    okButton->setEnabled(true);
}

// ---- OK, Cancel -----------------------------------------------------------------------------------

void SyncReviewWindow::onOkClicked()
{
    // Set before the write starts so that its completion finds the flag. When startImport refuses,
    // nothing will complete, and the flag is taken back.
    m_closeWhenWritten = true;
    if (!startImport())
        m_closeWhenWritten = false;
}

void SyncReviewWindow::onCancelClicked() { close(); }

// Runs `work` through SyncImport::startWrite and then `done`, whose result says whether the write
// succeeded. The window is disabled in between, so its rows and buttons cannot be used while the
// write runs. `done` must not touch the window: it runs first, even when the window no longer
// exists.
void SyncReviewWindow::runWrite(std::function<void()> work, std::function<bool()> done)
{
    m_writing = true;
    setEnabled(false);
    QPointer<SyncReviewWindow> self(this);
    SyncImport::startWrite(std::move(work), [self, done = std::move(done)] {
        // the window may have gone with the company file: what the write did is still shown
        const bool ok = done();
        if (!self)
            return;
        self->m_writing = false;
        self->setEnabled(true);
        emit self->importFinished(ok);
        // Only a successful write that OK started closes the window. After a failure it stays open
        // with its ticks, and the flag is reset so that a later write does not inherit it.
        if (ok && std::exchange(self->m_closeWhenWritten, false))
            self->close();
        else
            self->m_closeWhenWritten = false;
    });
}

void SyncReviewWindow::writeList(std::function<SyncImport::Outcome(QStringList*)> write,
                                         std::function<void()> refresh,
                                         std::function<QString(const QStringList&)> passedOver)
{
    // Both results are shared between the write, which fills them, and the completion, which reads
    // them after this method has long returned; local variables would be gone by then.
    auto out = std::make_shared<SyncImport::Outcome>();
    auto skipped = std::make_shared<QStringList>();
    runWrite([write, out, skipped] { *out = write(skipped.get()); },
             [out, skipped, refresh, passedOver] {
                 if (!out->ok) {
                     SyncImport::showFailure(*out);
                     return false;
                 }
                 // The other windows are told of the new records before the message box about
                 // passed-over ones opens, so they need not wait for the user to dismiss it.
                 refresh();
                 if (!skipped->isEmpty())
                     prompter().showMessageBox(passedOver(*skipped));
                 return true;
             });
}

// True means that a write has started, not that it succeeded; the result comes later through
// runWrite. False means nothing was started and the window stays as it is. A page without ticked
// rows still starts a write, with an empty list.
bool SyncReviewWindow::startImport()
{
    if (m_parsing || m_writing)
        return false; // OK waits until every row is listed, and one write runs at a time
    auto checked = [](AlternatingListBox* list, int row) { return list->Row(row)->checkState(0) == Qt::Checked; };
    using SyncImport::showFailure;
    // Each write works on its own copy of the ticked rows: nothing it reads is in the window.
    switch (pages->currentIndex()) {
    case 0: {
        QVector<SyncImport::AccountRow> rows;
        for (int row = 0; row < typeList->listCount(); ++row) {
            const qint64 as = mark(typeList, row);
            if (checked(typeList, row) && (as == 3 || as == 4))
                rows.append({typeList->cellText(row, 1), as, typeList->cellTag(row, 0).toString()});
        }
        writeList([rows](QStringList* skipped) { return SyncImport::writeAccounts(rows, skipped); },
                  [] { Globals::announceRecordsChanged(Globals::RecordKind::Accounts); },
                  [](const QStringList& skipped) {
                      return localText(QStringLiteral("These types were not imported because an account of "
                                                           "the same name exists already:"))
                             + QStringLiteral("\r\r") + skipped.join(QStringLiteral("\r"));
                  });
        return true;
    }
    case 1: {
        QVector<SyncImport::PersonRow> rows;
        for (int row = 0; row < peopleList->listCount(); ++row) {
            const qint64 as = mark(peopleList, row);
            const QVariant record = peopleList->cellTag(row, 1);
            // The record test matters for a BLANKLINE row: the menu can give it a type from 0 to
            // 3, but it has no record in column 1 to import.
            if (checked(peopleList, row) && as >= 0 && as <= 3 && record.isValid())
                rows.append({record.toString(), as});
        }
        writeList([rows](QStringList* skipped) { return SyncImport::writePeople(rows, skipped); },
                  [] { Globals::announceRecordsChanged(Globals::RecordKind::People); },
                  [](const QStringList& skipped) { return SyncImport::passedOverMessage(skipped, {}); });
        return true;
    }
    case 2: {
        const qint64 bank = wholeSetting("BRKSYNCdefaultbank");
        // An empty text means the transfers may go ahead with this bank account; any other text is
        // shown as the reason, and nothing is written.
        if (const QString refusal = SyncImport::transferRefusal(bank); !refusal.isEmpty()) {
            prompter().showMessageBox(refusal);
            return false;
        }
        // The ticked rows' item texts are copied here (a text is shared, not copied, so this is
        // quick for a long list); the worker reads them.
        struct Picked {
            QString text;
            qint64 account, state;
        };
        QVector<Picked> picked;
        const int markCol = markColumn(transferList);
        for (int row = 0; row < transferList->listCount(); ++row) {
            const QTreeWidgetItem* item = transferList->Row(row);
            const qint64 st = item->data(markCol, TagRole).toLongLong();
            const qint64 account = item->data(4, TagRole).toLongLong();
            // A first import (state 1) needs an account to book to, while an update to paid (state
            // 2) passes without one. A ticked row with state 1 and account -1 is left out, and one
            // with state 2 and account -1 is taken.
            if (item->checkState(0) != Qt::Checked || !((st == 1 && account >= 1) || st == 2))
                continue;
            picked.append({item->data(2, TagRole).toString(), account, st});
        }
        const QDateTime now = Clock::instance().now();
        // The time the reply was requested is preferred, since the reply describes the moment of
        // the request and the user may take long to press OK. The current time stands in when no
        // request time is known.
        const QDateTime since = requestTime.isValid() ? requestTime : now;
        auto out = std::make_shared<SyncImport::TransferOutcome>();
        runWrite(
            [picked, out, bank, since, now] {
                // The items are parsed again from their texts here, off the window's thread, which
                // spares the rows from carrying every parsed field.
                QVector<SyncImport::TransferRow> rows;
                rows.reserve(picked.size());
                for (const Picked& p : picked)
                    rows.append({SyncProtocol::readTransferItem(p.text), p.account, p.state});
                *out = SyncImport::writeTransfers(rows, bank, since, now);
            },
            [out] {
                if (!out->ok) {
                    showFailure(*out);
                    return false;
                }
                // The last argument is true for every account but the final one: with three
                // touched accounts the calls pass true, true and false.
                for (int i = 0; i < out->touched.size(); ++i)
                    Globals::recalculateAccountBalance(out->touched[i], -2, i + 1 < out->touched.size());
                const QString passed = SyncImport::passedOverMessage(out->alreadyOnFile, out->unknownCurrency);
                if (!passed.isEmpty())
                    prompter().showMessageBox(passed);
                return true;
            });
        return true;
    }
    default:
        return false;
    }
}
