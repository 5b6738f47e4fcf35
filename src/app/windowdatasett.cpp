#include "windowdatasett.h"
#include "globals.h"
#include "data/tabledefs.h"
#include "platform/table/record.h"
#include "platform/threadcontext.h"
#include <set>

namespace {

struct Copy;
// Every context's copy, so that a save in the register reaches them all.
std::set<Copy *> &copies()
{
    static std::set<Copy *> all;
    return all;
}

struct Copy : ContextExtension {
    Copy() { copies().insert(this); }
    ~Copy() override { copies().erase(this); }
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;
    Record row{&tableDef(TableId::Datasett)};
};

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(Glo::rightTrimmed(a), Glo::rightTrimmed(b), Qt::CaseInsensitive) == 0;
}

Record &frameRow()
{
    static Record r(&tableDef(TableId::Datasett));
    return r;
}

} // namespace

namespace WindowDatasett {

const Record &current() { return frameRow(); }

void setCurrent(const Record &row) { frameRow() = row; }

const Record &ofWindow()
{
    if (ThreadContext *ctx = ThreadContext::currentOrNull())
        if (Copy *c = ctx->find<Copy>())
            return c->row;
    return frameRow();
}

void takeSaved(const QString &nameBefore, const Record &saved)
{
    if (!Glo::rightTrimmed(nameBefore).isEmpty())
        for (Copy *c : copies())
            if (sameName(c->row.text(DAT::DATASETT), nameBefore)) {
                // The window's tables stay those it opened.
                const QString datafile = c->row.text(DAT::DATAFILE);
                c->row = saved;
                c->row.setText(DAT::DATAFILE, datafile);
            }
    const QString current = Glo::rightTrimmed(glo().DATASETT);
    if (current.isEmpty() || !sameName(nameBefore, current))
        return;
    frameRow() = saved;
    glo().DATASETT = Glo::fit(Glo::rightTrimmed(saved.text(DAT::DATASETT)), GloWidth::DATASETT);
}

void give(ThreadContext &context, const Record &row) { context.ext<Copy>().row = row; }

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ThreadContext::addStartHook([](ThreadContext &ctx) { give(ctx, frameRow()); });
}

void reset() { frameRow().clear(); }
}
