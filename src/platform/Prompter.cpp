/*
 * Puts messages, questions, file choices and menus to the user through Qt's modal dialogs, and
 * lets another Prompter take the place of the default one. The message helpers fill a Request and
 * pass it to ask, which has messageBox build the box, runs it and returns the text of the chosen
 * button. Message boxes and the text prompt tell KeyRouter before they open and after they close,
 * then hand it the finished dialog to delete. The file, folder, colour and printer calls go
 * straight to Qt without that step.
 */
#include "platform/Prompter.h"

#include "platform/KeyRouter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QGridLayout>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {
Prompter g_qtPrompter;
// Not owned. Null means g_qtPrompter answers; an installed prompter must stay alive until another
// one, or null, is installed.
Prompter* g_prompter = nullptr;

QMessageBox::Icon toQt(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information: return QMessageBox::Information;
    case Prompter::Icon::Caution: return QMessageBox::Warning;
    case Prompter::Icon::Stop: return QMessageBox::Critical;
    case Prompter::Icon::Question: return QMessageBox::Question;
    case Prompter::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A message's line breaks as the labels show them: some texts end their lines with a carriage
// return alone, which a label would show as nothing.
QString withLineBreaks(QString text)
{
    // The pair goes first: replacing lone carriage returns before it would turn "a\r\nb" into
    // "a\n\nb" and show an extra empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QLabel* wrappingLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A message too long for the screen: its message and explanation move into a scrolling pane
// as tall as the screen leaves room for, in place of the box's own label, so that the box
// never grows past the screen and every line can still be read.
void scrollWhenTallerThanScreen(QMessageBox* box, const QString& message, const QString& explanation)
{
    // The label is found by the object name Qt gives it. Without it or a grid layout the box stays
    // as it was.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !label)
        return;
    const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // An available width of 1920 gives 500, one of 800 gives 400. The text is measured at this
    // width and the pane is sized from it, so both wrap alike.
    const int textWidth = std::min(available.width() / 2, 500);
    const QFontMetrics metrics(box->font());
    auto heightOf = [&](const QString& text) {
        // The rectangle is tall enough that only its width limits the text, so the result is the
        // height of the wrapped lines.
        return text.isEmpty() ? 0
                              : metrics.boundingRect(QRect(0, 0, textWidth, 1000000), Qt::TextWordWrap, text).height();
    };
    // Room for the title bar, the button row and the margins around them.
    const int chrome = 6 * metrics.height() + 60;
    // With a font height of 16 the chrome is 6 * 16 + 60 = 156, so an available height of 1040
    // leaves 884 for the text.
    const int room = available.height() - chrome;
    // The extra font height stands for the gap between the two texts, the same as the column's
    // spacing below.
    const int needed = heightOf(message) + heightOf(explanation) + (explanation.isEmpty() ? 0 : metrics.height());
    if (needed <= room)
        return;
    auto* pane = new QScrollArea(box);
    pane->setObjectName(QStringLiteral("messagePane"));
    pane->setFrameShape(QFrame::NoFrame);
    pane->setWidgetResizable(true);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below gives it to the pane.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics.height());
    column->addWidget(wrappingLabel(message, QStringLiteral("messageText"), content));
    if (!explanation.isEmpty())
        column->addWidget(wrappingLabel(explanation, QStringLiteral("explanationText"), content));
    column->addStretch(1);
    pane->setWidget(content);
    const int scrollBar = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
    // The scroll bar's width is added so that it does not eat into textWidth. The floor of six
    // lines holds when a very low screen leaves little or no room.
    pane->setMinimumSize(textWidth + scrollBar + 4, std::max(room, 6 * metrics.height()));
    // Both texts now live in the pane; left here as well, they would still make the box tall.
    // Clearing them can replace the grid, so neither pointer from above may be used afterwards.
    box->setText(QString());
    box->setInformativeText(QString());
    grid = qobject_cast<QGridLayout*>(box->layout()); // the box lays itself out again
    label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !label)
        return;
    // The pane takes over the label's cell and span; row 0, column 1 serves if the grid does not
    // hold the label.
    int index = grid->indexOf(label), row = 0, col = 1, rowSpan = 1, colSpan = 1;
    if (index >= 0)
        grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
    // Hidden rather than deleted, since QMessageBox still keeps and uses its label.
    label->hide();
    grid->addWidget(pane, row, col, rowSpan, colSpan);
}
} // namespace

Prompter& Prompter::instance() { return g_prompter ? *g_prompter : g_qtPrompter; }
void Prompter::install(Prompter* prompter) { g_prompter = prompter; }

// The caller owns the box. Buttons are appended in the order of the request, so a position in that
// list is also a position in r.buttons.
std::unique_ptr<QMessageBox> Prompter::messageBox(const Request& r, QList<QPushButton*>* buttons)
{
    QWidget* parent = r.parent ? r.parent : QApplication::activeWindow();
    const QString title = r.title.isEmpty() ? QStringLiteral("Quillmark") : r.title;
    const QString message = withLineBreaks(r.message), explanation = withLineBreaks(r.explanation);
    auto box = std::make_unique<QMessageBox>(toQt(r.icon), title, message, QMessageBox::NoButton, parent);
    box->setInformativeText(explanation);
    for (int i = 0; i < r.buttons.size(); ++i) {
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        // Cancel is tested first, so a button that is both cancel and default gets the reject
        // role. The separate checks below still make it the answer to both Return and Escape.
        if (i == r.cancelIndex)
            role = QMessageBox::RejectRole;
        else if (i == r.defaultIndex)
            role = QMessageBox::AcceptRole;
        QPushButton* b = box->addButton(r.buttons.at(i), role);
        if (buttons)
            buttons->append(b);
        if (i == r.defaultIndex)
            box->setDefaultButton(b);
        if (i == r.cancelIndex)
            box->setEscapeButton(b);
    }
    // Must come before the title spacer is added: clearing the box's text can rebuild the grid,
    // and the spacer would be lost with it.
    scrollWhenTallerThanScreen(box.get(), message, explanation);
    // A short message makes a narrow box, whose title bar would cut the title: the box keeps
    // room for the title (in a bold title-bar face) and the frame's buttons beside it.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + 140;
    // QMessageBox takes its size from its layout, so the least width is set by a spacer of no
    // height in a new last row across all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    return box;
}

QString Prompter::ask(const Request& r)
{
    KeyRouter::expectQuestion(r.takesKeysTypedAhead ? KeyRouter::Asking::FlowQuestion : KeyRouter::Asking::Message);
    QList<QPushButton*> buttons;
    std::unique_ptr<QMessageBox> box = messageBox(r, &buttons);
    box->exec();
    KeyRouter::questionAnswered();
    // Read while the box still exists. The index is -1 when the clicked button is not one of the
    // request's, such as the OK that QMessageBox adds to a box without buttons; the answer is then
    // an empty string.
    const int i = buttons.indexOf(qobject_cast<QPushButton*>(box->clickedButton()));
    // Keys typed right after the answer may still be on their way to the closed box.
    KeyRouter::deleteWhenHandedOver(box.release());
    return i >= 0 ? r.buttons.at(i) : QString();
}

void Prompter::showMessageBox(const QString& message, const QString& explanation, QWidget* parent)
{
    Request r;
    r.message = message;
    r.explanation = explanation;
    r.parent = parent;
    r.cancelIndex = 0;
    ask(r);
}

// For a Warn with buttons {"Delete", "Cancel"} and cancelIndex 1, button 1 becomes the default, so
// Return cancels. With another kind the default would be button 0.
QString Prompter::askButtons(Kind kind, const QString& message, const QString& explanation, const QStringList& buttons,
                             int cancelIndex, Icon icon, QWidget* parent)
{
    Request r;
    r.message = message;
    r.explanation = explanation;
    r.buttons = buttons;
    r.cancelIndex = cancelIndex;
    // A warning with no Cancel among its buttons keeps its first button the default.
    r.defaultIndex = kind != Kind::Warn || cancelIndex < 0 ? 0 : cancelIndex;
    r.icon = icon;
    r.parent = parent;
    r.takesKeysTypedAhead = kind == Kind::Confirm;
    return ask(r);
}

bool Prompter::confirmRemoval(const QString& message, const QString& explanation, const QString& action,
                              const QString& keep, Icon icon, QWidget* parent)
{
    Request r;
    r.message = message;
    r.explanation = explanation;
    r.buttons = {action, keep};
    // Return and Escape both keep the item, so removing takes a deliberate choice. The answer is
    // compared by its text, so action and keep must differ.
    r.defaultIndex = 1;
    r.cancelIndex = 1;
    r.icon = icon;
    r.parent = parent;
    return ask(r) == action;
}

// Cancelling gives an empty string, as it also does in saveFileName and folder.
QString Prompter::openFileName(const QString& caption, const QString& dir, const QString& filter, QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Prompter::saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter,
                               QWidget* parent, bool asksBeforeReplacing)
{
    // With the question turned off, the path of an existing file comes back without a word to the
    // user, so the caller has to deal with that file.
    return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter, nullptr,
                                        asksBeforeReplacing ? QFileDialog::Options()
                                                            : QFileDialog::Options(QFileDialog::DontConfirmOverwrite));
}

QString Prompter::folder(const QString& caption, const QString& dir, QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QColor> Prompter::color(const QColor& initial, const QString& title, QWidget* parent)
{
    const QColor c = QColorDialog::getColor(initial, parent, title);
    // Qt reports a cancelled choice as an invalid colour; callers get nullopt instead.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> Prompter::text(const QString& title, const QString& label, const QString& initial,
                                      bool password, QWidget* parent)
{
    KeyRouter::expectQuestion(KeyRouter::Asking::FlowQuestion);
    // On the heap because KeyRouter takes it over after it closes; the typed text is therefore
    // read before the handover. Accepting an empty field returns an empty string, while cancelling
    // returns nullopt.
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(initial);
    dialog->setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    const bool ok = dialog->exec() == QDialog::Accepted;
    KeyRouter::questionAnswered();
    const QString t = dialog->textValue();
    KeyRouter::deleteWhenHandedOver(dialog);
    if (!ok)
        return std::nullopt;
    return t;
}

QAction* Prompter::execMenu(QMenu* menu, const QPoint& globalPos) { return menu->exec(globalPos); }

int Prompter::popupMenu(const QStringList& items, const QPoint& globalPos, int checkedIndex)
{
    QMenu menu;
    QList<QAction*> actions;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == QLatin1String("-")) {
            // A separator takes a place in the list too, so positions match items: in {"Cut", "-",
            // "Paste"}, choosing Paste returns 2.
            actions.append(menu.addSeparator());
            continue;
        }
        QAction* a = menu.addAction(items.at(i));
        if (i == checkedIndex) {
            a->setCheckable(true);
            a->setChecked(true);
            // The menu opens on the checked item: the arrow keys move on from it, and Return
            // alone keeps it.
            menu.setActiveAction(a);
        }
        actions.append(a);
    }
    QAction* chosen = execMenu(&menu, globalPos);
    // Closing the menu without a choice gives a null action and so -1. The actions die with the
    // menu here, which is why only an index is returned.
    return chosen ? int(actions.indexOf(chosen)) : -1;
}

bool Prompter::printDialog(QPrinter& printer, QWidget* parent)
{
    // The dialog works on the caller's own printer, so accepted settings are already in it when
    // this returns true.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool Prompter::pageSetupDialog(QPrinter& printer, QWidget* parent)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
