// Word vouchers of expense and balance postings. The templates are built
// by the tests and the documents read back by the tests' own Python tool,
// apart from the program's document code.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "cashbook/formkassebok.h"
#include "cashbook/posting.h"
#include "cashbook/wordvoucher.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/document/docx.h"
#include "platform/window/inimanager.h"
#include "support/docxfixture.h"
#include "support/fulldisk.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace TestSupport;
using TestSupport::FullDisk;

const QString Main = QStringLiteral("word/document.xml");
const QString Header = QStringLiteral("word/header1.xml");
const QString Footer = QStringLiteral("word/footer1.xml");
const QString Advarsel = QStringLiteral("Advarsel!");

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first paragraph of the main text: the template's heading.
QString heading(const QJsonObject &docx)
{
    return docx[QStringLiteral("parts")][Main][QStringLiteral("paragraphs")].toArray().first().toString();
}

// A region with one datasett "Kasse1" in region "Region nord": expense
// accounts 6800/100/P1/01, balance accounts 1579/200/-/01, cash account
// 1900/100; templates mal/Utgift.docx and mal/Balanse.docx; period 2024-3.
class WordVouchers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        resetGlobals();
        TableNames::reset();
        installDictionary();
        Procedures::resetToDefaults();
        IniManager::global().init(m_dir.filePath(QStringLiteral("vinduer.ini")));
        region = std::make_unique<RegionContext>(FreshDatabase::Kind::Sqlite, QStringLiteral("T1"));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        m_shell = std::make_unique<ShellScope>(shell);
        for (const char *sub : {"dok", "arkiv", "mal"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(sub)));
        glo().IDENT = QStringLiteral("SYSTEM");

        expenseTemplate = path("mal/Utgift.docx");
        balanceTemplate = path("mal/Balanse.docx");
        ASSERT_TRUE(packDocx(voucherTemplate(), expenseTemplate));
        DocxParts balance = voucherTemplate();
        balance[Main].replace("Utgiftsbilag", "Balansebilag");
        ASSERT_TRUE(packDocx(balance, balanceTemplate));

        WindowDatasett::reset();
        datasett = Record(&tableDef(TableId::Datasett));
        datasett.clear();
        datasett.setText(DAT::DATASETT, QStringLiteral("Kasse1"));
        datasett.setText(DAT::DATAFILE, QStringLiteral("T1"));
        datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        datasett.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
        const char *expense[] = {"6800", "100", "P1", "01"};
        const char *balanceAccounts[] = {"1579", "200", "", "01"};
        const int uFields[] = {DAT::K_U_HOVEDBOKKONTO, DAT::K_U_KOSTSTED, DAT::K_U_PROSJEKT, DAT::K_U_FORMAAL};
        const int bFields[] = {DAT::K_B_HOVEDBOKKONTO, DAT::K_B_KOSTSTED, DAT::K_B_PROSJEKT, DAT::K_B_FORMAAL};
        for (int i = 0; i < 4; ++i) {
            datasett.setText(uFields[i], QString::fromLatin1(expense[i]));
            datasett.setText(bFields[i], QString::fromLatin1(balanceAccounts[i]));
        }
        datasett.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, expenseTemplate);
        datasett.setText(DAT::MAL_DOKUMENT_BALANSEFORING, balanceTemplate);
        datasett.setText(DAT::DOKUMENTKATALOG, path("dok"));
        datasett.setText(DAT::ARKIVKATALOG, path("arkiv"));
        WindowDatasett::setCurrent(datasett);
        rec(TableId::Innstillinger).setText(INN::BESKRIVELSE, QStringLiteral("Region nord"));

        TestSupport::addCodes({
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "1900", "Kasse"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "6800", "Kontorrekvisita"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "1579", "Mellomregning"},
            {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, "100", "Administrasjon"},
            {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, "200", "Drift"},
            {TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST, "P1", "Prosjekt en"},
            {TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, "01", "Formål en"},
            {TableId::Kappost, KAP::KAPPOST, KAP::TEKST, "K1", "Kappost en"},
        });
        addRow(TableId::Periode, [&](Record &r) {
            r.setText(PER::AAR, QStringLiteral("2024"));
            r.setNum(PER::PERIODE, 3);
            r.setMoney(PER::INNG_SALDO, Money::fromOre(100000));
        });
        for (TableId t : {TableId::Konto_Hovedbokkonto, TableId::Konto_Koststed, TableId::Konto_Prosjekt,
                          TableId::Konto_Formaal})
            region->open(t);
        beginWordVoucherRun();
    }

    void TearDown() override
    {
        m_shell.reset();
        Procedures::resetToDefaults();
        WindowDatasett::reset();
        region.reset();
        IniManager::global().kill();
        TableNames::reset();
        resetGlobals();
        QDir::setCurrent(m_old);
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    ScriptedDialogs &dialogs() { return region->dialogs(); }
    void useDatasett(const std::function<void(Record &)> &change)
    {
        change(datasett);
        WindowDatasett::setCurrent(datasett);
    }

    Record storedPosting(int nr)
    {
        Table t(tableDef(TableId::Kassebok));
        t.setNameSource(&TableNames::sqlName(TableId::Kassebok));
        t.open();
        t.rec().clear();
        t.rec().setText(K_B::AAR, QStringLiteral("2024"));
        t.rec().setNum(K_B::BILAGSNR, nr);
        t.get(K_B::KASSEBOK_KEY3);
        EXPECT_FALSE(ThreadContext::current().hasError());
        return t.rec();
    }

    // A posting in the Kassebok buffer, as the form hands it to the save.
    Record &prime(int periode, int nr, const QStringList &accounts)
    {
        Record &k = rec(TableId::Kassebok);
        k.clear();
        k.setText(K_B::AAR, QStringLiteral("2024"));
        k.setNum(K_B::PERIODE, periode);
        k.setNum(K_B::BILAGSNR, nr);
        const int fields[] = {K_B::HOVEDBOKKONTO, K_B::KOSTSTED, K_B::PROSJEKT, K_B::FORMAAL};
        for (int i = 0; i < 4; ++i)
            k.setText(fields[i], accounts.value(i));
        k.setText(K_B::KLIENTNUMMER, QStringLiteral("K-77"));
        k.setText(K_B::TEKST, QStringLiteral("Linje en\nLinje to"));
        k.setMoney(K_B::DEBET, Money::fromOre(123456789));
        k.setMoney(K_B::KREDIT_KASSE, Money::fromOre(123456789));
        k.setMoney(K_B::SALDO, Money::fromOre(-123456789));
        takeCashAccounts(k, datasett);
        return k;
    }
    QString archived(const char *name) const { return path("arkiv") + QLatin1Char('/') + QLatin1String(name); }

    // A new posting in 2024-3 made ready, as the list does before it
    // calls the entry form.
    void primeNewPosting()
    {
        rm(TableId::Kassebok).open();
        Record &p = rec(TableId::Periode);
        p.clear();
        p.setText(PER::AAR, QStringLiteral("2024"));
        p.setNum(PER::PERIODE, 3);
        ASSERT_EQ(fm(TableId::Periode).tryFetch(PER::PERIODE_KEY), Level::Benign);
        ASSERT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, false, WindowDatasett::ofWindow()));
        ThreadContext::current().request = ThreadContext::InsertRecord;
    }

    std::unique_ptr<RegionContext> region;
    RecordingShell shell;
    Record datasett;
    QString expenseTemplate;
    QString balanceTemplate;

private:
    QTemporaryDir m_dir;
    QString m_old;
    std::unique_ptr<ShellScope> m_shell;
};

const QStringList ExpenseAccounts = {QStringLiteral("6800"), QStringLiteral("100"), QStringLiteral("P1"),
                                     QStringLiteral("01")};
const QStringList BalanceAccounts = {QStringLiteral("1579"), QStringLiteral("200"), QString(), QStringLiteral("01")};

// Today as the voucher writes it: day with a blank instead of a leading
// zero, month with its zero, two-digit year.
QString voucherToday()
{
    const QDate d = DayDate::toDate(DayDate::today());
    return (d.day() < 10 ? QStringLiteral(" ") : QString()) + QString::number(d.day()) + QLatin1Char('.')
        + d.toString(QStringLiteral("MM.yy"));
}

TEST_F(WordVouchers, AnExpensePostingGetsItsDocumentWithEveryValue)
{
    const QByteArray templateBefore = bytesOf(expenseTemplate);
    prime(3, 7, ExpenseAccounts);
    ForberedLagring();
    EXPECT_EQ(dialogs().shown().size(), 0u) << dialogs().messageTexts().join(QLatin1Char('\n')).toStdString();

    const Record &k = rec(TableId::Kassebok);
    const QString document = archived("2024- 3-7.docx");
    EXPECT_EQ(k.text(K_B::FILNAVN_DOKUMENT), document);
    EXPECT_EQ(k.text(K_B::REG_IDENT), QStringLiteral("SYSTEM"));
    EXPECT_EQ(k.num(K_B::REG_DATO), DayDate::today());
    EXPECT_EQ(shell.opened, QStringList{document}) << "opened on the desktop without GLO:WORDFILE";

    const QJsonObject docx = readDocx(document);
    ASSERT_FALSE(docx.isEmpty());
    EXPECT_EQ(heading(docx), QStringLiteral("Utgiftsbilag"));
    const std::tuple<const char *, QString, QString> expected[] = {
        {"Beskrivelse", Header, QStringLiteral("REGION NORD")},
        {"Datasett", Footer, QStringLiteral("KASSE1")},
        {"Aar", Main, QStringLiteral("2024")},
        {"Periode", Main, QStringLiteral(" 3")},
        {"Dato", Main, voucherToday()},
        {"Bilagsnr", Main, QStringLiteral("   7")},
        {"Hovedbokkonto", Main, QStringLiteral("6800")},
        {"Hovedbokkonto_tekst", Main, QStringLiteral("Kontorrekvisita")},
        {"Koststed", Main, QStringLiteral("100")},
        {"Koststed_tekst", Main, QStringLiteral("Administrasjon")},
        {"Prosjekt", Main, QStringLiteral("P1")},
        {"Prosjekt_tekst", Main, QStringLiteral("Prosjekt en")},
        {"Formaal", Main, QStringLiteral("01")},
        {"Formaal_tekst", Main, QStringLiteral("Formål en")},
        {"Klientnummer", Main, QStringLiteral("K-77")},
        {"Tekst", Main, QStringLiteral("Linje en\nLinje to")},
        {"Debet", Main, QStringLiteral("1,234,568 kr")},
        {"Kredit", Main, QStringLiteral("0 kr")},
        {"Hovedbokkonto_kasse", Main, QStringLiteral("1900")},
        {"Koststed_kasse", Main, QStringLiteral("100")},
        {"Prosjekt_kasse", Main, QString()},
        {"Formaal_kasse", Main, QString()},
        {"Debet_kasse", Main, QStringLiteral("0 kr")},
        {"Kredit_kasse", Main, QStringLiteral("1,234,568 kr")},
        {"Saldo", Main, QStringLiteral("-1,234,568 kr")},
    };
    EXPECT_EQ(std::size(expected), 25u);
    for (const auto &[name, part, value] : expected)
        EXPECT_EQ(bookmarkText(docx, part, QLatin1String(name)), value) << name;
    EXPECT_EQ(bookmarkFormats(docx, Main, QStringLiteral("Bilagsnr")), QStringList{QStringLiteral("b color=C00000")})
        << "one run with the first run's formatting";
    EXPECT_EQ(bookmarkFormats(docx, Main, QStringLiteral("Dato")), QStringList{QStringLiteral("sz=20")})
        << "a collapsed bookmark formatted as the text before it";
    EXPECT_EQ(bookmarkFormats(docx, Main, QStringLiteral("Prosjekt_kasse")), QStringList())
        << "an empty value leaves the bookmark empty";
    EXPECT_TRUE(bytesOf(expenseTemplate) == templateBefore) << "the template is only read";
}

TEST_F(WordVouchers, ABalancePostingUsesTheBalanceTemplateAndTheWordProcessorSet)
{
    glo().WORDFILE = QStringLiteral("/opt/ord/bin/ordbehandler");
    prime(11, 12, BalanceAccounts);
    ForberedLagring();
    const QString document = archived("2024-11-12.docx");
    EXPECT_EQ(rec(TableId::Kassebok).text(K_B::FILNAVN_DOKUMENT), document);
    EXPECT_EQ(heading(readDocx(document)), QStringLiteral("Balansebilag"));
    EXPECT_EQ(shell.started, QStringList{QStringLiteral("/opt/ord/bin/ordbehandler ") + document});
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(WordVouchers, OnlyAllFourAccountPartsMakeADocument)
{
    const QStringList ordinary[] = {
        {QStringLiteral("6300"), QStringLiteral("100"), QString(), QStringLiteral("01")},
        {QStringLiteral("6800"), QStringLiteral("100"), QString(), QStringLiteral("01")},   // only the ledger account
        {QStringLiteral("1579"), QStringLiteral("200"), QStringLiteral("P1"), QStringLiteral("01")},
    };
    for (const QStringList &accounts : ordinary) {
        SCOPED_TRACE(accounts.join(QLatin1Char('/')).toStdString());
        prime(3, 8, accounts);
        ForberedLagring();
        EXPECT_EQ(rec(TableId::Kassebok).text(K_B::FILNAVN_DOKUMENT), QString());
        EXPECT_EQ(rec(TableId::Kassebok).text(K_B::REG_IDENT), QStringLiteral("SYSTEM")) << "stamped all the same";
    }
    EXPECT_TRUE(QDir(path("arkiv")).isEmpty());
    EXPECT_TRUE(dialogs().shown().empty());
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(WordVouchers, TemplateNamesDecideTheDocumentsName)
{
    const QString noExtension = path("mal/Utgiftsmal");
    ASSERT_TRUE(QFile::copy(expenseTemplate, noExtension));
    const QString upper = path("mal/UTGIFT.DOCX");
    ASSERT_TRUE(QFile::copy(expenseTemplate, upper));
    const QString dotted = path("mal.v2");
    ASSERT_TRUE(QDir().mkpath(dotted));
    ASSERT_TRUE(QFile::copy(expenseTemplate, dotted + QStringLiteral("/Utgift")));
    struct Case {
        QString templ;
        QString name;       // the posting's document name afterwards
        QString written;    // the file made; blank: none
        QString message = {};   // what the user is told
    };
    const Case cases[] = {
        {upper, archived("2024- 3-9.docx"), archived("2024- 3-9.docx")},
        {path("mal/Utgift.dot"), QString(), QString(),
         QStringLiteral("Bilaget kan ikke lages fra malen ") + path("mal/Utgift.dot")
             + QStringLiteral("!|Malen må være en .docx- eller .doc-fil. Posteringen lagres uten bilag.")},
        {noExtension, QString(), path("dok/$Default.doc")},
        {dotted + QStringLiteral("/Utgift"), QString(), path("dok/$Default.doc")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templ.toStdString());
        QFile::remove(path("dok/$Default.doc"));
        useDatasett([&](Record &d) { d.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, c.templ); });
        beginWordVoucherRun();
        prime(3, 9, ExpenseAccounts);
        if (!c.message.isEmpty())
            dialogs().expectMessage(c.message, QStringLiteral("OK"), Advarsel);
        ForberedLagring();
        EXPECT_EQ(dialogs().pending(), 0);
        EXPECT_EQ(rec(TableId::Kassebok).text(K_B::FILNAVN_DOKUMENT), c.name);
        if (!c.written.isEmpty()) {
            EXPECT_EQ(bookmarkText(readDocx(c.written), Main, QStringLiteral("Bilagsnr")), QStringLiteral("   9"));
        }
    }
    EXPECT_TRUE(dialogs().failures().isEmpty()) << dialogs().failures().join(QLatin1Char('\n')).toStdString();
}

// Every check before a document is made, and its message. The posting is
// 2024-3-5 on the expense accounts unless a case changes it.
TEST_F(WordVouchers, ChecksAndTheirMessages)
{
    const QString document = archived("2024- 3-5.docx");
    const QString archive62 = QDir::cleanPath(path("")) + QLatin1Char('/');
    const QString longArchive = archive62 + QString(62 - archive62.size(), QLatin1Char('a'));
    ASSERT_EQ(longArchive.size(), 62);
    ASSERT_TRUE(QDir().mkpath(longArchive));
    const QString docTemplate = path("mal/Utgift.doc");
    ASSERT_TRUE(QFile::copy(expenseTemplate, docTemplate));
    const QString macroTemplate = path("mal/Makro.docx");
    DocxParts macro = voucherTemplate();
    macro[QStringLiteral("[Content_Types].xml")].replace("officedocument.wordprocessingml.document.main+xml",
                                                         "ms-word.document.macroEnabled.main+xml");
    macro[QStringLiteral("word/vbaProject.bin")] = "makroer";
    ASSERT_TRUE(packDocx(macro, macroTemplate));
    const QString notADocument = path("mal/Tom.docx");
    ASSERT_TRUE(QFile(notADocument).open(QIODevice::WriteOnly));
    auto write = [](const QString &p, const QByteArray &content) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };

    struct Case {
        const char *what;
        std::function<void()> setUp;
        QString message;   // blank: none shown
        QString caption;
        QString answer;    // the button chosen
        QString name;      // K_B:FILNAVN_DOKUMENT afterwards
        bool filled;       // the document holds this posting's values
    };
    const Case cases[] = {
        {"archive directory of 63 characters",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::ARKIVKATALOG, longArchive + QLatin1Char('b')); }); },
         QStringLiteral("Navn på Arkivkatalog (i Datasett) har  63 karakterer.|Navnet må være kortere enn 63 karakterer!"),
         QStringLiteral("Navn Arkivkatalog"), QStringLiteral("OK"), QString(), false},
        {"archive directory of 62 characters",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::ARKIVKATALOG, longArchive); }); }, QString(), QString(),
         QString(), longArchive + QStringLiteral("/2024- 3-5.docx"), false},
        {"template open in a word processor",
         [&] { write(path("mal/~$Utgift.docx"), "eier"); },
         QStringLiteral("Ingen tilgang til ") + expenseTemplate + QStringLiteral("!|Sannsynligvis er det allerede åpent. "),
         Advarsel, QStringLiteral("OK"), QString(), false},
        {"template missing",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, path("mal/Borte.docx")); }); },
         QStringLiteral("Kan ikke åpne ") + path("mal/Borte.docx"), Advarsel, QStringLiteral("OK"), QString(), false},
        {"template that is not a document",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, notADocument); }); },
         QStringLiteral("Kan ikke åpne ") + notADocument + QStringLiteral("|Feil: Fila er ikke et .docx-dokument."),
         Advarsel, QStringLiteral("OK"), QString(), false},
        {"a macro-enabled template named .docx",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, macroTemplate); }); },
         QStringLiteral("Kan ikke åpne ") + macroTemplate + QStringLiteral("|Feil: ") + Docx::MacroText(), Advarsel,
         QStringLiteral("OK"), QString(), false},
        {"a .doc template without the office suite",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, docTemplate); }); },
         QStringLiteral("Malen ") + docTemplate
             + QStringLiteral(" er en .doc-fil.|Dokument fra .doc-maler kan bare lages når LibreOffice er installert."),
         Advarsel, QStringLiteral("OK"), QString(), false},
        {"document exists, overwriting declined", [&] { write(document, "eldre"); },
         QStringLiteral("Fila ") + document + QStringLiteral(" finnes fra før!| Skal den overskrives?"), Advarsel,
         QStringLiteral("Nei"), QString(), false},
        {"document exists, overwritten", [&] { write(document, "eldre"); },
         QStringLiteral("Fila ") + document + QStringLiteral(" finnes fra før!| Skal den overskrives?"), Advarsel,
         QStringLiteral("Ja"), document, true},
        {"document open in a word processor",
         [&] {
             write(document, "eldre");
             write(path("arkiv/.~lock.2024- 3-5.docx#"), "eier");
         },
         QStringLiteral("Ingen tilgang til ") + document + QStringLiteral("!|Feil: Access Denied"), Advarsel,
         QStringLiteral("OK"), QString(), false},
        {"document of another posting (numbers handed out again)",
         [&] {
             write(document, "eldre");
             addRow(TableId::Kassebok, [&](Record &r) {
                 r.setText(K_B::AAR, QStringLiteral("2024"));
                 r.setNum(K_B::PERIODE, 3);
                 r.setNum(K_B::BILAGSNR, 4);
                 r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
                 r.setText(K_B::FILNAVN_DOKUMENT, document);
             });
         },
         QStringLiteral("Fila ") + document + QStringLiteral(" er dokumentet til bilag 2024-3-4!|Den blir ikke overskrevet."),
         Advarsel, QStringLiteral("OK"), QString(), false},
        {"archive directory missing",
         [&] { useDatasett([&](Record &d) { d.setText(DAT::ARKIVKATALOG, path("borte")); }); },
         QStringLiteral("Kan ikke lagre ") + path("borte") + QStringLiteral("/2024- 3-5.docx|Feil: "), Advarsel,
         QStringLiteral("OK"), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A clean slate: the files, the other posting and the datasett.
        for (const QString &f : QDir(path("arkiv")).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path("arkiv") + QLatin1Char('/') + f);
        QFile::remove(path("mal/~$Utgift.docx"));
        region->database().exec(QStringLiteral("DELETE FROM %1").arg(TableNames::sqlName(TableId::Kassebok)));
        useDatasett([&](Record &d) {
            d.setText(DAT::ARKIVKATALOG, path("arkiv"));
            d.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, expenseTemplate);
        });
        dialogs().reset();
        beginWordVoucherRun();
        c.setUp();
        if (!c.message.isEmpty()) {
            ScriptedDialogs::Step step;
            step.text = c.message;
            step.textContains = c.message.endsWith(QLatin1String("|Feil: "));
            step.caption = c.caption;
            step.buttonText = c.answer;
            dialogs().expect(step);
        }

        prime(3, 5, ExpenseAccounts);
        ForberedLagring();
        EXPECT_TRUE(dialogs().failures().isEmpty()) << dialogs().failures().join(QLatin1Char('\n')).toStdString();
        for (const ScriptedDialogs::Shown &s : dialogs().shown())
            EXPECT_EQ(s.icon, Dialogs::Exclamation);
        if (c.answer == QLatin1String("Nei")) {
            ASSERT_EQ(dialogs().shown().size(), 1u);
            EXPECT_EQ(dialogs().shown()[0].buttons, QStringLiteral("&Ja|&Nei"));
            EXPECT_EQ(dialogs().shown()[0].defaultButton, 2) << "No the default";
        }
        const QString name = rec(TableId::Kassebok).text(K_B::FILNAVN_DOKUMENT);
        EXPECT_EQ(name, c.name) << "a posting never refers to a document that was not made";
        const QString made = name.isEmpty() ? document : name;
        if (c.filled || !c.name.isEmpty()) {
            EXPECT_EQ(bookmarkText(readDocx(made), Main, QStringLiteral("Bilagsnr")), QStringLiteral("   5"));
        } else if (QFileInfo::exists(document)) {
            EXPECT_EQ(bytesOf(document), QByteArray("eldre")) << "an existing document is left as it was";
        }
        EXPECT_EQ(rec(TableId::Kassebok).text(K_B::REG_IDENT), QStringLiteral("SYSTEM")) << "the save goes on";
    }
}

TEST_F(WordVouchers, AmountsInWholeKroner)
{
    const std::pair<qint64, const char *> amounts[] = {
        {0, "0 kr"},          {49, "0 kr"},         {50, "1 kr"},           {-49, "0 kr"},
        {-50, "-1 kr"},       {99999, "1,000 kr"},  {123456, "1,235 kr"},   {-12345678950, "-123,456,790 kr"},
        {Money::MaxOre, "1,000,000,000 kr"},
    };
    for (const auto &[ore, text] : amounts)
        EXPECT_EQ(voucherAmount(Money::fromOre(ore)), QString::fromLatin1(text)) << ore;
}

// --- through the entry form -----------------------------------------------------------------

// An expense posting of 1 234,50 on the datasett's expense accounts, typed
// into the entry form.
void typeExpensePosting(WindowController &w)
{
    type(w, "hovedbokkonto", QStringLiteral("6800"));
    type(w, "koststed", QStringLiteral("100"));
    type(w, "prosjekt", QStringLiteral("P1"));
    type(w, "formaal", QStringLiteral("01"));
    type(w, "debet", QStringLiteral("1234,50"));
}

// Saving with "Lagre" and then "OK" in one run of the form: the first save
// names and makes the document, the second asks before it fills it again;
// a later run of the form leaves it alone.
TEST_F(WordVouchers, TheEntryFormMakesTheDocumentAndRefillsItInTheSameRun)
{
    const QString document = archived("2024- 3-1.docx");
    {
        ASSERT_NO_FATAL_FAILURE(primeNewPosting());

        WindowScript run;
        run.then([](WindowController &w) {
               typeExpensePosting(w);
               press(w, "lagre");
           })
            .then([&](WindowController &w) {
                EXPECT_EQ(ctl<QLineEdit>(w, "filnavnDokument")->text(), document);
                EXPECT_EQ(bookmarkText(readDocx(document), Main, QStringLiteral("Debet")), QStringLiteral("1,235 kr"));
                type(w, "debet", QStringLiteral("20"));
                press(w, "ok");
            });
        dialogs().expectMessage(QStringLiteral("Fila ") + document + QStringLiteral(" finnes fra før!| Skal den overskrives?"),
                                QStringLiteral("Ja"), Advarsel);
        EXPECT_EQ(FormKasseBok(), ThreadContext::RequestCompleted);
        EXPECT_EQ(run.left(), 0);
        rm(TableId::Kassebok).close();
    }
    EXPECT_TRUE(dialogs().failures().isEmpty()) << dialogs().failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(storedPosting(1).text(K_B::FILNAVN_DOKUMENT), document);
    const QJsonObject docx = readDocx(document);
    EXPECT_EQ(bookmarkText(docx, Main, QStringLiteral("Debet")), QStringLiteral("20 kr")) << "filled again";
    EXPECT_EQ(bookmarkText(docx, Main, QStringLiteral("Kredit_kasse")), QStringLiteral("20 kr"));
    EXPECT_EQ(bookmarkText(docx, Main, QStringLiteral("Prosjekt_tekst")), QStringLiteral("Prosjekt en"));
    EXPECT_EQ(shell.opened, (QStringList{document, document}));

    // A later run of the form on the saved posting: the document stays.
    const QByteArray before = bytesOf(document);
    {
        rm(TableId::Kassebok).open();
        Record &k = rec(TableId::Kassebok);
        k.clear();
        k.setText(K_B::AAR, QStringLiteral("2024"));
        k.setNum(K_B::BILAGSNR, 1);
        ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
        ThreadContext::current().request = ThreadContext::ChangeRecord;
        WindowScript run;
        run.then([](WindowController &w) {
            type(w, "debet", QStringLiteral("30"));
            press(w, "ok");
        });
        EXPECT_EQ(FormKasseBok(), ThreadContext::RequestCompleted);
        rm(TableId::Kassebok).close();
    }
    EXPECT_EQ(bytesOf(document), before);
    EXPECT_EQ(storedPosting(1).money(K_B::DEBET).ore(), 3000);
}

// The open cash book keeps the copy of its datasett that it took when it
// opened. A save of that datasett in the register reaches the copy, so the
// entry form opened from the cash book after the save makes the voucher
// from the saved template: from none to one, from one to another, and from
// one to none; the cash book's tables stay those it opened with.
TEST_F(WordVouchers, ARegisterSaveReachesTheEntryFormOfAnOpenCashBook)
{
    Record opened = datasett;
    opened.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, QString());
    WindowDatasett::give(region->context(), opened);
    ASSERT_EQ(WindowDatasett::ofWindow().text(DAT::MAL_DOKUMENT_UTGIFSFORING), QString());
    struct Case {
        QString templ;     // saved in the register
        QString heading;   // of the voucher made; blank: none
    };
    const Case cases[] = {
        {expenseTemplate, QStringLiteral("Utgiftsbilag")},
        {balanceTemplate, QStringLiteral("Balansebilag")},
        {QString(), QString()},
    };
    int nr = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templ.toStdString());
        Record saved = datasett;
        saved.setText(DAT::MAL_DOKUMENT_UTGIFSFORING, c.templ);
        saved.setText(DAT::DATAFILE, QStringLiteral("T9"));
        WindowDatasett::takeSaved(QStringLiteral("KASSE1 "), saved);   // as the register does after its write
        EXPECT_EQ(WindowDatasett::ofWindow().text(DAT::DATAFILE), QStringLiteral("T1"));

        ASSERT_NO_FATAL_FAILURE(primeNewPosting());
        WindowScript run;
        run.then([](WindowController &w) {
            typeExpensePosting(w);
            press(w, "ok");
        });
        EXPECT_EQ(FormKasseBok(), ThreadContext::RequestCompleted);
        EXPECT_EQ(run.left(), 0);
        rm(TableId::Kassebok).close();
        const QString document = archived(QStringLiteral("2024- 3-%1.docx").arg(++nr).toUtf8().constData());
        EXPECT_EQ(storedPosting(nr).text(K_B::FILNAVN_DOKUMENT), c.heading.isEmpty() ? QString() : document);
        if (!c.heading.isEmpty())
            EXPECT_EQ(heading(readDocx(document)), c.heading);
        else
            EXPECT_FALSE(QFile::exists(document));
    }
    EXPECT_TRUE(dialogs().failures().isEmpty()) << dialogs().failures().join(QLatin1Char('\n')).toStdString();
}

// A full archive directory: the document is not written, the posting is
// saved without a reference to it, nothing is opened, and the message names
// the file. Through the entry form on a small file system; on the
// file-size limit through the save's own step (the limit would stop the
// posting's database write as well).
TEST_F(WordVouchers, AFullArchiveDirectoryGivesNoDocumentAndNoReference)
{
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        useDatasett([&](Record &d) { d.setText(DAT::ARKIVKATALOG, disk.path()); });
        const int nr = kind == FullDisk::Kind::SmallFileSystem ? 1 : 2;
        const QString document = disk.filePath(QStringLiteral("2024- 3-%1.docx").arg(nr));
        dialogs().expectMessageContaining(QStringLiteral("Kan ikke lagre ") + document + QStringLiteral("|Feil: "),
                                          1, Advarsel);
        if (kind == FullDisk::Kind::SmallFileSystem) {
            ASSERT_NO_FATAL_FAILURE(primeNewPosting());
            WindowScript run;
            run.then([](WindowController &w) {
                typeExpensePosting(w);
                press(w, "ok");
            });
            ASSERT_TRUE(disk.fill(0));
            EXPECT_EQ(FormKasseBok(), ThreadContext::RequestCompleted);
            disk.release();
            EXPECT_EQ(run.left(), 0);
            rm(TableId::Kassebok).close();
            EXPECT_EQ(storedPosting(1).text(K_B::FILNAVN_DOKUMENT).trimmed(), QString());
        } else {
            Record &k = prime(3, nr, ExpenseAccounts);
            beginWordVoucherRun();
            ASSERT_TRUE(disk.fill(0));
            ForberedLagring();
            disk.release();
            EXPECT_EQ(k.text(K_B::FILNAVN_DOKUMENT).trimmed(), QString());
        }
        EXPECT_TRUE(dialogs().failures().isEmpty()) << dialogs().failures().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dialogs().pending(), 0);
        dialogs().reset();
        EXPECT_EQ(disk.files(), QStringList());
        EXPECT_TRUE(shell.opened.isEmpty()) << shell.opened.join(u' ').toStdString();
        EXPECT_TRUE(shell.started.isEmpty());
    }
}

}
