#pragma once
#include "sharedrecordlist.h"
#include <memory>

namespace Ui {
class BrowInnstillinger;
}

// BrowInnstillinger, "Tabell innstillinger": the regions of the local
// settings file "Innstillinger.zrb" by number. Only its buttons insert,
// change and delete (FormInnstillinger); the popup menu and the keys do
// not. Called to select (the administrator start), "&Velg" leaves the
// chosen record in the shared Innstillinger buffer and answers completed;
// otherwise the shared buffer (the running region's record) is put back
// when the list closes.
//
// The layout and the object names are in browinnstillinger.ui.
class BrowInnstillinger : public SharedRecordList {
public:
    enum Called { SettingsForm = 1 };
    BrowInnstillinger();
    ~BrowInnstillinger() override;

    WindowLevel Init() override;
    QWidget *buildWindow() override;
    BrowseManager *list() const;

private:
    std::unique_ptr<Ui::BrowInnstillinger> m_ui;
};

std::unique_ptr<WindowController> makeBrowInnstillinger();
int runBrowInnstillinger();

// FormInnstillinger, "Globale innstillinger": one region's record, edited
// in the shared Innstillinger buffer. Started from the frame's menu
// (GLO:KALLER "Hovedmeny") it changes the running region's record. The
// database group (connection, directories, "Opprett fellestabeller") is
// open to "ADMIN" only; the SQL password is shown masked. OK checks both
// directories and that the number of periods lies from 1 to 52. A form
// that ends without saving puts the shared record back as it was.
int FormInnstillinger();
std::unique_ptr<WindowController> makeFormInnstillinger();

// FormLokaleInnstillinger, "Innstillinger": the printers, program files,
// temporary directories, report choices and spreadsheet format, bound to
// the globals (written to the settings files at the frame's close-down).
// The group "Systeminnstillinger" needs level 4 for "Innstillinger".
std::unique_ptr<WindowController> makeFormLokaleInnstillinger();
int FormLokaleInnstillinger();
