#include "agresso.h"
#include "app/globals.h"
#include "data/reservedpostings.h"
#include "data/tablenames.h"
#include "data/tablesql.h"
#include "platform/crashpoint.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/keptfile.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include "platform/windows1252.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <memory>

namespace Agresso {
namespace {
// The record in column order: label, first column, width, heading title.
constexpr std::array<FieldSpec, FieldCount> Specs{{
    {"E_A:BUNTNUMMER", 1, 12, "Buntnummer"},
    {"E_A:FORSYSTEM", 13, 2, "FS"},
    {"E_A:BILAGSART", 15, 2, "BA"},
    {"E_A:TRANSAKSJONSTYPE", 17, 2, "TT"},
    {"E_A:FIRMAKODE", 19, 2, "FK"},
    {"E_A:HOVEDBOKKONTO", 21, 8, "Konto"},
    {"E_A:KOSTSTED", 29, 8, "K_sted"},
    {"E_A:PROSJEKT", 37, 8, "Prosjekt"},
    {"E_A:FORMAAL", 45, 8, "Formål"},
    {"E_A:KAPPOST", 53, 8, "Kappost"},
    {"E_A:KLIENTNUMMER", 61, 12, "Klientnummer"},
    {"E_A:DIM6", 73, 4, "Dim6"},
    {"E_A:DIM7", 77, 4, "Dim7"},
    {"E_A:AVGIFTSKODE", 81, 2, "AK"},
    {"E_A:AVGIFTSSYSTEM", 83, 2, "AS"},
    {"E_A:VALUTAKODE", 85, 3, "VK"},
    {"E_A:DEBET_KREDIT", 88, 2, "DK"},
    {"E_A:VALUTABELOP", 90, 20, "Valutabelop"},
    {"E_A:BELOP", 110, 20, "Belop"},
    {"E_A:ANTALL", 130, 11, "Antall"},
    {"E_A:BELOP2", 141, 20, "Belop2"},
    {"E_A:BELOP3", 161, 20, "Belop3"},
    {"E_A:BELOP4", 181, 20, "Belop4"},
    {"E_A:TEKST", 201, 50, "Tekst"},
    {"E_A:VALUTERINGSDATO", 251, 8, "Val_dato"},
    {"E_A:BILAGSDATO", 259, 8, "Bil_dato"},
    {"E_A:BILAGSNUMMER", 267, 9, "Bil_nr"},
    {"E_A:PERIODE", 276, 6, "Period"},
    {"E_A:ESL", 282, 1, "E"},
    {"E_A:FAKTURANR", 283, 15, "Fakturanr"},
    {"E_A:FORFALLSDATO", 298, 8, "Forfall"},
    {"E_A:RABATTFORFALL", 306, 8, "Rab_forf"},
    {"E_A:RABATT", 314, 20, "Rabatt"},
    {"E_A:AVTALE_KONTRAKT", 334, 8, "Avt_kont"},
    {"E_A:ORDRENUMMER", 342, 9, "Ordr_nr"},
    {"E_A:KID", 351, 27, "Kid"},
    {"E_A:BETALINGSOVERF_MET", 378, 2, "BM"},
    {"E_A:STATUS", 380, 1, "S"},
    {"E_A:RESKONTROTYPE", 381, 1, "R"},
    {"E_A:RESKONTRONR", 382, 9, "Resk_nr"},
    {"E_A:FORSKUDD", 391, 1, "F"},
    {"E_A:FAKTURAREF1", 392, 9, "Fakt_f1"},
    {"E_A:FAKTURAREF2", 401, 9, "Fakt_f2"},
    {"E_A:INKASSOKODE", 410, 6, "Ink_k"},
    {"E_A:BETALINGSMOTTAKER", 416, 8, "Bet_mott"},
    {"E_A:ATT_ANSVARLIG", 424, 6, "Att_a"},
    {"E_A:RESKONTRO_NAVN", 430, 50, "Reskontro_navn"},
    {"E_A:POSTADRESSE", 480, 160, "Postadresse"},
    {"E_A:STAT_PROVINS", 640, 50, "Stat_Provins"},
    {"E_A:POSTSTED", 690, 50, "Poststed"},
    {"E_A:BANKKONTO", 740, 35, "Bankkonto"},
    {"E_A:BETALINGSMAATE", 775, 2, "Betalingsmaate"},
    {"E_A:MVA_REG_NR", 777, 25, "Mva_reg_nr"},
    {"E_A:POSTNUMMER", 802, 15, "Postnummer"},
    {"E_A:VALUTA_DOK", 817, 3, "Val"},
}};

constexpr bool fieldsFollowEachOther()
{
    int next = 1;
    for (const FieldSpec &f : Specs) {
        if (f.column != next || f.width <= 0)
            return false;
        next += f.width;
    }
    return next == LineWidth + 1;
}
static_assert(fieldsFollowEachOther(), "the batch record's fields must tile its 819 columns");
}

const FieldSpec &fieldSpec(Field field) { return Specs[field]; }

Line::Line() : m_bytes(LineWidth, ' ') {}

void Line::setText(Field field, QStringView value)
{
    const FieldSpec &f = Specs[field];
    // A letter typed as base and combining accent becomes the one character
    // the code page has; texts without combining marks need no work.
    const bool combining = std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() >= 0x300; });
    const QByteArray encoded =
        combining ? Windows1252::encode(value.toString().normalized(QString::NormalizationForm_C), f.width, &m_replaced)
                  : Windows1252::encode(value, f.width, &m_replaced);
    char *at = m_bytes.data() + f.column - 1;
    std::fill(at, at + f.width, ' ');
    std::copy(encoded.begin(), encoded.end(), at);
}

void Line::setAmount(Field field, Money amount)
{
    const FieldSpec &f = Specs[field];
    const QByteArray digits = QByteArray::number(amount.ore());
    char *at = m_bytes.data() + f.column - 1;
    std::fill(at, at + f.width, ' ');
    // A 64-bit count has at most 20 characters with its sign.
    std::copy(digits.begin(), digits.end(), at + f.width - digits.size());
}

Line headingLine()
{
    Line line;
    for (int i = 0; i < FieldCount; ++i)
        line.setText(Field(i), QString::fromUtf8(Specs[i].heading));
    return line;
}

QString batchNumber(const QString &regionNr, int periode)
{
    return regionNr.left(2).leftJustified(2, QLatin1Char(' ')) + QStringLiteral("REG")
           + QStringLiteral("%1").arg(periode, 2, 10, QLatin1Char('0'));
}

QString proposedFileName(const QString &arkivkatalog, const QString &regionNr, int periode)
{
    return Glo::rightTrimmed(arkivkatalog) + QLatin1Char('/') + batchNumber(regionNr, periode)
           + QStringLiteral(".d");
}
}

std::vector<AgressoDatasett> AgressoDatasettliste()
{
    std::vector<AgressoDatasett> list;
    Table t(tableDef(TableId::Datasett));
    t.setNameSource(&TableNames::sqlName(TableId::Datasett));
    t.open(AccessMode::ReadOnly);
    if (ThreadContext::current().hasError())
        return list;
    t.set(DAT::DATASETTKEY, false);
    for (t.next(); !ThreadContext::current().hasError(); t.next()) {
        const Record &r = t.rec();
        if (r.num(DAT::IKKE_OPERATIVT) != 0)
            continue;
        AgressoDatasett d;
        d.datasett = r.text(DAT::DATASETT);
        d.datafile = r.text(DAT::DATAFILE).left(200);
        d.kasseHovedbokkonto = r.text(DAT::KASSE_HOVEDBOKKONTO);
        d.kasseKoststed = r.text(DAT::KASSE_KOSTSTED);
        d.kasseProsjekt = r.text(DAT::KASSE_PROSJEKT);
        d.kasseFormaal = r.text(DAT::KASSE_FORMAAL);
        d.kontantuttakHovedbokkonto = r.text(DAT::KONTANTUTTAK_HOVEDBOKKONTO);
        list.push_back(d);
    }
    const bool failed = ThreadContext::current().errorCode() != TableError::RecordNotAvailable;
    const QString why = ThreadContext::current().errorText();
    const int code = ThreadContext::current().errorCode();
    t.close();
    if (failed) {
        ThreadContext::current().setError(code, why);
        return {};
    }
    ThreadContext::current().clearError();
    return list;
}

namespace {
using namespace Agresso;

ThreadContext &ctx() { return ThreadContext::current(); }

QString twoPositions(int periode) { return QStringLiteral("%1").arg(periode, 2); }

// The SQL name of one of a datasett's tables, and the name its messages show
// (also for a prefix that may not reach SQL, which names no table).
struct TableName {
    QString sql;
    QString shown;
};
TableName tableName(TableId id, const QString &datafile)
{
    TableName n;
    n.sql = TableNames::nameFor(id, datafile);
    n.shown = n.sql.isEmpty() ? TableNames::prefixOf(datafile) + QLatin1Char('_') + tableDef(id).name : n.sql;
    return n;
}

// A datasett's table opened under its own name; the process-wide name texts
// stay as they are.
class DatasettTable {
public:
    DatasettTable(TableId id, const QString &datafile) : m_table(tableDef(id)), m_name(tableName(id, datafile))
    {
        m_table.setNameSource(&m_name.sql);
    }
    ~DatasettTable()
    {
        if (m_table.isOpen())
            m_table.close();
    }
    // False after the plain message "Kan ikke åpne: <name> Feil: <error>".
    bool open(AccessMode mode)
    {
        m_table.open(mode);
        if (!err())
            return true;
        Dialogs::instance().message(QStringLiteral("Kan ikke åpne: ") + m_name.shown + QStringLiteral(" Feil: ")
                                    + ctx().errorText());
        return false;
    }
    // Reads the period row of a year and period; false when there is none.
    bool getPeriod(const QString &aar, int periode)
    {
        m_table.rec().clear();
        m_table.rec().setText(PER::AAR, aar);
        m_table.rec().setNum(PER::PERIODE, periode);
        m_table.get(PER::PERIODE_KEY);
        return !err();
    }
    Table &table() { return m_table; }
    const QString &sqlName() const { return m_name.sql; }
    const QString &shownName() const { return m_name.shown; }

private:
    Table m_table;
    TableName m_name;
};

bool blank(const QString &s) { return s.trimmed().isEmpty(); }

// The file of a run that is complete but not yet in place, and the journal
// that names the period rows its run stamped: hidden names beside the file.
struct PendingNames {
    QString temporary;
    QString journal;
};
constexpr char JournalMagic[] = "Pollendravikt eksportjournal 1";
const QLatin1String JournalSuffix(".eksportjournal");
const QLatin1String PendingSuffix(".eksport");
PendingNames pendingNames(const QString &fil)
{
    const QFileInfo info(fil);
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    return {base + PendingSuffix, base + JournalSuffix};
}

// Finishes the run whose journal this is: puts its file in place when its
// stamps were committed, removes it when not. False when the database could
// not tell (the journal then stays for a later try).
bool finishPending(const QString &journalName)
{
    QFile f(journalName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    const QFileInfo info(journalName);
    const QString name = info.fileName().mid(1, info.fileName().size() - 1 - JournalSuffix.size());
    const QString target = info.absolutePath() + QLatin1Char('/') + name;
    const PendingNames names = pendingNames(target);
    if (lines.size() < 4 || lines[0] != QLatin1String(JournalMagic)) {
        QFile::remove(journalName);   // not a whole journal: its run never came to its commit
        QFile::remove(names.temporary);
        return true;
    }
    if (!QFileInfo::exists(names.temporary)) {
        QFile::remove(journalName);   // the file went in place before the journal could go
        return true;
    }
    const qint64 day = lines[1].toLongLong();
    const QString aar = lines[2];
    const int periode = lines[3].toInt();
    // A row whose date before the run differs from the run's date shows by
    // its date now whether the run's transaction was committed. When every
    // row had the run's date already, the stamps are the same either way and
    // the file goes in place.
    bool witnessed = false;
    bool committed = false;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const QString tableName = lines[i].section(QLatin1Char('\t'), 0, 0);
        const qint64 before = lines[i].section(QLatin1Char('\t'), 1).toLongLong();
        if (before == day)
            continue;
        witnessed = true;
        Table t(tableDef(TableId::Periode));
        t.setNameSource(&tableName);
        t.open(AccessMode::ReadOnly);
        if (err() == TableError::FileNotFound) {
            ctx().clearError();   // the table went: it tells nothing
            continue;
        }
        if (err()) {
            ctx().clearError();
            return false;
        }
        t.rec().clear();
        t.rec().setText(PER::AAR, aar);
        t.rec().setNum(PER::PERIODE, periode);
        t.get(PER::PERIODE_KEY);
        if (!err() && t.rec().num(PER::EKSPORTERT) == day)
            committed = true;
        const bool failed = err() && err() != TableError::RecordNotFound && err() != TableError::RecordNotAvailable;
        ctx().clearError();
        t.close();
        ctx().clearError();
        if (failed)
            return false;
    }
    if (committed || !witnessed) {
        if (!KeptFile::putInPlace(names.temporary, target))
            return false;
    } else {
        QFile::remove(names.temporary);
    }
    QFile::remove(journalName);
    return true;
}

class Run {
public:
    Run(const AgressoInput &in, const AgressoProgress &progress) : m_in(in), m_progress(progress)
    {
        m_date = in.exportDate.isValid() ? in.exportDate : QDate::currentDate();
        m_dateText = m_date.toString(QStringLiteral("yyyyMMdd"));
        m_batch = batchNumber(in.regionNr, in.periode);
        commonFields(m_common);
    }

    AgressoResult run();

private:
    enum class Stop { None, Stopped, Failed };

    QString periodText() const { return m_in.aar + QLatin1Char('-') + twoPositions(m_in.periode); }
    bool kontrollerPeriodestatus();
    Stop eksporterDatasett(const AgressoDatasett &d);
    bool write(const Line &line);
    void commonFields(Line &line) const;
    // A line on the datasett's cash accounts.
    Line onCashAccounts(const AgressoDatasett &d) const;
    // The amount stands in both amount fields.
    static void setAmounts(Line &line, Money amount)
    {
        line.setAmount(VALUTABELOP, amount);
        line.setAmount(BELOP, amount);
    }
    bool report(const QString &m1, const QString &m2)
    {
        return !m_progress || m_progress(m1, m2);
    }
    bool stamp();
    AgressoResult stopped();
    AgressoResult failed();
    QString writeFailedText(const QString &why) const
    {
        return QStringLiteral("Kan ikke skrive eksportfila ") + Glo::rightTrimmed(m_in.fil) + QStringLiteral("! Feil: ")
               + why;
    }

    const AgressoInput &m_in;
    const AgressoProgress &m_progress;
    QDate m_date;
    QString m_dateText;
    QString m_batch;
    Line m_common;   // the fields every line of the run holds
    QByteArray m_content;   // the batch file, put in place when complete and stamped
    QString m_failure;   // the message of a run that failed while writing
    AgressoResult m_result;
    QString m_melding1;
    // Period tables of the datasett written, stamped when the file is complete.
    QStringList m_written;
    // The marked datasett passed over, each with the reason ("Åsane (perioden
    // er ikke registrert)"), told when none was written.
    QStringList m_passedOver;
    void passOver(const AgressoDatasett &d, const QString &reason)
    {
        m_passedOver << Glo::rightTrimmed(d.datasett) + QStringLiteral(" (") + reason + QLatin1Char(')');
    }
    AgressoResult nothingWritten();
};

AgressoResult Run::stopped()
{
    m_result.outcome = AgressoResult::Outcome::Stopped;
    m_result.melding1 = QStringLiteral("Eksporten er avbrutt!");
    m_result.melding2.clear();
    m_result.messagesChanged = true;
    m_result.datasettWritten = m_result.vouchersWritten = 0;
    return m_result;
}

// Every marked datasett was passed over: no file is made (an earlier one of
// the same name stays as it was), nothing is stamped, and the message lines
// say so and why.
AgressoResult Run::nothingWritten()
{
    m_result.outcome = AgressoResult::Outcome::NothingWritten;
    m_result.melding1 = QStringLiteral("Ingen datasett skrevet! Eksportfila er ikke laget.");
    m_result.melding2 = m_passedOver.isEmpty()
        ? QStringLiteral("Ingen datasett er merket.")
        : QStringLiteral("Ikke eksportert: ") + m_passedOver.join(QStringLiteral(", "));
    m_result.messagesChanged = true;
    m_result.vouchersWritten = 0;
    m_result.replacedCharacters = 0;
    return m_result;
}

AgressoResult Run::failed()
{
    Dialogs::instance().message(m_failure);
    AgressoResult r = stopped();
    r.outcome = AgressoResult::Outcome::Failed;
    return r;
}

bool Run::kontrollerPeriodestatus()
{
    for (const AgressoDatasett &d : m_in.datasett) {
        if (!d.mark)
            continue;
        DatasettTable periode(TableId::Periode, d.datafile);
        if (!periode.open(AccessMode::ReadOnly))
            return false;
        const bool found = periode.getPeriod(m_in.aar, m_in.periode);
        QString ending;
        if (!found)
            ending = QStringLiteral(", er IKKE Registrert!|Ønsker du å fortsette?");
        else if (periode.table().rec().num(PER::LOCK) == 0)
            ending = QStringLiteral(", er IKKE avsluttet!|Avslutt perioden og forsøk igjen.|Ønsker du å fortsette?");
        ctx().clearError();
        if (ending.isEmpty())
            continue;
        const int answer = Dialogs::instance().message(
            QStringLiteral("Datasett: ") + Glo::rightTrimmed(d.datasett) + QStringLiteral("|Periode ") + periodText()
                + ending,
            QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Nei|&Ja"), 1);
        if (answer != 2)
            return false;
    }
    return true;
}

Line Run::onCashAccounts(const AgressoDatasett &d) const
{
    Line line = m_common;
    line.setText(HOVEDBOKKONTO, d.kasseHovedbokkonto);
    line.setText(KOSTSTED, d.kasseKoststed);
    line.setText(PROSJEKT, d.kasseProsjekt);
    line.setText(FORMAAL, d.kasseFormaal);
    return line;
}

void Run::commonFields(Line &line) const
{
    line.setText(BUNTNUMMER, m_batch);
    line.setText(FORSYSTEM, u"TR");
    line.setText(BILAGSART, m_in.bilagsart);
    line.setText(TRANSAKSJONSTYPE, u"GL");
    line.setText(FIRMAKODE, m_in.regionNr);
    line.setText(AVGIFTSKODE, u"0");
    line.setText(VALUTAKODE, u"NOK");
    line.setText(VALUTERINGSDATO, m_dateText);
    line.setText(BILAGSDATO, m_dateText);
}

bool Run::write(const Line &line)
{
    m_result.replacedCharacters += line.replaced();
    QByteArray bytes;
    bytes.reserve(LineWidth + 2);
    bytes.append(line.bytes()).append("\r\n");
    m_content.append(bytes);
    return true;
}

Run::Stop Run::eksporterDatasett(const AgressoDatasett &d)
{
    DatasettTable kassebok(TableId::Kassebok, d.datafile);
    if (!kassebok.open(AccessMode::ReadOnly)) {
        passOver(d, QStringLiteral("kan ikke åpne ") + kassebok.shownName());
        return Stop::None;
    }
    DatasettTable periode(TableId::Periode, d.datafile);
    if (!periode.open(AccessMode::ReadOnly)) {
        passOver(d, QStringLiteral("kan ikke åpne ") + periode.shownName());
        return Stop::None;
    }
    if (!periode.getPeriod(m_in.aar, m_in.periode)) {
        ctx().clearError();
        passOver(d, QStringLiteral("perioden er ikke registrert"));
        return Stop::None;
    }

    Money debet, kredit;   // the postings the cash line balances
    const QString uttak = Glo::rightTrimmed(d.kontantuttakHovedbokkonto);
    Table &t = kassebok.table();
    // A number reserved and not saved (by a running form or left behind)
    // is no posting: the datasett is not exported while the period has one.
    int running = 0, left = 0;
    if (!reservationsInPeriod(t, m_in.aar, m_in.periode, &running, &left)) {
        m_failure = QStringLiteral("Kan ikke lese: ") + kassebok.shownName() + QStringLiteral(" Feil: ")
                    + ctx().errorText();
        return Stop::Failed;
    }
    if (running || left) {
        ctx().clearError();
        const int unsaved = left && (!running || left < running) ? left : running;
        Dialogs::instance().message(QStringLiteral("Datasett: ") + Glo::rightTrimmed(d.datasett)
                                    + QStringLiteral("|Periode ") + periodText()
                                    + QStringLiteral(" har et bilag som ikke er lagret (bilagsnummer %1)!").arg(unsaved)
                                    + QStringLiteral("|Datasettet er ikke eksportert."));
        passOver(d, QStringLiteral("bilagsnummer %1 er ikke lagret").arg(unsaved));
        return Stop::None;
    }
    // The period in one forward query in the order of K_B:KASSEBOK_KEY1
    // (a unique key), only the columns the lines need.
    static const int columns[] = {K_B::HOVEDBOKKONTO, K_B::KOSTSTED, K_B::PROSJEKT, K_B::FORMAAL, K_B::KAPPOST,
                                  K_B::KLIENTNUMMER, K_B::TEKST, K_B::DEBET, K_B::KREDIT, K_B::BILAGSNR};
    QStringList select;
    for (int f : columns)
        select << TableSql::col(t, f);
    QStringList order;
    for (int f : t.def().keys[K_B::KASSEBOK_KEY1].fields)
        order << TableSql::col(t, f);
    const QString rest = QStringLiteral("FROM ") + TableSql::name(t) + QStringLiteral(" WHERE ")
        + TableSql::col(t, K_B::AAR) + QStringLiteral(" = ? AND ") + TableSql::col(t, K_B::PERIODE)
        + QStringLiteral(" = ? ORDER BY ") + order.join(QLatin1Char(','));
    Stop stop = Stop::None;
    Record r(&t.def());
    const auto posting = [&]() -> Stop {
        // Each line break character becomes one space; the field cuts at 50.
        QString tekst = r.text(K_B::TEKST);
        tekst.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

        Line line = m_common;
        line.setText(HOVEDBOKKONTO, r.text(K_B::HOVEDBOKKONTO));
        line.setText(KOSTSTED, r.text(K_B::KOSTSTED));
        line.setText(PROSJEKT, r.text(K_B::PROSJEKT));
        line.setText(FORMAAL, r.text(K_B::FORMAAL));
        line.setText(KAPPOST, r.text(K_B::KAPPOST));
        line.setText(KLIENTNUMMER, r.text(K_B::KLIENTNUMMER));
        line.setText(TEKST, tekst);
        const Money amount = r.money(K_B::DEBET) - r.money(K_B::KREDIT);
        setAmounts(line, amount);
        if (!write(line))
            return Stop::Failed;
        ++m_result.vouchersWritten;
        const QString bilag = QStringLiteral("Skriver bilagsnummer: %1").arg(r.num(K_B::BILAGSNR), 6);
        if (!report(m_melding1, bilag))
            return Stop::Stopped;

        if (!uttak.isEmpty() && Glo::rightTrimmed(r.text(K_B::HOVEDBOKKONTO)) == uttak) {
            // The withdrawal moves the amount back onto the cash accounts,
            // so the posting takes no part in the cash line.
            Line withdrawal = onCashAccounts(d);
            withdrawal.setText(KAPPOST, r.text(K_B::KAPPOST));
            withdrawal.setText(KLIENTNUMMER, r.text(K_B::KLIENTNUMMER));
            withdrawal.setText(TEKST, tekst);
            setAmounts(withdrawal, -amount);
            if (!write(withdrawal))
                return Stop::Failed;
            ++m_result.vouchersWritten;
            if (!report(m_melding1, bilag))
                return Stop::Stopped;
        } else {
            debet += r.money(K_B::DEBET);
            kredit += r.money(K_B::KREDIT);
        }
        return Stop::None;
    };
    const bool read = TableSql::readColumns(
        t, select, rest, {QVariant(Glo::rightTrimmed(m_in.aar)), QVariant::fromValue<qint64>(m_in.periode)},
        [&](const QVariant *row) {
            if (stop != Stop::None)
                return;   // the rest of the result is passed over
            r.clear();
            for (int i = 0; i < int(std::size(columns)); ++i) {
                const int f = columns[i];
                const FieldDef &fd = t.def().fields[f];
                if (fd.isText())
                    r.setText(f, row[i].toString());
                else if (fd.type == FieldType::Decimal)
                    r.setMoney(f, Money::fromOre(t.numberValue(f, row[i])));
                else
                    r.setNum(f, t.numberValue(f, row[i]));
            }
            stop = posting();
        });
    if (stop != Stop::None)
        return stop;
    if (!read) {
        m_failure = QStringLiteral("Kan ikke lese: ") + kassebok.shownName() + QStringLiteral(" Feil: ")
                    + ctx().errorText();
        return Stop::Failed;
    }
    ctx().clearError();

    Line cash = onCashAccounts(d);
    cash.setText(TEKST, QStringLiteral("Ut kasse ") + Glo::rightTrimmed(d.datasett) + QStringLiteral(" periode: ")
                            + twoPositions(m_in.periode));
    setAmounts(cash, kredit - debet);
    if (!write(cash))
        return Stop::Failed;
    ++m_result.datasettWritten;
    m_written << periode.sqlName();
    return Stop::None;
}

// Stamps the export date on the period row of every datasett written and
// puts the file in place: both happen or neither, also when the process is
// killed part-way. The file is written whole under a fixed temporary name
// first; a journal beside it names the stamped period rows and the date they
// held, and is written inside the stamping transaction. The file is renamed
// into place only after the commit. A run killed before the commit leaves
// the journal and the temporary file with no stamp, one killed after it the
// stamp: finishPendingExports (at the start of every run and when the window
// opens) tells the two apart by the stamps and removes the temporary file or
// puts it in place.
bool Run::stamp()
{
    const QString fil = Glo::rightTrimmed(m_in.fil);
    const PendingNames names = pendingNames(fil);
    KeptFile::Staged file(fil, names.temporary);
    if (!file.prepare(m_content)) {
        m_failure = writeFailedText(file.error());
        return false;
    }
    crashPoint("export.step");

    // Every early return rolls back; the message is shown by the caller,
    // after the transaction has ended.
    const QString notStamped = QStringLiteral("Kan ikke sette eksportdato i %1! Feil: %2|Eksportfila er ikke lagret.");
    {
        TransactionGuard tx(ctx().session());
        if (!tx.begun()) {
            m_failure = notStamped.arg(m_written.join(QStringLiteral(", ")), ctx().errorText());
            return false;
        }
        const qint32 day = DayDate::fromDate(m_date);
        QStringList journal = {QString::fromLatin1(JournalMagic), QString::number(day), m_in.aar,
                               QString::number(m_in.periode)};
        for (const QString &name : m_written) {
            Table t(tableDef(TableId::Periode));
            t.setNameSource(&name);
            t.open(AccessMode::ReadWrite);
            if (!err()) {
                t.rec().clear();
                t.rec().setText(PER::AAR, m_in.aar);
                t.rec().setNum(PER::PERIODE, m_in.periode);
                t.get(PER::PERIODE_KEY);
                if (err() == TableError::RecordNotFound || err() == TableError::RecordNotAvailable) {
                    ctx().clearError();   // the row went meanwhile: nothing to stamp
                } else if (!err()) {
                    journal << name + QLatin1Char('\t') + QString::number(t.rec().num(PER::EKSPORTERT));
                    if (t.rec().setNum(PER::EKSPORTERT, day))
                        t.put();
                }
            }
            if (err()) {
                m_failure = notStamped.arg(name, ctx().errorText());
                return false;
            }
            t.close();
        }
        QString why;
        if (!KeptFile::write(names.journal, (journal.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &why)) {
            m_failure = writeFailedText(why);
            return false;
        }
        crashPoint("export.step");
        if (!tx.commit()) {
            // The dates are not stamped, so the file may not come either.
            m_failure = notStamped.arg(m_written.join(QStringLiteral(", ")), ctx().errorText());
            QFile::remove(names.journal);
            return false;
        }
    }
    crashPoint("export.step");
    // Stamped now: should the rename fail, the file stays under its
    // temporary name for the next run or opening of the window.
    file.keepTemporary();
    if (!file.putInPlace()) {
        m_failure = writeFailedText(file.error());
        return false;
    }
    crashPoint("export.step");
    QFile::remove(names.journal);
    ctx().clearError();
    return true;
}

AgressoResult Run::run()
{
    if (blank(m_in.fil)) {
        Dialogs::instance().message(QStringLiteral("Det må angis en eksportfile!"));
        m_result.outcome = AgressoResult::Outcome::NoFile;
        return m_result;
    }
    // An earlier run killed part-way is finished first, so the question
    // below sees the file as that run left it.
    finishPendingExports(QFileInfo(Glo::rightTrimmed(m_in.fil)).absolutePath());
    if (QFileInfo::exists(pendingNames(Glo::rightTrimmed(m_in.fil)).journal)) {
        // The database could not tell whether that run was stamped: its
        // file is neither removed nor replaced until it can.
        Dialogs::instance().message(QStringLiteral("En tidligere eksport til ") + Glo::rightTrimmed(m_in.fil)
                                    + QStringLiteral(" er ikke fullført og kan ikke fullføres nå.|Prøv igjen senere."));
        return stopped();
    }
    if (!kontrollerPeriodestatus())
        return stopped();
    const QString fil = m_in.fil;
    if (QFileInfo::exists(fil)) {
        const int answer = Dialogs::instance().message(
            QStringLiteral("Fila: ") + Glo::rightTrimmed(fil)
                + QStringLiteral(" finnes fra før!|Ønsker du å overskrive denne?"),
            QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Nei|&Ja"), 1);
        if (answer != 2)
            return stopped();
    }
    {
        // The file is made at the end; whether it can be made at all is
        // known now, before any work.
        const QFileInfo target(Glo::rightTrimmed(fil));
        QTemporaryFile probe(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        if (!probe.open()) {
            Dialogs::instance().message(QStringLiteral("Kan ikke åpne eksportfila! Feil: ")
                                        + probe.errorString().trimmed());
            m_result.outcome = AgressoResult::Outcome::OpenFailed;
            return m_result;
        }
    }
    if (m_in.heading && !write(headingLine()))
        return failed();
    for (const AgressoDatasett &d : m_in.datasett) {
        if (!d.mark)
            continue;
        switch (eksporterDatasett(d)) {
        case Stop::None:
            break;
        case Stop::Stopped:
            return stopped();
        case Stop::Failed:
            return failed();
        }
        // The first line tells the datasett just written.
        m_melding1 = QStringLiteral("Eksporterer datasett: ") + Glo::rightTrimmed(d.datasett);
        if (!report(m_melding1, QString()))
            return stopped();
    }
    if (m_result.datasettWritten == 0)
        return nothingWritten();
    if (!stamp())
        return failed();

    m_result.outcome = AgressoResult::Outcome::Completed;
    m_result.melding1 = QStringLiteral("Ferdig!%1 datasett skrevet").arg(m_result.datasettWritten, 3);
    m_result.melding2 = QStringLiteral("%1 bilag skrevet").arg(m_result.vouchersWritten, 3);
    m_result.messagesChanged = true;
    if (m_result.replacedCharacters > 0)
        Dialogs::instance().message(
            QStringLiteral("%1 tegn finnes ikke i tegnsettet Windows-1252 og er skrevet som \"?\" i eksportfila.")
                .arg(m_result.replacedCharacters));
    return m_result;
}
}

void finishPendingExports(const QString &directory)
{
    if (directory.trimmed().isEmpty())
        return;
    const QDir dir(directory);
    const QStringList journals = dir.entryList({QStringLiteral(".*") + JournalSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &journal : journals)
        finishPending(dir.filePath(journal));
    // A file without a journal is from a run that never came to its
    // transaction: nothing was stamped, so it goes.
    for (const QString &temporary : dir.entryList({QStringLiteral(".*") + PendingSuffix}, QDir::Files | QDir::Hidden)) {
        const QString target = temporary.mid(1, temporary.size() - 1 - PendingSuffix.size());
        if (!QFileInfo::exists(pendingNames(dir.filePath(target)).journal))
            QFile::remove(dir.filePath(temporary));
    }
}

AgressoResult EksporterAgresso(const AgressoInput &input, const AgressoProgress &progress)
{
    return Run(input, progress).run();
}
