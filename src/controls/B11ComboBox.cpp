#include "controls/B11ComboBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

B11ComboBox::B11ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // Return never adds the typed text as a row
    setCompleter(nullptr);
    connect(this, &QComboBox::editTextChanged, this, [this] { Event_TextChanged(); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { Event_Change(); });
}

void B11ComboBox::Event_TextChanged()
{
    if (TextChanged)
        TextChanged();
}

void B11ComboBox::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (Open)
        Open();
}

void B11ComboBox::Event_Change()
{
    const qint64 index = currentIndex();
    if (index != LastListIndex) {
        LastListIndex = index;
        if (Change)
            Change();
    }
}

bool B11ComboBox::Event_KeyDown(const QString& key)
{
    const QChar c = key.isEmpty() ? QChar() : key.at(0);
    if (c == QChar(13) || c == QChar(3)) {
        const QString shown = currentText();
        for (int i = 0; i < count(); ++i) {
            if (itemText(i).compare(shown, Qt::CaseInsensitive) == 0) {
                setCurrentIndex(i);
                break;
            }
        }
        return KeyDown ? KeyDown(key) : false;
    }
    if (c == QChar(127) || c == QChar(8))
        return KeyDown ? KeyDown(key) : false;
    setEditText(QString());
    setCurrentIndex(-1);
    return true;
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
    case Qt::Key_Tab: return QString(QChar(9));
    case Qt::Key_Escape: return QString(QChar(27));
    default: break;
    }
    if (!event->text().isEmpty())
        return event->text();
    return QString(QChar(0xF700 + (event->key() & 0xFF))); // arrows and other keys without text
}

bool isModifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}
} // namespace

void B11ComboBox::keyPressEvent(QKeyEvent* event)
{
    // Modifier keys alone are no keys; copying and selecting change nothing.
    if (isModifierOnly(event->key()) || event->matches(QKeySequence::Copy)
        || event->matches(QKeySequence::SelectAll)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const QString key = keyText(event);
    if (Event_KeyDown(key)) {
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

void B11ComboBox::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text is typed text too: it empties the field like any other character.
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) {
        setEditText(QString());
        setCurrentIndex(-1);
        event->accept();
        return;
    }
    QComboBox::inputMethodEvent(event);
}

bool B11ComboBox::event(QEvent* e)
{
    const bool result = QComboBox::event(e);
    if (e->type() == QEvent::Polish && !m_opened)
        Event_Open();
    return result;
}
