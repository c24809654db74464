#pragma once
#include "controls/LocalizedWindow.h"

#include <QString>

class QListWidget;
class QLabel;
class LocalizedPushButton;
class LocalizedStaticText;
class SelectAllEditField;

// The "Add Person" dialog: creates one person from a payee name typed into a transaction
// that is not on file. The caller makes a new instance, calls ShowModal once with the name
// as typed and goes on with the result: the new People.ID, or -1 when nobody was added.
class QuickAddPersonWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit QuickAddPersonWindow(QWidget* parent = nullptr);

    // The value ShowModal returns: -1 until an insert succeeds.
    qint64 myreturnid = -1;

    // Prepares the dialog from the name (PrepareFromName), shows it modally and returns
    // myreturnid once it has closed.
    qint64 ShowModal(const QString& typedName);
    // Selects Vendor, gives the type list the focus and splits the name at its first blank
    // (the space character): the text before it is the first name, everything after it the
    // last name; a name without a blank is all first name. Nothing is trimmed.
    void PrepareFromName(const QString& typedName);
    // Inserts the person from the fields; on success stores the new ID in myreturnid and
    // closes the dialog. A failed insert is reported and leaves myreturnid at -1.
    void CreatePerson();

    // ---- controls ------------------------------------------------------------------------
    LocalizedStaticText* StaticText1 = nullptr;
    SelectAllEditField* EDfirstname = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLabel* StaticText2 = nullptr;
    LocalizedPushButton* PushButton1 = nullptr; // OK
    LocalizedPushButton* PushButton2 = nullptr; // Cancel
    LocalizedStaticText* StaticText11 = nullptr;
    SelectAllEditField* EDlastname = nullptr;
    LocalizedStaticText* StaticText111 = nullptr;
    SelectAllEditField* EDcompany = nullptr;

    // ---- handlers ------------------------------------------------------------------------
    void ListBox1_Change();
    void ListBox1_DoubleClick();
    void PushButton1_Action();
    void PushButton2_Action();

    // The explanation of a person type (0 Vendor .. 3 Other); empty for any other value.
    static QString typeExplanation(int type);

protected:
    bool KeyDown(const QString& key) override;

private:
    void CreateControls();
    int m_lastRow = 0;
};
