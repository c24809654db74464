#pragma once
#include "controls/SelectAllEditField.h"

class RegisterView;

// The register's in-place text editor (date, number and amount cells). Every change of its
// text goes to the register's cell at once; its keys drive the register's editing.
class RegisterTextEditor : public SelectAllEditField {
    Q_OBJECT
public:
    explicit RegisterTextEditor(QWidget* parent = nullptr);

    RegisterView* owningView = nullptr;
    bool isBeingLoaded = false;
    bool isRowEditable = true;
    qint64 lastClickTicks = 0;

    // A key routed to the register (whatever part of the editor Qt gave it to); true when the
    // key was used up.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void onTextChanged();
    bool onDuplicateCommand();
    void onDoubleClicked();
    void deleteSelectedRow();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    bool raiseMouseDown(qint64 x, qint64 y) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* e) override;
};
