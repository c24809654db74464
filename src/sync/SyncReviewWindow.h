#pragma once
#include "controls/LocalizedWindow.h"
#include "platform/BackgroundJob.h"
#include "sync/SyncImport.h"
#include "sync/SyncReview.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>

class AlternatingListBox;
class LocalizedCheckBox;
class ContextMenu;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;

// Review rows made into list items on the worker, ready to be listed as they are.
struct SyncListedRows {
    QList<QTreeWidgetItem*> items; // owned until the list takes them
    qint64 paneMode = -1;          // the check-box mode of the last row that sets one (-1: none)

    SyncListedRows() = default;
    SyncListedRows(SyncListedRows&& other) noexcept;
    SyncListedRows& operator=(SyncListedRows&& other) noexcept;
    SyncListedRows(const SyncListedRows&) = delete;
    SyncListedRows& operator=(const SyncListedRows&) = delete;
    ~SyncListedRows();
};

// The review window of what Brackenwell sent: debt/credit types (page 0), clients, contacts
// and employees (page 1), debts and payments (page 2). The syncer sets the hand-over
// properties, calls parsePayload and shows it; OK writes the checked rows of the page shown.
class SyncReviewWindow : public LocalizedWindow {
    Q_OBJECT
public:
    // The open review window, or a new one.
    static SyncReviewWindow* instance();
    static SyncReviewWindow* existing();

    explicit SyncReviewWindow(QWidget* parent = nullptr);
    ~SyncReviewWindow() override;

    // ---- hand-over properties ------------------------------------------------------------
    QString payload;
    qint64 dataType = 0;
    qint64 peopleCheckBoxMode = 0;
    bool isForCompanySetup = false;
    qint64 importMode = -1;
    // When the transfer request under review was sent (stored as the last import time).
    QDateTime requestTime;

    // ---- controls ----------------------------------------------------------------------------
    QStackedWidget* pages = nullptr;
    AlternatingListBox* typeList = nullptr;
    QLabel* typeHintLabel = nullptr;
    LocalizedCheckBox* allTypesCheckBox = nullptr;
    AlternatingListBox* peopleList = nullptr;
    LocalizedCheckBox* allClientsCheckBox = nullptr;
    LocalizedCheckBox* allContactsCheckBox = nullptr;
    QLabel* peopleHintLabel = nullptr;
    AlternatingListBox* transferList = nullptr;
    QLabel* bankLabel = nullptr;
    LocalizedCheckBox* allTransfersCheckBox = nullptr;
    QLabel* transferHintLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    ContextMenu* importAsMenu = nullptr;

    // ---- operations ----------------------------------------------------------------------------
    void parsePayload();
    // Starts writing the ticked rows of the page shown, on a worker and on a copy of the rows,
    // and returns whether the write began (a refusal shows its message first). The window
    // stays as it is, disabled, until the write has ended; OK then closes it when the write
    // succeeded.
    bool startImport();
    // A write started by startImport has not ended yet.
    bool isWriting() const { return m_writing; }
    void setPeopleCheckBoxMode(qint64 mode);
    // parsePayload's rows are still arriving (OK waits until they are all listed).
    bool isParsing() const { return m_parsing; }

    // ---- handlers ------------------------------------------------------------------------------
    void onCellChanged(AlternatingListBox* list, int row, int column);
    void setAllChecked(AlternatingListBox* list, bool on, const QStringList& prefixes);
    bool onPeopleCellClicked(qint64 row, qint64 column);
    void onImportAsChosen(const QString& text, const QString& tag);
    void onOkClicked();
    void onCancelClicked();

    // The column holding a list's row mark (3 types and people, 5 debts and payments).
    int markColumn(const AlternatingListBox* list) const;
    // A row's mark (-1: must not be imported).
    qint64 mark(const AlternatingListBox* list, int row) const;

signals:
    // The write started by startImport has ended (ok: it was stored).
    void importFinished(bool ok);

protected:
    void Open() override;
    void closeEvent(QCloseEvent* event) override;
    bool keyDown(const QString& key) override;

private:
    AlternatingListBox* makeList(QWidget* page, const char* name, const QStringList& headings,
                               const QList<int>& widths);
    void paintRow(AlternatingListBox* list, QTreeWidgetItem* item);
    void addRows(SyncListedRows& rows);
    void parsingFinished();
    // Paints the lists held back while rows arrive.
    void releaseListPaint();
    // Runs a write of the reviewed rows; `done` (UI thread) answers whether it was stored.
    void runWrite(std::function<void()> work, std::function<bool()> done);
    // Writes reviewed types or people: `write` stores them on the worker and lists what it
    // passed over; then `refresh`, and `passedOver`'s message when something was.
    void writeList(std::function<SyncImport::Outcome(QStringList*)> write, std::function<void()> refresh,
                   std::function<QString(const QStringList&)> passedOver);
    bool m_filling = false;
    bool m_writing = false;
    bool m_closeWhenWritten = false;
    bool m_parsing = false;
    AlternatingListBox* m_target = nullptr;
    BackgroundJob<SyncListedRows>* m_job = nullptr;
    // While rows arrive below the first screenful, the list is painted every ListPaintMs.
    static constexpr int ListPaintRows = 100;
    static constexpr int ListPaintMs = 150;
    QTimer m_paintHold;
};
