#pragma once
#include "controls/LocalizedWindow.h"

#include <QPointer>
#include <QString>

class QLabel;
class SelectAllEditField;
class LocalizedPushButton;
class LocalizedStaticText;

// The "Edit Association" sheet: gives an association a new name on every account that
// carries it. One shared instance, shown over the main window.
//
// The association passed in is the text stored in Accounts.Association; the group of the
// accounts without association is passed as "None" and shown under its header's name
// "Accounts". A real association named "Accounts" is passed as "Accounts" and keeps it.
class AssociationWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The shared instance, created when none exists.
    static AssociationWindow* instance(QWidget* parent = nullptr);
    static AssociationWindow* existing();

    QLabel* introLabel() const;
    SelectAllEditField* nameField() const;
    LocalizedPushButton* okButton() const;
    LocalizedPushButton* cancelButton() const;
    LocalizedStaticText* newNameLabel() const;
    LocalizedStaticText* oldNameCaption() const;
    LocalizedStaticText* oldNameLabel() const;

    // Renames; on success reloads the sidebar and closes. False (reported, nothing written)
    // when the rename failed.
    bool onOkClicked();
    void onCancelClicked();
    void loadAssociation(const QString& association);

    // The stored association the rename replaces.
    QString oldAssociation() const { return m_old; }

    // Renames every account whose association matches `oldName` as the sidebar groups it
    // (letters A-Z in either case; "%" and "_" are plain characters) to `newName`, as typed.
    // One group of writes; false after a reported failure.
    static bool renameAssociation(const QString& oldName, const QString& newName);
    // `text` as a LIKE pattern with "\" as escape character: "\", "%" and "_" escaped.
    static QString likePattern(const QString& text);

private:
    explicit AssociationWindow(QWidget* parent = nullptr);
    QString m_old;
};
