#pragma once
#include "platform/CommandHandler.h"
#include "platform/UnsavedWork.h"

#include <QDialog>
#include <QString>
#include <QStringList>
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
// prints that list. A new window is made for every use (Globals::editPerson) and shown
// without blocking.
//
// The card number and security code are masked until the user reveals them with the
// "Show" box beside them; they are never printed.
//
// Cancel, Escape, closing the window and the program leaving the company file ask before
// they drop what was typed (Save / Don't Save / Cancel); a form left as it was loaded closes
// at once.
class PersonWindow : public QDialog, public CommandHandler, public UnsavedWork {
    Q_OBJECT
public:
    explicit PersonWindow(QWidget* parent = nullptr);
    ~PersonWindow() override;

    // People.ID of the person shown; -1 for a person not saved yet.
    qint64 personID = -1;
    // Opened from the company settings window: its people list is refilled after a save
    // instead of the main window's.
    bool isFromCompanySetup = false;

    // ---- controls ------------------------------------------------------------------------
    QTabWidget* pages = nullptr;
    // Contact page
    LocalizedStaticText* firstNameLabel = nullptr;
    LocalizedStaticText* emailLabel = nullptr;
    LocalizedStaticText* addressOneLabel = nullptr;
    LocalizedStaticText* addressTwoLabel = nullptr;
    LocalizedStaticText* workPhoneLabel = nullptr;
    LocalizedStaticText* homePhoneLabel = nullptr;
    LocalizedStaticText* cityLabel = nullptr;
    LocalizedStaticText* stateLabel = nullptr;
    LocalizedStaticText* zipLabel = nullptr;
    LocalizedStaticText* faxLabel = nullptr;
    LocalizedStaticText* mobileLabel = nullptr;
    QComboBox* typePopup = nullptr;
    QComboBox* companyCombo = nullptr;
    SelectAllEditField* firstNameField = nullptr;
    SelectAllEditField* lastNameField = nullptr;
    SelectAllEditField* titleField = nullptr;
    SelectAllEditField* emailField = nullptr;
    SelectAllEditField* addressOneField = nullptr;
    SelectAllEditField* addressTwoField = nullptr;
    SelectAllEditField* cityField = nullptr;
    SelectAllEditField* stateField = nullptr;
    SelectAllEditField* zipField = nullptr;
    SelectAllEditField* countryField = nullptr;
    SelectAllEditField* workPhoneField = nullptr;
    SelectAllEditField* homePhoneField = nullptr;
    SelectAllEditField* mobilePhoneField = nullptr;
    SelectAllEditField* faxField = nullptr;
    LocalizedStaticText* countryLabel = nullptr;
    LocalizedStaticText* titleLabel = nullptr;
    LocalizedStaticText* lastNameLabel = nullptr;
    LocalizedStaticText* typeLabel = nullptr;
    QLabel* companyLabel = nullptr;
    // Notes page
    QPlainTextEdit* notesField = nullptr;
    // Billing page
    LocalizedStaticText* creditCardLabel = nullptr;
    QComboBox* cardTypeCombo = nullptr;
    SelectAllEditField* cardNumberField = nullptr;
    SelectAllEditField* expirationField = nullptr;
    SelectAllEditField* securityCodeField = nullptr;
    LocalizedStaticText* securityCodeLabel = nullptr;
    LocalizedStaticText* expirationLabel = nullptr;
    QLabel* cardTypeLabel = nullptr;
    LocalizedStaticText* otherOneLabel = nullptr;
    LocalizedStaticText* otherTwoLabel = nullptr;
    // Shows the card number and security code in the clear while checked.
    LocalizedCheckBox* showCardDataCheckBox = nullptr;
    // Transactions page
    AlternatingListBox* transactionList = nullptr;
    QTextEdit* otherOneField = nullptr;
    QTextEdit* otherTwoField = nullptr;
    // On the window
    LocalizedPushButton* okButton = nullptr; // OK
    LocalizedPushButton* cancelButton = nullptr; // Cancel
    QLabel* typeExplanationLabel = nullptr;              // explanation of the person type

    // ---- handlers and operations -----------------------------------------------------------
    void onTypeChanged();
    void onTransactionListOpened();
    void onTransactionDoubleClicked();
    // OK: the name check, then savePerson. Returns true when the person was saved.
    bool onOkClicked();
    // Cancel: closes; typed work is asked about first.
    void onCancelClicked();
    void addMenuHandlers();
    // Esc is Cancel (true); every other key goes on (false).
    bool handleKey(const QString& key);
    void onActivated();
    // Prints the transaction list; true when it showed the empty-list message.
    bool printTransactions();
    void loadBlankPerson();
    // An empty company text, the company list's "None" row or its separator "-": no company.
    static bool isNoCompany(const QString& company);
    void loadPerson();
    // Writes the fields to the person's row (one group of writes), refills one people list
    // and closes the window. A failure is reported, nothing is stored and the window stays
    // open; false is returned.
    bool savePerson();
    void loadTransactions();
    void onShowCardDataToggled();

    // The explanation of a person type (0 Vendor .. 3 Other); empty for any other value.
    static QString typeExplanation(int type);

    // Whether the fields differ from what the window was loaded with (or last stored).
    bool hasUnsavedWork() const;
    // Asks Save / Don't Save / Cancel when the fields hold typed work; Save stores as OK does.
    // True when the window may close (stored, dropped, or nothing typed).
    bool settleUnsavedWork() override;
    // Every way of closing ends here: typed work is settled first; the answer Cancel (or a
    // refused save) keeps the window open with what was typed.
    void reject() override;

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpFrame();
    void createControls();
    void placeOnPage(QWidget* control, int left, int top, int width, int height, const char* locks);
    void setComboText(QComboBox* combo, const QString& text);
    // The texts OK stores after the type, in the order of the save's columns from Company on.
    QStringList savedTexts() const;
    // The fields as the user sees them, in one text, for telling typed work apart.
    QString contentSnapshot() const;
    void markClean();

    QWidget* m_content = nullptr;
    AnchorLayout* m_anchors = nullptr;
    struct PagePlacement {
        QWidget* control;
        int left, top, width, height;
        const char* locks;
    };
    QVector<PagePlacement> m_pagePlacements;
    bool m_pagesPlaced = false;
    QString m_cleanSnapshot; // the fields as loaded or last stored
};
