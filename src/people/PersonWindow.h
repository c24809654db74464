#pragma once
#include "platform/CommandHandler.h"

#include <QDialog>
#include <QString>
#include <QVector>

class AnchorLayout;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class AlternatingListBox;
class LocalizedCheckBox;
class LocalizedPushButton;
class LocalizedStaticText;
class SelectAllEditField;

// The "Edit Person" window: creates or changes one row of People on four pages (Contact,
// Billing, Notes, Transactions), lists the person's transactions of every fiscal year and
// prints that list. A new window is made for every use (Globals::EditPerson) and shown
// without blocking.
//
// The card number and security code are masked until the user reveals them with the
// "Show" box beside them; they are never printed.
class PersonWindow : public QDialog, public CommandHandler {
    Q_OBJECT
public:
    explicit PersonWindow(QWidget* parent = nullptr);
    ~PersonWindow() override;

    // People.ID of the person shown; -1 for a person not saved yet.
    qint64 mypersonid = -1;
    // Opened from the company settings window: its people list is refilled after a save
    // instead of the main window's.
    bool IsFromCompanySetup = false;

    // ---- controls ------------------------------------------------------------------------
    QTabWidget* TabPanel1 = nullptr;
    // Contact page
    LocalizedStaticText* StaticText1 = nullptr;
    LocalizedStaticText* StaticText8 = nullptr;
    LocalizedStaticText* StaticText9 = nullptr;
    LocalizedStaticText* StaticText10 = nullptr;
    LocalizedStaticText* StaticText11 = nullptr;
    LocalizedStaticText* StaticText12 = nullptr;
    LocalizedStaticText* StaticText13 = nullptr;
    LocalizedStaticText* StaticText14 = nullptr;
    LocalizedStaticText* StaticText15 = nullptr;
    LocalizedStaticText* StaticText16 = nullptr;
    LocalizedStaticText* StaticText17 = nullptr;
    QComboBox* PopupMenu1 = nullptr;
    QComboBox* CombCompany = nullptr;
    SelectAllEditField* clientfirstnamefield = nullptr;
    SelectAllEditField* clientlastnamefield = nullptr;
    SelectAllEditField* titlefield = nullptr;
    SelectAllEditField* emailfield = nullptr;
    SelectAllEditField* addressonefield = nullptr;
    SelectAllEditField* addresstwofield = nullptr;
    SelectAllEditField* cityfield = nullptr;
    SelectAllEditField* statefield = nullptr;
    SelectAllEditField* zipfield = nullptr;
    SelectAllEditField* countryfield = nullptr;
    SelectAllEditField* workphonefield = nullptr;
    SelectAllEditField* homephonefield = nullptr;
    SelectAllEditField* mobilephonefield = nullptr;
    SelectAllEditField* faxfield = nullptr;
    LocalizedStaticText* StaticText69 = nullptr;
    LocalizedStaticText* StaticText21 = nullptr;
    LocalizedStaticText* LocalizedStaticText1 = nullptr;
    LocalizedStaticText* StaticText18 = nullptr;
    QLabel* StaticText22 = nullptr;
    // Notes page
    QPlainTextEdit* notesfield = nullptr;
    // Billing page
    LocalizedStaticText* StaticText19 = nullptr;
    QComboBox* combcardtype = nullptr;
    SelectAllEditField* cardnumberfield = nullptr;
    SelectAllEditField* expfield = nullptr;
    SelectAllEditField* securityfield = nullptr;
    LocalizedStaticText* StaticText211 = nullptr;
    LocalizedStaticText* LocalizedStaticText2 = nullptr;
    QLabel* StaticText23 = nullptr;
    LocalizedStaticText* StaticText191 = nullptr;
    LocalizedStaticText* StaticText1911 = nullptr;
    // Shows the card number and security code in the clear while checked.
    LocalizedCheckBox* CHKShowCardData = nullptr;
    // Transactions page
    AlternatingListBox* ListBox1 = nullptr;
    QTextEdit* otheronefield = nullptr;
    QTextEdit* othertwofield = nullptr;
    // On the window
    LocalizedPushButton* PushButton1 = nullptr; // OK
    LocalizedPushButton* PushButton2 = nullptr; // Cancel
    QLabel* StaticText2 = nullptr;              // explanation of the person type

    // ---- handlers and operations -----------------------------------------------------------
    void PopupMenu1_Change();
    void ListBox1_Open();
    void ListBox1_DoubleClick();
    // OK: the name check, then DoSave. Returns true when the person was saved.
    bool PushButton1_Action();
    void PushButton2_Action();
    void AddMenuHandlers();
    // Esc closes the window without saving (true); every other key goes on (false).
    bool Event_KeyDown(const QString& key);
    void Event_Activate();
    // Prints the transaction list; true when it showed the empty-list message.
    bool _FilePrint_Action();
    void loadblankperson();
    void loadinperson();
    // Writes the fields to the person's row (one group of writes), refills one people list
    // and closes the window. A failure is reported, nothing is stored and the window stays
    // open; false is returned.
    bool DoSave();
    void irfloadtransactions();
    void CHKShowCardData_Action();

    // The explanation of a person type (0 Vendor .. 3 Other); empty for any other value.
    static QString typeExplanation(int type);

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Layout();
    void CreateControls();
    void placeOnPage(QWidget* control, int left, int top, int width, int height, const char* locks);
    void setComboText(QComboBox* combo, const QString& text);

    QWidget* m_content = nullptr;
    AnchorLayout* m_anchors = nullptr;
    struct PagePlacement {
        QWidget* control;
        int left, top, width, height;
        const char* locks;
    };
    QVector<PagePlacement> m_pagePlacements;
    bool m_pagesPlaced = false;
};
