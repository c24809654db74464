#pragma once
#include "platform/WorkerThread.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <atomic>
#include <functional>

class TotalsBarView;
class RegisterView;
class QPainter;

// Computes the figures of one account for the slots of one totals bar, away from the
// user-interface thread. The bar fills slotKinds, totalsAccountID and visibleSlotCount before
// it runs the worker; the worker writes slotFigures and the base then sets hasFinished
// (release), and the bar's timer reads the figures only after seeing the flag (acquire).
// Every totals worker, abandoned ones included, is listed so a closing bar can wait for all.
class TotalsBarJob : public WorkerThread {
    Q_OBJECT
public:
    static constexpr int kSlots = 101;

    explicit TotalsBarJob(QObject* parent = nullptr);
    ~TotalsBarJob() override;

    // Waits until no totals worker runs any more, abandoned ones included (they were asked to
    // stop after their current figure). True when none is left running.
    static bool waitForAll(int msecs = -1);

    QVector<qint64> slotKinds;       // 101 entries
    std::atomic<bool>& runningnow = m_busy;
    qint64 totalsAccountID = 0;
    QStringList slotFigures;     // 101 entries
    std::atomic<bool>& hasFinished = m_finished;
    qint64 visibleSlotCount = 0;
    // The account's rows left out of the figures because their date does not read.
    qint64 leftOutCount = 0;
    // Another program's lock refused a read of this run: its figures are not the file's.
    std::atomic<bool> refusedByLock{false};

protected:
    void work() override;
};

// Moves the figures of a finished worker into its bar every 500 ms. Stops for good at a tick
// that finds the main window not open (a new company file is being set up).
class TotalsBarTimer : public QTimer {
    Q_OBJECT
public:
    explicit TotalsBarTimer(QObject* parent = nullptr);
    QPointer<TotalsBarView> totalsView;
    QPointer<TotalsBarJob> job;

    void onTimeout();
};

// The strip under a register that shows period figures of its account: one 150-pixel slot
// per figure, as many as the width allows, each with a caption naming its kind and the
// figure under it. Clicking a slot chooses its kind from a pop-up; the choice is stored per
// account in Accounts.TotalsFields.
class TotalsBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = TotalsBarJob::kSlots; // slots 0..100
    static constexpr int kSlotWidth = 150;
    static constexpr int kKinds = 21;                         // kind codes 0..20

    explicit TotalsBarView(QWidget* parent = nullptr);
    ~TotalsBarView() override;

    // ---- properties ------------------------------------------------------------------------
    QVector<qint64> slotKinds;       // kind code of each slot (101 entries)
    qint64 totalsAccountID = 0;            // 0: no account
    QStringList slotFigures;     // figure text of each slot (101 entries)
    bool hasUpdated = false;
    qint64 totalsLoaded = 0;
    QStringList kindDescriptions;   // caption of each kind code
    QPointer<TotalsBarJob> totalsJob;
    QPointer<TotalsBarTimer> loadTimer;
    bool isLoading = false;
    QPointer<QWidget> progressWheel;
    // The account's rows that no figure (nor the register's balances above the bar) counts,
    // because their date does not read: the bar says how many at its right end.
    qint64 leftOutCount = 0;
    // The line the bar shows for them ("" for none).
    QString leftOutText() const;

    // Raised once when the bar opens (first shown), after the captions are filled, so the
    // host can attach its progress wheel.
    std::function<void()> Open;

    // ---- operations --------------------------------------------------------------------------
    void onOpen();
    void drawAll(QPainter& g);
    // Asks for new figures (see loadTotals in the source).
    void loadTotals(bool force);
    void drawFigures(QPainter& g);
    // Lets the user choose the kind of the slot under x; `globalPos` places the menu.
    void showKindMenuAt(qint64 x, const QPoint& globalPos);
    qint64 visibleSlots() const { return slotsVisibleForWidth(width()); }
    void clearFigures();
    // Stores the kinds of slots 0..20; false when the write failed (shown, nothing stored).
    bool saveKindsToAccount();
    void loadKindsFromAccount();
    void startLoadJob(qint64 slotCount);

    // Follows a register: a load start sets the account and reads its kinds, the running
    // balances being in recomputes, no account shown clears the bar.
    void attachToRegister(RegisterView* list);

    // ---- the rules behind the operations -------------------------------------------------------
    // The number of slots drawn at `width`: the count of i >= 0 with width >= 150 i + 80,
    // at most the 101 slots the bar holds.
    static qint64 slotsVisibleForWidth(qint64 width);
    // The stored text of the kinds of slots 0..20: each code with two decimals and a point
    // (whatever the locale), followed by ",".
    static QString totalsFieldsText(const QVector<qint64>& kinds);
    // Reads a stored text ("7.00,17.00," or "7,17,13,") into 101 kind codes; a field that is
    // empty or no number reads 0, decimals are cut toward zero, missing fields are 0.
    static QVector<qint64> parseTotalsFields(const QString& text);
    // The captions of the kind codes 0..20, through the interface-text lookup.
    static QStringList kindCaptions();
    // Where the line on rows left out goes in a bar `width` wide whose figure line and caption
    // line end at the given x (0: nothing drawn on it): the whole `note` or its short form,
    // right-aligned on the first line with room for it, after the texts of that line; else the
    // short form cut to the roomier line if that keeps the `count` whole; else no text.
    struct NotePlace {
        QString text;
        int x = 0;
        int baseline = 0;
    };
    static NotePlace placeNote(const QString& note, const QString& shortNote, const QString& count,
                               const QFontMetrics& metrics, int width, int figureLineEnd, int captionLineEnd);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A widened bar computes the figures of the slots that come into view.
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_opened = false;
};

// Sets the account window's totals-bar maker (AccountRegisterWindow::makeTotalsBar) to make
// a TotalsBarView that follows the window's register. Called once at start-up.
void registerTotalsBar();
