// Every window of the program, in each of its kinds, modes and pages, with the application's
// fonts: every label, button, check box, radio button, group title, list header and
// single-column list shows its text whole, or elided with the whole text as its tooltip, and
// the window lies on the screen (CTest runs this at 150 % on a 1400x900 screen too).
#include "Fixtures.h"
#include "DialogKeys.h"
#include "ModalAnswerer.h"
#include "TestCompany.h"
#include "TestSupport.h"
#include "TextRecorder.h"

#include "accounts/AccountWindows.h"
#include "accounts/AssociationWindow.h"
#include "accounts/HistoricalDataWindow.h"
#include "accounts/AccountWindow.h"
#include "accounts/SelectAccountDialog.h"
#include "app/AppCommands.h"
#include "app/AppWindows.h"
#include "bills/BillWindows.h"
#include "bills/BillWindow.h"
#include "bills/PayBillsWindow.h"
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedPushButton.h"
#include "charts/ChartsWindow.h"
#include "checks/CheckPrinting.h"
#include "checks/CheckPrintSetupWindow.h"
#include "checks/SelectSplitPartDialog.h"
#include "app/App.h"
#include "app/FileSafety.h"
#include "import/ImportFileText.h"
#include "platform/Db.h"
#include "platform/DbFileState.h"
#include "sync/SyncImport.h"
#include "company/CompanySettingsWindows.h"
#include "company/CompanySettingsWindow.h"
#include "company/PasswordEntryWindow.h"
#include "company/CompanyPasswordWindow.h"
#include "controls/TextFit.h"
#include "entry/EntryWindows.h"
#include "entry/TransactionWindow.h"
#include "export/ExportWindows.h"
#include "export/AboutWindow.h"
#include "export/AccountExportWindow.h"
#include "export/UpdateWindow.h"
#include "import/ImportFileWindows.h"
#include "import/PastedImportWindows.h"
#include "import/BraintreeImportWindow.h"
#include "import/DelimitedImportWindow.h"
#include "import/AddressBookImportWindow.h"
#include "import/PayPalImportWindow.h"
#include "mainwindow/AccountTreeList.h"
#include "mainwindow/TotalsBarView.h"
#include "mainwindow/MainWindow.h"
#include "model/Formatters.h"
#include "model/Globals.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "model/CurrencyRates.h"
#include "company/FiscalYearProgressDialog.h"
#include "people/PeopleWindows.h"
#include "people/MergePeopleWindow.h"
#include "people/PersonWindow.h"
#include "people/QuickAddPersonWindow.h"
#include "platform/Prompter.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindows.h"
#include "prefs/PreferencesWindow.h"
#include "recurring/RecurringWindows.h"
#include "recurring/RecurringReminderWindow.h"
#include "recurring/RecurringItemWindow.h"
#include "register/RegisterView.h"
#include "register/AccountRegisterWindow.h"
#include "reports/ReportWindows.h"
#include "reports/ExcludedAccountsWindow.h"
#include "reports/ReportWindow.h"
#include "sync/SyncWindows.h"
#include "sync/SyncReviewWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QTextEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <cmath>
#include <functional>
#include <sqlite3.h>

namespace {

// The height a window manager's title bar takes above a window (the window's own
// coordinates, so at 150 % a title bar of 20 screen pixels takes about 14).
constexpr int kTitleBar = 16;

// Gives the text as a control draws it, without its mnemonic marks, so that its width can be
// measured. A doubled ampersand stands for a literal one and survives: "Save && &Close" becomes
// "Save & Close".
QString plain(QString text)
{
    // The doubled ampersands are set aside as a control character first. If the single ones were
    // removed first, both halves of a pair would go and a literal "&" would be missing from the
    // measured width.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int advance(const QFont& font, const QString& text)
{
    // Metrics in fractions of a pixel: at a scale such as 150 % the advances are not whole
    // numbers, and rounding per character would add up over a long text.
    const QFontMetricsF m(font);
    double widest = 0;
    // The lines are measured one by one, because horizontalAdvance() does not break a text at its
    // newlines and would give their joint length.
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, m.horizontalAdvance(line));
    return int(std::ceil(widest));
}

// The text of a label is whole, or elided at its end with the whole text as tooltip.
bool elidedWithTooltip(const QString& shown, const QString& tooltip)
{
    // The ellipsis is taken off and the rest must begin the tooltip: "Payment Pro…" passes with
    // the tooltip "Payment Processing Fees" and fails with an empty tooltip or one of another
    // text.
    return shown.endsWith(QChar(0x2026)) && !tooltip.isEmpty() && tooltip.startsWith(shown.chopped(1));
}

// Names a control in a fault line: its object name, or its class name if it has none, with the
// parent's object name before it when the parent is named and is not the window itself. A button
// "ok" inside "footer" reads "footer/ok".
QString nameOf(const QWidget* w)
{
    QString path = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const QWidget* p = w->parentWidget(); p && !p->isWindow() && !p->objectName().isEmpty())
        path = p->objectName() + QLatin1Char('/') + path;
    return path;
}

// What does not show whole in `window` as it stands now, one line per control.
QStringList cutTexts(QWidget* window, const QString& where)
{
    // One line is added per fault, and an empty list means that nothing was found cut. The
    // measures follow the kind of control, so a new kind of control needs a branch of its own here
    // or it goes unchecked.
    QStringList out;
    // `needed` and `room` are widths, except for a word-wrapped label, whose branch passes
    // heights.
    auto fail = [&](const QWidget* w, const QString& text, int needed, int room) {
        out << QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5").arg(where, nameOf(w), text).arg(needed).arg(room);
    };
    // The search goes through the whole tree of children, so it also finds dialogs that have
    // `window` as parent and controls on pages that are not showing. The test at the head of the
    // loop leaves those out.
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // isVisibleTo() asks whether the control would show if `window` did, so a control on a
        // hidden page is passed over. A width of 0 means that it takes no room now, and its text
        // could not be compared with anything.
        if (w->window() != window || !w->isVisibleTo(window) || w->width() <= 0)
            continue;
        // A totals bar draws its captions and figures whole, and a note beside them.
        if (auto* bar = qobject_cast<TotalsBarView*>(w)) {
            // The bar is one widget that paints its texts itself, so the faults come from a helper
            // that knows the bar, and the control's name is put before them.
            for (const QString& fault : TestEnv::totalsBarFaults(bar))
                out << QStringLiteral("%1: %2 %3").arg(where, nameOf(w), fault);
            // The bar needs none of the tests below. Child widgets it may have are entries of
            // `all` in their own right.
            continue;
        }
        // The order of the casts below matters: check boxes and radio buttons are QAbstractButtons
        // too, so they must be caught before the general button branch, which does not count their
        // indicator.
        QStyle* style = w->style();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            // Pictures and rich text are passed over: the text() of a rich label holds its markup,
            // so measuring it would give the width of the tags as well.
            if (text.trimmed().isEmpty() || !label->pixmap().isNull() || Qt::mightBeRichText(text)
                || label->textFormat() == Qt::RichText)
                continue;
            // contentsRect() already leaves out the frame, but not QLabel's own margin, which is
            // taken off on all four sides here.
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                              -label->margin());
            if (label->wordWrap()) {
                // The text is wrapped at the room's width as the label would do it. Too many lines
                // show as a height beyond the room, and a single word longer than a line shows as
                // a width beyond it.
                const QRect used = label->fontMetrics().boundingRect(room, Qt::TextWordWrap | label->alignment(), text);
                // A slack of 2 px in height and 1 px in width takes up rounding. A wrapped label
                // that is cut passes only with a tooltip equal to its whole text; the ellipsis
                // rule of one-line labels is not used here.
                if ((used.height() > room.height() + 2 || used.width() > room.width() + 1) && label->toolTip() != text)
                    fail(w, text, used.height(), room.height());
                continue;
            }
            // QLabel treats "&" as a mnemonic mark only when the label has a buddy. Without one
            // "R&D" is drawn, and measured, with its ampersand.
            const QString shown = label->buddy() ? plain(text) : text;
            // indent() is negative when none has been set, and max() keeps that from making the
            // text look narrower than it is.
            const int needed = advance(label->font(), shown) + std::max(0, label->indent());
            if (needed > room.width() && !elidedWithTooltip(shown, label->toolTip()))
                fail(w, shown, needed, room.width());
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            const QString text = plain(check->text());
            // The text shares the width with the indicator and the gap the style puts between
            // them. A text of 80 px with an indicator of 16 and a gap of 6 needs a check box 102
            // px wide.
            const int needed = advance(check->font(), text) + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w)
                               + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
            // A check box without text, such as one captioned by a label beside it, has nothing
            // that could be cut.
            if (!text.isEmpty() && needed > w->width())
                fail(w, text, needed, w->width());
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            const QString text = plain(radio->text());
            // The same sum as for a check box, but with the style's own metrics for the round
            // indicator, which may differ in size and spacing.
            const int needed = advance(radio->font(), text)
                               + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
                               + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            if (!text.isEmpty() && needed > w->width())
                fail(w, text, needed, w->width());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // An icon-only tool button does not draw its text(), so a long one is no fault. Tool
            // buttons of the other styles are measured like push buttons.
            if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            const QString text = plain(button->text());
            // The icon counts with the size the button reserves for it, not the size of the
            // picture in it.
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
            // With a text of 60 px and an icon of 16 px the button must be at least 82 px wide.
            const int needed = advance(button->font(), text) + icon + 6; // a frame of 3 each side
            if (!text.isEmpty() && needed > w->width())
                fail(w, text, needed, w->width());
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            // The chosen item of a pop-up menu shows whole, or has its whole text as tooltip.
            QStyleOptionComboBox option;
            // QComboBox keeps its own option-filling method protected, so initFrom() supplies the
            // rectangle, font and state. From these the style works out the part left for the text
            // beside the arrow.
            option.initFrom(combo);
            const int room =
                style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
            const QString text = combo->currentText();
            const int needed = advance(combo->font(), text);
            // Only the current item is measured; the other items of the menu are not looked at. A
            // chosen item that is cut passes if its tooltip is the whole text.
            if (!text.isEmpty() && needed > room && combo->toolTip() != text)
                fail(w, text, needed, room);
        } else if (auto* field = qobject_cast<QLineEdit*>(w);
                   field && (field->objectName() == QLatin1String("dateField")
                             || field->objectName().endsWith(QLatin1String("DateField")))) {
            // A date field shows every date of the format whole.
            const QStringList dates = TestEnv::cutDates(field);
            // The names decide which line edits are checked: "dateField" itself or a name ending
            // in "DateField", capital D included. Other line edits are not measured, since a user
            // can scroll through what is typed in them.
            if (!dates.isEmpty())
                out << QStringLiteral("%1: %2 cuts the dates %3").arg(where, nameOf(w), dates.join(QStringLiteral(", ")));
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            const QString text = plain(box->title());
            // 10 px are added to the title's own width, so a title of 90 px needs a box of at
            // least 100.
            const int needed = advance(box->font(), text) + 10;
            if (!text.isEmpty() && needed > w->width())
                fail(w, text, needed, w->width());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* model = view->model();
            // A view that has been given no model has no columns or rows to measure, and the code
            // below reads the model without further tests.
            if (!model)
                continue;
            // Stays null for a list view and for a tree or table whose header is hidden. The
            // caption test is then left out, and column widths are taken from the tree or from the
            // viewport instead.
            QHeaderView* header = nullptr;
            if (auto* tree = qobject_cast<QTreeView*>(w))
                header = tree->isHeaderHidden() ? nullptr : tree->header();
            else if (auto* table = qobject_cast<QTableView*>(w))
                header = table->horizontalHeader()->isHidden() ? nullptr : table->horizontalHeader();
            // The columns a user can see: neither hidden nor of width 0. The tests below work from
            // this list, and its length decides whether the view counts as a list of one column.
            QList<int> columns;
            for (int c = 0; c < model->columnCount(); ++c) {
                bool hidden = false;
                if (auto* tree = qobject_cast<QTreeView*>(w))
                    hidden = tree->isColumnHidden(c);
                else if (auto* table = qobject_cast<QTableView*>(w))
                    hidden = table->isColumnHidden(c);
                // The width comes from the header if there is one, else from the tree's column,
                // else it is the viewport's, as a list view gives its whole width to its rows.
                const int width = header ? header->sectionSize(c)
                                         : (qobject_cast<QTreeView*>(w) ? static_cast<QTreeView*>(w)->columnWidth(c)
                                                                         : view->viewport()->width());
                if (!hidden && width > 0)
                    columns << c;
            }
            if (header) {
                for (int c : columns) {
                    const QString text = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    if (text.isEmpty())
                        continue;
                    // The caption gets 6 px beside its own width, so one of 70 px needs a section
                    // of 76.
                    const int needed = advance(header->font(), text) + 6;
                    if (needed > header->sectionSize(c))
                        out << QStringLiteral("%1: %2 column \"%3\" needs %4 px, has %5")
                                   .arg(where, nameOf(w), text)
                                   .arg(needed)
                                   .arg(header->sectionSize(c));
                }
            }
            // A list's date columns show every date of the format whole, its amount columns the
            // largest amount.
            if (auto* list = qobject_cast<AlternatingListBox*>(w)) {
                // The largest amount is taken negative, so that its sign is measured along with
                // the digits and separators.
                const QString largest = Formatters::formatMoney(
                    ValueText::formatAmount(-ValueRanges::kLargestAmount), false, false, QString());
                const int needed = advance(list->font(), largest);
                // Amount columns are recognised by the caption the model gives, so this works even
                // where the header is hidden. A column with another caption is not held to the
                // largest amount.
                for (int c : columns) {
                    if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Amount")
                        && needed > TestEnv::columnRoom(list, c))
                        out << QStringLiteral("%1: %2 column %3 cuts the amount %4 (needs %5 px, has %6)")
                                   .arg(where, nameOf(w))
                                   .arg(c)
                                   .arg(largest)
                                   .arg(needed)
                                   .arg(TestEnv::columnRoom(list, c));
                    // A column is measured against dates when the list has it marked for sorting
                    // by date. A new date column that is not marked so would go unchecked.
                    if (!list->dateSortColumns.value(c))
                        continue;
                    const QStringList dates = TestEnv::cutDates(list, c);
                    if (!dates.isEmpty())
                        out << QStringLiteral("%1: %2 column %3 cuts the dates %4")
                                   .arg(where, nameOf(w))
                                   .arg(c)
                                   .arg(dates.join(QStringLiteral(", ")));
                }
            }
            // The register shows every figure of its amount and balance columns whole (the
            // bold balance in bold), and those columns lie inside the list, none of them under
            // its vertical scroll bar nor beyond its right edge.
            if (auto* reg = qobject_cast<RegisterView*>(w)) {
                // Item text is drawn inset from both sides of its cell by the style's focus margin
                // plus 1. A margin of 2 px gives 2 * (2 + 1) = 6 px to add to each figure.
                const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, reg) + 1);
                for (const int c : {int(RegisterColumns::Amount5), int(RegisterColumns::Amount7),
                                    int(RegisterColumns::Balance)}) {
                    const int width = reg->horizontalHeader()->sectionSize(c);
                    // A hidden or zero-width column is passed over before its position is read, so
                    // an account that does not use it raises no fault.
                    if (reg->isColumnHidden(c) || width <= 0)
                        continue;
                    // Where the column ends, counted from the left edge of the viewport. The
                    // viewport leaves out the vertical scroll bar, so one comparison finds both
                    // faults: a column starting at 700 and 120 wide ends at 820 and is reported in
                    // a viewport of 815.
                    const int right = reg->columnViewportPosition(c) + width;
                    if (right > reg->viewport()->width())
                        out << QStringLiteral("%1: %2 column %3 ends at %4 px, the list shows %5")
                                   .arg(where, nameOf(w))
                                   .arg(c)
                                   .arg(right)
                                   .arg(reg->viewport()->width());
                    // At most 500 rows are measured, which bounds the time a long register takes.
                    for (int r = 0; r < std::min(reg->listCount(), 500); ++r) {
                        const QString text = reg->cellText(r, c);
                        QFont font = reg->font();
                        // Set anew for each row, because bold figures are wider and cellBold() is
                        // asked row by row. The amount columns are measured in the list's normal
                        // weight.
                        font.setBold(c == RegisterColumns::Balance && reg->model()->cellBold(r, c));
                        const int needed = advance(font, text) + margin;
                        if (!text.isEmpty() && needed > width)
                            out << QStringLiteral("%1: %2 column %3 cuts \"%4\" (needs %5 px, has %6)")
                                       .arg(where, nameOf(w))
                                       .arg(c)
                                       .arg(text)
                                       .arg(needed)
                                       .arg(width);
                    }
                }
            }
            // What a list paints itself (a delegate's own drawing) stays inside it, when it does
            // not scroll sideways.
            if (!qobject_cast<QHeaderView*>(w) && !view->horizontalScrollBar()->isVisible()
                && view->viewport()->width() > 0) {
                // The viewport is painted into a recorder instead of an image, so texts a delegate
                // composes itself are found where they are drawn, even if the model does not hold
                // them in that form.
                TextRecorder page(view->viewport()->size());
                view->viewport()->render(&page);
                // Only the right edge is compared, with 1 px of slack. Header views are left out
                // of this test, as their captions are measured against the sections above.
                for (const TextRecorder::Drawn& d : std::as_const(page.texts))
                    if (!d.text.trimmed().isEmpty() && d.box.right() > view->viewport()->width() + 1)
                        out << QStringLiteral("%1: %2 paints \"%3\" to %4 px, has %5")
                                   .arg(where, nameOf(w), d.text)
                                   .arg(d.box.right())
                                   .arg(view->viewport()->width());
            }
            // A list of one column shows every row's text whole.
            if (columns.size() == 1 && !qobject_cast<QTableView*>(w)) {
                // Tables are excepted, so what follows is for lists and trees.
                const int c = columns.first();
                int room = view->viewport()->width();
                // A tree's text gets the narrower of viewport and column, less one step of
                // indentation if top-level rows have a branch mark. With a viewport of 200, a
                // column of 240 and an indentation of 20 the room is 180.
                if (auto* tree = qobject_cast<QTreeView*>(w))
                    room = std::min(room, tree->columnWidth(c)) - tree->indentation() * (tree->rootIsDecorated() ? 1 : 0);
                // The index has no parent, so in a tree the top-level rows are measured and not
                // their children, and no more than the first 200 of them.
                for (int r = 0; r < std::min(model->rowCount(), 200); ++r) {
                    const QModelIndex index = model->index(r, c);
                    const QString text = index.data(Qt::DisplayRole).toString();
                    if (text.isEmpty())
                        continue;
                    // A row may bring its own font, for example a bold one, which replaces the
                    // view's font for the measurement.
                    QFont font = view->font();
                    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
                        font = f.value<QFont>();
                    const bool icon = index.data(Qt::DecorationRole).isValid();
                    // 8 px are added to the text, and for a row with an icon the icon's width and
                    // 4 px more. A text of 100 px beside an icon of 16 needs 128 px.
                    const int needed = advance(font, text) + 8 + (icon ? view->iconSize().width() + 4 : 0);
                    // As with the combo box, a row that is too narrow is accepted when its own
                    // tooltip is the whole text.
                    if (needed > room && index.data(Qt::ToolTipRole).toString() != text)
                        out << QStringLiteral("%1: %2 row \"%3\" needs %4 px, has %5")
                                   .arg(where, nameOf(w), text)
                                   .arg(needed)
                                   .arg(room);
                }
            }
        }
    }
    return out;
}

// Checks the window as it stands and then every page of its page panels and tab panels.
QStringList checkAllPages(QWidget* window, const QString& where)
{
    // Layouts are recalculated through posted events. Without handling these first, the controls
    // would be measured at the sizes they had before the window was filled or resized.
    QCoreApplication::processEvents();
    QStringList out = cutTexts(window, where);
    // QM_LAYOUT_SHOTS=<folder> keeps a picture of every window and page looked at.
    const QString shots = qEnvironmentVariable("QM_LAYOUT_SHOTS");
    // `name` is taken by value because replace() changes it in place. The result of save() is not
    // looked at, so a folder that cannot be written to does not make the test fail.
    auto shoot = [&](QString name) {
        if (!shots.isEmpty())
            window->grab().save(shots + QLatin1Char('/') + name.replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".png"));
    };
    shoot(where);
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        // A QTabWidget keeps its pages in a QStackedWidget of its own. Turning that directly would
        // leave the tab bar behind, so those stacks are left to the loop over tab widgets below.
        if (!stack->isVisibleTo(window) || qobject_cast<QTabWidget*>(stack->parentWidget()))
            continue;
        // The page is put back afterwards, as later stacks are judged by what is visible in the
        // window, and the caller goes on to check the window in its opening state.
        const int was = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            // The page that was showing has been measured already by the call at the top.
            if (i == was)
                continue;
            stack->setCurrentIndex(i);
            // The new page is laid out by posted events, which must run before its controls are
            // measured.
            QCoreApplication::processEvents();
            out << cutTexts(window, where + QStringLiteral(" page %1").arg(i));
            shoot(where + QStringLiteral(" page %1").arg(i));
        }
        stack->setCurrentIndex(was);
    }
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        // The same walk as for the stacks, through the tab widget itself so that tab bar and page
        // stay together, and with the first tab restored at the end.
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == was)
                continue;
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            out << cutTexts(window, where + QStringLiteral(" tab \"%1\"").arg(tabs->tabText(i)));
            // The picture is named after the tab's number, which keeps the characters of its title
            // out of the file name.
            shoot(where + QStringLiteral(" tab %1").arg(i));
        }
        tabs->setCurrentIndex(was);
    }
    // Since `where` names the page or tab, only lines alike within one page are merged, such as
    // those of two unnamed controls with the same text and size. A fault seen on three pages still
    // gives three lines.
    out.removeDuplicates();
    return out;
}

// What a message box shown for `request` does not show whole: each text of the request must
// stand whole in one label, that label must be tall and wide enough for its wrapped lines, and
// lie inside the box (or inside the box's scrolling pane); the box must fit on the screen.
QStringList cutMessage(const Prompter::Request& request)
{
    QStringList out;
    // Builds the box the program would show without running it, so the test can measure it and go
    // on. The unique_ptr owns it, and the box is destroyed on return.
    std::unique_ptr<QMessageBox> box = Prompter::messageBox(request);
    box->show();
    // The box is measured after it has been shown and its events handled, because word-wrapped
    // labels get their final height only in a finished layout.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    const QRect screen = box->screen()->availableGeometry();
    if (box->height() > screen.height())
        out << QStringLiteral("the box is %1 px tall on a screen of %2 px").arg(box->height()).arg(screen.height());
    // Labels that are hidden or without text, such as the one with the icon, cannot hold the
    // message.
    QList<QLabel*> labels;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisibleTo(box.get()) && !label->text().isEmpty())
            labels << label;
    QStringList texts{request.message, request.explanation};
    // Line ends are brought to "\n" before the exact comparison with the labels. The pair must go
    // first: "a\r\nb" becomes "a\nb", while replacing the single "\r" first would give "a\n\nb",
    // which no label holds.
    for (QString& t : texts)
        t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& text : std::as_const(texts)) {
        if (text.isEmpty())
            continue;
        // The label must hold exactly the text. A message that was shortened, or divided among
        // several labels, therefore counts as not shown whole.
        QLabel* holder = nullptr;
        for (QLabel* label : std::as_const(labels))
            if (label->text() == text)
                holder = label;
        if (!holder) {
            out << QStringLiteral("no label shows \"%1\" whole").arg(text.left(60));
            continue;
        }
        const QRect room = holder->contentsRect();
        // A wrapping label is asked for the height it needs at its present width. Other labels are
        // measured in a rectangle so large that it limits nothing.
        const int needed = holder->wordWrap()
                               ? holder->heightForWidth(holder->width())
                               : holder->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, text).height();
        // 0 stands for "no demand" here: a wrapped text adapts to the width, and lack of room
        // shows in its height instead.
        const int widest = holder->wordWrap() ? 0 : advance(holder->font(), text);
        if (needed > holder->height() + 1 || widest > room.width())
            out << QStringLiteral("\"%1\" needs %2 x %3 px, has %4 x %5")
                       .arg(text.left(60))
                       .arg(widest)
                       .arg(needed)
                       .arg(room.width())
                       .arg(holder->height());
        // inside the box, or inside a pane that scrolls to every line of it
        QWidget* within = box.get();
        // The walk up to the box does not stop at the first scroll area, so with nested ones the
        // outermost is kept. Without one, the label is judged against the box itself.
        QScrollArea* pane = nullptr;
        for (QWidget* p = holder->parentWidget(); p && p != box.get(); p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p))
                pane = area;
        if (pane)
            within = pane->widget();
        // mapTo() needs an ancestor of the label as its target, which both choices of `within`
        // are: the box, or the widget the pane scrolls.
        const QRect placed(holder->mapTo(within, QPoint(0, 0)), holder->size());
        if (!within->rect().contains(placed))
            out << QStringLiteral("\"%1\" lies outside the box").arg(text.left(60));
        // The scroll bar's maximum plus the visible height is the last line that can be reached.
        // Content 900 px tall in a viewport of 300 needs a maximum of 600; with 550 the last 50 px
        // would stay out of sight.
        if (pane && pane->verticalScrollBar()->maximum() + pane->viewport()->height() < within->height())
            out << QStringLiteral("the pane does not scroll to the end of \"%1\"").arg(text.left(60));
    }
    // The general check covers the rest of the box as well, its buttons above all.
    out << cutTexts(box.get(), QStringLiteral("message box"));
    // The picture is named after the current data row, so the messages of one run do not overwrite
    // one another as long as their row names differ.
    if (const QString shots = qEnvironmentVariable("QM_LAYOUT_SHOTS"); !shots.isEmpty())
        box->grab().save(shots + QStringLiteral("/message_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".png"));
    box->close();
    return out;
}

using Opener = std::function<QWidget*()>;
// Opens a window, presses the keys in it as a user does, and says what came of them.
using KeyRun = std::function<QString(const QList<QKeyCombination>&)>;

// Shows a window and returns it as a plain QWidget*, so that an opener can end with it. The short
// wait lets layout and first painting happen. `w` must not be null: openers that look a window up
// test the result first.
template <class W>
QWidget* shown(W* w)
{
    w->show();
    QTest::qWait(20);
    return w;
}

} // namespace

// The tests are data-driven: a _data function lists the rows, and Qt Test runs init() and
// cleanup() around each of them. A _data function runs before init() has filled the account ids,
// so its lambdas capture `this` and read m_bank and the others when the row is run. Copying the
// ids while building the table would give stale values.
class TestLayout : public QObject {
    Q_OBJECT

    qint64 m_bank = 0, m_expense = 0, m_income = 0;

private slots:
    // Runs once before the tests. Font and locale are set here, ahead of the first window, so that
    // windows are built with them from the start.
    void initTestCase()
    {
        // QM_LAYOUT_EXTRA_POINTS=2 runs every check with an application font that much larger,
        // as users with large system fonts have it.
        if (const int extra = qEnvironmentVariableIntValue("QM_LAYOUT_EXTRA_POINTS"); extra != 0) {
            // The increase is added to the present size, so 2 turns a font of 10 points into one
            // of 12. A negative number makes it smaller, and 0 or an unset variable leaves it
            // alone.
            QFont font = QApplication::font();
            font.setPointSizeF(font.pointSizeF() + extra);
            QApplication::setFont(font);
        }
        // QM_LAYOUT_LOCALE=<name> runs them in another locale: "C" is Debian's own (dates as
        // "28 Sep 2028"), "de_DE" and the like others.
        if (const QString locale = qEnvironmentVariable("QM_LAYOUT_LOCALE"); !locale.isEmpty())
            QLocale::setDefault(locale == QLatin1String("C") ? QLocale::c() : QLocale(locale));
        AppWindows::registerAll();
        // These are set once, not in init(), so they hold for the whole run.
        CompanySettingsWindow::currencyServiceUrl.clear();
        Preferences::checkForUpdatesAutomatically = false;
    }

    // Runs before every row, so each starts from a new company file with the same few records. The
    // company has to be open before the currencies are read from it and before the fixtures are
    // inserted.
    void init()
    {
        TestEnv::openNewCompany();
        CurrencyRates::loadCurrenciesFromCompany();
        // Requests recorded and answers prepared by an earlier row are dropped.
        // everyMessageShowsWhole() reads the recorded requests and would otherwise measure
        // messages of another row.
        TestEnv::prompter().reset();
        // The fixed time makes dates predictable. The reminder rows depend on it: an item that
        // last recurred on 6/13 has its occurrences of 6/14 and 6/15 due on this 15 June.
        TestEnv::clock().set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
        m_bank = Fixture::addAccount(QStringLiteral("Checking"), 0, {{"CurrentBalance", 0}});
        m_expense = Fixture::addAccount(QStringLiteral("Payment Processing Fees"), 4, {{"CurrentBalance", 0}});
        m_income = Fixture::addAccount(QStringLiteral("Sales"), 3, {{"CurrentBalance", 0}});
        Fixture::addAccount(QStringLiteral("Accounts Receivable"), 5, {{"CurrentBalance", 0}});
        Fixture::addAccount(QStringLiteral("Accounts Payable"), 6, {{"CurrentBalance", 0}});
        Fixture::addPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
        // The one transaction the tests count on: a register of the bank account shows 2 rows with
        // it, one more than there are transactions. Adding another here would change the row
        // counts awaited further down.
        Fixture::addTransaction(m_bank, m_expense, -999999999.99, QStringLiteral("2026-03-01 00:00:00"),
                                {{"FiscalYear", 2026}, {"Payee", 0}, {"ExchangeRate", 1}, {"Memo", "memo"}});
    }

    // Runs after each row, also after a failed one. The order matters: windows go first, then the
    // balance workers are waited for, and the company is closed when neither can still be using
    // it.
    void cleanup()
    {
        // topLevelWidgets() returns a list of its own, and WA_DeleteOnClose deletes through a
        // posted event, so closing one window does not upset the loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                w->close();
        }
        // Carries out the deletions that closing has just asked for. Without this the windows
        // would live on into the next row with the closed company's data.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Globals::waitForBalanceWorkers();
        TestEnv::closeCompany();
    }

    // A focused text area shows its whole focus ring, at 150 % too: on every side as many
    // device pixels of it as the scale makes of one (the contents, placed on whole pixels,
    // used to cover the ring's right and bottom sides there).
    void focusedTextAreaShowsItsWholeRing()
    {
        QWidget window;
        // The window is the parent, so it destroys the text area when it goes out of scope. The 10
        // px around the area keep the ring away from the window's edge.
        auto* area = new QPlainTextEdit(&window);
        area->setGeometry(10, 10, 200, 60);
        window.resize(220, 80);
        window.show();
        // Only an active window passes the focus on to a child, so the ring would not be drawn
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        area->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(TestEnv::focused(), static_cast<QWidget*>(area));
        // The picture is in device pixels: the area of 200 x 60 gives one of 300 x 90 at 150 %.
        // The counts below are therefore device pixels too.
        const QImage picture = area->grab().toImage();
        const QColor ring = area->palette().color(QPalette::Active, QPalette::Highlight);
        // The scale rounded to whole pixels: 1 at 100 %, and 2 at 150 %, where qRound(1.5) rounds
        // up.
        const int least = qRound(area->devicePixelRatioF());
        // The run of ring pixels from the edge inwards, from (x, y) by (dx, dy).
        const auto run = [&](int x, int y, int dx, int dy) {
            // Counts until the first pixel of another colour. The bounds are tested before the
            // pixel is read, so a picture filled with the ring's colour ends the count at its far
            // edge.
            int n = 0;
            while (x >= 0 && y >= 0 && x < picture.width() && y < picture.height()
                   && picture.pixelColor(x, y).rgb() == ring.rgb()) {
                ++n;
                x += dx;
                y += dy;
            }
            return n;
        };
        // The middle of each side is probed, away from the corners, where two sides meet and a
        // missing one could go unnoticed.
        const int midX = picture.width() / 2, midY = picture.height() / 2;
        const QList<int> sides{run(0, midY, 1, 0), run(picture.width() - 1, midY, -1, 0), run(midX, 0, 0, 1),
                               run(midX, picture.height() - 1, 0, -1)};
        for (int side : sides)
            QVERIFY2(side >= least, qPrintable(QStringLiteral("ring pixels left, right, top, bottom: %1 %2 %3 %4")
                                                   .arg(sides[0]).arg(sides[1]).arg(sides[2]).arg(sides[3])));
    }

    // The table of windows, used by altLetterTypesNothing() as well, so a window added here gets
    // both checks. An opener brings its window into the wanted state and returns it shown, or
    // returns null when that state is not reached, which the tests report as a failure.
    void everyTextShowsWhole_data()
    {
        QTest::addColumn<Opener>("open");
        auto row = [](const char* name, Opener o) { QTest::newRow(name) << o; };
        // The remembered geometry is cleared, so the size of an earlier run or row does not
        // matter, and the wanted size is set after show().
        row("main window at 850x530", [this]() -> QWidget* {
            Preferences::mainWindowGeometry.clear();
            MainWindow* w = MainWindow::instance();
            w->reloadAccountList();
            w->show();
            w->resize(850, 530);
            QTest::qWait(50);
            Q_UNUSED(this);
            return w;
        });
        // A register whose figures run to ten digits and more: a payment of 999,999,999.99,
        // a deposit as large, and a balance below -1,999,999,999 (bold, as the last one is).
        const auto tenDigitBalance = [this] {
            // Three payments on 2 to 4 March follow the one of -999,999,999.99 from init(). The
            // bank's balance goes from 999,999,999.99 through 0.00 and -999,999,999.99 to
            // -1,999,999,999.98, the widest figure wanted here.
            for (int i = 0; i < 3; ++i)
                Fixture::addTransaction(m_bank, m_expense, 999999999.99, QStringLiteral("2026-03-0%1 00:00:00").arg(i + 2),
                                        {{"FiscalYear", 2026}, {"Payee", 0}, {"ExchangeRate", 1}});
        };
        // The main window at 850x530 and an account window, both on the bank account.
        const auto mainWindowOnBank = [this] {
            // The caller must have added its transactions before this. The account list is
            // reloaded first, so that the row of the new bank account is there to be selected.
            Preferences::mainWindowGeometry.clear();
            MainWindow* w = MainWindow::instance();
            w->reloadAccountList();
            w->show();
            w->resize(850, 530);
            w->selectAccountRow(m_bank);
            return w;
        };
        // The window is opened through Globals and then looked up by its account. The result may
        // be null, which the rows using it test for. WA_DeleteOnClose lets cleanup() destroy it by
        // closing it.
        const auto accountWindowOnBank = [this] {
            Globals::openAccountInNewWindow(m_bank);
            AccountRegisterWindow* w = AccountRegisterWindow::find(m_bank);
            if (w) {
                w->setAttribute(Qt::WA_DeleteOnClose);
                shown(w);
            }
            return w;
        };
        row("main window, register with a ten-digit balance", [tenDigitBalance, mainWindowOnBank, this]() -> QWidget* {
            tenDigitBalance();
            MainWindow* w = mainWindowOnBank();
            // The register loads in the background, so the row waits up to 10 seconds for the
            // right account, the end of loading and 5 rows: the 4 transactions and one row more.
            const bool loaded = QTest::qWaitFor(
                [&] {
                    return w->registerView->viewedAccountID == m_bank && !w->registerView->IsLoading()
                           && w->registerView->listCount() == 5;
                },
                10000);
            QTest::qWait(50);
            return loaded ? w : nullptr;
        });
        // Rows whose date does not read: the totals bar names them beside its figures.
        const auto unreadableDates = [this] {
            // A month 13, a word and a 30 February: three transactions, matching the leftOutCount
            // of 3 that totalsIn waits for.
            for (const char* stored : {"2026-13-40", "garbage", "2026-02-30"})
                Fixture::addTransaction(m_bank, m_expense, 12.5, QString::fromLatin1(stored),
                                        {{"FiscalYear", 2026}, {"Payee", 0}, {"ExchangeRate", 1}});
        };
        // Once the register's rows and balances are in, the bar's own figures.
        const auto totalsIn = [](RegisterView* list, TotalsBarView* bar, qint64 account) {
            App().hasOpenedMainWindow = true; // the bar computes while the main window is open
            // The register must have finished first, as the totals are asked for after it. A null
            // bar, when the window has none, also ends here with false.
            if (!bar || !QTest::qWaitFor([&] { return list->viewedAccountID == account && !list->IsLoading(); }, 10000))
                return false;
            bar->loadTotals(true);
            // The conditions are tested together, so a finished calculation for another account,
            // or one made before the three unreadable rows were counted, does not end the wait.
            return QTest::qWaitFor(
                [&] { return bar->totalsAccountID == account && !bar->isLoading && bar->leftOutCount == 3; }, 10000);
        };
        // The widest figures and the note about rows left out are combined, so the bar is tested
        // where it has least room.
        row("main window, totals with rows left out", [this, unreadableDates, tenDigitBalance, totalsIn,
                                                      mainWindowOnBank]() -> QWidget* {
            tenDigitBalance();
            unreadableDates();
            MainWindow* w = mainWindowOnBank();
            const bool loaded = totalsIn(w->registerView, w->totalsBar(), m_bank);
            QTest::qWait(50);
            return loaded ? w : nullptr;
        });
        // No main window is opened in this row. totalsIn sets hasOpenedMainWindow itself, so the
        // bar of the account window still computes.
        row("account window, totals with rows left out", [this, unreadableDates, tenDigitBalance, totalsIn,
                                                         accountWindowOnBank]() -> QWidget* {
            tenDigitBalance();
            unreadableDates();
            AccountRegisterWindow* w = accountWindowOnBank();
            if (!w)
                return nullptr;
            const bool loaded = totalsIn(w->registerView, w->findChild<TotalsBarView*>(), m_bank);
            QTest::qWait(50);
            return loaded ? static_cast<QWidget*>(w) : nullptr;
        });
        row("account window with a ten-digit balance", [tenDigitBalance, accountWindowOnBank]() -> QWidget* {
            tenDigitBalance();
            AccountRegisterWindow* w = accountWindowOnBank();
            if (!w)
                return nullptr;
            // The same 5 rows as in the main window's register. The account need not be compared,
            // since the window was found by it.
            const bool loaded = QTest::qWaitFor(
                [&] { return !w->registerView->IsLoading() && w->registerView->listCount() == 5; }, 10000);
            QTest::qWait(50);
            return loaded ? static_cast<QWidget*>(w) : nullptr;
        });
        row("transaction window", [this]() -> QWidget* {
            // A window made with `new` here has no parent to destroy it. With WA_DeleteOnClose the
            // close() in cleanup() does, as for the other windows made this way below.
            auto* w = new TransactionWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            Q_UNUSED(this);
            return shown(w);
        });
        row("new transaction", []() -> QWidget* {
            auto* w = new TransactionWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->loadBlankTransaction(false); // "Save and Create Another"
            return shown(w);
        });
        row("sync review, employees", []() -> QWidget* {
            SyncReviewWindow* w = SyncReviewWindow::instance();
            shown(w);
            // The mode is changed after the window shows, so the longer caption has to find room
            // in a layout that already stands.
            w->setPeopleCheckBoxMode(1); // "All Employees"
            return w;
        });
        row("check layout, removing", []() -> QWidget* {
            // The window is opened as the program does it, through the openers in Globals, and
            // then looked up. If none came up, the null result fails the row.
            Globals::openers().editCheckFormat(nullptr, 1);
            CheckPrintSetupWindow* w = CheckPrintSetupWindow::existing();
            if (w) {
                shown(w);
                QTest::mouseClick(w->removeButton, Qt::LeftButton); // shows the Remove hint
            }
            return w;
        });
        row("preferences with a backup folder", []() -> QWidget* {
            // A long path is set before the window is made, to see whether its label elides the
            // path and offers it whole as a tooltip.
            Preferences::backupFolder =
                QStringLiteral("/home/someone/Documents/Bookkeeping/Backups of the company file/2026/Quillmark");
            return shown(PreferencesWindow::instance());
        });
        row("new account", []() -> QWidget* {
            auto* w = new AccountWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("new person", []() -> QWidget* {
            auto* w = new PersonWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("quick add person", []() -> QWidget* {
            auto* w = new QuickAddPersonWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("merge people", []() -> QWidget* {
            auto* w = new MergePeopleWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("select account by name", []() -> QWidget* {
            auto* w = new SelectAccountDialog;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("association", []() -> QWidget* { return shown(AssociationWindow::instance()); });
        row("historical data", []() -> QWidget* { return shown(HistoricalDataWindow::instance()); });
        row("bill", []() -> QWidget* {
            BillWindow* w = BillWindow::instance();
            // The kinds 6 and 5 passed here and to the pay and receive windows are the numbers
            // init() gives to Accounts Payable and Accounts Receivable.
            w->prepareForKind(6, -1);
            return shown(w);
        });
        row("payment", []() -> QWidget* {
            BillWindow* w = BillWindow::instance();
            w->prepareForKind(5, -1);
            return shown(w);
        });
        row("pay bills", []() -> QWidget* {
            PayBillsWindow* w = PayBillsWindow::instance();
            w->prepareForKind(6);
            return shown(w);
        });
        row("receive payments", []() -> QWidget* {
            PayBillsWindow* w = PayBillsWindow::instance();
            w->prepareForKind(5);
            return shown(w);
        });
        row("charts", []() -> QWidget* { return shown(ChartsWindow::instance()); });
        row("check layout", []() -> QWidget* { return shown(CheckPrintSetupWindow::instance(nullptr)); });
        row("split chooser", []() -> QWidget* {
            auto* w = new SelectSplitPartDialog;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("settings editor", []() -> QWidget* {
            CompanySettingsWindow* w = CompanySettingsWindow::instance();
            // Set in both rows that use this window, because instance() may hand back the one an
            // earlier row left as an assistant. The flag must be set before prepareForUse(), which
            // arranges the window by it.
            w->isSetupAssistant = false;
            w->prepareForUse(); // as the program opens it: its size, page list and buttons
            return shown(w);
        });
        row("setup assistant", []() -> QWidget* {
            CompanySettingsWindow* w = CompanySettingsWindow::instance();
            w->isSetupAssistant = true;
            w->prepareForUse(); // as the program opens it: its size, page list and buttons
            return shown(w);
        });
        row("password entry", []() -> QWidget* {
            auto* w = new PasswordEntryWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("set password", []() -> QWidget* { return shown(CompanyPasswordWindow::instance()); });
        row("preferences", []() -> QWidget* { return shown(PreferencesWindow::instance()); });
        row("about", []() -> QWidget* { return shown(AboutWindow::instance()); });
        row("update", []() -> QWidget* { return shown(UpdateWindow::instance()); });
        row("export account", []() -> QWidget* { return shown(AccountExportWindow::instance()); });
        row("recurring reminder", []() -> QWidget* { return shown(RecurringReminderWindow::instance()); });
        row("recurring editor", []() -> QWidget* {
            auto* w = new RecurringItemWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("account in its own window", [this]() -> QWidget* {
            auto* w = new AccountRegisterWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            Q_UNUSED(this);
            return shown(w);
        });
        // open() returns the report window itself, so shown() is not needed, and the wait in the
        // tests gives it time to lay out.
        row("report", []() -> QWidget* { return ReportWindow::open(9, -1); });
        row("excluded accounts", []() -> QWidget* {
            auto* w = new ExcludedAccountsWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("sync review", []() -> QWidget* { return shown(SyncReviewWindow::instance()); });
        row("delimited import", []() -> QWidget* { return shown(DelimitedImportWindow::instance()); });
        row("address book import", []() -> QWidget* { return shown(AddressBookImportWindow::instance()); });
        row("PayPal statement", []() -> QWidget* { return shown(PayPalImportWindow::instance()); });
        row("Braintree statement", []() -> QWidget* { return shown(BraintreeImportWindow::instance()); });
        row("renumbering progress", []() -> QWidget* { return shown(FiscalYearProgressDialog::instance()); });
    }

    // Tab walks each window as it reads: row by row from the top, left to right within a row,
    // from the control named until the focus comes back to it.
    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QString>("first"); // the object name of the first stop
        // The second argument is looked up as an object name in the opened window, so renaming a
        // control in the program makes its row fail until the name is changed here.
        auto row = [](const char* name, const char* first, Opener o) { QTest::newRow(name) << o << QString::fromLatin1(first); };
        row("main window toolbar", "searchField", []() -> QWidget* {
            Preferences::mainWindowGeometry.clear();
            MainWindow* w = MainWindow::instance();
            w->reloadAccountList();
            return shown(w);
        });
        row("historical data", "modePopup", []() -> QWidget* { return shown(HistoricalDataWindow::instance()); });
        row("recurring reminder", "occurrenceList", []() -> QWidget* { return shown(RecurringReminderWindow::instance()); });
        row("password prompt", "passwordField", []() -> QWidget* {
            auto* w = new PasswordEntryWindow;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return shown(w);
        });
        row("set password", "newPasswordField", []() -> QWidget* { return shown(CompanyPasswordWindow::instance()); });
        row("select account", "accountList", []() -> QWidget* {
            auto* w = new SelectAccountDialog;
            w->setAttribute(Qt::WA_DeleteOnClose);
            // The dialog is shown without showModal(), so its accounts are loaded and the first
            // one selected by hand.
            w->loadAccounts();
            w->accountList()->setListIndex(0);
            return shown(w);
        });
        row("account window", "registerView", [this]() -> QWidget* {
            return AccountRegisterWindow::openFor(m_bank, QStringLiteral("Checking"));
        });
    }
    void tabFollowsReadingOrder()
    {
        QFETCH(Opener, open);
        QFETCH(QString, first);
        // A QPointer becomes null if the window is destroyed while it is opened or activated, and
        // the checks then fail instead of reading a dead object.
        QPointer<QWidget> window = open();
        QVERIFY(window);
        window->activateWindow();
        // Tab moves the focus only in an active window, so the walk must not begin earlier.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* start = window->findChild<QWidget*>(first);
        QVERIFY(start);
        // The helper walks from `start` and returns the steps that go against the layout. An empty
        // list is the pass, and otherwise the steps themselves are the failure's message.
        const QStringList against = TestEnv::tabStepsAgainstLayout(start);
        QVERIFY2(against.isEmpty(), qPrintable(against.join(QStringLiteral("; "))));
    }

    // Windows finished by keys alone, each key sent where the focus is, as a user presses it;
    // each row says in words what the keys did. The setup assistant goes on by Return from
    // every stop of its pages but the address (Space presses a page's buttons), also once the
    // account editor a page's button opened has closed. The account window's buttons are stops of Tab that
    // Space or Return press, their menus are chosen by keys, Ctrl+Return opens the row in the
    // transaction window, and Escape closes the window once no cell is open.
    void keysFinishTheWindow_data()
    {
        QTest::addColumn<std::function<QString()>>("keys");
        QTest::addColumn<QString>("outcome");
        // The lambdas run long after this function has returned, so the rows below capture the
        // helpers by value. A capture by reference would leave them with dead locals.
        const auto row = [](const char* name, const char* outcome, std::function<QString()> keys) {
            QTest::newRow(name) << keys << QString::fromLatin1(outcome);
        };
        // The target is looked up at each press, so a key goes wherever the one before it left the
        // focus, be it a cell editor, a button or another window.
        const auto key = [](int k, Qt::KeyboardModifiers held = Qt::NoModifier) {
            QTest::keyClick(TestEnv::focused(), Qt::Key(k), held);
        };
        const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        // The account window on the bank account, its transaction selected, the register
        // holding the focus.
        const auto accountWindow = [this]() -> QPointer<AccountRegisterWindow> {
            // Null stands for a window that did not become active or did not load its 2 rows
            // within 10 seconds. The rows then return "not loaded", which differs from the
            // expected words and so fails with a readable reason.
            QPointer<AccountRegisterWindow> w = AccountRegisterWindow::openFor(m_bank, QStringLiteral("Checking"));
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w)
                || !QTest::qWaitFor([&] { return !w->registerView->IsLoading() && w->registerView->listCount() == 2; }, 10000))
                return nullptr;
            // Selecting the first row and giving the register the focus sets the starting point
            // the Tab counts below rely on.
            w->registerView->setListIndex(0);
            w->registerView->setFocus(Qt::TabFocusReason);
            return w;
        };
        // Which transaction window the keys opened (and closes it).
        const auto transactionWindow = [](qint64 rowID) -> QString {
            // Looks through the visible top-level windows and closes the transaction windows it
            // meets, so they do not stay over the account window. The given row is compared first,
            // and after that an id of 0 or less counts as a new transaction.
            QString found = QStringLiteral("no transaction window");
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* t = qobject_cast<TransactionWindow*>(top); t && t->isVisible()) {
                    found = t->transactionID == rowID ? QStringLiteral("transaction window on the row")
                            : t->transactionID <= 0   ? QStringLiteral("new transaction window")
                                                      : QStringLiteral("transaction window on another row");
                    t->close();
                }
            }
            return found;
        };
        // The account window may be destroyed by its own closing. The QPointer is then null, which
        // counts as closed.
        const auto stateOf = [](const QPointer<AccountRegisterWindow>& w) {
            return !w || !w->isVisible() ? QStringLiteral("closed") : QStringLiteral("open");
        };

        row("account window: every stop of Tab shows the focus", "plusButton minusButton actionsButton registerView", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            QList<QWidget*> stops;
            // Collects the stops in `stops` and returns those whose focus cannot be seen. The
            // names come out only if there are none of these, so the expected text checks the
            // order of the stops too; the register, where the walk begins, comes last.
            const QStringList unseen = TestEnv::unseenFocusStops(20, &stops);
            QStringList names;
            for (QWidget* stop : std::as_const(stops))
                names << stop->objectName();
            return unseen.isEmpty() ? names.join(QLatin1Char(' ')) : unseen.join(QStringLiteral("; "));
        });
        row("account window: Escape in the list", "closed", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            key(Qt::Key_Escape);
            return stateOf(w);
        });
        row("account window: Escape in an open cell, then again", "cell open; edit dropped, open; closed", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            // The first ten cells of the row, kept to prove that Escape puts back what typing
            // changed.
            QStringList before;
            for (int c = 0; c < 10; ++c)
                before << w->registerView->cellText(0, c);
            key(Qt::Key_F2);
            // Two signs are needed: the register says it is editing, and the focus has moved off
            // it into the cell's editor. Otherwise the digits typed next would go to the list.
            QStringList steps{w->registerView->isEditing && TestEnv::focused() != w->registerView ? QStringLiteral("cell open")
                                                                                                   : QStringLiteral("no cell open")};
            QTest::keyClicks(TestEnv::focused(), QStringLiteral("77"));
            key(Qt::Key_Escape);
            QStringList after;
            for (int c = 0; c < 10; ++c)
                after << w->registerView->cellText(0, c);
            // Equal cells alone would not do, as the register could still regard the row as
            // changed. hasTypedChanges must be false as well, and the window must have outlived
            // this first Escape.
            steps << (after == before && !w->registerView->hasTypedChanges ? QStringLiteral("edit dropped, ") : QStringLiteral("edit kept, "))
                         + stateOf(w);
            key(Qt::Key_Escape);
            steps << stateOf(w);
            return steps.join(QStringLiteral("; "));
        });
        row("account window: Tab to +, Space, New Transaction", "plusButton; new transaction window", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            // The register is the last stop, so one Tab goes round to the first button.
            key(Qt::Key_Tab);
            const QString stop = focusName();
            // The menu's keys are handed over before the press that opens it, as an open menu may
            // hold up the caller until it closes. Down and Return then choose the item named in
            // the row's title.
            TestEnv::keysInNextMenu({Qt::Key_Down, Qt::Key_Return}, [=] { key(Qt::Key_Space); });
            return stop + QStringLiteral("; ") + transactionWindow(-1);
        });
        row("account window: Tab to the gear, Return, Edit Transaction...", "actionsButton; transaction window on the row", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            const qint64 id = w->registerView->transactionIDAt(0);
            // From the register three Tabs pass + and - and stop at the gear. Its object name is
            // checked in the outcome, so a changed Tab order shows there.
            for (int i = 0; i < 3; ++i)
                key(Qt::Key_Tab);
            const QString stop = focusName();
            TestEnv::keysInNextMenu({Qt::Key_Down, Qt::Key_Return}, [=] { key(Qt::Key_Return); });
            return stop + QStringLiteral("; ") + transactionWindow(id);
        });
        row("account window: Ctrl+Return on the row", "transaction window on the row", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            // Read before the key is pressed, so the window that opens is compared with the row
            // that was selected at that moment.
            const qint64 id = w->registerView->transactionIDAt(0);
            key(Qt::Key_Return, Qt::ControlModifier);
            return transactionWindow(id);
        });
        row("account window: Ctrl+Return in an open cell", "transaction window on the row", [=] {
            QPointer<AccountRegisterWindow> w = accountWindow();
            if (!w)
                return QStringLiteral("not loaded");
            const qint64 id = w->registerView->transactionIDAt(0);
            // Opens a cell first, so Ctrl+Return is received by the cell's editor instead of the
            // list and must still lead to the transaction.
            key(Qt::Key_F2);
            key(Qt::Key_Return, Qt::ControlModifier);
            return transactionWindow(id);
        });
        row("account window: Tab to -, Space, Cancel", "minusButton; Are you sure you want to delete this Transaction?; 2 rows",
            [=] {
                QPointer<AccountRegisterWindow> w = accountWindow();
                if (!w)
                    return QStringLiteral("not loaded");
                key(Qt::Key_Tab);
                key(Qt::Key_Tab);
                const QString stop = focusName();
                // The answer must be ready before Space, because the question is asked while that
                // key press is being handled. The 2 rows in the outcome show that Cancel deleted
                // nothing.
                TestEnv::prompter().answers = QStringList{QStringLiteral("Cancel")};
                key(Qt::Key_Space);
                return QStringList{stop, TestEnv::prompter().lastMessage(),
                                   QStringLiteral("%1 rows").arg(w->registerView->listCount())}
                    .join(QStringLiteral("; "));
            });

        // The assistant, as the program shows it for a new company file.
        const auto assistant = []() -> QPointer<CompanySettingsWindow> {
            // The flag goes before prepareForUse(), as in the window table. The result is null if
            // the window does not become active, since keys sent then would not reach it.
            QPointer<CompanySettingsWindow> w = CompanySettingsWindow::instance();
            w->isSetupAssistant = true;
            w->prepareForUse();
            w->show();
            w->activateWindow();
            return QTest::qWaitForWindowActive(w) ? w : nullptr;
        };
        // Ends a row's use of the assistant. The pointer may be null already, when a key has
        // closed and destroyed the window.
        const auto finish = [](const QPointer<CompanySettingsWindow>& w) {
            if (w) {
                w->isFinished = true;
                w->close();
            }
        };
        row("assistant: Space on Create New Account..., a name, Return, Return",
            "Till listed; focus on newAccountButton; People, no editor", [=] {
                QPointer<CompanySettingsWindow> w = assistant();
                if (!w)
                    return QStringLiteral("not shown");
                // Page 4 holds the Create New Account... button. The outcome ends with "People",
                // the name of page 5, so it shows that the last Return moved exactly one page on.
                w->pageList->setListIndex(4);
                w->newAccountButton->setFocus(Qt::TabFocusReason);
                key(Qt::Key_Space);
                // Finds the visible account editor, or null. The cast in the last return gives
                // both returns the same type, which a lambda without a declared one needs.
                const auto editorShown = [] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* e = qobject_cast<AccountWindow*>(top); e && e->isVisible())
                            return e;
                    return static_cast<AccountWindow*>(nullptr);
                };
                // The editor may be destroyed when Return finishes it, so it is held in a
                // QPointer, and the wait below accepts either a null pointer or a hidden window.
                QPointer<AccountWindow> editor = editorShown();
                if (!editor)
                    return QStringLiteral("no editor");
                // (waiting for the editor itself: a window whose parent is active counts as active)
                editor->activateWindow();
                if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == editor; }))
                    return QStringLiteral("editor not active");
                QTest::keyClicks(TestEnv::focused(), QStringLiteral("Till"));
                key(Qt::Key_Return);
                // An editor that stays open has usually refused something, so the messages it gave
                // and the focus are put into the words that the failed comparison prints.
                if (!QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }))
                    return QStringLiteral("the editor stays: ") + TestEnv::prompter().messages().join(QStringLiteral("|")) + QStringLiteral(" focus ") + focusName();
                w->activateWindow(); // as the window manager does when the editor goes
                if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }))
                    return QStringLiteral("the assistant is not active again");
                QStringList steps;
                // Each match adds its own words, so an account created twice would read "Till
                // listed" twice and fail the row.
                for (int i = 0; i < w->accountList->listCount(); ++i)
                    if (w->accountList->cellText(i, 0) == QLatin1String("Till"))
                        steps << QStringLiteral("Till listed");
                steps << QStringLiteral("focus on ") + focusName();
                // The focus is back on the button that opened the editor. Return must turn the
                // page here and not press the button again, which is why the step also says
                // whether an editor came up.
                key(Qt::Key_Return);
                steps << w->pageList->cellText(w->pageList->listIndex(), 0) + (editorShown() ? QStringLiteral(", an editor")
                                                                                              : QStringLiteral(", no editor"));
                // An unexpected editor is closed before the assistant, so it does not remain for
                // the next row.
                if (AccountWindow* again = editorShown())
                    again->close();
                finish(w);
                return steps.join(QStringLiteral("; "));
            });
        row("assistant: Return at every stop of the pages before the last", "every stop goes on", [=] {
            QPointer<CompanySettingsWindow> w = assistant();
            if (!w)
                return QStringLiteral("not shown");
            QStringList stays;
            // The last page is left out, as there is no page after it for Return to go to.
            const int last = int(w->pageList->listCount()) - 1;
            for (int page = 0; page < last; ++page) {
                w->pageList->setListIndex(page);
                w->pageList->setFocus(Qt::TabFocusReason);
                // The stops are collected first and tried afterwards, because Return turns the
                // page and would break off the walk by Tab. They are QPointers, as turning pages
                // may destroy controls.
                QList<QPointer<QWidget>> stops;
                // Ends when the focus is lost or comes to a stop already noted. The limit of 60
                // ends a walk that does neither.
                for (int i = 0; i < 60; ++i) {
                    key(Qt::Key_Tab);
                    QWidget* at = QApplication::focusWidget();
                    if (!at || stops.contains(at))
                        break;
                    stops << at;
                }
                for (const QPointer<QWidget>& stop : std::as_const(stops)) {
                    // Return in the address begins a new line; Previous and Leave Setup
                    // Assistant do what they say.
                    if (!stop || stop.data() == w->previousButton || stop.data() == w->leaveAssistantButton
                        || qobject_cast<QPlainTextEdit*>(stop.data()))
                        continue;
                    // The Return before this has normally moved on, so the page is set again for
                    // every stop. Without it the stop would be on a hidden page.
                    w->pageList->setListIndex(page);
                    stop->setFocus(Qt::TabFocusReason);
                    // A control that does not take the focus at this moment, being disabled for
                    // instance, is no stop now, and Return would test some other control in its
                    // name.
                    if (QApplication::focusWidget() != stop)
                        continue;
                    key(Qt::Key_Return);
                    if (!w || !w->isVisible())
                        return QStringLiteral("closed at ") + stop->objectName();
                    // The page must be exactly the next one. Staying, and going further than one
                    // page, are both noted with the page's name and the stop.
                    if (w->pageList->listIndex() != page + 1)
                        stays << w->pageList->cellText(page, 0) + QStringLiteral(": ") + stop->objectName();
                    // A dialog that Return opened is closed, since a modal window would keep the
                    // keys from the remaining stops.
                    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w)
                        modal->close();
                }
            }
            finish(w);
            return stays.isEmpty() ? QStringLiteral("every stop goes on") : QStringLiteral("stays at ") + stays.join(QStringLiteral(", "));
        });

        // The small windows: Return in the reminder's list presses Create, its default button (a
        // cell open takes the first Return, which ends the edit); Escape and the close box are
        // Cancel at the password prompt, Escape is Cancel in Set Company Password; Tab, Space
        // presses the button Tab reaches in reading order.
        using Keys = QList<QKeyCombination>;
        // The accounts are read through `this` when the row runs. The ids do not exist yet while
        // the table is being built.
        const KeyRun reminder = [this](const Keys& keys) { return DialogKeys::reminder(keys, m_bank, m_expense); };
        const KeyRun prompt = &DialogKeys::passwordPrompt;
        const KeyRun setPassword = &DialogKeys::setPassword;
        const KeyRun selectAccount = &DialogKeys::selectAccount;
        // `run` and `keys` are copied into the stored function, which outlives them. `row` can be
        // taken by reference, as it is used only while the table is built.
        const auto keysRow = [&row](const char* name, const KeyRun& run, const Keys& keys, const char* happened) {
            row(name, happened, [run, keys] { return run(keys); });
        };
        const QKeyCombination tab(Qt::Key_Tab), space(Qt::Key_Space), ret(Qt::Key_Return), esc(Qt::Key_Escape);
        keysRow("reminder: Return", reminder, {ret}, "created 5.00 5.00, closed");
        keysRow("reminder: Enter", reminder, {QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)}, "created 5.00 5.00, closed");
        // The first Return is spent on the cell, so nothing is created yet and the window stays
        // open.
        keysRow("reminder: typed, Return ends the cell", reminder, {Qt::Key_7, ret}, "created nothing, open");
        // The 7 goes into the amount of the first occurrence and the second keeps its 5.00, hence
        // "7.00 5.00" in order of date.
        keysRow("reminder: typed, Return, Return", reminder, {Qt::Key_7, ret, ret}, "created 7.00 5.00, closed");
        keysRow("reminder: F2, Return, Return", reminder, {Qt::Key_F2, ret, ret}, "created 5.00 5.00, closed");
        keysRow("password prompt: Escape", prompt, {esc}, "PasswordEntryWindow; not opened");
        keysRow("password prompt: close box", prompt, {closeBoxKey}, "PasswordEntryWindow; not opened");
        // One Tab from the password field must reach Cancel. If the order changed, Space would
        // press another button and the outcome would differ.
        keysRow("password prompt: Tab, Space is Cancel", prompt, {tab, space}, "PasswordEntryWindow; not opened");
        // The letter keys are sent without Shift and so type "pw", the password
        // DialogKeys::passwordPrompt() stores in the file.
        keysRow("password prompt: typed, Return", prompt, {Qt::Key_P, Qt::Key_W, ret}, "PasswordEntryWindow; opened");
        keysRow("set password: Escape", setPassword, {esc}, "CompanyPasswordWindow; said nothing; 0 stored");
        keysRow("set password: Tab, Tab, Space is Cancel", setPassword, {tab, tab, space},
            "CompanyPasswordWindow; said nothing; 0 stored");
        // Tab leads from the first field to the second, both get the same letter, and the count of
        // 1 shows that one password record was written.
        keysRow("set password: typed twice, Return", setPassword, {Qt::Key_A, tab, Qt::Key_A, ret},
            "CompanyPasswordWindow; Your password has been successfully updated!; 1 stored");
        // Three windows are seen: the dialog, the account editor opened over it, and the dialog
        // again after the editor's Escape. A further Escape leaves it without a choice.
        keysRow("select account: Tab, Space is New Account...", selectAccount, {tab, space},
            "SelectAccountDialog AccountWindow SelectAccountDialog; none chosen");
        keysRow("select account: Tab, Tab, Space is Cancel", selectAccount, {tab, tab, space},
            "SelectAccountDialog; none chosen");
        // Tab passes New Account... and Cancel before it stops at OK. "Checking" is the account
        // selected in the list when the dialog opens.
        keysRow("select account: Tab three times, Space is OK", selectAccount, {tab, tab, tab, space},
            "SelectAccountDialog; Checking");
        keysRow("select account: Escape", selectAccount, {esc}, "SelectAccountDialog; none chosen");
    }
    void keysFinishTheWindow()
    {
        QFETCH(std::function<QString()>, keys);
        QFETCH(QString, outcome);
        // The whole course of keys runs inside the comparison, so a failure prints what happened
        // next to what was expected.
        QCOMPARE(keys(), outcome);
    }

    // A message box with a short message is still wide enough for its title beside the frame's
    // buttons.
    void messageBoxTitleShowsWhole()
    {
        Prompter::Request r;
        // The explanation stays empty, so nothing but the title can make the box wide.
        r.message = QStringLiteral("Saved.");
        std::unique_ptr<QMessageBox> box = Prompter::messageBox(r);
        box->show();
        QCoreApplication::processEvents();
        QFont bold = box->font();
        bold.setBold(true);
        // The title is measured in bold, and 100 px are added for the frame's buttons and its
        // edges. A title of 70 px thus asks for a box of 170.
        QVERIFY2(box->width() >= advance(bold, QStringLiteral("Quillmark")) + 100, qPrintable(QString::number(box->width())));
        const QStringList cut = cutTexts(box.get(), QStringLiteral("message box"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // Every kind of message the program shows, with its longest arguments: the message box
    // shows all of it, wrapped, and scrolls rather than growing past the screen.
    void everyMessageShowsWhole_data()
    {
        // The rows hold functions that make the program show its message. They run within the
        // test, after init() has reset the prompter that records them.
        QTest::addColumn<std::function<void()>>("show");
        // A long detail with a path in it, so the boxes for database errors are tried with far
        // more text than their fixed wording.
        const QString detail = QStringLiteral("database or disk is full: while writing page 48213 of "
                                              "/home/someone/Documents/Bookkeeping/Company files/2026/"
                                              "Quillmark Company of Massachusetts Institute.qmkd");
        // `code` and `detail` are copied into the row's function, which runs when this function's
        // locals are gone.
        auto databaseError = [&](const char* name, int code) {
            QTest::newRow(name) << std::function<void()>([code, detail] { App().showDatabaseError(false, code, detail); });
        };
        // The codes are SQLite's result codes, apart from the Db ones further down. Each row
        // passes the same detail, so the rows differ by the code alone.
        databaseError("disk full", SQLITE_FULL);
        databaseError("read-only", SQLITE_READONLY);
        databaseError("busy", SQLITE_BUSY);
        databaseError("locked", SQLITE_LOCKED);
        databaseError("not a company file", SQLITE_NOTADB);
        databaseError("input or output", SQLITE_IOERR);
        databaseError("cannot open", SQLITE_CANTOPEN);
        databaseError("permission", SQLITE_PERM);
        databaseError("another failure", SQLITE_CONSTRAINT);
        databaseError("damaged", SQLITE_CORRUPT);
        databaseError("import writing", Db::BulkWriteBusy);
        QTest::newRow("own long write")
            << std::function<void()>([] { App().showDatabaseError(false, Db::OwnWriteBusy, Db::ownWriteBusyMessage()); });
        QStringList ids, currencies;
        // 400 entries in each list make a message that cannot stand on a screen line by line,
        // which puts the scrolling pane to the test.
        for (int i = 0; i < 400; ++i) {
            ids << QStringLiteral("BW-INV-2026-%1").arg(100000 + i);
            currencies << SyncImport::itemWithCurrency(QStringLiteral("BW-PAY-%1").arg(200000 + i), QStringLiteral("CHF"));
        }
        QTest::newRow("sync items passed over")
            << std::function<void()>([ids, currencies] { prompter().showMessageBox(SyncImport::passedOverMessage(ids, currencies)); });
        QTest::newRow("sync invoices imported") << std::function<void()>([currencies] {
            // Large counts together with the 400 currency entries give this message a long first
            // part as well as a long list.
            SyncImport::InvoiceOutcome out;
            out.added = 12840;
            out.updated = 3175;
            out.skipped = 48;
            out.unknownCurrency = currencies;
            prompter().showMessageBox(SyncImport::invoiceResultMessage(out));
        });
        QTest::newRow("sync, a few passed over")
            << std::function<void()>([ids, currencies] {
                   // The counterpart to the long lists: 3 ids and 2 currency entries, which should
                   // fit without help from a scrolling pane.
                   prompter().showMessageBox(SyncImport::passedOverMessage(ids.mid(0, 3), currencies.mid(0, 2)));
               });
        QVector<ImportProblem> problems;
        for (int i = 0; i < 300; ++i)
            problems.append({i * 3 + 1, QStringLiteral("The amount \"12,34.5.6\" cannot be read as a number, and the "
                                                       "account \"Massachusetts Institute of Technology Federal Credit "
                                                       "Union\" is not in the company file.")});
        QTest::newRow("import lines refused") << std::function<void()>([problems] {
            // The short sentence is the message and the list is the explanation, so cutMessage()
            // looks for them in two labels.
            prompter().showMessageBox(QStringLiteral("The file cannot be imported, so nothing was imported. Lines that "
                                                     "cannot be read: 300"),
                                      ImportFileText::problemsText(problems, int(problems.size())));
        });
        QTest::newRow("a path without spaces") << std::function<void()>([] {
            // The path has no space to wrap at, so a label that breaks lines only between words
            // would need the width of the whole path.
            prompter().askButtons(Prompter::Kind::Warn, QStringLiteral("The backup could not be written."),
                                  QStringLiteral("/home/someone/Documents/Bookkeeping/Backups/2026/December/"
                                                 "Quillmark-Company-of-Massachusetts-Institute-2026-12-15.qmkb"),
                                  {QStringLiteral("Try Again"), QStringLiteral("Cancel")}, 1);
        });
    }

    void everyMessageShowsWhole()
    {
        QFETCH(std::function<void()>, show);
        // The test prompter records the request instead of waiting for a user. cutMessage() then
        // builds the real box from the recorded request.
        show();
        // Without this, a row that showed no message at all would leave the loop empty and pass.
        QVERIFY(!TestEnv::prompter().asked.isEmpty());
        for (const Prompter::Request& r : std::as_const(TestEnv::prompter().asked)) {
            const QStringList cut = cutMessage(r);
            QVERIFY2(cut.isEmpty(), qPrintable(QLatin1Char('\n') + cut.join(QLatin1Char('\n'))));
        }
    }

    void everyTextShowsWhole()
    {
        QFETCH(Opener, open);
        // Held in a QPointer, as an opener may return null and a window may be destroyed while its
        // events are handled.
        QPointer<QWidget> window = open();
        QVERIFY(window);
        QTest::qWait(50);
        // The name of the data row serves as `where`, so fault lines and picture names tell which
        // window they belong to.
        QStringList cut = checkAllPages(window, QString::fromLatin1(QTest::currentDataTag()));
        // QM_LAYOUT_FITS_SCREEN=1 (the run at 150 % on a screen of 1400x900): the window lies
        // on the screen, and is small enough for a title bar above it (the window manager's
        // frame moves it down by that much).
        // Nor does its content scroll in its pane: every control, the setup assistant's Next
        // among them, shows without scrolling.
        const bool fitsScreen = qEnvironmentVariableIntValue("QM_LAYOUT_FITS_SCREEN") == 1;
        const QRect area = window->screen()->availableGeometry();
        // The frame extended upwards by the title bar. A frame 880 px high becomes 896, too much
        // for a screen with 890 px available.
        const QRect placed = window->frameGeometry().adjusted(0, -kTitleBar, 0, 0);
        for (const QScrollArea* pane : window->findChildren<QScrollArea*>(QStringLiteral("contentPane"))) {
            // A pane without a widget gives an invalid size of -1 x -1, which is never larger than
            // the viewport and so raises no fault.
            const QSize content = pane->widget() ? pane->widget()->size() : QSize();
            const QSize shown = pane->viewport()->size();
            if (fitsScreen && pane->isVisible() && (content.height() > shown.height() || content.width() > shown.width()))
                cut << QStringLiteral("the content (%1x%2) scrolls in a pane of %3x%4")
                           .arg(content.width())
                           .arg(content.height())
                           .arg(shown.width())
                           .arg(shown.height());
        }
        // The position is tested without the title bar and the size with it: the window manager
        // may move the window down to make room, but it cannot make the window smaller.
        if (fitsScreen
            && (!area.contains(window->frameGeometry()) || placed.height() > area.height()
                || placed.width() > area.width()))
            cut << QStringLiteral("the window with its title bar (%1,%2 %3x%4) leaves the screen (%5x%6)")
                       .arg(placed.left())
                       .arg(placed.top())
                       .arg(placed.width())
                       .arg(placed.height())
                       .arg(area.width())
                       .arg(area.height());
        QVERIFY2(cut.isEmpty(), qPrintable(QLatin1Char('\n') + cut.join(QLatin1Char('\n'))));
    }

    // Alt with a letter types nothing into any field of any window: it is a mnemonic of the
    // window (a menu of its menu bar, an underlined button) or nothing. Every field shown gets
    // Alt+F, the key of a File menu, in a window without a menu bar, and otherwise Alt with a
    // letter none of the window's mnemonics uses.
    void altLetterTypesNothing_data() { everyTextShowsWhole_data(); }
    // Opens the windows of everyTextShowsWhole_data(), finds a letter that is free in the window,
    // and presses it with Alt in each field that can be typed into. Texts that changed are
    // collected, so one run names all the fields at fault.
    void altLetterTypesNothing()
    {
        QFETCH(Opener, open);
        QPointer<QWidget> window = open();
        QVERIFY(window);
        window->activateWindow();
        // Fields receive the focus only in an active window, and without it the loop below would
        // pass over them.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QString taken; // the letters of the window's mnemonics
        // Notes the letter after a single "&" in lower case. A doubled "&" is a literal one and is
        // stepped over as a pair: "Save && &Close" yields "c" and nothing else. An "&" at the very
        // end has no letter and is not looked at.
        auto noteMnemonic = [&taken](const QString& text) {
            for (int i = 0; i + 1 < text.size(); ++i) {
                if (text.at(i) != QLatin1Char('&'))
                    continue;
                if (text.at(i + 1) != QLatin1Char('&'))
                    taken += text.at(i + 1).toLower();
                ++i;
            }
        };
        for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
            noteMnemonic(b->text());
        // Labels are taken in whether or not they have a buddy. At worst this rules out a letter
        // that would have been free.
        for (const QLabel* l : window->findChildren<QLabel*>())
            noteMnemonic(l->text());
        for (const QGroupBox* g : window->findChildren<QGroupBox*>())
            noteMnemonic(g->title());
        const QList<QMenuBar*> bars = window->findChildren<QMenuBar*>();
        // The entries of the menu bar itself are enough, since Alt with a letter opens a menu and
        // does not reach the items inside a closed one.
        for (const QMenuBar* bar : bars)
            for (const QAction* a : bar->actions())
                noteMnemonic(a->text());
        QChar letter;
        // "f" stands first, so it is used wherever no mnemonic has it. The others follow in order
        // until one is free.
        for (const QChar c : QStringLiteral("fzqxjkvwy"))
            if (!taken.contains(c)) {
                letter = c;
                break;
            }
        // If every candidate were taken, the test fails here, because pressing a mnemonic would
        // set off its action instead of testing the fields.
        QVERIFY(!letter.isNull());
        // Qt's codes for the letter keys follow one another, so the distance from 'a' gives the
        // key: "f" is 5 after 'a', and Key_A + 5 is Key_F.
        const Qt::Key key = Qt::Key(Qt::Key_A + (letter.unicode() - 'a'));
        // The text of a field, whichever of the four kinds it is. The last line takes what is left
        // to be a spin box without a test, so the caller must have sorted out other widgets first,
        // as the loop below does.
        auto textOf = [](const QWidget* field) -> QString {
            if (auto* line = qobject_cast<const QLineEdit*>(field))
                return line->text();
            if (auto* area = qobject_cast<const QTextEdit*>(field))
                return area->toPlainText();
            if (auto* plain = qobject_cast<const QPlainTextEdit*>(field))
                return plain->toPlainText();
            return qobject_cast<const QAbstractSpinBox*>(field)->text();
        };
        QStringList typedInto;
        QList<QPointer<QWidget>> children; // a key may close a part of the window
        for (QWidget* child : window->findChildren<QWidget*>())
            children.append(child);
        // The list was made before the first key, so fields destroyed since then are null in it
        // and are passed over.
        for (const QPointer<QWidget>& field : std::as_const(children)) {
            if (!window || !window->isVisible())
                break;
            // Fields on hidden pages are left out too: what is tested is the window as its opener
            // left it.
            if (!field || !field->isVisible() || !field->isEnabled() || field->focusPolicy() == Qt::NoFocus)
                continue;
            const auto* line = qobject_cast<const QLineEdit*>(field);
            const auto* area = qobject_cast<const QTextEdit*>(field);
            const auto* plain = qobject_cast<const QPlainTextEdit*>(field);
            const auto* spin = qobject_cast<const QAbstractSpinBox*>(field);
            // A widget goes on if it is one of the four kinds and not read-only. Each cast is
            // tested before its use, as at least three of them are null for a given widget.
            if (!(line && !line->isReadOnly()) && !(area && !area->isReadOnly()) && !(plain && !plain->isReadOnly())
                && !(spin && !spin->isReadOnly()))
                continue;
            field->setFocus(Qt::TabFocusReason);
            QWidget* focus = QApplication::focusWidget();
            // Focus may be passed on by a proxy: the line edit inside a spin box hands it to the
            // spin box. The field counts as focused if it has the focus itself or is joined by a
            // proxy, in either direction, to the widget that has it.
            if (focus != field && (!focus || focus->focusProxy() != field) && field->focusProxy() != focus)
                continue; // a field that takes no focus here (its window keeps it elsewhere)
            const QString before = textOf(field);
            QTest::keyClick(TestEnv::focused(), key, Qt::AltModifier);
            // The key may have destroyed the field, so the pointer is tested again before its text
            // is read.
            if (field && textOf(field) != before)
                typedInto << QStringLiteral("%1: \"%2\" became \"%3\"").arg(field->objectName(), before, textOf(field));
        }
        // The message begins with the key that was pressed, since the letter differs from window
        // to window.
        QVERIFY2(typedInto.isEmpty(), qPrintable(QStringLiteral("Alt+%1: ").arg(letter) + typedInto.join(QStringLiteral("; "))));
    }
};

// The class with Q_OBJECT stands in this .cpp, so its generated moc code has to be included after
// it. Without that the test functions would not be found and the program would not link.
QM_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
