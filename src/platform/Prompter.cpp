#include "platform/Prompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {
Prompter g_qtPrompter;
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
} // namespace

Prompter& Prompter::instance() { return g_prompter ? *g_prompter : g_qtPrompter; }
void Prompter::install(Prompter* prompter) { g_prompter = prompter; }

std::unique_ptr<QMessageBox> Prompter::messageBox(const Request& r, QList<QPushButton*>* buttons)
{
    QWidget* parent = r.parent ? r.parent : QApplication::activeWindow();
    const QString title = r.title.isEmpty() ? QStringLiteral("Quillmark") : r.title;
    auto box = std::make_unique<QMessageBox>(toQt(r.icon), title, r.message, QMessageBox::NoButton, parent);
    box->setInformativeText(r.explanation);
    for (int i = 0; i < r.buttons.size(); ++i) {
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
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
    // A short message makes a narrow box, whose title bar would cut the title: the box keeps
    // room for the title (in a bold title-bar face) and the frame's buttons beside it.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + 140;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    return box;
}

QString Prompter::ask(const Request& r)
{
    QList<QPushButton*> buttons;
    const std::unique_ptr<QMessageBox> box = messageBox(r, &buttons);
    box->exec();
    const int i = buttons.indexOf(qobject_cast<QPushButton*>(box->clickedButton()));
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

QString Prompter::askButtons(const QString& message, const QString& explanation, const QStringList& buttons,
                             int cancelIndex, Icon icon, QWidget* parent, int defaultIndex)
{
    Request r;
    r.message = message;
    r.explanation = explanation;
    r.buttons = buttons;
    r.cancelIndex = cancelIndex;
    if (defaultIndex >= 0 && defaultIndex < buttons.size())
        r.defaultIndex = defaultIndex;
    else
        r.defaultIndex = cancelIndex >= 0 && cancelIndex < buttons.size() ? cancelIndex : 0;
    r.icon = icon;
    r.parent = parent;
    return ask(r);
}

bool Prompter::confirmRemoval(const QString& message, const QString& explanation, const QString& action,
                              const QString& keep, Icon icon, QWidget* parent)
{
    Request r;
    r.message = message;
    r.explanation = explanation;
    r.buttons = {action, keep};
    r.defaultIndex = 1;
    r.cancelIndex = 1;
    r.icon = icon;
    r.parent = parent;
    return ask(r) == action;
}

QString Prompter::openFileName(const QString& caption, const QString& dir, const QString& filter, QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Prompter::saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter,
                               QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter);
}

QString Prompter::folder(const QString& caption, const QString& dir, QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QColor> Prompter::color(const QColor& initial, const QString& title, QWidget* parent)
{
    const QColor c = QColorDialog::getColor(initial, parent, title);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> Prompter::text(const QString& title, const QString& label, const QString& initial,
                                      bool password, QWidget* parent)
{
    bool ok = false;
    const QString t = QInputDialog::getText(parent, title, label, password ? QLineEdit::Password : QLineEdit::Normal,
                                            initial, &ok);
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
            actions.append(menu.addSeparator());
            continue;
        }
        QAction* a = menu.addAction(items.at(i));
        if (i == checkedIndex) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        actions.append(a);
    }
    QAction* chosen = execMenu(&menu, globalPos);
    return chosen ? int(actions.indexOf(chosen)) : -1;
}

bool Prompter::printDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool Prompter::pageSetupDialog(QPrinter& printer, QWidget* parent)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
