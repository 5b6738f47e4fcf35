#include "relationmanager.h"
#include "../errormanager.h"
#include "../threadcontext.h"
#include "collation.h"
#include "guards.h"
#include "tableerror.h"
#include <algorithm>
#include <map>

namespace {

bool sameValue(const Record &a, int fa, const Record &b, int fb)
{
    const FieldDef &fd = a.def().fields[fa];
    if (fd.isText())
        return Collation::equal(a.text(fa), b.text(fb));
    return a.num(fa) == b.num(fb);
}

// Defers the messages of every file manager involved while a transaction
// is open, and shows them once it has ended.
class DeferScope {
public:
    explicit DeferScope(std::vector<RelationManager *> managers)
        : m_managers(std::move(managers))
    {
        for (RelationManager *m : m_managers)
            m->file().setDeferMessages(true);
    }
    ~DeferScope() { release(false); }
    bool anyDeferred() const
    {
        for (RelationManager *m : m_managers)
            if (m->file().hasDeferred())
                return true;
        return false;
    }
    // Ends deferring; with show, the first deferred message is shown.
    void release(bool show)
    {
        if (m_released)
            return;
        m_released = true;
        for (RelationManager *m : m_managers)
            m->file().setDeferMessages(false);
        for (RelationManager *m : m_managers) {
            if (!m->file().hasDeferred())
                continue;
            // only the first failure is told; the rest were its consequences
            if (show) {
                m->file().showDeferred();
                show = false;
            } else {
                m->file().dropDeferred();
            }
        }
    }

private:
    std::vector<RelationManager *> m_managers;
    bool m_released = false;
};

// A write transaction that could not begin: told at once (nothing was
// deferred yet).
int transactionRefused(DeferScope &defer, FileManager &file)
{
    defer.release(false);
    ErrorManager &em = ErrorManager::global();
    em.setFile(file.name());
    em.setErrorFromContext();
    em.throwMessage(ErrorManager::TransactionCancelled);
    return Level::Failed;
}
}

namespace {
std::map<const TableDef *, RelationManager::Writer> &writers()
{
    static std::map<const TableDef *, RelationManager::Writer> all;
    return all;
}
const RelationManager::Writer *writerOf(const TableDef &def)
{
    const auto it = writers().find(&def);
    return it == writers().end() ? nullptr : &it->second;
}
}

void RelationManager::setWriter(const TableDef &def, Writer writer) { writers()[&def] = std::move(writer); }

RelationManager::RelationManager(FileManager &file)
    : m_file(&file)
{
}

RelationManager::~RelationManager() = default;

void RelationManager::declare()
{
    if (m_declared)
        return;
    m_declared = true;
    if (m_declarer)
        m_declarer(*this);
}

const std::vector<RelationManager::Relation> &RelationManager::relations()
{
    declare();
    return m_relations;
}

void RelationManager::collect(std::vector<RelationManager *> &seen)
{
    if (std::find(seen.begin(), seen.end(), this) != seen.end())
        return;
    seen.push_back(this);
    for (const Relation &r : relations())
        if (r.other)
            r.other->collect(seen);
}

int RelationManager::open()
{
    std::vector<RelationManager *> all;
    collect(all);
    for (size_t i = 0; i < all.size(); ++i) {
        const int r = all[i]->file().open(m_forcingOpen);
        if (r != Level::Benign) {
            for (size_t j = 0; j < i; ++j)
                all[j]->file().close();
            return r;
        }
    }
    return Level::Benign;
}

int RelationManager::close()
{
    std::vector<RelationManager *> all;
    collect(all);
    for (RelationManager *m : all)
        m->file().close();
    return Level::Benign;
}

// Opens for real the table and every table its referential actions can
// reach (the tables a cascade writes); tables tied to it only for opening
// are left to their first use, so a missing lookup table cannot stop a
// write that never touches it.
int RelationManager::openForRealAll()
{
    std::vector<RelationManager *> reach{this};
    for (size_t i = 0; i < reach.size(); ++i)
        for (const Relation &r : reach[i]->relations())
            if (r.other && (r.updateMode == RefMode::Cascade || r.deleteMode == RefMode::Cascade)
                && std::find(reach.begin(), reach.end(), r.other) == reach.end())
                reach.push_back(r.other);
    for (RelationManager *m : reach) {
        if (m->file().openCount() == 0)
            continue;   // a related table this window never opened
        const int r = m->file().openedForReal() ? Level::Benign : m->file().openForReal();
        if (r != Level::Benign)
            return r;
    }
    return Level::Benign;
}

int RelationManager::insert()
{
    if (m_file->useFile() == Level::Benign && m_file->refusedAsReadOnly())
        return Level::Failed;
    if (const Writer *w = writerOf(m_file->def()))
        return (*w)(*this, Write::Insert, true);
    return m_file->insert();
}

// Visits every row of the relation's child table whose linking fields hold
// the parent's values, in the child key's order; false when a read or the
// visit failed. The child's buffer is given back as it was, either way.
bool RelationManager::forEachChild(const Relation &rel, const Record &parent,
                                   const std::function<bool(RelationManager &child)> &visit)
{
    RelationManager &child = *rel.other;
    Table &ct = child.table();
    if (child.file().useFile() != Level::Benign)
        return false;
    RecordBufferGuard keep(ct);
    ct.rec().clear(Mark::Low);
    for (const auto &link : rel.links)
        ct.rec().setValue(link.second, parent.value(link.first));
    ct.set(rel.childKey);
    for (;;) {
        ct.next();
        if (err() == TableError::RecordNotAvailable)
            break;
        if (err())
            return false;
        for (const auto &link : rel.links)
            if (!sameValue(parent, link.first, ct.rec(), link.second)) {
                ThreadContext::current().clearError();
                return true;
            }
        if (!visit(child))
            return false;
    }
    ThreadContext::current().clearError();
    return true;
}

bool RelationManager::cascadeUpdate(const Record &before)
{
    for (const Relation &rel : relations()) {
        if (rel.updateMode != RefMode::Cascade || !rel.other || rel.childKey < 0)
            continue;
        bool changed = false;
        for (const auto &link : rel.links)
            if (!sameValue(before, link.first, rec(), link.first))
                changed = true;
        if (!changed)
            continue;
        const bool ok = forEachChild(rel, before, [&](RelationManager &child) {
            Table &ct = child.table();
            const Record childBefore = ct.rec();
            for (const auto &link : rel.links)
                ct.rec().setValue(link.second, rec().value(link.first));
            ct.put();
            return !err() && child.cascadeUpdate(childBefore);
        });
        if (!ok)
            return false;
    }
    return true;
}

bool RelationManager::deleteChildren(RelationManager &parent)
{
    for (const Relation &rel : parent.relations()) {
        if (rel.deleteMode != RefMode::Cascade || !rel.other || rel.childKey < 0)
            continue;
        const bool ok = forEachChild(rel, parent.rec(), [&](RelationManager &child) {
            if (!deleteChildren(child))
                return false;
            child.table().remove();
            return !err();
        });
        if (!ok)
            return false;
    }
    return true;
}

std::vector<RelationManager *> RelationManager::involved()
{
    std::vector<RelationManager *> all;
    collect(all);
    return all;
}

int RelationManager::update(bool fromForm)
{
    if (m_file->useFile() == Level::Benign && m_file->refusedAsReadOnly())
        return Level::Failed;
    if (const Writer *w = writerOf(m_file->def()))
        return (*w)(*this, Write::Update, fromForm);
    int r = openForRealAll();
    if (r != Level::Benign)
        return r;
    ErrorManager &em = ErrorManager::global();
    DeferScope defer(involved());
    {
        TransactionGuard tx(*table().session());
        if (!tx.begun())
            return transactionRefused(defer, *m_file);
        const Record before = table().asRead();
        if (m_file->update(fromForm) == Level::Benign && cascadeUpdate(before) && tx.commit())
            return Level::Benign;
    }
    // Rolled back: the buffer holds what the database holds again.
    const int code = err();
    const QString text = ThreadContext::current().errorText();
    table().reread();
    ThreadContext::current().setError(code, text);
    if (defer.anyDeferred()) {
        defer.release(true);
    } else {
        defer.release(false);
        em.setFile(m_file->name());
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordWasNotUpdated);
    }
    return Level::Failed;
}

int RelationManager::deleteRecord(bool ask, bool fromForm)
{
    if (m_file->useFile() == Level::Benign && m_file->refusedAsReadOnly())
        return Level::Failed;
    ErrorManager &em = ErrorManager::global();
    if (ask) {
        em.setFile(m_file->name());
        if (em.throwMessage(ErrorManager::ConfirmDelete) != ErrorManager::Yes)
            return Level::Cancel;
    }
    return deleteOnce(fromForm, true);
}

int RelationManager::deleteOnce(bool fromForm, bool useWriter)
{
    ErrorManager &em = ErrorManager::global();
    const qint64 position = table().rowId();
    const Writer *writer = useWriter ? writerOf(m_file->def()) : nullptr;
    for (;;) {
        int r = openForRealAll();
        if (r != Level::Benign)
            return r;
        bool ok;
        if (writer) {
            table().setCurrent(position, table().asRead());
            r = (*writer)(*this, Write::Delete, fromForm);
            if (r != Level::Failed)
                return r;
            ok = false;
        } else {
            DeferScope defer(involved());
            {
                TransactionGuard tx(*table().session());
                if (!tx.begun())
                    return transactionRefused(defer, *m_file);
                if (position)
                    table().getById(position);
                else
                    ThreadContext::current().setError(TableError::RecordNotAvailable,
                                                      TableError::text(TableError::RecordNotAvailable));
                ok = !err() && deleteChildren(*this) && m_file->deleteRecord(false) == Level::Benign && tx.commit();
            }
            defer.release(false);   // the question below tells the user
        }
        if (ok)
            return Level::Benign;
        em.setFile(m_file->name());
        em.setErrorFromContext();
        const ErrorManager::Answer answer = em.throwMessageAs(
            ErrorManager::RecordDeleteError,
            fromForm ? std::optional<ErrorManager::Kind>() : std::optional<ErrorManager::Kind>(ErrorManager::Ask));
        if (answer == ErrorManager::Cancel)
            return Level::Cancel;   // the form stays open
        if (answer != ErrorManager::Yes)
            return Level::Failed;
    }
}

int RelationManager::cancelAutoInc()
{
    if (!m_file->reserved())
        return Level::Benign;
    table().setCurrent(m_file->reservedId(), table().asRead());
    const int r = deleteOnce(true, false);
    if (r == Level::Benign)
        m_file->forgetReservation();
    return r;
}

Reapplied reapplyChanges(Table &t, qint64 id, const Record &base, const Record &mine, QVector<int> *differing)
{
    differing->clear();
    if (!id)
        return Reapplied::Gone;
    t.getById(id);
    if (err() == TableError::RecordNotFound) {
        t.rec() = mine;
        return Reapplied::Gone;
    }
    if (err()) {
        t.rec() = mine;
        t.setCurrent(id, base);
        return Reapplied::NotRead;
    }
    *differing = applyChanges(t.rec(), base, mine);
    return differing->isEmpty() ? Reapplied::Ready : Reapplied::ChangedOnBothSides;
}
