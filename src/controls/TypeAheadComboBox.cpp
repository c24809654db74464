#include "controls/TypeAheadComboBox.h"

#include "controls/TypeAhead.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

TypeAheadComboBox::TypeAheadComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // Return never adds the typed text as a row
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_typing)
            return;
        QString previous; // the text grew by what was typed
        TypeAhead::completeInline(this, text, previous);
    });
    connect(this, &QComboBox::editTextChanged, this, [this] { onTextChanged(); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { onChange(); });
}

void TypeAheadComboBox::onTextChanged()
{
    if (TextChanged)
        TextChanged();
}

void TypeAheadComboBox::onOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    if (Open)
        Open();
}

void TypeAheadComboBox::onChange()
{
    const qint64 index = currentIndex();
    if (index != lastChangedRow) {
        lastChangedRow = index;
        if (Change)
            Change();
    }
}

void TypeAheadComboBox::chooseTypedRow()
{
    const QString shown = currentText();
    if (shown.isEmpty())
        return;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(shown, Qt::CaseInsensitive) == 0) {
            if (currentIndex() != i)
                setCurrentIndex(i);
            if (currentText() != itemText(i))
                setEditText(itemText(i));
            return;
        }
    }
}

bool TypeAheadComboBox::onKeyDown(const QString& key)
{
    const QChar c = key.isEmpty() ? QChar() : key.at(0);
    if (c == QChar(13) || c == QChar(3)) {
        chooseTypedRow();
        return keyDown ? keyDown(key) : false;
    }
    if (c == QChar(127) || c == QChar(8))
        return keyDown ? keyDown(key) : false;
    return false; // typing, arrows and F4 are the combo box's own
}

namespace {
// The key as the one-character text the key rules compare.
QString keyText(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return: return QString(QChar(13));
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Backspace: return QString(QChar(8));
    default: return QString();
    }
}
} // namespace

void TypeAheadComboBox::keyPressEvent(QKeyEvent* event)
{
    const QString key = keyText(event);
    if (key.isEmpty() || event->modifiers().testFlag(Qt::ControlModifier)) {
        // Typed text completes (only typing does: what Backspace, Delete or a cut left is
        // not completed again); Up/Down move, Alt+Down and F4 open the list.
        const QString typed = event->text();
        m_typing = !event->modifiers().testFlag(Qt::ControlModifier) && !typed.isEmpty() && typed.at(0).isPrint();
        QComboBox::keyPressEvent(event);
        m_typing = false;
        return;
    }
    if (onKeyDown(key)) {
        event->accept();
        return;
    }
    const QChar c = key.at(0);
    if (c == QChar(13) || c == QChar(3)) {
        // The row is already chosen; the key goes on to the window (its default button).
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event); // Delete and Backspace edit the text as usual
}

void TypeAheadComboBox::focusOutEvent(QFocusEvent* event)
{
    // A name typed in full is chosen when the field is left, as Return chooses it. The list
    // popping up takes the focus too: the field is not left then.
    if (event->reason() != Qt::PopupFocusReason)
        chooseTypedRow();
    QComboBox::focusOutEvent(event);
}

bool TypeAheadComboBox::event(QEvent* e)
{
    const bool result = QComboBox::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        onOpen();
    return result;
}
