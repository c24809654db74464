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
    lineEdit()->installEventFilter(this);
    CellKeyRouter::install(this, [this](int key, Qt::KeyboardModifiers modifiers) { return Event_KeyDown(key, modifiers); });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (loadingme || !Editable)
            return;
        Event_TextChanged(TypeAhead::completeInline(this, text, m_lastTyped));
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (loadingme || !Editable)
            return;
        m_lastTyped = currentText();
        Event_TextChanged(currentText());
    });
}

bool RegisterComboEditor::findrowfromname(qint64& tag, QString& name) const
{
    const QStringList names = TypeAhead::rowNames(this);
    const int row = TypeAhead::findRow(names, TypeAhead::typedPart(this));
    if (row < 0)
        return false;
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

void RegisterComboEditor::Event_TextChanged(const QString& text)
{
    if (loadingme || !mylisttrns || !Editable)
        return;
    if (mylisttrns->CurrentEditRow != editRow || mylisttrns->CurrentEditColumn != editColumn)
        return;
    qint64 tag = -1;
    QString name;
    if (findrowfromname(tag, name))
        mylisttrns->UpdateFromInput(name, tag);
    else
        mylisttrns->UpdateFromInput(text, -1);
}

bool RegisterComboEditor::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    return mylisttrns && mylisttrns->EditorKeyDown(key, modifiers, true, Editable);
}

bool RegisterComboEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (mouseDown())
                return true;
            break;
        case QEvent::Wheel:
        case QEvent::InputMethod:
            if (!Editable)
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
    if (!Editable && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void RegisterComboEditor::wheelEvent(QWheelEvent* event)
{
    if (!Editable) {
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

bool RegisterComboEditor::mouseDown()
{
    const qint64 now = RegisterView::Ticks();
    if (now - lastClickTicks <= RegisterView::DoubleClickLimitTicks()) {
        lastClickTicks = 0;
        DoubleClick();
        return true;
    }
    lastClickTicks = now;
    return !Editable;
}

bool RegisterComboEditor::_EditDuplicate_Action()
{
    if (mylisttrns)
        mylisttrns->DoDuplicate();
    return true;
}

void RegisterComboEditor::DoConfirmInput()
{
    if (mylisttrns)
        mylisttrns->InputConfirmed();
}

void RegisterComboEditor::TellDeleteTransaction()
{
    // The register deletes its selected transaction (asking first) and drops the row.
    if (mylisttrns)
        mylisttrns->TellDeleteTransaction();
}

void RegisterComboEditor::DoubleClick()
{
    if (mylisttrns)
        mylisttrns->EditSelectedTransactionInSeparateWindow();
}

bool RegisterComboEditor::handleMenuCommand(const QString& itemName)
{
    if (itemName.compare(QLatin1String("EditDuplicate"), Qt::CaseInsensitive) == 0)
        return _EditDuplicate_Action();
    return false;
}

void RegisterComboEditor::enableMenuItems() { MenuCommands::enable(QStringLiteral("EditDuplicate")); }
