#include "exports.h"
#include "app/globals.h"
#include "app/waitcursor.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "reports/reports.h"
#include "spreadsheet.h"
#include "spreadsheetexports.h"

namespace {
enum class RegionExport { Telleliste, Kassebeholdning };

// Rapport12 and Rapport14: one frame, their own title and rows.
bool regionWorkbook(RegionExport kind)
{
    const QString aar = glo().AAR;
    const int periode = glo().PERIODE;
    const Record &current = WindowDatasett::ofWindow();
    glo().REGNEARK_UTFIL = RegnearkNavn(current.text(DAT::DOKUMENTKATALOG),
                                        kind == RegionExport::Telleliste ? QStringLiteral("Telleliste ")
                                                                         : QStringLiteral("Kassebeholdning "),
                                        aar, periode, glo().XLSX != 0);
    Regneark book;
    if (!StartExcel(book, glo().EXCELFILE))
        return false;
    {
        WaitCursor wait;
        const auto datasett = lesDatasettTall(aar, periode, kind == RegionExport::Kassebeholdning);
        if (!datasett)
            return false;
        const Record &region = rec(TableId::Innstillinger);
        const RegionHode hode{region.text(INN::REGION_NR), region.text(INN::BESKRIVELSE), aar, periode,
                              DayDate::today()};
        book.celler = kind == RegionExport::Telleliste ? tellelisteGrid(hode, *datasett)
                                                       : kassebeholdningGrid(hode, *datasett);
    }
    return LagreLukkExcel(book);
}
}

bool Rapport12() { return regionWorkbook(RegionExport::Telleliste); }

bool Rapport14() { return regionWorkbook(RegionExport::Kassebeholdning); }

bool Rapport19()
{
    const QString aar = glo().AAR;
    const int periode = glo().PERIODE;
    const Record current = WindowDatasett::ofWindow();
    std::optional<ForelopigKassebok> data;
    {
        WaitCursor wait;
        data = lesForelopigKassebok(current, aar, periode);
    }
    if (!data)
        return false;
    glo().REGNEARK_UTFIL = RegnearkNavn(current.text(DAT::DOKUMENTKATALOG), QStringLiteral("Foreløpig kassebok "),
                                        aar, periode, glo().XLSX != 0);
    Regneark book;
    if (!StartExcel(book, glo().EXCELFILE))
        return false;
    book.celler = forelopigKassebokGrid(*data);
    // One message: how many postings (when any), then where they went.
    const int antall = int(data->posteringer.size());
    return LagreLukkExcel(book, antall > 0 ? posteringerSkrevet(antall) : QString());
}

void installExports()
{
    Reports::registerBuiltinReport(QStringLiteral("RAPPORT12"), &Rapport12);
    Reports::registerBuiltinReport(QStringLiteral("RAPPORT14"), &Rapport14);
    Reports::registerBuiltinReport(QStringLiteral("RAPPORT19"), &Rapport19, Reports::RunOn::OwnContext);
}
