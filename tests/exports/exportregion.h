#pragma once
// A region for the spreadsheet exports: three datasett with their own
// tables, count lists and postings, in year 2016.
//
//   "Filial"      prefix FI  taken out of operation 30.06.2016 (the chosen year): still shown;
//                             no count list, no posting on 0855/0856
//   "Gammel"      prefix GA  taken out of operation 31.12.2015: never shown, though it has figures
//   "Hovedkasse"  prefix HK  the current datasett; count list 2016-03 of 1 234,50; postings
//                             on 0850, 0855, 08569999, 0857 and 1920 in period 3 and on
//                             0855 in periods 2 and 4; the period row 2016-03 "Mars"
#include "app/globals.h"
#include "app/windowdatasett.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/table/schema.h"
#include "platform/workbook/grid.h"
#include "platform/table/table.h"
#include "support/regiondb.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ExportFixture {

using ::err;

// Creates the datasett tables of a prefix.
inline void createTables(const QString &prefix)
{
    SqlSession &s = ThreadContext::current().session();
    ASSERT_TRUE(s.ensureOpen()) << ThreadContext::current().errorText().toStdString();
    QSqlDatabase db = s.database();
    for (TableId id : {TableId::Kassebok, TableId::Telleliste, TableId::Periode}) {
        QString error;
        ASSERT_TRUE(Schema::createTable(db, s.dialect(), tableDef(id), TableNames::nameFor(id, prefix), &error))
            << error.toStdString();
    }
}

// Adds rows to a table under the given SQL name.
class Rows {
public:
    Rows(TableId id, const QString &sqlName)
        : m_table(tableDef(id))
        , m_name(sqlName)
    {
        m_table.setNameSource(&m_name);
        m_table.open();
        EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    ~Rows() { m_table.close(); }
    Record &rec()
    {
        m_table.rec().clear();
        return m_table.rec();
    }
    void add()
    {
        m_table.add();
        EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

private:
    Table m_table;
    QString m_name;
};

inline qint32 day(int y, int m, int d) { return DayDate::fromDate(QDate(y, m, d)); }

struct Posting {
    int periode;
    int bilag;
    const char *konto;
    qint64 debet;
    qint64 kredit;
    qint64 saldo = 0;
    qint32 dato = 0;
    const char *tekst = "";
    const char *koststed = "";
    const char *prosjekt = "";
    const char *formaal = "";
};

inline void addPostings(const QString &prefix, std::initializer_list<Posting> postings)
{
    Rows k(TableId::Kassebok, TableNames::nameFor(TableId::Kassebok, prefix));
    for (const Posting &p : postings) {
        Record &r = k.rec();
        r.setText(K_B::AAR, QStringLiteral("2016"));
        r.setNum(K_B::PERIODE, p.periode);
        r.setNum(K_B::BILAGSNR, p.bilag);
        r.setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(p.konto));
        r.setText(K_B::KOSTSTED, QString::fromLatin1(p.koststed));
        r.setText(K_B::PROSJEKT, QString::fromLatin1(p.prosjekt));
        r.setText(K_B::FORMAAL, QString::fromLatin1(p.formaal));
        r.setNum(K_B::DATO, p.dato);
        r.setText(K_B::TEKST, QString::fromUtf8(p.tekst));
        r.setMoney(K_B::DEBET, Money::fromOre(p.debet));
        r.setMoney(K_B::KREDIT, Money::fromOre(p.kredit));
        r.setMoney(K_B::SALDO, Money::fromOre(p.saldo));
        k.add();
    }
}

inline void addCountList(const QString &prefix, int periode, qint64 sum)
{
    Rows t(TableId::Telleliste, TableNames::nameFor(TableId::Telleliste, prefix));
    Record &r = t.rec();
    r.setText(TEL::AAR, QStringLiteral("2016"));
    r.setNum(TEL::PERIODE, periode);
    r.setMoney(TEL::SUM_TELLELISTE, Money::fromOre(sum));
    t.add();
}

inline Record datasettRow(const char *name, const char *prefix, qint32 ikkeOperativtDato, const QString &dokumenter)
{
    Record d(&tableDef(TableId::Datasett));
    d.setText(DAT::DATASETT, QString::fromUtf8(name));
    d.setText(DAT::DATAFILE, QString::fromLatin1(prefix));
    d.setNum(DAT::IKKE_OPERATIVT, ikkeOperativtDato ? 1 : 0);
    d.setNum(DAT::IKKE_OPERATIVT_DATO, ikkeOperativtDato);
    d.setText(DAT::DOKUMENTKATALOG, dokumenter);
    d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("0855"));
    d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
    return d;
}

inline void addDatasett(const Record &row)
{
    Rows d(TableId::Datasett, TableNames::sqlName(TableId::Datasett));
    d.rec() = row;
    d.add();
}

// Fills the region of the current context and makes "Hovedkasse" the
// current datasett. Its document directory is dokumenter.
inline void fill(const QString &dokumenter)
{
    for (const char *p : {"HK", "FI", "GA"})
        createTables(QString::fromLatin1(p));
    const Record hk = datasettRow("Hovedkasse", "HK", 0, dokumenter);
    addDatasett(hk);
    addDatasett(datasettRow("Filial", "FI", day(2016, 6, 30), dokumenter));
    addDatasett(datasettRow("Gammel", "GA", day(2015, 12, 31), dokumenter));

    addCountList(QStringLiteral("HK"), 2, 9900);
    addCountList(QStringLiteral("HK"), 3, 123450);
    addPostings(QStringLiteral("HK"),
                {
                    {3, 3, "0850", 700, 0, 0, day(2016, 3, 2), "Før kassekontoene"},
                    {3, 2, "0855", 10000, 0, 110000, day(2016, 3, 6), "Innskudd", "100"},
                    {3, 4, "08569999", 5000, 0, 115000, day(2016, 3, 12), "Veksel"},
                    {3, 1, "0857", 99900, 0, 209900, day(2016, 3, 1), "Forbi kassekontoene"},
                    {3, 5, "1920", -2000, 25050, 90950, day(2016, 3, 31), "Kontorrekvisita", "200", "7", "12"},
                    {2, 1, "0855", 40000, 0},
                    {4, 1, "0855", 80000, 0},
                });
    {
        Rows per(TableId::Periode, TableNames::nameFor(TableId::Periode, QStringLiteral("HK")));
        Record &r = per.rec();
        r.setText(PER::AAR, QStringLiteral("2016"));
        r.setNum(PER::PERIODE, 3);
        r.setText(PER::TEKST, QStringLiteral("Mars"));
        r.setMoney(PER::INNG_SALDO, Money::fromOre(100000));
        r.setMoney(PER::UTG_SALDO, Money::fromOre(90950));
        per.add();
    }
    addCountList(QStringLiteral("GA"), 3, 50000);
    addPostings(QStringLiteral("GA"), {{3, 1, "0855", 70000, 0}});
    addPostings(QStringLiteral("FI"), {{3, 1, "1920", 30000, 0}});

    Record &region = rec(TableId::Innstillinger);
    region.setText(INN::REGION_NR, QStringLiteral("QX"));
    region.setText(INN::BESKRIVELSE, QStringLiteral("Region Test"));
    WindowDatasett::setCurrent(hk);
    rec(TableId::Datasett) = hk;
    SettTabellnavn(hk);
    glo().AAR = QStringLiteral("2016");
    glo().PERIODE = 3;
}

// The grid's cells, one line each: R1C1 "text", or for a number
// R7C2 1384.5 #,##0.00 "   1.384,50".
inline QStringList lines(const Grid &g)
{
    QStringList out;
    for (const auto &[pos, c] : g.cells()) {
        QString line = CelleRC(pos.first, pos.second) + u' ';
        if (c.kind == Cell::Kind::Number)
            line += QString::number(c.number, 'g', 15) + u' ' + QLatin1String(numberFormatCode(c.format)) + u' ';
        out << line + u'"' + c.text + u'"';
    }
    return out;
}
}
