#pragma once
#include "controls/LocalizedWindow.h"

#include <QString>

class QListWidget;
class QLabel;
class LocalizedPushButton;
class LocalizedStaticText;
class SelectAllEditField;

// The "Add Person" dialog: creates one person from a payee name typed into a transaction
// that is not on file. The caller makes a new instance, calls showModal once with the name
// as typed and goes on with the result: the new People.ID, or -1 when nobody was added.
class QuickAddPersonWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit QuickAddPersonWindow(QWidget* parent = nullptr);

    // The value showModal returns: -1 until an insert succeeds.
    qint64 createdPersonID = -1;

    // Prepares the dialog from the name (prepareFromName), shows it modally and returns
    // createdPersonID once it has closed.
    qint64 showModal(const QString& typedName, int personType = 0);
    // A new dialog over `parent`, run by showModal and deleted once no key typed into it can
    // still be on its way: the person added, or -1.
    static qint64 addNamed(const QString& typedName, QWidget* parent, int personType = 0);
    // Selects the person type (0 Vendor .. 3 Other; another value selects Vendor), gives the
    // type list the focus and splits the name at its first blank (the space character): the
    // text before it is the first name, everything after it the last name; a name without a
    // blank is all first name. Nothing is trimmed.
    void prepareFromName(const QString& typedName, int personType = 0);
    // Inserts the person from the fields; on success stores the new ID in createdPersonID and
    // closes the dialog. A failed insert is reported and leaves createdPersonID at -1.
    void createPerson();

    // ---- controls ------------------------------------------------------------------------
    LocalizedStaticText* firstNameLabel = nullptr;
    SelectAllEditField* firstNameField = nullptr;
    QListWidget* typeList = nullptr;
    QLabel* typeExplanationLabel = nullptr;
    LocalizedPushButton* okButton = nullptr; // OK
    LocalizedPushButton* cancelButton = nullptr; // Cancel
    LocalizedStaticText* lastNameLabel = nullptr;
    SelectAllEditField* lastNameField = nullptr;
    LocalizedStaticText* companyLabel = nullptr;
    SelectAllEditField* companyField = nullptr;

    // ---- handlers ------------------------------------------------------------------------
    void onTypeChanged();
    void onTypeDoubleClicked();
    void onOkClicked();
    void onCancelClicked();

    // The explanation of a person type (0 Vendor .. 3 Other); empty for any other value.
    static QString typeExplanation(int type);

protected:
    bool keyDown(const QString& key) override;

private:
    void createControls();
    int m_lastRow = 0;
};
