#pragma once
#include "controls/SelectAllEditField.h"

#include <QPointer>

class SplitLineList;

// The in-place text editor of the transaction lines (Amount, Num and Memo cells). Every
// change of its text goes into the cell under it at once; Tab, Shift-Tab and the arrow keys
// (by preference) move it from cell to cell, Return, Enter and Escape end the edit.
class SplitTextEditor : public SelectAllEditField {
    Q_OBJECT
public:
    explicit SplitTextEditor(QWidget* parent = nullptr);

    QPointer<SplitLineList> lineList;
    bool isLoading = false;

    bool handleMenuCommand(const QString& itemName) override;
};
