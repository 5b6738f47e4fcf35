// The rules of a standard posting that need no window: look-ups, the cash
// account and the OK button's existence test.
#include "masterdata/standardposting.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

namespace {

using StandardPosting::Part;

class StandardPostingRules
    : public TestSupport::RegionTestWith<TableId::Konto_Hovedbokkonto, TableId::Konto_Koststed,
                                         TableId::Konto_Prosjekt, TableId::Konto_Formaal> {
protected:
    void SetUp() override
    {
        RegionTestWith::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        add(MasterList::Hovedbokkonto, "6800", "Kontorrekvisita");
        add(MasterList::Hovedbokkonto, "1900", "Kasse");
        add(MasterList::Koststed, "100", "Drift");
        add(MasterList::Koststed, "900", "Kasse");
        add(MasterList::Prosjekt, "P1", "Prosjekt en");
        add(MasterList::Formaal, "10", "Formål ti");
    }

    void add(MasterList list, const char *code, const char *text)
    {
        const MasterListInfo &info = masterList(list);
        Table &t = tbl(info.table);
        t.rec().clear();
        t.rec().setText(info.codeField, QString::fromUtf8(code));
        t.rec().setText(info.textField, QString::fromUtf8(text));
        t.add();
        ASSERT_EQ(err(), 0);
    }

    static Record posting(const char *konto, const char *koststed = "", const char *prosjekt = "",
                          const char *formaal = "")
    {
        Record r(&tableDef(TableId::Standardposteringer));
        r.setText(S_P::BESKRIVELSE, QStringLiteral("Mal"));
        r.setText(S_P::HOVEDBOKKONTO, QString::fromUtf8(konto));
        r.setText(S_P::KOSTSTED, QString::fromUtf8(koststed));
        r.setText(S_P::PROSJEKT, QString::fromUtf8(prosjekt));
        r.setText(S_P::FORMAAL, QString::fromUtf8(formaal));
        return r;
    }
};

TEST_P(StandardPostingRules, LookUpsFillTheBuffersOrLeaveThemBlank)
{
    rec(TableId::Konto_Prosjekt).setText(K_P::TEKST, QStringLiteral("stale"));
    StandardPosting::lookUpAll(posting("6800", "999", "", "10"));
    EXPECT_EQ(rec(TableId::Konto_Hovedbokkonto).text(K_H::TEKST), QStringLiteral("Kontorrekvisita"));
    EXPECT_EQ(rec(TableId::Konto_Koststed).text(K_K::TEKST), QString());    // not found
    EXPECT_EQ(rec(TableId::Konto_Prosjekt).text(K_P::TEKST), QString());    // blank code
    EXPECT_EQ(rec(TableId::Konto_Formaal).text(K_F::TEKST), QString::fromUtf8("Formål ti"));
    // Codes are looked up as keys: without regard to case.
    EXPECT_TRUE(StandardPosting::lookUp(Part::Prosjekt, posting("", "", "p1")));
}

TEST_P(StandardPostingRules, TheFirstMissingPartInOrder)
{
    struct Case {
        Record posting;
        std::optional<Part> missing;
    };
    const Case cases[] = {
        {posting("", "", "", ""), std::nullopt},                 // all blank: nothing to find
        {posting("6800", "100", "P1", "10"), std::nullopt},
        {posting("4000", "555", "", ""), Part::Hovedbokkonto},   // the ledger account first
        {posting("6800", "555", "XX", ""), Part::Koststed},
        {posting("6800", "", "XX", "99"), Part::Prosjekt},
        {posting("6800", "", "", "99"), Part::Formaal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StandardPosting::firstMissing(c.posting), c.missing)
            << c.posting.text(S_P::HOVEDBOKKONTO).toStdString() << "/" << c.posting.text(S_P::KOSTSTED).toStdString();
    EXPECT_EQ(StandardPosting::part(Part::Formaal).missingText, QString::fromUtf8("Formål finnes ikke!"));
}

TEST_P(StandardPostingRules, CashAccountPartsAreRefusedEachOnItsOwn)
{
    Record datasett(&tableDef(TableId::Datasett));
    datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    datasett.setText(DAT::KASSE_KOSTSTED, QStringLiteral("900"));
    EXPECT_TRUE(StandardPosting::isCashAccount(Part::Hovedbokkonto, posting("1900"), datasett));
    // The cost centre alone, with another ledger account.
    EXPECT_TRUE(StandardPosting::isCashAccount(Part::Koststed, posting("6800", "900"), datasett));
    EXPECT_FALSE(StandardPosting::isCashAccount(Part::Hovedbokkonto, posting("6800", "900"), datasett));
    // A blank part is never the cash account, even where the cash part is blank.
    EXPECT_FALSE(StandardPosting::isCashAccount(Part::Prosjekt, posting("6800"), datasett));
}

PV_ON_BOTH_DATABASES(StandardPostingRules);

} // namespace
