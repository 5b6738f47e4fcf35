#pragma once
#include "app/windowbase.h"
#include "standardposting.h"
#include <QPointer>
#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class StandardPostingList;
class FormStandardpostering;
}

// BrowStandardposteringer, "Tabell standardposteringer": the datasett's
// standard postings by name, narrowed by the list's filter, maintained
// through FormStandardpostering and used by the entry form as a lookup
// (request select). "Kopi" opens the form for a new template holding every
// field of the highlighted one, its name included. The list asks no rights
// level: the form does. Layout in standardpostinglist.ui.
class StandardPostingListWindow : public ProgramWindow {
    Q_OBJECT
public:
    StandardPostingListWindow();
    ~StandardPostingListWindow() override;

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    BrowseManager *browse() const;

    // The procedure number of the update form.
    static constexpr int UpdateForm = 1;

private:
    void copy();

    std::unique_ptr<Ui::StandardPostingList> m_ui;
    // GLO:KOPI: set by "Kopi", cleared by the priming of the next new row,
    // which then keeps the copied row instead of a blank one.
    bool m_kopi = false;
    Record m_copied;
};

// FormStandardpostering, "Skjema Standardposteringer": one template on the
// caller's context and its Standardposteringer buffer, by the request in
// ThreadRequest (insert on the row the caller primed, change, delete, view;
// view always answers cancelled). Each account part is looked up in the
// master data as it is entered (a code not found opens its list as a
// lookup) and may not be the datasett's cash account part; OK refuses a
// part that does not exist. Rights under the name "Standardposteringer".
// Layout in formstandardpostering.ui.
class FormStandardposteringWindow : public ProgramWindow {
    Q_OBJECT
public:
    FormStandardposteringWindow();
    ~FormStandardposteringWindow() override;

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    void Reset(bool force = false) override;
    int RunCalledProcedure(int number, int request) override;

    // The procedure numbers of the four lookups: 1 ledger accounts, 2 cost
    // centres, 3 projects, 4 purposes.
    static int lookupNumber(StandardPosting::Part part) { return int(part) + 1; }

private:
    Record &posting();
    WindowLevel partAccepted(StandardPosting::Part part);
    WindowLevel lookupPressed(StandardPosting::Part part);
    WindowLevel refuseCashAccount(StandardPosting::Part part);
    WindowLevel okPressed();
    void showLookupTexts();

    std::unique_ptr<Ui::FormStandardpostering> m_ui;
    std::array<QLineEdit *, StandardPosting::PartCount> m_entry{};
    std::array<QPushButton *, StandardPosting::PartCount> m_lookup{};
    std::array<QLabel *, StandardPosting::PartCount> m_text{};
    bool m_acceptingAll = false;
};

// The two procedures on the current context; each answers its response.
int BrowStandardposteringer();
int FormStandardpostering();
