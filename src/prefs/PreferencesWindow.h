#pragma once
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedWindow.h"

#include <QPointer>

class QComboBox;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QStackedWidget;
class AlternatingListBox;
class LocalizedCheckBox;
class LocalizedGroupBox;
class LocalizedPopupMenu;
class LocalizedPushButton;
class LocalizedStaticText;
class SelectAllEditField;

// The preferences window: one shared instance, a page list on the left and four pages of
// options beside it. Every change is stored in its Preferences property and the preferences file
// is rewritten at once (the reminder interval is a setting of the open company file); there
// is no OK or Cancel.
class PreferencesWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The shared window, created when none exists (one closed is gone).
    static PreferencesWindow* instance();
    static PreferencesWindow* existing();

    // A display-order button: member `index` of the control array RDDisplayOrder.
    class RDDisplayOrderButton : public LocalizedRadioButton {
    public:
        RDDisplayOrderButton(int index, const QString& caption, QWidget* parent);
        const int Index;
    };

    // True while LoadAllPrefs fills the controls: the handlers then store nothing.
    bool IsLoading = false;

    // ---- controls, in the order they are made ---------------------------------------------
    AlternatingListBox* ListBox8 = nullptr;
    QStackedWidget* PagePanel1 = nullptr;
    LocalizedGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QComboBox* PopArrowKeys = nullptr;
    QCheckBox* CHConfirmSavingChanges = nullptr;
    QLabel* StaticText7 = nullptr;
    QLabel* StaticText2 = nullptr;
    RDDisplayOrderButton* RDDisplayOrder(int index) const { return m_rdDisplayOrder[index == 0 ? 0 : 1]; }
    AlternatingListBox* ListColors = nullptr;
    QLabel* StaticText3 = nullptr;
    QCheckBox* CheckTypeIcons = nullptr;
    QPushButton* PushButton1 = nullptr;
    LocalizedGroupBox* GroupBox2 = nullptr;
    LocalizedStaticText* StaticText5 = nullptr;
    LocalizedPopupMenu* PopBackupInterval = nullptr;
    LocalizedPushButton* PushButton3 = nullptr;
    QLabel* StaticText6 = nullptr;
    LocalizedCheckBox* CheckBox15 = nullptr;
    SelectAllEditField* EditField4 = nullptr;
    LocalizedPopupMenu* PopupMenu10 = nullptr;
    LocalizedStaticText* StaticText51 = nullptr;
    LocalizedStaticText* StaticText4 = nullptr;
    QLabel* StaticText8 = nullptr;
    LocalizedGroupBox* GroupBox3 = nullptr;
    QLabel* StaticText9 = nullptr;
    LocalizedPopupMenu* PopupMenu1 = nullptr;
    LocalizedStaticText* StaticText10 = nullptr;
    QPushButton* PushButton4 = nullptr;
    LocalizedGroupBox* GroupBox4 = nullptr;
    QLabel* StaticText11 = nullptr;
    LocalizedPopupMenu* PopupMenu11 = nullptr;
    LocalizedStaticText* StaticText101 = nullptr;
    LocalizedCheckBox* CheckBox1 = nullptr;
    LocalizedCheckBox* CheckBox11 = nullptr;
    LocalizedCheckBox* CheckBox16 = nullptr;
    LocalizedPopupMenu* PopColorMode = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* STDataFileText = nullptr;

    // Fills every control from the stored values (under IsLoading).
    void LoadAllPrefs();
    void DoSavePreferences();

    // ---- handlers ------------------------------------------------------------------------
    void ListBox8_Open();
    void ListBox8_Change();
    bool ListBox8_CellTextPaint(QPainter& g, int width, int height, int row, int column);
    bool ListBox8_CellBackgroundPaint(QPainter& g, int width, int height, int row, int column);
    void PopArrowKeys_Change();
    void CHConfirmSavingChanges_Action();
    void RDDisplayOrder_Action(RDDisplayOrderButton* button);
    bool ListColors_CellTextPaint(QPainter& g, int width, int height, int row, int column);
    bool ListColors_CellClick(int row, int column);
    void CheckTypeIcons_Action();
    void PushButton1_Action();
    void PopBackupInterval_Change();
    void PushButton3_Action();
    void CheckBox15_Action();
    // The limit is stored when its editing ends (Return or leaving the field).
    void EditField4_EditingFinished();
    void PopupMenu10_Change();
    void PopupMenu1_Change();
    void PushButton4_Action();
    void PopupMenu11_Change();
    void CheckBox1_Action();
    void CheckBox11_Action();
    void CheckBox16_Action();
    void PopColorMode_Change();
    void STDataFileText_MouseDown();
    void Event_Activate();

    // The page row's picture (page tags "general", "progrbehavior", "display", "brackenwell").
    static QImage pagePicture(const QString& tag);

protected:
    void Open() override; // Event_Open
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    void Layout();
    void CreateControls();
    void loadReminderInterval();
    // A handler's store: the preference takes the value and the file is rewritten, unless
    // the controls are being filled.
    template <typename T, typename V>
    void store(T& preference, V value);
    void updateLimitControls();

    RDDisplayOrderButton* m_rdDisplayOrder[2] = {nullptr, nullptr};
    static QPointer<PreferencesWindow> s_instance;
};
