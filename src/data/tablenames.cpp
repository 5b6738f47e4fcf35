#include "tablenames.h"
#include "platform/table/record.h"
#include "platform/table/sqlsession.h"
#include <array>

namespace {
std::array<QString, TableCount> &names()
{
    static std::array<QString, TableCount> n = [] {
        std::array<QString, TableCount> a;
        for (int i = 0; i < TableCount; ++i)
            a[i] = tableDef(TableId(i)).name;
        return a;
    }();
    return n;
}

std::function<const Record &()> &datasettSource()
{
    static std::function<const Record &()> source;
    return source;
}

bool isBlank(const QString &prefix) { return prefix.isEmpty(); }
}

namespace TableNames {
QString &sqlName(TableId id) { return names().at(int(id)); }

void reset()
{
    for (int i = 0; i < TableCount; ++i)
        names()[i] = tableDef(TableId(i)).name;
}

QString prefixOf(const QString &datafile)
{
    qsizetype n = datafile.size();
    while (n > 0 && datafile[n - 1] == QLatin1Char(' '))
        --n;
    return datafile.left(n);
}

bool isUsablePrefix(const QString &datafile)
{
    const QString prefix = prefixOf(datafile);
    return isBlank(prefix) || isValidTablePrefix(prefix);
}

QString prefixRefusal(const QString &datasett, const QString &datafile)
{
    if (isUsablePrefix(datafile))
        return QString();
    return QStringLiteral("Datafile \"%1\" for datasettet %2 kan ikke brukes som prefiks for tabellene!|Bare "
                          "bokstaver, sifre, \"_\" og \"-\" er tillatt (ingen mellomrom eller punktum), høyst 20 tegn. "
                          "Rett Datafile i File + Datasett.")
        .arg(prefixOf(datafile), datasett.trimmed());
}

QString nameFor(TableId id, const QString &datafile)
{
    const QString plain = tableDef(id).name;
    if (!isDatasettTable(id))
        return plain;
    const QString prefix = prefixOf(datafile);
    if (isBlank(prefix))
        return plain;
    if (!isValidTablePrefix(prefix))
        return QString();
    return (prefix + QLatin1Char('_') + plain).left(NameWidth);
}
}

void SettTabellnavn(const Record &datasett)
{
    TableNames::sqlName(TableId::Konto_Hovedbokkonto) = QStringLiteral("Hovedbokkonto");
    TableNames::sqlName(TableId::Konto_Formaal) = QStringLiteral("Formaal");
    TableNames::sqlName(TableId::Kappost) = QStringLiteral("Kappost");

    // A buffer that holds no DAT:DATAFILE cannot name a datasett: its tables
    // get no name rather than the plain ones of another datasett.
    const int f = datasett.isNull() ? -1 : datasett.field(QStringLiteral("DAT:DATAFILE"));
    const QString datafile = f >= 0 ? datasett.text(f) : QString();
    const bool known = f >= 0;

    static constexpr TableId Order[] = {TableId::Konto_Koststed, TableId::Konto_Prosjekt, TableId::Kassebok,
                                        TableId::Periode,        TableId::Sammendrag,     TableId::Standardposteringer,
                                        TableId::Telleliste};
    for (TableId id : Order)
        TableNames::sqlName(id) = known ? TableNames::nameFor(id, datafile) : QString();
}

void SettTabellnavn()
{
    const auto &source = datasettSource();
    if (source) {
        SettTabellnavn(source());
        return;
    }
    static const Record blank(&tableDef(TableId::Datasett));
    SettTabellnavn(blank);
}

void setDatasettSource(std::function<const Record &()> source) { datasettSource() = std::move(source); }
