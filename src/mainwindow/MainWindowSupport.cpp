/*
 * Translates literals, matches row tags through one case-blind comparison and restyles widget
 * fonts.
 */
#include "mainwindow/MainWindowSupport.h"

#include "mainwindow/SidebarView.h"
#include "model/Localization.h"

#include <QFont>
#include <QWidget>

namespace MainWindowSupport {

QString localized(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

bool isTag(const QVariant& tag, const char* text)
{
    // Reads the bytes as Latin-1, not UTF-8 as localized does, so keep text ASCII.
    return SidebarTag::toText(tag).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

bool isSpecialKind(const QVariant& tag)
{
    return isTag(tag, "PEOPLE") || isTag(tag, "RECURRING") || isTag(tag, "SEARCHROW") || isTag(tag, "OVERVIEW");
}

void setFontSize(QWidget* w, int points, bool bold)
{
    QFont f = w->font();
    f.setPixelSize(points);
    // Leaving bold at its default clears a bold set earlier.
    f.setBold(bold);
    w->setFont(f);
}

} // namespace MainWindowSupport
