#include "masterlists.h"
#include "app/globals.h"
#include <array>

namespace {

const std::array<MasterListInfo, MasterListCount> &lists()
{
    static const std::array<MasterListInfo, MasterListCount> all = {{
        {MasterList::Hovedbokkonto, QStringLiteral("BrowHovedbokkonto"), TableId::Konto_Hovedbokkonto,
         K_H::HOVEDBOKKONTO, K_H::TEKST, K_H::KONTO_HOVEDBOKKONTO_KEY, QStringLiteral("Tabell hovedbokkonto"),
         QString(), false, QStringLiteral("Konto"), QStringLiteral("Hovedbokkonto"), &Globals::FILTER_HOVEDBOKKONTO,
         QStringLiteral("Les inn"), false, QStringLiteral("Globale innstillinger"),
         QStringLiteral("LesInnHovedbokkonto"), QStringLiteral("Hovedbokkonto.sdv"), true, true, true},
        {MasterList::Koststed, QStringLiteral("BrowKoststed"), TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST,
         K_K::KONTO_KOSTSTED_KEY, QStringLiteral("Tabell koststed"), QStringLiteral("Tabell koststed"), true,
         QStringLiteral("Koststed"), QStringLiteral("Koststed"), &Globals::FILTER_KOSTSTED, QStringLiteral("Lesinn"),
         false, QStringLiteral("Skjema datasett"), QStringLiteral("LesInnKoststed"), QStringLiteral("Koststed.sdv"),
         false, false, false},
        {MasterList::Prosjekt, QStringLiteral("BrowProsjekt"), TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST,
         K_P::KONTO_PROSJEKT_KEY, QStringLiteral("Tabell prosjekt"), QStringLiteral("Tabell prosjekt"), true,
         QStringLiteral("Prosjekt"), QStringLiteral("Prosjekt"), &Globals::FILTER_PROSJEKT, QStringLiteral("Les inn"),
         false, QStringLiteral("Skjema datasett"), QStringLiteral("LesInnProsjekt"), QStringLiteral("Prosjekt.sdv"),
         false, false, false},
        {MasterList::Formaal, QStringLiteral("BrowFormaal"), TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST,
         K_F::KONTO_FORMAAL_KEY, QStringLiteral("Tabell formål"), QString(), false, QStringLiteral("Formål"),
         QStringLiteral("Formål"), &Globals::FILTER_FORMAAL, QStringLiteral("Les inn"), true,
         QStringLiteral("Globale innstillinger"), QStringLiteral("LesInnFormaal"), QStringLiteral("Formål.sdv"), true,
         true, true},
        {MasterList::Kappost, QStringLiteral("BrowKappost"), TableId::Kappost, KAP::KAPPOST, KAP::TEKST,
         KAP::KAPPOST_KEY, QStringLiteral("Tabell kappost"), QStringLiteral("Tabell Kappost"), false,
         QStringLiteral("Kappost"), QStringLiteral("Kappost"), &Globals::FILTER_KAPPOST, QStringLiteral("Lesinn"),
         false, QStringLiteral("Skjema datasett"), QStringLiteral("LesInnKappost"), QStringLiteral("Kappost.sdv"),
         false, false, false},
    }};
    return all;
}

} // namespace

const MasterListInfo &masterList(MasterList list) { return lists()[size_t(list)]; }

QString blankCodeRefusedText(const MasterListInfo &info)
{
    return info.codeHeader + QStringLiteral(" må fylles ut!");
}
