#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/KeyRouter.h"

#include <QDateTime>
#include <QPointer>
#include <memory>

class DateSelectorPopup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class SelectAllEditField;
class AccountExportJob;

// "Export Account": the account and the date range of an export of one account's
// transactions to a tab-separated text file. One shared instance, application-modal, shown
// without waiting; it closes after a completed export. The export runs on a worker while the
// window shows it is busy; closing the window cancels it.
class AccountExportWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The open export window, or a new one.
    static AccountExportWindow* instance();
    static AccountExportWindow* existing();
    ~AccountExportWindow() override;

    QComboBox* accountPopup() const;
    QLabel* accountLabel() const;
    DateSelectorPopup* dateSelector() const;
    SelectAllEditField* fromDateField() const;
    SelectAllEditField* toDateField() const;
    QLabel* toLabel() const;
    QLabel* datesLabel() const;
    QPushButton* exportButton() const;
    QPushButton* cancelButton() const;
    QProgressBar* progressBar() const;

    // Refills the account pop-up: keeps the chosen account, else takes the sidebar's, else
    // the first by name.
    void loadAccounts();
    void onExportClicked();
    void onCancelClicked();
    // Starts the export of `accountID` to `path` within the window's date range (refused,
    // with a message, when a date field does not read).
    void exportToText(qint64 accountID, const QString& path);
    bool isExporting() const;

    // How often the running export is looked at (ms).
    static int PollInterval;

protected:
    void Open() override;
    // Escape closes the window, as Cancel does.
    bool keyDown(const QString& key) override { return closeOnEscape(key); }
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    explicit AccountExportWindow(QWidget* parent = nullptr);
    // Reads a date field: false (after the message, with the focus on the field) when it holds
    // text that is not a date. `endOfDay` gives the last second of the day.
    bool readDateField(SelectAllEditField* field, bool endOfDay, QDateTime& out);
    void startExport(qint64 accountID, const QString& path, const QDateTime& from, const QDateTime& to);
    void setBusy(bool busy);
    void pollExport();

    AccountExportJob* m_worker = nullptr;
    QTimer* m_poll = nullptr;
    // While an export runs the window ends on its own: keys typed meanwhile are for the window
    // behind it.
    std::unique_ptr<KeyRouter::ProgressScope> m_progress;
    QString m_path;
};
