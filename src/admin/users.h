#pragma once
#include "app/windowbase.h"
#include <memory>

namespace Ui {
class BrowSaksbehandler;
}

// BrowSaksbehandler, "Saksbehandlere": the region's users in ident order
// with the filter entry over GLO:FILTER (ident, name, position, department,
// section and datasett; never the password or its date). "&Ny", "&Endre"
// and "&Slette" run FormSaksbehandler on the row; the list itself checks
// no rights, the form does. Called to select (request 4), "&Velg" leaves
// the row in the shared Saksbehandler buffer and answers completed.
//
// The layout and the object names are in browsaksbehandler.ui.
class BrowSaksbehandler : public ProgramWindow {
public:
    enum Called { UserForm = 1 };
    BrowSaksbehandler();
    ~BrowSaksbehandler() override;

    WindowLevel Init() override;
    QWidget *buildWindow() override;
    BrowseManager *list() const;

private:
    std::unique_ptr<Ui::BrowSaksbehandler> m_ui;
};

std::unique_ptr<WindowController> makeBrowSaksbehandler();

// FormSaksbehandler, the user form, on the caller's context and the shared
// Saksbehandler buffer. Takes its request from ThreadRequest; answers in
// ThreadResponse (and returns it).
//
// Below level 4 for "Saksbehandler" only the user's own row opens (at
// level 3: only the password and its confirmation can be changed); another
// row, and a delete of any row, answer cancelled without a window (a delete
// of one's own row says why). Each reset upper-cases ident and passwords,
// dates a confirmed new password today and shows the days left (GLO:ANTALL_DAGER)
// in red with the warning image from the region's warning days on. OK and
// "Lagre" refuse an unchanged password while a change is forced
// (GLO:PASSORD_ENDRES) and a new password whose confirmation differs.
// The tab "Rettigheter" edits the user's rights rows in place; it is enabled
// only on a stored row whose ident has not been changed in the form.
// A form that ends cancelled leaves the shared Saksbehandler record as it
// was when the form opened (or as last saved by "Lagre").
//
// The layout and the object names are in formsaksbehandler.ui.
int FormSaksbehandler();

// The number of the datasett list the form calls to choose a datasett.
namespace FormSaksbehandlerCall {
inline constexpr int BrowDatasett = 1;
}
