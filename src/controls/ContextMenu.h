#pragma once
#include <QAction>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

// A contextual menu of text rows that a window owns and pops up at the pointer. The window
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
    // With `currentRow` (an index into menuRows) the menu opens on that row, marked: the
    // arrow keys move on from it, and Return alone keeps it. `at` places the menu's corner
    // (global coordinates) instead of the pointer, for a menu opened by a key.
    void Open(int currentRow = -1, std::optional<QPoint> at = std::nullopt);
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
