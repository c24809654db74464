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

    // A display-order button: `order` 0 (chronological) or 1 (reverse), its place in the set
    // displayOrderButton(index).
    class DisplayOrderButton : public LocalizedRadioButton {
    public:
        DisplayOrderButton(int index, const QString& caption, QWidget* parent);
        const int order;
    };

    // True while loadPreferences fills the controls: the handlers then store nothing.
    bool isLoading = false;

    // ---- controls, in the order they are made ---------------------------------------------
    AlternatingListBox* pageList = nullptr;
    QStackedWidget* pages = nullptr;
    LocalizedGroupBox* transactionListGroup = nullptr;
    QLabel* arrowKeysLabel = nullptr;
    QComboBox* arrowKeysPopup = nullptr;
    QCheckBox* confirmSavingCheckBox = nullptr;
    QLabel* confirmSavingNoteLabel = nullptr;
    QLabel* displayOrderLabel = nullptr;
    DisplayOrderButton* displayOrderButton(int index) const { return m_displayOrderButtons[index == 0 ? 0 : 1]; }
    AlternatingListBox* colorList = nullptr;
    QLabel* colorModeLabel = nullptr;
    QCheckBox* typeIconsCheckBox = nullptr;
    QPushButton* restoreColorsButton = nullptr;
    LocalizedGroupBox* backupGroup = nullptr;
    LocalizedStaticText* backupIntervalLabel = nullptr;
    LocalizedPopupMenu* backupIntervalPopup = nullptr;
    LocalizedPushButton* backupFolderButton = nullptr;
    QLabel* backupFolderLabel = nullptr;
    LocalizedCheckBox* limitBackupsCheckBox = nullptr;
    SelectAllEditField* backupLimitField = nullptr;
    LocalizedPopupMenu* backupLimitUnitPopup = nullptr;
    LocalizedStaticText* backupLimitLabel = nullptr;
    LocalizedStaticText* displayOrderNoteLabel = nullptr;
    QLabel* syncNoteLabel = nullptr;
    LocalizedGroupBox* recurringGroup = nullptr;
    QLabel* remindIntervalLabel = nullptr;
    LocalizedPopupMenu* remindIntervalPopup = nullptr;
    LocalizedStaticText* remindIntervalNoteLabel = nullptr;
    QPushButton* syncSettingsButton = nullptr;
    LocalizedGroupBox* splitEditorGroup = nullptr;
    QLabel* tabEndOfLineLabel = nullptr;
    LocalizedPopupMenu* tabEndOfLinePopup = nullptr;
    LocalizedStaticText* tabEndOfLineNoteLabel = nullptr;
    LocalizedCheckBox* checkForUpdatesCheckBox = nullptr;
    LocalizedCheckBox* showErrorWarningsCheckBox = nullptr;
    LocalizedCheckBox* subAccountTotalsCheckBox = nullptr;
    LocalizedPopupMenu* colorModePopup = nullptr;
    QLabel* dataFileLabel = nullptr;
    QLabel* dataFilePathLabel = nullptr;

    // Fills every control from the stored values (under isLoading).
    void loadPreferences();
    void savePreferences();

    // ---- handlers ------------------------------------------------------------------------
    void onPageListOpened();
    void onPageRowChanged();
    bool paintPageRowText(QPainter& g, int width, int height, int row, int column);
    bool paintPageRowBackground(QPainter& g, int width, int height, int row, int column);
    void onArrowKeysChanged();
    void onConfirmSavingToggled();
    void onDisplayOrderChosen(DisplayOrderButton* button);
    bool paintColorCell(QPainter& g, int width, int height, int row, int column);
    bool onColorCellClicked(int row, int column);
    void onTypeIconsToggled();
    void onRestoreColorsClicked();
    void onBackupIntervalChanged();
    void onBackupFolderClicked();
    void onLimitBackupsToggled();
    // The limit is stored when its editing ends (Return or leaving the field).
    void onBackupLimitEdited();
    void onBackupLimitUnitChanged();
    void onRemindIntervalChanged();
    void onSyncSettingsClicked();
    void onTabEndOfLineChanged();
    void onCheckForUpdatesToggled();
    void onShowErrorWarningsToggled();
    void onSubAccountTotalsToggled();
    void onColorModeChanged();
    void onDataFilePathClicked();
    void onActivated();

    // The page row's picture (page tags "general", "progrbehavior", "display", "brackenwell").
    static QImage pagePicture(const QString& tag);

protected:
    void Open() override;
    // Escape closes the window as other windows close (every choice is stored when made).
    bool keyDown(const QString& key) override { return closeOnEscape(key); }
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    void setUpWindow();
    void createControls();
    void loadReminderInterval();
    // A handler's store: the preference takes the value and the file is rewritten, unless
    // the controls are being filled.
    template <typename T, typename V>
    void store(T& preference, V value);
    void updateLimitControls();

    DisplayOrderButton* m_displayOrderButtons[2] = {nullptr, nullptr};
    static QPointer<PreferencesWindow> s_instance;
};
