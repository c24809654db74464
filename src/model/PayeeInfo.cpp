/*
 * Reads a person's texts from People on demand and composes them for display. The instance methods
 * fetch their columns through readPerson() at each call, so later changes to the row show up
 * without a refresh. They return an empty text for a missing row or a failed query, whereas
 * allNames() lets exceptions through. Single names and the full list both go through
 * composeName(), so a person reads the same in either.
 */
#include "model/PayeeInfo.h"

#include "platform/Db.h"

namespace {

// Reads the named columns of the People row `id`; false when there is no row or the query
// failed.
bool readPerson(qint64 id, const char* columns, int count, QStringList& out)
{
    // The column list becomes part of the SQL text, so it must be fixed text from the code; only
    // the ID is bound.
    SQLite::Statement st(Db::conn(), std::string("SELECT ") + columns + " FROM People WHERE ID = ?");
    st.bind(1, static_cast<int64_t>(id));
    if (!st.executeStep())
        return false;
    out.clear();
    // count has to equal the number of columns named, as callers pick values by position.
    for (int i = 0; i < count; ++i)
        out << Db::readText(st.getColumn(i));
    return true;
}

} // namespace

QString PayeeInfo::composeName(const QString& firstName, const QString& lastName, const QString& company)
{
    QString result;
    if (!firstName.isEmpty() && !lastName.isEmpty())
        result = firstName + QLatin1Char(' ') + lastName;
    else
        result = !firstName.isEmpty() ? firstName : lastName;
    // The company stands in only when both names are empty: "Acme" gives "Acme (*)".
    if (result.isEmpty() && !company.isEmpty())
        result = company + QStringLiteral(" (*)");
    return result;
}

QString PayeeInfo::name() const
{
    try {
        QStringList v;
        if (!readPerson(PayeeNumber, "FirstName, LastName, Company", 3, v))
            return {};
        return composeName(v[0], v[1], v[2]);
    } catch (...) {
        return {};
    }
}

QString PayeeInfo::defaultPhone() const
{
    try {
        QStringList v;
        if (!readPerson(PayeeNumber, "Phone1, Phone2, Mobile, Fax", 4, v))
            return {};
        for (const QString& phone : v)
            if (!phone.isEmpty())
                return phone;
        return {};
    } catch (...) {
        return {};
    }
}

QString PayeeInfo::formattedAddress() const
{
    QString block;
    try {
        QStringList v;
        if (!readPerson(PayeeNumber, "Address1, Address2, City, Country, State, Zip", 6, v))
            return {};
        const QString &address1 = v[0], &address2 = v[1], &city = v[2], &country = v[3], &state = v[4],
                      &zip = v[5];
        const QString eol = QStringLiteral("\n");
        if (!address1.isEmpty())
            block += address1 + eol;
        if (!address2.isEmpty())
            block += address2 + eol;
        // Austin, TX and 78701 give "Austin, TX 78701"; without a city it is "TX 78701", and a zip
        // alone gets no leading space.
        QString cityLine;
        if (!city.isEmpty() && !state.isEmpty())
            cityLine = city + QStringLiteral(", ") + state;
        else
            cityLine = !city.isEmpty() ? city : state;
        if (!zip.isEmpty())
            cityLine += (cityLine.isEmpty() ? QString() : QStringLiteral(" ")) + zip;
        if (!cityLine.isEmpty())
            block += cityLine + eol;
        // The country ends the block without a line break; when it is empty, the block keeps the
        // break after its last line.
        block += country;
        return block;
    } catch (...) {
        return block;
    }
}

QHash<qint64, QString> PayeeInfo::allNames(SQLite::Database& db)
{
    QHash<qint64, QString> names;
    SQLite::Statement q(db, "SELECT ID, FirstName, LastName, Company FROM People");
    while (q.executeStep())
        names.insert(q.getColumn(0).getInt64(),
                     composeName(Db::readText(q.getColumn(1)), Db::readText(q.getColumn(2)), Db::readText(q.getColumn(3))));
    return names;
}
