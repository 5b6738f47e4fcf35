#pragma once
#include "platform/commandline.h"
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class WindowController;

// The frame's initialisation and close-down, apart from its window: the
// frame procedure Main runs initialise() as its set-up and closeDown() as
// its close-down, and the frame window takes part through View.
//
// initialise(), in order: the procedure name "Main"; the rights
// vocabulary; the start values (start directory, "Temp" option, KOPIER);
// the shared settings file with the "$" rule and the check of both
// temporary directories; the region settings file; the region (the
// "Admin" access code and the region list, else "QX"; the region window
// when it is blank or not registered); the archive directory; the
// connection; the shared tables; the frame window; the local settings
// file; the login with password ageing; the frame's rights level; the
// datasett list at level 4 or more; the datasett row and its table
// prefix. A stop shows its message (the plain ones with no caption, no
// icon and an OK button) and answers Stopped; the close-down still runs.
class FrameStart {
public:
    // What the frame window does during the start. Empty functions do
    // nothing (tests of the start without a window).
    struct View {
        std::function<void()> open;              // open the window, its placement restored
        std::function<void()> showAdminEntries;  // level 4 or more: the hidden entries and the drop-combo
        std::function<void()> storePlacement;    // close-down, when the window was opened
    };

    enum class Outcome {
        Started,         // the frame's event loop may run
        Stopped,         // the start stopped; the close-down runs
        LoginCancelled,  // "Påmelding avbrutt!": the program ends without the close-down
    };

    FrameStart(const CommandLine &commandLine, const QDate &today = QDate::currentDate());
    ~FrameStart();
    FrameStart(const FrameStart &) = delete;
    FrameStart &operator=(const FrameStart &) = delete;

    void setView(View view) { m_view = std::move(view); }

    Outcome initialise();
    // Writes the settings files when the shared tables were opened (the
    // shared file only at a frame level of 4 or more, the local file
    // always), closes the tables the start opened, stores the frame's
    // placement when its window was opened, and removes the procedure
    // name. After a cancelled login only the tables are closed and the
    // name removed: nothing is written. Runs once; later calls do nothing.
    void closeDown();

    // The frame's own rights level: 5 from the "Admin" route on, otherwise
    // the user's level for "Hovedmeny" once it is known (0 before). It is
    // kept here, apart from the context's level, so that a form run on the
    // frame's context during the start cannot change what the close-down
    // decides about the shared settings file.
    quint8 frameLevel() const { return m_frameLevel; }
    // LOC:REGION_NR, the region number of this run.
    QString regionNr() const { return m_regionNr; }
    bool sharedTablesOpened() const { return m_sharedOpened; }
    bool windowOpened() const { return m_windowOpened; }
    bool adminEntriesShown() const { return m_adminEntriesShown; }
    const QDate &today() const { return m_today; }

    // "Orv Pollendravikt [" region number " " description " - " datasett "]",
    // from the shared Innstillinger and Datasett buffers.
    static QString title();

    // The frame's reset of the shared Datasett record: DAT:DATASETT :=
    // GLO:DATASETT, the row read into the shared buffer (a missing row
    // leaves it cleared), and the frame's current datasett
    // (WindowDatasett) set from it.
    static void reloadDatasett();

private:
    bool readRegion();
    bool openRegionSettings();
    bool openSharedTables();
    bool passwordAgeing();
    bool changePassword();
    void callOnFrame(int procedure, quint8 request);
    void plain(const QString &text);

    CommandLine m_commandLine;
    QDate m_today;
    View m_view;
    QString m_regionNr;
    quint8 m_frameLevel = 0;
    bool m_registered = false;
    bool m_sharedOpened = false;
    bool m_windowOpened = false;
    bool m_loggedIn = false;
    bool m_loginCancelled = false;
    bool m_adminEntriesShown = false;
    bool m_closedDown = false;
    int m_innstillingerOpens = 0;
    bool m_datasettOpened = false;
    bool m_rettigheterOpened = false;
};

// The region window (caption "Region"): the prompt "Regionnummer:", an
// entry of two characters in upper case, "&OK" (closes only when the entry
// is not blank) and "&Avbryt". It edits regionNr and answers false when
// cancelled. Tests replace it; an empty function puts the window back.
using RegionWindowFunction = std::function<bool(QString &regionNr)>;
void setRegionWindow(RegionWindowFunction function);
bool runRegionWindow(QString &regionNr);
std::unique_ptr<WindowController> makeRegionWindow(QString *regionNr);
