#pragma once
// The report canvas of the reports window: holds the options of the report to draw, draws it
// on a worker into a picture as wide as the canvas and 10,000 pixels high, shows that picture
// shifted by the scroll position, and prints the report.
#include "platform/WorkerThread.h"
#include "reports/ReportEngine.h"

#include <QDialog>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>

class QLabel;
class QPrinter;
class QScrollBar;

// The worker of one drawing: reads the report, then draws it into a picture (screen) or onto
// a printer (paper).
class ReportJob : public WorkerThread {
    Q_OBJECT
public:
    ReportJob(const Reports::Options& options, quint64 generation, QObject* parent = nullptr);
    // Stops the run and waits for it before this part of the object goes (the run uses it).
    ~ReportJob() override
    {
        release();
        recyclePicture(std::move(m_picture));
    }

    // Screen: the picture's width. Paper: the printer drawn on (owned by the caller, who keeps
    // it until the run has finished).
    int pictureWidth = 1;
    QPrinter* printer = nullptr;

    quint64 generation() const { return Generation; }

    // The results, read once finished.
    QImage takePicture();
    Reports::DrawResult result() const;
    QString error() const; // a read that failed
    // Another program's lock refused the read: nothing was drawn.
    bool wasRefusedByLock() const;
    int pagesPrinted() const { return m_pages; }
    // The pages begun so far, read while the run prints.
    int pagesSoFar() const { return m_pagesSoFar.load(); }
    // True when the print was stopped before its end: nothing of it was kept.
    bool printCancelled() const;

    static constexpr int PictureHeight = 10000;
    // Keeps a picture no longer shown for the next drawing of its width: that drawing then
    // writes into pages already in memory instead of 14 MB of fresh ones. One is kept.
    static void recyclePicture(QImage&& picture);

protected:
    void work() override;

private:
    void drawOnPrinter(const Reports::Data& data);
    Reports::StopTest stopTest() const
    {
        return [this] { return stopRequested(); };
    }

    const Reports::Options m_options;
    mutable QMutex m_mutex;
    QImage m_picture;
    Reports::DrawResult m_result;
    QString m_error;
    bool m_refusedByLock = false;
    int m_pages = 0;
    std::atomic<int> m_pagesSoFar{0};
    bool m_printCancelled = false;
};

class ReportView : public QWidget {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);
    ~ReportView() override;

    // ---- report options, written by the reports window ----
    QDateTime startDate;
    QDateTime stopDate;
    qint64 reportType = 0;
    qint64 accountID = -1;
    bool drawEachItem = false;
    qint64 fontAdjustment = 0;
    QString displayedCurrency;
    QVector<qint64> excludedAccounts;

    // ---- the window's parts, set when the canvas opens ----
    QPointer<QWidget> reportWindow; // its progressWheel and loadingLabel show a drawing in progress
    QPointer<QScrollBar> verticalBar;
    QPointer<QScrollBar> horizontalBar;

    // ---- drawing state ----
    qint64 scrollX = 0;
    qint64 scrollY = 0;
    qint64 reportHeight = 0;
    qint64 reportWidth = 0;
    qint64 columnCount = 0;
    QImage reportPicture;

    // The options as the engine takes them.
    Reports::Options options() const;

    // Starts a drawing of the current options (stopping one under way); the picture arrives
    // through the poll timer (onPollTimeout).
    void redraw();
    void stopLoading();
    bool isDrawing() const { return m_worker != nullptr; }
    // How many pictures have been delivered (for tests and benchmarks).
    int deliveries() const { return m_deliveries; }

    // Asks for a printer (the shared page setup) and prints the report on a worker. A read
    // that fails abandons the print with a message.
    void printReport();
    bool isPrinting() const { return m_printer != nullptr; }
    int lastPrintPages() const { return m_lastPrintPages; }
    // Stops the print under way and waits for it: a print to a file leaves no file of it (a
    // file that was there before stays as it was), a printer's job is aborted.
    void cancelPrint();
    // The small window that shows the print's progress with its Cancel button (null when no
    // print runs).
    QDialog* printProgress() const { return m_printProgress; }

    void updateScrollBars();
    void scrollTo(qint64 x, qint64 y);

    // The polling timer's action: delivers a finished drawing.
    void onPollTimeout();
    QTimer* pollTimer() const { return m_timer; }

signals:
    void delivered();
    void printFinished(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showLoading(bool visible);
    void onPrintTimeout();
    void showPrintProgress();
    // Takes the finished print worker: the message of a failure, the signal.
    void endPrint();
    void retire(ReportJob* worker);

    ReportJob* m_worker = nullptr;
    ReportJob* m_printer = nullptr;
    quint64 m_generation = 0;
    QTimer* m_timer = nullptr;
    QTimer* m_printTimer = nullptr;
    int m_deliveries = 0;
    int m_lastPrintPages = 0;
    QPointer<QDialog> m_printProgress;
    QLabel* m_printProgressText = nullptr;
};
