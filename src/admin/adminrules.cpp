#include "adminrules.h"
#include "app/login.h"
#include "app/rights.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/table/collation.h"
#include "platform/table/table.h"
#include "platform/text.h"
#include "platform/threadcontext.h"

namespace AdminRules {

int refusedPrefixCharacter(const QString &datafile)
{
    const QString prefix = TableNames::prefixOf(datafile);
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = prefix[i].unicode();
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                        || c == u'_' || c == u'-';
        if (!ok)
            return int(i);
    }
    return -1;
}

QString datasettSharingPrefix(const QString &datafile, qint64 ownRowId)
{
    const QString prefix = TableNames::prefixOf(datafile);
    if (prefix.isEmpty())
        return QString();
    ThreadContext &ctx = ThreadContext::current();
    Table t(tableDef(TableId::Datasett));
    t.setNameSource(&TableNames::sqlName(TableId::Datasett));
    t.open(AccessMode::ReadOnly);
    QString found;
    if (!ctx.hasError()) {
        t.set(DAT::DATASETTKEY, false);
        for (t.next(); !ctx.hasError(); t.next()) {
            if (t.rowId() == ownRowId)
                continue;
            if (Collation::equal(TableNames::prefixOf(t.rec().text(DAT::DATAFILE)), prefix)) {
                found = rightTrimmed(t.rec().text(DAT::DATASETT));
                break;
            }
        }
        t.close();
    }
    ctx.clearError();
    return found;
}

QString sharedPrefixQuestion(const QString &datafile, const QString &otherDatasett)
{
    return QStringLiteral("Prefikset %1 brukes allerede av datasettet %2.|To datasett med samme prefiks deler "
                          "de samme tabellene i Sql-databasen.|Vil du likevel lagre?")
        .arg(TableNames::prefixOf(datafile), otherDatasett);
}

bool periodCountAllowed(const QString &antPerioder)
{
    bool ok = false;
    const int n = antPerioder.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= INN::PeriodTextCount;
}

QString periodCountRefusedText()
{
    return QStringLiteral("Antall perioder må være fra 1 til 52!");
}

QVector<int> userFilterFields()
{
    return {SBH::IDENT, SBH::NAVN, SBH::STILLING, SBH::AVDELING, SBH::SEKSJON, SBH::DATASETT};
}

int passwordWidth() { return LoginPasswordWidth; }

UserFormAccess userFormAccess(quint8 askedLevel, const QString &rowIdent, const QString &loginIdent)
{
    if (askedLevel >= Rights::System)
        return {true, askedLevel};
    if (Collation::equal(rightTrimmed(rowIdent), rightTrimmed(loginIdent)) && !rightTrimmed(loginIdent).isEmpty())
        return {true, Rights::Slette};
    return {false, askedLevel};
}

bool mayDeleteUser(quint8 level) { return level >= Rights::System; }

QString ownRowDeleteRefusedText()
{
    return QStringLiteral("Du kan ikke slette din egen saksbehandler!|Kontakt systemansvarlig.");
}

QString blankIdentRefusedText()
{
    return QStringLiteral("Ident må fylles ut!|En saksbehandler uten ident kan ikke logge inn.");
}

bool rightsTabEnabled(int request, quint8 level, const QString &storedIdent, const QString &formIdent)
{
    if (request == ThreadContext::InsertRecord || level < Rights::System || rightTrimmed(storedIdent).isEmpty())
        return false;
    return rightTrimmed(storedIdent).toUpper() == rightTrimmed(formIdent).toUpper();
}

}
