#pragma once
// The two previews of the delimited import: a view over the one split table (no copy of its
// cells into widget items), optionally with the qualifier treatment of the labelling page and
// a heading row of column labels; alternating column shading and column highlighting.
#include "import/DelimitedText.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <memory>

class DelimitedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `table` (nullptr: nothing), its cells treated with `qualifierMode` (2: unchanged),
    // after the rows of `skipped` (the lines before the start row), which are greyed.
    void setTable(std::shared_ptr<const DelimitedTable> table, int qualifierMode,
                  std::shared_ptr<const DelimitedTable> skipped = nullptr);
    bool shows(const std::shared_ptr<const DelimitedTable>& table, int qualifierMode) const
    {
        return m_table == table && m_qualifierMode == qualifierMode;
    }
    // The headings the list shows over its columns (" " for a column beyond them).
    void setHeadings(const QStringList* headings) { m_headings = headings; }
    void headingsChanged();
    void setHighlightedColumn(int column, bool on);
    void setAlternateColumnColors(bool on) { m_alternate = on; }
    // The file's line (counted from 0) the table's first row comes from: the rows are numbered
    // by the file's lines, counted from 1, as the start row is typed.
    void setFirstLine(qint64 line);
    // The number shown beside `row`: its line in the file, counted from 1.
    qint64 lineNumber(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString cellText(int row, int column) const;
    // The row is a line before the start row: shown greyed, never imported.
    bool isSkippedRow(int row) const { return row >= 0 && row < skippedRows(); }

private:
    int skippedRows() const { return m_skipped ? m_skipped->rowCount() : 0; }
    std::shared_ptr<const DelimitedTable> m_table;
    std::shared_ptr<const DelimitedTable> m_skipped;
    int m_qualifierMode = 2;
    const QStringList* m_headings = nullptr;
    int m_highlighted = -1;
    bool m_alternate = false;
    qint64 m_firstLine = 0;
};

class DelimitedPreview : public QTableView {
    Q_OBJECT
public:
    explicit DelimitedPreview(QWidget* parent = nullptr);

    DelimitedTableModel* tableModel() const { return m_model; }
    // Shows `table` as DelimitedTableModel::setTable does. A list that showed far more rows
    // than it will gets a fresh row header: a header keeps room for every row it ever had.
    void setTable(std::shared_ptr<const DelimitedTable> table, int qualifierMode,
                  std::shared_ptr<const DelimitedTable> skipped = nullptr);

    // The switches of the window's lists.
    void setAlternateColumnColors(bool on);
    // While on, a click on a cell or heading chooses that column (columnSelected).
    bool highlightsColumns = false;
    qint64 highlightedColumn = 0;
    std::function<void(qint64 column)> columnSelected;
    // Space on a list that highlights columns: the label menu of the highlighted column.
    std::function<void(qint64 column)> columnMenuRequested;

    int listCount() const { return m_model->rowCount(); }
    int listColumnCount() const { return m_model->columnCount(); }
    QString cellText(int row, int column) const { return m_model->cellText(row, column); }
    bool isSkippedRow(int row) const { return m_model->isSkippedRow(row); }
    QString heading(int column) const;
    // Column widths: when the list is narrower than 80 pixels per column, every column is 80
    // pixels wide and the list scrolls sideways; otherwise `wideWidth` per column (0: the
    // columns share the width).
    void applyColumnWidths(int wideWidth);
    // Chooses a column as a click does.
    void selectColumn(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Tab, Shift+Tab and Ctrl+Tab leave the list; the arrows move in it, Left and Right
    // choosing the column when the list highlights columns.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void makeRowHeader();
    DelimitedTableModel* m_model;
};
