/*
 * Turns typing, list picks, clicks and menu commands in an editable combo box into calls on the
 * register view that owns it. Typed text and picked entries both end in tellView, which passes
 * them on only while the view still edits the cell this editor is bound to, so setEditCell has to
 * come before any change can get through. Clicks on the text and on the combo itself meet in
 * mouseDown, which tells a double click from a single one.
 */
#include "register/RegisterComboEditor.h"

#include "controls/CellKeyRouter.h"
#include "controls/TypeAhead.h"
#include "model/Globals.h"
#include "platform/MenuCommands.h"
#include "register/RegisterView.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

RegisterComboEditor::RegisterComboEditor(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion follows TypeAhead (an exact name first), not the completer's own order.
    setCompleter(nullptr);
    setMaxVisibleItems(15);
    // The line edit exists only once setEditable(true) has run. Clicks on the text reach it rather
    // than the combo, hence the filter.
    lineEdit()->installEventFilter(this);
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) { return handleKey(key, modifiers); });
    // textEdited fires for the user's edits but not for setText, so text set by code starts no
    // further completion.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (isBeingLoaded || !isRowEditable)
            return;
        onTextChanged(TypeAhead::completeInline(this, text, m_lastTyped));
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (isBeingLoaded || !isRowEditable)
            return;
        m_lastTyped = currentText();
        // An entry chosen from the list, or matched whole as the field is left or Return is
        // pressed, is that entry: never looked up again by the part of the text that happens
        // to be selected (all of it after the cell was opened again), which would find none.
        if (index >= 0 && index < count())
            tellView(itemText(index), itemData(index).toLongLong());
        else
            onTextChanged(currentText());
    });
}

bool RegisterComboEditor::findTypedRow(qint64& tag, QString& name) const
{
    const QStringList names = TypeAhead::rowNames(this);
    const int row = TypeAhead::findRow(names, TypeAhead::typedPart(this));
    if (row < 0)
        return false;
    // The index found in the names is used as the combo row too, so rowNames must keep the list's
    // order, one name per row.
    tag = itemData(row).toLongLong();
    name = names.at(row);
    return true;
}

void RegisterComboEditor::setEditCell(qint64 row, qint64 column)
{
    editRow = row;
    editColumn = column;
    m_lastTyped.clear();
}

// The lookup reads the combo's own text; the parameter matters only when no row matches. If "Ren"
// finds the row "Rent" with data 17, the cell gets "Rent" and 17, otherwise "Ren" and -1.
void RegisterComboEditor::onTextChanged(const QString& text)
{
    qint64 tag = -1;
    QString name;
    if (findTypedRow(tag, name))
        tellView(name, tag);
    else
        tellView(text, -1);
}

void RegisterComboEditor::tellView(const QString& text, qint64 tag)
{
    if (isBeingLoaded || !owningView || !isRowEditable)
        return;
    if (owningView->currentEditRow != editRow || owningView->currentEditColumn != editColumn)
        return;
    owningView->takeEditorText(text, tag);
}

bool RegisterComboEditor::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    return owningView && owningView->handleEditorKey(key, modifiers, true, isRowEditable);
}

bool RegisterComboEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        switch (event->type()) {
        // Qt reports the second press of a quick pair as a double-click event, so both types must
        // be counted.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (mouseDown())
                return true;
            break;
        case QEvent::Wheel:
        // Input method text arrives without key presses, so keyPressEvent alone would not keep it
        // out.
        case QEvent::InputMethod:
            if (!isRowEditable)
                return true;
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void RegisterComboEditor::keyPressEvent(QKeyEvent* event)
{
    // On a row that cannot be edited, no key may pick another entry of the list.
    if (!isRowEditable && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void RegisterComboEditor::wheelEvent(QWheelEvent* event)
{
    if (!isRowEditable) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void RegisterComboEditor::mousePressEvent(QMouseEvent* event)
{
    if (mouseDown()) {
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

// True means the click is used up. With a limit of 500, clicks at 10000 and 10300 make a double
// click; the reset to 0 makes a third at 10400 a first click again.
bool RegisterComboEditor::mouseDown()
{
    const qint64 now = RegisterView::ticksNow();
    if (now - lastClickTicks <= RegisterView::doubleClickLimitTicks()) {
        lastClickTicks = 0;
        onDoubleClicked();
        return true;
    }
    lastClickTicks = now;
    // A locked row swallows the single click, but its time is already stored, so a double click
    // still works there.
    return !isRowEditable;
}

bool RegisterComboEditor::onDuplicateCommand()
{
    if (owningView)
        owningView->duplicateSelectedRow();
    return true;
}

void RegisterComboEditor::confirmInput()
{
    if (owningView)
        owningView->confirmEdit();
}

void RegisterComboEditor::deleteSelectedRow()
{
    // The register deletes its selected transaction (asking first) and drops the row.
    if (owningView)
        owningView->deleteSelectedRow();
}

void RegisterComboEditor::onDoubleClicked()
{
    if (owningView)
        owningView->editSelectedTransactionInWindow();
}

bool RegisterComboEditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return onDuplicateCommand();
    return false;
}

// The name must match the one handleMenuCommand compares with.
void RegisterComboEditor::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditDuplicate")); }
