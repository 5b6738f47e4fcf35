// Windows, forms and lists of the program over a real region database
// (SQLite) through the table managers, driven without an event loop: a test
// driver posts the events each window's Ask waits for, and the scripted
// Dialogs answer the message boxes.
#include "app/globals.h"
#include "app/windowbase.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "support/scripteddialogs.h"
#include "platform/errormanager.h"
#include "platform/window/inimanager.h"
#include "platform/profilefile.h"
#include "platform/table/schema.h"
#include "platform/window/formatsetup.h"
#include "support/regiondb.h"
#include "support/testsupport.h"
#include "support/windowscript.h"
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <deque>
#include <map>
#include <gtest/gtest.h>

namespace {


// --- driving windows ----------------------------------------------------------------------

// The steps of a run, one per call of the driver, in the order the windows
// ask for them (a list's step, then the steps of the form it opens, ...).
// Each step names the window it expects.
using Script = TestSupport::WindowScript;
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;



void type(WindowController &w, const char *field, const QString &text)
{
    QLineEdit *e = ctl<QLineEdit>(w, field);
    e->setText(text);
    w.post(WindowEvent::Accepted, e);
}

// --- the test windows ---------------------------------------------------------------------------

// How the next Kappost form is set up.
struct FormSetup {
    InsertAction insertAction = InsertAction::Caller;
    ChangeAction changeAction = ChangeAction::Caller;
    DeleteAction deleteAction = DeleteAction::Warn;
    CancelAction cancelAction = CancelAction::Cancel;
    ProgramWindow::ActionTexts texts = ProgramWindow::ActionTexts::Standard;
    bool refuseBlankText = false;
};
FormSetup g_form;
// What the Kappost form saw: its accepted events and field checks, by object name.
std::map<QString, int> g_accepted;
std::map<QString, int> g_checked;

// The update form of a code table: code, text, OK, save, cancel and the
// message line.
class KappostForm : public ProgramWindow {
public:
    KappostForm()
        : ProgramWindow(QStringLiteral("UpdateKappost"))
    {
        useTables({TableId::Kappost});
    }
    QWidget *buildWindow() override
    {
        auto *d = new QDialog;
        d->setObjectName(QStringLiteral("UpdateKappost"));
        auto *l = new QVBoxLayout(d);
        for (const char *name : {"kode", "tekst"}) {
            auto *e = new QLineEdit(d);
            e->setObjectName(QString::fromLatin1(name));
            l->addWidget(e);
        }
        for (const auto &[name, text] : {std::pair{"ok", "&OK"}, {"lagre", "&Lagre"}, {"avbryt", "&Avbryt"}}) {
            auto *b = new QPushButton(QString::fromLatin1(text), d);
            b->setObjectName(QString::fromLatin1(name));
            l->addWidget(b);
        }
        auto *msg = new QLabel(d);
        msg->setObjectName(QStringLiteral("melding"));
        l->addWidget(msg);
        return d;
    }
    WindowLevel Init() override
    {
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        setPrimary(rm(TableId::Kappost));
        bind(control<QLineEdit>(QStringLiteral("kode")), rec(TableId::Kappost), KAP::KAPPOST);
        auto *tekst = control<QLineEdit>(QStringLiteral("tekst"));
        bind(tekst, rec(TableId::Kappost), KAP::TEKST, FieldFormat::Auto, [this, tekst] {
            ++g_checked[tekst->objectName()];
            if (!g_form.refuseBlankText || !tekst->text().trimmed().isEmpty())
                return WindowLevel::Benign;
            select(tekst);
            return WindowLevel::Notify;
        });
        setOkButton(control<QPushButton>(QStringLiteral("ok")));
        setSaveButton(control<QPushButton>(QStringLiteral("lagre")));
        setFirstField(control<QLineEdit>(QStringLiteral("kode")));
        setCloseButton(control<QPushButton>(QStringLiteral("avbryt")), ThreadContext::RequestCancelled);
        setFormActions({.insert = g_form.insertAction,
                        .change = g_form.changeAction,
                        .remove = g_form.deleteAction,
                        .cancel = g_form.cancelAction});
        setActionMessage(control<QLabel>(QStringLiteral("melding")), g_form.texts);
        return WindowLevel::Benign;
    }
    WindowLevel TakeAccepted(const WindowEvent &e) override
    {
        if (e.control)
            ++g_accepted[e.control->objectName()];
        return ProgramWindow::TakeAccepted(e);
    }
};

// A form over postings: the table numbers its vouchers per year.
class PostingForm : public ProgramWindow {
public:
    PostingForm()
        : ProgramWindow(QStringLiteral("FormKasseBok"))
    {
        useTables({TableId::Kassebok});
    }
    QWidget *buildWindow() override
    {
        auto *d = new QDialog;
        auto *l = new QVBoxLayout(d);
        auto *e = new QLineEdit(d);
        e->setObjectName(QStringLiteral("tekst"));
        l->addWidget(e);
        auto *ok = new QPushButton(QStringLiteral("&OK"), d);
        ok->setObjectName(QStringLiteral("ok"));
        auto *cancel = new QPushButton(QStringLiteral("&Avbryt"), d);
        cancel->setObjectName(QStringLiteral("avbryt"));
        l->addWidget(ok);
        l->addWidget(cancel);
        return d;
    }
    WindowLevel Init() override
    {
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        setPrimary(rm(TableId::Kassebok));
        bind(control<QLineEdit>(QStringLiteral("tekst")), rec(TableId::Kassebok), K_B::TEKST);
        setOkButton(control<QPushButton>(QStringLiteral("ok")));
        setFirstField(control<QLineEdit>(QStringLiteral("tekst")));
        setCloseButton(control<QPushButton>(QStringLiteral("avbryt")), ThreadContext::RequestCancelled);
        setFormActions({.insert = g_form.insertAction, .cancel = CancelAction::Cancel});
        return WindowLevel::Benign;
    }
};

QString g_kappostFilter;

// How the next Kappost list is set up.
struct ListSetup {
    bool editInPlace = false;
    bool deleteAsks = true;
    bool printButton = false;
    bool deleteEnabled = true;
    std::vector<TableId> extraTables;
    QString name = QStringLiteral("BrowKappost");
};
ListSetup g_list;

// A list of a code table with every button, a filter line and a step
// locator; its update form is KappostForm.
class KappostList : public ProgramWindow {
public:
    KappostList()
        : ProgramWindow(g_list.name)
    {
        useTables({TableId::Kappost});
        for (TableId id : g_list.extraTables)
            m_extra.push_back(id);
    }
    WindowLevel Init() override
    {
        for (TableId id : m_extra)
            useTables({id});
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        BrowseColumn kode{QStringLiteral("Kappost"), KAP::KAPPOST};
        BrowseColumn tekst{QStringLiteral("Tekst"), KAP::TEKST};
        kode.editable = tekst.editable = g_list.editInPlace;
        list->addColumn(kode);
        list->addColumn(tekst);
        list->addSortOrder(KAP::KAPPOST_KEY);
        list->setLocator(0, BrowseManager::Locator::Step, KAP::KAPPOST);
        list->setInsertButton(control<QPushButton>(QStringLiteral("ny")));
        list->setChangeButton(control<QPushButton>(QStringLiteral("endre")));
        list->setDeleteButton(control<QPushButton>(QStringLiteral("slett")));
        list->setViewButton(control<QPushButton>(QStringLiteral("vis")));
        list->setSelectButton(control<QPushButton>(QStringLiteral("velg")));
        list->setPrintButton(control<QPushButton>(QStringLiteral("skriv")));
        control<QPushButton>(QStringLiteral("skriv"))->setVisible(g_list.printButton);
        control<QPushButton>(QStringLiteral("slett"))->setEnabled(g_list.deleteEnabled);
        list->setFilterControls(control<QLineEdit>(QStringLiteral("filter")), control<QPushButton>(QStringLiteral("settFilter")),
                                control<QPushButton>(QStringLiteral("slettFilter")), &g_kappostFilter,
                                {KAP::KAPPOST, KAP::TEKST});
        list->setUpdateProcedure(1);
        list->setEditInPlace(g_list.editInPlace);
        list->setDeleteAsks(g_list.deleteAsks);
        list->setPopupUpdateItems(!g_list.editInPlace);
        addCalledProcedure(1, [] {
            KappostForm form;
            form.RunWindow();
        });
        setCloseButton(control<QPushButton>(QStringLiteral("lukk")),
                       request() == ThreadContext::SelectRecord ? ThreadContext::RequestCancelled
                                                              : ThreadContext::RequestCompleted);
        registerList(*list);
        return WindowLevel::Benign;
    }
    QWidget *buildWindow() override
    {
        auto *d = new QDialog;
        d->setObjectName(g_list.name);
        auto *l = new QVBoxLayout(d);
        auto *filter = new QLineEdit(d);
        filter->setObjectName(QStringLiteral("filter"));
        l->addWidget(filter);
        list = new BrowseManager(*this, rm(TableId::Kappost), d);
        list->setObjectName(QStringLiteral("liste"));
        l->addWidget(list);
        for (const char *name : {"settFilter", "slettFilter", "ny", "endre", "slett", "vis", "velg", "skriv", "lukk"}) {
            auto *b = new QPushButton(QString::fromLatin1(name), d);
            b->setObjectName(QString::fromLatin1(name));
            l->addWidget(b);
        }
        return d;
    }
    BrowseManager *list = nullptr;

private:
    std::vector<TableId> m_extra;
};

BrowseManager &listOf(WindowController &w) { return *static_cast<KappostList &>(w).list; }

QStringList codes(BrowseManager &list)
{
    QStringList out;
    for (int i = 0; i < list.browseModel().rows(); ++i)
        out << list.browseModel().row(i).rec.text(KAP::KAPPOST);
    return out;
}

QString currentCode(BrowseManager &list)
{
    const int row = list.currentRow();
    return row < 0 ? QString() : list.browseModel().row(row).rec.text(KAP::KAPPOST);
}

// --- the fixture ----------------------------------------------------------------------------------

class Windows : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));   // "Formats.FDB" lives in the current directory
        region = std::make_unique<TestSupport::RegionContext>(TestSupport::kindOf(GetParam()));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        ThreadContext::current().rights = 4;
        IniManager::global().init(m_dir.filePath(QStringLiteral("vinduer.ini")));
        glo().IDENT = QStringLiteral("TESTER");
        g_form = FormSetup();
        g_accepted.clear();
        g_checked.clear();
        g_list = ListSetup();
        g_kappostFilter.clear();
        for (const char *code : {"100", "200", "300", "KANT", "KASSE", "BANK 1", "bank 2"})
            addKappost(QString::fromLatin1(code), QStringLiteral("Tekst ") + QString::fromLatin1(code));
    }

    void TearDown() override
    {
        if (region && region->ok()) {
            for (int i = 0; i < TableCount; ++i) {
                if (TableId(i) != TableId::Formats) {
                    EXPECT_EQ(fm(TableId(i)).openCount(), 0) << "left open: " << tableLabel(TableId(i)).toStdString();
                }
            }
        }
        region.reset();
        IniManager::global().kill();
        glo().IDENT.clear();
        if (!m_old.isEmpty())
            QDir::setCurrent(m_old);
    }

    ScriptedDialogs &script() { return region->dialogs(); }
    TestSupport::FreshDatabase &db() { return region->database(); }

    void addKappost(const QString &code, const QString &text)
    {
        auto t = direct(TableId::Kappost);
        t->rec().clear();
        t->rec().setText(KAP::KAPPOST, code);
        t->rec().setText(KAP::TEKST, text);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    // The text of a code, or "(none)".
    QString kappostText(const QString &code)
    {
        auto t = direct(TableId::Kappost);
        t->rec().clear();
        t->rec().setText(KAP::KAPPOST, code);
        t->get(KAP::KAPPOST_KEY);
        return err() ? QStringLiteral("(none)") : t->rec().text(KAP::TEKST);
    }
    qint64 count(TableId id) { return direct(id)->count(); }

    // The Kappost buffer on a row, as a caller positions it for a form.
    void position(const QString &code)
    {
        rm(TableId::Kappost).open();
        rec(TableId::Kappost).setText(KAP::KAPPOST, code);
        ASSERT_EQ(fm(TableId::Kappost).tryFetch(KAP::KAPPOST_KEY), Level::Benign);
        m_positioned = true;
    }
    int runForm(int request)
    {
        ThreadContext::current().request = quint8(request);
        KappostForm form;
        const int response = form.RunWindow();
        if (m_positioned) {
            rm(TableId::Kappost).close();
            m_positioned = false;
        }
        return response;
    }
    int runList(int request = 0)
    {
        ThreadContext::current().request = quint8(request);
        KappostList list;
        return list.RunWindow();
    }

    std::unique_ptr<TestSupport::RegionContext> region;
    QTemporaryDir m_dir;

private:
    QString m_old;
    bool m_positioned = false;
};

const QString Confirm = QStringLiteral("Are you sure you want to delete the highlighted record?");

// --- requests and form actions -------------------------------------------------------------------

TEST_P(Windows, InsertRequestPrimesSavesAndAnswersCompleted)
{
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Ny post vil bli lagret"));
        EXPECT_EQ(w.request(), ThreadContext::InsertRecord);
        EXPECT_EQ(ThreadContext::current().request, 0) << "the form took the request";
        type(w, "kode", QStringLiteral("400"));
        type(w, "tekst", QStringLiteral("Fire hundre"));
        press(w, "ok");
    });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(ThreadContext::current().response, ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("400")), QStringLiteral("Fire hundre"));
}

TEST_P(Windows, ChangeWritesAChangedRecordAndLeavesAnUnchangedOneAlone)
{
    {
        Script run;
        run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
            EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Posten vil bli endret"));
            EXPECT_EQ(ctl<QLineEdit>(w, "tekst")->text(), QStringLiteral("Tekst 200"));
            type(w, "tekst", QStringLiteral("Endret"));
            press(w, "ok");
        });
        position(QStringLiteral("200"));
        EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
        EXPECT_EQ(kappostText(QStringLiteral("200")), QStringLiteral("Endret"));
    }
    {
        // another station changes the row while the form is open; OK on the
        // untouched form writes nothing, so no "changed by another station"
        Script run;
        run.in(QStringLiteral("UpdateKappost"), [this](WindowController &w) {
            auto t = direct(TableId::Kappost);
            t->rec().setText(KAP::KAPPOST, QStringLiteral("300"));
            t->get(KAP::KAPPOST_KEY);
            t->rec().setText(KAP::TEKST, QStringLiteral("Fra en annen"));
            t->put();
            press(w, "ok");
        });
        position(QStringLiteral("300"));
        EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
        EXPECT_EQ(kappostText(QStringLiteral("300")), QStringLiteral("Fra en annen"));
    }
}

TEST_P(Windows, FailedUpdateAsksRecordUpdateErrorYesNoCancel)
{
    const QString dup = QStringLiteral("Adding this record creates a duplicate entry for the key: ");
    const QString again = QStringLiteral("An error was experienced changing this record. Do you want to try to save again?");
    g_form.cancelAction = CancelAction::Cancel;
    // Cancel stays in the form with the user's values; a corrected value saves.
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("100"));   // the key of another row
        press(w, "ok");
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_FALSE(w.closing());
        EXPECT_EQ(ctl<QLineEdit>(w, "kode")->text(), QStringLiteral("100")) << "the user's value stays";
        EXPECT_EQ(w.selectedControl(), w.firstField());
        type(w, "kode", QStringLiteral("250"));
        press(w, "ok");
    });
    script().expectMessageContaining(dup, 1, QStringLiteral("Duplicate Key Error"))
        .expectMessage(again, QStringLiteral("Cancel"), QStringLiteral("Record Update Error"));
    position(QStringLiteral("200"));
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("250")), QStringLiteral("Tekst 200"));

    // Yes tries again (and fails again); No closes without the change.
    Script run2;
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("100"));
        press(w, "ok");
    });
    script().expectMessageContaining(dup, 1)
        .expectMessage(again, QStringLiteral("Yes"))
        .expectMessageContaining(dup, 1)
        .expectMessage(again, QStringLiteral("No"));
    position(QStringLiteral("250"));
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(kappostText(QStringLiteral("250")), QStringLiteral("Tekst 200"));
}

TEST_P(Windows, DeleteActionsBeforeAndInTheForm)
{
    struct Case {
        DeleteAction action;
        QString answer;      // to "Confirm Delete"; blank: no question
        bool opens;          // the form opens and OK deletes
        int response;
        bool deleted;
    };
    const Case cases[] = {
        {DeleteAction::Warn, QStringLiteral("Yes"), false, ThreadContext::RequestCompleted, true},
        {DeleteAction::Warn, QStringLiteral("No"), false, ThreadContext::RequestCancelled, false},
        {DeleteAction::Auto, QString(), false, ThreadContext::RequestCompleted, true},
        {DeleteAction::InForm, QString(), true, ThreadContext::RequestCompleted, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.action));
        addKappost(QStringLiteral("SLETT"), QStringLiteral("x"));
        g_form.deleteAction = c.action;
        Script run;
        if (c.opens)
            run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
                EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Tast Ok for å slette"));
                press(w, "ok");
            });
        if (!c.answer.isEmpty())
            script().expectMessage(Confirm, c.answer, QStringLiteral("Confirm Delete"));
        position(QStringLiteral("SLETT"));
        EXPECT_EQ(runForm(ThreadContext::DeleteRecord), c.response);
        EXPECT_EQ(kappostText(QStringLiteral("SLETT")) == QStringLiteral("(none)"), c.deleted);
        EXPECT_EQ(run.left(), 0);
        if (!c.deleted) {
            auto t = direct(TableId::Kappost);
            t->rec().setText(KAP::KAPPOST, QStringLiteral("SLETT"));
            t->get(KAP::KAPPOST_KEY);
            t->remove();
        }
    }
}

TEST_P(Windows, FailedDeleteOnOkAsksRecordDeleteError)
{
    QString error;
    ASSERT_TRUE(db().failWrites(QStringLiteral("Kappost"), QStringLiteral("DELETE"), QStringLiteral("1 = 1"), &error))
        << error.toStdString();
    const QString again = QStringLiteral("An error was experienced deleting this record. Do you want to try to delete it again?");
    g_form.deleteAction = DeleteAction::InForm;
    // Yes tries again; No closes with response 2 and the row kept.
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) { press(w, "ok"); });
    script().expectMessage(again, QStringLiteral("Yes"), QStringLiteral("Record Delete Error"))
        .expectMessage(again, QStringLiteral("No"), QStringLiteral("Record Delete Error"));
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(kappostText(QStringLiteral("100")), QStringLiteral("Tekst 100"));
}

TEST_P(Windows, FailedDeleteAnsweredCancelKeepsTheFormOpen)
{
    QString error;
    ASSERT_TRUE(db().failWrites(QStringLiteral("Kappost"), QStringLiteral("DELETE"), QStringLiteral("1 = 1"), &error))
        << error.toStdString();
    const QString again = QStringLiteral("An error was experienced deleting this record. Do you want to try to delete it again?");
    g_form.deleteAction = DeleteAction::InForm;
    bool stayed = false;
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) { press(w, "ok"); });
    run.in(QStringLiteral("UpdateKappost"), [&](WindowController &w) {
        stayed = !w.closing();
        press(w, "avbryt");
    });
    script().expectMessage(again, QStringLiteral("Cancel"), QStringLiteral("Record Delete Error"));
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    EXPECT_TRUE(stayed) << "Cancel to \"Record Delete Error\" keeps the form open";
}

TEST_P(Windows, InsertActionsBatchAndQuery)
{
    // 3: stays open with a fresh record after each insert; closing answers 1
    // positioned on the last inserted record
    g_form.insertAction = InsertAction::Batch;
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("501"));
        type(w, "tekst", QStringLiteral("en"));
        press(w, "ok");
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "kode")->text(), QString()) << "a fresh record";
        type(w, "kode", QStringLiteral("502"));
        type(w, "tekst", QStringLiteral("to"));
        press(w, "ok");
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) { press(w, "avbryt"); });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("501")), QStringLiteral("en"));
    EXPECT_EQ(kappostText(QStringLiteral("502")), QStringLiteral("to"));
    EXPECT_EQ(rec(TableId::Kappost).text(KAP::KAPPOST), QStringLiteral("502"));

    // 4: "Record Added": Yes stays for another, No closes
    g_form.insertAction = InsertAction::Query;
    Script run2;
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("601"));
        press(w, "ok");
    });
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("602"));
        press(w, "ok");
    });
    const QString added = QStringLiteral("This record has been added to the file. Do you want to add another record?");
    script().expectMessage(added, QStringLiteral("Yes"), QStringLiteral("Record Added"))
        .expectMessage(added, QStringLiteral("No"), QStringLiteral("Record Added"));
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(count(TableId::Kappost), 7 + 4);
}

TEST_P(Windows, CancelActionsOnAChangedRecord)
{
    const QString lost = QStringLiteral("Are you sure you want to cancel?");
    const QString save = QStringLiteral("Do you want to save the changes to this record?");
    struct Case {
        CancelAction action;
        std::vector<std::pair<QString, QString>> boxes;   // text, answer
        bool staysOnce;     // the first close is refused (focus on the first field)
        QString stored;     // the text in the table afterwards
        int response;
    };
    const std::vector<Case> cases = {
        {CancelAction::Cancel, {}, false, QStringLiteral("Tekst 100"), ThreadContext::RequestCancelled},
        {CancelAction::Save, {}, false, QStringLiteral("Ny"), ThreadContext::RequestCompleted},
        {CancelAction::Query, {{lost, QStringLiteral("Yes")}}, false, QStringLiteral("Tekst 100"),
         ThreadContext::RequestCancelled},
        {CancelAction::Query, {{lost, QStringLiteral("No")}, {lost, QStringLiteral("Yes")}}, true,
         QStringLiteral("Tekst 100"), ThreadContext::RequestCancelled},
        {CancelAction::SaveQuery, {{save, QStringLiteral("Yes")}}, false, QStringLiteral("Ny"),
         ThreadContext::RequestCompleted},
        {CancelAction::SaveQuery, {{save, QStringLiteral("No")}}, false, QStringLiteral("Tekst 100"),
         ThreadContext::RequestCancelled},
        {CancelAction::SaveQuery, {{save, QStringLiteral("Cancel")}, {save, QStringLiteral("No")}}, true,
         QStringLiteral("Tekst 100"), ThreadContext::RequestCancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cancel action " << int(c.action) << ", boxes " << c.boxes.size());
        g_form.cancelAction = c.action;
        bool stayed = false;
        Script run;
        run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
            ctl<QLineEdit>(w, "tekst")->setText(QStringLiteral("Ny"));
            w.post(WindowEvent::CloseWindow);   // the close box
        });
        if (c.staysOnce)
            run.in(QStringLiteral("UpdateKappost"), [&](WindowController &w) {
                stayed = !w.closing() && w.selectedControl() == w.firstField();
                w.post(WindowEvent::CloseWindow);
            });
        for (const auto &[text, answer] : c.boxes)
            script().expectMessage(text, answer);
        position(QStringLiteral("100"));
        EXPECT_EQ(runForm(ThreadContext::ChangeRecord), c.response);
        EXPECT_EQ(kappostText(QStringLiteral("100")), c.stored);
        EXPECT_EQ(stayed, c.staysOnce);
        if (c.stored != QStringLiteral("Tekst 100")) {
            auto t = direct(TableId::Kappost);
            t->rec().setText(KAP::KAPPOST, QStringLiteral("100"));
            t->get(KAP::KAPPOST_KEY);
            t->rec().setText(KAP::TEKST, QStringLiteral("Tekst 100"));
            t->put();
        }
    }
    // an unchanged record closes without a question whatever the setting
    g_form.cancelAction = CancelAction::SaveQuery;
    Script run;
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
}

TEST_P(Windows, SaveButtonSavesAndStaysAsAChange)
{
    quint8 requestWhileSaving = 0;
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [&](WindowController &w) {
        type(w, "kode", QStringLiteral("700"));
        type(w, "tekst", QStringLiteral("Lagret"));
        press(w, "lagre");
    });
    run.in(QStringLiteral("UpdateKappost"), [&](WindowController &w) {
        EXPECT_FALSE(w.closing());
        EXPECT_EQ(w.originalRequest(), ThreadContext::InsertRecord);
        EXPECT_EQ(w.request(), ThreadContext::ChangeRecord) << "saved: the form goes on as a change";
        requestWhileSaving = w.request();
        type(w, "tekst", QStringLiteral("Lagret igjen"));
        press(w, "lagre");
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) { press(w, "avbryt"); });
    rec(TableId::Kappost).clear();
    // the records were saved, so leaving answers completed
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("700")), QStringLiteral("Lagret igjen"));
    EXPECT_EQ(requestWhileSaving, ThreadContext::ChangeRecord);
}

TEST_P(Windows, ViewShowsTheRecordReadOnly)
{
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Se på posten"));
        EXPECT_TRUE(ctl<QLineEdit>(w, "tekst")->isReadOnly());
        EXPECT_EQ(ctl<QLineEdit>(w, "tekst")->text(), QStringLiteral("Tekst 100"));
        press(w, "ok");
    });
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::ViewRecord), ThreadContext::RequestCompleted);
}

TEST_P(Windows, OkChecksEveryFieldBeforeItSaves)
{
    g_form.refuseBlankText = true;
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        ctl<QLineEdit>(w, "kode")->setText(QStringLiteral("800"));   // typed, never left
        press(w, "ok");
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_FALSE(w.closing());
        EXPECT_EQ(w.selectedControl(), ctl<QLineEdit>(w, "tekst"));
        ctl<QLineEdit>(w, "tekst")->setText(QStringLiteral("Åtte"));
        press(w, "ok");
    });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("800")), QStringLiteral("Åtte"));
}

// OK checks every field once more, but the window's own handlers see only
// the presses the user made: nothing is posted again.
TEST_P(Windows, OkChecksTheFieldsWithoutReenteringTheirHandlers)
{
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("810"));
        type(w, "tekst", QStringLiteral("Åtti"));
        press(w, "ok");
    });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("810")), QStringLiteral("Åtti"));
    EXPECT_EQ(g_accepted, (std::map<QString, int>{{QStringLiteral("kode"), 1}, {QStringLiteral("tekst"), 1},
                                                  {QStringLiteral("ok"), 1}}));
    EXPECT_EQ(g_checked[QStringLiteral("tekst")], 2) << "once when left, once on OK";
}

TEST_P(Windows, HistoryKeyBringsBackTheLastSavedValue)
{
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        type(w, "kode", QStringLiteral("901"));
        type(w, "tekst", QStringLiteral("Husket"));
        press(w, "ok");
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        QLineEdit *tekst = ctl<QLineEdit>(w, "tekst");
        EXPECT_EQ(tekst->text(), QString());
        w.post(WindowEvent::History, tekst);   // Ctrl+H in the field
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "tekst")->text(), QStringLiteral("Husket"));
        EXPECT_EQ(ctl<QLineEdit>(w, "kode")->text(), QString()) << "only the field asked for";
        type(w, "kode", QStringLiteral("902"));
        press(w, "ok");
    });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(kappostText(QStringLiteral("902")), QStringLiteral("Husket"));
}

TEST_P(Windows, ACancelledInsertGivesBackItsReservedNumber)
{
    auto postings = [&] { return count(TableId::Kassebok); };
    qint64 reservedDuringForm = -1;
    qint64 numberSeen = -1;
    Script run;
    run.in(QStringLiteral("FormKasseBok"), [&](WindowController &) {
        reservedDuringForm = postings();
        numberSeen = rec(TableId::Kassebok).num(K_B::BILAGSNR);
    });   // then the close box: a cancel
    rec(TableId::Kassebok).clear();
    rec(TableId::Kassebok).setText(K_B::AAR, QStringLiteral("2024"));
    rec(TableId::Kassebok).setNum(K_B::PERIODE, 3);
    ThreadContext::current().request = ThreadContext::InsertRecord;
    {
        PostingForm form;
        EXPECT_EQ(form.RunWindow(), ThreadContext::RequestCancelled);
    }
    EXPECT_EQ(reservedDuringForm, 1) << "the number was reserved while the form was open";
    EXPECT_EQ(numberSeen, 1);
    EXPECT_EQ(postings(), 0) << "and given back when the insert was cancelled";

    // the next insert gets the same number and keeps it
    Script run2;
    run2.in(QStringLiteral("FormKasseBok"), [&](WindowController &w) {
        numberSeen = rec(TableId::Kassebok).num(K_B::BILAGSNR);
        type(w, "tekst", QStringLiteral("Kaffe"));
        press(w, "ok");
    });
    rec(TableId::Kassebok).clear();
    rec(TableId::Kassebok).setText(K_B::AAR, QStringLiteral("2024"));
    ThreadContext::current().request = ThreadContext::InsertRecord;
    {
        PostingForm form;
        EXPECT_EQ(form.RunWindow(), ThreadContext::RequestCompleted);
    }
    EXPECT_EQ(numberSeen, 1);
    EXPECT_EQ(postings(), 1);
}

// A reservation that cannot be given back (the server cannot be reached,
// here a delete that fails) does not hold the form open for good: "No" to
// "Record Delete Error" closes it, the reserved row stays.
TEST_P(Windows, AReservationThatCannotBeGivenBackLetsTheFormClose)
{
    bool stayed = false;
    Script run;
    run.in(QStringLiteral("FormKasseBok"), [&](WindowController &w) {
        QString error;
        ASSERT_TRUE(db().failWrites(TableNames::sqlName(TableId::Kassebok), QStringLiteral("DELETE"), QStringLiteral("1 = 1"), &error))
            << error.toStdString();
        press(w, "avbryt");   // a cancel gives the number back
    });
    run.in(QStringLiteral("FormKasseBok"), [&](WindowController &w) {
        stayed = true;   // only reached when the form stayed open
        press(w, "avbryt");
    });
    const QString again = QStringLiteral("An error was experienced deleting this record. Do you want to try to delete it again?");
    script().expectMessage(again, QStringLiteral("No"), QStringLiteral("Record Delete Error"));
    rec(TableId::Kassebok).clear();
    rec(TableId::Kassebok).setText(K_B::AAR, QStringLiteral("2024"));
    rec(TableId::Kassebok).setNum(K_B::PERIODE, 3);
    ThreadContext::current().request = ThreadContext::InsertRecord;
    {
        PostingForm form;
        EXPECT_EQ(form.RunWindow(), ThreadContext::RequestCancelled);
    }
    EXPECT_FALSE(stayed);
    EXPECT_EQ(count(TableId::Kassebok), 1) << "the reserved row stays";
    EXPECT_EQ(script().pending(), 0);
    EXPECT_EQ(script().messageTexts(), QStringList{again}) << "one question, the form closed after it";
}

TEST_P(Windows, InsertActionNoneLeavesTheRecordUnprimed)
{
    g_form.insertAction = InsertAction::None;
    qint64 rowsDuringForm = -1;
    QString textSeen;
    Script run;
    run.in(QStringLiteral("FormKasseBok"), [&](WindowController &w) {
        rowsDuringForm = count(TableId::Kassebok);
        textSeen = ctl<QLineEdit>(w, "tekst")->text();
        press(w, "ok");
    });
    rec(TableId::Kassebok).clear();
    rec(TableId::Kassebok).setText(K_B::AAR, QStringLiteral("2024"));
    rec(TableId::Kassebok).setText(K_B::TEKST, QStringLiteral("fra kalleren"));
    ThreadContext::current().request = ThreadContext::InsertRecord;
    {
        PostingForm form;
        EXPECT_EQ(form.RunWindow(), ThreadContext::RequestCompleted);
    }
    EXPECT_EQ(rowsDuringForm, 0) << "no number reserved before the form opened";
    EXPECT_EQ(textSeen, QStringLiteral("fra kalleren")) << "the record as the caller left it";
    EXPECT_EQ(count(TableId::Kassebok), 1);
    EXPECT_EQ(rec(TableId::Kassebok).num(K_B::BILAGSNR), 1) << "numbered when saved";
}

TEST_P(Windows, AWindowThatAsksItsOwnLevelGivesTheCallersBack)
{
    glo().IDENT = QStringLiteral("SYSTEM");   // level 4 for every name
    ThreadContext::current().rights = 2;
    quint8 inside = 0;
    struct OwnLevelList : KappostList {
        OwnLevelList() { setRightsName(QStringLiteral("Kappost")); }
    };
    Script run;
    run.in(QStringLiteral("BrowKappost"), [&](WindowController &w) { inside = static_cast<ProgramWindow &>(w).rights(); });
    {
        OwnLevelList list;
        list.RunWindow();
    }
    EXPECT_EQ(inside, 4);
    EXPECT_EQ(ThreadContext::current().rights, 2);
}

// --- rights and the pending-action line --------------------------------------------------------------

TEST_P(Windows, PendingActionTextsOfEveryForm)
{
    using T = ProgramWindow::ActionTexts;
    struct Case {
        T texts;
        int request;
        const char *text;
    };
    const Case cases[] = {
        {T::Standard, ThreadContext::ViewRecord, "Se på posten"},
        {T::Standard, ThreadContext::InsertRecord, "Ny post vil bli lagret"},
        {T::Standard, ThreadContext::ChangeRecord, "Posten vil bli endret"},
        {T::Standard, ThreadContext::DeleteRecord, "Tast Ok for å slette"},
        {T::UserForm, ThreadContext::ViewRecord, "View Record"},
        {T::UserForm, ThreadContext::DeleteRecord, "Posten vil bli slettet"},
        {T::UserForm, ThreadContext::InsertRecord, "Ny post vil bli lagret"},
        {T::ReportEntry, ThreadContext::ViewRecord, "View Record"},
        {T::ReportEntry, ThreadContext::DeleteRecord, "Posten vil bli slettet"},
        {T::StandardPosting, ThreadContext::ViewRecord, "View Record"},
        {T::StandardPosting, ThreadContext::DeleteRecord, "TastOk for å slette"},
        {T::StandardPosting, ThreadContext::ChangeRecord, "Posten vil bli endret"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgramWindow::actionText(c.texts, c.request), QString::fromUtf8(c.text))
            << int(c.texts) << "/" << c.request;
}

TEST_P(Windows, RightsBelowTwoReadOnlyBelowThreeNoDelete)
{
    ThreadContext::current().rights = 1;
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Kun lesetilgang!"));
        EXPECT_TRUE(ctl<QLineEdit>(w, "tekst")->isReadOnly());
        EXPECT_FALSE(ctl<QPushButton>(w, "ok")->isEnabled());
    });
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);

    // level 2: a delete form shows the refusal and cannot delete
    ThreadContext::current().rights = 2;
    g_form.deleteAction = DeleteAction::InForm;
    Script run2;
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Ikke slettetilgang!"));
        EXPECT_FALSE(ctl<QPushButton>(w, "ok")->isEnabled());
    });
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);

    // a delete before the form opens is refused with the same words
    g_form.deleteAction = DeleteAction::Warn;
    script().expectMessage(QStringLiteral("Ikke slettetilgang!"));
    position(QStringLiteral("100"));
    EXPECT_EQ(runForm(ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(kappostText(QStringLiteral("100")), QStringLiteral("Tekst 100"));
}

TEST_P(Windows, LockedPeriodDisablesEditing)
{
    Script run;
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        auto &form = static_cast<ProgramWindow &>(w);
        form.showPeriodLocked();
        EXPECT_EQ(form.actionMessage(), QStringLiteral("Perioden er låst!"));
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Perioden er låst!"));
        EXPECT_TRUE(ctl<QLineEdit>(w, "kode")->isReadOnly());
        EXPECT_FALSE(ctl<QPushButton>(w, "ok")->isEnabled());
    });
    position(QStringLiteral("100"));
    runForm(ThreadContext::ChangeRecord);
}

// --- window set-up and close-down ---------------------------------------------------------------------

TEST_P(Windows, MissingTableFailsTheWindowOnlyClosingWhatItOpened)
{
    ASSERT_TRUE(db().exec(QStringLiteral("DROP TABLE \"Formaal\"")));
    // the caller holds Kappost (and the tables tied to it) open already; the
    // window must give back its own counts and only those
    rm(TableId::Kappost).open();
    std::vector<int> before;
    for (int i = 0; i < TableCount; ++i)
        before.push_back(TableId(i) == TableId::Formats ? 0 : fm(TableId(i)).openCount());
    g_list.name = QStringLiteral("BrowInnstillinger");   // a window that keeps its placement
    g_list.extraTables = {TableId::Konto_Formaal};
    script().expectMessage(QStringLiteral("File Formaal could not be opened.  Error: File Not Found: Formaal.  "
                                        "Press OK to close this window"),
                         1, QStringLiteral("File Access Error"));
    Script run;
    EXPECT_EQ(runList(), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    for (int i = 0; i < TableCount; ++i) {
        if (TableId(i) != TableId::Formats) {
            EXPECT_EQ(fm(TableId(i)).openCount(), before[size_t(i)]) << tableLabel(TableId(i)).toStdString();
        }
    }
    EXPECT_EQ(fm(TableId::Kappost).openCount(), 1);
    EXPECT_FALSE(IniManager::global().read(QStringLiteral("BrowInnstillinger")).has_value()) << "no placement stored";
    EXPECT_TRUE(ErrorManager::global().procedureName().isEmpty());
    rm(TableId::Kappost).close();

    // the program goes on: the next window opens
    g_list = ListSetup();
    Script run2;
    run2.in(QStringLiteral("BrowKappost"), [](WindowController &w) { EXPECT_TRUE(listOf(w).hasRows()); });
    EXPECT_EQ(runList(), ThreadContext::RequestCancelled);
}

TEST_P(Windows, PlacementStoredAndRestoredForTheWindowsThatKeepOne)
{
    EXPECT_TRUE(ProgramWindow::keepsPlacementByDefault(QStringLiteral("Main")));
    EXPECT_TRUE(ProgramWindow::keepsPlacementByDefault(QStringLiteral("FormDatasett")));
    EXPECT_FALSE(ProgramWindow::keepsPlacementByDefault(QStringLiteral("BrowKappost")));
    g_list.name = QStringLiteral("BrowInnstillinger");
    {
        Script run;
        run.in(QStringLiteral("BrowInnstillinger"), [](WindowController &w) { w.window()->setGeometry(40, 50, 640, 420); });
        runList();
    }
    const auto stored = IniManager::global().read(QStringLiteral("BrowInnstillinger"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->width, 640);
    EXPECT_EQ(stored->height, 420);
    QRect seen;
    {
        Script run;
        run.in(QStringLiteral("BrowInnstillinger"), [&](WindowController &w) { seen = w.window()->geometry(); });
        runList();
    }
    EXPECT_EQ(seen.size(), QSize(640, 420));
    // a list that keeps none writes none
    g_list = ListSetup();
    Script run;
    runList();
    EXPECT_FALSE(IniManager::global().read(QStringLiteral("BrowKappost")).has_value());
}

// --- lists ------------------------------------------------------------------------------------------------

TEST_P(Windows, ListShowsRowsInKeyOrderAndSelectModeAnswers)
{
    // select: the row under the cursor lands in the buffer, response 1
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        EXPECT_EQ(codes(list), (QStringList{"100", "200", "300", "BANK 1", "bank 2", "KANT", "KASSE"}));
        EXPECT_FALSE(ctl<QPushButton>(w, "velg")->isHidden());
        EXPECT_TRUE(ctl<QPushButton>(w, "velg")->isEnabled());
        list.setCurrentIndex(list.browseModel().index(2, 0));
        press(w, "velg");
    });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runList(ThreadContext::SelectRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(rec(TableId::Kappost).text(KAP::KAPPOST), QStringLiteral("300"));
    EXPECT_EQ(rec(TableId::Kappost).text(KAP::TEKST), QStringLiteral("Tekst 300"));

    // closed without a choice: 2; a select list opens on the buffer's row
    Script run2;
    run2.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_EQ(currentCode(listOf(w)), QStringLiteral("300"));
        press(w, "lukk");
    });
    EXPECT_EQ(runList(ThreadContext::SelectRecord), ThreadContext::RequestCancelled);

    // outside select mode the select button is hidden and "Lukk" completes
    Script run3;
    run3.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_TRUE(ctl<QPushButton>(w, "velg")->isHidden());
        press(w, "lukk");
    });
    EXPECT_EQ(runList(), ThreadContext::RequestCompleted);
}

TEST_P(Windows, DoubleClickChoosesInSelectModeAndChangesOtherwise)
{
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        const QRect cell = list.visualRect(list.browseModel().index(1, 0));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(cell.center()), QPointF(list.viewport()->mapToGlobal(cell.center())),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &dbl);
    });
    rec(TableId::Kappost).clear();
    EXPECT_EQ(runList(ThreadContext::SelectRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(rec(TableId::Kappost).text(KAP::KAPPOST), QStringLiteral("200"));

    Script run2;
    run2.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        const QRect cell = list.visualRect(list.browseModel().index(1, 0));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(cell.center()), QPointF(list.viewport()->mapToGlobal(cell.center())),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &dbl);
    });
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(w.request(), ThreadContext::ChangeRecord);
        EXPECT_EQ(ctl<QLineEdit>(w, "kode")->text(), QStringLiteral("200"));
        press(w, "avbryt");
    });
    runList();
    EXPECT_EQ(run2.left(), 0);
}

TEST_P(Windows, KeysPressOnlyPresentEnabledButtons)
{
    const auto key = [](BrowseManager &list, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(&list, &press);
    };
    // Delete with the delete button disabled (rights below 3): nothing
    g_list.deleteEnabled = false;
    Script run;
    run.in(QStringLiteral("BrowKappost"), [&](WindowController &w) { key(listOf(w), Qt::Key_Delete); });
    runList();
    EXPECT_EQ(count(TableId::Kappost), 7);

    // enabled: Delete runs the form's delete (its "Confirm Delete")
    g_list.deleteEnabled = true;
    Script run2;
    run2.in(QStringLiteral("BrowKappost"), [&](WindowController &w) { key(listOf(w), Qt::Key_Delete); });
    run2.in(QStringLiteral("BrowKappost"), [&](WindowController &w) {
        EXPECT_EQ(currentCode(listOf(w)), QStringLiteral("200")) << "positioned after the deleted row";
        // Insert and Ctrl+Enter press their buttons
        key(listOf(w), Qt::Key_Return, Qt::ControlModifier);
    });
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(w.request(), ThreadContext::ChangeRecord);
        press(w, "avbryt");
    });
    run2.in(QStringLiteral("BrowKappost"), [&](WindowController &w) { key(listOf(w), Qt::Key_Insert); });
    run2.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(w.request(), ThreadContext::InsertRecord);
        press(w, "avbryt");
    });
    script().expectMessage(Confirm, QStringLiteral("Yes"));
    runList();
    EXPECT_EQ(run2.left(), 0);
    EXPECT_EQ(kappostText(QStringLiteral("100")), QStringLiteral("(none)"));
}

TEST_P(Windows, PopupMenuOffersTheListsButtonsAndFormats)
{
    g_list.printButton = false;
    g_list.deleteEnabled = false;
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        std::unique_ptr<QMenu> menu(listOf(w).buildPopupMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        // "&Print" only for a list with a print button; "&Delete" disabled like its button
        EXPECT_EQ(texts, (QStringList{"&Insert", "&Change", "&Delete", "&View", "List &Formats", "Format &Setup..."}));
        QAction *del = menu->findChild<QAction *>(QStringLiteral("popupDelete"));
        ASSERT_NE(del, nullptr);
        EXPECT_FALSE(del->isEnabled());
        QMenu *formats = menu->findChild<QMenu *>(QStringLiteral("popupListFormats"));
        ASSERT_NE(formats, nullptr);
        ASSERT_FALSE(formats->actions().isEmpty());
        EXPECT_EQ(formats->actions().front()->text(), QStringLiteral("&Default Format"));
        // a choice acts as a press of its button
        listOf(w).setCurrentIndex(listOf(w).browseModel().index(4, 0));
        menu->findChild<QAction *>(QStringLiteral("popupChange"))->trigger();
    });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(w.request(), ThreadContext::ChangeRecord);
        type(w, "kode", QStringLiteral("0BANK"));   // the key changes: the row moves
        press(w, "ok");
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        EXPECT_EQ(currentCode(list), QStringLiteral("0BANK")) << "refreshed and positioned on the row the form worked on";
        EXPECT_EQ(list.currentRow(), 0);
    });
    runList();
    EXPECT_EQ(run.left(), 0);
}

TEST_P(Windows, InsertFromTheListPositionsOnTheNewRow)
{
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) { press(w, "ny"); });
    run.in(QStringLiteral("UpdateKappost"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "kode")->text(), QString()) << "a cleared record";
        type(w, "kode", QStringLiteral("KAFFE"));
        type(w, "tekst", QStringLiteral("Kaffe"));
        press(w, "ok");
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_EQ(currentCode(listOf(w)), QStringLiteral("KAFFE"));
    });
    runList();
    EXPECT_EQ(run.left(), 0);
}

TEST_P(Windows, FilterActsOnlyOnSetAndIsKeptWhileTheProgramRuns)
{
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        ctl<QLineEdit>(w, "filter")->setText(QStringLiteral("bank "));
        w.post(WindowEvent::Accepted, ctl<QLineEdit>(w, "filter"));   // typing and leaving: nothing
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_EQ(listOf(w).browseModel().rows(), 7);
        press(w, "settFilter");
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_EQ(codes(listOf(w)), (QStringList{"BANK 1", "bank 2"}));
        EXPECT_EQ(g_kappostFilter, QStringLiteral("bank "));
    });
    runList();
    // opened again: filtered the same way; clearing shows every row
    Script run2;
    run2.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "filter")->text(), QStringLiteral("bank "));
        EXPECT_EQ(codes(listOf(w)), (QStringList{"BANK 1", "bank 2"}));
        press(w, "slettFilter");
    });
    run2.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_EQ(listOf(w).browseModel().rows(), 7);
        EXPECT_EQ(ctl<QLineEdit>(w, "filter")->text(), QString());
        EXPECT_EQ(g_kappostFilter, QString());
    });
    runList();
    EXPECT_EQ(run2.left(), 0);
}

TEST_P(Windows, StepLocatorMovesToTheFirstRowAtOrAfterTheCharacter)
{
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
        QCoreApplication::sendEvent(&list, &k);
        EXPECT_EQ(currentCode(list), QStringLiteral("KANT"));
        QKeyEvent b(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QCoreApplication::sendEvent(&list, &b);
        EXPECT_EQ(currentCode(list), QStringLiteral("KANT")) << "nothing at c: the next row after it";
        QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
        QCoreApplication::sendEvent(&list, &z);
        EXPECT_EQ(currentCode(list), QStringLiteral("KASSE")) << "past every row: the last";
    });
    runList();
}

TEST_P(Windows, EditInPlaceWritesTheRowItLeaves)
{
    g_list.editInPlace = true;
    g_list.deleteAsks = false;
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        std::unique_ptr<QMenu> menu(list.buildPopupMenu());
        EXPECT_EQ(menu->actions().size(), 2) << "only the format entries";
        press(w, "ny");
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        ASSERT_TRUE(list.editing());
        const int row = list.currentRow();
        EXPECT_TRUE(list.browseModel().row(row).isNew);
        list.browseModel().setData(list.browseModel().index(row, 0), QStringLiteral("ny1"));
        list.browseModel().setData(list.browseModel().index(row, 1), QStringLiteral("Ny rad"));
        EXPECT_TRUE(list.writeEditedRow());
        EXPECT_EQ(currentCode(list), QStringLiteral("ny1"));
        // change in place; a duplicate code is refused and the row stays in edit
        press(w, "endre");
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        ASSERT_TRUE(list.editing());
        const int row = list.currentRow();
        list.browseModel().setData(list.browseModel().index(row, 0), QStringLiteral("100"));
        EXPECT_FALSE(list.writeEditedRow());
        EXPECT_TRUE(list.editing());
        list.browseModel().setData(list.browseModel().index(row, 0), QStringLiteral("NY2"));
        EXPECT_TRUE(list.writeEditedRow());
        EXPECT_FALSE(list.editing());
        // delete at once, without a question
        press(w, "slett");
    });
    script().expectMessageContaining(QStringLiteral("duplicate entry"), 1, QStringLiteral("Duplicate Key Error"))
        .expectMessage(QStringLiteral("An error was experienced changing this record. Do you want to try to save again?"),
                       QStringLiteral("Cancel"));
    runList();
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(kappostText(QStringLiteral("ny1")), QStringLiteral("(none)"));
    EXPECT_EQ(kappostText(QStringLiteral("NY2")), QStringLiteral("(none)")) << "deleted in place";
    EXPECT_EQ(count(TableId::Kappost), 7);
}

TEST_P(Windows, ListFormatsChosenStoredAndSetUp)
{
    Script run;
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        std::unique_ptr<QMenu> menu(list.buildPopupMenu());
        menu->findChild<QAction *>(QStringLiteral("popupFormatSetup"))->trigger();
    });
    run.in(QStringLiteral("ListFormatSetup"), [](WindowController &w) {
        QListWidget *columns = ctl<QListWidget>(w, "columnList");
        EXPECT_EQ(columns->count(), 2);
        for (int i = 0; i < columns->count(); ++i)
            columns->item(i)->setCheckState(Qt::Unchecked);
        ctl<QLineEdit>(w, "formatName")->setText(QStringLiteral("Bare tekst"));
        press(w, "insertButton");   // no column: refused
    });
    run.in(QStringLiteral("ListFormatSetup"), [](WindowController &w) {
        ctl<QListWidget>(w, "columnList")->item(1)->setCheckState(Qt::Checked);
        press(w, "insertButton");
    });
    run.in(QStringLiteral("ListFormatSetup"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ListFormatSetup &>(w).formats().size(), 1);
        EXPECT_EQ(ctl<QListWidget>(w, "formatList")->currentItem()->text(), QStringLiteral("Bare tekst"));
        press(w, "applyButton");
    });
    run.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        EXPECT_TRUE(list.horizontalHeader()->isSectionHidden(0));
        EXPECT_FALSE(list.horizontalHeader()->isSectionHidden(1));
        EXPECT_EQ(list.currentFormatNumber(), 1);
        std::unique_ptr<QMenu> menu(list.buildPopupMenu());
        QMenu *formats = menu->findChild<QMenu *>(QStringLiteral("popupListFormats"));
        QStringList names;
        for (QAction *a : formats->actions())
            names << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
        EXPECT_EQ(names, (QStringList{"&Default Format", "Bare tekst*"}));
    });
    script().expectMessage(ListFormatSetup::noColumnText(), 1, ListFormatStore::caption());
    runList();
    EXPECT_EQ(run.left(), 0);

    // opened again: the stored layout; the default format brings every column back
    Script run2;
    run2.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        BrowseManager &list = listOf(w);
        EXPECT_TRUE(list.horizontalHeader()->isSectionHidden(0));
        std::unique_ptr<QMenu> menu(list.buildPopupMenu());
        menu->findChild<QAction *>(QStringLiteral("formatDefault"))->trigger();
        EXPECT_FALSE(list.horizontalHeader()->isSectionHidden(0));
        EXPECT_EQ(list.currentFormatNumber(), 0);
    });
    runList();
    Script run3;
    run3.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_FALSE(listOf(w).horizontalHeader()->isSectionHidden(0));
    });
    runList();
    EXPECT_EQ(run3.left(), 0);
}

PV_ON_BOTH_DATABASES(Windows);

} // namespace
