#pragma once
#include "controls/LocalizedWindow.h"
#include "import/ImportVCard.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QStackedWidget;
class LocalizedRadioButton;
class LocalizedStaticText;
class AlternatingListBox;
class RoundedFieldFrame;
class RoundedFieldEdit;

// "Import From Address Book": the user chooses a People type, then checks the contacts of an
// address book (a vCard file) to store as people of that type. One shared window.
class AddressBookImportWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The open window, or a new one in its starting state.
    static AddressBookImportWindow* instance();
    static AddressBookImportWindow* existing();
    ~AddressBookImportWindow() override;

    bool IsFromCompanySetup = false;
    QStringList SelectedCardIDs; // identifiers of the checked contacts, in the order checked
    qint64 ImportType = 1;       // 0 vendor, 1 employee, 2 customer, 3 other
    AddressBook Book;            // the address book read on Continue

    QStackedWidget* PagePanel1 = nullptr;
    LocalizedRadioButton* RadioButton1[4] = {};
    QLabel* StaticText1 = nullptr;
    QPushButton* PushButton1 = nullptr; // Continue
    QPushButton* PushButton2 = nullptr; // Cancel (page 0)
    LocalizedStaticText* StaticText2 = nullptr;
    LocalizedStaticText* StaticText3 = nullptr;
    LocalizedStaticText* StaticText4 = nullptr;
    LocalizedStaticText* StaticText5 = nullptr;
    QPushButton* PushButton3 = nullptr; // Import
    QPushButton* PushButton4 = nullptr; // Cancel (page 1)
    AlternatingListBox* ListBox1 = nullptr; // groups
    AlternatingListBox* ListBox2 = nullptr; // contacts
    RoundedFieldFrame* RoundedEditFieldCanvas1 = nullptr;
    RoundedFieldEdit* EditField1 = nullptr;
    QWidget* Canvas1 = nullptr;         // the search's clear button
    QPushButton* PushButton5 = nullptr; // Deselect All
    QPushButton* PushButton6 = nullptr; // Select All
    LocalizedStaticText* StaticText6 = nullptr;

    void RadioButton1_Action(int index);
    // Continue: asks for the address book file; on success shows the contacts page.
    void PushButton1_Action();
    void PushButton3_Action();
    void PushButton5_Action();
    // Select All: checks every person the list shows (the chosen group, the search).
    void PushButton6_Action();
    void ListBox2_CellAction(int row, int column);
    void EditField1_TextChange();
    void Canvas1_MouseDown();
    void loadgroups();
    void loadcontacts();
    // The name a contact of the book is listed under.
    static QString displayName(const AddressBook& book, const AddressBookContact& c);

protected:
    void Open() override;

private:
    explicit AddressBookImportWindow(QWidget* parent = nullptr);
    bool m_loading = false;
};
