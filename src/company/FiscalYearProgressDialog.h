#pragma once
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class ProgressWheel;
class QTimer;

// The small window shown while the fiscal years are renumbered (every transaction's
// FiscalYear, the FiscalYears table and the year-start balances). The work runs on a worker
// thread while the window stays on screen and paints; the window closes on every path, and a
// failure is shown to the user after the work was rolled back.
class FiscalYearProgressDialog : public QDialog {
    Q_OBJECT
public:
    // The shared instance, created (visible, timer running, isDelayedStartPending false) when none
    // exists; a closed window is created anew on the next use.
    static FiscalYearProgressDialog* instance();
    // The shared instance when one exists, without creating it.
    static FiscalYearProgressDialog* existing();
    ~FiscalYearProgressDialog() override;

    // Shows the window, runs the renumbering on a worker and waits for it in a local event
    // loop; closes the window afterwards. On failure the error is shown (after the window
    // closed) and false is returned; nothing of the renumbering is kept. With a valid
    // newFiscalStart the new FiscalYearStartDate is stored in the same group of writes.
    static bool runRenumbering(const QDateTime& newFiscalStart = QDateTime());

    // When true, the next tick of delayedStartTimer runs the renumbering once, refreshes the main
    // window's account list and year pop-up, and closes the window.
    bool isDelayedStartPending = false;

    QLabel* messageLabel = nullptr;
    QTimer* delayedStartTimer = nullptr;
    ProgressWheel* progressWheel = nullptr;

    // Called after a delayed renumbering succeeded (the main window's reloadAccountList).
    // Installed by the main window; may be empty.
    static void setRefreshAfterDelayedRun(std::function<void()> refresh);

    // True while a renumbering runs (the caller's or the timer's).
    bool isRunning() const { return m_running; }

public slots:
    void onDelayedStartTimeout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit FiscalYearProgressDialog(QWidget* parent = nullptr);
    // Runs the work on a worker, waiting in a local event loop; true on success.
    bool runOnWorker(const QDateTime& newFiscalStart = QDateTime());
    // Closes the window for good (the shared instance is made anew on the next use).
    void finish();

    bool m_running = false;
    int m_lastCode = 0;
    QString m_lastMessage;
    bool m_allowClose = false;
};
