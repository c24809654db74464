#pragma once
#include "platform/CommandHandler.h"

#include <QPlainTextEdit>
#include <functional>

// The text field of several lines the windows place where the user pastes text: it keeps
// line breaks and tabs as typed or pasted (Tab moves the focus), and, as SelectAllEditField
// does, enables Edit > Select All while it has the focus and selects its whole text for it.
class SelectAllTextArea : public QPlainTextEdit, public CommandHandler {
    Q_OBJECT
public:
    explicit SelectAllTextArea(QWidget* parent = nullptr);

    // Asked before pasted or dropped text goes in: false keeps it out (the filter tells the
    // user why). Unset: everything goes in.
    std::function<bool(const QString& text)> acceptPaste;

    // Edit > Select All: selects the whole text.
    bool onEditSelectAll();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    void insertFromMimeData(const QMimeData* source) override;
};
