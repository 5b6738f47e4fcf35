#pragma once
#include "sharedrecordlist.h"
#include <memory>

namespace Ui {
class BrowDatasett;
}

// BrowDatasett, "Datasett (Koststeder)": every row of the shared Datasett
// register by name, with a blue cross on the rows that are no longer
// operative. "&Ny", "&Endre" and "&Slett" run FormDatasett. Called to
// select (request 4; the frame at start, the user form), "&Velg" leaves
// the chosen row in the shared Datasett buffer and answers completed.
// Otherwise the list puts the shared Datasett buffer back as it found it
// when it closes: browsing, viewing or saving rows in the register never
// changes the datasett the frame and the other windows work on.
//
// The layout and the object names are in browdatasett.ui.
class BrowDatasett : public SharedRecordList {
public:
    enum Called { DatasettForm = 1 };
    BrowDatasett();
    ~BrowDatasett() override;

    WindowLevel Init() override;
    QWidget *buildWindow() override;
    BrowseManager *list() const;

private:
    std::unique_ptr<Ui::BrowDatasett> m_ui;
};

std::unique_ptr<WindowController> makeBrowDatasett();
// The list on the caller's context (request from ThreadRequest); answers
// its response.
int runBrowDatasett();

// FormDatasett, "Skjema datasett", on the caller's context and the shared
// Datasett buffer: the datasett's name, table prefix, directories, default
// accounts and Word templates, the "Ikke operativt" mark with its date, and
// "Vindrakel." which makes the datasett's tables (TableCreation). OK and
// the save button check the directory names (shorter than 64 characters,
// existing or created), the prefix (the table layer's characters), and ask
// before a prefix another datasett uses is saved. Answers in ThreadResponse
// (and returns it).
//
// The layout and the object names are in formdatasett.ui.
int FormDatasett();
