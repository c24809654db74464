/*
 * Runs the window in which the user arranges the fields of a check layout, or sees a check preview
 * when formatNumber is 0. formatNumber has to be set before loadFormat, which loads the layout
 * into the editor and notes its arrangement. Buttons, menu and scroll bars pass their commands to
 * the editor, which holds the fields. Closing compares the present arrangement with the noted one
 * and asks before dropping changes, except after Cancel and after OK, which stores an edited
 * layout first. A new page setup is stored at once, apart from the fields.
 */
#include "checks/CheckPrintSetupWindow.h"
#include "controls/ScreenFitPane.h"
#include <QLayout>
#include <algorithm>
#include <cmath>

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
#include "checks/CheckLayoutText.h"
#include "controls/UnsavedQuestion.h"

#include <QCloseEvent>
#include <QFrame>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

namespace {
QString L(const char* text) { return Localization::localText(QString::fromUtf8(text)); }
} // namespace

QPointer<CheckPrintSetupWindow>& CheckPrintSetupWindow::shared()
{
    // The window deletes itself when closed (WA_DeleteOnClose). The QPointer then turns null by
    // itself, so the next instance() builds a new window instead of returning a dead one.
    static QPointer<CheckPrintSetupWindow> window;
    return window;
}

CheckPrintSetupWindow* CheckPrintSetupWindow::instance(QWidget* parent)
{
    // The parent counts only when the window is built; a call that finds one open leaves its
    // parent as it is.
    if (!shared())
        shared() = new CheckPrintSetupWindow(parent);
    return shared();
}

// Null while no window is open; unlike instance() it never builds one.
CheckPrintSetupWindow* CheckPrintSetupWindow::existing() { return shared(); }

QStringList CheckPrintSetupWindow::variableLabels()
{
    // The position in this list is the value a menu entry passes to onAddVariableChosen, so the
    // menu and the handler must both take their labels from here.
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
    // Where the screen is lower than the window (a large scale), the window is as high as the
    // screen leaves room for: the layout editor, which scrolls its check itself, gives up the
    // height, the buttons below it keep theirs.
    const int height = std::clamp(ScreenFitPane::room(this).height(), 420, 704);
    QWidget* body = ScreenFitPane::fixedContentArea(this, QSize(802, height));
    // The places below are given for the full design size of 802 by 704, even when the body is
    // made lower. With room for 600, the body is 600 high and the anchors share out the missing
    // 104. Below 420 the window does not shrink further.
    auto* layout = new AnchorLayout(body, QSize(802, 704));

    pages = new QStackedWidget(body);
    pages->setObjectName(QStringLiteral("pages"));
    auto* editorPage = new QWidget(pages);
    auto* previewPage = new QWidget(pages);
    pages->addWidget(editorPage);
    pages->addWidget(previewPage);
    pages->setCurrentIndex(0);
    layout->place(pages, 1, 0, 802, 658, QStringLiteral("LTRB"));

    okButton = new LocalizedPushButton(QStringLiteral("OK"), body);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    layout->place(okButton, 702, 664, 80, 20, QStringLiteral("RB"));
    connect(okButton, &QPushButton::clicked, this, [this] { onOkClicked(); });

    cancelButton = new LocalizedPushButton(QStringLiteral("Cancel"), body);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    layout->place(cancelButton, 610, 664, 80, 20, QStringLiteral("RB"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { onCancelClicked(); });

    // editor page
    layoutEditor = new CheckEditorView(editorPage);
    layoutEditor->setObjectName(QStringLiteral("layoutEditor"));
    layout->place(layoutEditor, 2, 1, 785, 583, QStringLiteral("LTRB"));

    auto makeBar = [&](Qt::Orientation o, const char* name) {
        auto* bar = new QScrollBar(o, editorPage);
        bar->setObjectName(QString::fromLatin1(name));
        // The range stays empty until the editor has a page to scroll.
        bar->setRange(0, 0);
        bar->setValue(0);
        bar->setSingleStep(1);
        bar->setPageStep(20);
        // With tracking on, the page follows while the slider is being dragged, not only when it
        // is let go.
        bar->setTracking(true);
        // Without focus of their own, the bars leave the arrow keys with the editor, where they
        // move the chosen field.
        bar->setFocusPolicy(Qt::NoFocus);
        return bar;
    };
    verticalBar = makeBar(Qt::Vertical, "verticalBar");
    layout->place(verticalBar, 787, 0, 16, 585, QStringLiteral("TRB"));
    connect(verticalBar, &QScrollBar::valueChanged, this, [this] { onVerticalScrolled(); });
    horizontalBar = makeBar(Qt::Horizontal, "horizontalBar");
    layout->place(horizontalBar, 1, 585, 786, 16, QStringLiteral("LRB"));
    connect(horizontalBar, &QScrollBar::valueChanged, this, [this] { onHorizontalScrolled(); });

    addVariableButton = new LocalizedBevelButton(QStringLiteral("Add Variables"), editorPage);
    addVariableButton->setObjectName(QStringLiteral("addVariableButton"));
    addVariableButton->setFocusPolicy(Qt::StrongFocus);
    addVariableButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addVariableButton->setPopupMode(QToolButton::InstantPopup);
    layout->place(addVariableButton, 12, 614, 125, 22, QStringLiteral("LB"));

    removeButton = new LocalizedBevelButton(QStringLiteral("Remove"), editorPage);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    removeButton->setFocusPolicy(Qt::StrongFocus);
    layout->place(removeButton, 149, 614, 107, 22, QStringLiteral("LB"));
    connect(removeButton, &QToolButton::clicked, this, [this] { onRemoveClicked(); });

    removeHintLabel = new LocalizedStaticText(QStringLiteral("Click the Variable you'd like to remove in the layout above."),
                                          editorPage);
    removeHintLabel->setObjectName(QStringLiteral("removeHintLabel"));
    QFont small = removeHintLabel->font();
    small.setPointSize(10);
    removeHintLabel->setFont(small);
    removeHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    removeHintLabel->hide();
    layout->place(removeHintLabel, 291, 615, 376, 20, QStringLiteral("LB"));

    pageSetupButton = new LocalizedBevelButton(QStringLiteral("Page Setup"), editorPage);
    pageSetupButton->setObjectName(QStringLiteral("pageSetupButton"));
    pageSetupButton->setFocusPolicy(Qt::StrongFocus);
    layout->place(pageSetupButton, 680, 614, 107, 22, QStringLiteral("RB"));
    connect(pageSetupButton, &QToolButton::clicked, this, [this] { onPageSetupClicked(); });

    separator = new QFrame(editorPage);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->place(separator, 7, 645, 788, 4, QStringLiteral("LRB"));

    // preview page
    checkPreview = new CheckView(previewPage);
    checkPreview->setObjectName(QStringLiteral("checkPreview"));
    layout->place(checkPreview, 21, 20, CheckView::FrameWidth, CheckView::FrameHeight, QStringLiteral("LT"));

    setUpLayoutEditor();
    fillAddVariableMenu();

    // Tab in reading order: the layout (its fields one by one), the buttons below it, then
    // Cancel and OK.
    const QList<QWidget*> order{layoutEditor, addVariableButton, removeButton, pageSetupButton, cancelButton, okButton};
    // Each call puts the second control right behind the first, so the pairs have to be set from
    // the front of the list to its end.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void CheckPrintSetupWindow::setUpLayoutEditor()
{
    // The editor holds the bars through QPointers and does not own them; they belong to the editor
    // page. This has to happen before loadFormat, whose first drawing already needs them to scroll
    // the page.
    layoutEditor->verticalBar = verticalBar;
    layoutEditor->horizontalBar = horizontalBar;
}

void CheckPrintSetupWindow::fillAddVariableMenu()
{
    auto* menu = new QMenu(addVariableButton);
    const QStringList labels = variableLabels();
    for (int i = 0; i < labels.size(); ++i) {
        QAction* a = menu->addAction(Localization::localText(labels.at(i)));
        // The entry carries its index and not its text, since the text shown is translated.
        connect(a, &QAction::triggered, this, [this, i] { onAddVariableChosen(i); });
    }
    addVariableButton->setMenu(menu);
}

void CheckPrintSetupWindow::loadFormat()
{
    // A number other than 0 names the format to edit; 0 shows the preview page, which has no
    // fields to arrange or store.
    if (formatNumber != 0) {
        pages->setCurrentIndex(0);
        // The items are forgotten first and the number set next, because loadCheck draws, and the
        // drawing parses the stored layout of the current formatNumber only when no layout has
        // been parsed yet.
        layoutEditor->resetLayout();
        layoutEditor->formatNumber = formatNumber;
        layoutEditor->loadCheck(nullptr, false, nullptr, false);
        // Noted before holdFieldsOnPage: fields which that call moves inside the page then differ
        // from the noted places and count as unsaved changes. Noted after it, the window could
        // close without asking and the moves would be lost.
        m_storedLayout = layoutSnapshot();
        // the keys work on the layout at once: an arrow chooses its first field
        layoutEditor->setFocus(Qt::OtherFocusReason);
        // Needs the drawing made by loadCheck, as the fields are held inside the printable frame
        // of the page drawn last.
        holdFieldsOnPage();
        return;
    }
    pages->setCurrentIndex(1);
    // the window follows its content area (ScreenFitPane::fixedContentArea)
    if (auto* content = findChild<QWidget*>(QStringLiteral("ContentArea")))
        content->setFixedSize(590, 320);
    // Brings the window's layout up to date with the smaller content area before the preview is
    // loaded.
    if (layout())
        layout()->activate();
    checkPreview->loadCheck(nullptr, false, nullptr);
}

void CheckPrintSetupWindow::onAddVariableChosen(int menuValue)
{
    const QStringList labels = variableLabels();
    if (menuValue < 0 || menuValue >= labels.size())
        return;
    // The editor receives the label in the user's language, as the menu shows it, and with redraw
    // set it draws the field and chooses it at once.
    layoutEditor->addVariable(Localization::localText(labels.at(menuValue)), true);
}

bool CheckPrintSetupWindow::onPageSetupClicked()
{
    // Stays -1 when the format has no row, which is told apart from a failed read: that one is
    // reported in the catch and leaves at once.
    qint64 rowID = -1;
    QString stored;
    try {
        // The statement lives inside the try block, so the read is finished before the dialog
        // opens and before the write below.
        SQLite::Statement q(Db::conn(), "SELECT ID, PageSetupString FROM CheckPrintFormats WHERE ActualType = ? LIMIT 1");
        q.bind(1, static_cast<int64_t>(formatNumber));
        if (q.executeStep()) {
            rowID = q.getColumn(0).getInt64();
            stored = QString::fromUtf8(Db::readBytes(q.getColumn(1)));
        }
    } catch (const SQLite::Exception& e) {
        CheckText::reportFailure(e);
        return false;
    }
    if (rowID < 0) {
        prompter().showMessageBox(L("This check layout is not in the company file, so its page setup cannot be changed."),
                          QString(), this);
        return false;
    }
    QPrinter printer;
    // The dialog starts from the stored page setup, or from the default one when the row holds
    // none that can be read.
    printer.setPageLayout(CheckPageSetup::layoutOrDefault(stored));
    if (!prompter().pageSetupDialog(printer, nullptr))
        return false;
    const QString text = CheckPageSetup::toText(printer.pageLayout());
    bool missing = false;
    const bool ok = Db::runWrite([&] {
        SQLite::Statement update(Db::conn(), "UPDATE CheckPrintFormats SET PageSetupString = ? WHERE ID = ?");
        Db::bindText(update, 1, text);
        update.bind(2, static_cast<int64_t>(rowID));
        // exec() gives the number of rows changed. 0 means that the row has gone since it was read
        // above, for instance while the dialog was open; storing the same text again still counts
        // as 1.
        missing = update.exec() == 0;
    });
    // A failed write is told apart from one that ran but met no row; only the second sets missing
    // and gets the message below.
    if (!ok)
        return false;
    if (missing) {
        prompter().showMessageBox(L("This check layout is not in the company file, so its page setup cannot be changed."),
                          QString(), this);
        return false;
    }
    // Drawn only after the write, because without a page setup passed in, the editor uses the
    // stored one. The new margins may leave fields outside, so they are held inside the page right
    // after. The setup is already stored here, and Cancel does not take it back.
    layoutEditor->drawPicture(nullptr, nullptr);
    holdFieldsOnPage();
    return true;
}

void CheckPrintSetupWindow::holdFieldsOnPage()
{
    const QStringList moved = layoutEditor->holdItemsOnPage();
    if (moved.isEmpty())
        return;
    const QString message = L("Some fields stood outside the printable area of the page and were moved inside it: %1.")
                                .arg(moved.join(QStringLiteral(", ")));
    const QString explanation = L("Their new places are stored with the layout when you close this window with OK.");
    // When loadFormat runs before the window is shown, a message now would come up without its
    // window. The timer lets it wait for the event loop, and with this as its context it is
    // dropped if the window is deleted first. The texts are captured as copies, since this method
    // has returned by then.
    if (isVisible()) {
        prompter().showMessageBox(message, explanation, this);
        return;
    }
    // Said once the window is on screen (a layout being opened).
    QTimer::singleShot(0, this, [this, message, explanation] { prompter().showMessageBox(message, explanation, this); });
}

QStringList CheckPrintSetupWindow::layoutSnapshot() const
{
    QStringList fields;
    for (const QString& text : std::as_const(layoutEditor->itemTexts)) {
        const CheckLayoutText::Item item = CheckLayoutText::read(text);
        // "Payee-52,99,32.90039" becomes "Payee|52|99". The width is left out, so an item whose
        // width text alone differs does not count as changed. The order of the items does count: a
        // field removed and added again at the same place moves to the end of the list.
        fields << item.label + QLatin1Char('|') + QString::number(std::trunc(item.x)) + QLatin1Char('|')
                      + QString::number(std::trunc(item.y));
    }
    return fields;
}

bool CheckPrintSetupWindow::hasUnsavedChanges() const
{
    // The preview page and format 0 have nothing to store, so they never lead to a question.
    return pages->currentIndex() == 0 && formatNumber != 0 && layoutSnapshot() != m_storedLayout;
}

bool CheckPrintSetupWindow::settleUnsavedWork()
{
    // A failed store is reported and keeps the layout as arranged.
    return !hasUnsavedChanges()
           || UnsavedQuestion::settle(this, L("Would you like to save the changes to this Check Layout?"),
                                      [this] { return layoutEditor->saveLayout(); },
                                      [this] { m_storedLayout = layoutSnapshot(); });
}

void CheckPrintSetupWindow::closeEvent(QCloseEvent* event)
{
    // Closed by Escape, the close box or the program: the arranged layout is not dropped unasked.
    if (!m_closingByCommand && !settleUnsavedWork()) {
        // An ignored close event keeps the window open with the fields as arranged.
        event->ignore();
        return;
    }
    LocalizedWindow::closeEvent(event);
}

void CheckPrintSetupWindow::closeByCommand()
{
    // close() runs closeEvent before it returns, so the flag covers exactly this one close, and
    // setting it back keeps the question alive for a later one if the window stays open. Deletion
    // on close waits for the event loop, so the member still exists on the last line.
    m_closingByCommand = true;
    close();
    m_closingByCommand = false;
}

void CheckPrintSetupWindow::onRemoveClicked()
{
    removeHintLabel->show();
    layoutEditor->removeHint = removeHintLabel;
    // Nothing is removed yet: the command only readies the editor, and the next click there picks
    // the field.
    layoutEditor->removeOnNextClick = true;
}

// scrollTo takes y first, then x; -1 stands for the direction this bar does not drive. The value
// is counted from the bar's minimum, so the top of the page is 0: with a minimum of 10, a value of
// 35 gives 25.
void CheckPrintSetupWindow::onVerticalScrolled() { layoutEditor->scrollTo(verticalBar->value() - verticalBar->minimum(), -1); }

void CheckPrintSetupWindow::onHorizontalScrolled() { layoutEditor->scrollTo(-1, horizontalBar->value() - horizontalBar->minimum()); }

void CheckPrintSetupWindow::onOkClicked()
{
    // The store has to succeed before closeByCommand, which closes without asking. On the preview
    // page there is nothing to store and OK just closes.
    if (pages->currentIndex() == 0 && !layoutEditor->saveLayout())
        return; // reported; the layout stays as arranged
    closeByCommand();
}

// Cancel is the user's word to drop the arranged layout: it closes without asking.
void CheckPrintSetupWindow::onCancelClicked() { closeByCommand(); }
