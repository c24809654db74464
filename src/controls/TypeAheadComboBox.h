#pragma once
#include <QComboBox>
#include <QString>
#include <functional>

// A combo box of names that takes only its own rows but reads typing like the register's
// name cells: typed text completes inline to the row it stands for (TypeAhead: a name equal
// to the typed text, letter case ignored, else the first name beginning with it), Backspace
// and Delete edit the text, Up and Down move through the rows, Alt+Down and F4 open the list.
// Return or Enter, and leaving the field, choose the row whose text equals the field's
// text (letter case ignored); a text that is no row stays as typed for the window to refuse.
// Change is raised only when the selected row really changed.
class TypeAheadComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TypeAheadComboBox(QWidget* parent = nullptr);

    // The selected row at the last Change; -1 until the first change of selection.
    qint64 lastChangedRow = -1;

    // The window's key handler, asked for Return, Enter, Delete and Backspace only; true
    // keeps the key from the field. Unset: false.
    std::function<bool(const QString& key)> keyDown;

    // The framework's row operations under their usual names.
    qint64 listIndex() const { return currentIndex(); }
    void setListIndex(qint64 index) { setCurrentIndex(static_cast<int>(index)); }
    qint64 listCount() const { return count(); }
    QString Text() const { return currentText(); }
    void addRow(const QString& text) { addItem(text); }
    QVariant rowTag(qint64 row) const { return itemData(static_cast<int>(row)); }
    void setRowTag(qint64 row, const QVariant& tag) { setItemData(static_cast<int>(row), tag); }
    void removeAllRows() { clear(); }

    // Selects the row whose text equals the field's text (letter case ignored), showing the
    // row's own text; a text that is no row leaves the selection and the text as they are.
    void chooseTypedRow();

    void onTextChanged();
    // The key rules; true when the key is consumed.
    bool onKeyDown(const QString& key);
    void onOpen();
    void onChange();

    // ---- events raised to the window ----------------------------------------------------------
    std::function<void()> TextChanged;
    // Raised once, when the control is first polished (as its window is shown).
    std::function<void()> Open;
    std::function<void()> Change;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_opened = false;
    bool m_typing = false; // a key that types text is being handled
};
