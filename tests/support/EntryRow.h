#pragma once
#include <QString>

class MainWindow;
class RegisterView;

// The register of a new company's bank account "Checking" (an income account "Sales Income"
// beside it, today 2026-06-15) in the main window; open() clicks its entry row's Date cell.
// The company and its windows go away with it.
struct EntryRow {
    qint64 checking = 0;
    MainWindow* main = nullptr;
    RegisterView* reg = nullptr;

    EntryRow();
    ~EntryRow();
    EntryRow(const EntryRow&) = delete;
    EntryRow& operator=(const EntryRow&) = delete;
    // Clicks the entry row's Date cell: the register holds the keys there.
    bool open();
    // Types a row into the open entry row, cell by cell, to the focused widget: a payment of 77
    // dated 6/10/2026. `dateTyped`: the start of the date typed already.
    void typeRow(const QString& number, const QString& payee, const QString& account,
                 const QString& dateTyped = QString());
    // The date typeRow types, as the program writes it.
    static QString typedDate();
    bool isEditingEntryRow() const;
};

// The rows of 77 stored.
qint64 storedRows();
