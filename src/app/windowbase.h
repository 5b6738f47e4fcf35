#pragma once
#include "data/tabledefs.h"
#include "rights.h"
#include "platform/window/browsemanager.h"
#include "platform/window/windowcontroller.h"
#include <QPointer>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QLabel;
class QStatusBar;

// The program's own set-up and close-down around the window layer's cycle,
// for every window of the program.
//
// Init, in this order: register the procedure name with the error manager;
// take the request from ThreadRequest and run the standard set-up; clear
// ThreadRequest and ThreadResponse; set the per-datasett table names when
// the window uses per-datasett tables; open the window's tables through
// their relation managers and open them for real, so a
// missing table fails the set-up ("File Access Error": the window fails, Kill
// runs, the program goes on); ask the rights level when the window guards
// data; open the window and restore its placement when it keeps one. A
// window's own Init calls this one first and then sets up its lists,
// drop-combos, form actions and alerts.
//
// Kill: the standard close-down first (a second Kill answers at once); close
// the tables this window opened, and only those; store the placement when
// the window was opened by a set-up that succeeded and keeps one; give the
// caller's rights level back; remove the procedure name.
class ProgramWindow : public WindowController {
    Q_OBJECT
public:
    // The pending-action texts of a form: the standard ones, or one of the
    // forms with texts of their own.
    enum class ActionTexts { Standard, UserForm, ReportEntry, StandardPosting };

    explicit ProgramWindow(const QString &procedureName, QObject *parent = nullptr);
    ~ProgramWindow() override;

    QString procedureName() const override { return m_name; }

    // --- choices the window makes before it runs ----------------------------------
    void useTables(std::initializer_list<TableId> tables);
    void setUsesDatasettTables(bool on) { m_usesDatasett = on; }
    // The window guards data: Init asks the level for this rights name
    // (HentRettighet for the logged-in user); Kill gives the caller's level
    // back.
    void setRightsName(const QString &name) { m_rightsName = name; }
    QString rightsName() const { return m_rightsName; }
    void setKeepsPlacement(bool on) { m_keepsPlacement = on; }
    bool keepsPlacement() const { return m_keepsPlacement; }
    // The windows that keep their placement: the frame ("Main"), the datasett
    // form, the Agresso export, the region settings list and form. The
    // report progress windows set it themselves.
    static bool keepsPlacementByDefault(const QString &procedureName);

    // --- the cycle ------------------------------------------------------------------------
    WindowLevel Init() override;
    WindowLevel Kill() override;
    // Forms: the pending action and the rights before the event loop.
    WindowLevel Ask() override;
    WindowLevel PrimeUpdate() override;

    // The tables this window opened (Kill closes these).
    const std::vector<TableId> &openedTables() const { return m_opened; }
    // The rights level of the running window (GLO:RETTIGHET of its context).
    quint8 rights() const;

    // --- forms --------------------------------------------------------------------------------
    // The message line (a label, or a status bar for the report entry form)
    // that shows the pending action: "Se på posten", "Ny post vil bli
    // lagret", "Posten vil bli endret", "Tast Ok for å slette" and the
    // variants of the user, report entry and standard-posting forms. With it
    // the form also applies the rights: below level 2 editing is disabled
    // ("Kun lesetilgang!"), a delete below level 3 is refused ("Ikke
    // slettetilgang!"); a view disables editing.
    void setActionMessage(QLabel *line, ActionTexts texts = ActionTexts::Standard);
    void setActionMessage(QStatusBar *bar, ActionTexts texts);
    static QString actionText(ActionTexts texts, int request);
    // What the message line shows now.
    QString actionMessage() const { return m_actionShown; }
    void showActionMessage(const QString &text);
    // A posting in a locked period: "Perioden er låst!" and no editing.
    void showPeriodLocked();
    // Bound controls read-only (or disabled), OK and save disabled.
    void setEditingDisabled(bool disabled);
    bool editingDisabled() const { return m_editingDisabled; }

    static QString readOnlyText() { return QStringLiteral("Kun lesetilgang!"); }
    static QString noDeleteText() { return QStringLiteral("Ikke slettetilgang!"); }
    static QString periodLockedText() { return QStringLiteral("Perioden er låst!"); }

    // --- lists ---------------------------------------------------------------------------------
    // Registers a list with the list-format store under this window's
    // procedure name, with the settings file name and the user.
    void registerList(BrowseManager &list, int number = 1);
    // The user number the list formats are kept under (0 for no user).
    static int formatUser(const QString &ident);

private:
    void applyFormRights();
    void storePlacement();

    QString m_name;
    std::vector<TableId> m_tables;
    std::vector<TableId> m_opened;
    bool m_usesDatasett = false;
    QString m_rightsName;
    bool m_keepsPlacement = false;
    bool m_registered = false;
    std::optional<OwnRights> m_ownRights;
    QPointer<QLabel> m_actionLabel;
    QPointer<QStatusBar> m_actionBar;
    ActionTexts m_actionTexts = ActionTexts::Standard;
    bool m_hasActionMessage = false;
    QString m_actionShown;
    bool m_editingDisabled = false;
};

// Sets the window layer up for the program: the layout of "Formats.FDB",
// the application name for the list-format store, and the user guide as
// what opens the windows' help pages. Every window of the program does it
// on first use; start-up may call it earlier.
void installWindowLayer();
