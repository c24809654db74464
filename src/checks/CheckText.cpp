#include "checks/CheckText.h"

#include "app/App.h"
#include "model/CompanySettings.h"
#include "model/Formatters.h"
#include "model/ModDataDoers.h"

#include <QRegularExpression>
#include <SQLiteCpp/Exception.h>

namespace CheckText {

namespace {
QString setting(const char* name)
{
    return Globals::GetCompanySetting(QString::fromLatin1(name), QStringLiteral("string"), 1).toString();
}
} // namespace

QString companyName()
{
    const QString legal = setting("LegalCompanyName");
    return legal.isEmpty() ? setting("CompanyName") : legal;
}

QString companyAddress() { return setting("CompanyAddress"); }

QString amountFigures(double amount)
{
    return Formatters::formatmoney(ModDataDoers::cstb(amount), false, false, QString());
}

QStringList lines(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

void reportFailure(const SQLite::Exception& e)
{
    App().DisplayDatabaseError(false, e.getErrorCode(), QString::fromUtf8(e.what()));
}

} // namespace CheckText
