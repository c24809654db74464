#include "company/CompanySettingsWindow.h"
#include "company/CompanySettingsParts.h"

#include "app/App.h"
#include "controls/LocalizedText.h"
#include "controls/ContextMenu.h"
#include "controls/SelectAllEditField.h"
#include "controls/AlternatingListBox.h"
#include "model/CompanySettings.h"
#include "model/Globals.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QHeaderView>
#include <QLabel>
#include <QToolButton>

using namespace CompanySettingsParts;

// ---- checks page ------------------------------------------------------------------------------

void CompanySettingsWindow::createChecksPage()
{
    label(3, "StaticText7", QStringLiteral("Checks"), 209, 23, 629, 20, 14, Bold | Centre);
    label(3, "StaticText50", QStringLiteral("Currency Text:"), 192, 76, 106, 20, 12, Right | Localized);
    EDcurstring = field(3, "EDcurstring", 303, 76, 178, 22);
    EDcurstring->setText(QStringLiteral("Dollars"));
    label(3, "StaticText501", QStringLiteral("Currency Symbol:"), 522, 76, 113, 20, 12, Right | Localized);
    EDcursymb = field(3, "EDcursymb", 639, 76, 79, 22);
    EDcursymb->setText(QStringLiteral("$"));
    label(3, "StaticText48", QStringLiteral("Check Print Formats:"), 209, 117, 322, 20, 12);
    ListCheckPrintFormats = new AlternatingListBox(page(3));
    ListCheckPrintFormats->setObjectName(QStringLiteral("ListCheckPrintFormats"));
    ListCheckPrintFormats->SetColumnCount(1);
    ListCheckPrintFormats->setHeaderHidden(true);
    ListCheckPrintFormats->setSelectionMode(QAbstractItemView::SingleSelection);
    ListCheckPrintFormats->setRootIsDecorated(false);
    ListCheckPrintFormats->setItemDelegate(new FixedRowDelegate(ListCheckPrintFormats, 20));
    ListCheckPrintFormats->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListCheckPrintFormats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(ListCheckPrintFormats, 209, 139, 629, 115);
    BevelButton1 = new QToolButton(page(3));
    BevelButton1->setObjectName(QStringLiteral("BevelButton1"));
    BevelButton1->setText(QStringLiteral("Edit"));
    BevelButton1->setFocusPolicy(Qt::NoFocus);
    BevelButton1->setEnabled(false);
    place(BevelButton1, 778, 258, 60, 22);
    label(3, "StaticText49", QStringLiteral("Select the Check Print Format for each of your Bank Accounts:"), 209, 290,
          629, 20, 12);
    ListAccountCheckPF = new AlternatingListBox(page(3));
    ListAccountCheckPF->setObjectName(QStringLiteral("ListAccountCheckPF"));
    ListAccountCheckPF->SetHeadings({QStringLiteral("Account"), QStringLiteral("Check Print Format")});
    ListAccountCheckPF->setSelectionMode(QAbstractItemView::SingleSelection);
    ListAccountCheckPF->setRootIsDecorated(false);
    ListAccountCheckPF->setItemDelegate(new FixedRowDelegate(ListAccountCheckPF, 20));
    ListAccountCheckPF->header()->setStretchLastSection(false);
    ListAccountCheckPF->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListAccountCheckPF->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListAccountCheckPF->header()->resizeSection(1, 250);
    ListAccountCheckPF->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListAccountCheckPF->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(ListAccountCheckPF, 209, 312, 629, 175);
    connect(EDcurstring, &QLineEdit::textChanged, this, [this] { EDcurstring_TextChange(); });
    connect(EDcursymb, &QLineEdit::textChanged, this, [this] { EDcursymb_TextChange(); });
    setTabOrder(ListCheckPrintFormats, ListAccountCheckPF);
    connect(ListCheckPrintFormats, &QTreeWidget::itemSelectionChanged, this, [this] { ListCheckPrintFormats_Change(); });
    connect(ListCheckPrintFormats, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelectCheckFormat(); });
    connect(BevelButton1, &QToolButton::clicked, this, [this] { EditSelectCheckFormat(); });
    ListAccountCheckPF->CellClick = [this](qint64 row, qint64 column, qint64, qint64) {
        return ListAccountCheckPF_CellClick(int(row), int(column));
    };
    setTabOrder(ListAccountCheckPF, EDcurstring);
    setTabOrder(EDcurstring, EDcursymb);
}

void CompanySettingsWindow::LoadCheckTypes()
{
    App().addcurrentmethod(QStringLiteral("1810701"));
    ListCheckPrintFormats->DeleteAllRows();
    for (int n = 0; n <= 4; ++n) {
        const int row = ListCheckPrintFormats->AddRow(LocalizedText::lookup(Globals::GetCheckPrintFormatName(n)));
        ListCheckPrintFormats->SetCellTag(row, 0, n);
    }
    ListAccountCheckPF->DeleteAllRows();
    if (!Db::isOpen())
        return;
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name, ID, CheckPrintFormat FROM Accounts WHERE Type = '0' "
                                        "ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            const int row = ListAccountCheckPF->AddRow(
                {Db::readText(q.getColumn(0)),
                 LocalizedText::lookup(Globals::GetCheckPrintFormatName(Db::readText(q.getColumn(2)).toLongLong()))});
            ListAccountCheckPF->SetCellTag(row, 0, qlonglong(q.getColumn(1).getInt64()));
            ListAccountCheckPF->Row(row)->setTextAlignment(1, Qt::AlignCenter);
        }
    } catch (const SQLite::Exception&) {
        ListAccountCheckPF->DeleteAllRows(); // the list stays empty
    }
}

void CompanySettingsWindow::ListCheckPrintFormats_Change()
{
    BevelButton1->setEnabled(ListCheckPrintFormats->ListIndex() >= 0);
}

void CompanySettingsWindow::EditSelectCheckFormat()
{
    const int row = ListCheckPrintFormats->ListIndex();
    if (row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810702"));
    if (Globals::openers().editCheckFormat)
        Globals::openers().editCheckFormat(this, ListCheckPrintFormats->CellTag(row, 0).toInt());
}

bool CompanySettingsWindow::ListAccountCheckPF_CellClick(int row, int column)
{
    if (column != 1 || row < 0 || row >= ListAccountCheckPF->ListCount())
        return false;
    ListAccountCheckPF->SetListIndex(row);
    ContCheck->DeleteAllRows();
    for (int n = 0; n <= 4; ++n)
        ContCheck->AddRow(LocalizedText::lookup(Globals::GetCheckPrintFormatName(n)), QString());
    ContCheck->Open();
    return true;
}

void CompanySettingsWindow::ContCheck_Action(const QString& text)
{
    int format = -1;
    for (int n = 0; n <= 4 && format < 0; ++n)
        if (LocalizedText::lookup(Globals::GetCheckPrintFormatName(n)).compare(text, Qt::CaseInsensitive) == 0)
            format = n;
    const int row = ListAccountCheckPF->ListIndex();
    if (format < 0 || row < 0)
        return;
    App().addcurrentmethod(QStringLiteral("1810703"));
    const qint64 account = ListAccountCheckPF->CellTag(row, 0).toLongLong();
    int changed = 0;
    const bool ok = runGroup([&] {
        SQLite::Statement up(Db::conn(), "UPDATE Accounts SET CheckPrintFormat = ? WHERE ID = ?");
        up.bind(1, format);
        up.bind(2, static_cast<int64_t>(account));
        changed = up.exec();
    });
    if (!ok)
        return; // reported; the cell keeps the format on file
    if (changed == 0) {
        Prompter::instance().msgBox(L("This account no longer exists."), QString(), this);
        LoadCheckTypes();
        return;
    }
    ListAccountCheckPF->SetCell(row, 1, LocalizedText::lookup(Globals::GetCheckPrintFormatName(format)));
}

void CompanySettingsWindow::EDcurstring_TextChange() { storeText("CurrencyString", EDcurstring->text()); }
void CompanySettingsWindow::EDcursymb_TextChange() { storeText("CurrencySymbol", EDcursymb->text()); }
