// The master-data lists, the standard-posting list and form, and the entry
// form's lookups through them, over a real region database and driven
// without an event loop.
#include "masterwindowsfixture.h"

namespace {
using namespace MasterWindowsTest;

// --- the five lists ---------------------------------------------------------------------------

TEST_P(MasterWindows, EachListIsSetUpFromItsRowOfTheTable)
{
    struct Expect {
        MasterList list;
        const char *title;
        const char *header;
        const char *lesInn;
        QStringList codes;
    };
    const Expect expected[] = {
        {MasterList::Hovedbokkonto, "Tabell hovedbokkonto", "Konto", "Les inn", {"1900", "1920", "6800"}},
        {MasterList::Koststed, "Tabell koststed [KASSE1]", "Koststed", "Lesinn", {"100", "200"}},
        {MasterList::Prosjekt, "Tabell prosjekt [KASSE1]", "Prosjekt", "Les inn", {"P1"}},
        {MasterList::Formaal, "Tabell formål", "Formål", "Les inn", {"01"}},
        {MasterList::Kappost, "Tabell Kappost", "Kappost", "Lesinn", {"K1"}},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(masterList(e.list).procedure.toStdString());
        for (const char *user : {"SYSTEM", "L1"}) {
            glo().IDENT = QString::fromLatin1(user);
            const bool system = glo().IDENT == QLatin1String("SYSTEM");
            WindowScript script;
            script.in(masterList(e.list).procedure, [&](WindowController &w) {
                EXPECT_EQ(w.window()->windowTitle(), QString::fromUtf8(e.title));
                EXPECT_EQ(listOf(w).model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(e.header));
                EXPECT_EQ(listOf(w).model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tekst"));
                EXPECT_EQ(shown(w), e.codes);
                EXPECT_TRUE(ctl(w, "velg")->isHidden()) << "only in a lookup";
                QPushButton *lesInn = ctl<QPushButton>(w, "lesInn");
                EXPECT_EQ(lesInn->text(), QString::fromUtf8(e.lesInn));
                EXPECT_EQ(!lesInn->isHidden(), system || e.list == MasterList::Formaal) << user;
                for (const char *b : {"ny", "endre", "slette"})
                    EXPECT_EQ(ctl(w, b)->isEnabled(), system) << b << " for " << user;
                press(w, "lukk");
            });
            EXPECT_EQ(run(e.list), ThreadContext::RequestCompleted);
            EXPECT_EQ(script.left(), 0);
        }
    }
}

TEST_P(MasterWindows, RowsAreEditedInPlaceAndDeletedWithoutAQuestion)
{
    addTemplate("Husleie", "6800", "200");
    dialogs().expectMessageContaining(QStringLiteral("K_h:Konto_Hovedbokkonto_Key"), 1,
                                      QStringLiteral("Duplicate Key Error"));
    WindowScript script;
    script.in(QStringLiteral("BrowHovedbokkonto"), [](WindowController &w) {
        std::unique_ptr<QMenu> menu(listOf(w).buildPopupMenu());
        EXPECT_EQ(menu->actions().size(), 2) << "only the column-layout entries";
        // The step locator ignores case and stops at the first code at or after.
        QKeyEvent six(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, QStringLiteral("6"));
        QCoreApplication::sendEvent(&listOf(w), &six);
        EXPECT_EQ(listOf(w).currentRow(), 2);
        press(w, "ny");
    });
    script.then([](WindowController &w) {
        BrowseManager &l = listOf(w);
        ASSERT_TRUE(l.editing());
        const int row = l.currentRow();
        l.browseModel().setData(l.browseModel().index(row, 0), QStringLiteral("1920"));
        l.browseModel().setData(l.browseModel().index(row, 1), QStringLiteral("Bank igjen"));
        EXPECT_FALSE(l.writeEditedRow()) << "the code exists";
        l.browseModel().setData(l.browseModel().index(row, 0), QStringLiteral("3000"));
        l.browseModel().setData(l.browseModel().index(row, 1), QStringLiteral("Salg"));
        EXPECT_TRUE(l.writeEditedRow());
        EXPECT_EQ(shown(w), (QStringList{"1900", "1920", "3000", "6800"}));
        // The highlighted row, the code a template uses, goes without a question.
        l.setCurrentIndex(l.model()->index(3, 0));
        press(w, "slette");
    });
    script.then([](WindowController &w) {
        EXPECT_EQ(shown(w), (QStringList{"1900", "1920", "3000"}));
        press(w, "lukk");
    });
    run(MasterList::Hovedbokkonto);
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(templates(), QStringList{"Husleie|6800|200|||"}) << "master data has no delete action";
}

// A row without a code is refused with a message and stays in editing,
// new or changed; nothing is stored. Before, a blank code was stored (the
// import already skipped blank codes).
TEST_P(MasterWindows, ARowWithABlankCodeIsRefused)
{
    dialogs().expectMessage(QStringLiteral("Koststed må fylles ut!"), 1, QStringLiteral("Advarsel"));
    dialogs().expectMessage(QStringLiteral("Koststed må fylles ut!"), 1, QStringLiteral("Advarsel"));
    WindowScript script;
    script.in(QStringLiteral("BrowKoststed"), [](WindowController &w) { press(w, "ny"); });
    script.then([](WindowController &w) {
        BrowseManager &l = listOf(w);
        ASSERT_TRUE(l.editing());
        const int row = l.currentRow();
        l.browseModel().setData(l.browseModel().index(row, 0), QStringLiteral("   "));
        l.browseModel().setData(l.browseModel().index(row, 1), QStringLiteral("Uten kode"));
        EXPECT_FALSE(l.writeEditedRow());
        EXPECT_TRUE(l.editing());
        l.browseModel().setData(l.browseModel().index(row, 0), QStringLiteral("300"));
        EXPECT_TRUE(l.writeEditedRow());
        EXPECT_EQ(shown(w), (QStringList{"100", "200", "300"}));
        press(w, "endre");
    });
    script.then([](WindowController &w) {
        BrowseManager &l = listOf(w);
        ASSERT_TRUE(l.editing());
        const int row = l.currentRow();
        l.browseModel().setData(l.browseModel().index(row, 0), QString());
        EXPECT_FALSE(l.writeEditedRow());
        l.cancelEdit();
        press(w, "lukk");
    });
    run(MasterList::Koststed);
    EXPECT_EQ(script.left(), 0);
    auto t = TestSupport::direct(TableId::Konto_Koststed);
    EXPECT_EQ(t->count(), 3);
    t->rec().clear();
    t->rec().setText(K_K::KOSTSTED, QStringLiteral("300"));
    t->get(K_K::KONTO_KOSTSTED_KEY);
    EXPECT_EQ(err(), 0);
    EXPECT_EQ(t->rec().text(K_K::TEKST), QStringLiteral("Uten kode"));
}

TEST_P(MasterWindows, TheFrameStartsTheListsOnContextsOfTheirOwn)
{
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    for (const Procedure p : {Procedure::BrowKoststed, Procedure::BrowStandardposteringer}) {
        SCOPED_TRACE(Procedures::name(p).toStdString());
        QPointer<WindowController> w = Procedures::start(p);
        ASSERT_NE(w.data(), nullptr);
        EXPECT_NE(w->context(), &ThreadContext::current());
        EXPECT_TRUE(w->window()->isVisible());
        EXPECT_TRUE(ctl(*w, "velg")->isHidden()) << "maintenance, not a lookup";
        const QString title = w->window()->windowTitle();
        EXPECT_TRUE(title.endsWith(QStringLiteral(" [KASSE1]"))) << title.toStdString();
        // Another datasett chosen in the frame leaves an open list as it is.
        Record other = WindowDatasett::current();
        other.setText(DAT::DATASETT, QStringLiteral("KASSE2"));
        const Record before = WindowDatasett::current();
        WindowDatasett::setCurrent(other);
        w->requestReset();
        w->post(WindowEvent::GainFocus);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->window()->windowTitle(), title);
        WindowDatasett::setCurrent(before);
        if (p == Procedure::BrowKoststed) {
            EXPECT_EQ(shown(*w), (QStringList{"100", "200"}));
        }
        w->post(WindowEvent::Accepted, ctl<QPushButton>(*w, "lukk"));
        for (int i = 0; i < 20 && w; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(w.isNull()) << "closed, its context ended";
    }
    ProgramStart::setDictionaryHooks({}, {});
}

TEST_P(MasterWindows, AFilterActsOnlyWhenSetAndOutlivesTheWindow)
{
    WindowScript script;
    script.in(QStringLiteral("BrowHovedbokkonto"), [](WindowController &w) {
        ctl<QLineEdit>(w, "filter")->setText(QStringLiteral("bank "));
        EXPECT_EQ(shown(w).size(), 3) << "typing alone does nothing";
        press(w, "settFilter");
    });
    script.then([](WindowController &w) {
        EXPECT_EQ(shown(w), QStringList{"1920"});
        press(w, "ny");
    });
    script.then([](WindowController &w) {
        // A row being edited is stored before the list is read again.
        BrowseManager &l = listOf(w);
        ASSERT_TRUE(l.editing());
        l.browseModel().setData(l.browseModel().index(l.currentRow(), 0), QStringLiteral("1950"));
        l.browseModel().setData(l.browseModel().index(l.currentRow(), 1), QStringLiteral("Bank, skatt"));
        ctl<QLineEdit>(w, "filter")->setText(QStringLiteral("19"));
        press(w, "settFilter");
    });
    script.then([](WindowController &w) {
        EXPECT_FALSE(listOf(w).editing());
        EXPECT_EQ(shown(w), (QStringList{"1900", "1920", "1950"})) << "the code is searched too";
        press(w, "lukk");
    });
    run(MasterList::Hovedbokkonto);
    EXPECT_EQ(glo().FILTER_HOVEDBOKKONTO, QStringLiteral("19"));

    WindowScript again;
    again.in(QStringLiteral("BrowHovedbokkonto"), [](WindowController &w) {
        EXPECT_EQ(shown(w), (QStringList{"1900", "1920", "1950"}));
        press(w, "slettFilter");
    });
    again.then([](WindowController &w) {
        EXPECT_EQ(shown(w).size(), 4);
        press(w, "lukk");
    });
    glo().FILTER_KOSTSTED = QStringLiteral("DRIFT");
    run(MasterList::Hovedbokkonto);
    EXPECT_EQ(glo().FILTER_HOVEDBOKKONTO, QString());
    EXPECT_EQ(glo().FILTER_KOSTSTED, QStringLiteral("DRIFT")) << "only its own filter";
}

TEST_P(MasterWindows, ALookupChoosesIntoTheCallersBufferAndKeepsTheCallersLevel)
{
    ThreadContext::current().rights = 2;
    WindowScript script;
    script.in(QStringLiteral("BrowKoststed"), [](WindowController &w) {
        EXPECT_FALSE(ctl(w, "velg")->isHidden());
        EXPECT_TRUE(ctl(w, "velg")->isEnabled());
        listOf(w).setCurrentIndex(listOf(w).model()->index(1, 0));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&listOf(w), &enter);   // Return chooses
    });
    EXPECT_EQ(run(MasterList::Koststed, ThreadContext::SelectRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(rec(TableId::Konto_Koststed).text(K_K::KOSTSTED), QStringLiteral("200"));
    EXPECT_EQ(ThreadContext::current().rights, 2);

    WindowScript closed;
    closed.in(QStringLiteral("BrowKoststed"), [](WindowController &w) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&listOf(w), &esc);   // Esc is "Lukk"
    });
    closed.then([](WindowController &w) { ADD_FAILURE() << "Esc did not close " << w.procedureName().toStdString(); });
    EXPECT_EQ(run(MasterList::Koststed, ThreadContext::SelectRecord), ThreadContext::RequestCancelled);

    // An empty list leaves "&Velg" disabled.
    auto t = direct(TableId::Kappost);
    t->rec().setText(KAP::KAPPOST, QStringLiteral("K1"));
    t->get(KAP::KAPPOST_KEY);
    t->remove();
    WindowScript empty;
    empty.in(QStringLiteral("BrowKappost"), [](WindowController &w) {
        EXPECT_FALSE(ctl(w, "velg")->isEnabled());
        press(w, "lukk");
    });
    EXPECT_EQ(run(MasterList::Kappost, ThreadContext::SelectRecord), ThreadContext::RequestCancelled);
}

TEST_P(MasterWindows, LesInnProposesTheDefaultFileAndShowsTheCount)
{
    const QString file = writeFile(QStringLiteral("konti.txt"), "1920;Bank\r\n3000;Salg\r\n3001;\"Salg; annet\"\r\n");
    dialogs()
        .expectOpenFile(file, QStringLiteral("Velg importfile"))
        .expectMessage(SdvImport::summaryText(2, 1))
        .expectOpenFile(QString());
    WindowScript script;
    script.in(QStringLiteral("BrowHovedbokkonto"), [](WindowController &w) { press(w, "ny"); });
    script.then([](WindowController &w) {
        // A row being edited is stored before the import reads the list again.
        BrowseManager &l = listOf(w);
        ASSERT_TRUE(l.editing());
        l.browseModel().setData(l.browseModel().index(l.currentRow(), 0), QStringLiteral("4000"));
        l.browseModel().setData(l.browseModel().index(l.currentRow(), 1), QStringLiteral("Varekjøp"));
        press(w, "lesInn");
    });
    script.then([](WindowController &w) {
        EXPECT_FALSE(listOf(w).editing());
        EXPECT_EQ(static_cast<MasterListWindow &>(w).message(), QStringLiteral("Lagrer post    2"));
        EXPECT_EQ(shown(w), (QStringList{"1900", "1920", "3000", "3001", "4000", "6800"}));
        press(w, "lesInn");   // cancelled: nothing happens
    });
    script.then([](WindowController &w) {
        EXPECT_EQ(static_cast<MasterListWindow &>(w).message(), QStringLiteral("Lagrer post    2"));
        press(w, "lukk");
    });
    run(MasterList::Hovedbokkonto);
    ASSERT_GE(dialogs().shown().size(), 1u);
    EXPECT_EQ(dialogs().shown()[0].text, QStringLiteral("/felles/arkiv/Hovedbokkonto.sdv"));
    EXPECT_EQ(dialogs().shown()[0].buttons, QStringLiteral("Sdv filer|*.sdv|Txt filer|*.txt|Alle filer|*.*"));
}

TEST_P(MasterWindows, ADroppedSdvFileIsImportedAfterTheQuestionOthersAreIgnored)
{
    const QString sdv = writeFile(QStringLiteral("Koststed.SDV"), "300;Nytt\n");
    const QString txt = writeFile(QStringLiteral("Koststed.txt"), "400;Annet\n");
    const QString empty = writeFile(QStringLiteral("Tom.sdv"), "");
    dialogs()
        .expectMessage(QStringLiteral("Skal konti i fila: ") + sdv + QStringLiteral("|leses inn?"), QStringLiteral("Nei"),
                       QStringLiteral("Les inn"))
        .expectMessage(QStringLiteral("Skal konti i fila: ") + sdv + QStringLiteral("|leses inn?"), QStringLiteral("Ja"),
                       QStringLiteral("Les inn"))
        .expectMessage(SdvImport::summaryText(1, 0))
        // An empty file says so too, and the count shown is this import's
        // (before, nothing was said and "Lagrer post    1" stayed).
        .expectMessage(QStringLiteral("Skal konti i fila: ") + empty + QStringLiteral("|leses inn?"), QStringLiteral("Ja"),
                       QStringLiteral("Les inn"))
        .expectMessage(QStringLiteral("Innlesingen er ferdig.|Lagret: 0|Hoppet over: 0 (koden finnes fra før eller mangler)"));
    glo().IDENT = QStringLiteral("L1");   // a drop is taken at every level
    WindowScript script;
    const auto drop = [](WindowController &w, const QString &file) {
        WindowEvent ev(WindowEvent::Drop, &listOf(w));
        ev.text = file;
        w.post(ev);
    };
    script.in(QStringLiteral("BrowKoststed"), [&](WindowController &w) { drop(w, txt); });
    script.then([&](WindowController &w) { drop(w, sdv); });
    script.then([&](WindowController &w) {
        EXPECT_EQ(shown(w), (QStringList{"100", "200"})) << "answered Nei";
        drop(w, sdv);
    });
    script.then([&](WindowController &w) {
        EXPECT_EQ(shown(w), (QStringList{"100", "200", "300"}));
        EXPECT_EQ(static_cast<MasterListWindow &>(w).message(), QStringLiteral("Lagrer post    1"));
        drop(w, empty);
    });
    script.then([](WindowController &w) {
        EXPECT_EQ(static_cast<MasterListWindow &>(w).message(), QStringLiteral("Lagrer post    0"));
        press(w, "lukk");
    });
    run(MasterList::Koststed);
    EXPECT_EQ(dialogs().shown().size(), 5u) << "the .txt drop asked nothing";
}

// --- standard postings ----------------------------------------------------------------------

TEST_P(MasterWindows, ANewTemplateIsCheckedAgainstTheMasterDataAndTheCashAccount)
{
    dialogs()
        .expectMessage(QStringLiteral("Kassekonto er ikke gyldig her!"))
        .expectMessage(QStringLiteral("Kassekonto er ikke gyldig her!"))
        .expectMessage(QStringLiteral("Kontonummer finnes ikke!"), 1, QStringLiteral("Advarsel!"));
    WindowScript script;
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Ny post vil bli lagret"));
        type(w, "beskrivelse", QStringLiteral("Rekvisita"));
        type(w, "hovedbokkonto", QStringLiteral("1900"));   // the cash ledger account: refused at once
        EXPECT_EQ(w.selectedControl(), ctl(w, "hovedbokkonto"));
        type(w, "hovedbokkonto", QStringLiteral("6800"));
        EXPECT_EQ(ctl<QLabel>(w, "hovedbokkontoTekst")->text(), QStringLiteral("Kontorrekvisita"));
        type(w, "koststed", QStringLiteral("100"));   // the cash cost centre, with another ledger account
        type(w, "koststed", QStringLiteral("200"));
        // A code that does not exist opens its list as a lookup.
        type(w, "prosjekt", QStringLiteral("P9"));
    });
    script.in(QStringLiteral("BrowProsjekt"), [](WindowController &w) { press(w, "lukk"); });
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl(w, "prosjekt")) << "cancelled: back to the entry";
        type(w, "prosjekt", QStringLiteral("P8"));
    });
    script.in(QStringLiteral("BrowProsjekt"), [](WindowController &w) { press(w, "velg"); });
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "prosjekt")->text(), QStringLiteral("P1"));
        ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Kontorrekvisita til drift"));
        // A code typed but never accepted is caught by OK.
        ctl<QLineEdit>(w, "hovedbokkonto")->setText(QStringLiteral("4000"));
        press(w, "ok");
    });
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl(w, "hovedbokkonto"));
        ctl<QLineEdit>(w, "hovedbokkonto")->setText(QStringLiteral("6800"));
        press(w, "ok");
    });
    rec(TableId::Standardposteringer).clear();
    ThreadContext::current().request = ThreadContext::InsertRecord;
    EXPECT_EQ(FormStandardpostering(), ThreadContext::RequestCompleted);
    EXPECT_EQ(templates(), QStringList{"Rekvisita|6800|200|P1||Kontorrekvisita til drift"});
}

TEST_P(MasterWindows, BlankPartsPassACodeSinceDeletedMustBeCorrected)
{
    // The datasett's cash project and purpose are blank: a blank part is
    // neither the cash account nor a missing code.
    WindowScript blank;
    blank.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        type(w, "beskrivelse", QStringLiteral("Uten konto"));
        press(w, "ok");
    });
    rec(TableId::Standardposteringer).clear();
    ThreadContext::current().request = ThreadContext::InsertRecord;
    EXPECT_EQ(FormStandardpostering(), ThreadContext::RequestCompleted);

    addTemplate("Gammel", "6800", "999");
    dialogs().expectMessage(QStringLiteral("Koststed finnes ikke!"), 1, QStringLiteral("Advarsel!"));
    WindowScript change;
    change.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "koststedTekst")->text(), QString()) << "not found: no text";
        press(w, "ok");
    });
    change.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl(w, "koststed"));
        type(w, "koststed", QString());
        press(w, "ok");
    });
    fm(TableId::Standardposteringer).open(true);
    Record &s = rec(TableId::Standardposteringer);
    s.setText(S_P::BESKRIVELSE, QStringLiteral("Gammel"));
    ASSERT_EQ(fm(TableId::Standardposteringer).fetch(S_P::STANDARDPOSTERINGER_KEY), Level::Benign);
    ThreadContext::current().request = ThreadContext::ChangeRecord;
    EXPECT_EQ(FormStandardpostering(), ThreadContext::RequestCompleted);
    fm(TableId::Standardposteringer).close();
    EXPECT_EQ(templates(), (QStringList{"Gammel|6800||||", "Uten konto|||||"}));
}

TEST_P(MasterWindows, KopiCopiesTheHighlightedTemplateNameIncluded)
{
    addTemplate("Husleie", "6800", "200", "Leie");
    dialogs().expectMessageContaining(QStringLiteral("duplicate entry"), 1, QStringLiteral("Duplicate Key Error"));
    WindowScript script;
    script.in(QStringLiteral("BrowStandardposteringer"), [](WindowController &w) {
        EXPECT_EQ(w.window()->windowTitle(), QStringLiteral("Tabell standardposteringer [KASSE1]"));
        press(w, "kopi");
    });
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "beskrivelse")->text(), QStringLiteral("Husleie"));
        EXPECT_EQ(ctl<QLineEdit>(w, "koststed")->text(), QStringLiteral("200"));
        press(w, "ok");   // the same name: refused by the key
    });
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        type(w, "beskrivelse", QStringLiteral("Husleie 2"));
        press(w, "ok");
    });
    script.in(QStringLiteral("BrowStandardposteringer"), [](WindowController &w) {
        EXPECT_EQ(shown(w), (QStringList{"Husleie", "Husleie 2"}));
        press(w, "lukk");
    });
    ThreadContext::current().request = 0;
    EXPECT_EQ(BrowStandardposteringer(), ThreadContext::RequestCompleted);
    EXPECT_EQ(templates(), (QStringList{"Husleie|6800|200|||Leie", "Husleie 2|6800|200|||Leie"}));
}

TEST_P(MasterWindows, RightsOfTheFormAndADeleteWhoseCodeIsGone)
{
    addTemplate("Gammel", "6800", "999");   // a cost centre no longer in the master data
    // Level 1: read only.
    glo().IDENT = QStringLiteral("L1");
    WindowScript readOnly;
    readOnly.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Kun lesetilgang!"));
        EXPECT_FALSE(ctl(w, "ok")->isEnabled());
        EXPECT_TRUE(ctl<QLineEdit>(w, "koststed")->isReadOnly());
        EXPECT_FALSE(ctl(w, "koststedOppslag")->isEnabled());
        EXPECT_TRUE(ctl(w, "avbryt")->isEnabled());
        press(w, "avbryt");
    });
    Record &s = rec(TableId::Standardposteringer);
    s.setText(S_P::BESKRIVELSE, QStringLiteral("Gammel"));
    fm(TableId::Standardposteringer).open(true);
    ASSERT_EQ(fm(TableId::Standardposteringer).fetch(S_P::STANDARDPOSTERINGER_KEY), Level::Benign);
    ThreadContext::current().request = ThreadContext::ChangeRecord;
    EXPECT_EQ(FormStandardpostering(), ThreadContext::RequestCancelled);

    // Level 3: the delete goes through although the cost centre is gone.
    glo().IDENT = QStringLiteral("L3");
    WindowScript remove;
    remove.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("TastOk for å slette"));
        press(w, "ok");
    });
    ThreadContext::current().request = ThreadContext::DeleteRecord;
    EXPECT_EQ(FormStandardpostering(), ThreadContext::RequestCompleted);
    fm(TableId::Standardposteringer).close();
    EXPECT_EQ(templates(), QStringList());
}

// --- from the entry form ----------------------------------------------------------------------

TEST_P(MasterWindows, TheEntryFormsLookupsRunTheRealLists)
{
    addTemplate("Husleie", "6800", "200", "Leie");
    const QString saveRecord = QStringLiteral("Do you want to save the changes to this record?");
    dialogs().expectMessage(saveRecord, QStringLiteral("No"), QStringLiteral("Save Record"));
    WindowScript script;
    // A code that is not in the table opens its list, positioned at it.
    script.in(QStringLiteral("FormKasseBok"), [](WindowController &w) {
        ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Papir"));
        type(w, "hovedbokkonto", QStringLiteral("1999"));
    });
    script.in(QStringLiteral("BrowHovedbokkonto"), [](WindowController &w) {
        EXPECT_FALSE(ctl(w, "velg")->isHidden());
        EXPECT_EQ(listOf(w).browseModel().index(listOf(w).currentRow(), 0).data().toString(), QStringLiteral("6800"))
            << "the first code at or after the one typed";
        listOf(w).setCurrentIndex(listOf(w).model()->index(1, 0));
        press(w, "velg");
    });
    script.in(QStringLiteral("FormKasseBok"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "hovedbokkonto")->text(), QStringLiteral("1920"));
        EXPECT_EQ(ctl<QLabel>(w, "hovedbokkontoTekst")->text(), QStringLiteral("Bank"));
        press(w, "kappostOppslag");
    });
    script.in(QStringLiteral("BrowKappost"), [](WindowController &w) { press(w, "velg"); });
    script.in(QStringLiteral("FormKasseBok"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "kappost")->text(), QStringLiteral("K1"));
        press(w, "standardpostering");
    });
    script.in(QStringLiteral("BrowStandardposteringer"), [](WindowController &w) { press(w, "velg"); });
    script.in(QStringLiteral("FormKasseBok"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "hovedbokkonto")->text(), QStringLiteral("6800"));
        EXPECT_EQ(ctl<QLineEdit>(w, "koststed")->text(), QStringLiteral("200"));
        EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Papir")) << "the text stays";
        press(w, "nyStandardpostering");
    });
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "hovedbokkonto")->text(), QStringLiteral("6800"));
        EXPECT_EQ(ctl<QLabel>(w, "koststedTekst")->text(), QStringLiteral("Drift"));
        EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Papir"));
        type(w, "beskrivelse", QStringLiteral("Papir"));
        press(w, "ok");
    });
    script.in(QStringLiteral("FormKasseBok"), [](WindowController &w) { press(w, "avbryt"); });

    EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(templates(), (QStringList{"Husleie|6800|200|||Leie", "Papir|6800|200|||Papir"}));
}

// Pictures for a person to look at: runs only when PV_SCREENSHOT_DIR names
// a directory (under Xvfb with QT_QPA_PLATFORM=xcb, or offscreen), and
// writes hovedbokkonto.png, oppslag-kassebok.png, oppslag-liste.png,
// standardpostering.png and standardposteringer.png there.
TEST_P(MasterWindows, Screenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty() || GetParam() != "sqlite")
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set, or not the SQLite run";
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    const auto save = [&](WindowController &w, const char *name) {
        w.window()->show();
        settle();
        EXPECT_TRUE(w.window()->grab().save(out + QLatin1Char('/') + QString::fromLatin1(name)));
    };
    const QString file = writeFile(QStringLiteral("Hovedbokkonto.sdv"),
                                   "3000;Salgsinntekt\r\n6300;Leie lokaler\r\n7140;Reisekostnad\r\n");
    dialogs().expectOpenFile(file, QStringLiteral("Velg importfile"));
    WindowScript list;
    list.in(QStringLiteral("BrowHovedbokkonto"), [](WindowController &w) { press(w, "lesInn"); });
    list.then([&](WindowController &w) {
        listOf(w).setCurrentIndex(listOf(w).model()->index(2, 0));
        save(w, "hovedbokkonto.png");
        press(w, "lukk");
    });
    run(MasterList::Hovedbokkonto);

    const QString saveRecord = QStringLiteral("Do you want to save the changes to this record?");
    dialogs()
        .expectMessage(saveRecord, QStringLiteral("No"), QStringLiteral("Save Record"))
        .expectMessage(saveRecord, QStringLiteral("No"), QStringLiteral("Save Record"));
    QPointer<QWidget> entryForm;
    WindowScript entry;
    entry.in(QStringLiteral("FormKasseBok"), [&](WindowController &w) {
        entryForm = w.window();
        ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Papir og toner"));
        type(w, "hovedbokkonto", QStringLiteral("68"));
    });
    entry.in(QStringLiteral("BrowHovedbokkonto"), [&](WindowController &w) {
        if (entryForm) {
            entryForm->show();
            settle();
            EXPECT_TRUE(entryForm->grab().save(out + QStringLiteral("/oppslag-kassebok.png")));
        }
        save(w, "oppslag-liste.png");
        press(w, "velg");
    });
    entry.in(QStringLiteral("FormKasseBok"), [](WindowController &w) { press(w, "nyStandardpostering"); });
    entry.in(QStringLiteral("FormStandardpostering"), [&](WindowController &w) {
        type(w, "beskrivelse", QStringLiteral("Kontorrekvisita, drift"));
        type(w, "koststed", QStringLiteral("200"));
        type(w, "formaal", QStringLiteral("01"));
        save(w, "standardpostering.png");
        press(w, "avbryt");
    });
    entry.in(QStringLiteral("FormKasseBok"), [](WindowController &w) { press(w, "avbryt"); });
    newPosting();

    addTemplate("Husleie", "6300", "100", "Husleie kontor");
    addTemplate("Kontorrekvisita", "6800", "200", "Papir og toner");
    addTemplate("Reise", "7140", "200", "Reise");
    WindowScript templates;
    templates.in(QStringLiteral("BrowStandardposteringer"), [&](WindowController &w) {
        listOf(w).setCurrentIndex(listOf(w).model()->index(1, 0));
        save(w, "standardposteringer.png");
        press(w, "lukk");
    });
    ThreadContext::current().request = ThreadContext::SelectRecord;
    BrowStandardposteringer();
}

TEST_P(MasterWindows, HjelpAndF1OpenTheWindowsOwnPage)
{
    Help::setDirectory(QStringLiteral(PV_GUIDE_DIR));
    TestSupport::RecordingShell shell;
    ShellScope scope(shell);
    // F1 typed in the window, where the focus is.
    const auto f1 = [](WindowController &w) {
        QWidget *focus = w.window()->focusWidget();
        QTest::keyClick(focus ? focus : w.window(), Qt::Key_F1);
    };
    WindowScript script;
    script.in(QStringLiteral("BrowFormaal"), [](WindowController &w) { press(w, "hjelp"); });
    script.then([&](WindowController &w) { f1(w); });
    script.then([](WindowController &w) { press(w, "lukk"); });
    run(MasterList::Formaal);
    WindowScript form;
    form.in(QStringLiteral("FormStandardpostering"), [&](WindowController &w) { f1(w); });
    form.then([](WindowController &w) { press(w, "avbryt"); });
    rec(TableId::Standardposteringer).clear();
    ThreadContext::current().request = ThreadContext::InsertRecord;
    FormStandardpostering();
    WindowScript entry;
    entry.in(QStringLiteral("FormKasseBok"), [&](WindowController &w) { f1(w); });
    entry.then([](WindowController &w) { press(w, "avbryt"); });
    newPosting();
    Help::setDirectory(QString());
    const QString guide = QStringLiteral(PV_GUIDE_DIR "/");
    EXPECT_EQ(shell.opened, (QStringList{guide + "tabell-formal.html", guide + "tabell-formal.html",
                                         guide + "skjema-standardposteringer.html", guide + "skjema-kassebok.html"}));
}

TEST(MasterWindowsHelp, EveryWindowHasItsHelpPage)
{
    const QDir guide(QStringLiteral(PV_GUIDE_DIR));
    QStringList topics{QStringLiteral("Tabell standardposteringer"), QStringLiteral("Skjema Standardposteringer")};
    for (int i = 0; i < MasterListCount; ++i)
        topics << masterList(MasterList(i)).caption;
    for (const QString &topic : topics)
        EXPECT_TRUE(QFile::exists(guide.filePath(Help::pageName(topic)))) << topic.toStdString();
}

PV_ON_BOTH_DATABASES(MasterWindows);

} // namespace
