#pragma once
#include "app/windowbase.h"
#include "listtotals.h"
#include "periodnav.h"
#include "data/reservedpostings.h"
#include "platform/money.h"
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Ui {
class BrowKassebok;
}

// BrowKassebok, the cash-book list: the postings of one year and period of
// the current datasett (tab "&Kassebok", in K_B:KASSEBOK_KEY2 order) and the
// period's summary per account (tab "&Sammendrag"), with the year and
// period spins, "...", "Forrige periode" and "Neste periode", the filters
// and totals of both tabs, and the buttons that start the entry form, the
// count list, period closing, the report catalogue, the attachment and the
// file manager. A file dropped on the posting list starts a new posting
// with that file attached.
//
// The frame starts it on a context of its own ("Kassabok"); every form and
// lookup it opens runs on that context. It always opens on the last
// registered period; with no period at all it says so and does not open.
//
// The layout and the object names (which tests look up) are in browkassebok.ui.
class BrowKassebok : public ProgramWindow {
public:
    // The procedures the window calls on its own context, by number for
    // RunCalledProcedure. Each has the program's own by default.
    enum Called {
        EntryForm = 1,      // FormKasseBok
        PeriodLookup = 2,   // BrowPeriode, to select
        CountList = 3,      // Skjema_telleliste
        Reports = 4,        // BrowRapport
    };
    using Closing = std::function<int(const QString &aar, int periode)>;

    BrowKassebok();
    ~BrowKassebok() override;

    // Before the window runs: another procedure in place of the program's
    // own (tests, and callers that wrap a procedure).
    void setCalled(int number, std::function<void()> procedure);
    // The closing chain "Avslutt periode" runs (AvsluttPeriode by default).
    void setPeriodClosing(Closing closing);

    WindowLevel Init() override;
    WindowLevel Kill() override;
    QWidget *buildWindow() override;
    void Reset(bool force = false) override;
    WindowLevel TakeFieldEvent(const WindowEvent &event) override;
    WindowLevel TakeNewSelection(const WindowEvent &event) override;
    WindowLevel TakeWindowEvent(const WindowEvent &event) override;

    BrowseManager *postingList() const;
    BrowseManager *summaryList() const;

    // What the window shows now.
    PeriodKey periodShown() const;
    bool periodLocked() const { return m_period.locked; }
    const ListTotals &postingTotals() const { return m_postingTotals; }
    const ListTotals &summaryTotals() const { return m_summaryTotals; }

private:
    // The period row as the window read it last.
    struct PeriodState {
        PeriodKey key;
        bool found = false;
        bool locked = false;
        QString tekst;
        Money inngSaldo;
    };
    // A row of the posting list, to come back to.
    struct RowMark {
        Record rec;
        qint64 id = 0;
    };

    PeriodState readPeriod(const PeriodKey &key);
    void showPeriod(const PeriodKey &key);
    void spinsChanged();
    void stepPeriod(bool forward);
    void lookupPeriod();
    void newPosting(bool copy);
    void changePosting(int request);
    void removeLeftReservation();
    void runEntryForm(int request);
    // Highlights the row of id (else the first at or after probe), offset
    // rows from the top of the view (-1: centred).
    void positionPostings(const Record &probe, qint64 id, int offset = -1);
    void openDocument();
    void countList();
    void closePeriod();
    void reports();
    void explorer();
    void updateRowControls();
    void fitWidthToColumns();
    void updateTotals();
    std::optional<RowMark> currentMark() const;
    Table &periodTable();
    void wireButtons();

    std::unique_ptr<Ui::BrowKassebok> m_ui;

    std::map<int, std::function<void()>> m_called;
    Closing m_closing;
    PeriodState m_period;
    std::optional<PeriodKey> m_rangeKey;
    bool m_lockShown = false;
    AccountTextLookup m_accountTexts;
    ListTotals m_postingTotals;
    ListTotals m_summaryTotals;
    QString m_totalsKey;
    bool m_totalsDirty = true;
    ReservationMarks m_reserved;
};

// The cash-book list as the frame starts it.
std::unique_ptr<WindowController> makeBrowKassebok();
