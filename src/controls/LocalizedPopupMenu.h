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
    virtual void raiseOpen();
    // Raises Change; a subclass that handles the event overrides this.
    virtual void raiseChange();

    // True only while the rows are being translated.
    bool localizing = false;

private:
    bool m_opened = false;
};
