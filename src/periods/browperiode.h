#pragma once
#include "app/windowbase.h"
#include <memory>

namespace Ui {
class BrowPeriode;
}

// BrowPeriode, "Perioder [datasett]": the periods of one year of the current
// datasett (GLO:AAR when it opens, then the year of the "År:" spin), edited
// in place in the list; "Fjern et år" removes a year with everything
// registered in it; a PDF dropped on a row becomes that period's stored
// report, which the PDF button opens; the file-manager button opens the
// archive directory.
//
// The frame starts it on a context of its own; the cash-book list and the
// report list call it on their own context with request select, the
// Periode buffer primed with the year and period to start on, and take the
// chosen row from the buffer when it answers completed.
//
// The layout and the object names (which tests look up) are in browperiode.ui.
class BrowPeriode : public ProgramWindow {
public:
    BrowPeriode();
    ~BrowPeriode() override;

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    void Reset(bool force = false) override;
    WindowLevel TakeFieldEvent(const WindowEvent &event) override;

    BrowseManager *list() const;

private:
    void yearChanged();
    void afterWrite(int request);
    void removeYear();
    void dropped(const QString &file);
    void openReport();
    void updateRowControls();

    std::unique_ptr<Ui::BrowPeriode> m_ui;
    QString m_yearShown;    // the year listed
    QString m_yearWanted;   // the year of the spin, listed at the next reset
};

std::unique_ptr<WindowController> makeBrowPeriode();
