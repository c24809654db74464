/*
 * Provides an editable combo that completes typed names inline and reports each change to the line
 * list it serves. User input arrives from the line edit or from a picked row, passes through the
 * completion and the row search, and ends in UpdateFromInput with a name and an ID. Keys are
 * offered to the list first and reach the combo only when the list declines them. The completion
 * alone can also be put on any other editable combo.
 */
#include "entry/SPLTcomboeditor.h"

#include "entry/LBSplitEditor.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The typed part of an editable combo's text: the text before an inline completion's
// selection.
QString typedPart(const QComboBox* combo)
{
    const QLineEdit* edit = combo->lineEdit();
    if (!edit)
        return combo->currentText();
    QString typed = edit->text();
    // Only a selection that reaches the end counts as a completion: with "Smith" in the field and
    // "ith" selected, the typed part is "Sm".
    if (edit->hasSelectedText() && edit->selectionStart() + edit->selectedText().size() == typed.size())
        typed = typed.left(edit->selectionStart());
    return typed;
}

QStringList rowNames(const QComboBox* combo)
{
    QStringList names;
    names.reserve(combo->count());
    for (int i = 0; i < combo->count(); ++i)
        names.append(combo->itemText(i));
    return names;
}

// Completes the typed text inline to the row it stands for, the added part selected.
// Deleting never completes. Returns the text now in the field.
QString completeInline(QComboBox* combo, const QString& typed, QString& lastTyped)
{
    const bool deleting = typed.size() < lastTyped.size() && lastTyped.startsWith(typed, Qt::CaseInsensitive);
    lastTyped = typed;
    QLineEdit* edit = combo->lineEdit();
    if (!edit || deleting || typed.isEmpty())
        return typed;
    const QStringList names = rowNames(combo);
    const int row = SPLTcomboeditor::findRow(names, typed);
    if (row < 0)
        return typed;
    const QString& name = names.at(row);
    if (name.size() > typed.size() && name.startsWith(typed, Qt::CaseInsensitive)) {
        // Without the blocker the edit would announce the completed text and selection as further
        // changes while the first is still being handled.
        const QSignalBlocker block(edit);
        // The typed letters keep their case: "sm" completes to "smith" in the field, while the
        // list still receives the row's own spelling, "Smith".
        edit->setText(typed + name.mid(typed.size()));
        edit->setSelection(int(typed.size()), int(name.size() - typed.size()));
    }
    return edit->text();
}

} // namespace

SPLTcomboeditor::SPLTcomboeditor(QWidget* parent) : QComboBox(parent)
{
    // This creates the line edit, so it must come before the completer, filter and connection that
    // need one.
    setEditable(true);
    setFixedHeight(20);
    // Completion follows findRow (an exact name first), not the completer's own order.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (loadingme)
            return;
        Event_TextChanged(completeInline(this, text, m_lastTyped));
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (loadingme)
            return;
        // A picked row counts as the last typed text, so that the next keystroke is compared with
        // it.
        m_lastTyped = currentText();
        Event_TextChanged(currentText());
    });
}

int SPLTcomboeditor::findRow(const QStringList& names, const QString& typed)
{
    if (typed.isEmpty())
        return -1;
    // Two passes, so that an exact name wins wherever it stands: with rows "Anna" and "Ann",
    // typing "Ann" gives row 1, though row 0 begins with it too.
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(typed, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

bool SPLTcomboeditor::findrowfromname(qint64& id, QString& name) const
{
    const QStringList names = rowNames(this);
    const int row = findRow(names, typedPart(this));
    if (row < 0)
        return false;
    id = itemData(row).toLongLong();
    name = names.at(row);
    return true;
}

void SPLTcomboeditor::Event_TextChanged(const QString& text)
{
    if (loadingme || !mylisttrns)
        return;
    qint64 id = -1;
    QString name;
    // The search reads the line edit, not the argument; the text passed in is used only when no
    // row matches.
    if (findrowfromname(id, name))
        mylisttrns->UpdateFromInput(name, id);
    else
        mylisttrns->UpdateFromInput(text, -1);
}

void SPLTcomboeditor::DoConfirmInput()
{
    if (!mylisttrns)
        return;
    // Nothing is left to write here, as the text went to the list with each change.
    mylisttrns->HideInputs();
    mylisttrns->IsEditing = false;
}

bool SPLTcomboeditor::handleKey(QKeyEvent* k)
{
    if (!mylisttrns)
        return false;
    // The last argument is true for keys from the combo; the text editor passes false.
    if (mylisttrns->EditorKeyDown(k->key(), k->modifiers(), true)) {
        k->accept();
        return true;
    }
    return false;
}

bool SPLTcomboeditor::event(QEvent* e)
{
    // Tab must be caught here, because QWidget's own event handling uses it to move the focus
    // before keyPressEvent would see it.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && handleKey(k))
            return true;
    }
    return QComboBox::event(e);
}

bool SPLTcomboeditor::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit() && e->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QComboBox::eventFilter(watched, e);
}

void SPLTcomboeditor::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event))
        return;
    QComboBox::keyPressEvent(event);
}

void installExactFirstCompletion(QComboBox* combo)
{
    if (!combo || !combo->lineEdit())
        return;
    combo->setCompleter(nullptr);
    // The lambda shares ownership of this string, so it lives as long as the connection, which
    // ends with the combo.
    auto lastTyped = std::make_shared<QString>();
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [combo, lastTyped](const QString& text) { completeInline(combo, text, *lastTyped); });
}
