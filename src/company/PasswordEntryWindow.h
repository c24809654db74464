#pragma once
#include "controls/LocalizedWindow.h"
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The modal prompt for the company-file password, shown when a protected file is opened.
// While it is open App().isLocked is set, so application commands only beep.
class PasswordEntryWindow : public LocalizedWindow {
    Q_OBJECT
public:
    explicit PasswordEntryWindow(QWidget* parent = nullptr);
    ~PasswordEntryWindow() override;

    // Shows the prompt for the stored LoginInfo.PWS value; true once OK was pressed with a
    // password that verifies, false after Cancel, Escape or the close box.
    bool askForPassword(const QString& stored);

    // The text typed when OK verified it.
    QString enteredPassword() const;

    bool isAccepted = false;
    QString storedPassword;

    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* messageLabel = nullptr;
    QLineEdit* passwordField = nullptr;
    QLabel* passwordLabel = nullptr;
    QWidget* lockCanvas = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();
    void onActivated();

protected:
    void showEvent(QShowEvent* event) override;
    bool keyDown(const QString& key) override; // Esc: Cancel
    bool event(QEvent* event) override;
    void done(int result) override;
};
