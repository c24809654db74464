#pragma once
#include "platform/CommandHandler.h"

#include <QComboBox>

class RegisterView;

// The register's in-place combo editor (payee and account cells): an editable text with the
// list of people or accounts. Typing completes to the list by the TypeAhead rule, and every
// change goes to the register's cell with the matched record's ID (-1: none).
class RegisterComboEditor : public QComboBox, public CommandHandler {
    Q_OBJECT
public:
    explicit RegisterComboEditor(QWidget* parent = nullptr);

    RegisterView* owningView = nullptr;
    bool isBeingLoaded = false;
    qint64 itemKind = 0; // 0 accounts, 1 people
    bool isRowEditable = true;
    qint64 lastClickTicks = 0;
    // The register cell the editor was loaded for. Qt confirms an editable combo's text when
    // its line edit loses the focus, which can be after the edit has moved to another cell:
    // a change is only passed on while the register still edits this cell.
    qint64 editRow = -1;
    qint64 editColumn = -1;
    // Binds the editor to the cell it is being loaded for; what was typed in the cell before
    // no longer counts for the completion.
    void setEditCell(qint64 row, qint64 column);

    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void onTextChanged(const QString& text);
    // The cell being edited takes `text` and `tag`, unless the editor is being filled or was
    // left for another cell.
    void tellView(const QString& text, qint64 tag);
    bool onDuplicateCommand();
    // The list row the typed text stands for, by the TypeAhead rule. False when none does or
    // the text is empty.
    bool findTypedRow(qint64& tag, QString& name) const;
    void confirmInput();
    void deleteSelectedRow();
    void onDoubleClicked();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool mouseDown();
    QString m_lastTyped;
};
