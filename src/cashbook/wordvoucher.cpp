#include "wordvoucher.h"
#include "attachmentflow.h"
#include "app/globals.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/document/documentfile.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include <QDir>
#include <QFileInfo>

namespace {

// What one run of the entry form keeps on its context: the document it
// made, which later saves of the same run refill from the same template.
struct WordVoucherRun : ContextExtension {
    QString document;   // K_B:FILNAVN_DOKUMENT of the document made in this run
    QString templ;      // the template it was made from
};
WordVoucherRun &run() { return ThreadContext::current().ext<WordVoucherRun>(); }

const QString Advarsel = QStringLiteral("Advarsel!");

void warn(const QString &text)
{
    Dialogs::instance().message(text, Advarsel, Dialogs::Exclamation, QStringLiteral("&OK"), 1);
}

// True when the posting's four account parts are the datasett's four.
bool sameAccounts(const Record &k, const Record &d, const int (&datasettFields)[4])
{
    const int postingFields[] = {K_B::HOVEDBOKKONTO, K_B::KOSTSTED, K_B::PROSJEKT, K_B::FORMAAL};
    for (int i = 0; i < 4; ++i)
        if (k.text(postingFields[i]).trimmed() != d.text(datasettFields[i]).trimmed())
            return false;
    return true;
}

// The text of a master-data code, as the form looks it up; blank for a
// blank or unknown code.
QString masterText(TableId table, int codeField, int key, int textField, const QString &code)
{
    if (code.trimmed().isEmpty())
        return {};
    FileManager &m = fm(table);
    m.rec().clear();
    m.rec().setText(codeField, code);
    const bool found = m.tryFetch(key) == Level::Benign;
    ThreadContext::current().clearError();
    return found ? m.rec().text(textField).trimmed() : QString();
}

// "d.mm.yy" with a blank before a one-digit day.
QString voucherDate(const QDate &date)
{
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// The bookmarks of the voucher, in their fixed order.
Docx::Bookmarks voucherBookmarks(const Record &k, const Record &d)
{
    auto t = [&](int f) { return k.text(f).trimmed(); };
    const QString region = rec(TableId::Innstillinger).text(INN::BESKRIVELSE).trimmed().toUpper();
    return {
        {QStringLiteral("Beskrivelse"), region},
        {QStringLiteral("Datasett"), d.text(DAT::DATASETT).trimmed().toUpper()},
        {QStringLiteral("Aar"), t(K_B::AAR)},
        {QStringLiteral("Periode"), QStringLiteral("%1").arg(k.num(K_B::PERIODE), 2)},
        {QStringLiteral("Dato"), voucherDate(DayDate::toDate(DayDate::today()))},
        {QStringLiteral("Bilagsnr"), QStringLiteral("%1").arg(k.num(K_B::BILAGSNR), 4)},
        {QStringLiteral("Hovedbokkonto"), t(K_B::HOVEDBOKKONTO)},
        {QStringLiteral("Hovedbokkonto_tekst"),
         masterText(TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::KONTO_HOVEDBOKKONTO_KEY, K_H::TEKST,
                    k.text(K_B::HOVEDBOKKONTO))},
        {QStringLiteral("Koststed"), t(K_B::KOSTSTED)},
        {QStringLiteral("Koststed_tekst"),
         masterText(TableId::Konto_Koststed, K_K::KOSTSTED, K_K::KONTO_KOSTSTED_KEY, K_K::TEKST, k.text(K_B::KOSTSTED))},
        {QStringLiteral("Prosjekt"), t(K_B::PROSJEKT)},
        {QStringLiteral("Prosjekt_tekst"),
         masterText(TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::KONTO_PROSJEKT_KEY, K_P::TEKST, k.text(K_B::PROSJEKT))},
        {QStringLiteral("Formaal"), t(K_B::FORMAAL)},
        {QStringLiteral("Formaal_tekst"),
         masterText(TableId::Konto_Formaal, K_F::FORMAAL, K_F::KONTO_FORMAAL_KEY, K_F::TEKST, k.text(K_B::FORMAAL))},
        {QStringLiteral("Klientnummer"), t(K_B::KLIENTNUMMER)},
        {QStringLiteral("Tekst"), t(K_B::TEKST)},
        {QStringLiteral("Debet"), voucherAmount(k.money(K_B::DEBET))},
        {QStringLiteral("Kredit"), voucherAmount(k.money(K_B::KREDIT))},
        {QStringLiteral("Hovedbokkonto_kasse"), t(K_B::KASSE_HOVEDBOKKONTO)},
        {QStringLiteral("Koststed_kasse"), t(K_B::KASSE_KOSTSTED)},
        {QStringLiteral("Prosjekt_kasse"), t(K_B::KASSE_PROSJEKT)},
        {QStringLiteral("Formaal_kasse"), t(K_B::KASSE_FORMAAL)},
        {QStringLiteral("Debet_kasse"), voucherAmount(k.money(K_B::DEBET_KASSE))},
        {QStringLiteral("Kredit_kasse"), voucherAmount(k.money(K_B::KREDIT_KASSE))},
        {QStringLiteral("Saldo"), voucherAmount(k.money(K_B::SALDO))},
    };
}

// The voucher of another posting that refers to this document, as
// "year-period-number"; blank when none does. Renumbering hands numbers
// out again, so the name proposed for a new document can be the document
// of an older posting. Only the posting's year is looked at: the name
// carries the year.
QString otherPostingWithDocument(const QString &document, const Record &posting)
{
    Table t(tableDef(TableId::Kassebok));
    t.setNameSource(&TableNames::sqlName(TableId::Kassebok));
    t.open(AccessMode::ReadOnly);
    ThreadContext &ctx = ThreadContext::current();
    if (ctx.hasError()) {
        ctx.clearError();
        return {};
    }
    const Table &own = tbl(TableId::Kassebok);
    const qint64 ownId = own.hasCurrent() ? own.rowId() : 0;
    const QString aar = posting.text(K_B::AAR);
    QString found;
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, aar);
    t.set(K_B::KASSEBOK_KEY3);
    for (t.next(); !ctx.hasError() && t.rec().text(K_B::AAR) == aar; t.next()) {
        if (t.rowId() != ownId && t.rec().text(K_B::FILNAVN_DOKUMENT).trimmed() == document) {
            found = QStringLiteral("%1-%2-%3")
                        .arg(aar)
                        .arg(t.rec().num(K_B::PERIODE))
                        .arg(t.rec().num(K_B::BILAGSNR));
            break;
        }
    }
    ctx.clearError();
    t.close();
    ctx.clearError();
    return found;
}

DocumentFile::Converter converter()
{
    return {Shell::instance().findProgram(QStringLiteral("soffice")),
            [](const QString &program, const QStringList &arguments) {
                return Shell::instance().execute(program, arguments);
            }};
}

// The document in the word processor of GLO:WORDFILE, else on the desktop.
void openDocument(const QString &document)
{
    const QString absolute = QFileInfo(document).absoluteFilePath();
    const QString program = glo().WORDFILE.trimmed();
    if (!program.isEmpty() && Shell::instance().startDetached(program, {absolute}))
        return;
    ApneFil(nullptr, QStringLiteral("Open"), absolute);
}

// Why a document could not be made, for the user.
void reportFailure(const DocumentFile::Result &r, const QString &templ, const QString &document)
{
    using DocumentFile::Outcome;
    switch (r.outcome) {
    case Outcome::Made:
        return;
    case Outcome::TemplateUnreadable:
        warn(QStringLiteral("Kan ikke åpne ") + templ);
        return;
    case Outcome::TemplateInvalid:
        warn(QStringLiteral("Kan ikke åpne ") + templ + QStringLiteral("|Feil: ") + r.detail);
        return;
    case Outcome::ConverterMissing:
        warn(QStringLiteral("Malen ") + templ
             + QStringLiteral(" er en .doc-fil.|Dokument fra .doc-maler kan bare lages når LibreOffice er installert."));
        return;
    case Outcome::ConversionFailed:
        warn(QStringLiteral("LibreOffice kunne ikke gjøre om ") + templ + QStringLiteral("!|Dokumentet er ikke laget."));
        return;
    case Outcome::WriteFailed:
        warn(QStringLiteral("Kan ikke lagre ") + document + QStringLiteral("|Feil: ") + r.detail);
        return;
    }
}

} // namespace

void beginWordVoucherRun() { run() = WordVoucherRun(); }

QString voucherAmount(Money amount)
{
    const qint64 ore = amount.ore();
    const qint64 kroner = (ore < 0 ? -ore + 50 : ore + 50) / 100;
    QString digits = QString::number(kroner);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return (ore < 0 && kroner != 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" kr");
}

QString ApneWorddokument(const QString &document, const QString &templ)
{
    const QString mal = templ.trimmed();
    if (mal.isEmpty())
        return {};
    QString dokument = document.trimmed();
    if (dokument.isEmpty())
        dokument = QDir(WindowDatasett::ofWindow().text(DAT::DOKUMENTKATALOG).trimmed())
                       .filePath(QStringLiteral("$Default.doc"));

    const int templateTest = DocumentFile::testTemplate(mal);
    if (templateTest == DocumentFile::FileTest::AccessDenied) {
        warn(QStringLiteral("Ingen tilgang til ") + mal + QStringLiteral("!|Sannsynligvis er det allerede åpent. "));
        return {};
    }
    if (templateTest != DocumentFile::FileTest::Usable) {
        warn(QStringLiteral("Kan ikke åpne ") + mal);
        return {};
    }

    const int documentTest = DocumentFile::testDocument(dokument);
    if (documentTest == DocumentFile::FileTest::Usable) {
        const QString other = otherPostingWithDocument(dokument, rec(TableId::Kassebok));
        if (!other.isEmpty()) {
            warn(QStringLiteral("Fila ") + dokument + QStringLiteral(" er dokumentet til bilag ") + other
                 + QStringLiteral("!|Den blir ikke overskrevet."));
            return {};
        }
        const int answer = Dialogs::instance().message(
            QStringLiteral("Fila ") + dokument + QStringLiteral(" finnes fra før!| Skal den overskrives?"), Advarsel,
            Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2);
        if (answer != 1)
            return {};
    } else if (documentTest != DocumentFile::FileTest::NotFound) {
        warn(QStringLiteral("Ingen tilgang til ") + dokument + QStringLiteral("!|Feil: ")
             + TableError::text(documentTest).trimmed());
        return {};
    }
    return dokument;
}

void LagWordbilag(bool expense)
{
    Record &k = rec(TableId::Kassebok);
    const Record &d = WindowDatasett::ofWindow();
    WordVoucherRun &state = run();

    const qsizetype length = d.text(DAT::ARKIVKATALOG).trimmed().size();
    if (length >= 63) {
        Dialogs::instance().message(QStringLiteral("Navn på Arkivkatalog (i Datasett) har %1 karakterer.|"
                                                   "Navnet må være kortere enn 63 karakterer!")
                                        .arg(length, 3),
                                    QStringLiteral("Navn Arkivkatalog"), Dialogs::Exclamation,
                                    QStringLiteral("&OK"), 1);
        return;
    }

    const QString current = k.text(K_B::FILNAVN_DOKUMENT).trimmed();
    QString templ;
    bool namedNow = false;
    if (current.isEmpty()) {
        templ = d.text(expense ? DAT::MAL_DOKUMENT_UTGIFSFORING : DAT::MAL_DOKUMENT_BALANSEFORING).trimmed();
        // The extension is taken from the file's own name, not from a
        // directory with a "." in it.
        const QString fileName = QFileInfo(templ).fileName();
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QString extension = fileName.mid(dot).toUpper();
            if (extension != QLatin1String(".DOCX") && extension != QLatin1String(".DOC")) {
                // Said, so that the posting is never saved without its
                // voucher unnoticed.
                warn(QStringLiteral("Bilaget kan ikke lages fra malen ") + templ
                     + QStringLiteral("!|Malen må være en .docx- eller .doc-fil. Posteringen lagres uten bilag."));
                return;
            }
            k.setText(K_B::FILNAVN_DOKUMENT,
                      AttachmentFlow::voucherDocumentName(d.text(DAT::ARKIVKATALOG), k.text(K_B::AAR),
                                                          int(k.num(K_B::PERIODE)), int(k.num(K_B::BILAGSNR)),
                                                          extension.toLower()));
            namedNow = true;
        }
    } else if (current == state.document) {
        templ = state.templ;   // a later save of this run refills its document
    } else {
        return;   // an attachment, or a document of an earlier run: left alone
    }

    const QString name = k.text(K_B::FILNAVN_DOKUMENT).trimmed();
    const QString document = ApneWorddokument(name, templ);
    DocumentFile::Result result;
    if (document.isEmpty()) {
        result.outcome = DocumentFile::Outcome::TemplateInvalid;
    } else {
        result = DocumentFile::makeFromTemplate(templ, document, voucherBookmarks(k, d), converter());
        reportFailure(result, templ, document);
    }
    if (!result.made()) {
        // The posting never refers to a document that was not made.
        if (namedNow)
            k.setText(K_B::FILNAVN_DOKUMENT, QString());
        return;
    }
    if (!name.isEmpty()) {
        state.document = name;
        state.templ = templ;
    }
    openDocument(document);
}

void ForberedLagring()
{
    Record &k = rec(TableId::Kassebok);
    const Record &d = WindowDatasett::ofWindow();
    static const int expenseFields[4] = {DAT::K_U_HOVEDBOKKONTO, DAT::K_U_KOSTSTED, DAT::K_U_PROSJEKT,
                                         DAT::K_U_FORMAAL};
    static const int balanceFields[4] = {DAT::K_B_HOVEDBOKKONTO, DAT::K_B_KOSTSTED, DAT::K_B_PROSJEKT,
                                         DAT::K_B_FORMAAL};
    if (sameAccounts(k, d, expenseFields))
        LagWordbilag(true);
    else if (sameAccounts(k, d, balanceFields))
        LagWordbilag(false);
    k.setText(K_B::REG_IDENT, glo().IDENT);
    k.setNum(K_B::REG_DATO, DayDate::today());
}
