#pragma once
#include <QComboBox>
#include <functional>

// A pop-up menu that translates the text of every row when it opens. Translating rewrites
// the rows' texts in place (their tags stay) and keeps the selected row; it raises no
// Change.
class LocalizedPopupMenu : public QComboBox {
    Q_OBJECT
public:
    explicit LocalizedPopupMenu(QWidget* parent = nullptr);

    // Raised once when the pop-up opens, after the rows are translated and the selection
    // is back.
    std::function<void()> Open;
    // Raised whenever the selected row changes, by the user or by code, except while the
    // rows are being translated.
    std::function<void()> Change;
    // Raised when a row is chosen: one picked from the opened list or set by code, at once;
    // one that the arrow keys, typed letters or the wheel walked to on the closed pop-up only
    // once the walk ends (Return or Enter, the focus leaving for another control, or
    // chooseWalkedRow), and only when it differs from the row the walk began on. Change is
    // raised at every step of a walk.
    std::function<void()> Chosen;
    // Ends a walk still open (its window closing): raises Chosen when it moved the selection.
    void chooseWalkedRow();
    bool isWalking() const { return m_walking; }

    // Translates the rows and raises Open. Runs once, when the pop-up is first polished (as
    // its window is shown); later calls do nothing.
    void onOpen();
    bool hasOpened() const { return m_opened; }
    // The handler of the selection change.
    void onChange();

    // The selected row (-1: none), as the windows read and set it.
    int listIndex() const { return currentIndex(); }
    void setListIndex(int row) { setCurrentIndex(row); }
    int listCount() const { return count(); }
    void addRow(const QString& text, const QVariant& tag = QVariant()) { addItem(text, tag); }
    QString List(int row) const { return itemText(row); }
    QVariant rowTag(int row) const { return itemData(row); }
    void setRowTag(int row, const QVariant& tag) { setItemData(row, tag); }
    void removeAllRows() { clear(); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    virtual void raiseOpen();
    // Raises Change; a subclass that handles the event overrides this.
    virtual void raiseChange();

    // True only while the rows are being translated.
    bool localizing = false;

private:
    // Hands the event to the pop-up's own handling as a step of a walk over the rows.
    template <class Handle>
    void walk(Handle handle);

    bool m_opened = false;
    bool m_stepping = false; // a key or the wheel is being handled on the closed pop-up
    bool m_walking = false;  // a walk has moved the selection and not ended
    int m_walkedFrom = -1;   // the row it began on
};
