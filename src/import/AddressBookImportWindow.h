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
class AddressBookContactModel;
class QTreeView;
class RoundedFieldFrame;
class RoundedFieldEdit;

// "Import From Address addressBook": the user chooses a People type, then checks the contacts of an
// address book (a vCard file) to store as people of that type. One shared window.
class AddressBookImportWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The open window, or a new one in its starting state.
    static AddressBookImportWindow* instance();
    static AddressBookImportWindow* existing();
    ~AddressBookImportWindow() override;

    bool isFromCompanySetup = false;
    qint64 personType = 1;         // 0 vendor, 1 employee, 2 customer, 3 other
    AddressBook addressBook;       // the address book read on Continue

    QStackedWidget* pages = nullptr;
    LocalizedRadioButton* typeRadioButtons[4] = {};
    QLabel* typeQuestionLabel = nullptr;
    QPushButton* continueButton = nullptr;
    QPushButton* cancelButton = nullptr;         // on the types page
    LocalizedStaticText* employeeNote = nullptr;
    LocalizedStaticText* customerNote = nullptr;
    LocalizedStaticText* vendorNote = nullptr;
    LocalizedStaticText* otherNote = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* contactsCancelButton = nullptr; // on the contacts page
    AlternatingListBox* groupList = nullptr;
    QTreeView* contactList = nullptr;          // over contactModel
    AddressBookContactModel* contactModel = nullptr;
    RoundedFieldFrame* searchFrame = nullptr;
    RoundedFieldEdit* searchField = nullptr;
    QWidget* clearSearchButton = nullptr; // clears the search
    QPushButton* deselectAllButton = nullptr;
    QPushButton* selectAllButton = nullptr;
    LocalizedStaticText* checkPromptLabel = nullptr;

    void onTypeClicked(int index);
    // Continue: asks for the address book file; on success shows the contacts page.
    void onContinueClicked();
    void onImportClicked();
    void onDeselectAllClicked();
    // Select All: checks every person the list shows (the chosen group, the search).
    void onSelectAllClicked();
    void onSearchChanged();
    void onClearSearchPressed();
    void loadGroups();
    void loadContacts();
    // The identifiers of the checked contacts, in the order checked.
    QStringList selectedCardIDs() const;
    // The name a contact of the book is listed under.
    static QString displayName(const AddressBook& book, const AddressBookContact& c);

protected:
    void Open() override;
    // Escape closes the window as Cancel does: nothing is stored, and the keys go back to the
    // window it was opened over.
    bool keyDown(const QString& key) override;

private:
    explicit AddressBookImportWindow(QWidget* parent = nullptr);
    bool m_loading = false;
};
