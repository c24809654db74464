#pragma once
#include "controls/LocalizedWindow.h"
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal dialog that sets, changes or removes the company-file password (LoginInfo).
class CompanyPasswordWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The one instance, created with its controls when none is open.
    static CompanyPasswordWindow* instance();
    // The open instance, or nullptr.
    static CompanyPasswordWindow* existing();

    bool isSetUp = false;
    QString storedPassword;    // the stored PWS value when set up; empty: no password
    bool isUnreadable = false; // the stored password could not be read: nothing may be changed

    QLabel* introLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* currentPasswordLabel = nullptr;
    QLineEdit* currentPasswordField = nullptr;
    QFrame* topSeparator = nullptr;
    QLabel* newPasswordLabel = nullptr;
    QLineEdit* newPasswordField = nullptr;
    QLabel* repeatPasswordLabel = nullptr;
    QLineEdit* repeatPasswordField = nullptr;
    QLabel* removalNoteLabel = nullptr;
    QFrame* bottomSeparator = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();
    void onActivated();
    void loadStoredPassword();

protected:
    explicit CompanyPasswordWindow(QWidget* parent = nullptr);
    ~CompanyPasswordWindow() override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    // Esc (and a close the window manager asks for) is Cancel: nothing is stored.
    bool keyDown(const QString& key) override;
};
