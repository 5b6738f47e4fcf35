#pragma once
#include <QString>
#include <functional>
#include <memory>

class WindowController;

// The window procedures the frame reaches: the ones its commands start on
// a context of their own, and the ones it calls on its own context during
// the start (the region list, the user form, the datasett list).
//
// Each folder that builds one of these windows installs it here at program
// start (setCall for a call on the caller's context, setFactory for a start
// on a context of its own). Until a window is installed, its entry runs a
// stand-in that says plainly that the window is not built yet: a call
// answers cancelled, a start opens no window.
enum class Procedure {
    BrowDatasett,
    BrowHovedbokkonto,
    BrowKoststed,
    BrowProsjekt,
    BrowFormaal,
    BrowKappost,
    EksportAgreso,
    BrowSaksbehandler,
    FormInnstillinger,
    FormLokaleInnstillinger,
    BrowStandardposteringer,
    OmProgrammet,
    BrowKassebok,
    BrowPeriode,
    BrowRapport,
    BrowInnstillinger,
    FormSaksbehandler,
    FormStandardpostering,
    Count
};

namespace Procedures {

// "BrowKassebok", ...
QString name(Procedure procedure);

// The text of a stand-in: "Vinduet <name> er ikke bygget ennå i denne
// versjonen av Pollendravikt."
QString notBuiltText(Procedure procedure);

// A window procedure run on the current context: the caller sets
// ThreadRequest (ThreadContext::request) before and reads ThreadResponse
// (ThreadContext::response) after.
using Call = std::function<void()>;
// Makes the window that a start runs on a context of its own.
using Factory = std::function<std::unique_ptr<WindowController>()>;

// An empty function puts the stand-in back.
void setCall(Procedure procedure, Call call);
void setFactory(Procedure procedure, Factory factory);
bool hasCall(Procedure procedure);
bool hasFactory(Procedure procedure);

// Runs the procedure on the current context. The stand-in shows its text
// and answers cancelled. The datasett list's stand-in, called to select,
// instead keeps the datasett already in the shared Datasett buffer (the
// user's own) when there is one, says so together with its text, and
// answers completed, so that a start of level 4 can go on.
void call(Procedure procedure);

// Starts the procedure's window on a context of its own and returns at
// once: the window, or nullptr when it did not open (a stand-in, or a
// window whose set-up failed). A procedure with a call but no factory runs
// that call on a fresh context of its own.
WindowController *start(Procedure procedure);

// Puts every stand-in back, then installs this folder's own windows (the
// About window).
void resetToDefaults();
}
