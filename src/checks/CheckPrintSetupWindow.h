#pragma once
#include "controls/LocalizedWindow.h"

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
// page setup (stored at once) and stored with OK.
class CheckPrintSetupWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The shared window, made when none is open (within `parent`); it ends when it closes.
    static CheckPrintSetupWindow* instance(QWidget* parent = nullptr);
    static CheckPrintSetupWindow* existing();

    qint64 MyTypeFor = 0;

    QPushButton* PushButton1 = nullptr; // OK
    QPushButton* PushButton2 = nullptr; // Cancel
    QStackedWidget* PagePanel1 = nullptr;
    CheckEditorView* Canvas2 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    LocalizedBevelButton* BevelButton1 = nullptr; // Add Variables
    LocalizedBevelButton* BevelButton3 = nullptr; // Remove
    LocalizedStaticText* StaticText1 = nullptr;
    LocalizedBevelButton* BevelButton2 = nullptr; // Page Setup
    QFrame* Separator1 = nullptr;
    CheckView* Canvas1 = nullptr;

    // Prepares the window for MyTypeFor: the preview (590 x 320) for 0, the editor of that
    // format's layout for any other number.
    void LoadInType();

    // OK: stores the layout when the editor shows and closes; a failed store leaves the
    // window open with the layout as arranged.
    void PushButton1_Action();
    void PushButton2_Action();
    void Canvas2_Open();
    void ScrollBar1_ValueChanged();
    void ScrollBar2_ValueChanged();
    void BevelButton1_Open();
    void BevelButton1_Action(int menuValue);
    // Edits the layout's page setup and stores it at once (true when stored).
    bool BevelButton2_Action();
    void BevelButton3_Action();

    // The eight fields the Add Variables menu offers, in order.
    static QStringList variableLabels();

private:
    explicit CheckPrintSetupWindow(QWidget* parent);
    static QPointer<CheckPrintSetupWindow>& shared();
};
