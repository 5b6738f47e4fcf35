// Benchmark of the table layer against hand-written SQL doing the same work
// on the same SQLite file over the same connection.
//
// It builds two cash-book tables of the program's Kassebok layout: a large
// one (1,000,000 postings by default: ten years of twelve periods, about
// 8,333 postings a period, voucher numbers running through each year) and a
// small one of 1,000 postings that all lie in one period. Then it times, as
// the median of several interleaved rounds after a warm-up:
//   (a) set on KASSEBOK_KEY2 at a year and period and next until the period
//       ends, on the large table and on the small one;
//   (b) the same for a whole year of the large table;
//   (c) gets by KASSEBOK_KEY1 of random existing postings.
// The raw side runs one prepared, forward-only query per piece of work and
// reads every non-BLOB column into the program's types, as a caller would.
// Both sides fill the same posting structure and their checksums must agree,
// so the two sides are known to have read the same rows.

#include "platform/table/guards.h"
#include "data/tabledefs.h"
#include "platform/money.h"
#include "platform/daydate.h"
#include "platform/table/schema.h"
#include "platform/table/sqlsession.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace K_B;

// Bumped whenever the generated data changes, so --keep rebuilds a file made
// by an older build of the benchmark.
constexpr int DataVersion = 1;

const QString LargeName = QStringLiteral("BENCH_Kassebok");
const QString SmallName = QStringLiteral("BENCH_Kassebok_1K");
const QString FileName = QStringLiteral("bench_table.db");

// The year and period read by (a) and (b); the small table holds all its
// postings in this period.
constexpr int ReadYear = 2020;
constexpr int ReadPeriod = 6;

void say(const char *fmt, auto... args)
{
    std::printf(fmt, args...);
    std::fflush(stdout);
}

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_table: %s\n", qPrintable(why));
    std::exit(1);
}

QString thousands(qint64 n)
{
    QString s = QString::number(n < 0 ? -n : n);
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + s : s;
}

ThreadContext &ctx() { return ThreadContext::current(); }
SqlSession &session() { return ctx().session(); }

QString q(const QString &ident) { return quoteIdentifier(Dialect::Sqlite, ident); }

const TableDef &def() { return tableDef(TableId::Kassebok); }

// Every non-BLOB field, in record order: the columns both sides read.
QVector<int> readFields()
{
    QVector<int> out;
    for (int f = 0; f < def().fields.size(); ++f)
        if (def().fields[f].type != FieldType::Blob)
            out << f;
    return out;
}

QString columnList()
{
    QStringList cols;
    for (int f : readFields())
        cols << q(def().fields[f].column);
    return cols.join(QLatin1Char(','));
}

// --- generated data ------------------------------------------------------------

// A small, fast, seeded generator so every build makes the same data.
struct Rng {
    quint64 s;
    quint64 next()
    {
        quint64 z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }
};

// Columns are NOT NULL: a blank value is bound as an empty, non-null text.
const QString Blank = QStringLiteral("");

const QStringList Accounts = {
    QStringLiteral("3000"), QStringLiteral("3100"), QStringLiteral("3200"), QStringLiteral("3600"),
    QStringLiteral("3900"), QStringLiteral("4000"), QStringLiteral("4300"), QStringLiteral("5000"),
    QStringLiteral("5400"), QStringLiteral("5900"), QStringLiteral("5950"), QStringLiteral("6000"),
    QStringLiteral("6300"), QStringLiteral("6340"), QStringLiteral("6400"), QStringLiteral("6540"),
    QStringLiteral("6551"), QStringLiteral("6560"), QStringLiteral("6600"), QStringLiteral("6700"),
    QStringLiteral("6705"), QStringLiteral("6800"), QStringLiteral("6820"), QStringLiteral("6840"),
    QStringLiteral("6860"), QStringLiteral("6900"), QStringLiteral("6940"), QStringLiteral("7000"),
    QStringLiteral("7100"), QStringLiteral("7140"), QStringLiteral("7150"), QStringLiteral("7320"),
    QStringLiteral("7350"), QStringLiteral("7400"), QStringLiteral("7500"), QStringLiteral("7700"),
    QStringLiteral("7770"), QStringLiteral("7790"), QStringLiteral("8050"), QStringLiteral("8150"),
};
const QStringList CostCentres = {
    QStringLiteral("100"), QStringLiteral("110"), QStringLiteral("200"), QStringLiteral("210"),
    QStringLiteral("310"), QStringLiteral("320"), QStringLiteral("420"), QStringLiteral("500"),
    QStringLiteral("610"), QStringLiteral("7200"),
};
const QStringList Projects = {Blank, Blank, Blank, QStringLiteral("1001"), QStringLiteral("1020"),
                              QStringLiteral("2040"), QStringLiteral("3300")};
const QStringList Purposes = {Blank, Blank, QStringLiteral("01"), QStringLiteral("02"),
                              QStringLiteral("10"), QStringLiteral("45")};
const QStringList BudgetItems = {QStringLiteral("1100"), QStringLiteral("1200"), QStringLiteral("1400"),
                                 QStringLiteral("2100"), QStringLiteral("2400")};
const QStringList Texts = {
    QStringLiteral("Kaffe og wienerbrød til møtet"),
    QStringLiteral("Blomster til jubilant"),
    QStringLiteral("Porto, rekommandert sending"),
    QStringLiteral("Drosje fra Gardermoen etter kurs"),
    QStringLiteral("Kontorrekvisita, permer og ark"),
    QStringLiteral("Parkering under befaring på Løkeberg"),
    QStringLiteral("Gave til avgangselever"),
    QStringLiteral("Lunsj for styret, årsmøte"),
    QStringLiteral("Refusjon av utlegg, bompenger"),
    QStringLiteral("Kontantsalg kantine"),
    QStringLiteral("Innskudd fra bank til kasse"),
    QStringLiteral("Vaskemidler og tørkepapir"),
    QStringLiteral("Frimerker"),
    QStringLiteral("Reparasjon av sykkel, tjenestesykkel"),
    QStringLiteral("Mat til dugnad på skolen, 3. trinn og foreldre"),
    QStringLiteral("Buss til ekskursjon, Ærøy og Åsgårdstrand"),
};
const QStringList Idents = {QStringLiteral("OLAN"), QStringLiteral("KARIS"), QStringLiteral("PERH"),
                            QStringLiteral("ÅSEB")};

// One (year, period) with the number of postings it holds.
struct Slot {
    int year;
    int period;
    int count;
};

// Ten years of twelve periods, the rows spread evenly (the first periods take
// the remainder).
std::vector<Slot> largeLayout(int rows)
{
    std::vector<Slot> out;
    const int periods = 10 * 12;
    for (int s = 0; s < periods; ++s)
        out.push_back({2015 + s / 12, 1 + s % 12, rows / periods + (s < rows % periods ? 1 : 0)});
    return out;
}

// Writes the postings of a layout with one prepared insert in one
// transaction. Vouchers of one to seven lines, each line on another account;
// voucher numbers run through each year.
void load(const QString &table, const std::vector<Slot> &layout, quint64 seed)
{
    SqlSession &s = session();
    if (!s.ensureOpen())
        die(ctx().errorText());
    QSqlDatabase db = s.database();
    QString error;
    if (!Schema::createTable(db, Dialect::Sqlite, def(), table, &error))
        die(error);

    QStringList marks;
    for (int i = 0; i < readFields().size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(q(table), columnList(), marks.join(QLatin1Char(',')))))
        die(ins.lastError().text());
    TransactionGuard tx(s);
    if (!tx.begun())
        die(ctx().errorText());

    Rng rng{seed};
    int year = -1;
    int voucher = 0;
    for (const Slot &slot : layout) {
        if (slot.year != year) {
            year = slot.year;
            voucher = 0;
        }
        const QString aar = QString::number(slot.year);
        int left = slot.count;
        while (left > 0) {
            if (++voucher > 32767)
                die(QStringLiteral("too many vouchers in %1: use fewer rows").arg(year));
            const int lines = std::min(left, 1 + rng.below(7));
            const int first = rng.below(int(Accounts.size()));
            const int day = 1 + rng.below(28);
            const qint32 dato = DayDate::fromDate(QDate(slot.year, slot.period, day));
            const QString tekst = Texts[rng.below(int(Texts.size()))];
            const QString ident = Idents[rng.below(int(Idents.size()))];
            const bool inn = rng.below(5) == 0;   // cash in, else cash out
            const QString file = rng.below(4) == 0
                ? QStringLiteral("bilag/%1/%2.pdf").arg(aar).arg(voucher, 6, 10, QLatin1Char('0'))
                : Blank;
            for (int l = 0; l < lines; ++l) {
                const qint64 amount = 100 + qint64(rng.next() % 2'000'000);
                const QVariantList values = {
                    aar,
                    slot.period,
                    voucher,
                    Accounts[(first + l) % Accounts.size()],
                    CostCentres[rng.below(int(CostCentres.size()))],
                    Projects[rng.below(int(Projects.size()))],
                    Purposes[rng.below(int(Purposes.size()))],
                    l + 1,
                    dato,
                    BudgetItems[rng.below(int(BudgetItems.size()))],
                    rng.below(10) == 0 ? QStringLiteral("%1").arg(10000 + rng.below(90000)) : Blank,
                    tekst,
                    inn ? QStringLiteral("B") : QStringLiteral("K"),
                    QVariant::fromValue<qint64>(inn ? 0 : amount),
                    QVariant::fromValue<qint64>(inn ? amount : 0),
                    QStringLiteral("1900"),
                    QStringLiteral("100"),
                    Blank,
                    Blank,
                    QVariant::fromValue<qint64>(inn ? amount : 0),
                    QVariant::fromValue<qint64>(inn ? 0 : amount),
                    rng.below(3) == 0 ? QStringLiteral("1") : QStringLiteral("0"),
                    QVariant::fromValue<qint64>(0),
                    rng.below(50) == 0 ? 1 : 0,
                    file,
                    ident,
                    dato + rng.below(4),
                };
                for (int i = 0; i < values.size(); ++i)
                    ins.bindValue(i, values[i]);
                if (!ins.exec()) {
                    const QString why = ins.lastError().text();
                    die(why);
                }
            }
            left -= lines;
        }
    }
    ins.finish();
    if (!tx.commit())
        die(ctx().errorText());
}

qint64 countRows(const QString &table)
{
    QSqlQuery c(session().database());
    if (!c.exec(QStringLiteral("SELECT COUNT(*) FROM ") + q(table)) || !c.next())
        return -1;
    return c.value(0).toLongLong();
}

int dataVersion()
{
    QSqlQuery v(session().database());
    return v.exec(QStringLiteral("PRAGMA user_version")) && v.next() ? v.value(0).toInt() : -1;
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// --- what a caller reads ------------------------------------------------------

struct Posting {
    QString aar;
    qint64 periode = 0;
    qint64 bilagsnr = 0;
    QString hovedbokkonto, koststed, prosjekt, formaal;
    qint64 lnr = 0;
    qint64 dato = 0;
    QString kappost, klientnummer, tekst, betType;
    Money debet, kredit;
    QString kasseHovedbokkonto, kasseKoststed, kasseProsjekt, kasseFormaal;
    Money debetKasse, kreditKasse;
    QString mvakode;
    Money saldo;
    qint64 lock = 0;
    QString filnavnDokument, regIdent;
    qint64 regDato = 0;

    // Touches every value, cheaply, so neither side can skip one and both
    // sides can be compared.
    quint64 checksum() const
    {
        quint64 n = 0;
        for (const QString *s : {&aar, &hovedbokkonto, &koststed, &prosjekt, &formaal, &kappost, &klientnummer,
                                 &tekst, &betType, &kasseHovedbokkonto, &kasseKoststed, &kasseProsjekt,
                                 &kasseFormaal, &mvakode, &filnavnDokument, &regIdent})
            n = n * 31 + quint64(s->size()) + (s->isEmpty() ? 0 : s->front().unicode());
        for (qint64 v : {periode, bilagsnr, lnr, dato, debet.ore(), kredit.ore(), debetKasse.ore(),
                         kreditKasse.ore(), saldo.ore(), lock, regDato})
            n = n * 31 + quint64(v);
        return n;
    }
};

void fromRecord(const Record &r, Posting &p)
{
    p.aar = r.text(AAR);
    p.periode = r.num(PERIODE);
    p.bilagsnr = r.num(BILAGSNR);
    p.hovedbokkonto = r.text(HOVEDBOKKONTO);
    p.koststed = r.text(KOSTSTED);
    p.prosjekt = r.text(PROSJEKT);
    p.formaal = r.text(FORMAAL);
    p.lnr = r.num(LNR);
    p.dato = r.num(DATO);
    p.kappost = r.text(KAPPOST);
    p.klientnummer = r.text(KLIENTNUMMER);
    p.tekst = r.text(TEKST);
    p.betType = r.text(BET_TYPE);
    p.debet = r.money(DEBET);
    p.kredit = r.money(KREDIT);
    p.kasseHovedbokkonto = r.text(KASSE_HOVEDBOKKONTO);
    p.kasseKoststed = r.text(KASSE_KOSTSTED);
    p.kasseProsjekt = r.text(KASSE_PROSJEKT);
    p.kasseFormaal = r.text(KASSE_FORMAAL);
    p.debetKasse = r.money(DEBET_KASSE);
    p.kreditKasse = r.money(KREDIT_KASSE);
    p.mvakode = r.text(MVAKODE);
    p.saldo = r.money(SALDO);
    p.lock = r.num(LOCK);
    p.filnavnDokument = r.text(FILNAVN_DOKUMENT);
    p.regIdent = r.text(REG_IDENT);
    p.regDato = r.num(REG_DATO);
}

// The raw side: columns in record order, as columnList() names them.
void fromQuery(const QSqlQuery &s, Posting &p)
{
    p.aar = s.value(AAR).toString();
    p.periode = s.value(PERIODE).toLongLong();
    p.bilagsnr = s.value(BILAGSNR).toLongLong();
    p.hovedbokkonto = s.value(HOVEDBOKKONTO).toString();
    p.koststed = s.value(KOSTSTED).toString();
    p.prosjekt = s.value(PROSJEKT).toString();
    p.formaal = s.value(FORMAAL).toString();
    p.lnr = s.value(LNR).toLongLong();
    p.dato = s.value(DATO).toLongLong();
    p.kappost = s.value(KAPPOST).toString();
    p.klientnummer = s.value(KLIENTNUMMER).toString();
    p.tekst = s.value(TEKST).toString();
    p.betType = s.value(BET_TYPE).toString();
    p.debet = Money::fromOre(s.value(DEBET).toLongLong());
    p.kredit = Money::fromOre(s.value(KREDIT).toLongLong());
    p.kasseHovedbokkonto = s.value(KASSE_HOVEDBOKKONTO).toString();
    p.kasseKoststed = s.value(KASSE_KOSTSTED).toString();
    p.kasseProsjekt = s.value(KASSE_PROSJEKT).toString();
    p.kasseFormaal = s.value(KASSE_FORMAAL).toString();
    p.debetKasse = Money::fromOre(s.value(DEBET_KASSE).toLongLong());
    p.kreditKasse = Money::fromOre(s.value(KREDIT_KASSE).toLongLong());
    p.mvakode = s.value(MVAKODE).toString();
    p.saldo = Money::fromOre(s.value(SALDO).toLongLong());
    p.lock = s.value(LOCK).toLongLong();
    p.filnavnDokument = s.value(FILNAVN_DOKUMENT).toString();
    p.regIdent = s.value(REG_IDENT).toString();
    p.regDato = s.value(REG_DATO).toLongLong();
}

// What one run of a piece of work saw.
struct Outcome {
    qint64 rows = 0;
    quint64 sum = 0;
    bool operator==(const Outcome &) const = default;
};

void check(const char *what)
{
    if (ctx().errorCode())
        die(QStringLiteral("%1: %2").arg(QLatin1String(what), ctx().errorText()));
}

// --- the work, both ways -----------------------------------------------------

// Ours: set on KEY2 with the year (and the period, when given) and the
// rest low, then next until the year or period changes.
Outcome oursScan(Table &t, const QString &aar, std::optional<int> periode)
{
    Record &r = t.rec();
    r.clear(Mark::Low);
    r.setText(AAR, aar);
    if (periode)
        r.setNum(PERIODE, *periode);
    t.set(KASSEBOK_KEY2);
    check("set");
    Outcome o;
    Posting p;
    for (;;) {
        t.next();
        if (ctx().errorCode() == TableError::RecordNotAvailable)
            break;
        check("next");
        if (r.text(AAR) != aar || (periode && r.num(PERIODE) != *periode))
            break;
        fromRecord(r, p);
        o.sum += p.checksum();
        ++o.rows;
    }
    return o;
}

QString keyOrder(int key)
{
    QStringList cols;
    for (int f : def().keys[key].fields)
        cols << q(def().fields[f].column);
    return cols.join(QLatin1Char(','));
}

// Raw: one prepared query for the year (and period), in KEY2 order.
struct RawScan {
    QSqlQuery year, period;
    explicit RawScan(const QString &table)
        : year(session().database())
        , period(session().database())
    {
        year.setForwardOnly(true);
        period.setForwardOnly(true);
        const QString base = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columnList(), q(table), q("AAR"));
        const QString order = QStringLiteral(" ORDER BY ") + keyOrder(KASSEBOK_KEY2);
        if (!year.prepare(base + order)
            || !period.prepare(base + QStringLiteral(" AND %1 = ?").arg(q("PERIODE")) + order))
            die(year.lastError().text() + period.lastError().text());
    }
    Outcome run(const QString &aar, std::optional<int> periode)
    {
        QSqlQuery &s = periode ? period : year;
        s.bindValue(0, aar);
        if (periode)
            s.bindValue(1, *periode);
        if (!s.exec())
            die(s.lastError().text());
        Outcome o;
        Posting p;
        while (s.next()) {
            fromQuery(s, p);
            o.sum += p.checksum();
            ++o.rows;
        }
        return o;
    }
};

struct Key1 {
    QString aar;
    int periode;
    QString hovedbokkonto, koststed, prosjekt, formaal;
    int bilagsnr;
};

// Random existing postings of a table, drawn by identity with a fixed seed.
std::vector<Key1> sampleKeys(const QString &table, int count, qint64 rows)
{
    QSqlQuery s(session().database());
    s.setForwardOnly(true);
    if (!s.prepare(QStringLiteral("SELECT %1,%2,%3,%4,%5,%6,%7 FROM %8 WHERE %9 = ?")
                       .arg(q("AAR"), q("PERIODE"), q("HOVEDBOKKONTO"), q("KOSTSTED"), q("PROSJEKT"), q("FORMAAL"),
                            q("BILAGSNR"), q(table), q("ID"))))
        die(s.lastError().text());
    Rng rng{4242};
    std::vector<Key1> keys;
    keys.reserve(count);
    for (int tries = 0; int(keys.size()) < count && tries < count * 4; ++tries) {
        s.bindValue(0, QVariant::fromValue<qint64>(1 + qint64(rng.next() % quint64(rows))));
        if (!s.exec())
            die(s.lastError().text());
        if (s.next())
            keys.push_back({s.value(0).toString(), s.value(1).toInt(), s.value(2).toString(), s.value(3).toString(),
                            s.value(4).toString(), s.value(5).toString(), s.value(6).toInt()});
    }
    if (int(keys.size()) < count)
        die(QStringLiteral("could not draw %1 keys from %2").arg(count).arg(table));
    return keys;
}

Outcome oursGets(Table &t, const std::vector<Key1> &keys)
{
    Record &r = t.rec();
    Outcome o;
    Posting p;
    for (const Key1 &k : keys) {
        r.clear();
        r.setText(AAR, k.aar);
        r.setNum(PERIODE, k.periode);
        r.setText(HOVEDBOKKONTO, k.hovedbokkonto);
        r.setText(KOSTSTED, k.koststed);
        r.setText(PROSJEKT, k.prosjekt);
        r.setText(FORMAAL, k.formaal);
        r.setNum(BILAGSNR, k.bilagsnr);
        t.get(KASSEBOK_KEY1);
        check("get");
        fromRecord(r, p);
        o.sum += p.checksum();
        ++o.rows;
    }
    return o;
}

struct RawGet {
    QSqlQuery s;
    explicit RawGet(const QString &table)
        : s(session().database())
    {
        s.setForwardOnly(true);
        QStringList conds;
        for (int f : def().keys[KASSEBOK_KEY1].fields)
            conds << q(def().fields[f].column) + QStringLiteral(" = ?");
        if (!s.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                           .arg(columnList(), q(table), conds.join(QStringLiteral(" AND ")))))
            die(s.lastError().text());
    }
    Outcome run(const std::vector<Key1> &keys)
    {
        Outcome o;
        Posting p;
        for (const Key1 &k : keys) {
            // bound in KEY1 order: AAR, PERIODE, HOVEDBOKKONTO, KOSTSTED, PROSJEKT, FORMAAL, BILAGSNR
            s.bindValue(0, k.aar);
            s.bindValue(1, k.periode);
            s.bindValue(2, k.hovedbokkonto);
            s.bindValue(3, k.koststed);
            s.bindValue(4, k.prosjekt);
            s.bindValue(5, k.formaal);
            s.bindValue(6, k.bilagsnr);
            if (!s.exec())
                die(s.lastError().text());
            if (!s.next())
                die(QStringLiteral("raw get found nothing"));
            fromQuery(s, p);
            o.sum += p.checksum();
            ++o.rows;
        }
        return o;
    }
};

// --- timing --------------------------------------------------------------------

struct Timing {
    double oursMs = 0;
    double rawMs = 0;
    qint64 rows = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One piece of work done both ways.
struct Work {
    const char *name;
    std::function<Outcome()> ours;
    std::function<Outcome()> raw;
};

// One warm-up of every piece of work, both ways (the two ways must agree),
// then `repeat` rounds. Each round runs every piece both ways, in an order
// that turns from round to round, so a slow spell of the machine falls on
// all of them alike rather than on one measurement.
std::vector<Timing> measure(const std::vector<Work> &works, int repeat)
{
    std::vector<Timing> out(works.size());
    for (size_t w = 0; w < works.size(); ++w) {
        const Outcome a = works[w].ours();
        const Outcome b = works[w].raw();
        if (!(a == b))
            die(QStringLiteral("%1: ours read %2 rows (sum %3), raw %4 rows (sum %5)")
                    .arg(QLatin1String(works[w].name))
                    .arg(a.rows)
                    .arg(a.sum)
                    .arg(b.rows)
                    .arg(b.sum));
        out[w].rows = a.rows;
    }
    auto timed = [](const std::function<Outcome()> &f) {
        QElapsedTimer t;
        t.start();
        f();
        return double(t.nsecsElapsed()) / 1e6;
    };
    std::vector<std::vector<double>> o(works.size()), r(works.size());
    for (int i = 0; i < repeat; ++i) {
        for (size_t k = 0; k < works.size(); ++k) {
            const size_t w = (k + size_t(i)) % works.size();
            if ((i + int(k)) % 2 == 0) {
                o[w].push_back(timed(works[w].ours));
                r[w].push_back(timed(works[w].raw));
            } else {
                r[w].push_back(timed(works[w].raw));
                o[w].push_back(timed(works[w].ours));
            }
        }
    }
    for (size_t w = 0; w < works.size(); ++w) {
        out[w].oursMs = median(o[w]);
        out[w].rawMs = median(r[w]);
    }
    return out;
}

struct Line {
    QString work;
    QString rows;
    QString ours, raw;   // figures as printed
    double ratio;
    double target;
};

void printTable(const std::vector<Line> &lines, int *missed, const char *first = "ours", const char *second = "raw")
{
    say("\n%-46s %10s %12s %12s %7s %7s  %s\n", "work", "rows", first, second, "ratio", "target", "result");
    say("%s\n", QString(46 + 1 + 10 + 1 + 12 + 1 + 12 + 1 + 7 + 1 + 7 + 2 + 6, QLatin1Char('-')).toUtf8().constData());
    for (const Line &l : lines) {
        const bool pass = l.ratio <= l.target;
        if (!pass)
            ++*missed;
        say("%-46s %10s %12s %12s %7.2f %7s  %s\n", l.work.toUtf8().constData(), l.rows.toUtf8().constData(),
            l.ours.toUtf8().constData(), l.raw.toUtf8().constData(), l.ratio,
            QStringLiteral("<=%1").arg(l.target).toUtf8().constData(), pass ? "PASS" : "FAIL");
    }
}

QString ms(double v) { return QString::number(v, 'f', 2) + QStringLiteral(" ms"); }
QString usPerRow(double msTotal, qint64 rows)
{
    return QString::number(msTotal * 1000.0 / double(rows), 'f', 3) + QStringLiteral(" us");
}

// Opens a table of the program's Kassebok layout under another name.
std::unique_ptr<Table> openTable(const QString &name)
{
    auto t = std::make_unique<Table>(def());
    t->setNameSource(&name);
    t->open(AccessMode::ReadOnly);
    check("open");
    return t;
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_table"));

    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral(
        "Times the table layer against raw SQL doing the same work on the same SQLite file."));
    cl.addHelpOption();
    QCommandLineOption dirOpt(QStringLiteral("dir"),
                              QStringLiteral("Directory for the database file (default: a temporary one)."),
                              QStringLiteral("path"));
    QCommandLineOption keepOpt(QStringLiteral("keep"),
                               QStringLiteral("Reuse the database file of an earlier run when it matches, and "
                                              "leave it for the next (default directory: <tmp>/bench_table)."));
    QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("Rows of the large table (default 1000000)."),
                               QStringLiteral("n"), QStringLiteral("1000000"));
    QCommandLineOption repeatOpt(QStringLiteral("repeat"), QStringLiteral("Timed runs of each piece of work (default 5)."),
                                 QStringLiteral("n"), QStringLiteral("5"));
    QCommandLineOption getsOpt(QStringLiteral("gets"), QStringLiteral("Gets by key in (c) (default 10000)."),
                               QStringLiteral("n"), QStringLiteral("10000"));
    cl.addOptions({dirOpt, keepOpt, rowsOpt, repeatOpt, getsOpt});
    cl.process(app);

    bool okRows = false, okRepeat = false, okGets = false;
    const int largeRows = cl.value(rowsOpt).toInt(&okRows);
    const int repeat = cl.value(repeatOpt).toInt(&okRepeat);
    const int gets = cl.value(getsOpt).toInt(&okGets);
    // Each year holds a tenth of the rows in vouchers of four lines on
    // average, and voucher numbers are 16-bit.
    if (!okRows || largeRows < 1200 || largeRows > 1'200'000)
        die(QStringLiteral("--rows must be between 1200 and 1200000"));
    if (!okRepeat || repeat < 1 || !okGets || gets < 1)
        die(QStringLiteral("--repeat and --gets must be positive"));
    const int smallRows = 1000;

    ThreadContext context(1);
    context.start();

    const bool keep = cl.isSet(keepOpt);
    QTemporaryDir tempDir;
    QString dir = cl.value(dirOpt);
    if (dir.isEmpty() && keep)
        dir = QDir::temp().filePath(QStringLiteral("bench_table"));
    if (dir.isEmpty()) {
        if (!tempDir.isValid())
            die(QStringLiteral("no temporary directory"));
        dir = tempDir.path();
    }
    if (!QDir().mkpath(dir))
        die(QStringLiteral("cannot make %1").arg(dir));
    const QString path = QDir(dir).absoluteFilePath(FileName);

    ConnectionSettings cs;
    cs.server = QStringLiteral("sqlite");
    cs.database = path;
    ConnectionSettings::current() = cs;
    session().reset();

    say("Table layer benchmark: SQLite file %s\n", qPrintable(path));

    // --- data ---
    bool reuse = false;
    if (keep && QFile::exists(path)) {
        if (!session().ensureOpen())
            die(ctx().errorText());
        QSqlDatabase db = session().database();
        reuse = dataVersion() == DataVersion && Schema::tableExists(db, Dialect::Sqlite, LargeName)
            && Schema::tableExists(db, Dialect::Sqlite, SmallName) && countRows(LargeName) == largeRows
            && countRows(SmallName) == smallRows;
    }
    session().reset();
    if (reuse) {
        say("Reusing %s rows in %s and %s rows in %s (--keep)\n", qPrintable(thousands(largeRows)),
            qPrintable(LargeName), qPrintable(thousands(smallRows)), qPrintable(SmallName));
    } else {
        removeDatabase(path);
        QElapsedTimer t;
        t.start();
        load(LargeName, largeLayout(largeRows), 1);
        say("Loaded %s rows into %s in %.1f s (not measured)\n", qPrintable(thousands(largeRows)),
            qPrintable(LargeName), double(t.nsecsElapsed()) / 1e9);
        t.restart();
        load(SmallName, {{ReadYear, ReadPeriod, smallRows}}, 2);
        say("Loaded %s rows into %s in %.1f s (not measured)\n", qPrintable(thousands(smallRows)),
            qPrintable(SmallName), double(t.nsecsElapsed()) / 1e9);
        QSqlQuery fin(session().database());
        fin.exec(QStringLiteral("PRAGMA user_version = %1").arg(DataVersion));
        fin.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // Measure on a fresh connection, set up as the program sets up its own.
    session().reset();
    if (!session().ensureOpen())
        die(ctx().errorText());

    say("Median of %d timed rounds after one warm-up; ratio = ours / raw; both sides read the same rows.\n",
        repeat);
    std::vector<Timing> t;
    {
        auto large = openTable(LargeName);
        auto small = openTable(SmallName);
        RawScan rawLarge(LargeName), rawSmall(SmallName);
        RawGet rawGet(LargeName);
        const std::vector<Key1> keys = sampleKeys(LargeName, gets, largeRows);
        const QString year = QString::number(ReadYear);
        t = measure({{"(a) large", [&] { return oursScan(*large, year, ReadPeriod); },
                      [&] { return rawLarge.run(year, ReadPeriod); }},
                     {"(a) small", [&] { return oursScan(*small, year, ReadPeriod); },
                      [&] { return rawSmall.run(year, ReadPeriod); }},
                     {"(b)", [&] { return oursScan(*large, year, std::nullopt); },
                      [&] { return rawLarge.run(year, std::nullopt); }},
                     {"(c)", [&] { return oursGets(*large, keys); }, [&] { return rawGet.run(keys); }}},
                    repeat);
    }   // tables and queries go before the connection does
    session().reset();
    const Timing &a1M = t[0], &a1K = t[1], &b = t[2], &c = t[3];

    const QString big = thousands(largeRows);
    std::vector<Line> lines;
    lines.push_back({QStringLiteral("(a) one period by KEY2, %1-row table").arg(big), thousands(a1M.rows),
                     ms(a1M.oursMs), ms(a1M.rawMs), a1M.oursMs / a1M.rawMs, 1.5});
    lines.push_back({QStringLiteral("(a) one period by KEY2, 1,000-row table"), thousands(a1K.rows), ms(a1K.oursMs),
                     ms(a1K.rawMs), a1K.oursMs / a1K.rawMs, 1.5});
    lines.push_back({QStringLiteral("(b) one year by KEY2, %1-row table").arg(big), thousands(b.rows), ms(b.oursMs),
                     ms(b.rawMs), b.oursMs / b.rawMs, 1.5});
    lines.push_back({QStringLiteral("(c) gets by KEY1, %1-row table").arg(big), thousands(c.rows), ms(c.oursMs),
                     ms(c.rawMs), c.oursMs / c.rawMs, 2.0});
    int missed = 0;
    printTable(lines, &missed);

    // Table size: the periods of the two tables differ in rows, so the
    // comparison is per row read.
    const double ours1M = a1M.oursMs / double(a1M.rows), ours1K = a1K.oursMs / double(a1K.rows);
    const double raw1M = a1M.rawMs / double(a1M.rows), raw1K = a1K.rawMs / double(a1K.rows);
    std::vector<Line> scale;
    scale.push_back({QStringLiteral("(a) ours per row: %1-row vs 1,000-row").arg(big),
                     QStringLiteral("%1/%2").arg(a1M.rows).arg(a1K.rows), usPerRow(a1M.oursMs, a1M.rows),
                     usPerRow(a1K.oursMs, a1K.rows), ours1M / ours1K, 1.5});
    say("\nTable size: the periods read differ in rows, so ours is compared per row read.");
    printTable(scale, &missed, "large", "1,000-row");
    say("For reference, raw SQL per row: %.3f us on the %s-row table, %.3f us on the 1,000-row table (%.2f).\n",
        raw1M * 1000.0, qPrintable(big), raw1K * 1000.0, raw1M / raw1K);

    say("\n%s\n", missed ? qPrintable(QStringLiteral("%1 target(s) missed.").arg(missed)) : "All targets met.");

    if (!keep && cl.value(dirOpt).isEmpty())
        removeDatabase(path);
    return missed ? 3 : 0;
}
