#pragma once
// The notice that a request to Brackenwell waits for its answer: shown over the window that
// asked from the moment the request is sent until the answer has arrived, with Cancel.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class SyncWaitingDialog : public QDialog {
    Q_OBJECT
public:
    explicit SyncWaitingDialog(QWidget* asker);

    QLabel* messageLabel = nullptr;
    QPushButton* cancelButton = nullptr;
    // Cancel pressed (or Esc): the request is given up.
    std::function<void()> onCancel;

protected:
    void reject() override;
};
