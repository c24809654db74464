#pragma once
#include "register/RegisterRows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

// The rows of a register: ten columns, each cell with a text, a tag and (column 6) a check
// mark. The register view shows it; everything the register reads or writes of its rows goes
// through the accessors below, so the rows can be examined without a view.
class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Tag of a cell (data role).
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit RegisterModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ---- list-box style accessors (rows and columns from 0) --------------------------------
    int ListCount() const { return int(m_rows.size()); }
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    QVariant CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const QVariant& tag);
    bool CellCheck(int row, int column) const;
    void SetCellCheck(int row, int column, bool checked);
    bool CellBold(int row, int column) const;
    void SetCellBold(int row, int column, bool bold);
    const RegisterRow& Row(int row) const { return m_rows[size_t(row)]; }
    // Replaces the cells of a row (balance text and bold kept).
    void ReplaceRow(int row, const RegisterRow& cells);

    // Appends rows at the end; returns the index of the first.
    int AppendRows(std::vector<RegisterRow>&& rows);
    int AddRow(const RegisterRow& row);
    // Makes room for `rows` rows in all (a load that knows its size).
    void Reserve(size_t rows)
    {
        if (rows > m_rows.capacity())
            m_rows.reserve(rows);
    }
    void RemoveRow(int row);
    void DeleteAllRows();
    // Index of the first row whose transaction ID (tag of column 0) is `id`, or -1.
    int FindRowByID(qint64 id) const;

    // Writes balance texts (and bold marks) of many rows and announces them as one change.
    void SetBalances(const std::vector<std::pair<int, QString>>& texts, int boldRow);

    QString Heading(int column) const;
    void SetHeading(int column, const QString& text);

private:
    bool valid(int row, int column) const;
    std::vector<RegisterRow> m_rows;
    QStringList m_headings;
};
