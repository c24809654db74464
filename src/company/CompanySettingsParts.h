#pragma once
// What the files of CompanySettingsWindow share: the window is one class whose pages are
// defined in a file each (CompanySettingsCompanyPage.cpp, ...CalendarPage, ...AssistantPages,
// ...ChecksPage, ...SyncPage, ...CurrencyPage) beside the frame in CompanySettingsWindow.cpp.
#include "controls/AlternatingListBox.h"
#include "controls/LocalizedText.h"
#include "controls/RadioTabStop.h"

#include <QButtonGroup>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

namespace CompanySettingsParts {

inline QString uiText(const char* text) { return LocalizedText::lookup(QString::fromUtf8(text)); }

enum LabelOption { Bold = 1, Centre = 2, Right = 4, Multi = 8, Localized = 16 };

// Design sizes are given in points of a 12-point system font: the program's own font stands
// for 12 points, and other sizes keep their distance from it.
QFont sizedFont(const QFont& base, int designSize);

// The pictures of the page list and the welcome banner, loaded once.
QPixmap companyPicture(const QString& name);

// A stored number read as a whole number; -1 when it is none (NaN, infinite, out of range).
qint64 wholeNumber(const QVariant& value);

// Rows of a fixed height for the other lists of the window.
class FixedRowDelegate : public AlternatingListDelegate {
public:
    FixedRowDelegate(AlternatingListBox* list, int height) : AlternatingListDelegate(list), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = AlternatingListDelegate::sizeHint(option, index);
        s.setHeight(m_height);
        return s;
    }

private:
    int m_height;
};

// A member of a radio-button set: named after the set, told apart by its index.
template <typename Button>
Button* makeMember(QButtonGroup* group, const char* set, int index, QWidget* parent, const QString& caption)
{
    auto* b = new Button(caption, parent);
    b->setObjectName(QLatin1String(set));
    b->setProperty("index", index);
    b->setAutoExclusive(false);
    group->addButton(b, index);
    RadioTabStop::follow(group);
    return b;
}

} // namespace CompanySettingsParts
