#include "fieldtext.h"
#include "../daydate.h"
#include "../money.h"
#include "../text.h"
#include "../threadcontext.h"
#include "../table/tableerror.h"
#include <QDate>

namespace FieldText {

FieldFormat resolve(const FieldDef &field, FieldFormat format)
{
    if (format != FieldFormat::Auto)
        return format;
    if (field.isText())
        return FieldFormat::Text;
    switch (field.type) {
    case FieldType::Decimal: return FieldFormat::Money;
    case FieldType::Date: return FieldFormat::Date;
    default: return FieldFormat::Number;
    }
}

static QString dateText(qint64 day, const QString &pattern)
{
    const QDate d = DayDate::toDate(qint32(day));
    return d.isValid() ? d.toString(pattern) : QString();
}

QString display(const Record &r, int field, FieldFormat format)
{
    if (field < 0 || field >= r.fieldCount())
        return QString();
    switch (resolve(r.def().fields[field], format)) {
    case FieldFormat::Text: return r.text(field);
    case FieldFormat::Number: return QString::number(r.num(field));
    case FieldFormat::NumberBlankZero: return r.num(field) ? QString::number(r.num(field)) : QString();
    case FieldFormat::Money: return r.money(field).format(true, false);
    case FieldFormat::MoneyBlankZero: return r.money(field).format(true, true);
    case FieldFormat::Date: return dateText(r.num(field), QStringLiteral("dd.MM.yyyy"));
    case FieldFormat::DateShort: return dateText(r.num(field), QStringLiteral("dd.MM.yy"));
    case FieldFormat::Check: return r.num(field) ? QStringLiteral("1") : QStringLiteral("0");
    case FieldFormat::Auto: break;
    }
    return QString();
}

QString edit(const Record &r, int field, FieldFormat format)
{
    if (field < 0 || field >= r.fieldCount())
        return QString();
    switch (resolve(r.def().fields[field], format)) {
    case FieldFormat::Money: return r.money(field).format(false, false);
    case FieldFormat::MoneyBlankZero: return r.money(field).format(false, true);
    case FieldFormat::DateShort: return dateText(r.num(field), QStringLiteral("dd.MM.yyyy"));
    default: return display(r, field, format);
    }
}

std::optional<qint32> parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    static const char *const patterns[] = {"d.M.yyyy", "d.M.yy", "ddMMyyyy", "ddMMyy", "yyyy-MM-dd"};
    for (const char *pattern : patterns) {
        const QString p = QLatin1String(pattern);
        QDate d = QDate::fromString(t, p);
        if (!d.isValid())
            continue;
        // two-digit years read as 1950..2049
        if (!p.contains(QLatin1String("yyyy")) && d.year() < 1950)
            d = d.addYears(100);
        return DayDate::fromDate(d);
    }
    return std::nullopt;
}

QString controlCharacterMessage(const QString &text, qsizetype at)
{
    return QStringLiteral("Teksten inneholder et kontrolltegn (kode %1, tegn nr. %2) som ikke kan lagres.|Fjern tegnet og prøv igjen.")
        .arg(int(text.at(at).unicode()))
        .arg(at + 1);
}

QString unstorableCharacterMessage(const QString &text, qsizetype at)
{
    const char32_t cp = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()
        ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
        : text.at(at).unicode();
    return QStringLiteral("Teksten inneholder et ugyldig tegn (%1, tegn nr. %2) som ikke kan lagres.|Fjern tegnet og prøv igjen.")
        .arg(codePointText(cp))
        .arg(at + 1);
}

bool parse(Record &r, int field, FieldFormat format, const QString &text)
{
    if (field < 0 || field >= r.fieldCount())
        return false;
    const QString t = text.trimmed();
    switch (resolve(r.def().fields[field], format)) {
    case FieldFormat::Text:
        if (const qsizetype at = firstControlCharacter(text); at >= 0) {
            if (ThreadContext *ctx = ThreadContext::currentOrNull())
                ctx->setError(TableError::InvalidCharacter, controlCharacterMessage(text, at));
            return false;
        }
        if (const qsizetype at = firstUnstorableCharacter(text); at >= 0) {
            if (ThreadContext *ctx = ThreadContext::currentOrNull())
                ctx->setError(TableError::InvalidCharacter, unstorableCharacterMessage(text, at));
            return false;
        }
        r.setText(field, text);
        return true;
    case FieldFormat::Number:
    case FieldFormat::NumberBlankZero:
    case FieldFormat::Check: {
        if (t.isEmpty())
            return r.setNum(field, 0);
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        return ok && r.setNum(field, n);
    }
    case FieldFormat::Money:
    case FieldFormat::MoneyBlankZero: {
        if (t.isEmpty())
            return r.setMoney(field, Money());
        const std::optional<Money> m = Money::parse(t);
        return m && r.setMoney(field, *m);
    }
    case FieldFormat::Date:
    case FieldFormat::DateShort: {
        const std::optional<qint32> d = parseDate(t);
        return d && r.setNum(field, *d);
    }
    case FieldFormat::Auto:
        break;
    }
    return false;
}

QString refusal(FieldFormat format)
{
    switch (format) {
    case FieldFormat::Money:
    case FieldFormat::MoneyBlankZero:
        return QStringLiteral("Ugyldig beløp: skriv bare sifre, med komma foran ørene (for eksempel 312,50).");
    case FieldFormat::Date:
    case FieldFormat::DateShort:
        return QStringLiteral("Ugyldig dato: skriv dag.måned.år (for eksempel 31.12.26).");
    case FieldFormat::Number:
    case FieldFormat::NumberBlankZero:
    case FieldFormat::Check:
        return QStringLiteral("Ugyldig tall: skriv bare sifre, innenfor det feltet kan romme.");
    case FieldFormat::Text:
    case FieldFormat::Auto:
        break;
    }
    return QString();
}

Qt::Alignment alignment(FieldFormat format)
{
    switch (format) {
    case FieldFormat::Number:
    case FieldFormat::NumberBlankZero:
    case FieldFormat::Money:
    case FieldFormat::MoneyBlankZero:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
}
