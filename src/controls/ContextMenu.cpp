#include "controls/ContextMenu.h"

#include "platform/Prompter.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

ContextMenu::ContextMenu(QObject* parent)
    : QObject(parent)
{
}

ContextMenu::~ContextMenu()
{
    removeAllRows();
}

void ContextMenu::addRow(const QString& text, const QString& tag)
{
    // The caption is shown as it stands: an "&" is no shortcut marker here.
    auto* row = new QAction(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    row->setProperty("rowText", text);
    row->setData(tag);
    menuRows.append(row);
}

void ContextMenu::AddSeparator()
{
    // Its text is "-"; Qt draws a separator action as a plain line.
    auto* row = new QAction(this);
    row->setProperty("rowText", QStringLiteral("-"));
    row->setSeparator(true);
    menuRows.append(row);
}

void ContextMenu::removeAllRows()
{
    const QList<QAction*> rows = menuRows;
    menuRows.clear();
    qDeleteAll(rows);
}

QPoint ContextMenu::placeBelow(const QWidget* button)
{
    if (!button)
        return QCursor::pos();
    return button->mapToGlobal(QPoint(0, button->height()));
}

void ContextMenu::Open() { Open(-1, std::nullopt); }

void ContextMenu::Open(const QPoint& globalPos) { Open(-1, globalPos); }

void ContextMenu::Open(int currentRow, std::optional<QPoint> at)
{
    if (OpenEvent)
        OpenEvent(0);
    if (menuRows.isEmpty())
        return;
    QMenu root;
    for (int i = 0; i < menuRows.size(); ++i)
        root.addAction(menuRows.at(i));
    QAction* current = currentRow >= 0 && currentRow < menuRows.size() && !menuRows.at(currentRow)->isSeparator()
                           ? menuRows.at(currentRow)
                           : nullptr;
    if (current) {
        current->setCheckable(true);
        current->setChecked(true);
        root.setActiveAction(current);
    }
    QAction* chosen = prompter().execMenu(&root, at.value_or(QCursor::pos()));
    if (current) { // the mark is this opening's only
        current->setChecked(false);
        current->setCheckable(false);
    }
    // Only a row of this menu counts; a separator is never reported.
    if (chosen && !chosen->isSeparator() && menuRows.contains(chosen) && Action)
        Action(chosen->property("rowText").toString(), chosen->data().toString());
}
