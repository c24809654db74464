#pragma once
#include "register/RegisterRows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The rows of a register: ten columns, each cell with a text, a tag and (column 6) a check
// mark. The register view shows it; everything the register reads or writes of its rows goes
// through the accessors below, so the rows can be examined without a view.
//
// Rows of a load arrive compact (IDs and figures, no texts): a row's cells are made the first
// time it is painted or asked for, and kept with it from then on. The running balances live
// beside the rows as figures (their texts are made when asked for), so they are written
// without making any cells or texts.
class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Tag of a cell (data role).
    static constexpr int TagRole = Qt::UserRole + 1;

private:
    // 48 bytes: a large register holds one per row. The compact row also keeps the entry's
    // index into m_lookups, its balance marks (lookups, hasBalance, balanceBold) and whether
    // its cells are made (hasCells): made on first use from `compact`, or given whole (addRow,
    // replaceRow), they are kept in m_cells by row. Once made, they hold the balance text;
    // before, `balance` does, when compact.hasBalance.
    struct Entry {
        CompactRow compact;
        double balance = 0;
    };
    static_assert(sizeof(Entry) <= 48, "a large register holds one entry per row");
    using CellsByRow = std::unordered_map<int, std::unique_ptr<RegisterRow>>;
    static constexpr size_t MaxLookups = size_t(CompactRow::MaxLookups) + 1;

public:
    explicit RegisterModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ---- list-box style accessors (rows and columns from 0) --------------------------------
    int listCount() const { return int(m_rows.size()); }
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant& tag);
    bool cellCheck(int row, int column) const;
    void setCellCheck(int row, int column, bool checked);
    bool cellBold(int row, int column) const;
    void setCellBold(int row, int column, bool bold);
    const RegisterRow& rowCells(int row) const;
    // Replaces the cells of a row (balance text and bold kept).
    void replaceRow(int row, const RegisterRow& cells);

    // Appends rows at the end; returns the index of the first.
    int appendRows(std::vector<RegisterRow>&& rows);
    // Appends compact rows of a load, whose names and texts `lookups` holds; returns the
    // index of the first.
    int appendCompactRows(std::vector<CompactRow>&& rows, const std::shared_ptr<const RowLookups>& lookups);
    // What the running balances need of a row, read without making its cells.
    qint64 transactionIDAt(int row) const;
    QDateTime rowDate(int row) const; // the stored date (tag of column 2)
    qint64 rowSortKey(int row) const; // its sort key (RegisterRows::sortKeyOf), -1 for none
    double rowBalanceChange(int row, bool useCurrencies, qint64 viewedType) const;
    int addRow(const RegisterRow& row);
    // Puts a row at `at` (0 to listCount()).
    void insertRow(int at, const RegisterRow& row);
    // The compact rows of a load gathered aside, already in the form the list keeps them, so
    // they go in without a second copy of every row.
    class StagedRows {
    public:
        void reserve(size_t rows) { if (rows > m_rows.capacity()) m_rows.reserve(rows); }
        void add(CompactRow&& row);
        // Puts the rows in display order where they stand: by date, then ID (the newest first
        // unless `oldestFirst`).
        void sortForDisplay(bool oldestFirst);
        const CompactRow& row(size_t i) const { return m_rows[i].compact; }
        // Writes the running balances into the rows, which stand in display order (the newest
        // first when `newestFirst`), as the balance worker sums them: from the oldest row on,
        // each row that counts in the balance (RegisterRows::countsInBalance against `startKey`)
        // adds its change to `opening`, and the newest of them is bold. `longest` receives the
        // longest balance text. False when `stop` ended it early.
        // `extras` is the table of the rows' load.
        bool sumBalances(double opening, bool newestFirst, qint64 startKey, const RowExtras* extras, bool useCurrencies,
                         qint64 viewedType, const std::function<bool()>& stop, QString& longest);
        size_t size() const { return m_rows.size(); }

    private:
        friend class RegisterModel;
        std::vector<Entry> m_rows;
    };
    // Replaces every row at once with the staged rows of a new load (one reset of the view):
    // an account loaded again in place.
    void replaceWithStagedRows(StagedRows&& rows, const std::shared_ptr<const RowLookups>& lookups);
    // Makes room for `rows` rows in all (a load that knows its size).
    void reserve(size_t rows)
    {
        if (rows > m_rows.capacity())
            m_rows.reserve(rows);
    }
    void deleteRow(int row);
    void removeAllRows();
    // Index of the first row whose transaction ID (tag of column 0) is `id`, or -1.
    int rowOfTransaction(qint64 id) const;

    // The texts among which the widest figure of amount column 5 or 7 is: those of its largest
    // and its smallest figure, and the longest texts of rows made into cells (a figure edited
    // there among them). Read without making any cells.
    QStringList amountTexts(int column) const;

    // Writes balances (and the bold mark) of many rows and announces them as one change.
    void setBalances(const std::vector<std::pair<int, double>>& balances, int boldRow);

    QString heading(int column) const;
    void setHeading(int column, const QString& text);

private:
    QString balanceText(int row) const;
    // The table of facts a row keeps aside (of its load), or null.
    const RowExtras* extrasOf(int row) const;
    // The made cells of a row, or null.
    RegisterRow* madeCells(int row) const;
    // Keeps `cells` as the row's cells.
    RegisterRow& keepCells(int row, std::unique_ptr<RegisterRow> cells) const;
    // Moves the made cells of rows from `from` on by `by` rows (a row put in or taken out).
    void shiftCells(int from, int by);
    bool valid(int row, int column) const;
    // Lets rows go that no view shows any more (a large set is freed on a worker).
    static void discard(std::vector<Entry>&& rows, std::vector<std::shared_ptr<const RowLookups>>&& lookups,
                        CellsByRow&& cells);
    // The cells of a row, made now when the row is still compact.
    RegisterRow& cells(int row) const;
    std::vector<Entry> m_rows;
    mutable CellsByRow m_cells;
    std::vector<std::shared_ptr<const RowLookups>> m_lookups;
    mutable RegisterRows::TextCache m_texts;
    QStringList m_headings;
};
