#pragma once
#include "app/windowbase.h"
#include "masterlists.h"
#include <memory>

class QAbstractButton;
class QPushButton;

namespace Ui {
class MasterListWindow;
}

// One of the five master-data lists (BrowHovedbokkonto, BrowKoststed,
// BrowProsjekt, BrowFormaal, BrowKappost): one table of codes and texts in
// code order, edited in place, narrowed by the list's filter, filled from
// ".sdv" files with "Les inn" or a drop, and used as a lookup by the forms
// (request select: "&Velg" chooses the row into the caller's buffer).
// What differs between the five is in masterlists.h.
//
// Rights: below level 4 the list cannot be changed (Ny, Endre and Slette
// disabled); from level 4 "Les inn" is shown (the purpose list shows it at
// every level). A drop is accepted at every level.
//
// The layout and the object names are in masterlistwindow.ui.
class MasterListWindow : public ProgramWindow {
    Q_OBJECT
public:
    explicit MasterListWindow(MasterList list);
    ~MasterListWindow() override;

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    void Reset(bool force = false) override;
    WindowLevel TakeFieldEvent(const WindowEvent &event) override;

    MasterList list() const { return m_list; }
    BrowseManager *browse() const;
    // The message line (LOC:MELDING) and the rows stored by this window's imports.
    QString message() const;
    int importCount() const { return m_count; }

    // Imports a file into the list's table, shows the running count and
    // reads the list again.
    void importFile(const QString &fileName);
    // The file the "Les inn" dialog proposes.
    QString defaultImportFile() const;

private:
    bool storeEditedRow();
    void lesInn();
    void dropped(const QString &fileName);
    void showMessage(const QString &text);

    MasterList m_list;
    const MasterListInfo &m_info;
    std::unique_ptr<Ui::MasterListWindow> m_ui;
    int m_count = 0;
};

// The set-filter and clear-filter buttons of the master-data and
// standard-posting lists are icon buttons.
void setFilterIcons(QAbstractButton *set, QAbstractButton *clear);
// title + " [" + the datasett of the running window, without trailing
// spaces + "]".
QString titleWithDatasett(const QString &title);

// The buttons every master-data and standard-posting list has.
struct ListButtons {
    QPushButton *velg, *ny, *endre, *slette, *lukk, *hjelp;
};
// Sets up what the buttons do in the list's window: "Lukk" answers
// cancelled in a lookup and completed otherwise; "&Velg", the default
// button, only in a lookup; Ny, Endre and Slette work on the list.
void setUpListButtons(WindowController &window, BrowseManager &list, const ListButtons &buttons);

// Runs a list on the current context and answers its response: a lookup
// when ThreadRequest is select, else for maintenance.
int runMasterList(MasterList list);
