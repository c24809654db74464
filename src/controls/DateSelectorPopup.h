#pragma once
#include "controls/LocalizedPopupMenu.h"

#include <QPointer>
#include <QStringList>

class SelectAllEditField;

// A pop-up menu of preset date ranges placed beside a pair of date fields. Choosing a row,
// by the user or in code, writes the first and last day of the period into the from and
// to fields as short dates ("All Dates" empties both, "Custom" leaves them). Fiscal and
// tax periods follow the company settings as they stand at the moment of the choice. The
// pop-up raises no Change to its window; the window sees the fields' own text changes.
//
// It comes with its eighteen rows and row 0 selected; filling them writes nothing. The
// window binds the two fields in its handler of Open with bindDateFields: from then on a
// key typed in either field turns the preset to "Custom", so the typed dates stand.
//
// A period counted from today follows the calendar: when the day turns (CalendarDay) while
// such a row is selected and both fields still hold what it wrote, it writes them again for
// the new day ("This Month" on 1 January is January). A window that reads the fields calls
// CalendarDay::instance().check() first, so a day turned in the last minute counts too.
class DateSelectorPopup : public LocalizedPopupMenu {
    Q_OBJECT
public:
    explicit DateSelectorPopup(QWidget* parent = nullptr);

    QPointer<SelectAllEditField> boundFromField;
    QPointer<SelectAllEditField> boundToField;

    // Binds the two fields the pop-up fills and watches them: every key either field
    // reports (its keyDown) selects "Custom" when another row is selected, before the key
    // reaches the field. Binding again moves the watch to the new fields.
    void bindDateFields(SelectAllEditField* from, SelectAllEditField* to);

    // The eighteen row texts, in row order ("All Dates", "Custom", "Today", ...).
    static QStringList presetRows();

    // Handles a change of the selected row: fills the fields for the row selected. Does
    // nothing while the rows are being translated.
    void onChange();

protected:
    void raiseChange() override;

private:
    void fieldKeyTyped();
    // The day has turned: a period counted from today is written again (see above).
    void followTheDay();
    // What the last choice wrote into the fields.
    QString m_wroteFrom, m_wroteTo;
    QMetaObject::Connection m_fromWatch, m_toWatch;
};
