// startkatalog: writes the rows of the default start directory, in the
// current directory, through the table layer.
//
//   startkatalog felles     after vindrakel Funksjon=Felles
//   startkatalog datasett   after vindrakel Funksjon=Datasett Datasett=Hovedkasse
//   startkatalog rapporter  in any start directory
//
// felles: the region settings file "Innstillinger.zrb" with region QX on
// the SQLite database "region-QX.db" in this directory, its common and
// archive directories; in the region database the datasett "Hovedkasse"
// (prefix HK, its document and archive directories, its cash, expense,
// balance and cash-withdrawal accounts), the user DEMO with the password
// DEMO and an "Alle" rights row of level 4, and a small chart: ledger
// accounts, purposes and budget items besides the cash account's.
// datasett: the datasett's cost centres and projects, two standard
// postings and its first period (the current month of the current year).
// rapporter: the report catalogue "Rapport.zrb" with one built-in entry
// per built-in report, and in the shared settings file "Pollendravikt.ini"
// the entries the receipt, the count list and the period closing print
// (only where the file names none).
//
// Rows that exist already are left as they are, so running it again does
// no harm. Exit status 0 done, 1 failure (the reason on standard error),
// 2 bad arguments.

#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/profilefile.h"
#include "platform/table/table.h"
#include "platform/threadcontext.h"
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <cstdio>
#include <functional>

namespace {

const QString Region = QStringLiteral("QX");
const QString Database = QStringLiteral("region-QX.db");
const QString DatasettName = QStringLiteral("Hovedkasse");
const QString Prefix = QStringLiteral("HK");
const QString User = QStringLiteral("DEMO");
const QString Password = QStringLiteral("DEMO");

const char *const Months[12] = {"Januar", "Februar", "Mars",      "April",   "Mai",      "Juni",
                                "Juli",   "August",  "September", "Oktober", "November", "Desember"};

void say(FILE *to, const QString &text)
{
    const QByteArray bytes = (QStringLiteral("startkatalog: ") + text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

bool failed(const QString &what)
{
    ThreadContext &ctx = ThreadContext::current();
    if (!ctx.hasError())
        return false;
    say(stderr, what + QStringLiteral(": ") + ctx.errorText());
    return true;
}

// Adds the row that fill makes unless a row with its key is there already.
bool addOnce(TableId id, const std::function<void(Record &)> &fill)
{
    Table t(tableDef(id));
    t.setNameSource(&TableNames::sqlName(id));
    if (tableDef(id).storage == TableDef::Storage::LocalFile && !QFileInfo::exists(tableDef(id).fileName)
        && !t.create())
        return !failed(QStringLiteral("kan ikke lage ") + tableDef(id).fileName);
    t.open();
    if (failed(QStringLiteral("kan ikke åpne ") + t.nameToOpen()))
        return false;
    t.rec().clear();
    fill(t.rec());
    const Record wanted = t.rec();
    t.get(0);
    const bool exists = !ThreadContext::current().hasError();
    ThreadContext::current().clearError();
    bool ok = true;
    if (!exists) {
        t.rec() = wanted;
        t.add();
        ok = !failed(QStringLiteral("kan ikke skrive i ") + t.nameInUse());
    }
    t.close();
    return ok;
}

struct CodeRow {
    const char *code;
    const char *text;
};

// A master-data list: one row of code and text each.
template <std::size_t N> bool addCodes(TableId id, int codeField, int textField, const CodeRow (&rows)[N])
{
    for (const CodeRow &row : rows)
        if (!addOnce(id, [&](Record &r) {
                r.setText(codeField, QString::fromUtf8(row.code));
                r.setText(textField, QString::fromUtf8(row.text));
            }))
            return false;
    return true;
}

QString directory(const QString &relative)
{
    const QString path = QDir::current().absoluteFilePath(relative);
    QDir().mkpath(path);
    return path;
}

bool felles()
{
    const qint32 today = DayDate::today();
    const bool ok =
        addOnce(TableId::Innstillinger,
                [&](Record &r) {
                    r.setText(INN::REGION_NR, Region);
                    r.setText(INN::BESKRIVELSE, QStringLiteral("Standardregion"));
                    r.setText(INN::ANT_PERIODER, QStringLiteral("12"));
                    for (int p = 0; p < 12; ++p)
                        r.setText(INN::TEKST + p, QLatin1String(Months[p]));
                    r.setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
                    r.setText(INN::DATABASENAVN, Database);
                    r.setText(INN::FELLESKATALOG, directory(QStringLiteral("felles")));
                    r.setText(INN::ARKIVKATALOG, directory(QStringLiteral("arkiv")));
                    r.setNum(INN::ANTALL_DAGER_PASSORD, 0);
                    r.setNum(INN::ANTALL_DAGER_VARSEL, 0);
                    r.setText(INN::BILAGSART, QStringLiteral("KB"));
                })
        && addOnce(TableId::Datasett,
                   [&](Record &r) {
                       r.setText(DAT::DATASETT, DatasettName);
                       r.setNum(DAT::OPPRETTET_DATO, today);
                       r.setText(DAT::DATAFILE, Prefix);
                       r.setText(DAT::DOKUMENTKATALOG, directory(QStringLiteral("datasett/HK/dokumenter")));
                       r.setText(DAT::ARKIVKATALOG, directory(QStringLiteral("datasett/HK/arkiv")));
                       r.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
                       r.setText(DAT::KASSE_KOSTSTED, QStringLiteral("1000"));
                       r.setText(DAT::KASSE_FORMAAL, QStringLiteral("100"));
                       r.setText(DAT::K_U_HOVEDBOKKONTO, QStringLiteral("7790"));
                       r.setText(DAT::K_U_KOSTSTED, QStringLiteral("1000"));
                       r.setText(DAT::K_U_FORMAAL, QStringLiteral("100"));
                       r.setText(DAT::K_B_HOVEDBOKKONTO, QStringLiteral("2990"));
                       r.setText(DAT::K_B_KOSTSTED, QStringLiteral("1000"));
                       r.setText(DAT::K_B_FORMAAL, QStringLiteral("100"));
                       r.setText(DAT::KONTANTUTTAK_HOVEDBOKKONTO, QStringLiteral("1920"));
                       r.setText(DAT::KONTANTUTTAK_KOSTSTED, QStringLiteral("1000"));
                       r.setText(DAT::KONTANTUTTAK_FORMAAL, QStringLiteral("100"));
                   })
        && addOnce(TableId::Saksbehandler,
                   [&](Record &r) {
                       r.setText(SBH::IDENT, User);
                       r.setText(SBH::NAVN, QStringLiteral("Demo Bruker"));
                       r.setText(SBH::DATASETT, DatasettName);
                       r.setText(SBH::PASSORD, Password);
                       r.setNum(SBH::PASSORD_ENDRET, today);
                   })
        && addOnce(TableId::Rettigheter, [&](Record &r) {
               r.setText(RET::IDENT, User);
               r.setText(RET::TABELL, QStringLiteral("Alle"));
               r.setNum(RET::KLASSE, 4);
           });
    if (!ok)
        return false;
    // The cash account is 1900 / 1000 / 100; a posting and a standard
    // posting need accounts besides it.
    const CodeRow ledger[] = {
        {"1900", "Kontanter"},           {"1920", "Bankinnskudd"},    {"2990", "Annen kortsiktig gjeld"},
        {"3900", "Andre driftsinntekter"}, {"6540", "Inventar"},      {"6800", "Kontorrekvisita"},
        {"6860", "Møter og kurs"},       {"7140", "Reisekostnad"},    {"7350", "Representasjon"},
        {"7790", "Kassedifferanse"},
    };
    const CodeRow purposes[] = {{"100", "Administrasjon"}, {"200", "Drift"}, {"300", "Opplæring"}};
    const CodeRow budgetItems[] = {{"100000", "Drift"}, {"200000", "Investeringer"}};
    return addCodes(TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, ledger)
        && addCodes(TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, purposes)
        && addCodes(TableId::Kappost, KAP::KAPPOST, KAP::TEKST, budgetItems);
}

bool datasett()
{
    Record row(&tableDef(TableId::Datasett));
    row.setText(DAT::DATAFILE, Prefix);
    SettTabellnavn(row);
    const QDate today = QDate::currentDate();
    const CodeRow costCentres[] = {
        {"1000", "Hovedkontor"}, {"2000", "Økonomi"}, {"3000", "Drift og vedlikehold"}, {"4000", "Kundeservice"}};
    const CodeRow projects[] = {{"10010", "Kontorflytting"}, {"10020", "Opplæring av nye ansatte"}};
    struct Template {
        const char *name, *ledger, *costCentre, *project, *purpose, *text;
    };
    const Template templates[] = {
        {"Kontorrekvisita", "6800", "2000", "", "200", "Kontorrekvisita"},
        {"Kursavgift", "6860", "4000", "10020", "300", "Kursavgift"},
    };
    bool ok = addCodes(TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, costCentres)
        && addCodes(TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST, projects);
    for (const Template &t : templates)
        ok = ok && addOnce(TableId::Standardposteringer, [&](Record &r) {
                 r.setText(S_P::BESKRIVELSE, QString::fromUtf8(t.name));
                 r.setText(S_P::HOVEDBOKKONTO, QString::fromUtf8(t.ledger));
                 r.setText(S_P::KOSTSTED, QString::fromUtf8(t.costCentre));
                 r.setText(S_P::PROSJEKT, QString::fromUtf8(t.project));
                 r.setText(S_P::FORMAAL, QString::fromUtf8(t.purpose));
                 r.setText(S_P::TEKST, QString::fromUtf8(t.text));
             });
    return ok && addOnce(TableId::Periode, [&](Record &r) {
               r.setText(PER::AAR, QString::number(today.year()));
               r.setNum(PER::PERIODE, today.month());
               r.setText(PER::TEKST, QLatin1String(Months[today.month() - 1]));
           });
}

// The report catalogue: one entry per built-in report, under the name the
// report list shows, with the choosers each report reads (year, month,
// period). The receipt is printed from the entry form for its voucher
// and has no chooser for one in the list, so the list does not show it
// (category "x"); the receipt button still finds it by name.
struct CatalogueEntry {
    const char *name, *category, *report, *fileType;
    bool year, month, period;
    const char *comment;
};

const char *const PeriodClosingReport = "Endelig kassadagbok (Pdf)";
const char *const CountListReport = "Telleliste";
const char *const ReceiptReport = "Kvittering";

const CatalogueEntry Catalogue[] = {
    {PeriodClosingReport, "Dag", "RAPPORT01", "PDF", true, false, true,
     "Endelig kassadagbok sortert på løpenummer, lagret som PDF. Periodeavslutningen arkiverer den."},
    {"Foreløpig kassadagbok sortert på løpenummer", "Dag", "RAPPORT02", "", true, false, true,
     "Alle posteringer i perioden, også de som ikke er låst."},
    {"Foreløpig kassadagbok sortert på kontonummer", "Dag", "RAPPORT03", "", true, false, true,
     "Én linje per kontogruppe med debet, kredit og saldo; alle posteringer i perioden."},
    {"Endelig kassadagbok sortert på løpenummer", "Dag", "RAPPORT04", "", true, false, true,
     "De låste posteringene i perioden, med attestasjon og anvisning."},
    {"Endelig kassadagbok sortert på kontonummer", "Dag", "RAPPORT05", "", true, false, true,
     "Én linje per kontogruppe; de låste posteringene i perioden, med attestasjon og anvisning."},
    {"Periodesammendrag for året", "Per", "RAPPORT06", "", true, false, false,
     "Årets perioder med inngående og utgående saldo."},
    {CountListReport, "Per", "RAPPORT07", "", true, false, true,
     "Tellelisten for perioden, vedlegg til kasseoppgjøret."},
    {ReceiptReport, "x", "RAPPORT08", "", true, false, true,
     "Kvittering for ett bilag; skrives ut fra kasseboken."},
    {"Register over regioner og datasett", "Reg", "RAPPORT09", "", false, false, false,
     "Alle regioner og deres datasett, med driftstid i år."},
    {"Endelig kassadagbok uten posteringer (Pdf)", "Dag", "RAPPORT10", "PDF", true, false, true,
     "Endelig kassadagbok for en periode uten posteringer, lagret som PDF. Periodeavslutningen arkiverer den."},
    {"Kasseoppgjør for alle datasett", "Reg", "RAPPORT11", "", true, false, true,
     "Summen av tellelisten for perioden i hvert datasett i regionen."},
    {"Telleliste for alle datasett (regneark)", "Reg", "RAPPORT12", "XLS", true, false, true,
     "Summen av tellelisten for perioden i hvert datasett i regionen, som regneark."},
    {"Kassebeholdning for alle datasett", "Reg", "RAPPORT13", "", true, false, true,
     "Tellelisten pluss periodens debet på kontoene 0855 og 0856 i hvert datasett i regionen."},
    {"Kassebeholdning for alle datasett (regneark)", "Reg", "RAPPORT14", "XLS", true, false, true,
     "Kassebeholdningen i hvert datasett i regionen, som regneark."},
    {"Endelig kassadagbok for konto 60002050", "Dag", "RAPPORT15", "", true, false, true,
     "De låste posteringene på konto 60002050 fra årets begynnelse til og med perioden."},
    {"Månedsstatistikk for alle regioner", "Stat", "RAPPORT16", "", true, true, false,
     "Saldo, inn- og utbetalinger, posteringer og brukere per region for måneden."},
    {"Årsstatistikk for alle regioner", "Stat", "RAPPORT17", "", true, false, false,
     "Saldo, inn- og utbetalinger, posteringer og brukere per region for året."},
    {"Foreløpig kassadagbok (regneark)", "Dag", "RAPPORT19", "XLS", true, false, true,
     "Foreløpig kassadagbok sortert på løpenummer, som regneark."},
};

bool rapporter()
{
    for (const CatalogueEntry &e : Catalogue)
        if (!addOnce(TableId::Rapport, [&](Record &r) {
                r.setText(RAP::RAPPORT, QString::fromUtf8(e.name));
                r.setText(RAP::RAPPKAT, QString::fromUtf8(e.category));
                r.setNum(RAP::INTERN, 1);
                r.setText(RAP::RAPPORTNAVN, QString::fromUtf8(e.report));
                r.setText(RAP::FILTYPE, QString::fromUtf8(e.fileType));
                r.setNum(RAP::AAR, e.year ? 1 : 0);
                r.setNum(RAP::MND, e.month ? 1 : 0);
                r.setNum(RAP::PERIODE, e.period ? 1 : 0);
                r.setText(RAP::KOMMENTAR, QString::fromUtf8(e.comment));
            }))
            return false;
    // The shared settings name the entries the program prints by itself;
    // a name an administrator has chosen stays.
    const QString settings = QDir::current().absoluteFilePath(QStringLiteral("Pollendravikt.ini"));
    const std::pair<const char *, const char *> keys[] = {
        {"Rapport_Kvittering", ReceiptReport},
        {"Rapport_Telleliste", CountListReport},
        {"Rapport_Periodeavslutning", PeriodClosingReport},
    };
    for (const auto &[key, entry] : keys) {
        const QString section = QStringLiteral("RAPPORT");
        if (!ProfileFile::read(settings, section, QLatin1String(key)).trimmed().isEmpty())
            continue;
        if (!ProfileFile::write(settings, section, QLatin1String(key), QString::fromUtf8(entry))) {
            say(stderr, QStringLiteral("kan ikke skrive i ") + settings);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QStringList commands{QStringLiteral("felles"), QStringLiteral("datasett"), QStringLiteral("rapporter")};
    if (args.size() != 1 || !commands.contains(args[0])) {
        say(stderr, QStringLiteral("bruk: startkatalog felles | startkatalog datasett | startkatalog rapporter"));
        return 2;
    }
    ThreadContext context(1);
    context.start();
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = Database;
    ConnectionSettings::current().baseDirectory = QDir::currentPath();
    const int command = int(commands.indexOf(args[0]));
    const bool ok = command == 0 ? felles() : command == 1 ? datasett() : rapporter();
    const QString done[] = {QStringLiteral("region QX, datasett, bruker, rettigheter og kontoplan er på plass"),
                            QStringLiteral("datasettets koststeder, prosjekter og første periode er på plass"),
                            QStringLiteral("rapportkatalogen Rapport.zrb er på plass")};
    if (ok)
        say(stdout, done[command]);
    return ok ? 0 : 1;
}
