#include "standardposting.h"
#include "data/dictionary.h"
#include <array>

namespace StandardPosting {

const PartInfo &part(Part p)
{
    static const std::array<PartInfo, PartCount> parts = {{
        {Part::Hovedbokkonto, S_P::HOVEDBOKKONTO, MasterList::Hovedbokkonto, DAT::KASSE_HOVEDBOKKONTO,
         QStringLiteral("Kontonummer finnes ikke!")},
        {Part::Koststed, S_P::KOSTSTED, MasterList::Koststed, DAT::KASSE_KOSTSTED,
         QStringLiteral("Koststed finnes ikke!")},
        {Part::Prosjekt, S_P::PROSJEKT, MasterList::Prosjekt, DAT::KASSE_PROSJEKT,
         QStringLiteral("Prosjekt finnes ikke!")},
        {Part::Formaal, S_P::FORMAAL, MasterList::Formaal, DAT::KASSE_FORMAAL, QStringLiteral("Formål finnes ikke!")},
    }};
    return parts[size_t(p)];
}

bool lookUp(Part p, const Record &posting)
{
    const PartInfo &info = part(p);
    const MasterListInfo &list = masterList(info.list);
    FileManager &file = fm(list.table);
    const QString code = posting.text(info.field);
    file.rec().clear();
    if (code.trimmed().isEmpty())
        return false;
    file.rec().setText(list.codeField, code);
    return file.fetch(list.key) == Level::Benign;
}

void lookUpAll(const Record &posting)
{
    for (int i = 0; i < PartCount; ++i)
        lookUp(Part(i), posting);
}

bool isCashAccount(Part p, const Record &posting, const Record &datasett)
{
    const PartInfo &info = part(p);
    const QString code = posting.text(info.field);
    // A program comparison: exact but for trailing spaces (record texts
    // hold none).
    return !code.trimmed().isEmpty() && code == datasett.text(info.cashField);
}

QString cashAccountText() { return QStringLiteral("Kassekonto er ikke gyldig her!"); }

std::optional<Part> firstMissing(const Record &posting)
{
    for (int i = 0; i < PartCount; ++i) {
        const Part p = Part(i);
        if (!posting.text(part(p).field).trimmed().isEmpty() && !lookUp(p, posting))
            return p;
    }
    return std::nullopt;
}
}
