#include "mainwindow/SidebarView.h"

#include "app/App.h"
#include "controls/GraphicsExtras.h"
#include "controls/TypeAhead.h"
#include "mainwindow/InterfacePictures.h"
#include "model/AccountInfo.h"
#include "model/AccountTree.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/StoredDates.h"
#include "model/ValueText.h"
#include "model/Localization.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/BulkWriteGate.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QToolTip>
#include <QWheelEvent>

// ---- tags ------------------------------------------------------------------------------------

namespace SidebarTag {

static bool isNumberTag(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

qint64 toNumber(const QVariant& tag)
{
    if (!tag.isValid())
        return 0;
    if (isNumberTag(tag))
        return tag.toLongLong();
    bool ok = false;
    const qint64 n = tag.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QString toText(const QVariant& tag)
{
    return tag.isValid() ? tag.toString() : QString();
}

bool equal(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    if (isNumberTag(a) && isNumberTag(b))
        return a.toLongLong() == b.toLongLong();
    if (isNumberTag(a) || isNumberTag(b))
        return false;
    return a.toString() == b.toString();
}

} // namespace SidebarTag

// ---- rows ------------------------------------------------------------------------------------

void SidebarRow::setColumnText(qint64 column, const QString& text)
{
    if (column >= 0 && column < Columns.size())
        Columns[column] = text;
}

void SidebarRow::setUpColumns(qint64 count)
{
    count = std::max<qint64>(0, count);
    Columns.resize(count);
    ColTags.resize(count);
}

QVariant SidebarRow::columnTag(qint64 column) const
{
    return column >= 0 && column < ColTags.size() ? ColTags.at(column) : QVariant();
}

void SidebarRow::setColumnTag(qint64 column, const QVariant& tag)
{
    if (column >= 0 && column < ColTags.size())
        ColTags[column] = tag;
}

QString SidebarRow::columnText(qint64 column) const
{
    return column >= 0 && column < Columns.size() ? Columns.at(column) : QString();
}

// ---- the control -----------------------------------------------------------------------------

namespace {
const QString kAssociation = QStringLiteral("association");
// A balance shown while its new figure is computed.
const QColor kComputingBalanceColour(150, 150, 150);
const QStringList kSpecialKinds = {QStringLiteral("SEARCHROW"), QStringLiteral("RECURRING"),
                                   QStringLiteral("OVERVIEW"), QStringLiteral("PEOPLE")};

constexpr qint64 kAccountRowHeight = 24;

bool isHeaderRow(const SidebarRow& row) { return SidebarTag::toText(row.columnTag(0)) == kAssociation; }
bool isSpecialRow(const SidebarRow& row) { return kSpecialKinds.contains(SidebarTag::toText(row.rowTag)); }

// The height a row is painted with: headers and special rows 30 pixels, accounts 24.
qint64 paintedRowHeight(const SidebarRow& row)
{
    return isHeaderRow(row) || isSpecialRow(row) ? 30 : kAccountRowHeight;
}

qint64 systemTicks()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed() * 60 / 1000;
}
} // namespace

SidebarView::SidebarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    tickSource = systemTicks;
    doubleClickInterval = [] { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); };
}

qint64 SidebarView::doubleClickLimitTicks() const
{
    const int ms = doubleClickInterval ? doubleClickInterval() : 0;
    return ms >= 1 && ms <= 100 ? ms : 30;
}

void SidebarView::setListIndex(qint64 value)
{
    if (value < listCount())
        setSelectedRow(value);
}

qint64 SidebarView::maxHeight()
{
    return m_maxHeight < 0 ? calculateMaxHeight() : m_maxHeight;
}

bool SidebarView::isScrollBarVisible()
{
    return height() < maxHeight();
}

void SidebarView::addRow(const QString& caption, bool header)
{
    SidebarRow row;
    row.setUpColumns(listColumnCount);
    row.setColumnText(0, caption);
    row.Height = header ? 30 : 24;
    rowData.append(row);
    lastIndex = listCount() - 1;
    m_maxHeight = -1;
}

void SidebarView::removeAllRows()
{
    rowData.clear();
    m_maxHeight = -1;
    // A row position kept past its rows would mark whatever row comes to stand there next:
    // nothing is marked (and no Change raised) until the owner marks a row again.
    mListIndex = -1;
}

QString SidebarView::headerAssociation(qint64 row) const
{
    return row >= 0 && row < listCount() ? rowData.at(row).Association : QString();
}

QString SidebarView::cellText(qint64 row, qint64 column) const
{
    return row >= 0 && row < listCount() ? rowData.at(row).columnText(column) : QString();
}

void SidebarView::setCellText(qint64 row, qint64 column, const QString& text)
{
    if (row >= 0 && row < listCount())
        rowData[row].setColumnText(column, text);
}

QVariant SidebarView::rowTag(qint64 row) const
{
    return row >= 0 && row < listCount() ? rowData.at(row).rowTag : QVariant();
}

void SidebarView::setRowTag(qint64 row, const QVariant& tag)
{
    if (row >= 0 && row < listCount())
        rowData[row].rowTag = tag;
}

QVariant SidebarView::cellTag(qint64 row, qint64 column) const
{
    return row >= 0 && row < listCount() ? rowData.at(row).columnTag(column) : QVariant();
}

void SidebarView::setCellTag(qint64 row, qint64 column, const QVariant& tag)
{
    if (row >= 0 && row < listCount())
        rowData[row].setColumnTag(column, tag);
}

void SidebarView::setSelectedRow(qint64 row)
{
    mListIndex = row;
    update();
    emit Change();
}

void SidebarView::markRowQuietly(qint64 row)
{
    mListIndex = row >= 0 && row < listCount() ? row : -1;
    update();
}

void SidebarView::insertSpecialRow(const QString& caption, const QString& kind, bool select)
{
    const bool search = kind == QLatin1String("SEARCHROW");
    const QString text = search ? QStringLiteral("Search \"%1\"").arg(caption) : caption;
    for (qint64 i = 0; i < listCount(); ++i) {
        if (SidebarTag::toText(rowData.at(i).rowTag) == kind) {
            rowData[i].setColumnText(0, text);
            if (select)
                setSelectedRow(i);
            return;
        }
    }
    SidebarRow row;
    row.rowTag = kind;
    row.setUpColumns(listColumnCount);
    row.setColumnText(0, text);
    row.Height = 36;
    qint64 at;
    if (search) {
        rowData.insert(0, row);
        balanceTexts.insert(0, QString());
        rowIconKinds.insert(0, -1);
        rowLevels.insert(0, QVariant(qint64(-1)));
        at = 0;
    } else {
        rowData.append(row);
        balanceTexts.append(QString());
        rowIconKinds.append(-1);
        rowLevels.append(QVariant(qint64(-1)));
        at = listCount() - 1;
    }
    calculateMaxHeight();
    if (select)
        setSelectedRow(at);
}

void SidebarView::removeSearchRow()
{
    const QVariant remembered = cellTag(mListIndex, 0);
    for (qint64 i = 0; i < listCount(); ++i) {
        if (SidebarTag::toText(rowData.at(i).rowTag) == QLatin1String("SEARCHROW")) {
            rowData.removeAt(i);
            if (i < rowIconKinds.size())
                rowIconKinds.removeAt(i);
            if (i < rowLevels.size())
                rowLevels.removeAt(i);
            if (i < balanceTexts.size())
                balanceTexts.removeAt(i);
            break;
        }
    }
    calculateMaxHeight();
    for (qint64 i = 0; i < listCount(); ++i) {
        if (SidebarTag::equal(rowData.at(i).columnTag(0), remembered)) {
            setSelectedRow(i);
            return;
        }
    }
    if (listCount() > 0)
        setSelectedRow(0);
}

qint64 SidebarView::calculateMaxHeight()
{
    qint64 sum = 10;
    for (const SidebarRow& r : rowData)
        sum += r.Height;
    m_maxHeight = sum;
    return sum;
}

// ---- filling ---------------------------------------------------------------------------------

void SidebarView::addAssociation(const AccountTree& accounts, const QString& name, bool /*flag*/,
                                 const QString& typeFilter)
{
    // The list of associations takes names that differ only in letter case ("Büro", "BÜRO")
    // as one, so the group gathers the accounts of every spelling; an account stored without
    // an association belongs to the unnamed one. Every other character matches itself. (SQL's
    // LIKE ignores the case of ASCII letters only and never matches a missing name, so the
    // accounts of the other spellings would be listed nowhere.)
    SQLite::Statement q(Db::conn(),
                        "SELECT Type, ID, Name, Association FROM Accounts WHERE AccountAttachedTo = -1 "
                        "AND length(coalesce(Association, '')) = length(?) ORDER BY Type, Name COLLATE NOCASE");
    Db::bindText(q, 1, name);
    bool headerAdded = false;
    while (q.executeStep()) {
        if (Db::readText(q.getColumn(3)).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const qint64 type = q.getColumn(0).getInt64();
        if (!Globals::accountTypeMatchesFilter(type, typeFilter))
            continue;
        if (!headerAdded) {
            headerAdded = true;
            const bool none = name.compare(Localization::localText(QStringLiteral("None")), Qt::CaseInsensitive) == 0;
            addRow(none ? Localization::localText(QStringLiteral("Accounts")) : name, true);
            setCellTag(lastIndex, 0, kAssociation);
            rowData[lastIndex].Association = none ? QStringLiteral("None") : name;
            rowLevels.append(QVariant(qint64(0)));
            rowIconKinds.append(-1);
        }
        addAccount(accounts, q.getColumn(1).getInt64(), Db::readText(q.getColumn(2)), 1);
    }
}

void SidebarView::addAccount(const AccountTree& accounts, qint64 accountID, const QString& name, qint64 level)
{
    addRow(name, false);
    setCellTag(lastIndex, 0, QVariant(accountID));
    rowLevels.append(QVariant(level));
    rowIconKinds.append(accounts.iconKind(accountID));
    for (const AccountTree::Account& sub : accounts.subAccounts(accountID))
        addAccount(accounts, sub.id, sub.name, level + 1);
}

void SidebarView::refreshBalanceTexts()
{
    // While an import writes, the balances shown stay until it has ended.
    if (BulkWriteGate::deferRead(this, "balances", [this] {
            refreshBalanceTexts();
            update();
        }))
        return;
    QVector<qint64> ids(listCount(), 0);
    for (qint64 i = 0; i < listCount(); ++i) {
        const QVariant tag = rowData.at(i).columnTag(0);
        if (tag.isValid() && SidebarTag::isNumberTag(tag))
            ids[i] = tag.toLongLong();
    }
    QVector<qint64> accounts;
    for (qint64 id : std::as_const(ids))
        if (id != 0)
            accounts.append(id);
    const QHash<qint64, ShownBalances::Figure> figures = m_balances.refresh(accounts);
    m_leftOut.clear();
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        if (it->leftOut > 0)
            m_leftOut.insert(it.key(), it->leftOut);
    QStringList balances;
    balances.reserve(listCount());
    for (qint64 id : std::as_const(ids))
        balances.append(id != 0 ? figures.value(id).text : QString());
    balanceTexts = balances;
}

QString SidebarView::leftOutNote(qint64 row) const
{
    if (row < 0 || row >= listCount())
        return {};
    const QVariant tag = rowData.at(row).columnTag(0);
    if (!tag.isValid() || !SidebarTag::isNumberTag(tag) || balanceTexts.value(row).isEmpty())
        return {};
    return StoredDates::leftOutNote(m_leftOut.value(tag.toLongLong()));
}

QImage SidebarView::accountIcon(qint64 row) const
{
    if (row < 0 || row >= rowIconKinds.size())
        return {};
    return InterfacePictures::accountTypePicture(rowIconKinds.at(row), Globals::scalingFactor() > 1);
}

bool SidebarView::selectAccountRow(qint64 accountID)
{
    for (qint64 i = 0; i < listCount(); ++i) {
        if (SidebarTag::toNumber(rowData.at(i).columnTag(0)) == accountID) {
            setListIndex(i);
            return true;
        }
    }
    return false;
}

bool SidebarView::fillAccountRows(const QString& typeFilter)
{
    isLoading = true;
    const qint64 remembered = mListIndex >= 0 && mListIndex < listCount() ? SidebarTag::toNumber(cellTag(mListIndex, 0)) : -1;
    const QString rememberedKind = SidebarTag::toText(rowTag(mListIndex));
    removeAllRows();
    rowLevels.clear();
    rowIconKinds.clear();
    balanceTexts.clear();
    insertSpecialRow(Localization::localText(QStringLiteral("Company Overview")), QStringLiteral("OVERVIEW"), false);
    insertSpecialRow(Localization::localText(QStringLiteral("Recurring Transactions")), QStringLiteral("RECURRING"), false);
    insertSpecialRow(Localization::localText(QStringLiteral("People")), QStringLiteral("PEOPLE"), false);
    bool ok = true;
    try {
        const AccountTree accounts;
        for (const QString& association : Globals::listAssociations())
            addAssociation(accounts, association, true, typeFilter);
        addAssociation(accounts, Localization::localText(QStringLiteral("None")), true, typeFilter);
    } catch (const SQLite::Exception& e) {
        ok = false;
        if (!BusyFile::isBusyCode(e.getErrorCode()))
            App().showDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
        else
            BusyFile::readAgainWhenFree(this, "accounts", [this, typeFilter] { fillAccountRows(typeFilter); });
    }
    // Rows added after a failure still need their side entries.
    while (rowLevels.size() < listCount())
        rowLevels.append(QVariant(qint64(1)));
    while (rowIconKinds.size() < listCount())
        rowIconKinds.append(-1);
    refreshBalanceTexts();
    bool selected = false;
    if (!rememberedKind.isEmpty()) {
        for (qint64 i = 0; i < listCount() && !selected; ++i)
            if (SidebarTag::toText(rowTag(i)) == rememberedKind) {
                setListIndex(i);
                selected = true;
            }
    } else if (remembered != -1) {
        selected = selectAccountRow(remembered);
    }
    if (!selected && listCount() > 0)
        setListIndex(0);
    update();
    isLoading = false;
    return ok;
}

// ---- drawing ---------------------------------------------------------------------------------

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    Paint(g);
    // The keys go here: a frame in the highlight colour says so (Qt repaints on focus changes).
    if (hasFocus()) {
        g.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void SidebarView::Paint(QPainter& g)
{
    clampScroll();
    qint64 y = 10 - scrollOffset;
    for (qint64 i = 0; i < listCount(); ++i) {
        y += paintCellText(g, &rowData[i], i, y);
        if (height() < y)
            break;
    }
    drawScrollBar(g);
}

qint64 SidebarView::paintCellText(QPainter& g, SidebarRow* row, qint64 index, qint64 y)
{
    const qint64 ws = isScrollBarVisible() ? 10 : 0;
    QFont font = g.font();
    font.setPointSize(12);
    g.setFont(font);
    if (!row)
        return 0;
    const qint64 width = g.device() ? g.device()->width() : this->width();
    const QString colTag = SidebarTag::toText(row->columnTag(0));
    const QString kind = SidebarTag::toText(row->rowTag);
    const bool header = colTag == kAssociation;
    const bool special = !header && kSpecialKinds.contains(kind);
    const qint64 H = paintedRowHeight(*row);
    const qint64 v = header ? 6 : special ? -3 : 1;
    const QColor captionColour(50, 50, 50);

    if (index == mListIndex)
        g.fillRect(QRect(0, int(y), int(width), int(H)), QColor(170, 170, 170));

    // The room a name leaves before what stands right of it (a balance, the recurring badge):
    // at least two spaces, so the two never touch.
    const qint64 gap = 2 * QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
    if (special) {
        qint64 badge = 0;
        qint64 n = 0;
        if (kind == QLatin1String("RECURRING")) {
            n = recurringBadgeSource ? recurringBadgeSource() : 0;
            if (n > 0)
                badge = QFontMetrics(font).horizontalAdvance(QString::number(n)) + 20 + gap;
        }
        const QString whole = row->columnText(0);
        const QString caption = Formatters::textThatFits(&g, width - ws - 44 - 7 - badge, whole);
        noteCut(index, caption, whole);
        g.setPen(captionColour);
        g.drawText(QPoint(44, int(y + v + 23)), caption);
        static const QHash<QString, QString> pictures = {{QStringLiteral("SEARCHROW"), QStringLiteral("IMGSearch")},
                                                         {QStringLiteral("RECURRING"), QStringLiteral("IMGReload")},
                                                         {QStringLiteral("PEOPLE"), QStringLiteral("IMGPeople")},
                                                         {QStringLiteral("OVERVIEW"), QStringLiteral("icon_32x32")}};
        QString name = pictures.value(kind);
        if (Globals::scalingFactor() > 1)
            name += QStringLiteral("2x");
        const QImage pic = InterfacePictures::picture(name);
        if (!pic.isNull())
            g.drawImage(QRect(18, int(y + v + 8), 20, 20), pic);
        if (n > 0)
            GraphicsExtras::drawCircledText(g, QString::number(n), width - 7 - ws, y + v + 8, index == mListIndex);
    } else if (index < rowLevels.size()) {
        const qint64 level = rowLevels.at(index).toLongLong();
        qint64 r = 0;
        if (!header) {
            font.setBold(false);
            g.setFont(font);
            const QString b = balanceTexts.value(index);
            const qint64 wb = QFontMetrics(g.font()).horizontalAdvance(b);
            const bool negative = ValueText::readNumber(b) < 0;
            const QVariant tag = row->columnTag(0);
            if (tag.isValid() && SidebarTag::isNumberTag(tag) && isBalanceComputing(tag.toLongLong()))
                g.setPen(kComputingBalanceColour);
            else
                g.setPen(Preferences::colorFor(negative ? QStringLiteral("negativebalance") : QStringLiteral("positivebalance")));
            g.drawText(QPoint(int(width - 7 - ws - wb), int(y + v + 15)), b);
            r = wb + 5 + (b.isEmpty() ? 0 : gap);
        }
        qint64 indent = 6;
        if (Preferences::showAccountIcons && !header) {
            indent = 23;
            const QImage pic = accountIcon(index);
            if (!pic.isNull()) {
                if (pic.width() == 20)
                    g.drawImage(QPoint(int(level * 18), int(y + v + 1)), pic);
                else
                    g.drawImage(QRect(int(level * 18), int(y + v + 1), 20, 20), pic);
            }
        }
        font.setBold(header);
        g.setFont(font);
        const qint64 avail = width - r - ws - 4 - (level * 18 + indent);
        const QString whole = row->columnText(0);
        // No room even for the dots (a narrow sidebar, a long balance): the name is left out,
        // whole in the row's tooltip. A name cut keeps its end, where names of one group
        // often differ ("Savings 1", "Savings 2").
        const bool anyRoom = avail > QFontMetrics(g.font()).horizontalAdvance(QStringLiteral("..."));
        const QString caption = anyRoom ? Formatters::textThatFitsKeepingEnd(g.fontMetrics(), avail, whole) : QString();
        noteCut(index, caption, whole);
        g.setPen(captionColour);
        g.drawText(QPoint(int(level * 18 + indent + 2), int(y + v + 15)), caption);
    }
    row->Height = H;
    row->Y = y;
    return H;
}

void SidebarView::noteCut(qint64 index, const QString& shown, const QString& whole)
{
    if (shown == whole)
        m_cutNames.remove(index);
    else
        m_cutNames.insert(index, whole);
}

bool SidebarView::event(QEvent* e)
{
    // A right click asks for its menu at its release and the Menu key at its key press (which
    // comes after this event on systems that send both), so the menu opens once.
    if (e->type() == QEvent::ContextMenu) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const qint64 y = help->pos().y();
        for (qint64 i = 0; i < listCount(); ++i) {
            const SidebarRow& row = rowData[i];
            if (row.Y <= y && y < row.Y + row.Height) {
                // a name noted before the rows changed is not this row's
                QStringList lines;
                if (m_cutNames.contains(i) && m_cutNames.value(i) == row.columnText(0))
                    lines << m_cutNames.value(i);
                if (const QString note = leftOutNote(i); !note.isEmpty())
                    lines << note;
                if (!lines.isEmpty()) {
                    QToolTip::showText(help->globalPos(), lines.join(QLatin1Char('\n')), this);
                    return true;
                }
                break;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void SidebarView::drawScrollBar(QPainter& g)
{
    scrollBarY = 0;
    scrollBarHeight = 0;
    const qint64 hc = height();
    const qint64 m = maxHeight();
    if (m < hc || m <= 0)
        return;
    scrollBarHeight = qint64(double(hc) * double(hc) / double(m));
    maxScrollOffset = m - hc;
    if (scrollBarHeight < 20)
        scrollBarHeight = 20;
    scrollBarY = qint64(double(scrollOffset) / double(m) * double(hc));
    const qint64 width = g.device() ? g.device()->width() : this->width();
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(84, 84, 84));
    g.drawRoundedRect(QRect(int(width - 10), int(scrollBarY + 2), 8, int(scrollBarHeight - 4)), 5, 5);
    g.restore();
}

// ---- input -----------------------------------------------------------------------------------

bool SidebarView::onMouseDown(qint64 x, qint64 y, bool contextual)
{
    isDraggingScrollBar = false;
    wasContextClick = contextual;
    if (isScrollBarVisible() && x > width() - 10 && x < width() && y >= scrollBarY && y <= scrollBarY + scrollBarHeight) {
        isDraggingScrollBar = true;
        scrollBarDragStart = y - scrollBarY;
    }
    return true;
}

// The scroll limit follows the rows and the height as they are now: a list refilled with fewer
// rows (another account type), or made taller, never stays scrolled past its end.
void SidebarView::clampScroll()
{
    maxScrollOffset = std::max<qint64>(0, maxHeight() - height());
    if (scrollOffset < 0)
        scrollOffset = 0;
    if (scrollOffset > maxScrollOffset)
        scrollOffset = maxScrollOffset;
}

void SidebarView::onMouseDrag(qint64 /*x*/, qint64 y)
{
    if (!isDraggingScrollBar)
        return;
    const qint64 h = std::max(1, height());
    scrollOffset = qint64(double(y - scrollBarDragStart) / double(h) * double(maxHeight()));
    clampScroll();
    update();
}

qint64 SidebarView::wheelStep()
{
    // As every list scrolls: the system's lines per notch, a line being an account row.
    return qint64(std::max(1, QApplication::wheelScrollLines())) * kAccountRowHeight;
}

bool SidebarView::onMouseWheel(qint64, qint64, qint64, qint64 deltaY)
{
    scrollOffset += wheelStep() * deltaY;
    clampScroll();
    update();
    return false;
}

void SidebarView::onMouseUp(qint64 x, qint64 y)
{
    if (isDraggingScrollBar) {
        isDraggingScrollBar = false;
        return;
    }
    const qint64 limit = doubleClickLimitTicks();
    qint64 under = -1;
    if (y >= 0 && y < height() && x > 0 && x < width()) {
        for (qint64 i = 0; i < listCount(); ++i) {
            const SidebarRow& r = rowData.at(i);
            if (r.Y <= y && y <= r.Y + r.Height) {
                under = i;
                break;
            }
        }
    }
    const qint64 now = tickSource ? tickSource() : systemTicks();
    if (now - lastClickTicks <= limit && mListIndex == lastClickRow && under == lastClickRow) {
        emit rowDoubleClicked();
        return;
    }
    lastClickTicks = now;
    setSelectedRow(under);
    lastClickRow = mListIndex;
    // The menu is the clicked row's: a choice taken back (a typed row kept) asks for none.
    if (under != -1 && wasContextClick && mListIndex == under)
        emit contextMenuWanted(mapToGlobal(QPoint(int(x), int(y))));
}

bool SidebarView::onKeyDown(int code)
{
    // The row an arrow selects is brought into view, so the keyboard never selects unseen.
    if (code == 31) {
        if (mListIndex < listCount() - 1) {
            setSelectedRow(mListIndex + 1);
            scrollRowIntoView(mListIndex);
        }
    } else if (code == 30) {
        if (mListIndex > 0 && mListIndex < listCount()) {
            setSelectedRow(mListIndex - 1);
            scrollRowIntoView(mListIndex);
        }
    }
    return false;
}

bool SidebarView::typeAhead(const QString& text)
{
    if (!m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedAt.restart();
    m_typed += text;
    // The rows a user can choose: accounts and the special rows other than the search's.
    QStringList names;
    names.reserve(rowData.size());
    for (const SidebarRow& row : rowData) {
        const bool account = !isHeaderRow(row) && !isSpecialRow(row) && SidebarTag::toNumber(row.columnTag(0)) > 0;
        const bool special = isSpecialRow(row) && SidebarTag::toText(row.rowTag) != QLatin1String("SEARCHROW");
        names.append(account || special ? row.columnText(0) : QString());
    }
    const int row = TypeAhead::findRow(names, m_typed);
    if (row < 0)
        return false;
    setSelectedRow(row);
    scrollRowIntoView(row);
    return true;
}

qint64 SidebarView::accountRowAtEnd(bool last) const
{
    const qint64 count = listCount();
    for (qint64 k = 0; k < count; ++k) {
        const qint64 i = last ? count - 1 - k : k;
        const SidebarRow& row = rowData.at(i);
        if (!isHeaderRow(row) && !isSpecialRow(row) && SidebarTag::toNumber(row.columnTag(0)) > 0)
            return i;
    }
    return -1;
}

QRect SidebarView::rowRect(qint64 row) const
{
    if (row < 0 || row >= listCount())
        return {};
    qint64 top = 10; // the rows start 10 pixels down (Paint)
    for (qint64 i = 0; i < row; ++i)
        top += paintedRowHeight(rowData[i]);
    return QRect(0, int(top - scrollOffset), width(), int(paintedRowHeight(rowData[row])));
}

void SidebarView::scrollRowIntoView(qint64 row)
{
    if (row < 0 || row >= listCount())
        return;
    const QRect placed = rowRect(row);
    const qint64 top = placed.top() + scrollOffset;
    const qint64 bottom = top + placed.height();
    if (bottom - scrollOffset > height())
        scrollOffset = bottom - height();
    if (top - scrollOffset < 0)
        scrollOffset = row == 0 ? 0 : top;
    clampScroll();
    update();
}

void SidebarView::mousePressEvent(QMouseEvent* e)
{
    onMouseDown(qint64(e->position().x()), qint64(e->position().y()), e->button() == Qt::RightButton);
    e->accept();
}

void SidebarView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click: timing is done at the release.
    mousePressEvent(e);
}

void SidebarView::mouseReleaseEvent(QMouseEvent* e)
{
    onMouseUp(qint64(e->position().x()), qint64(e->position().y()));
    e->accept();
}

void SidebarView::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() != Qt::NoButton)
        onMouseDrag(qint64(e->position().x()), qint64(e->position().y()));
}

void SidebarView::wheelEvent(QWheelEvent* e)
{
    // Qt counts eighths of a degree, positive away from the user; a notch is 120.
    m_wheelRemainder += -e->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        onMouseWheel(qint64(e->position().x()), qint64(e->position().y()), 0, notches);
    e->ignore();
}

void SidebarView::keyPressEvent(QKeyEvent* e)
{
    // The Menu key and Shift+F10 ask for the selected row's contextual menu, as a right click
    // on it does; the menu opens below the row, brought into view first. With no row marked
    // (the filter hides the account the register shows) they ask for the menu of the list
    // itself, its filters, at the list's top: the keyboard reaches All Accounts from there.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        e->accept();
        if (mListIndex < 0 || mListIndex >= listCount()) {
            emit contextMenuWanted(mapToGlobal(QPoint(20, 10)));
            return;
        }
        scrollRowIntoView(mListIndex);
        const QRect row = rowRect(mListIndex);
        emit contextMenuWanted(mapToGlobal(QPoint(row.left() + 20, row.bottom() + 1)));
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mListIndex >= 0 && mListIndex < listCount()) {
        e->accept();
        emit rowEntered();
        return;
    }
    // Home and End: the first and the last account, brought into view.
    if ((e->key() == Qt::Key_Home || e->key() == Qt::Key_End) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const qint64 row = accountRowAtEnd(e->key() == Qt::Key_End);
        if (row >= 0) {
            setSelectedRow(row);
            scrollRowIntoView(row);
        }
        e->accept();
        return;
    }
    const QString text = e->text();
    const bool plainKey = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plainKey && !text.isEmpty() && text.at(0).isPrint() && (!text.at(0).isSpace() || !m_typed.isEmpty())) {
        typeAhead(text);
        e->accept();
        return;
    }
    int code = 0;
    if (e->key() == Qt::Key_Down)
        code = 31;
    else if (e->key() == Qt::Key_Up)
        code = 30;
    onKeyDown(code);
    e->ignore();
}
