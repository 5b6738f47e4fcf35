#pragma once
// What a closing needs around it, shared by the closing tests and their
// worker processes: the datasett with its archive and difference accounts,
// twelve periods in the region settings, the two archive reports in the
// report catalogue (Rapport.zrb in the current directory) and a report run
// that writes a small PDF.
#include "app/globals.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "periods/periodclosing.h"
#include <QFile>
#include <gtest/gtest.h>

namespace ClosingFixture {

inline void setUpRegion(const QString &archiveDir, bool createCatalogue)
{
    if (createCatalogue && !QFile::exists(QStringLiteral("Rapport.zrb"))) {
        Table rap(tableDef(TableId::Rapport));
        ASSERT_TRUE(rap.create());
        rap.open();
        for (auto [entry, name] : {std::pair{"Endelig kassadagbok (Pdf)", "RAPPORT01"},
                                   std::pair{"Endelig kassadagbok uten posteringer (Pdf)", "RAPPORT10"}}) {
            rap.rec().clear();
            rap.rec().setText(RAP::RAPPORT, QString::fromUtf8(entry));
            rap.rec().setText(RAP::RAPPORTNAVN, QString::fromUtf8(name));
            rap.rec().setNum(RAP::INTERN, 1);
            rap.add();
            ASSERT_EQ(ThreadContext::current().errorCode(), 0);
        }
        rap.close();
    }
    glo().RAPPORT_PERIODEAVSLUTNING = QStringLiteral("Endelig kassadagbok (Pdf)");
    glo().FORHANDSVISNING = 1;

    Record d(&tableDef(TableId::Datasett));
    d.setText(DAT::DATASETT, QStringLiteral("Testkasse"));
    d.setText(DAT::DATAFILE, QStringLiteral("T1"));
    d.setText(DAT::ARKIVKATALOG, archiveDir);
    d.setText(DAT::K_U_HOVEDBOKKONTO, QStringLiteral("7790"));
    d.setText(DAT::K_U_KOSTSTED, QStringLiteral("100"));
    d.setText(DAT::K_B_HOVEDBOKKONTO, QStringLiteral("1579"));
    d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    WindowDatasett::setCurrent(d);
    Record &inn = rec(TableId::Innstillinger);
    inn.clear();
    inn.setText(INN::ANT_PERIODER, QStringLiteral("12"));
    const char *months[] = {"Januar", "Februar", "Mars", "April", "Mai", "Juni",
                            "Juli", "August", "September", "Oktober", "November", "Desember"};
    for (int i = 0; i < 12; ++i)
        inn.setText(INN::TEKST + i, QString::fromUtf8(months[i]));
}

// The PDF the stand-in report writes: its name and the period's year and
// period, so two runs for one period write the same bytes.
inline bool writeSummaryPdf(const QString &pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("%PDF-1.4 sammendrag " + pdf.toUtf8() + ' ' + glo().AAR.toUtf8() + '-'
            + QByteArray::number(glo().PERIODE));
    return true;
}
}
