#include "periodclosing.h"
#include "app/globals.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "periodbalance.h"
#include "periodprocs.h"
#include "platform/crashpoint.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include "platform/table/tableerror.h"
#include "reports/reports.h"
#include "data/tablesql.h"
#include <QSqlQuery>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString errText() { return ThreadContext::current().errorText(); }

std::function<int()> g_entryForm;
std::function<int()> g_countListForm;
std::function<bool(const QString &)> g_reportRun;
// After each write of the closing: the crash tests stop the process here
// ("closing.write#n" for the n-th write).
void afterWrite() { crashPoint("closing.write"); }

void plain(const QString &text) { Dialogs::instance().message(text); }

int runEntryForm()
{
    if (g_entryForm)
        return g_entryForm();
    Dialogs::instance().message(QStringLiteral("Vinduet FormKasseBok er ikke bygget ennå i denne versjonen av Pollendravikt."),
                                QStringLiteral("Pollendravikt"), Dialogs::Information);
    ThreadContext::current().request = 0;
    return ThreadContext::RequestCancelled;
}

int runCountListForm()
{
    if (g_countListForm)
        return g_countListForm();
    Skjema_telleliste();
    return ThreadContext::current().response;
}

bool defaultReportRun(const QString &pdf)
{
    const QString name = rec(TableId::Rapport).text(RAP::RAPPORTNAVN).trimmed();
    if (Collation::equal(name, u"RAPPORT01"))
        return Reports::Rapport01(pdf) == Report::Result::Printed;
    if (Collation::equal(name, u"RAPPORT10"))
        return Reports::Rapport10(pdf) == Report::Result::Printed;
    return Reports::SkrivRapport();
}

const int groupFields[4] = {K_B::HOVEDBOKKONTO, K_B::KOSTSTED, K_B::PROSJEKT, K_B::FORMAAL};

struct Sums {
    Money bok;
    Money utbetalinger;
    int unsavedVoucher = 0;    // the first reservation left behind
    int runningVoucher = 0;    // the first number a running form holds
    bool ok = true;
};

// The period's book (its incoming balance plus the postings' cash) and
// cash payments, summed by the database, and the first reservation never
// saved.
Sums sumPeriod(const QString &aar, int periode, Money inngSaldo)
{
    Sums s;
    s.bok = inngSaldo;
    Table &t = tbl(TableId::Kassebok);
    RecordBufferGuard keep(t, RecordBufferGuard::KeepRow);
    const QString dk = TableSql::col(t, K_B::DEBET_KASSE), kk = TableSql::col(t, K_B::KREDIT_KASSE);
    const QString sql = QStringLiteral("SELECT SUM(") + dk + QStringLiteral(" - ") + kk
        + QStringLiteral("), SUM(CASE WHEN ") + kk + QStringLiteral(" <> 0 AND ") + kk + QStringLiteral(" > ") + dk
        + QStringLiteral(" THEN ") + kk + QStringLiteral(" - ") + dk + QStringLiteral(" ELSE 0 END) FROM ")
        + TableSql::name(t) + QStringLiteral(" WHERE ") + TableSql::col(t, K_B::AAR) + QStringLiteral(" = ? AND ")
        + TableSql::col(t, K_B::PERIODE) + QStringLiteral(" = ?");
    const bool ran = TableSql::select(t, sql, {QVariant(aar.trimmed()), QVariant::fromValue<qint64>(periode)},
                                      [&](const QSqlQuery &q) {
                                          s.bok += Money::fromOre(t.numberValue(K_B::DEBET_KASSE, q.value(0)));
                                          s.utbetalinger = Money::fromOre(t.numberValue(K_B::KREDIT_KASSE, q.value(1)));
                                      })
        && reservationsInPeriod(t, aar, periode, &s.runningVoucher, &s.unsavedVoucher);
    if (!ran) {
        plain(QStringLiteral("Kan ikke lese kassebok for perioden!|Feil: ") + errText());
        s.ok = false;
    }
    return s;
}

// Reads the period's count list into the Telleliste buffer; false when none.
bool readCountList(const QString &aar, int periode)
{
    FileManager &tel = fm(TableId::Telleliste);
    tel.rec().clear();
    tel.rec().setText(TEL::AAR, aar);
    tel.rec().setNum(TEL::PERIODE, periode);
    return tel.tryFetch(TEL::TELLELISTE_KEY) == Level::Benign;
}

// Primes, fills and offers the difference posting through the entry form.
// True when the form saved it.
bool differencePosting(const PeriodClosing &c, Money differanse)
{
    const Record &dat = WindowDatasett::ofWindow();
    const bool balanse = differanse > Money::fromOre(2000);
    FileManager &kassebok = fm(TableId::Kassebok);
    Record &r = kassebok.rec();
    r.clear();
    r.setText(K_B::TEKST, QString());
    r.setText(K_B::AAR, c.aar);
    r.setNum(K_B::PERIODE, c.periode);
    if (kassebok.primeRecord(true) != Level::Benign)
        return false;
    const qint64 reservedId = kassebok.reservedId();
    static const int balanseKonti[4] = {DAT::K_B_HOVEDBOKKONTO, DAT::K_B_KOSTSTED, DAT::K_B_PROSJEKT, DAT::K_B_FORMAAL};
    static const int utgiftKonti[4] = {DAT::K_U_HOVEDBOKKONTO, DAT::K_U_KOSTSTED, DAT::K_U_PROSJEKT, DAT::K_U_FORMAAL};
    const int *acc = balanse ? balanseKonti : utgiftKonti;
    for (int i = 0; i < 4; ++i)
        r.setText(groupFields[i], dat.text(acc[i]));
    if (differanse < Money()) {
        r.setMoney(K_B::KREDIT, -differanse);
        r.setMoney(K_B::DEBET_KASSE, -differanse);
    } else {
        r.setMoney(K_B::DEBET, differanse);
        r.setMoney(K_B::KREDIT_KASSE, differanse);
    }
    r.setText(K_B::KASSE_HOVEDBOKKONTO, dat.text(DAT::KASSE_HOVEDBOKKONTO));
    r.setText(K_B::KASSE_KOSTSTED, dat.text(DAT::KASSE_KOSTSTED));
    r.setText(K_B::KASSE_PROSJEKT, dat.text(DAT::KASSE_PROSJEKT));
    r.setText(K_B::KASSE_FORMAAL, dat.text(DAT::KASSE_FORMAAL));
    r.setText(K_B::TEKST, balanse ? QStringLiteral("Balanseføring av differanse mellom telleliste og saldo")
                                  : QStringLiteral("Utgiftsføring av differanse mellom telleliste og saldo"));
    ThreadContext::current().request = 1;
    if (runEntryForm() == ThreadContext::RequestCompleted)
        return true;
    // A cancelled form gives its reserved number back; make sure no
    // reserving row is left behind whatever the form did.
    if (reservedId) {
        Table &t = tbl(TableId::Kassebok);
        TransactionGuard tx(*t.session());
        if (tx.begun()) {
            t.getById(reservedId);
            if (!err() && isUnsavedReservation(t.rec()))
                t.remove();
            tx.commit();
        }
        kassebok.forgetReservation();
    }
    return false;
}

int antPerioder()
{
    bool ok = false;
    const int n = rec(TableId::Innstillinger).text(INN::ANT_PERIODER).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Reads a period's row into per's record (the error, when it is not
// there, on the context) and gives that record.
Record &getPeriod(Table &per, const QString &aar, int periode)
{
    Record &p = per.rec();
    p.clear();
    p.setText(PER::AAR, aar);
    p.setNum(PER::PERIODE, periode);
    per.get(PER::PERIODE_KEY);
    return p;
}
} // namespace

namespace ClosingCalls {
void setEntryForm(std::function<int()> form) { g_entryForm = std::move(form); }
void setCountListForm(std::function<int()> form) { g_countListForm = std::move(form); }
void setReportRun(std::function<bool(const QString &)> run) { g_reportRun = std::move(run); }
void resetToDefaults()
{
    g_entryForm = {};
    g_countListForm = {};
    g_reportRun = {};
}
}

QString periodesammendragStoredName(const QString &datasett, const QString &aar, int periode)
{
    return QStringLiteral("/Periodesammendrag-") + datasett.trimmed() + QLatin1Char('-') + aar.trimmed()
        + QLatin1Char('-') + QString::number(periode).rightJustified(2, QLatin1Char(' ')) + QStringLiteral(".pdf");
}

QString periodesammendragPdf(const QString &arkivkatalog, const QString &datasett, const QString &aar, int periode)
{
    QString dir = arkivkatalog.trimmed();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + periodesammendragStoredName(datasett, aar, periode);
}

QString differanseTekst(Money differanse) { return differanse.format(false, false).rightJustified(10, QLatin1Char(' ')); }

bool KontrollerTelleliste(PeriodClosing &c)
{
    Sums s = sumPeriod(c.aar, c.periode, c.inngSaldo);
    if (!s.ok)
        return false;
    c.bokSaldo = s.bok;
    c.utbetalinger = s.utbetalinger;

    ThreadContext &ctx = ThreadContext::current();
    bool finnes = readCountList(c.aar, c.periode);
    if (finnes && rec(TableId::Telleliste).money(TEL::SUM_TELLELISTE) == c.bokSaldo)
        return true;
    if (!finnes && c.bokSaldo.isZero())
        return true;   // no count list counts as 0
    if (!finnes) {
        Record &tel = rec(TableId::Telleliste);
        tel.clear();
        tel.setText(TEL::AAR, c.aar);
        tel.setNum(TEL::PERIODE, c.periode);
    }
    ctx.request = finnes ? 2 : 1;
    if (runCountListForm() != ThreadContext::RequestCompleted)
        return false;
    if (!readCountList(c.aar, c.periode))
        return false;

    for (;;) {
        const Money telt = rec(TableId::Telleliste).money(TEL::SUM_TELLELISTE);
        if (telt == c.bokSaldo)
            return true;
        const Money diff = c.bokSaldo - telt;
        QString caseText;
        if (diff < Money())
            caseText = QStringLiteral("|Skal beløpet inntektsføres direkte?");
        else if (diff <= Money::fromOre(2000))
            caseText = QStringLiteral("|Skal beløpet utgiftføres direkte?");
        else
            caseText = QStringLiteral("|Skal beløpet balanseføres, og søkes om avskrivning til direktoratet?");
        const int answer = Dialogs::instance().message(
            QStringLiteral("Tellelisten stemmer ikke med saldo!|Differensen er kr. ") + differanseTekst(diff) + caseText,
            QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2);
        if (answer != 1)
            return false;
        if (!differencePosting(c, diff))
            return false;
        // The posting changed the book: sum again and compare once more.
        s = sumPeriod(c.aar, c.periode, c.inngSaldo);
        if (!s.ok || !readCountList(c.aar, c.periode))
            return false;
        c.bokSaldo = s.bok;
    }
}

bool OppdaterSammendrag(PeriodClosing &c)
{
    Table &t = tbl(TableId::Kassebok);
    Table &sam = tbl(TableId::Sammendrag);
    const auto failed = [&c] {
        c.melding = QStringLiteral("Periodesammendraget ble ikke lagret!|Feil: ") + errText();
        return false;
    };
    TransactionGuard tx(*t.session(), TransactionGuard::Join, PostingWriteWaitMs);
    if (!tx.begun())
        return failed();
    const QVariant aar(c.aar), periode(QVariant::fromValue<qint64>(c.periode));
    const auto col = [&t](int f) { return TableSql::col(t, f); };
    const QString kb = TableSql::name(t);
    const QString inPeriod = QStringLiteral(" WHERE ") + col(K_B::AAR) + QStringLiteral(" = ? AND ") + col(K_B::PERIODE)
        + QStringLiteral(" = ?");

    // The period's summary rows are replaced as a set: one row per account
    // group (the four parts compared as the columns' collation compares
    // them), named as the group's first posting in key order (its lowest
    // voucher number) names it.
    if (!TableSql::exec(sam, QStringLiteral("DELETE FROM ") + TableSql::name(sam) + QStringLiteral(" WHERE ")
                                 + TableSql::col(sam, SAM::AAR) + QStringLiteral(" = ? AND ")
                                 + TableSql::col(sam, SAM::PERIODE) + QStringLiteral(" = ?"),
                        {aar, periode}))
        return failed();
    afterWrite();
    const QString insert = QStringLiteral("INSERT INTO ") + TableSql::name(sam) + QStringLiteral(" (")
        + TableSql::col(sam, SAM::AAR) + QLatin1Char(',') + TableSql::col(sam, SAM::PERIODE) + QLatin1Char(',')
        + TableSql::col(sam, SAM::HOVEDBOKKONTO) + QLatin1Char(',') + TableSql::col(sam, SAM::KOSTSTED) + QLatin1Char(',')
        + TableSql::col(sam, SAM::PROSJEKT) + QLatin1Char(',') + TableSql::col(sam, SAM::FORMAAL) + QLatin1Char(',')
        + TableSql::col(sam, SAM::DEBET) + QLatin1Char(',') + TableSql::col(sam, SAM::KREDIT)
        + QStringLiteral(") SELECT ?, ?, k.") + col(K_B::HOVEDBOKKONTO) + QStringLiteral(", k.") + col(K_B::KOSTSTED)
        + QStringLiteral(", k.") + col(K_B::PROSJEKT) + QStringLiteral(", k.") + col(K_B::FORMAAL)
        + QStringLiteral(", g.d, g.c FROM (SELECT ") + col(K_B::HOVEDBOKKONTO) + QStringLiteral(" AS h, ")
        + col(K_B::KOSTSTED) + QStringLiteral(" AS k, ") + col(K_B::PROSJEKT) + QStringLiteral(" AS p, ")
        + col(K_B::FORMAAL) + QStringLiteral(" AS f, MIN(") + col(K_B::BILAGSNR) + QStringLiteral(") AS nr, SUM(")
        + col(K_B::DEBET) + QStringLiteral(") AS d, SUM(") + col(K_B::KREDIT) + QStringLiteral(") AS c FROM ") + kb
        + inPeriod + QStringLiteral(" GROUP BY ") + col(K_B::HOVEDBOKKONTO) + QLatin1Char(',') + col(K_B::KOSTSTED)
        + QLatin1Char(',') + col(K_B::PROSJEKT) + QLatin1Char(',') + col(K_B::FORMAAL) + QStringLiteral(") g JOIN ")
        + kb + QStringLiteral(" k ON k.") + col(K_B::AAR) + QStringLiteral(" = ? AND k.") + col(K_B::PERIODE)
        + QStringLiteral(" = ? AND k.") + col(K_B::BILAGSNR) + QStringLiteral(" = g.nr AND k.") + col(K_B::HOVEDBOKKONTO)
        + QStringLiteral(" = g.h AND k.") + col(K_B::KOSTSTED) + QStringLiteral(" = g.k AND k.") + col(K_B::PROSJEKT)
        + QStringLiteral(" = g.p AND k.") + col(K_B::FORMAAL) + QStringLiteral(" = g.f");
    if (!TableSql::exec(sam, insert, {aar, periode, aar, periode, aar, periode}))
        return failed();
    afterWrite();

    // The closing balance and the count, then every posting locked.
    bool ran = false;
    qint64 count = 0, kasse = 0;
    ran = TableSql::select(t, QStringLiteral("SELECT COUNT(*), SUM(") + col(K_B::DEBET_KASSE) + QStringLiteral(" - ")
                                  + col(K_B::KREDIT_KASSE) + QStringLiteral(") FROM ") + kb + inPeriod,
                           {aar, periode}, [&](const QSqlQuery &q) {
                               count = q.value(0).toLongLong();
                               kasse = t.numberValue(K_B::DEBET_KASSE, q.value(1));
                           });
    if (!ran)
        return failed();
    if (!TableSql::exec(t, QStringLiteral("UPDATE ") + kb + QStringLiteral(" SET ") + col(K_B::LOCK)
                               + QStringLiteral(" = 1") + inPeriod + QStringLiteral(" AND ") + col(K_B::LOCK)
                               + QStringLiteral(" <> 1"),
                        {aar, periode}))
        return failed();
    t.forgetReadAhead();
    afterWrite();
    if (!tx.commit())
        return failed();
    c.utgSaldo = c.inngSaldo + Money::fromOre(kasse);
    c.posteringer = int(count);
    return true;
}

void SkrivPeriodeavslutning(PeriodClosing &c)
{
    c.pdf.clear();
    Table &per = tbl(TableId::Periode);
    RecordBufferGuard keepPer(per, RecordBufferGuard::KeepRow);
    const QString name = c.posteringer == 0 ? QStringLiteral("Endelig kassadagbok uten posteringer (Pdf)")
                                            : glo().RAPPORT_PERIODEAVSLUTNING;
    // The catalogue is a local file that may be missing: read it directly,
    // so a missing file means "no such report".
    Table &rap = tbl(TableId::Rapport);
    const bool wasOpen = rap.isOpen();
    if (!wasOpen)
        rap.open(AccessMode::ReadOnly);
    bool found = false;
    if (rap.isOpen()) {
        rap.rec().clear();
        rap.rec().setText(RAP::RAPPORT, name.trimmed());
        rap.get(RAP::RAPPORTKEY);
        found = !err();
    }
    const auto closeCatalogue = [&rap, wasOpen] {
        if (!wasOpen && rap.isOpen())
            rap.close();
    };
    if (!found) {
        closeCatalogue();
        plain(QStringLiteral("Rapport for periodeavslutning ikke definert!"));
        return;
    }
    const Record &dat = WindowDatasett::ofWindow();
    const QString pdf = periodesammendragPdf(dat.text(DAT::ARKIVKATALOG), dat.text(DAT::DATASETT), c.aar, c.periode);
    QDir().mkpath(QFileInfo(pdf).absolutePath());
    const QDateTime before = QFileInfo(pdf).exists() ? QFileInfo(pdf).lastModified() : QDateTime();
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    Globals &g = glo();
    const quint8 preview = g.FORHANDSVISNING;
    const QString aar = g.AAR;
    const qint16 periode = g.PERIODE;
    g.FORHANDSVISNING = 0;
    g.AAR = c.aar;
    g.PERIODE = qint16(c.periode);
    const bool ran = g_reportRun ? g_reportRun(pdf) : defaultReportRun(pdf);
    g.FORHANDSVISNING = preview;
    g.AAR = aar;
    g.PERIODE = periode;
    closeCatalogue();

    const QFileInfo after(pdf);
    const bool written = ran && after.exists() && after.size() > 0
        && (!before.isValid() || after.lastModified() != before || after.lastModified() >= started);
    if (!written) {
        plain(QStringLiteral("Rapport for periodeavslutning ble ikke lagret!"));
        return;
    }
    c.pdf = pdf;
    plain(QStringLiteral("Rapport for periodeavslutning er lagret!"));
    ApneFil(nullptr, QStringLiteral("Print"), pdf);
}

bool LagrePeriodeavslutning(PeriodClosing &c)
{
    const int ant = antPerioder();
    Table &per = tbl(TableId::Periode);
    Table &tel = tbl(TableId::Telleliste);
    RecordBufferGuard keepTel(tel);
    const auto failed = [&c] {
        c.melding = QStringLiteral("Perioden ble ikke lagret som avsluttet!|Feil: ") + errText();
        return false;
    };
    TransactionGuard tx(*per.session(), TransactionGuard::Join, PostingWriteWaitMs);
    if (!tx.begun())
        return failed();
    Record &p = getPeriod(per, c.aar, c.periode);
    if (err())
        return failed();
    p.setNum(PER::LOCK, 1);
    p.setNum(PER::EKSPORTERT, 0);
    p.setMoney(PER::UTG_SALDO, c.utgSaldo);
    p.setMoney(PER::BEH_SALDO, c.utgSaldo + c.utbetalinger);
    per.put();
    if (err())
        return failed();
    afterWrite();

    if (readCountList(c.aar, c.periode) && tel.rec().num(TEL::LOCK) != 1) {
        tel.rec().setNum(TEL::LOCK, 1);
        tel.put();
        if (err())
            return failed();
        afterWrite();
    }

    QString nesteAar = c.aar;
    int nestePeriode = c.periode + 1;
    if (c.periode == ant) {
        nesteAar = QString::number(c.aar.trimmed().toInt() + 1);
        nestePeriode = 1;
    }
    getPeriod(per, nesteAar, nestePeriode);
    if (!err()) {
        // An open next period takes the new closing balance, and its
        // postings' running balances move with it.
        if (p.num(PER::LOCK) != 1 && p.money(PER::INNG_SALDO) != c.utgSaldo) {
            p.setMoney(PER::INNG_SALDO, c.utgSaldo);
            per.put();
            if (err() || !writePeriodBalance(tbl(TableId::Kassebok), nesteAar, nestePeriode, c.utgSaldo))
                return failed();
            afterWrite();
        }
    } else if (err() == TableError::RecordNotAvailable || err() == TableError::RecordNotFound) {
        p.clear();
        p.setText(PER::AAR, nesteAar);
        p.setNum(PER::PERIODE, nestePeriode);
        p.setText(PER::TEKST, rec(TableId::Innstillinger).text(INN::TEKST + nestePeriode - 1));
        p.setMoney(PER::INNG_SALDO, c.utgSaldo);
        p.setNum(PER::LOCK, 0);
        p.setNum(PER::EKSPORTERT, 0);
        per.add();
        if (err())
            return failed();
        afterWrite();
    } else {
        return failed();
    }
    if (!tx.commit())
        return failed();
    return true;
}

bool LagrePerioderapport(PeriodClosing &c)
{
    Table &per = tbl(TableId::Periode);
    QByteArray pdfData;
    bool pdfOk = false;
    if (!c.pdf.isEmpty()) {
        QFile f(c.pdf);
        if (f.open(QIODevice::ReadOnly)) {
            pdfData = f.readAll();
            pdfOk = f.error() == QFile::NoError && !pdfData.isEmpty();
        }
    }
    bool stored = !pdfOk;
    if (pdfOk) {
        TransactionGuard tx(*per.session());
        if (tx.begun()) {
            Record &p = getPeriod(per, c.aar, c.periode);
            if (!err()) {
                p.setBlob(PER::PERIODERAPPORT, pdfData);
                p.setText(PER::FILNAVN_PERIODERAPPORT,
                          periodesammendragStoredName(WindowDatasett::ofWindow().text(DAT::DATASETT), c.aar, c.periode));
                per.put();
                if (!err())
                    afterWrite();
                stored = !err() && tx.commit();
            }
        }
        if (stored)
            afterWrite();
        else
            c.melding = QStringLiteral("Perioderapporten ble ikke lagret i perioden!|Feil: ") + errText();
    } else {
        plain(QStringLiteral("Noe gikk galt ved lagring av perioderapport"));
    }
    if (!c.melding.isEmpty())
        plain(c.melding);
    // The list's Periode buffer shows the closed period again.
    getPeriod(per, c.aar, c.periode);
    return stored;
}

int AvsluttPeriode(const QString &aarInn, int periode)
{
    PeriodClosing c;
    c.aar = aarInn.trimmed();
    c.periode = periode;
    Table &per = tbl(TableId::Periode);
    const QString tekst = per.rec().text(PER::TEKST).trimmed();

    // The next period must be one the region's period texts can name.
    const int ant = antPerioder();
    if (ant < 1 || ant > INN::PeriodTextCount || periode < 1 || periode > ant) {
        plain(QStringLiteral("Perioden kan ikke avsluttes: antall perioder i innstillingene for regionen (%1) passer ikke med periode %2!")
                  .arg(rec(TableId::Innstillinger).text(INN::ANT_PERIODER).trimmed())
                  .arg(periode));
        return 1;
    }
    if (fm(TableId::Kassebok).useFile() != Level::Benign || fm(TableId::Periode).useFile() != Level::Benign
        || fm(TableId::Telleliste).useFile() != Level::Benign || fm(TableId::Sammendrag).useFile() != Level::Benign)
        return 1;

    if (Dialogs::instance().message(QStringLiteral("Skal periode ") + c.aar + QLatin1Char('-') + tekst
                                        + QStringLiteral(" avsluttes?|- Saldo testes mot telleliste|- Rapport for "
                                                         "periodesammendrag lagres i arkiv|- Rapport vises/skrives ut"),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2)
        != 1)
        return 0;

    // A posting reserved but never saved would be locked empty.
    {
        const Sums s = sumPeriod(c.aar, c.periode, Money());
        if (!s.ok)
            return 1;
        if (s.unsavedVoucher) {
            plain(QStringLiteral("Bilag nr. %1 i perioden er ikke lagret ferdig!|Fyll ut bilaget eller slett det før perioden avsluttes.")
                      .arg(s.unsavedVoucher));
            return 1;
        }
        // A posting being typed is neither locked empty nor lost.
        if (s.runningVoucher) {
            plain(QStringLiteral("Bilag nr. %1 i perioden registreres nå i et annet vindu eller på en annen stasjon!|Lagre "
                                 "eller avbryt bilaget før perioden avsluttes.")
                      .arg(s.runningVoucher));
            return 1;
        }
    }

    // The period row as stored now, read inside a write transaction so a
    // closing that another station finished meanwhile is seen.
    {
        TransactionGuard tx(*per.session());
        if (!tx.begun()) {
            plain(QStringLiteral("Perioden kan ikke avsluttes nå!|Feil: ") + errText());
            return 1;
        }
        per.lockForWriting();
        Record &p = getPeriod(per, c.aar, c.periode);
        if (err()) {
            const QString text = errText();
            tx.showAfter([text] { plain(QStringLiteral("Finner ikke perioden!|Feil: ") + text); });
            return 1;
        }
        c.inngSaldo = p.money(PER::INNG_SALDO);
        const bool locked = p.num(PER::LOCK) == 1;
        tx.commit();
        if (locked
            && Dialogs::instance().message(QStringLiteral("Perioden er allerede avsluttet!|Skal den avsluttes på nytt?"),
                                           QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2)
                != 1)
            return 0;
    }

    if (!KontrollerTelleliste(c))
        return 0;

    // The closing itself, in one write transaction: the period is closed
    // for every writer first (a save into it refuses from here on), then
    // the running balances, the summary rows and the postings' locks, the
    // period's closing and holding balances, its count list and the next
    // period. A failure rolls all of it back: the period stays open and as
    // it was.
    {
        Table &kb = tbl(TableId::Kassebok);
        TransactionGuard tx(*kb.session(), TransactionGuard::Own, PostingWriteWaitMs);
        const auto failed = [&tx, &c](const QString &text) {
            const QString melding = c.melding.isEmpty() ? QStringLiteral("Perioden ble ikke avsluttet!|Feil: ") + text
                                                        : c.melding;
            tx.showAfter([melding] { plain(melding); });
            return 1;
        };
        if (!tx.begun()) {
            plain(QStringLiteral("Perioden ble ikke avsluttet!|Feil: ") + errText());
            return 1;
        }
        PeriodForWrite row;
        if (!kb.lockForWriting() || !readPeriodForWrite(per, c.aar, c.periode, &row))
            return failed(errText());
        if (!row.found)
            return failed(QStringLiteral("Finner ikke perioden!"));
        c.inngSaldo = row.incoming;
        Record &p = getPeriod(per, c.aar, c.periode);
        if (err())
            return failed(errText());
        p.setNum(PER::LOCK, 1);
        per.put();
        if (err())
            return failed(errText());
        afterWrite();
        if (!writePeriodBalance(kb, c.aar, c.periode, c.inngSaldo, std::numeric_limits<qint16>::min(), true))
            return failed(errText());
        afterWrite();
        if (!OppdaterSammendrag(c) || !LagrePeriodeavslutning(c))
            return failed(errText());
        if (!tx.commit()) {
            plain(QStringLiteral("Perioden ble ikke avsluttet!|Feil: ") + errText());
            return 1;
        }
        afterWrite();
    }

    SkrivPeriodeavslutning(c);
    return LagrePerioderapport(c) ? 0 : 1;
}
