#include "programstart.h"
#include "data/dictionary.h"
#include "globals.h"
#include "main_frame.h"
#include "appicons.h"
#include "platform/commandline.h"
#include "platform/errormanager.h"
#include "platform/window/inimanager.h"
#include "platform/window/windowcontroller.h"
#include "platform/threadcontext.h"
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <exception>
#include <memory>

namespace {

struct StartState {
    CommandLine commandLine;
    QStringList trace;
    ProgramStart::ContextHook dictionaryStart;
    ProgramStart::ContextHook dictionaryKill;
    bool contextHooksInstalled = false;
    std::function<void()> mainProcedure;
};

StartState &state()
{
    static StartState s;
    return s;
}

void step(const char *name) { state().trace.append(QLatin1String(name)); }

// Qt's catalogue for its dialogs only: the texts of the database drivers
// stay as the drivers give them. The program quotes them inside its own
// Bokmål messages ("Feil: " + text), where a Nynorsk driver text would
// mix two languages in one line.
class DialogTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override
    {
        const QLatin1String c(context ? context : "");
        if (c.startsWith(QLatin1String("QSql")) || c.startsWith(QLatin1String("QSQLite"))
            || c.startsWith(QLatin1String("QODBC")) || c.startsWith(QLatin1String("QPSQL")))
            return QString();
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

// Qt's own dialogs (file chooser, calendar, standard buttons) in
// Norwegian: Bokmål when the installed Qt translations have it, else
// Nynorsk (Qt 6.4 ships no Bokmål catalogue of its own).
void installTranslations()
{
    if (!QCoreApplication::instance())
        return;
    static QTranslator *installed = nullptr;
    if (installed)
        return;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new DialogTranslator(QCoreApplication::instance());
    for (const char *name : {"qtbase_nb", "qtbase_no", "qtbase_nn"}) {
        if (translator->load(QLatin1String(name), dir)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return;
        }
    }
    delete translator;
}

} // namespace

const CommandLine &ProgramStart::commandLine() { return state().commandLine; }

void ProgramStart::setDictionaryHooks(ContextHook start, ContextHook kill)
{
    StartState &s = state();
    s.dictionaryStart = std::move(start);
    s.dictionaryKill = std::move(kill);
    if (s.contextHooksInstalled)
        return;
    // Installed once; they follow whatever functions are registered now.
    s.contextHooksInstalled = true;
    ThreadContext::addStartHook([](ThreadContext &ctx) {
        if (state().dictionaryStart)
            state().dictionaryStart(ctx);
    });
    ThreadContext::addEndHook([](ThreadContext &ctx) {
        if (state().dictionaryKill)
            state().dictionaryKill(ctx);
    });
}

void ProgramStart::lockEnter()
{
    ThreadContext &ctx = ThreadContext::current();
    if (ctx.lockMode == 0)
        ctx.lockHeld = true;
}

void ProgramStart::lockLeave()
{
    ThreadContext &ctx = ThreadContext::current();
    if (ctx.lockMode == 0)
        ctx.lockHeld = false;
}

quint8 ProgramStart::lockState()
{
    const ThreadContext &ctx = ThreadContext::current();
    return ctx.lockMode == 1 && ctx.lockHeld ? 1 : 0;
}

QStringList ProgramStart::trace() { return state().trace; }

void ProgramStart::setMainProcedure(std::function<void()> procedure) { state().mainProcedure = std::move(procedure); }

int ProgramStart::run(int argc, char **argv)
{
    StartState &s = state();
    s.trace.clear();

    // Module start: a fresh global state, the Qt application object (tests
    // bring their own), the command line and the first context.
    int appArgc = argc;
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QApplication>(appArgc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    s.commandLine = CommandLine(arguments);
    resetGlobals();
    ThreadContext first(1);
    ContextScope scope(first);
    first.start();
    step("moduleStart");

    glo().HelpFile = QLatin1String(HelpFile);
    step("helpFile");

    // The manager is process-wide; context 1's error status starts clean.
    ErrorManager::global();
    first.clearError();
    step("errorManager");

    lockEnter();
    step("lockHooks");

    IniManager::global().init(glo().IniFileName);
    step("iniManager");

    // The program's table managers, unless a test has put its own hooks in.
    if (!s.dictionaryStart)
        setDictionaryHooks(DictionaryStart, DictionaryKill);
    installDictionary();
    s.dictionaryStart(first);
    step("dictionary");

    // The program's icon ("Kasse.ico" in the classic program) on every
    // window, MDI children included.
    if (QFile::exists(AppIcons::resource(AppIcons::Icon::Application)))
        QApplication::setWindowIcon(AppIcons::icon(AppIcons::Icon::Application));
    step("icon");

    installTranslations();
    step("translations");

    installEndSignals();

    int exitCode = 0;
    step("Main");
    try {
        if (s.mainProcedure)
            s.mainProcedure();
        else
            Main();
    } catch (const FatalError &) {
        // The fatal box has been shown; the program ends.
        exitCode = 1;
    } catch (const std::exception &e) {
        qCritical("Pollendravikt stopped on an unexpected fault: %s", e.what());
        exitCode = 1;
    }

    // Close-down: the windows' contexts and connections end before context 1's,
    // so an SQLite database is checkpointed and its write-ahead log removed.
    WindowController::closeDownAll();

    IniManager::global().kill();
    step("iniManagerRelease");

    lockLeave();
    first.end();
    step("contextEnd");

    glo().R_Q.clear();
    glo().RightsTableNames.clear();
    releaseSharedTables();
    step("processRelease");
    return exitCode;
}

namespace {
int g_signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the pipe; the event
// loop reads it and does the rest.
void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}
}

void ProgramStart::installEndSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        WindowController::endProgram();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}
