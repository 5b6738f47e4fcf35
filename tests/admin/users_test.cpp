// The users list and the user form over a real region database (SQLite),
// driven without an event loop by a window script; message boxes scripted.
#include "admin/users.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/rights.h"
#include "data/dictionary.h"
#include "platform/daydate.h"
#include "platform/window/browsemanager.h"
#include "adminfixture.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;
using TestSupport::RegionContext;
using TestSupport::WindowScript;

const QString Mismatch = QStringLiteral("Bekreftelse på passord feilet! Forsøk igjen");
const QString NotNew = QStringLiteral("Det må angis et NYTT passord!");

class Users : public AdminRegion {
protected:
    void SetUp() override
    {
        AdminRegion::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        buildRightsVocabulary();
        Record &inn = rec(TableId::Innstillinger);
        inn.clear();
        inn.setNum(INN::ANTALL_DAGER_PASSORD, 30);
        inn.setNum(INN::ANTALL_DAGER_VARSEL, 5);
        glo().FILTER.clear();
        glo().PASSORD_ENDRES = 0;
        Procedures::resetToDefaults();
        addUser(QStringLiteral("OLA"), QStringLiteral("Ola Nordmann"), QStringLiteral("HEMMELIG"),
                DayDate::today() - 10);
        addUser(QStringLiteral("KARI"), QStringLiteral("Kari Hansen"), QStringLiteral("SOLSKINN"), DayDate::today());
        addRight(QStringLiteral("OLA"), QStringLiteral("Alle"), 2);
        addRight(QStringLiteral("OLA"), QStringLiteral("Saksbehandler"), 1);
        addRight(QStringLiteral("KARI"), QStringLiteral("Alle"), 4);
        addDatasett(QStringLiteral("Hovedkasse"));
    }
    void TearDown() override
    {
        const bool ran = region != nullptr;
        AdminRegion::TearDown();
        if (!ran)
            return;
        Procedures::resetToDefaults();
        glo().FILTER.clear();
        glo().PASSORD_ENDRES = 0;
        glo().ANTALL_DAGER = 0;
    }

    void addUser(const QString &ident, const QString &navn, const QString &passord, qint32 changed)
    {
        auto t = direct(TableId::Saksbehandler);
        t->rec().clear();
        t->rec().setText(SBH::IDENT, ident);
        t->rec().setText(SBH::NAVN, navn);
        t->rec().setText(SBH::PASSORD, passord);
        t->rec().setNum(SBH::PASSORD_ENDRET, changed);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    void addRight(const QString &ident, const QString &tabell, int klasse)
    {
        auto t = direct(TableId::Rettigheter);
        t->rec().clear();
        t->rec().setText(RET::IDENT, ident);
        t->rec().setText(RET::TABELL, tabell);
        t->rec().setNum(RET::KLASSE, klasse);
        t->add();
        ASSERT_EQ(err(), 0);
    }
    void addDatasett(const QString &name)
    {
        auto t = direct(TableId::Datasett);
        t->rec().clear();
        t->rec().setText(DAT::DATASETT, name);
        t->add();
        ASSERT_EQ(err(), 0);
    }
    // The stored row of a user (a cleared record when there is none).
    Record stored(const QString &ident) { return storedRow(TableId::Saksbehandler, SBH::IDENT, SBH::SAKSBEH_KEY, ident); }
    // "TABELL:KLASSE" of a user's rights rows in key order.
    QStringList rightsOf(const QString &ident)
    {
        auto t = direct(TableId::Rettigheter);
        QStringList out;
        t->set(RET::RETTIGHET_KEY, false);
        for (t->next(); !err(); t->next())
            if (t->rec().text(RET::IDENT) == ident)
                out << t->rec().text(RET::TABELL) + u':' + QString::number(t->rec().num(RET::KLASSE));
        ThreadContext::current().clearError();
        return out;
    }
    // Runs the form on a user's row with a request.
    int runForm(const QString &ident, int request)
    {
        return runFormOnRow(TableId::Saksbehandler, SBH::IDENT, SBH::SAKSBEH_KEY, ident, request, [] {
            const int response = FormSaksbehandler();
            EXPECT_EQ(ThreadContext::current().response, response);
            return response;
        });
    }
    static bool rightsTabEnabled(WindowController &w)
    {
        auto *tabs = ctl<QTabWidget>(w, "faner");
        return tabs->isTabEnabled(tabs->indexOf(ctl<QWidget>(w, "rettigheter")));
    }
    static QStringList listed(BrowSaksbehandler &w)
    {
        QStringList out;
        BrowseModel &m = w.list()->browseModel();
        for (int i = 0; i < m.rows(); ++i)
            out << m.row(i).rec.text(SBH::IDENT);
        return out;
    }
};

} // namespace

// The filter looks at what is shown about a user, never at the password.
TEST_P(Users, ListFilterNeverMatchesThePassword)
{
    glo().FILTER = QStringLiteral("solskinn");   // only in KARI's password
    QStringList seen;
    WindowScript run;
    run.in(QStringLiteral("BrowSaksbehandler"), [&](WindowController &w) {
        auto &list = static_cast<BrowSaksbehandler &>(w);
        seen << listed(list).join(u',');
        ctl<QLineEdit>(w, "filter")->setText(QStringLiteral("nordm"));
        press(w, "settFilter");
    });
    run.then([&](WindowController &w) {
        seen << listed(static_cast<BrowSaksbehandler &>(w)).join(u',');
        press(w, "slettFilter");
    });
    run.then([&](WindowController &w) {
        seen << listed(static_cast<BrowSaksbehandler &>(w)).join(u',');
        EXPECT_FALSE(ctl<QPushButton>(w, "velg")->isVisible()) << "only when called to select";
        press(w, "lukk");
    });
    BrowSaksbehandler list;
    EXPECT_EQ(list.RunWindow(), ThreadContext::RequestCompleted);
    EXPECT_EQ(seen, (QStringList{"", "OLA", "KARI,OLA"}));
    EXPECT_TRUE(glo().FILTER.isEmpty());
}

// Below level 4 another user's row opens no window and says nothing; the own
// row opens with only the passwords to change, and cannot be deleted.
TEST_P(Users, BelowLevelFourOnlyTheOwnPasswordAndNoDelete)
{
    glo().IDENT = QStringLiteral("OLA");
    WindowScript none;   // any window asking for a step would fail here
    for (int request : {ThreadContext::InsertRecord, ThreadContext::ChangeRecord, ThreadContext::DeleteRecord})
        EXPECT_EQ(runForm(request == ThreadContext::InsertRecord ? QString() : QStringLiteral("KARI"), request),
                  ThreadContext::RequestCancelled);
    region->dialogs().expectMessageContaining(QStringLiteral("Du kan ikke slette din egen saksbehandler!"), 1,
                                              QStringLiteral("Advarsel"));
    EXPECT_EQ(runForm(QStringLiteral("OLA"), ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(stored(QStringLiteral("OLA")).text(SBH::IDENT), QStringLiteral("OLA"));
    EXPECT_EQ(rightsOf(QStringLiteral("OLA")).size(), 2);

    region->dialogs().expectMessage(Mismatch, 1, QStringLiteral("Advarsel"));
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        for (const char *name : {"ident", "navn", "stilling", "avdeling", "datasett", "velgDatasett", "lagre"})
            EXPECT_FALSE(ctl<QWidget>(w, name)->isEnabled()) << name;
        EXPECT_TRUE(ctl<QWidget>(w, "passord")->isEnabled());
        EXPECT_TRUE(ctl<QWidget>(w, "bekreftPassord")->isEnabled());
        EXPECT_FALSE(rightsTabEnabled(w));
        EXPECT_EQ(ctl<QLineEdit>(w, "passord")->maxLength(), 20);
        EXPECT_EQ(ctl<QLabel>(w, "antallDager")->text(), QStringLiteral("20"));
        type(w, "passord", QStringLiteral("vinter"));
        press(w, "ok");   // no confirmation
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "bekreftPassord"));
        type(w, "bekreftPassord", QStringLiteral("Vinter"));
    });
    run.then([](WindowController &w) {
        // confirmed: dated today, the full validity shown before saving
        EXPECT_EQ(ctl<QLabel>(w, "antallDager")->text(), QStringLiteral("30"));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(QStringLiteral("OLA"), ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(QStringLiteral("OLA")).text(SBH::PASSORD), QStringLiteral("VINTER"));
    EXPECT_EQ(stored(QStringLiteral("OLA")).num(SBH::PASSORD_ENDRET), DayDate::today());
    EXPECT_EQ(glo().ANTALL_DAGER, 30);
}

// The delete form only shows the user: "Passord:" too is disabled and a
// key typed into it changes nothing.
TEST_P(Users, DeleteFormShowsThePasswordDisabled)
{
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        for (const char *name : {"passord", "bekreftPassord", "ident", "navn"}) {
            QLineEdit *entry = ctl<QLineEdit>(w, name);
            const QString before = entry->text();
            TestSupport::typeKey(entry, Qt::Key_X, QStringLiteral("x"));
            EXPECT_EQ(entry->text(), before) << name;
            EXPECT_FALSE(entry->isEnabled()) << name;
        }
        EXPECT_EQ(ctl<QLineEdit>(w, "passord")->echoMode(), QLineEdit::Password);
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(QStringLiteral("KARI"), ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(QStringLiteral("KARI")).text(SBH::PASSORD), QStringLiteral("SOLSKINN"));
}

// A forced change refuses the old password; a cancelled form leaves the
// shared record as it was.
TEST_P(Users, ForcedChangeNeedsANewPasswordAndCancelChangesNothing)
{
    glo().IDENT = QStringLiteral("OLA");
    glo().PASSORD_ENDRES = 1;
    region->dialogs().expectMessage(NotNew, 1, QStringLiteral("Advarsel"));
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) { press(w, "ok"); });
    run.then([](WindowController &w) {
        type(w, "passord", QStringLiteral("nytt"));
        type(w, "bekreftPassord", QStringLiteral("nytt"));
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(glo().ANTALL_DAGER, 30);
        press(w, "avbryt");
    });
    // "Avbryt" with changes asks whether to save them: no
    region->dialogs().expectMessage(QString(), QStringLiteral("No"));
    EXPECT_EQ(runForm(QStringLiteral("OLA"), ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    const Record &shared = rec(TableId::Saksbehandler);
    EXPECT_EQ(shared.text(SBH::PASSORD), QStringLiteral("HEMMELIG"));
    EXPECT_EQ(shared.num(SBH::PASSORD_ENDRET), DayDate::today() - 10);
    EXPECT_EQ(stored(QStringLiteral("OLA")).text(SBH::PASSORD), QStringLiteral("HEMMELIG"));
    EXPECT_EQ(glo().PASSORD_ENDRES, 1) << "cleared only once a password check passes";
}

// The administrator adds a user, stores it with "Lagre", gives its rights in
// place, then deletes it with its rights.
TEST_P(Users, NewUserWithRightsEditedInPlaceThenDeleted)
{
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        EXPECT_FALSE(rightsTabEnabled(w)) << "a new user has no rows to give rights to yet";
        type(w, "ident", QStringLiteral("per"));
    });
    run.then([](WindowController &w) {
        type(w, "navn", QStringLiteral("Per Olsen"));
        type(w, "passord", QStringLiteral("start1"));
        type(w, "bekreftPassord", QStringLiteral("START1"));
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "ident")->text(), QStringLiteral("PER"));
        press(w, "lagre");
    });
    run.then([](WindowController &w) {
        EXPECT_TRUE(rightsTabEnabled(w));
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Posten vil bli endret"));
        press(w, "nyRettighet");
    });
    run.then([](WindowController &w) {
        auto *list = w.control<BrowseManager>(QStringLiteral("rettighetListe"));
        ASSERT_TRUE(list && list->editing());
        BrowseModel &m = list->browseModel();
        const int row = list->currentRow();
        m.setData(m.index(row, 0), QStringLiteral("Kassebok"));
        m.setData(m.index(row, 1), 3);
        EXPECT_TRUE(list->writeEditedRow());
        press(w, "nyRettighet");
    });
    run.then([](WindowController &w) {
        auto *list = w.control<BrowseManager>(QStringLiteral("rettighetListe"));
        BrowseModel &m = list->browseModel();
        const int row = list->currentRow();
        m.setData(m.index(row, 0), QStringLiteral("Alle"));
        m.setData(m.index(row, 1), 1);
        EXPECT_TRUE(list->writeEditedRow());
        EXPECT_EQ(m.rows(), 2);
        // the ident changed and not saved: its rights would belong to nobody
        type(w, "ident", QStringLiteral("PERO"));
    });
    run.then([](WindowController &w) {
        EXPECT_FALSE(rightsTabEnabled(w));
        type(w, "ident", QStringLiteral("PER"));
    });
    run.then([](WindowController &w) {
        EXPECT_TRUE(rightsTabEnabled(w));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(QString(), ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(stored(QStringLiteral("PER")).text(SBH::NAVN), QStringLiteral("Per Olsen"));
    EXPECT_EQ(stored(QStringLiteral("PER")).text(SBH::PASSORD), QStringLiteral("START1"));
    EXPECT_EQ(rightsOf(QStringLiteral("PER")), (QStringList{"Alle:1", "Kassebok:3"}));

    // the editors offer the eighteen names and the four levels
    WindowScript look;
    look.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        auto *list = w.control<BrowseManager>(QStringLiteral("rettighetListe"));
        ASSERT_NE(list, nullptr);
        std::unique_ptr<QWidget> tabell(list->browseModel().column(0).editor(nullptr));
        std::unique_ptr<QWidget> klasse(list->browseModel().column(1).editor(nullptr));
        auto *t = qobject_cast<QComboBox *>(tabell.get());
        auto *k = qobject_cast<QComboBox *>(klasse.get());
        ASSERT_TRUE(t && k);
        EXPECT_EQ(t->count(), 18);
        EXPECT_EQ(t->itemText(0), QStringLiteral("Alle"));
        EXPECT_EQ(k->count(), 4);
        EXPECT_EQ(k->itemText(3), QStringLiteral("4 System"));
        EXPECT_EQ(k->itemData(3).toInt(), 4);
        press(w, "ok");
    });
    EXPECT_EQ(runForm(QStringLiteral("PER"), ThreadContext::DeleteRecord), ThreadContext::RequestCompleted);
    EXPECT_TRUE(stored(QStringLiteral("PER")).text(SBH::IDENT).isEmpty());
    EXPECT_TRUE(rightsOf(QStringLiteral("PER")).isEmpty()) << "the rights rows go with the user";
    EXPECT_EQ(rightsOf(QStringLiteral("OLA")).size(), 2);
}

// The level of a right changed by the keyboard: Ctrl+Return edits the level
// cell, Down and Up in its drop list pick the level (before, they closed
// the editor with the level unchanged and Qt warned of an editor taken
// twice), Alt+Down opens the list, Return takes the row.
TEST_P(Users, TheKeyboardChangesTheLevelOfARight)
{
    // Qt's warnings of an editor taken twice ("does not belong to this view")
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.startsWith(QLatin1String("QAbstractItemView::")))
            warnings << m;
    });
    const auto levelEditor = [](WindowController &w) {
        auto *list = w.control<BrowseManager>(QStringLiteral("rettighetListe"));
        return list ? list->findChild<QComboBox *>(QStringLiteral("cellEditor")) : nullptr;
    };
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        auto *tabs = ctl<QTabWidget>(w, "faner");
        QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(tabs->currentWidget(), ctl<QWidget>(w, "rettigheter"));
        auto *list = ctl<BrowseManager>(w, "rettighetListe");
        ASSERT_EQ(list->currentRow(), 0) << "Alle";
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    });
    run.then([&](WindowController &w) {
        QComboBox *level = levelEditor(w);
        ASSERT_TRUE(level) << "the level cell is edited";
        EXPECT_EQ(level->currentData().toInt(), 2);
        QTest::keyClick(level, Qt::Key_Down);
        EXPECT_EQ(level->currentData().toInt(), 3);
        QTest::keyClick(level, Qt::Key_Down);
        QTest::keyClick(level, Qt::Key_Up);
        EXPECT_EQ(level->currentData().toInt(), 3);
        QTest::keyClick(level, Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(level->view()->isVisible()) << "Alt+Down opens the list";
        QTest::keyClick(level->view(), Qt::Key_Escape);
        EXPECT_EQ(level->currentData().toInt(), 3);
        ASSERT_EQ(levelEditor(w), level) << "the arrows leave the editor open";
        QTest::keyClick(level, Qt::Key_Return);
    });
    run.then([](WindowController &w) { press(w, "ok"); });
    EXPECT_EQ(runForm(QStringLiteral("OLA"), ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
    qInstallMessageHandler(before);
    EXPECT_EQ(rightsOf(QStringLiteral("OLA")), (QStringList{"Alle:3", "Saksbehandler:1"}));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// A user without an ident is refused on "Ok" and on "Lagre", new or
// changed, with a message, and nothing is stored; before, the row was
// stored (it could never log in, and its rights tab opened for the blank
// ident).
TEST_P(Users, ABlankIdentIsRefusedOnSave)
{
    const QString refused = QStringLiteral("Ident må fylles ut!|En saksbehandler uten ident kan ikke logge inn.");
    region->dialogs().expectMessage(refused, 1, QStringLiteral("Advarsel")).expectMessage(refused, 1, QStringLiteral("Advarsel"));
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        type(w, "navn", QStringLiteral("Uten Ident"));
        type(w, "ident", QStringLiteral("   "));
    });
    run.then([](WindowController &w) { press(w, "ok"); });
    run.then([](WindowController &w) { press(w, "lagre"); });
    run.then([](WindowController &w) {
        EXPECT_FALSE(rightsTabEnabled(w));
        type(w, "ident", QStringLiteral("uid"));
    });
    run.then([](WindowController &w) { press(w, "ok"); });
    const qint64 before = direct(TableId::Saksbehandler)->count();
    EXPECT_EQ(runForm(QString(), ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(direct(TableId::Saksbehandler)->count(), before + 1);
    EXPECT_EQ(stored(QStringLiteral("UID")).text(SBH::NAVN), QStringLiteral("Uten Ident"));
    EXPECT_TRUE(stored(QString()).text(SBH::NAVN).isEmpty()) << "no row without an ident";

    // An ident blanked in a change is refused too; the row keeps its ident.
    region->dialogs().expectMessage(refused, 1, QStringLiteral("Advarsel")).expectMessage(QString(), QStringLiteral("No"));
    WindowScript change;
    change.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) { type(w, "ident", QString()); });
    change.then([](WindowController &w) { press(w, "ok"); });
    change.then([](WindowController &w) { press(w, "avbryt"); });
    EXPECT_EQ(runForm(QStringLiteral("KARI"), ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(stored(QStringLiteral("KARI")).text(SBH::NAVN), QStringLiteral("Kari Hansen"));
    EXPECT_EQ(direct(TableId::Saksbehandler)->count(), before + 1);
}

// A typed datasett that does not exist opens the datasett list; the shared
// Datasett record is put back afterwards.
TEST_P(Users, UnknownDatasettIsChosenFromTheListAndTheSharedRecordStays)
{
    int calls = 0;
    Procedures::setCall(Procedure::BrowDatasett, [&calls] {
        ++calls;
        ThreadContext &ctx = ThreadContext::current();
        EXPECT_EQ(ctx.request, ThreadContext::SelectRecord);
        FileManager &d = fm(TableId::Datasett);
        d.rec().setText(DAT::DATASETT, QStringLiteral("Hovedkasse"));
        ctx.response = d.fetch(DAT::DATASETTKEY) == Level::Benign ? ThreadContext::RequestCompleted
                                                                   : ThreadContext::RequestCancelled;
    });
    rec(TableId::Datasett).clear();
    rec(TableId::Datasett).setText(DAT::DATASETT, QStringLiteral("Rammens datasett"));
    WindowScript run;
    run.in(QStringLiteral("FormSaksbehandler"), [](WindowController &w) {
        type(w, "datasett", QStringLiteral("hovedkasse"));   // found: no list
    });
    run.then([](WindowController &w) { type(w, "datasett", QStringLiteral("Finnes ikke")); });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "datasett")->text(), QStringLiteral("Hovedkasse"));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(QStringLiteral("KARI"), ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stored(QStringLiteral("KARI")).text(SBH::DATASETT), QStringLiteral("Hovedkasse"));
    EXPECT_EQ(rec(TableId::Datasett).text(DAT::DATASETT), QStringLiteral("Rammens datasett"));
}

PV_ON_BOTH_DATABASES(Users);
