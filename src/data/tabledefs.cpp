#include "tabledefs.h"
#include <QtGlobal>
#include <array>
#include <initializer_list>

namespace {

// Builds one definition. Every field and key is added with the enum value it
// must get, so the enums in the header and the definitions cannot drift
// apart unnoticed.
class Builder {
public:
    Builder(const char *name, const char *prefix)
    {
        m_def.name = QString::fromUtf8(name);
        m_def.prefix = QString::fromUtf8(prefix);
    }

    Builder &localFile(const char *fileName)
    {
        m_def.storage = TableDef::Storage::LocalFile;
        m_def.fileName = QString::fromUtf8(fileName);
        return *this;
    }

    Builder &ownerOnly()
    {
        m_def.ownerOnly = true;
        return *this;
    }

    Builder &field(int index, const char *column, FieldType type, int width = 0)
    {
        return add(index, m_def.prefix + QLatin1Char(':') + QLatin1String(column), QLatin1String(column),
                   type, width);
    }
    // text(n), NUL-terminated
    Builder &cstr(int index, const char *column, int width) { return field(index, column, FieldType::CString, width); }
    // text(n), padded
    Builder &pstr(int index, const char *column, int width) { return field(index, column, FieldType::PString, width); }

    // count consecutive fields "PFX:NAME[1]".. with columns NAME_1..
    Builder &array(int index, const char *column, FieldType type, int width, int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString label = m_def.prefix + QLatin1Char(':') + QLatin1String(column)
                                  + QStringLiteral("[%1]").arg(i);
            add(index + i - 1, label, QLatin1String(column) + QStringLiteral("_%1").arg(i), type, width);
        }
        return *this;
    }

    enum Attr { Duplicates = 0, Unique = 1, Primary = 3 };

    Builder &key(int index, const char *name, const char *sqlName, const char *description,
                 std::initializer_list<int> components, Attr attr, int autoComponent = 0)
    {
        if (index != m_def.keys.size())
            qFatal("table definition %s: key %s out of order", qPrintable(m_def.name), name);
        KeyDef k;
        k.label = m_def.prefix + QLatin1Char(':') + QLatin1String(name);
        k.sqlName = QString::fromUtf8(sqlName);
        k.description = QString::fromUtf8(description);
        for (int c : components) {
            if (c < 0 || c >= m_def.fields.size())
                qFatal("table definition %s: key %s names an unknown field", qPrintable(m_def.name), name);
            k.fields.append(c);
        }
        k.unique = (attr & Unique) != 0;
        k.primary = attr == Primary;
        k.autoComponent = autoComponent;
        m_def.keys.append(k);
        return *this;
    }

    TableDef take() { return std::move(m_def); }

private:
    Builder &add(int index, const QString &label, const QString &column, FieldType type, int width)
    {
        if (index != m_def.fields.size())
            qFatal("table definition %s: field %s out of order", qPrintable(m_def.name), qPrintable(label));
        FieldDef f;
        f.label = label;
        f.column = column;
        f.type = type;
        f.width = width;
        m_def.fields.append(f);
        return *this;
    }

    TableDef m_def;
};

constexpr FieldType Short = FieldType::Short;
constexpr FieldType Byte = FieldType::Byte;
constexpr FieldType Date = FieldType::Date;
constexpr FieldType Decimal = FieldType::Decimal;
constexpr FieldType Blob = FieldType::Blob;
constexpr FieldType Memo = FieldType::Memo;

TableDef kassebok()
{
    using namespace K_B;
    Builder b("Kassebok", "K_B");
    b.cstr(AAR, "AAR", 5)
        .field(PERIODE, "PERIODE", Short)
        .field(BILAGSNR, "BILAGSNR", Short)
        .cstr(HOVEDBOKKONTO, "HOVEDBOKKONTO", 9)
        .cstr(KOSTSTED, "KOSTSTED", 8)
        .cstr(PROSJEKT, "PROSJEKT", 6)
        .cstr(FORMAAL, "FORMAAL", 4)
        .field(LNR, "LNR", Short)
        .field(DATO, "DATO", Date)
        .pstr(KAPPOST, "KAPPOST", 6)
        .pstr(KLIENTNUMMER, "KLIENTNUMMER", 11)
        .pstr(TEKST, "TEKST", 200)
        .pstr(BET_TYPE, "BET_TYPE", 1)
        .field(DEBET, "DEBET", Decimal)
        .field(KREDIT, "KREDIT", Decimal)
        .pstr(KASSE_HOVEDBOKKONTO, "KASSE_HOVEDBOKKONTO", 8)
        .pstr(KASSE_KOSTSTED, "KASSE_KOSTSTED", 7)
        .pstr(KASSE_PROSJEKT, "KASSE_PROSJEKT", 5)
        .pstr(KASSE_FORMAAL, "KASSE_FORMAAL", 3)
        .field(DEBET_KASSE, "DEBET_KASSE", Decimal)
        .field(KREDIT_KASSE, "KREDIT_KASSE", Decimal)
        .pstr(MVAKODE, "MVAKODE", 2)
        .field(SALDO, "SALDO", Decimal)
        .field(LOCK, "LOCK", Byte)
        .pstr(FILNAVN_DOKUMENT, "FILNAVN_DOKUMENT", 1000)
        .pstr(REG_IDENT, "REG_IDENT", 15)
        .field(REG_DATO, "REG_DATO", Date)
        .field(VEDLEGG, "VEDLEGG", Blob);
    b.key(KASSEBOK_KEY1, "KASSEBOK_KEY1", "Kassebok_Key1", "Nøkkel på år, periode og konto (primary)",
          {AAR, PERIODE, HOVEDBOKKONTO, KOSTSTED, PROSJEKT, FORMAAL, BILAGSNR}, Builder::Primary)
        .key(KASSEBOK_KEY2, "KASSEBOK_KEY2", "Kassebok_Key2", "Nøkkel på år,periode og bilagsnummer",
             {AAR, PERIODE, BILAGSNR, HOVEDBOKKONTO, KOSTSTED, PROSJEKT, FORMAAL}, Builder::Unique)
        .key(KASSEBOK_KEY3, "KASSEBOK_KEY3", "Kassebok_Key3", "Nøkkel på bilagsnummer", {AAR, BILAGSNR},
             Builder::Duplicates, 2)
        .key(KASSEBOK_KEY4, "KASSEBOK_KEY4", "", "Nøkkel på år og dato og bilsgsnummer", {AAR, DATO, BILAGSNR},
             Builder::Duplicates);
    // The running balance is written for every later posting of a period
    // by any save in it; the number, and the file name of an attachment
    // named after it, by the renumbering after a delete.
    TableDef def = b.take();
    def.maintained = {SALDO, BILAGSNR, FILNAVN_DOKUMENT};
    return def;
}

TableDef periode()
{
    using namespace PER;
    Builder b("Periode", "PER");
    b.cstr(AAR, "AAR", 5)
        .field(PERIODE, "PERIODE", Short)
        .pstr(TEKST, "TEKST", 40)
        .field(INNG_SALDO, "INNG_SALDO", Decimal)
        .field(UTG_SALDO, "UTG_SALDO", Decimal)
        .field(BEH_SALDO, "BEH_SALDO", Decimal)
        .field(LOCK, "LOCK", Byte)
        .field(EKSPORTERT, "EKSPORTERT", Date)
        .pstr(FILNAVN_PERIODERAPPORT, "FILNAVN_PERIODERAPPORT", 1000)
        .field(PERIODERAPPORT, "PERIODERAPPORT", Blob);
    b.key(PERIODE_KEY, "PERIODE_KEY", "", "PER:Periode_Key", {AAR, PERIODE}, Builder::Primary);
    return b.take();
}

TableDef sammendrag()
{
    using namespace SAM;
    Builder b("Sammendrag", "SAM");
    b.cstr(AAR, "AAR", 5)
        .field(PERIODE, "PERIODE", Short)
        .cstr(HOVEDBOKKONTO, "HOVEDBOKKONTO", 9)
        .cstr(KOSTSTED, "KOSTSTED", 8)
        .cstr(PROSJEKT, "PROSJEKT", 6)
        .cstr(FORMAAL, "FORMAAL", 4)
        .field(DEBET, "DEBET", Decimal)
        .field(KREDIT, "KREDIT", Decimal)
        .pstr(MVAKODE, "MVAKODE", 2);
    b.key(SAMMENDRAG_KEY1, "SAMMENDRAG_KEY1", "", "Nøkkel på år, periode og konto",
          {AAR, PERIODE, HOVEDBOKKONTO, KOSTSTED, PROSJEKT, FORMAAL}, Builder::Primary);
    return b.take();
}

TableDef telleliste()
{
    using namespace TEL;
    Builder b("Telleliste", "TEL");
    b.cstr(AAR, "AAR", 5)
        .field(PERIODE, "PERIODE", Short)
        .pstr(KASSE_NR, "KASSE_NR", 20)
        .field(FRA_DATO, "FRA_DATO", Date)
        .field(TIL_DATO, "TIL_DATO", Date)
        .field(KR_1000, "KR_1000", Short)
        .field(KR_1000_BELOP, "KR_1000_BELOP", Decimal)
        .field(KR_500, "KR_500", Short)
        .field(KR_500_BELOP, "KR_500_BELOP", Decimal)
        .field(KR_200, "KR_200", Short)
        .field(KR_200_BELOP, "KR_200_BELOP", Decimal)
        .field(KR_100, "KR_100", Short)
        .field(KR_100_BELOP, "KR_100_BELOP", Decimal)
        .field(KR_50, "KR_50", Short)
        .field(KR_50_BELOP, "KR_50_BELOP", Decimal)
        .field(KR_20, "KR_20", Short)
        .field(KR_20_BELOP, "KR_20_BELOP", Decimal)
        .field(KR_10, "KR_10", Short)
        .field(KR_10_BELOP, "KR_10_BELOP", Decimal)
        .field(KR_5, "KR_5", Short)
        .field(KR_5_BELOP, "KR_5_BELOP", Decimal)
        .field(KR_1, "KR_1", Short)
        .field(KR_1_BELOP, "KR_1_BELOP", Decimal)
        .field(KR_05, "KR_05", Short)
        .field(KR_05_BELOP, "KR_05_BELOP", Decimal)
        .field(UREG_BILAG, "UREG_BILAG", Short)
        .field(UREG_BILAG_BELOP, "UREG_BILAG_BELOP", Decimal)
        .field(UTENLANDSK_VALUTA, "UTENLANDSK_VALUTA", Short)
        .field(UTENLANDSK_VALUTA_BELOP, "UTENLANDSK_VALUTA_BELOP", Decimal)
        .field(SUM_TELLELISTE, "SUM_TELLELISTE", Decimal)
        .field(LOCK, "LOCK", Byte);
    b.key(TELLELISTE_KEY, "TELLELISTE_KEY", "", "Nøkkel på år + periode", {AAR, PERIODE}, Builder::Primary);
    return b.take();
}

TableDef standardposteringer()
{
    using namespace S_P;
    Builder b("Standardposteringer", "S_P");
    b.cstr(BESKRIVELSE, "BESKRIVELSE", 51)
        .pstr(HOVEDBOKKONTO, "HOVEDBOKKONTO", 8)
        .pstr(KOSTSTED, "KOSTSTED", 7)
        .pstr(PROSJEKT, "PROSJEKT", 5)
        .pstr(FORMAAL, "FORMAAL", 3)
        .pstr(TEKST, "TEKST", 200);
    b.key(STANDARDPOSTERINGER_KEY, "STANDARDPOSTERINGER_KEY", "", "S_p:Standardposteringer_Key", {BESKRIVELSE},
          Builder::Primary);
    return b.take();
}

TableDef kontoKoststed()
{
    using namespace K_K;
    Builder b("Koststed", "K_K");
    b.cstr(KOSTSTED, "KOSTSTED", 8).pstr(TEKST, "TEKST", 50);
    b.key(KONTO_KOSTSTED_KEY, "KONTO_KOSTSTED_KEY", "", "K_k:Konto_Koststed_Key", {KOSTSTED}, Builder::Primary);
    return b.take();
}

TableDef kontoProsjekt()
{
    using namespace K_P;
    Builder b("Prosjekt", "K_P");
    b.cstr(PROSJEKT, "PROSJEKT", 6).pstr(TEKST, "TEKST", 50);
    b.key(KONTO_PROSJEKT_KEY, "KONTO_PROSJEKT_KEY", "", "K_p:Konto_Prosjekt_Key", {PROSJEKT}, Builder::Primary);
    return b.take();
}

TableDef datasett()
{
    using namespace DAT;
    Builder b("Datasett", "DAT");
    b.cstr(DATASETT, "DATASETT", 201)
        .field(OPPRETTET_DATO, "OPPRETTET_DATO", Date)
        .field(IKKE_OPERATIVT, "IKKE_OPERATIVT", Byte)
        .field(IKKE_OPERATIVT_DATO, "IKKE_OPERATIVT_DATO", Date)
        .pstr(DATAFILE, "DATAFILE", 1000)
        .pstr(DOKUMENTKATALOG, "DOKUMENTKATALOG", 200)
        .pstr(ARKIVKATALOG, "ARKIVKATALOG", 200)
        .pstr(K_U_HOVEDBOKKONTO, "K_U_HOVEDBOKKONTO", 8)
        .pstr(K_U_KOSTSTED, "K_U_KOSTSTED", 7)
        .pstr(K_U_PROSJEKT, "K_U_PROSJEKT", 5)
        .pstr(K_U_FORMAAL, "K_U_FORMAAL", 3)
        .pstr(MAL_DOKUMENT_UTGIFSFORING, "MAL_DOKUMENT_UTGIFSFORING", 1000)
        .pstr(K_B_HOVEDBOKKONTO, "K_B_HOVEDBOKKONTO", 8)
        .pstr(K_B_KOSTSTED, "K_B_KOSTSTED", 7)
        .pstr(K_B_PROSJEKT, "K_B_PROSJEKT", 5)
        .pstr(K_B_FORMAAL, "K_B_FORMAAL", 3)
        .pstr(MAL_DOKUMENT_BALANSEFORING, "MAL_DOKUMENT_BALANSEFORING", 1000)
        .pstr(KASSE_HOVEDBOKKONTO, "KASSE_HOVEDBOKKONTO", 8)
        .pstr(KASSE_KOSTSTED, "KASSE_KOSTSTED", 7)
        .pstr(KASSE_PROSJEKT, "KASSE_PROSJEKT", 5)
        .pstr(KASSE_FORMAAL, "KASSE_FORMAAL", 3)
        .pstr(KONTANTUTTAK_HOVEDBOKKONTO, "KONTANTUTTAK_HOVEDBOKKONTO", 8)
        .pstr(KONTANTUTTAK_KOSTSTED, "KONTANTUTTAK_KOSTSTED", 7)
        .pstr(KONTANTUTTAK_PROSJEKT, "KONTANTUTTAK_PROSJEKT", 5)
        .pstr(KONTANTUTTAK_FORMAAL, "KONTANTUTTAK_FORMAAL", 3);
    b.key(DATASETTKEY, "DATASETTKEY", "DatasettKey", "Nøkkel på datasettnavn", {DATASETT}, Builder::Primary);
    return b.take();
}

TableDef saksbehandler()
{
    using namespace SBH;
    Builder b("Saksbehandler", "SBH");
    b.cstr(IDENT, "IDENT", 11)
        .pstr(NAVN, "NAVN", 30)
        .pstr(STILLING, "STILLING", 20)
        .pstr(AVDELING, "AVDELING", 60)
        .pstr(SEKSJON, "SEKSJON", 60)
        .pstr(DATASETT, "DATASETT", 200)
        .pstr(PASSORD, "PASSORD", 20)
        .field(PASSORD_ENDRET, "PASSORD_ENDRET", Date);
    b.key(SAKSBEH_KEY, "SAKSBEH_KEY", "Saksbeh_key", "Sbh:Saksbeh_key", {IDENT}, Builder::Primary);
    return b.take();
}

TableDef rettigheter()
{
    using namespace RET;
    Builder b("Rettigheter", "RET");
    b.cstr(IDENT, "IDENT", 11).pstr(TABELL, "TABELL", 50).field(KLASSE, "KLASSE", Byte);
    b.key(RETTIGHET_KEY, "RETTIGHET_KEY", "Rettighet_Key", "Nøkkel på Ident og tabell", {IDENT, TABELL},
          Builder::Primary);
    return b.take();
}

TableDef kontoHovedbokkonto()
{
    using namespace K_H;
    Builder b("Hovedbokkonto", "K_H");
    b.cstr(HOVEDBOKKONTO, "HOVEDBOKKONTO", 9).pstr(TEKST, "TEKST", 50);
    b.key(KONTO_HOVEDBOKKONTO_KEY, "KONTO_HOVEDBOKKONTO_KEY", "", "K_h:Konto_Hovedbokkonto_Key", {HOVEDBOKKONTO},
          Builder::Primary);
    return b.take();
}

TableDef kontoFormaal()
{
    using namespace K_F;
    Builder b("Formaal", "K_F");
    b.cstr(FORMAAL, "FORMAAL", 4).pstr(TEKST, "TEKST", 50);
    b.key(KONTO_FORMAAL_KEY, "KONTO_FORMAAL_KEY", "", "K_f:Konto_Formaal_Key", {FORMAAL}, Builder::Primary);
    return b.take();
}

TableDef kappost()
{
    using namespace KAP;
    Builder b("Kappost", "KAP");
    b.cstr(KAPPOST, "KAPPOST", 7).pstr(TEKST, "TEKST", 50);
    b.key(KAPPOST_KEY, "KAPPOST_KEY", "", "Kap:Kappost_Key", {KAPPOST}, Builder::Primary);
    return b.take();
}

TableDef innstillinger()
{
    using namespace INN;
    Builder b("Innstillinger", "INN");
    b.localFile("Innstillinger.zrb")
        .ownerOnly()   // holds the region's database password
        .pstr(REGION_NR, "REGION_NR", 2)
        .pstr(BESKRIVELSE, "BESKRIVELSE", 200)
        .pstr(ANT_PERIODER, "ANT_PERIODER", 20)
        .array(TEKST, "TEKST", FieldType::PString, 40, PeriodTextCount)
        .pstr(SERVERNAVN, "SERVERNAVN", 200)
        .pstr(DATABASENAVN, "DATABASENAVN", 200)
        .pstr(BRUKERNAVN, "BRUKERNAVN", 200)
        .pstr(PASSORD, "PASSORD", 200)
        .pstr(FELLESKATALOG, "FELLESKATALOG", 200)
        .pstr(ARKIVKATALOG, "ARKIVKATALOG", 200)
        .field(ANTALL_DAGER_PASSORD, "ANTALL_DAGER_PASSORD", Short)
        .field(ANTALL_DAGER_VARSEL, "ANTALL_DAGER_VARSEL", Byte)
        .pstr(BILAGSART, "BILAGSART", 2);
    b.key(INNSTILLINGER_KEY, "INNSTILLINGER_KEY", "", "INN:Innstillinger_Key", {REGION_NR}, Builder::Primary);
    return b.take();
}

TableDef rapport()
{
    using namespace RAP;
    Builder b("Rapport", "RAP");
    b.localFile("Rapport.zrb")
        .pstr(RAPPORT, "RAPPORT", 80)
        .pstr(RAPPKAT, "RAPPKAT", 4)
        .field(INTERN, "INTERN", Byte)
        .pstr(RAPPFILE, "RAPPFILE", 200)
        .pstr(RAPPORTNAVN, "RAPPORTNAVN", 50)
        .pstr(FILTYPE, "FILTYPE", 3)
        .field(AAR, "AAR", Byte)
        .field(PERIODE, "PERIODE", Byte)
        .field(MND, "MND", Byte)
        .field(KOMMENTAR, "KOMMENTAR", Memo, 1000);
    b.key(RAPPORTKEY, "RAPPORTKEY", "", "Rap:RapportKey", {RAPPORT}, Builder::Unique);
    return b.take();
}

TableDef formats()
{
    using namespace FMT;
    Builder b("Formats", "FMT");
    b.localFile("Formats.FDB")
        .pstr(APPLICATION, "APPLICATION", 30)
        .pstr(PROCEDURE_NAME, "PROCEDURE_NAME", 30)
        .field(USER_NR, "USER_NR", Short)
        .field(LIST_NR, "LIST_NR", Short)
        .field(FORMAT_NR, "FORMAT_NR", Short)
        .pstr(FORMAT_NAME, "FORMAT_NAME", 30)
        .field(FLAG, "FLAG", Byte)
        .pstr(FORMAT_TEXT, "FORMAT_TEXT", 5120)
        .pstr(VARIABLES, "VARIABLES", 2048);
    b.key(FORMATS_KEY, "FORMATS_KEY", "", "FMT:Formats_Key",
          {APPLICATION, PROCEDURE_NAME, USER_NR, LIST_NR, FORMAT_NR}, Builder::Primary);
    return b.take();
}

struct Entry {
    const char *label;
    TableDef (*build)();
};

// In TableId order.
constexpr Entry Entries[TableCount] = {
    {"Kassebok", kassebok},
    {"Telleliste", telleliste},
    {"Rettigheter", rettigheter},
    {"Konto_Koststed", kontoKoststed},
    {"Datasett", datasett},
    {"Konto_Formaal", kontoFormaal},
    {"Kappost", kappost},
    {"Konto_Prosjekt", kontoProsjekt},
    {"Standardposteringer", standardposteringer},
    {"Konto_Hovedbokkonto", kontoHovedbokkonto},
    {"Innstillinger", innstillinger},
    {"Saksbehandler", saksbehandler},
    {"Periode", periode},
    {"Sammendrag", sammendrag},
    {"Rapport", rapport},
    {"Formats", formats},
};

const std::array<TableDef, TableCount> &allDefs()
{
    static const std::array<TableDef, TableCount> defs = [] {
        std::array<TableDef, TableCount> a;
        for (int i = 0; i < TableCount; ++i)
            a[i] = Entries[i].build();
        return a;
    }();
    return defs;
}

int indexOf(TableId id)
{
    const int i = int(id);
    if (i < 0 || i >= TableCount)
        qFatal("tableDef: no table %d", i);
    return i;
}
}

const TableDef &tableDef(TableId id) { return allDefs()[indexOf(id)]; }

QString tableLabel(TableId id) { return QString::fromUtf8(Entries[indexOf(id)].label); }

bool isDatasettTable(TableId id)
{
    switch (id) {
    case TableId::Kassebok:
    case TableId::Periode:
    case TableId::Sammendrag:
    case TableId::Telleliste:
    case TableId::Standardposteringer:
    case TableId::Konto_Koststed:
    case TableId::Konto_Prosjekt: return true;
    default: return false;
    }
}
