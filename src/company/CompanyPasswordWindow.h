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

    bool hasSetup = false;
    QString toMatch;      // the stored PWS value when set up; empty: no password
    bool readFailed = false; // the stored password could not be read: nothing may be changed

    QLabel* Label1 = nullptr;
    QPushButton* PushButton1 = nullptr; // OK
    QPushButton* PushButton2 = nullptr; // Cancel
    QLabel* Label2 = nullptr;
    QLineEdit* TextField1 = nullptr;    // current password
    QFrame* Separator1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TextField2 = nullptr;    // new password
    QLabel* Label4 = nullptr;
    QLineEdit* TextField3 = nullptr;    // new password repeated
    QLabel* Label5 = nullptr;
    QFrame* Separator2 = nullptr;

public slots:
    void PushButton1_Action();
    void PushButton2_Action();
    void Event_Activate();
    void SetupStuff();

protected:
    explicit CompanyPasswordWindow(QWidget* parent = nullptr);
    ~CompanyPasswordWindow() override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    bool m_mayClose = false;
};
