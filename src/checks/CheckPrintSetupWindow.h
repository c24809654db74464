#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/UnsavedWork.h"

#include <QPointer>

class CheckEditorView;
class CheckView;
class LocalizedBevelButton;
class LocalizedStaticText;
class QFrame;
class QPushButton;
class QScrollBar;
class QStackedWidget;

// "Edit Check Print Setup": a sheet over the company settings window for one check print
// format. Format 0 shows a preview of the standard check with sample values; formats 1 to 4
// show the layout editor, where fields are added, dragged, removed, given the layout's own
// page setup (stored at once) and stored with OK. A page setup on which fields would stand
// outside the printable area moves them inside it and names them. Cancel drops the arranged
// layout; Escape, the close box and leaving the company file ask first when it differs from the
// stored one.
class CheckPrintSetupWindow : public LocalizedWindow, public UnsavedWork {
    Q_OBJECT
public:
    // The shared window, made when none is open (within `parent`); it ends when it closes.
    static CheckPrintSetupWindow* instance(QWidget* parent = nullptr);
    static CheckPrintSetupWindow* existing();

    qint64 formatNumber = 0;

    QPushButton* okButton = nullptr; // OK
    QPushButton* cancelButton = nullptr; // Cancel
    QStackedWidget* pages = nullptr;
    CheckEditorView* layoutEditor = nullptr;
    QScrollBar* verticalBar = nullptr;
    QScrollBar* horizontalBar = nullptr;
    LocalizedBevelButton* addVariableButton = nullptr; // Add Variables
    LocalizedBevelButton* removeButton = nullptr; // Remove
    LocalizedStaticText* removeHintLabel = nullptr;
    LocalizedBevelButton* pageSetupButton = nullptr; // Page Setup
    QFrame* separator = nullptr;
    CheckView* checkPreview = nullptr;

    // Prepares the window for formatNumber: the preview (590 x 320) for 0, the editor of that
    // format's layout for any other number (fields stored outside the page's printable area
    // moved inside it and named).
    void loadFormat();

    // Whether the fields stand otherwise than in the stored layout (added, removed or moved).
    bool hasUnsavedChanges() const;
    // Asks Save / Don't Save / Cancel when the layout has changes; Save stores it. True when the
    // window may close.
    bool settleUnsavedWork() override;

    // OK: stores the layout when the editor shows and closes; a failed store leaves the
    // window open with the layout as arranged.
    void onOkClicked();
    void onCancelClicked();
    void setUpLayoutEditor();
    void onVerticalScrolled();
    void onHorizontalScrolled();
    void fillAddVariableMenu();
    void onAddVariableChosen(int menuValue);
    // Edits the layout's page setup and stores it at once (true when stored).
    bool onPageSetupClicked();
    void onRemoveClicked();

    // The eight fields the Add Variables menu offers, in order.
    static QStringList variableLabels();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit CheckPrintSetupWindow(QWidget* parent);
    static QPointer<CheckPrintSetupWindow>& shared();
    // The fields as stored: label and place of each, in list order.
    QStringList layoutSnapshot() const;
    // Holds the fields inside the page's printable area and names those it moved.
    void holdFieldsOnPage();
    void closeByCommand();

    QStringList m_storedLayout;
    bool m_closingByCommand = false;
};
