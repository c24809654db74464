// Name lookups and the fillers of combo boxes and pop-up menus.
#include "model/Globals.h"
#include "model/PayeeIndex.h"
#include "model/GlobalsInternal.h"

#include "model/AccountTypes.h"
#include "model/AccountInfo.h"
#include "model/PayeeInfo.h"
#include "model/Localization.h"
#include "platform/BusyFile.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QPointer>

#include <algorithm>

namespace Globals {

namespace {

QString tr(const char* text) { return Localization::localText(QString::fromUtf8(text)); }

// The SQL must have exactly one placeholder. The first column of the first row is the answer, and
// 0 stands for "no row", so callers can use 0 only because they treat it as no record. A failing
// query throws to the caller.
qint64 firstID(const char* sql, const QString& value)
{
    SQLite::Statement q(Db::conn(), sql);
    Db::bindText(q, 1, value);
    if (q.executeStep())
        return q.getColumn(0).getInt64();
    return 0;
}

} // namespace

// The partner list of an account type: true when `type` is one of its numbers.
bool typeInPartnerList(const QString& list, qint64 type)
{
    // With the list "1, 4,,x" and type 4, the empty piece is skipped, " 4" is trimmed and matches.
    // The ok test matters for pieces that are no number: "x" converts to 0 and would otherwise
    // match type 0.
    const QStringList parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 n = p.trimmed().toLongLong(&ok);
        if (ok && n == type)
            return true;
    }
    return false;
}

// The partner list of the given account type ("" when the type is unknown).
QString partnerListForType(qint64 type)
{
    return AccountTypes::partnerList(type);
}

// ---- name lookups ----

qint64 accountIDForName(const QString& name)
{
    // An empty name is answered without a query, so a row stored with an empty name is not found
    // through here.
    if (name.isEmpty())
        return 0;
    // The direct comparison runs first, and a hit saves reading every account. When several rows
    // match, the lowest ID wins, so repeated lookups agree.
    qint64 id = firstID("SELECT ID FROM Accounts WHERE Name = ? ORDER BY ID LIMIT 1", name);
    if (id != 0)
        return id;
    // Letter case of any script (SQLite's LIKE folds only A-Z): every name, first by ID.
    SQLite::Statement q(Db::conn(), "SELECT ID, Name FROM Accounts ORDER BY ID");
    while (q.executeStep()) {
        if (Db::readText(q.getColumn(1)).compare(name, Qt::CaseInsensitive) == 0)
            return q.getColumn(0).getInt64();
    }
    return 0;
}

qint64 findAccountByName(const QString& name, bool ask)
{
    qint64 id = 0;
    // A failed lookup counts as "not found" here. With ask set, the user is then asked for the
    // account; without it the caller gets 0 and cannot tell the two cases apart.
    try {
        id = accountIDForName(name);
    } catch (...) {
        id = 0;
    }
    if (id != 0 || !ask)
        return id;
    return askForAccount(name);
}

qint64 askForAccount(const QString& name, const AccountForRow& row)
{
    // Gives -1 when no picker has been set, which differs from the 0 that the name lookups use for
    // "not found".
    return openers().pickAccountForName ? openers().pickAccountForName(name, row) : qint64(-1);
}

// Gives the lowest-ID person that PayeeIndex accepts as a match, and adds a new person only when
// the whole table holds none. A blank name and any failure both give 0. Only the blank test trims;
// matching and inserting get the name as it was passed.
qint64 findOrCreatePayee(const QString& name)
{
    if (name.trimmed().isEmpty())
        return 0;
    try {
        {
            // The inner block ends this SELECT before insertPerson runs, so no read statement is
            // still open on the table when the new row is written.
            SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName FROM People ORDER BY ID");
            while (q.executeStep()) {
                if (PayeeIndex::matches(Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)), name))
                    return q.getColumn(0).getInt64();
            }
        }
        return PayeeIndex::insertPerson(name);
    } catch (...) {
        return 0;
    }
}

qint64 personIDForName(const QString& name)
{
    if (name.isEmpty())
        return 0;
    SQLite::Statement q(Db::conn(), "SELECT ID, FirstName, LastName, Company FROM People ORDER BY ID");
    while (q.executeStep()) {
        const QString first = Db::readText(q.getColumn(1));
        const QString last = Db::readText(q.getColumn(2));
        const QString company = Db::readText(q.getColumn(3));
        const QString shown = PayeeInfo::composeName(first, last, company);
        // A record with neither first nor last name is also found by its bare company name,
        // however composeName words it. With only the company "City Water" stored, "city water"
        // finds it; once a first name is stored too, only the composed name counts.
        const bool companyOnly = first.isEmpty() && last.isEmpty() && !company.isEmpty();
        if (shown.compare(name, Qt::CaseInsensitive) == 0
            || (companyOnly && company.compare(name, Qt::CaseInsensitive) == 0))
            return q.getColumn(0).getInt64();
    }
    return 0;
}

// Gives three kinds of answer: the record's ID, 0 when the name was looked for and is not on file,
// and NameLookupRefused when the lookup failed. Errors are already reported here, so callers must
// only keep from treating the last as a new name. Every kind other than Account is looked up among
// people.
qint64 idOnFileForName(NamedRecord kind, const QString& name)
{
    try {
        return kind == NamedRecord::Account ? accountIDForName(name) : personIDForName(name);
    } catch (const SQLite::Exception& e) {
        // Unread is not "not on file": whether the name is new is not known.
        Db::reportError(e.getErrorCode(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        Db::reportError(-1, QString::fromUtf8(e.what()));
    }
    return NameLookupRefused;
}

bool checkAccountNameFree(const QString& name, qint64 accountID, bool showMessage)
{
    try {
        qint64 found = 0;
        bool any = false;
        try {
            // A name that differs only in letter case is the same name: never a second account.
            found = accountIDForName(name);
            any = found != 0;
        } catch (const SQLite::Exception&) {
            return true; // a failed query counts as no conflict
        }
        // Finding the account itself is no conflict. If account 7 is renamed from "Cash" to
        // "CASH", the lookup finds 7 and the name is free; for account 3 the same name is taken.
        if (!any || found == accountID)
            return true;
        if (showMessage) {
            const QString text = tr("That name is already in use!") + QString(QChar(13)) + QString(QChar(13))
                                 + tr("Another Account in this file already has the name") + QStringLiteral(" \"")
                                 + name + QStringLiteral("\". ")
                                 + tr("Please choose a different name for this Account.");
            prompter().showMessageBox(text);
        }
        return false;
    } catch (...) {
        // Any failure that the inner handler does not take, including one raised while the message
        // is shown, counts as "not free".
        return false;
    }
}

namespace {
// The endings of company names written after a comma ("Inc.", "LLC", "Ltd", "GmbH" ...).
bool isCompanyEnding(const QString& text)
{
    // Entries must be in lower case and without a final full stop, because the text is brought to
    // that form before comparing: "S.A." becomes "s.a". Full stops inside stay, which is why both
    // "sa" and "s.a" are listed.
    static const char* const endings[] = {"inc", "incorporated", "llc", "l.l.c", "ltd", "limited", "co", "company",
                                          "corp", "corporation", "plc", "llp", "lp", "gmbh", "ag", "sa", "s.a",
                                          "sarl", "bv", "b.v", "nv", "n.v", "pty", "pty ltd", "pte ltd", "srl",
                                          "s.r.l", "spa", "s.p.a", "oy", "ab", "as", "kg", "ug", "n.a"};
    QString t = text.trimmed().toLower();
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    for (const char* e : endings)
        if (t == QLatin1String(e))
            return true;
    return false;
}
} // namespace

// Any part other than "first" (in any letter case) asks for the last name. "Anna Berg" gives
// "Anna" and "Berg"; "Anna Maria Berg" has two blanks, cannot be split with certainty, and comes
// back whole as the first name with an empty last name.
QString personNamePart(const QString& name, const QString& part)
{
    const bool first = part.compare(QStringLiteral("first"), Qt::CaseInsensitive) == 0;
    const QString commaBlank = QStringLiteral(", ");
    QStringList fields;
    // The comma must be tested before the blank: "Bakery, Inc." also holds exactly one blank and
    // would otherwise be split into "Bakery," and "Inc.".
    if (name.count(commaBlank) == 1) {
        fields = name.split(commaBlank);
        // "Wikimedia Foundation, Inc.": a company's name, kept whole with its comma
        if (isCompanyEnding(fields.at(1)))
            return first ? name : QString();
    } else if (name.count(QLatin1Char(' ')) == 1) {
        fields = name.split(QLatin1Char(' '));
    }
    if (fields.size() == 2)
        return first ? fields.at(0) : fields.at(1);
    return first ? name : QString();
}

QString accountNameOf(qint64 accountID)
{
    try {
        SQLite::Statement q(Db::conn(), "SELECT Name FROM Accounts WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(accountID));
        if (q.executeStep())
            return Db::readText(q.getColumn(0));
    } catch (...) {
    }
    // Reached both when no account has this ID and when the query failed; callers see an empty
    // name either way.
    return QString();
}

// Composes the name as personIDForName does, so the text shown for a person can be looked up
// again, though the lowest ID wins when two people share it. Empty when the person is not on file
// or cannot be read.
QString personNameOf(qint64 personID)
{
    try {
        SQLite::Statement q(Db::conn(), "SELECT FirstName, LastName, Company FROM People WHERE ID = ?");
        q.bind(1, static_cast<int64_t>(personID));
        if (q.executeStep())
            return PayeeInfo::composeName(Db::readText(q.getColumn(0)), Db::readText(q.getColumn(1)),
                                          Db::readText(q.getColumn(2)));
    } catch (...) {
    }
    return QString();
}

// ---- list fillers ----

namespace {

void putBackText(QComboBox* combo, bool selected, const QString& currentText, const QString& placeholder)
{
    if (selected)
        return;
    // Qt makes the first item added to an empty combo box current, so without this an unmatched ID
    // would look like a choice of the first row.
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) {
        // The placeholder is a prompt and not a name, so it is dropped and not put back as typed
        // text.
        if (!currentText.isEmpty() && currentText != placeholder)
            combo->setEditText(currentText);
        else
            combo->setEditText(QString());
    }
}

} // namespace

void emptyNameCombo(QComboBox* combo)
{
    // The key is the one fillNameCombo registers its later reading under, so a reading still
    // waiting from an earlier fill is dropped before the list is emptied. The combo must not be
    // null; fillNameCombo tests that first.
    BusyFile::forget(combo, "names");
    combo->clear();
    if (combo->isEditable())
        combo->setEditText(QString());
}

// Kind 0 lists accounts, any other kind lists people; each item carries its record's ID as data. A
// relatedAccountID of -2 turns the partner filter off, and a relatedType of -1 has the type read
// from the related account. If aroundRefill is given, it wraps a refill that had to wait for the
// file.
void fillNameCombo(QComboBox* combo, qint64 kind, qint64 selectedID, const QString& currentText,
                     qint64 relatedAccountID, qint64 relatedType,
                     std::function<void(const std::function<void()>& refill)> aroundRefill)
{
    if (!combo)
        return;
    emptyNameCombo(combo);
    bool selected = false;
    try {
        if (kind != 0) {
            SQLite::Statement q(Db::conn(),
                                "SELECT FirstName, LastName, Company, ID FROM People ORDER BY FirstName COLLATE NOCASE");
            while (q.executeStep()) {
                const qint64 id = q.getColumn(3).getInt64();
                combo->addItem(PayeeInfo::composeName(Db::readText(q.getColumn(0)), Db::readText(q.getColumn(1)),
                                                      Db::readText(q.getColumn(2))),
                               QVariant(id));
                if (id == selectedID) {
                    combo->setCurrentIndex(combo->count() - 1);
                    selected = true;
                }
            }
            putBackText(combo, selected, currentText, tr("Payee..."));
            return;
        }
        QString partners;
        bool filtered = relatedAccountID != -2;
        if (filtered) {
            try {
                // For related account 5 with the partner list "1,3", accounts of types 1 and 3 are
                // offered. A type with an empty partner list offers none. Database errors from
                // this lookup go to the outer handlers, so a busy file is waited for here too.
                const qint64 filterType =
                    relatedType == -1 ? AccountInfo(relatedAccountID).accountTypeOrThrow() : relatedType;
                partners = partnerListForType(filterType);
            } catch (const AccountInfo::NoSuchAccount&) {
                filtered = false; // the related account is gone: every account is offered
            }
        }
        SQLite::Statement q(Db::conn(), "SELECT Name, ID, Type FROM Accounts ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(1).getInt64();
            // An account is not offered as its own partner, even if its type is in its own partner
            // list.
            if (id == relatedAccountID)
                continue;
            if (filtered && !typeInPartnerList(partners, q.getColumn(2).getInt64()))
                continue;
            combo->addItem(Db::readText(q.getColumn(0)), QVariant(id));
            if (id == selectedID && !selected) {
                combo->setCurrentIndex(combo->count() - 1);
                selected = true;
            }
        }
        putBackText(combo, selected, currentText, tr("Account..."));
    } catch (const SQLite::Exception& e) {
        if (!BusyFile::isBusyCode(e.getErrorCode())) {
            // An unreadable list leaves the field empty; the caller goes on with it.
            combo->clear();
            if (combo->isEditable())
                combo->setEditText(QString());
            return;
        }
        // Another program holds the file: the list is not empty, only not read yet. The field
        // keeps what was typed, says it waits, and fills itself once the file is free; the
        // choice given stays only while the text typed is still the one it went with.
        combo->clear();
        // Rows read before the interruption are gone by now. With an empty placeholder, whatever
        // text was given goes back into an editable field unchanged.
        putBackText(combo, false, currentText, QString());
        // The later reading may run after the box has been destroyed; the guarded pointer is then
        // null and the reading ends without touching it.
        const QPointer<QComboBox> box(combo);
        // Read back from the box, not taken from currentText, because a box that is not editable
        // does not take the text; the later comparison needs what the field really holds.
        const QString textThen = combo->currentText();
        BusyFile::readAgainWhenFree(combo, "names", [box, kind, selectedID, textThen, relatedAccountID, relatedType,
                                                     aroundRefill] {
            if (!box)
                return;
            const QString typed = box->currentText();
            const auto refill = [&] {
                // If ID 12 went with "Rent" and the field now says "Rental", 0 is passed and the
                // new text is kept; if it still says "Rent", row 12 is selected. aroundRefill is
                // handed on in case the file is busy again.
                fillNameCombo(box, kind, typed == textThen ? selectedID : 0, typed, relatedAccountID, relatedType,
                              aroundRefill);
            };
            // The refill refers to local variables here, so aroundRefill must call it before
            // returning and must not store it for later.
            if (aroundRefill)
                aroundRefill(refill);
            else
                refill();
        });
    } catch (...) {
        combo->clear();
        if (combo->isEditable())
            combo->setEditText(QString());
    }
}

bool isNameListWaiting(const QComboBox* combo) { return BusyFile::isWaiting(combo); }

void fillAccountPopup(QComboBox* popup, qint64 kind, qint64 selectedID)
{
    if (!popup)
        return;
    popup->clear();
    // Kinds other than 0 and 3 leave the popup empty. For these two, every account is listed, with
    // no partner filter.
    if (kind != 0 && kind != 3)
        return;
    try {
        bool selected = false;
        SQLite::Statement q(Db::conn(), "SELECT Name, ID, Type FROM Accounts ORDER BY Name COLLATE NOCASE");
        while (q.executeStep()) {
            const qint64 id = q.getColumn(1).getInt64();
            popup->addItem(Db::readText(q.getColumn(0)), QVariant(id));
            if (id == selectedID && !selected) {
                popup->setCurrentIndex(popup->count() - 1);
                selected = true;
            }
        }
        // Unlike the name fields, a popup without a match falls back to its first row; -1 applies
        // only when there are no accounts.
        if (!selected)
            popup->setCurrentIndex(popup->count() > 0 ? 0 : -1);
    } catch (...) {
    }
}

namespace {

QStringList distinctSortedList(const char* sql, QStringList start, const QString& noneText, QComboBox* combo)
{
    QStringList list = std::move(start);
    // Compares without regard to letter case, so the first spelling met is kept: after "Savings",
    // a stored "savings" adds nothing. Entries in start come before the table's and win over them.
    auto holds = [&list](const QString& v) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&v](const QString& e) { return e.compare(v, Qt::CaseInsensitive) == 0; });
    };
    try {
        SQLite::Statement q(Db::conn(), sql);
        while (q.executeStep()) {
            const QString v = Db::readText(q.getColumn(0));
            if (!holds(v))
                list.append(v);
        }
    } catch (...) {
        // a failed query reads as an empty table
    }
    // One removal is enough for values from the table, since the check above lets in only one
    // spelling of noneText. The entry is added again by hand at the top of the combo.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(noneText, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            break;
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    if (combo) {
        combo->clear();
        combo->addItem(noneText);
        // The separator takes up an index of its own: noneText is at 0, the separator at 1, and
        // the first value at 2.
        combo->insertSeparator(combo->count());
        for (const QString& v : list) {
            // An empty value is kept out of the combo only; the returned list still holds it if a
            // row has one.
            if (!v.isEmpty() && v.compare(noneText, Qt::CaseInsensitive) != 0)
                combo->addItem(v);
        }
    }
    return list;
}

} // namespace

QStringList listAssociations(QComboBox* combo)
{
    // Accounts store "None" for no group, untranslated.
    return distinctSortedList("SELECT Association FROM Accounts", {}, QStringLiteral("None"), combo);
}

QStringList listCompanies(QComboBox* combo)
{
    // The "None" entry is translated here, unlike the one for associations, so a stored company
    // equal to the translated word is left out of the list.
    return distinctSortedList("SELECT Company FROM People", {}, tr("None"), combo);
}

QStringList listCardTypes(QComboBox* combo)
{
    // The names given here are offered even when no person has a card type or the query fails;
    // stored types are added to them and all are sorted together.
    return distinctSortedList("SELECT CreditCardType FROM People",
                              {QStringLiteral("Mastercard"), QStringLiteral("Visa"), QStringLiteral("American Express"),
                               QStringLiteral("Discover")},
                              tr("None"), combo);
}

} // namespace Globals
