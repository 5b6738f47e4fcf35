#include "procedures.h"
#include "aboutwindow.h"
#include "data/dictionary.h"
#include "globals.h"
#include "platform/dialogs.h"
#include "platform/threadcontext.h"
#include "platform/window/windowcontroller.h"
#include <array>

namespace {

constexpr int Count = int(Procedure::Count);

const char *const Names[Count] = {
    "BrowDatasett",      "BrowHovedbokkonto",       "BrowKoststed", "BrowProsjekt",  "BrowFormaal",
    "BrowKappost",       "EksportAgreso",           "BrowSaksbehandler", "FormInnstillinger",
    "FormLokaleInnstillinger", "BrowStandardposteringer", "OmProgrammet", "BrowKassebok", "BrowPeriode",
    "BrowRapport",       "BrowInnstillinger",       "FormSaksbehandler", "FormStandardpostering",
};

struct Registry {
    std::array<Procedures::Call, Count> calls;
    std::array<Procedures::Factory, Count> factories;
    bool defaultsInstalled = false;
};

Registry &table()
{
    static Registry t;
    return t;
}

void installDefaults()
{
    Registry &t = table();
    if (t.defaultsInstalled)
        return;
    t.defaultsInstalled = true;
    t.factories[int(Procedure::OmProgrammet)] = [] { return makeAboutWindow(); };
}

void showNotBuilt(const QString &text)
{
    Dialogs::instance().message(text, QStringLiteral("Pollendravikt"), Dialogs::Information);
}

// The stand-in of a start: a window that says it is not built and does not
// open. It runs on a context of its own like every started window.
class StandInWindow : public WindowController {
public:
    explicit StandInWindow(Procedure p)
        : m_procedure(p)
    {
    }
    WindowLevel Init() override
    {
        WindowController::Init();
        showNotBuilt(Procedures::notBuiltText(m_procedure));
        setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    QWidget *buildWindow() override { return nullptr; }
    QString procedureName() const override { return Procedures::name(m_procedure); }

private:
    Procedure m_procedure;
};

// A procedure that has a call but no window factory, started on a context
// of its own: the call runs as that window's set-up.
class CallWindow : public WindowController {
public:
    CallWindow(Procedure p, Procedures::Call call)
        : m_procedure(p)
        , m_call(std::move(call))
    {
    }
    WindowLevel Init() override
    {
        WindowController::Init();
        m_call();
        setAnswer(ThreadContext::current().response);
        return WindowLevel::Notify;
    }
    QWidget *buildWindow() override { return nullptr; }
    QString procedureName() const override { return Procedures::name(m_procedure); }

private:
    Procedure m_procedure;
    Procedures::Call m_call;
};

void standInCall(Procedure p)
{
    ThreadContext &ctx = ThreadContext::current();
    const quint8 request = ctx.request;
    ctx.request = 0;
    if (p == Procedure::BrowDatasett && request == ThreadContext::SelectRecord) {
        const QString own = Glo::rightTrimmed(rec(TableId::Datasett).text(DAT::DATASETT));
        if (!own.isEmpty()) {
            showNotBuilt(Procedures::notBuiltText(p) + QStringLiteral("|Datasettet ") + own
                         + QStringLiteral(" brukes."));
            ctx.response = ThreadContext::RequestCompleted;
            return;
        }
    }
    showNotBuilt(Procedures::notBuiltText(p));
    ctx.response = ThreadContext::RequestCancelled;
}

} // namespace

namespace Procedures {

QString name(Procedure procedure)
{
    const int i = int(procedure);
    return i >= 0 && i < Count ? QLatin1String(Names[i]) : QString();
}

QString notBuiltText(Procedure procedure)
{
    return QStringLiteral("Vinduet ") + name(procedure)
        + QStringLiteral(" er ikke bygget ennå i denne versjonen av Pollendravikt.");
}

void setCall(Procedure procedure, Call call)
{
    installDefaults();
    table().calls[int(procedure)] = std::move(call);
}

void setFactory(Procedure procedure, Factory factory)
{
    installDefaults();
    table().factories[int(procedure)] = std::move(factory);
}

bool hasCall(Procedure procedure)
{
    installDefaults();
    return bool(table().calls[int(procedure)]);
}

bool hasFactory(Procedure procedure)
{
    installDefaults();
    return bool(table().factories[int(procedure)]);
}

void call(Procedure procedure)
{
    installDefaults();
    const Call &c = table().calls[int(procedure)];
    if (c)
        c();
    else
        standInCall(procedure);
}

WindowController *start(Procedure procedure)
{
    installDefaults();
    const Registry &t = table();
    std::unique_ptr<WindowController> window;
    if (const Factory &f = t.factories[int(procedure)])
        window = f();
    else if (const Call &c = t.calls[int(procedure)])
        window = std::make_unique<CallWindow>(procedure, c);
    else
        window = std::make_unique<StandInWindow>(procedure);
    if (!window)
        return nullptr;
    return WindowController::startOnNewContext(std::move(window));
}

void resetToDefaults()
{
    Registry &t = table();
    t.calls = {};
    t.factories = {};
    t.defaultsInstalled = false;
    installDefaults();
}
}
