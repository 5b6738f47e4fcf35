#include "windowdatasett.h"
#include "globals.h"
#include "data/tabledefs.h"
#include "platform/table/record.h"
#include "platform/threadcontext.h"

namespace {

struct Copy : ContextExtension {
    Record row{&tableDef(TableId::Datasett)};
};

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
    const QString current = Glo::rightTrimmed(glo().DATASETT);
    if (current.isEmpty() || QString::compare(Glo::rightTrimmed(nameBefore), current, Qt::CaseInsensitive) != 0)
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
