#pragma once
#include <QStringList>
#include <QtGlobal>
#include <functional>

class CommandLine;
class ThreadContext;

// The process skeleton: what exists before the frame opens, and the order in
// which it is released when the frame has closed.
//
// run() does, in order (the trace names in brackets):
//   the Qt application object, when there is none yet, and the program's
//   first context (context 1), started and current          ["moduleStart"]
//   help file name "POLLENDRAVIKT.HLP" into glo().HelpFile   ["helpFile"]
//   the ErrorManager taken up with context 1's error status  ["errorManager"]
//   context 1 takes the program lock                         ["lockHooks"]
//   the IniManager initialised with glo().IniFileName, still
//   blank here; the manager keeps the name it was given       ["iniManager"]
//   the per-context table managers of context 1, through the
//   start hook given to setDictionaryHooks                    ["dictionary"]
//   the program's own window icon (Qt resource)               ["icon"]
//   Qt's translations of its own dialogs into Norwegian       ["translations"]
//   the frame procedure Main (or the one set for a test)      ["Main"]
//   the IniManager released                                   ["iniManagerRelease"]
//   context 1 ends: lock given back, end hooks run (they
//   release context 1's table managers too)                   ["contextEnd"]
//   the process-wide objects: the global queues               ["processRelease"]
//
// Threads become contexts: every window runs on a ThreadContext of its own,
// and all contexts run on the GUI thread, one at a time by construction.
// The three lock hooks of a threaded runtime therefore only keep the
// context's held flag; switching contexts (ContextScope) is the whole of
// the locking.
class ProgramStart {
public:
    static constexpr const char *HelpFile = "POLLENDRAVIKT.HLP";

    // Starts the program and returns its exit code: 0, or 1 when a fatal
    // error or an unexpected fault ended it.
    static int run(int argc, char **argv);

    // The program's command line (the arguments after the program name
    // given to run()).
    static const CommandLine &commandLine();

    // How the table layer makes and releases the table managers of a
    // context. Context 1 gets them from run(); every later context from
    // ThreadContext::start(); ThreadContext::end() releases them for every
    // context, context 1 included. kill must do nothing for a context that
    // has none. Empty functions make and release nothing.
    using ContextHook = std::function<void(ThreadContext &)>;
    static void setDictionaryHooks(ContextHook start, ContextHook kill);

    // Lock hooks, mode 0 semantics on the current context.
    // lockEnter: mode 0 -> held := true. lockLeave: mode 0 -> held := false.
    // lockState: the held flag in mode 1, else 0 (so always 0 here).
    static void lockEnter();
    static void lockLeave();
    static quint8 lockState();

    // The steps of the last run, in order.
    static QStringList trace();

    // The frame procedure run() calls; an empty function puts Main back.
    static void setMainProcedure(std::function<void()> procedure);

    // SIGTERM and SIGHUP (logout, shutdown, a closed terminal) end the
    // program as the menu's exit does (WindowController::endProgram) instead
    // of killing it with windows, reservations and connections open. Called
    // by run before the main procedure; safe to call more than once.
    static void installEndSignals();
};
