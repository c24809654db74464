#pragma once
#include "platform/CommandHandler.h"

#include <QComboBox>

class LBTransactionViewer;

// The register's in-place combo editor (payee and account cells): an editable text with the
// list of people or accounts. Typing completes to the list by findrowfromname, and every
// change goes to the register's cell with the matched record's ID (-1: none).
class TRNSComboEditor : public QComboBox, public CommandHandler {
    Q_OBJECT
public:
    explicit TRNSComboEditor(QWidget* parent = nullptr);

    LBTransactionViewer* mylisttrns = nullptr;
    bool loadingme = false;
    qint64 itemtype = 0; // 0 accounts, 1 people
    bool Editable = true;
    qint64 lastClickTicks = 0;

    bool Event_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Event_TextChanged(const QString& text);
    bool _EditDuplicate_Action();
    // The list row the typed text stands for: an exact name (letter case ignored) wins, else
    // the first row that begins with the text. False when none does or the text is empty.
    bool findrowfromname(qint64& tag, QString& name) const;
    static int findRow(const QStringList& names, const QString& typed);
    void DoConfirmInput();
    void TellDeleteTransaction();
    void DoubleClick();

    bool handleMenuCommand(const QString& itemName) override;
    void enableMenuItems() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool mouseDown();
    bool m_completing = false;
    QString m_lastTyped;
};
