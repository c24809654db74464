#pragma once
#include <QAction>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// A contextual menu of text rows that a window owns and pops up at the pointer, or at the
// place given (under the button that opened it, at a row chosen by the keys). The window
// fills the rows just before it calls Open and learns the choice through Action, which
// carries the chosen row's text and tag.
class ContextMenu : public QObject {
    Q_OBJECT
public:
    explicit ContextMenu(QObject* parent = nullptr);
    ~ContextMenu() override;

    // The rows in the order they were added; the object owns them.
    QList<QAction*> menuRows;

    // Shows the rows at the pointer (nothing when there are none) and raises Action with
    // the chosen row; dismissing the menu raises nothing. The rows stay for a later Open.
    void Open();
    // The same, with the menu's top left corner at the global position.
    void Open(const QPoint& globalPos);
    // The same, opening on `currentRow` (an index into menuRows), marked: the arrow keys move
    // on from it, and Return alone keeps it. `at` places the menu's corner (global
    // coordinates) instead of the pointer, for a menu opened by a key.
    void Open(int currentRow, std::optional<QPoint> at = std::nullopt);
    // Where a menu that a button opens pops up: under the button, at its left edge, whether
    // the mouse or the keys pressed it. The pointer's place when there is no button.
    static QPoint placeBelow(const QWidget* button);
    void addRow(const QString& text, const QString& tag);
    void removeAllRows();
    // A separator line; it can never be chosen.
    void AddSeparator();

    // ---- events raised to the owning window ------------------------------------------------
    // Raised first thing in Open, before the rows are looked at; the argument is always 0.
    std::function<void(int)> OpenEvent;
    // The chosen row's text and its tag (empty when the row has none).
    std::function<void(const QString& text, const QString& tag)> Action;
};
