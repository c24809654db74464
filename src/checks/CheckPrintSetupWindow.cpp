#include "checks/CheckPrintSetupWindow.h"

#include "checks/CheckEditorView.h"
#include "checks/CheckView.h"
#include "checks/CheckPageSetup.h"
#include "controls/LocalizedBevelButton.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedStaticText.h"
#include "model/Localization.h"
#include "platform/AnchorLayout.h"
#include "platform/Db.h"
#include "platform/Prompter.h"
#include "app/App.h"
#include "checks/CheckText.h"

#include <QFrame>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedWidget>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
} // namespace

QPointer<CheckPrintSetupWindow>& CheckPrintSetupWindow::shared()
{
    static QPointer<CheckPrintSetupWindow> window;
    return window;
}

CheckPrintSetupWindow* CheckPrintSetupWindow::instance(QWidget* parent)
{
    if (!shared())
        shared() = new CheckPrintSetupWindow(parent);
    return shared();
}

CheckPrintSetupWindow* CheckPrintSetupWindow::existing() { return shared(); }

QStringList CheckPrintSetupWindow::variableLabels()
{
    return {QStringLiteral("Payee"),         QStringLiteral("Amount"), QStringLiteral("Amount Text"),
            QStringLiteral("My Address"),    QStringLiteral("Payee Address"), QStringLiteral("Date"),
            QStringLiteral("Memo"),          QStringLiteral("Check Number")};
}

CheckPrintSetupWindow::CheckPrintSetupWindow(QWidget* parent) : LocalizedWindow(parent, Sheet)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Check Print Setup"));
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                   ~Qt::WindowMaximizeButtonHint);
    setFixedSize(802, 704);
    auto* layout = new AnchorLayout(this, QSize(802, 704));

    PagePanel1 = new QStackedWidget(this);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    auto* editorPage = new QWidget(PagePanel1);
    auto* previewPage = new QWidget(PagePanel1);
    PagePanel1->addWidget(editorPage);
    PagePanel1->addWidget(previewPage);
    PagePanel1->setCurrentIndex(0);
    layout->place(PagePanel1, 1, 0, 802, 658, QStringLiteral("LTRB"));

    PushButton1 = new LocalizedPushButton(QStringLiteral("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setDefault(true);
    layout->place(PushButton1, 702, 664, 80, 20, QStringLiteral("RB"));
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    PushButton2 = new LocalizedPushButton(QStringLiteral("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    layout->place(PushButton2, 610, 664, 80, 20, QStringLiteral("RB"));
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    // editor page
    Canvas2 = new CheckEditorView(editorPage);
    Canvas2->setObjectName(QStringLiteral("Canvas2"));
    layout->place(Canvas2, 2, 1, 785, 583, QStringLiteral("LTRB"));

    auto makeBar = [&](Qt::Orientation o, const char* name) {
        auto* bar = new QScrollBar(o, editorPage);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setRange(0, 0);
        bar->setValue(0);
        bar->setSingleStep(1);
        bar->setPageStep(20);
        bar->setTracking(true);
        bar->setFocusPolicy(Qt::NoFocus);
        return bar;
    };
    ScrollBar1 = makeBar(Qt::Vertical, "ScrollBar1");
    layout->place(ScrollBar1, 787, 0, 16, 585, QStringLiteral("TRB"));
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1_ValueChanged(); });
    ScrollBar2 = makeBar(Qt::Horizontal, "ScrollBar2");
    layout->place(ScrollBar2, 1, 585, 786, 16, QStringLiteral("LRB"));
    connect(ScrollBar2, &QScrollBar::valueChanged, this, [this] { ScrollBar2_ValueChanged(); });

    BevelButton1 = new LocalizedBevelButton(QStringLiteral("Add Variables"), editorPage);
    BevelButton1->setObjectName(QStringLiteral("BevelButton1"));
    BevelButton1->setFocusPolicy(Qt::NoFocus);
    BevelButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BevelButton1->setPopupMode(QToolButton::InstantPopup);
    layout->place(BevelButton1, 12, 614, 125, 22, QStringLiteral("LB"));

    BevelButton3 = new LocalizedBevelButton(QStringLiteral("Remove"), editorPage);
    BevelButton3->setObjectName(QStringLiteral("BevelButton3"));
    BevelButton3->setFocusPolicy(Qt::NoFocus);
    layout->place(BevelButton3, 149, 614, 107, 22, QStringLiteral("LB"));
    connect(BevelButton3, &QToolButton::clicked, this, [this] { BevelButton3_Action(); });

    StaticText1 = new LocalizedStaticText(QStringLiteral("Click the Variable you'd like to remove in the layout above."),
                                          editorPage);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    QFont small = StaticText1->font();
    small.setPointSize(10);
    StaticText1->setFont(small);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StaticText1->hide();
    layout->place(StaticText1, 291, 615, 376, 20, QStringLiteral("LB"));

    BevelButton2 = new LocalizedBevelButton(QStringLiteral("Page Setup"), editorPage);
    BevelButton2->setObjectName(QStringLiteral("BevelButton2"));
    BevelButton2->setFocusPolicy(Qt::NoFocus);
    layout->place(BevelButton2, 680, 614, 107, 22, QStringLiteral("RB"));
    connect(BevelButton2, &QToolButton::clicked, this, [this] { BevelButton2_Action(); });

    Separator1 = new QFrame(editorPage);
    Separator1->setObjectName(QStringLiteral("Separator1"));
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    layout->place(Separator1, 7, 645, 788, 4, QStringLiteral("LRB"));

    // preview page
    Canvas1 = new CheckView(previewPage);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    layout->place(Canvas1, 21, 20, CheckView::FrameWidth, CheckView::FrameHeight, QStringLiteral("LT"));

    Canvas2_Open();
    BevelButton1_Open();
}

void CheckPrintSetupWindow::Canvas2_Open()
{
    Canvas2->myscrolly = ScrollBar1;
    Canvas2->myscrollx = ScrollBar2;
}

void CheckPrintSetupWindow::BevelButton1_Open()
{
    auto* menu = new QMenu(BevelButton1);
    const QStringList labels = variableLabels();
    for (int i = 0; i < labels.size(); ++i) {
        QAction* a = menu->addAction(Localization::localText(labels.at(i)));
        connect(a, &QAction::triggered, this, [this, i] { BevelButton1_Action(i); });
    }
    BevelButton1->setMenu(menu);
}

void CheckPrintSetupWindow::LoadInType()
{
    if (MyTypeFor != 0) {
        PagePanel1->setCurrentIndex(0);
        Canvas2->resetLayout();
        Canvas2->CheckFormatTypeInteger = MyTypeFor;
        Canvas2->LoadTransactionAsCheck(nullptr, false, nullptr, false);
        return;
    }
    PagePanel1->setCurrentIndex(1);
    setFixedSize(590, 320);
    Canvas1->LoadTransactionAsCheck(nullptr, false, nullptr);
}

void CheckPrintSetupWindow::BevelButton1_Action(int menuValue)
{
    const QStringList labels = variableLabels();
    if (menuValue < 0 || menuValue >= labels.size())
        return;
    Canvas2->NewVariable(Localization::localText(labels.at(menuValue)), true);
}

bool CheckPrintSetupWindow::BevelButton2_Action()
{
    qint64 rowID = -1;
    QString stored;
    try {
        SQLite::Statement q(Db::conn(), "SELECT ID, PageSetupString FROM CheckPrintFormats WHERE ActualType = ? LIMIT 1");
        q.bind(1, static_cast<int64_t>(MyTypeFor));
        if (q.executeStep()) {
            rowID = q.getColumn(0).getInt64();
            stored = QString::fromUtf8(Db::readBytes(q.getColumn(1)));
        }
    } catch (const SQLite::Exception& e) {
        CheckText::reportFailure(e);
        return false;
    }
    if (rowID < 0) {
        prompter().msgBox(L("This check layout is not in the company file, so its page setup cannot be changed."),
                          QString(), this);
        return false;
    }
    QPrinter printer;
    printer.setPageLayout(CheckPageSetup::layoutOrDefault(stored));
    if (!prompter().pageSetupDialog(printer, nullptr))
        return false;
    const QString text = CheckPageSetup::toText(printer.pageLayout());
    bool missing = false;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement update(Db::conn(), "UPDATE CheckPrintFormats SET PageSetupString = ? WHERE ID = ?");
        Db::bindText(update, 1, text);
        update.bind(2, static_cast<int64_t>(rowID));
        missing = update.exec() == 0;
    });
    if (!ok)
        return false;
    if (missing) {
        prompter().msgBox(L("This check layout is not in the company file, so its page setup cannot be changed."),
                          QString(), this);
        return false;
    }
    Canvas2->CreateMyDrawPict(nullptr, nullptr);
    return true;
}

void CheckPrintSetupWindow::BevelButton3_Action()
{
    StaticText1->show();
    Canvas2->PartToHide = StaticText1;
    Canvas2->Removenextclick = true;
}

void CheckPrintSetupWindow::ScrollBar1_ValueChanged() { Canvas2->scrollto(ScrollBar1->value() - ScrollBar1->minimum(), -1); }

void CheckPrintSetupWindow::ScrollBar2_ValueChanged() { Canvas2->scrollto(-1, ScrollBar2->value() - ScrollBar2->minimum()); }

void CheckPrintSetupWindow::PushButton1_Action()
{
    if (PagePanel1->currentIndex() == 0 && !Canvas2->SaveFormat())
        return; // reported; the layout stays as arranged
    close();
}

void CheckPrintSetupWindow::PushButton2_Action() { close(); }
