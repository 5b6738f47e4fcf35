#include "listtotals.h"
#include "data/tablenames.h"
#include "data/tablesql.h"
#include "listlogic.h"
#include "platform/table/collation.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include "platform/window/browsemanager.h"

namespace {

// The context's error as it was, put back when the scope ends: the reads
// here are private and must not leave an error behind for the caller.
class KeepError {
public:
    KeepError()
        : m_code(ThreadContext::current().errorCode())
        , m_text(ThreadContext::current().errorText())
    {
    }
    ~KeepError()
    {
        if (m_code)
            ThreadContext::current().setError(m_code, m_text);
        else
            ThreadContext::current().clearError();
    }

private:
    int m_code;
    QString m_text;
};

// Sums two amount fields over the rows of (aar, periode) in a key whose
// first two components are the year and the period.
std::optional<ListTotals> sumPeriod(TableId id, int aarField, int periodeField, int key, int debetField,
                                    int kreditField, const QString &aar, int periode,
                                    const std::function<bool(const Record &)> &filter)
{
    KeepError keep;
    Table t(tableDef(id));
    t.setNameSource(&TableNames::sqlName(id));
    t.open(AccessMode::ReadOnly);
    if (err())
        return std::nullopt;
    ListTotals totals;
    t.rec().clear(Mark::Low);
    t.rec().setText(aarField, aar);
    t.rec().setNum(periodeField, periode);
    if (!filter) {
        // Without a filter the database sums: one aggregate query instead of
        // every row's columns over the wire.
        bool ran = TableSql::select(
            t,
            QStringLiteral("SELECT SUM(%1), SUM(%2), COUNT(*) FROM %3 WHERE %4 = ? AND %5 = ?")
                .arg(TableSql::col(t, debetField), TableSql::col(t, kreditField), TableSql::name(t),
                     TableSql::col(t, aarField), TableSql::col(t, periodeField)),
            {t.bindValue(aarField, t.rec()), t.bindValue(periodeField, t.rec())}, [&](const QSqlQuery &q) {
                totals.debet = Money::fromOre(t.numberValue(debetField, q.value(0)));
                totals.kredit = Money::fromOre(t.numberValue(kreditField, q.value(1)));
                totals.rows = q.value(2).toLongLong();
            });
        t.close();
        if (!ran)
            return std::nullopt;
        return totals;
    }
    t.set(key);
    bool failed = false;
    for (t.next();; t.next()) {
        if (err()) {
            failed = err() != TableError::RecordNotAvailable;
            break;
        }
        const Record &r = t.rec();
        if (!Collation::equal(r.text(aarField), aar) || r.num(periodeField) != periode)
            break;
        if (filter && !filter(r))
            continue;
        totals.debet += r.money(debetField);
        totals.kredit += r.money(kreditField);
        ++totals.rows;
    }
    t.close();
    if (failed)
        return std::nullopt;
    return totals;
}
}

std::optional<ListTotals> sumPostings(const QString &aar, int periode, const QString &filter)
{
    return sumPeriod(TableId::Kassebok, K_B::AAR, K_B::PERIODE, K_B::KASSEBOK_KEY2, K_B::DEBET, K_B::KREDIT, aar,
                     periode, BrowseManager::textFilter(filter, postingFilterFields()));
}

std::optional<ListTotals> sumSummary(const QString &aar, int periode, const QString &filter)
{
    return sumPeriod(TableId::Sammendrag, SAM::AAR, SAM::PERIODE, SAM::SAMMENDRAG_KEY1, SAM::DEBET, SAM::KREDIT,
                     aar, periode, BrowseManager::textFilter(filter, summaryFilterFields()));
}

// --- account texts ---------------------------------------------------------------------------

namespace {
struct Master {
    TableId table;
    int codeField;
    int textField;
    int key;
    int sammendragField;
};
const Master masters[4] = {
    {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, K_H::KONTO_HOVEDBOKKONTO_KEY, SAM::HOVEDBOKKONTO},
    {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, K_K::KONTO_KOSTSTED_KEY, SAM::KOSTSTED},
    {TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST, K_P::KONTO_PROSJEKT_KEY, SAM::PROSJEKT},
    {TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, K_F::KONTO_FORMAAL_KEY, SAM::FORMAAL},
};
}

AccountTextLookup::AccountTextLookup() = default;
AccountTextLookup::~AccountTextLookup() { clear(); }

void AccountTextLookup::clear()
{
    KeepError keep;
    for (auto &t : m_tables) {
        if (t && t->isOpen())
            t->close();
        t.reset();
    }
    for (auto &texts : m_texts)
        texts.clear();
}

QString AccountTextLookup::masterText(int part, const QString &code)
{
    const QString key = code.trimmed().toUpper();
    const auto it = m_texts[size_t(part)].constFind(key);
    if (it != m_texts[size_t(part)].constEnd())
        return *it;
    const Master &m = masters[part];
    std::unique_ptr<Table> &t = m_tables[size_t(part)];
    if (!t) {
        t = std::make_unique<Table>(tableDef(m.table));
        t->setNameSource(&TableNames::sqlName(m.table));
    }
    QString text;
    if (!t->isOpen())
        t->open(AccessMode::ReadOnly);
    if (!err()) {
        t->rec().clear();
        t->rec().setText(m.codeField, code);
        t->get(m.key);
        if (!err())
            text = t->rec().text(m.textField);
    }
    m_texts[size_t(part)].insert(key, text);
    return text;
}

QString AccountTextLookup::text(const Record &sammendrag)
{
    KeepError keep;
    QString parts[4];
    for (int i = 0; i < 4; ++i) {
        const QString code = sammendrag.text(masters[i].sammendragField);
        // a blank code has no master row
        parts[i] = code.trimmed().isEmpty() ? QString() : masterText(i, code);
    }
    return joinAccountText(parts[0], parts[1], parts[2], parts[3]);
}
