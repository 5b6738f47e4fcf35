// The cash-book entry form over a real region database, driven without an
// event loop: a test driver posts the events each window waits for, the
// scripted Dialogs answer the message boxes, and a recording Shell stands
// in for the desktop. The road from the list runs through BrowKassebok.
#include "entryformfixture.h"

namespace {

QString today() { return DayDate::toDate(DayDate::today()).toString(QStringLiteral("dd.MM.yy")); }

// --- the road from the list ---------------------------------------------------------------------

TEST_F(CashbookForms, NewPostingFromTheListIsSavedUnderItsReservedNumber)
{
    const QString bilag = writeFile("Bilag/Taxi.kvittering.pdf", "%PDF-1.4 taxi");
    Script run;
    run.list([](WindowController &w) { press(w, "ny"); })
        .form([](WindowController &w) {
            EXPECT_EQ(message(w), QStringLiteral("Ny post vil bli lagret"));
            EXPECT_EQ(text(w, "bilagsnr"), QStringLiteral("1")) << "the number the list reserved";
            EXPECT_EQ(text(w, "dato"), today());
            EXPECT_EQ(text(w, "kappost"), QStringLiteral("K1")) << "GLO:KAPPOST";
            EXPECT_EQ(text(w, "kasseHovedbokkonto"), QStringLiteral("1900"));
            EXPECT_EQ(ctl<QLabel>(w, "kasseHovedbokkontoTekst")->text(), QStringLiteral("Kasse"));
            EXPECT_FALSE(enabled(w, "ok")) << "an ordinary account waits for its voucher";
            EXPECT_FALSE(enabled(w, "lagre"));
            typeAccounts(w);
            type(w, "debet", QStringLiteral("150"));
            press(w, "velgDokument");
        })
        .form([](WindowController &w) {
            EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-1.pdf"));
            EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Taxi"));
            EXPECT_EQ(text(w, "kreditKasse"), QStringLiteral("150,00"));
            EXPECT_EQ(ctl<QLabel>(w, "hovedbokkontoTekst")->text(), QStringLiteral("Leie lokaler"));
            EXPECT_TRUE(enabled(w, "ok"));
            EXPECT_TRUE(enabled(w, "apneDokument"));
            press(w, "ok");
        })
        .list([](WindowController &w) {
            auto &list = static_cast<BrowKassebok &>(w);
            EXPECT_EQ(list.postingList()->browseModel().rows(), 1);
            EXPECT_EQ(list.postingTotals().debet, Money::fromOre(15000));
            EXPECT_EQ(list.postingList()->browseModel().row(0).rec.money(K_B::SALDO), Money::fromOre(85000));
            press(w, "lukk");
        });
    dialogs().expectOpenFile(bilag, QStringLiteral("Velg dokument"));
    EXPECT_EQ(runList(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);

    const ScriptedDialogs::Shown &chooser = dialogs().shown().front();
    EXPECT_EQ(chooser.text, path("dok")) << "the chooser starts in the document directory";
    EXPECT_EQ(chooser.buttons, QStringLiteral("Pdf-filer|*.pdf|Word-filer|*.doc|All Files|*.*"));

    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 1u);
    const Record &r = rows[0];
    EXPECT_EQ(r.num(K_B::BILAGSNR), 1);
    EXPECT_EQ(r.money(K_B::DEBET).ore(), 15000);
    EXPECT_EQ(r.money(K_B::KREDIT_KASSE).ore(), 15000);
    EXPECT_EQ(r.money(K_B::SALDO).ore(), 85000) << "1 000,00 in, 150,00 out";
    EXPECT_EQ(r.text(K_B::KASSE_HOVEDBOKKONTO), QStringLiteral("1900"));
    EXPECT_EQ(r.text(K_B::REG_IDENT), QStringLiteral("SYSTEM"));
    EXPECT_EQ(r.num(K_B::REG_DATO), DayDate::today());
    EXPECT_EQ(r.blob(K_B::VEDLEGG), QByteArray("%PDF-1.4 taxi"));
    EXPECT_EQ(glo().KAPPOST, QStringLiteral("K1"));
}

TEST_F(CashbookForms, CancelledNewPostingGivesItsNumberBack)
{
    Script run;
    run.list([](WindowController &w) { press(w, "ny"); })
        .form([](WindowController &w) {
            type(w, "klientnummer", QStringLiteral("123"));
            press(w, "avbryt");   // "Save Record": Cancel stays
        })
        .form([](WindowController &w) {
            EXPECT_FALSE(w.closing());
            EXPECT_EQ(w.selectedControl(), w.firstField());
            press(w, "avbryt");   // Yes: nothing to save without a voucher
        })
        .form([](WindowController &w) {
            EXPECT_FALSE(w.closing());
            EXPECT_EQ(w.selectedControl(), ctl(w, "velgDokument"));
            press(w, "avbryt");   // No: closes without saving
        })
        .list([](WindowController &w) {
            EXPECT_EQ(postingList(w).browseModel().rows(), 0);
            press(w, "ny");
        })
        .form([](WindowController &w) {
            EXPECT_EQ(text(w, "bilagsnr"), QStringLiteral("1")) << "the number came back";
            press(w, "avbryt");   // untouched: no question
        })
        .list([](WindowController &w) { press(w, "lukk"); });
    dialogs()
        .expectMessage(SaveRecordText, QStringLiteral("Cancel"), QStringLiteral("Save Record"))
        .expectMessage(SaveRecordText, QStringLiteral("Yes"), QStringLiteral("Save Record"))
        .expectMessage(QStringLiteral("Posten kan ikke lagres før et bilag er vedlagt!"), 1, Advarsel)
        .expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    runList();
    EXPECT_EQ(run.left(), 0);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 0) << "no reserving row left behind";
}

TEST_F(CashbookForms, CopyKeepsTheValuesAndTakesAFileDroppedOnTheForm)
{
    addPosting(3, 1, "6300", 15000, "forste bilag");
    const QString parkering = writeFile("Bilag/Parkering.pdf", "parkering");
    Script run;
    run.list([](WindowController &w) {
           highlight(w, 0);
           press(w, "kopi");
       })
        .form([&](WindowController &w) {
            EXPECT_EQ(text(w, "bilagsnr"), QStringLiteral("2"));
            EXPECT_EQ(text(w, "hovedbokkonto"), QStringLiteral("6300"));
            EXPECT_EQ(text(w, "debet"), QStringLiteral("150,00"));
            EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Bilag 1"));
            EXPECT_EQ(text(w, "filnavnDokument"), QString()) << "a copy gets no attachment";
            EXPECT_FALSE(enabled(w, "ok"));
            dropOn(w, w.window(), parkering);
        })
        .form([](WindowController &w) {
            EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-2.pdf"));
            EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Parkering"));
            EXPECT_TRUE(enabled(w, "ok"));
            press(w, "ok");
        })
        .list([](WindowController &w) {
            EXPECT_EQ(postingList(w).browseModel().rows(), 2);
            press(w, "lukk");
        });
    runList();
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].blob(K_B::VEDLEGG), QByteArray("forste bilag"));
    EXPECT_EQ(rows[1].blob(K_B::VEDLEGG), QByteArray("parkering"));
    EXPECT_EQ(rows[1].money(K_B::SALDO).ore(), 70000);
}

TEST_F(CashbookForms, FileDroppedOnTheListStartsAPostingWithIt)
{
    const QString hotell = writeFile("Bilag/Hotell Bergen.pdf", "hotell");
    Script run;
    run.list([&](WindowController &w) { dropOn(w, &postingList(w), hotell); })
        .form([](WindowController &w) {
            EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-1.pdf"));
            EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Hotell Bergen"));
            EXPECT_FALSE(cashbookState().draSlipp) << "the form took the drop";
            typeAccounts(w);
            type(w, "kredit", QStringLiteral("20"));
            press(w, "ok");
        })
        .list([](WindowController &w) { press(w, "lukk"); });
    runList();
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].blob(K_B::VEDLEGG), QByteArray("hotell"));
    EXPECT_EQ(rows[0].money(K_B::DEBET_KASSE).ore(), 2000);
    EXPECT_EQ(rows[0].money(K_B::SALDO).ore(), 102000);
}

TEST_F(CashbookForms, ChangeAndDeleteWithRenumbering)
{
    for (int nr : {1, 2, 3})
        addPosting(3, nr, "6300", 15000, QByteArray("bilag ") + QByteArray::number(nr));
    Script run;
    run.list([](WindowController &w) {
           highlight(w, 0);
           press(w, "endre");
       })
        .form([](WindowController &w) {
            EXPECT_EQ(message(w), QStringLiteral("Posten vil bli endret"));
            type(w, "debet", QStringLiteral("200"));
            press(w, "ok");
        })
        .list([](WindowController &w) {
            highlight(w, 1);
            press(w, "slette");
        })
        .form([](WindowController &w) {
            EXPECT_EQ(message(w), QStringLiteral("Tast Ok for å slette"));
            EXPECT_TRUE(ctl(w, "lagre")->isHidden());
            EXPECT_TRUE(ctl<QLineEdit>(w, "hovedbokkonto")->isReadOnly());
            EXPECT_TRUE(enabled(w, "ok"));
            press(w, "ok");   // deletes without a further question
        })
        .list([](WindowController &w) {
            EXPECT_EQ(postingList(w).browseModel().rows(), 2);
            press(w, "lukk");
        });
    runList();
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].money(K_B::DEBET).ore(), 20000);
    EXPECT_EQ(rows[0].money(K_B::KREDIT_KASSE).ore(), 20000);
    EXPECT_EQ(rows[0].money(K_B::SALDO).ore(), 80000);
    EXPECT_EQ(rows[1].text(K_B::TEKST), QStringLiteral("Bilag 3"));
    EXPECT_EQ(rows[1].num(K_B::BILAGSNR), 2) << "the later posting moved up";
    EXPECT_EQ(rows[1].text(K_B::FILNAVN_DOKUMENT), QStringLiteral("Vedlegg 2024-3-2.pdf"));
    EXPECT_EQ(rows[1].blob(K_B::VEDLEGG), QByteArray("bilag 3"));
    EXPECT_EQ(rows[1].money(K_B::SALDO).ore(), 65000);
}

TEST_F(CashbookForms, LagreKeepsTheFormOpenAndAvbrytKeepsWhatWasSaved)
{
    Script run;
    run.list([](WindowController &w) { press(w, "ny"); })
        .form([](WindowController &w) {
            typeAccounts(w, "6800");   // the expense account: its voucher is made on saving
            type(w, "debet", QStringLiteral("50"));
            EXPECT_TRUE(enabled(w, "lagre"));
            press(w, "lagre");
        })
        .form([this](WindowController &w) {
            EXPECT_FALSE(w.closing());
            EXPECT_EQ(message(w), QStringLiteral("Posten vil bli endret"));
            EXPECT_EQ(w.request(), ThreadContext::ChangeRecord);
            EXPECT_EQ(text(w, "regIdent"), QStringLiteral("SYSTEM"));
            EXPECT_EQ(stored().size(), 1u) << "written while the form stays open";
            type(w, "klientnummer", QStringLiteral("999"));
            press(w, "avbryt");
        })
        .list([](WindowController &w) {
            EXPECT_EQ(postingList(w).browseModel().rows(), 1);
            press(w, "lukk");
        });
    dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    runList();
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(K_B::KLIENTNUMMER), QString()) << "the change after Lagre was not saved";
    EXPECT_EQ(rows[0].money(K_B::SALDO).ore(), 95000) << "the list balanced the saved posting";
}

// A change saved with "Lagre" and the form then left with "Avbryt": the
// running balance follows what was saved, though the form answers cancelled.
TEST_F(CashbookForms, LagreThenAvbrytOnAChangeLeavesTheBalanceRight)
{
    addPosting(3, 1, "1579", 10000);
    addPosting(3, 2, "1579", 5000);
    Script run;
    run.list([](WindowController &w) {
           highlight(w, 0);
           press(w, "endre");
       })
        .form([](WindowController &w) {
            type(w, "debet", QStringLiteral("300"));
            press(w, "lagre");
        })
        .form([](WindowController &w) {
            EXPECT_FALSE(w.closing());
            press(w, "avbryt");
        })
        .list([](WindowController &w) {
            BrowseModel &m = postingList(w).browseModel();
            ASSERT_EQ(m.rows(), 2);
            EXPECT_EQ(m.row(0).rec.money(K_B::SALDO).ore(), 70000);
            EXPECT_EQ(m.row(1).rec.money(K_B::SALDO).ore(), 65000);
            press(w, "lukk");
        });
    runList();
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].money(K_B::DEBET).ore(), 30000);
    EXPECT_EQ(rows[0].money(K_B::SALDO).ore(), 70000);
    EXPECT_EQ(rows[1].money(K_B::SALDO).ore(), 65000);
}

// "Tekst" takes its field's 200 characters as they are typed, so what the
// user sees is what is saved.
TEST_F(CashbookForms, TekstTakesAtMostItsFieldsCharactersAsTyped)
{
    Script run;
    run.form([](WindowController &w) {
        auto *tekst = ctl<QPlainTextEdit>(w, "tekst");
        tekst->insertPlainText(QString(250, QLatin1Char('x')));
        EXPECT_EQ(tekst->toPlainText().size(), 200);
        EXPECT_LE(ctl<QLineEdit>(w, "klientnummer")->maxLength(),
                  tableDef(TableId::Kassebok).fields[K_B::KLIENTNUMMER].capacity());
        press(w, "avbryt");
    });
    dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    newPosting();
    EXPECT_EQ(run.left(), 0);
}

TEST_F(CashbookForms, AutomaticNewPostingAndTheBudgetItemOfTheLastSave)
{
    addRow(TableId::Kappost, [](Record &r) {
        r.setText(KAP::KAPPOST, QStringLiteral("K2"));
        r.setText(KAP::TEKST, QStringLiteral("Kappost to"));
    });
    Script run;
    run.list([](WindowController &w) { press(w, "ny"); })
        .form([](WindowController &w) {
            auto *check = ctl<QCheckBox>(w, "autoNyPost");
            EXPECT_FALSE(check->isChecked());
            check->setChecked(true);
            press(w, "autoNyPost");
            typeAccounts(w, "1579");   // the balance account
            type(w, "kappost", QStringLiteral("K2"));
            type(w, "debet", QStringLiteral("10"));
            press(w, "ok");
        })
        .form([](WindowController &w) {
            EXPECT_EQ(message(w), QStringLiteral("Ny post vil bli lagret"));
            EXPECT_EQ(text(w, "bilagsnr"), QStringLiteral("2"));
            EXPECT_EQ(text(w, "kappost"), QStringLiteral("K2")) << "the budget item of the last posting saved";
            EXPECT_TRUE(ctl<QCheckBox>(w, "autoNyPost")->isChecked());
            press(w, "avbryt");
        })
        .list([](WindowController &w) { press(w, "lukk"); });
    runList();
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(glo().AUTO_NY_POST, 1);
    EXPECT_EQ(glo().KAPPOST, QStringLiteral("K2"));
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 1);
}
} // namespace

namespace {

// --- set-up, lock and rights ----------------------------------------------------------------------

TEST_F(CashbookForms, SetUpRefusalsReleaseTheReservedNumberAndOpenNoForm)
{
    struct Case {
        const char *what;
        bool blankCash;
        bool periodRegistered;
        QString message;
        QString caption;
        Dialogs::Icon icon;
    };
    const Case cases[] = {
        {"no cash account", true, true, QStringLiteral("Kontonummer for kasse er ikke satt!|Registreres i File + Datasett"),
         QString(), Dialogs::None},
        {"period not registered", false, false, QStringLiteral("Perioden må være registrert!"), Advarsel,
         Dialogs::Exclamation},
    };
    const Record datasett = WindowDatasett::current();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Record d = datasett;
        if (c.blankCash)
            for (int f : {DAT::KASSE_HOVEDBOKKONTO, DAT::KASSE_KOSTSTED, DAT::KASSE_PROSJEKT, DAT::KASSE_FORMAAL})
                d.setText(f, QString());
        WindowDatasett::setCurrent(d);
        bool opened = false;
        Script run;
        run.form([&](WindowController &) { opened = true; });
        dialogs().expectMessage(c.message, 1, c.caption);
        {
            // a caller that reserved the number itself
            Caller caller(3);
            if (!c.periodRegistered)
                rec(TableId::Periode).clear();
            Record &k = rec(TableId::Kassebok);
            k.clear();
            k.setText(K_B::AAR, QStringLiteral("2024"));
            k.setNum(K_B::PERIODE, c.periodRegistered ? 3 : 4);
            ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
            EXPECT_EQ(direct(TableId::Kassebok)->count(), 1);
            ThreadContext::current().request = ThreadContext::InsertRecord;
            EXPECT_EQ(FormKasseBok(), ThreadContext::RequestCancelled);
            EXPECT_EQ(ThreadContext::current().response, ThreadContext::RequestCancelled);
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(dialogs().shown().back().icon, c.icon);
        EXPECT_EQ(direct(TableId::Kassebok)->count(), 0) << "the reserved number is released";
    }
    WindowDatasett::setCurrent(datasett);
}

// Another station deletes the period the list shows: "&Ny" is refused by the
// form with its warning, and nothing is saved into the missing period.
TEST_F(CashbookForms, NewPostingIsRefusedWhenThePeriodShownWasDeletedMeanwhile)
{
    bool opened = false;
    Script run;
    run.list([this](WindowController &w) {
           // another station deletes the period the list shows
           auto t = direct(TableId::Periode);
           t->rec().clear();
           t->rec().setText(PER::AAR, QStringLiteral("2024"));
           t->rec().setNum(PER::PERIODE, 3);
           t->get(PER::PERIODE_KEY);
           ASSERT_EQ(err(), 0);
           t->remove();
           ASSERT_EQ(err(), 0);
           press(w, "ny");
       })
        .then([&](WindowController &w) {
            // the list's turn again; the form would have come first
            opened = w.procedureName() == QLatin1String("FormKasseBok");
            press(w, opened ? "ok" : "lukk");
        });
    dialogs().expectMessage(QStringLiteral("Perioden må være registrert!"), 1, Advarsel);
    runList();
    EXPECT_EQ(run.left(), 0);
    EXPECT_FALSE(opened) << "the form opened on a period that is gone";
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 0) << "no posting and no reserved row left";
}

TEST_F(CashbookForms, LockAndRightsDecideWhatTheFormAllows)
{
    addPosting(2, 1, "6300", 10000, "laast bilag");
    addPosting(3, 2, "6300", 10000, "aapent bilag");
    // What the form allows; everything not named is refused ("Lagre" is shown unless named).
    struct Allowed {
        bool ok = false, lagre = false, lagreShown = true, receipt = false, open = false, deleteAttachment = false,
             editable = false, numberEditable = false;
    };
    struct Case {
        const char *ident;
        int request;
        int periode;
        const char *message;
        Allowed allowed;
    };
    using R = ThreadContext;
    const Case cases[] = {
        {"SYSTEM", R::InsertRecord, 2, "Perioden er låst!", {.receipt = true}},
        {"L2", R::ChangeRecord, 2, "Perioden er låst!", {.receipt = true, .open = true}},
        {"L1", R::ChangeRecord, 2, "Perioden er låst!", {}},
        {"L1", R::ChangeRecord, 3, "Kun lesetilgang!", {}},
        {"L2", R::DeleteRecord, 3, "Ikke slettetilgang!", {.lagreShown = false, .receipt = true, .open = true}},
        {"L3", R::DeleteRecord, 3, "Tast Ok for å slette", {.ok = true, .lagreShown = false, .receipt = true, .open = true}},
        {"L2", R::ViewRecord, 3, "Se på posten", {.ok = true, .receipt = true, .open = true}},
        {"L3", R::ChangeRecord, 3, "Posten vil bli endret", {.ok = true, .lagre = true, .receipt = true, .open = true, .deleteAttachment = true, .editable = true}},
        {"SYSTEM", R::ChangeRecord, 3, "Posten vil bli endret", {.ok = true, .lagre = true, .receipt = true, .open = true, .deleteAttachment = true, .editable = true, .numberEditable = true}},
        {"SYSTEM", R::InsertRecord, 3, "Ny post vil bli lagret", {.receipt = true, .editable = true, .numberEditable = true}},
        {"L1", R::InsertRecord, 3, "Kun lesetilgang!", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ident) + " request " + std::to_string(c.request) + " period "
                     + std::to_string(c.periode));
        glo().IDENT = QString::fromLatin1(c.ident);
        Script run;
        run.form([&](WindowController &w) {
            EXPECT_EQ(message(w), QString::fromUtf8(c.message));
            EXPECT_EQ(enabled(w, "ok"), c.allowed.ok);
            EXPECT_EQ(enabled(w, "lagre"), c.allowed.lagre);
            EXPECT_EQ(!ctl(w, "lagre")->isHidden(), c.allowed.lagreShown);
            EXPECT_EQ(enabled(w, "kvittering"), c.allowed.receipt);
            EXPECT_EQ(enabled(w, "apneDokument"), c.allowed.open);
            EXPECT_EQ(enabled(w, "slettVedlegg"), c.allowed.deleteAttachment);
            EXPECT_EQ(!ctl<QLineEdit>(w, "hovedbokkonto")->isReadOnly(), c.allowed.editable);
            EXPECT_EQ(!ctl<QPlainTextEdit>(w, "tekst")->isReadOnly(), c.allowed.editable);
            EXPECT_EQ(enabled(w, "hovedbokkontoOppslag"), c.allowed.editable);
            EXPECT_EQ(enabled(w, "velgDokument"), c.allowed.editable);
            EXPECT_EQ(!ctl<QLineEdit>(w, "bilagsnr")->isReadOnly(), c.allowed.numberEditable);
            EXPECT_TRUE(ctl<QTabWidget>(w, "tabs")->widget(1)->isEnabled()) << "the cash tab can be looked at";
            EXPECT_TRUE(ctl<QTabWidget>(w, "tabs")->isTabEnabled(1));
        });
        const int response =
            c.request == R::InsertRecord ? newPosting(c.periode) : onPosting(c.request, c.periode, c.periode - 1);
        EXPECT_EQ(response, R::RequestCancelled);
        EXPECT_EQ(run.left(), 0);
        EXPECT_EQ(direct(TableId::Kassebok)->count(), 2) << "nothing reserved, written or deleted";
    }
}

TEST_F(CashbookForms, AnOrdinaryAccountIsSavedOnlyWithItsVoucher)
{
    const QString bilag = writeFile("Bilag/Kvittering.pdf", "kvittering");
    struct Case { const char *konto; bool attach; bool saveable; };
    const Case cases[] = {
        {"6300", false, false}, {"6800", false, true}, {"1579", false, true}, {"6300", true, true},
    };
    Script run;
    for (const Case &c : cases)
        run.form([&](WindowController &w) {
            SCOPED_TRACE(c.konto);
            type(w, "hovedbokkonto", QString::fromLatin1(c.konto));
            if (c.attach) {
                dropOn(w, w.window(), bilag);
                w.processPending();
            }
            EXPECT_EQ(enabled(w, "ok"), c.saveable);
            EXPECT_EQ(enabled(w, "lagre"), c.saveable);
        });
    run.form([](WindowController &w) {
        // the voucher goes again: a press of the disabled OK does nothing
        w.post(WindowEvent::Accepted, ctl(w, "slettVedlegg"));
        w.processPending();
        EXPECT_FALSE(enabled(w, "ok"));
        w.dispatch(WindowEvent(WindowEvent::Accepted, ctl(w, "ok")));
        EXPECT_FALSE(w.closing());
        press(w, "avbryt");
    });
    dialogs()
        .expectMessage(AttachmentFlow::deleteQuestion(), QStringLiteral("Ja"), Advarsel)
        .expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 0);
}

TEST_F(CashbookForms, TheChecksOfASaveInTheirOrderPutTheCursorOnTheField)
{
    struct Case {
        const char *konto, *koststed, *formaal, *debet;
        const char *message;
        const char *field;
    };
    const Case cases[] = {
        {"", "100", "01", "10", "Kontonummer må fylles ut!", "hovedbokkonto"},
        {"9999", "", "", "", "Kontonummer finnes ikke!", "hovedbokkonto"},
        {"6300", "", "01", "10", "Koststed må fylles ut!", "koststed"},
        {"6300", "999", "01", "10", "Koststed finnes ikke!", "koststed"},
        {"6300", "100", "", "10", "Formål må fylles ut!", "formaal"},
        {"6300", "100", "99", "10", "Formål finnes ikke!", "formaal"},
        {"6300", "100", "01", "", "Det må fylles inn et beløp!", "debet"},
    };
    const QString bilag = writeFile("Bilag/Bilag.pdf", "bilag");
    Script run;
    run.form([&](WindowController &w) {
        dropOn(w, w.window(), bilag);
        w.processPending();
        ASSERT_TRUE(enabled(w, "ok"));
    });
    for (const Case &c : cases) {
        run.form([&](WindowController &w) {
            // typed without leaving the fields: OK reads them all
            ctl<QLineEdit>(w, "hovedbokkonto")->setText(QString::fromLatin1(c.konto));
            ctl<QLineEdit>(w, "koststed")->setText(QString::fromLatin1(c.koststed));
            ctl<QLineEdit>(w, "formaal")->setText(QString::fromLatin1(c.formaal));
            ctl<QLineEdit>(w, "debet")->setText(QString::fromLatin1(c.debet));
            press(w, "ok");
        });
        run.form([&](WindowController &w) {
            EXPECT_FALSE(w.closing()) << c.message;
            EXPECT_EQ(w.selectedControl(), ctl(w, c.field)) << c.message;
        });
        dialogs().expectMessage(QString::fromUtf8(c.message), 1, Advarsel);
    }
    run.form([](WindowController &w) {
        ctl<QLineEdit>(w, "debet")->setText(QStringLiteral("10"));
        press(w, "ok");
    });
    EXPECT_EQ(newPosting(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    for (const ScriptedDialogs::Shown &s : dialogs().shown())
        EXPECT_EQ(s.icon, Dialogs::Exclamation);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].money(K_B::KREDIT_KASSE).ore(), 1000);
}

// --- the cash side ---------------------------------------------------------------------------------

TEST_F(CashbookForms, InsertAndChangeTakeTheDatasettsCashAccountsViewDeleteAndLockKeepTheirOwn)
{
    addPosting(2, 1, "6300", 10000, "laast");
    addPosting(3, 2, "6300", 10000, "aapent");
    Record d = WindowDatasett::current();
    d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1910"));
    d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("200"));
    WindowDatasett::setCurrent(d);
    struct Case { int request; int periode; const char *shown; const char *koststedText; };
    using R = ThreadContext;
    const Case cases[] = {
        {R::ViewRecord, 3, "1900", "Administrasjon"},
        {R::DeleteRecord, 3, "1900", "Administrasjon"},
        {R::ChangeRecord, 2, "1900", "Administrasjon"},
        {R::ChangeRecord, 3, "1910", "Drift"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + "/" + std::to_string(c.periode));
        Script run;
        run.form([&](WindowController &w) {
            EXPECT_EQ(text(w, "kasseHovedbokkonto"), QString::fromLatin1(c.shown));
            EXPECT_EQ(ctl<QLabel>(w, "kasseKoststedTekst")->text(), QString::fromUtf8(c.koststedText));
        });
        onPosting(c.request, c.periode, c.periode - 1);
        EXPECT_EQ(run.left(), 0);
    }
    // the change saves the new cash accounts
    Script run;
    run.form([](WindowController &w) {
        type(w, "debet", QStringLiteral("100"));
        EXPECT_EQ(text(w, "kreditKasse"), QStringLiteral("100,00"));
        type(w, "kredit", QStringLiteral("50"));
        EXPECT_EQ(text(w, "debetKasse"), QStringLiteral("50,00"));
        press(w, "ok");
    });
    EXPECT_EQ(onPosting(ThreadContext::ChangeRecord, 3, 2), ThreadContext::RequestCompleted);
    const Record saved = stored(3)[0];
    EXPECT_EQ(saved.text(K_B::KASSE_HOVEDBOKKONTO), QStringLiteral("1910"));
    EXPECT_EQ(saved.text(K_B::KASSE_KOSTSTED), QStringLiteral("200"));
    EXPECT_EQ(saved.money(K_B::KREDIT_KASSE).ore(), 10000);
    EXPECT_EQ(saved.money(K_B::DEBET_KASSE).ore(), 5000);
    EXPECT_EQ(stored(2)[0].text(K_B::KASSE_HOVEDBOKKONTO), QStringLiteral("1900")) << "the locked posting kept its own";
}

TEST_F(CashbookForms, TheCashAmountsFollowWhateverSetTheAmounts)
{
    // The history key brings back the amounts of the last posting saved on
    // this context without the field being accepted; the save still
    // mirrors them on the cash side.
    Script first;
    first.form([](WindowController &w) {
        typeAccounts(w, "6800");
        type(w, "debet", QStringLiteral("300"));
        ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Første"));
        press(w, "ok");
    });
    ASSERT_EQ(newPosting(), ThreadContext::RequestCompleted);
    Script second;
    second.form([](WindowController &w) {
        typeAccounts(w, "6800");
        for (const char *field : {"debet", "tekst"}) {
            WindowEvent history(WindowEvent::History, ctl(w, field));
            w.post(history);
        }
        w.processPending();
        EXPECT_EQ(text(w, "debet"), QStringLiteral("300,00"));
        EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Første"));
        press(w, "ok");
    });
    ASSERT_EQ(newPosting(), ThreadContext::RequestCompleted);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].money(K_B::DEBET).ore(), 30000);
    EXPECT_EQ(rows[1].money(K_B::KREDIT_KASSE).ore(), 30000);
    EXPECT_EQ(rows[1].text(K_B::TEKST), QStringLiteral("Første"));
}

// A value the form refuses says why at the control, on leaving the field
// and on OK alike; an amount left shows in its format.
TEST_F(CashbookForms, RefusedEntriesSayWhyAndAmountsShowInTheirFormat)
{
    const QString amount = QStringLiteral("Ugyldig beløp: skriv bare sifre, med komma foran ørene (for eksempel 312,50).");
    const QString date = QStringLiteral("Ugyldig dato: skriv dag.måned.år (for eksempel 31.12.26).");
    Script run;
    run.form([&](WindowController &w) {
        struct Case { const char *field; const char *typed; QString refusal; const char *shown; };
        const Case cases[] = {
            {"debet", "12abc", amount, "12abc"},      // refused: left as typed, to be mended
            {"dato", "32.13.26", date, "32.13.26"},
            {"debet", "312", QString(), "312,00"},    // taken: shown in its format
            {"kredit", "1234,5", QString(), "1.234,50"},
            {"dato", "1.2.24", QString(), "01.02.24"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            static_cast<ProgramWindow &>(w).showRefusal(nullptr, QString());
            type(w, c.field, QString::fromUtf8(c.typed));
            EXPECT_EQ(w.lastRefusal(), c.refusal);
            EXPECT_EQ(text(w, c.field), QString::fromUtf8(c.shown));
            if (!c.refusal.isEmpty()) {
                EXPECT_EQ(w.selectedControl(), ctl(w, c.field)) << "the cursor stays in the field";
            }
        }
        EXPECT_EQ(rec(TableId::Kassebok).money(K_B::DEBET).ore(), 31200);
        // typed and not left: OK finds it
        typeAccounts(w, "6800");
        ctl<QLineEdit>(w, "kredit")->setText(QStringLiteral("tre"));
        press(w, "ok");
    });
    run.form([&](WindowController &w) {
        EXPECT_FALSE(w.closing());
        EXPECT_EQ(w.lastRefusal(), amount);
        EXPECT_EQ(w.selectedControl(), ctl(w, "kredit"));
        press(w, "avbryt");
    });
    dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    EXPECT_TRUE(stored().empty());
}
} // namespace

namespace {

// --- lookups and standard postings -----------------------------------------------------------------

// A lookup installed for one test: records what it was called with and
// answers with a code (completed) or cancels (blank answer).
struct Lookup {
    Lookup(TableId t, int field, const QString &a)
        : table(t)
        , codeField(field)
        , answer(a)
    {
    }
    TableId table;
    int codeField;
    QString answer;
    int calls = 0;
    int request = -1;
    QString preset;
    Procedures::Call call()
    {
        return [this] {
            ThreadContext &ctx = ThreadContext::current();
            ++calls;
            request = ctx.request;
            ctx.request = 0;
            preset = rec(table).text(codeField);
            if (answer.isEmpty()) {
                ctx.response = ThreadContext::RequestCancelled;
                return;
            }
            rec(table).clear();
            rec(table).setText(codeField, answer);
            ctx.response = ThreadContext::RequestCompleted;
        };
    }
};

TEST_F(CashbookForms, TypedCodesAndTheirLookups)
{
    Lookup prosjekt{TableId::Konto_Prosjekt, K_P::PROSJEKT, QString()};
    Lookup koststed{TableId::Konto_Koststed, K_K::KOSTSTED, QStringLiteral("200")};
    Lookup konto{TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, QStringLiteral("1900")};
    Procedures::setCall(Procedure::BrowProsjekt, prosjekt.call());
    Procedures::setCall(Procedure::BrowKoststed, koststed.call());
    Procedures::setCall(Procedure::BrowHovedbokkonto, konto.call());
    const QString kassekonto = QStringLiteral("Kassekonto er ikke gyldig her!");
    Script run;
    run.form([&](WindowController &w) {
           // the cash ledger account, typed: refused before any lookup
           type(w, "hovedbokkonto", QStringLiteral("1900"));
           EXPECT_EQ(w.selectedControl(), ctl(w, "hovedbokkonto"));
           EXPECT_EQ(konto.calls, 0);
           // an unknown project opens the project lookup with the code preset
           type(w, "prosjekt", QStringLiteral("P9"));
           EXPECT_EQ(prosjekt.calls, 1);
           EXPECT_EQ(prosjekt.request, ThreadContext::SelectRecord);
           EXPECT_EQ(prosjekt.preset, QStringLiteral("P9"));
           EXPECT_EQ(w.selectedControl(), ctl(w, "prosjekt")) << "cancelled: the cursor goes back";
           // a known one does not
           type(w, "prosjekt", QStringLiteral("p1"));
           EXPECT_EQ(prosjekt.calls, 1);
           EXPECT_EQ(ctl<QLabel>(w, "prosjektTekst")->text(), QStringLiteral("Prosjekt en"));
           // "..." takes the chosen code
           press(w, "koststedOppslag");
           w.processPending();
           EXPECT_EQ(text(w, "koststed"), QStringLiteral("200"));
           EXPECT_EQ(ctl<QLabel>(w, "koststedTekst")->text(), QStringLiteral("Drift"));
           // "..." that chooses the cash account: the message, cursor on the entry
           press(w, "hovedbokkontoOppslag");
           w.processPending();
           EXPECT_EQ(w.selectedControl(), ctl(w, "hovedbokkonto"));
           // an unknown account without a lookup built: the stand-in says so
           Procedures::setCall(Procedure::BrowHovedbokkonto, {});
           type(w, "hovedbokkonto", QStringLiteral("6999"));
           EXPECT_EQ(w.selectedControl(), ctl(w, "hovedbokkonto"));
       });
    dialogs()
        .expectMessage(kassekonto, 1)
        .expectMessage(kassekonto, 1)
        .expectMessage(Procedures::notBuiltText(Procedure::BrowHovedbokkonto), 1)
        .expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    newPosting();
    EXPECT_EQ(run.left(), 0);
    for (const ScriptedDialogs::Shown &s : dialogs().shown()) {
        if (s.text == kassekonto) {
            EXPECT_EQ(s.icon, Dialogs::None) << "a plain message";
        }
    }
}

TEST_F(CashbookForms, StandardPostingsChosenAndCreated)
{
    Procedures::setCall(Procedure::BrowStandardposteringer, [] {
        ThreadContext &ctx = ThreadContext::current();
        EXPECT_EQ(ctx.request, ThreadContext::SelectRecord);
        Record &s = rec(TableId::Standardposteringer);
        s.clear();
        s.setText(S_P::HOVEDBOKKONTO, QStringLiteral("6800"));
        s.setText(S_P::KOSTSTED, QStringLiteral("200"));
        s.setText(S_P::PROSJEKT, QStringLiteral("P1"));
        s.setText(S_P::FORMAAL, QStringLiteral("01"));
        s.setText(S_P::TEKST, QStringLiteral("Standard tekst"));
        ctx.request = 0;
        ctx.response = ThreadContext::RequestCompleted;
    });
    Script run;
    run.form([](WindowController &w) {
        ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Min tekst"));
        press(w, "standardpostering");
        w.processPending();
        EXPECT_EQ(text(w, "hovedbokkonto"), QStringLiteral("6800"));
        EXPECT_EQ(text(w, "koststed"), QStringLiteral("200"));
        EXPECT_EQ(text(w, "prosjekt"), QStringLiteral("P1"));
        EXPECT_EQ(text(w, "formaal"), QStringLiteral("01"));
        EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Min tekst")) << "the text stays";
        EXPECT_TRUE(enabled(w, "ok")) << "the expense account needs no attachment";
        press(w, "nyStandardpostering");
        w.processPending();
        const Record &s = rec(TableId::Standardposteringer);
        EXPECT_EQ(s.text(S_P::HOVEDBOKKONTO), QStringLiteral("6800"));
        EXPECT_EQ(s.text(S_P::PROSJEKT), QStringLiteral("P1"));
        EXPECT_EQ(s.text(S_P::TEKST), QStringLiteral("Min tekst"));
        EXPECT_EQ(s.text(S_P::BESKRIVELSE), QString());
        press(w, "avbryt");
    });
    dialogs()
        .expectMessage(Procedures::notBuiltText(Procedure::FormStandardpostering), 1)
        .expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    newPosting();
    EXPECT_EQ(run.left(), 0);
}

TEST_F(CashbookForms, ViewCallsNoLookupAndTheCalendarSetsTheDate)
{
    addPosting(3, 1, "6300", 100, "x");
    int calls = 0;
    Procedures::setCall(Procedure::BrowKoststed, [&] { ++calls; });
    Script view;
    view.form([](WindowController &w) {
        EXPECT_EQ(w.RunCalledProcedure(FormKasseBokCall::BrowKoststed, ThreadContext::SelectRecord),
                  ThreadContext::RequestCancelled);
        press(w, "ok");   // closes the view
    });
    EXPECT_EQ(onPosting(ThreadContext::ViewRecord, 3, 1), ThreadContext::RequestCompleted);
    EXPECT_EQ(calls, 0);

    QDate started;
    setDateChooser([&](QWidget *, const QDate &start) {
        started = start;
        return QDate(2024, 3, 15);
    });
    Script change;
    change.form([](WindowController &w) {
        press(w, "datoKalender");
        w.processPending();
        EXPECT_EQ(text(w, "dato"), QStringLiteral("15.03.24"));
        press(w, "ok");
    });
    EXPECT_EQ(onPosting(ThreadContext::ChangeRecord, 3, 1), ThreadContext::RequestCompleted);
    EXPECT_EQ(started, QDate()) << "the posting had no date";
    EXPECT_EQ(stored()[0].num(K_B::DATO), DayDate::fromDate(QDate(2024, 3, 15)));
}
} // namespace

namespace {

// --- attachments --------------------------------------------------------------------------------------

TEST_F(CashbookForms, ChoosingAFileAndCancellingTheChooser)
{
    const QString taxi = writeFile("Bilag/Taxi.kvittering.pdf", "taxi");
    Script run;
    run.form([](WindowController &w) {
           ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("skrevet før"));
           press(w, "velgDokument");
       })
        .form([](WindowController &w) {
            EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-1.pdf"));
            EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Taxi")) << "replaced";
            press(w, "velgDokument");   // and cancelled
        })
        .form([](WindowController &w) {
            EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-1.pdf")) << "nothing changed";
            EXPECT_EQ(rec(TableId::Kassebok).blob(K_B::VEDLEGG), QByteArray("taxi"));
            typeAccounts(w);
            type(w, "debet", QStringLiteral("1"));
            press(w, "ok");
        });
    dialogs().expectOpenFile(taxi, QStringLiteral("Velg dokument")).expectOpenFile(QString(), QStringLiteral("Velg dokument"));
    EXPECT_EQ(newPosting(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(3, true)[0].blob(K_B::VEDLEGG), QByteArray("taxi"));
}

TEST_F(CashbookForms, AFileThatCannotBeLoadedIsReferredToByPathWithoutACopy)
{
    struct Case { const char *what; QString file; int code; const char *reason; };
    const Case cases[] = {
        {"empty", writeFile("Bilag/Tom.pdf", QByteArray()), 36, "Fila er tom."},
        {"missing", path("Bilag/Borte.pdf"), 2, "Fila finnes ikke."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script run;
        run.form([&](WindowController &w) {
            dropOn(w, w.window(), c.file);
            w.processPending();
            EXPECT_EQ(text(w, "filnavnDokument"), c.file);
            EXPECT_TRUE(rec(TableId::Kassebok).blob(K_B::VEDLEGG).isEmpty());
            EXPECT_TRUE(enabled(w, "ok")) << "the posting refers to the file and can be saved";
            typeAccounts(w);
            type(w, "debet", QStringLiteral("1"));
            press(w, "ok");
        });
        dialogs().expectMessage(c.file + QStringLiteral(" ble ikke lagret -  Feil: ") + QString::number(c.code)
                                    + QLatin1Char('|') + QString::fromUtf8(c.reason),
                                1);
        EXPECT_EQ(newPosting(), ThreadContext::RequestCompleted);
        EXPECT_EQ(run.left(), 0);
    }
    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 2u);
    for (const Record &r : rows) {
        EXPECT_TRUE(r.blob(K_B::VEDLEGG).isEmpty()) << "no stored copy";
        EXPECT_TRUE(r.text(K_B::FILNAVN_DOKUMENT).endsWith(QStringLiteral(".pdf")));
    }
}

TEST_F(CashbookForms, OneFilePerDrop)
{
    const QString a = writeFile("Bilag/A.pdf", "a");
    const QString b = writeFile("Bilag/B.pdf", "b");
    auto drop = [](WindowController &w, const QStringList &files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.window(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.window(), &event);
        w.processPending();
    };
    Script run;
    run.form([&](WindowController &w) {
        drop(w, {a, b});
        EXPECT_EQ(text(w, "filnavnDokument"), QString()) << "several files are refused";
        drop(w, {b});
        EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-1.pdf"));
        EXPECT_EQ(rec(TableId::Kassebok).blob(K_B::VEDLEGG), QByteArray("b"));
        press(w, "avbryt");
    });
    dialogs()
        .expectMessage(AttachmentFlow::multipleDropText(), 1, Advarsel)
        .expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    newPosting();
    EXPECT_EQ(run.left(), 0);
}

TEST_F(CashbookForms, OpeningAStoredCopyGoesThroughTheTemporaryDocumentDirectory)
{
    addPosting(3, 1, "6300", 100, "innhold en");
    addPosting(3, 2, "6300", 100, "innhold to", QStringLiteral("../../utenfor/Navn.pdf"));
    const QString word = writeFile("arkiv/2024- 3-3.docx", "word");
    addPosting(3, 3, "6800", 100, QByteArray(), word);
    struct Case { int nr; QString opened; QByteArray content; };
    const Case cases[] = {
        {1, path("tmpdok/Vedlegg 2024-3-1.pdf"), "innhold en"},
        {2, path("tmpdok/Navn.pdf"), "innhold to"},   // only the base name of the stored name
        {3, word, "word"},                             // no stored copy: the file itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nr);
        Script run;
        run.form([](WindowController &w) { press(w, "apneDokument"); });
        onPosting(ThreadContext::ViewRecord, 3, c.nr);
        ASSERT_FALSE(shell.opened.isEmpty());
        EXPECT_EQ(shell.opened.back(), c.opened);
        QFile f(c.opened);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.content);
    }
    // The temporary copy cannot be written: said, and nothing is opened.
    glo().TEMP_KATALOG_DOKUMENTER = word + QStringLiteral("/under-en-fil");
    shell.opened.clear();
    Script run;
    run.form([](WindowController &w) { press(w, "apneDokument"); });
    dialogs().expectMessageContaining(QStringLiteral("Lagringen slo feil!"), 1);
    onPosting(ThreadContext::ChangeRecord, 3, 1);
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(CashbookForms, DeletingAnAttachmentNeverDeletesAFileTheProgramDidNotMake)
{
    const QString own = writeFile("Bilag/Mitt eget.pdf", "eget");
    const QString voucher = writeFile("arkiv/2024- 3-3.docx", "bilag");
    addPosting(3, 1, "6800", 100, "kopi");
    addPosting(3, 2, "6800", 100, QByteArray(), own);
    addPosting(3, 3, "6800", 100, QByteArray(), voucher);
    auto removeAndSave = [&](int nr, bool save) {
        Script run;
        run.form([save](WindowController &w) {
            press(w, "slettVedlegg");
            w.processPending();
            EXPECT_EQ(text(w, "filnavnDokument"), QString());
            EXPECT_FALSE(enabled(w, "apneDokument"));
            EXPECT_FALSE(enabled(w, "slettVedlegg"));
            press(w, save ? "ok" : "avbryt");
        });
        dialogs().expectMessage(AttachmentFlow::deleteQuestion(), QStringLiteral("Ja"), Advarsel);
        if (!save)
            dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
        onPosting(ThreadContext::ChangeRecord, 3, nr);
        EXPECT_EQ(run.left(), 0);
    };
    // "Nei", the default, changes nothing
    {
        Script run;
        run.form([](WindowController &w) {
            press(w, "slettVedlegg");
            w.processPending();
            EXPECT_EQ(text(w, "filnavnDokument"), QStringLiteral("Vedlegg 2024-3-1.pdf"));
        });
        dialogs().expectMessage(AttachmentFlow::deleteQuestion(), QStringLiteral("Nei"), Advarsel);
        onPosting(ThreadContext::ChangeRecord, 3, 1);
        const ScriptedDialogs::Shown &asked = dialogs().shown().back();
        EXPECT_EQ(asked.buttons, QStringLiteral("Nei|Ja"));
        EXPECT_EQ(asked.defaultButton, 1);
        EXPECT_EQ(asked.icon, Dialogs::Exclamation);
    }
    removeAndSave(1, true);
    removeAndSave(2, true);
    removeAndSave(3, false);
    EXPECT_TRUE(QFile::exists(voucher)) << "not saved: the voucher document stays";
    removeAndSave(3, true);

    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 3u);
    for (const Record &r : rows) {
        EXPECT_EQ(r.text(K_B::FILNAVN_DOKUMENT), QString());
        EXPECT_TRUE(r.blob(K_B::VEDLEGG).isEmpty());
    }
    EXPECT_TRUE(QFile::exists(own)) << "a file of the user's own is never deleted";
    EXPECT_FALSE(QFile::exists(voucher)) << "the program's voucher document goes with the save";
}

// --- the receipt -----------------------------------------------------------------------------------------

class ReceiptReport {
public:
    explicit ReceiptReport(bool install)
    {
        Table t(tableDef(TableId::Rapport));
        EXPECT_TRUE(t.create());
        t.open();
        t.rec().clear();
        t.rec().setText(RAP::RAPPORT, QStringLiteral("Kvittering"));
        t.rec().setText(RAP::RAPPORTNAVN, QStringLiteral("RAPPORT08"));
        t.rec().setNum(RAP::INTERN, 1);
        t.add();
        EXPECT_FALSE(ThreadContext::current().hasError());
        t.close();
        glo().RAPPORT_KVITTERING = QStringLiteral("Kvittering");
        glo().PRINTERDEVICE_KVITTERING = QStringLiteral("Kvitteringsskriver");
        glo().FORHANDSVISNING = 1;
        if (install)
            CashbookCalls::setSkrivRapport([this](const QString &printer, int copies) {
                runs << QStringLiteral("%1 x%2 %3-%4 nr %5 preview %6 %7")
                            .arg(printer)
                            .arg(copies)
                            .arg(glo().AAR)
                            .arg(glo().PERIODE)
                            .arg(glo().BILAGSNR)
                            .arg(glo().FORHANDSVISNING)
                            .arg(rec(TableId::Rapport).text(RAP::RAPPORTNAVN));
                return true;
            });
    }
    ~ReceiptReport() { CashbookCalls::setSkrivRapport({}); }
    QStringList runs;
};

const QString ReceiptSent = QStringLiteral("Rapport for kvittering er sendt til kvitteringsskriver!");

TEST_F(CashbookForms, ReceiptOnANewPostingWritesItAndTheListBalancesItEvenWhenCancelled)
{
    Script run;
    run.list([](WindowController &w) { press(w, "ny"); })
        .form([](WindowController &w) {
            EXPECT_EQ(ctl(w, "kvittering")->toolTip(), QStringLiteral("Skriver kvittering til "));
            typeAccounts(w, "6800");
            type(w, "debet", QStringLiteral("40"));
            press(w, "kvittering");
        })
        .form([](WindowController &w) {
            EXPECT_EQ(message(w), QStringLiteral("Posten vil bli endret"));
            EXPECT_EQ(w.request(), ThreadContext::ChangeRecord);
            EXPECT_TRUE(cashbookState().postLagret);
            press(w, "avbryt");   // nothing changed since: no question
        })
        .list([](WindowController &w) {
            EXPECT_EQ(postingList(w).browseModel().rows(), 1);
            press(w, "lukk");
        });
    dialogs().expectMessage(QStringLiteral("Rapport for kvittering ikke definert!"), 1);
    runList();
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(K_B::REG_IDENT), QStringLiteral("SYSTEM"));
    EXPECT_EQ(rows[0].money(K_B::KREDIT_KASSE).ore(), 4000);
    EXPECT_EQ(rows[0].money(K_B::SALDO).ore(), 96000) << "balanced although the form was cancelled";
}

TEST_F(CashbookForms, ReceiptPrintsThroughTheReportDispatcher)
{
    addPosting(3, 1, "6300", 100, "kopi");
    addPosting(2, 2, "6300", 100, "laast");
    ReceiptReport report(true);
    struct Case { const char *ident; int periode; int nr; bool written; };
    const Case cases[] = {{"SYSTEM", 3, 1, true}, {"L2", 2, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ident);
        glo().IDENT = QString::fromLatin1(c.ident);
        Script run;
        run.form([](WindowController &w) { press(w, "kvittering"); });
        dialogs().expectMessage(ReceiptSent, 1);
        onPosting(ThreadContext::ChangeRecord, c.periode, c.nr);
        EXPECT_EQ(run.left(), 0);
        EXPECT_EQ(report.runs.back(), QStringLiteral("Kvitteringsskriver x1 2024-%1 nr %2 preview 0 RAPPORT08")
                                          .arg(c.periode)
                                          .arg(c.nr));
        EXPECT_EQ(glo().FORHANDSVISNING, 1) << "the preview setting is put back";
        EXPECT_EQ(stored(c.periode)[0].text(K_B::REG_IDENT), c.written ? QStringLiteral("SYSTEM") : QString())
            << "a locked posting is printed, never written";
    }
    // Through the dispatcher with the receipt report not installed: it says
    // so and nothing is reported as sent.
    CashbookCalls::setSkrivRapport({});
    Reports::clearBuiltinReports();
    glo().IDENT = QStringLiteral("SYSTEM");
    Script run;
    run.form([](WindowController &w) { press(w, "kvittering"); });
    dialogs().expectMessage(Reports::notBuiltText(QStringLiteral("RAPPORT08")), 1);
    onPosting(ThreadContext::ChangeRecord, 3, 1);
    EXPECT_EQ(run.left(), 0);
}

TEST_F(CashbookForms, ReceiptStopsAtAFailedCheck)
{
    ReceiptReport report(true);
    Script run;
    run.form([](WindowController &w) {
        press(w, "kvittering");
        w.processPending();
        EXPECT_EQ(w.selectedControl(), ctl(w, "hovedbokkonto"));
        EXPECT_EQ(w.request(), ThreadContext::InsertRecord);
    });
    dialogs().expectMessage(QStringLiteral("Kontonummer må fylles ut!"), 1, Advarsel);
    EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
    EXPECT_TRUE(report.runs.isEmpty());
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 0);
}
} // namespace

namespace {

// --- the window-free rules -------------------------------------------------------------------------

TEST(EntryRules, WhatTheFormAllowsByRequestLockRightsAndVoucher)
{
    using R = ThreadContext;
    // What the form allows; everything not named is refused.
    struct Allowed {
        bool editable = false, save = false, ok = false, receipt = false, receiptWrites = false, open = false,
             remove = false, voucherMissing = false;
    };
    struct Case {
        int request;
        bool locked;
        int rights;
        const char *filnavn;
        const char *konto;
        const char *message;
        Allowed allowed;
    };
    const Case cases[] = {
        // an ordinary account needs a voucher; expense and balance accounts make their own
        {R::InsertRecord, false, 2, "", "6300", "Ny post vil bli lagret", {.editable = true, .receipt = true, .receiptWrites = true, .voucherMissing = true}},
        {R::InsertRecord, false, 2, "Vedlegg 2024-3-1.pdf", "6300", "Ny post vil bli lagret", {.editable = true, .save = true, .ok = true, .receipt = true, .receiptWrites = true, .open = true, .remove = true}},
        {R::InsertRecord, false, 2, "", "6800", "Ny post vil bli lagret", {.editable = true, .save = true, .ok = true, .receipt = true, .receiptWrites = true}},
        {R::ChangeRecord, false, 3, "", "1579", "Posten vil bli endret", {.editable = true, .save = true, .ok = true, .receipt = true, .receiptWrites = true}},
        {R::SaveRecord, false, 3, "", "1579", "Posten vil bli endret", {.editable = true, .save = true, .ok = true, .receipt = true, .receiptWrites = true}},
        {R::ChangeRecord, false, 2, "", "", "Posten vil bli endret", {.editable = true, .receipt = true, .receiptWrites = true, .voucherMissing = true}},
        // a locked period wins over every rights message
        {R::ChangeRecord, true, 1, "x.pdf", "6300", "Perioden er låst!", {}},
        {R::ChangeRecord, true, 2, "x.pdf", "6300", "Perioden er låst!", {.receipt = true, .open = true}},
        {R::DeleteRecord, true, 3, "x.pdf", "6300", "Perioden er låst!", {.receipt = true, .open = true}},
        {R::ViewRecord, true, 2, "", "6300", "Perioden er låst!", {.ok = true, .receipt = true}},
        {R::InsertRecord, false, 1, "", "6800", "Kun lesetilgang!", {}},
        {R::DeleteRecord, false, 2, "x.pdf", "6300", "Ikke slettetilgang!", {.receipt = true, .open = true}},
        {R::DeleteRecord, false, 3, "", "6300", "Tast Ok for å slette", {.ok = true, .receipt = true}},
        {R::ViewRecord, false, 2, "x.pdf", "6300", "Se på posten", {.ok = true, .receipt = true, .open = true}},
    };
    for (const Case &c : cases) {
        EntryFormInput in;
        in.request = c.request;
        in.periodLocked = c.locked;
        in.rights = quint8(c.rights);
        in.attachmentName = QString::fromLatin1(c.filnavn);
        in.hovedbokkonto = QString::fromLatin1(c.konto);
        in.expenseAccount = QStringLiteral("6800");
        in.balanceAccount = QStringLiteral("1579");
        const EntryFormState s = entryFormState(in);
        const std::string at = std::to_string(c.request) + (c.locked ? " locked " : " open ")
            + std::to_string(c.rights) + " " + c.filnavn + " " + c.konto;
        EXPECT_EQ(s.message, QString::fromUtf8(c.message)) << at;
        EXPECT_EQ(s.editable, c.allowed.editable) << at;
        EXPECT_EQ(s.save, c.allowed.save) << at;
        EXPECT_EQ(s.ok, c.allowed.ok) << at;
        EXPECT_EQ(s.receipt, c.allowed.receipt) << at;
        EXPECT_EQ(s.receiptWrites, c.allowed.receiptWrites) << at;
        EXPECT_EQ(s.openDocument, c.allowed.open) << at;
        EXPECT_EQ(s.deleteAttachment, c.allowed.remove) << at;
        EXPECT_EQ(s.voucherMissing, c.allowed.voucherMissing) << at;
        EXPECT_EQ(s.saveVisible, c.request != R::DeleteRecord) << at;
        EXPECT_EQ(s.voucherNumberEditable, c.allowed.editable && c.rights >= 4) << at;
    }
    // The cash side: insert and change of an open period take the datasett's.
    EXPECT_TRUE(takesDatasettCashAccounts(R::InsertRecord, false));
    EXPECT_TRUE(takesDatasettCashAccounts(R::SaveRecord, false));
    EXPECT_FALSE(takesDatasettCashAccounts(R::ChangeRecord, true));
    EXPECT_FALSE(takesDatasettCashAccounts(R::ViewRecord, false));
    EXPECT_FALSE(takesDatasettCashAccounts(R::DeleteRecord, false));
}

TEST(AttachmentFlowNames, TextsAndVoucherDocuments)
{
    const std::pair<const char *, const char *> texts[] = {
        {"/home/ola/Bilag/Taxi.kvittering.pdf", "Taxi"},
        {"C:\\Bilag.2016\\Hotell.pdf", "Hotell"},
        {"/mappe.med.punktum/uten", "uten"},
        {"/a/.skjult", ".skjult"},
        {"navn.", "navn"},
    };
    for (const auto &[path, text] : texts)
        EXPECT_EQ(AttachmentFlow::textFromFileName(QString::fromUtf8(path)), QString::fromUtf8(text)) << path;
    EXPECT_EQ(AttachmentFlow::textFromFileName(QStringLiteral("/x/") + QString(250, QLatin1Char('a'))).size(), 200);

    EXPECT_EQ(AttachmentFlow::voucherDocumentName(QStringLiteral("/arkiv "), QStringLiteral("2016"), 3, 17,
                                                  QStringLiteral(".docx")),
              QStringLiteral("/arkiv/2016- 3-17.docx"));
    const std::pair<const char *, bool> documents[] = {
        {"/arkiv/2016- 3-17.docx", true},
        {"/arkiv/2016-12-4.DOC", true},
        {"\\arkiv\\2016-12-4.doc", true},
        {"/arkiv/sub/2016- 3-17.docx", false},
        {"/annet/2016- 3-17.docx", false},
        {"/arkiv/Vedlegg 2016-3-17.pdf", false},
        {"/arkiv/2016- 3-17.pdf", false},
        {"2016- 3-17.docx", false},
    };
    for (const auto &[path, ours] : documents)
        EXPECT_EQ(AttachmentFlow::isProgramVoucherDocument(QString::fromUtf8(path), QStringLiteral("/arkiv/")), ours)
            << path;
    EXPECT_FALSE(AttachmentFlow::isProgramVoucherDocument(QStringLiteral("/2016- 3-17.docx"), QString()));
}

// --- a large attachment on each database ------------------------------------------------------------

class LargeAttachment : public CashbookForms, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        start(TestSupport::kindOf(GetParam()));
    }
};

TEST_P(LargeAttachment, TwentyMegabytesRoundTripByteForByte)
{
    QByteArray content(20 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919 + i / 4093) & 0xff);
    const QString file = writeFile("Bilag/Stor skanning.pdf", content);
    Script attach;
    attach.form([&](WindowController &w) {
        dropOn(w, w.window(), file);
        w.processPending();
        typeAccounts(w);
        type(w, "debet", QStringLiteral("1"));
        press(w, "ok");
    });
    ASSERT_EQ(newPosting(), ThreadContext::RequestCompleted);
    const std::vector<Record> rows = stored(3, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].blob(K_B::VEDLEGG) == content) << "stored byte for byte";

    Script open;
    open.form([](WindowController &w) { press(w, "apneDokument"); });
    onPosting(ThreadContext::ViewRecord, 3, 1);
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0], path("tmpdok/Vedlegg 2024-3-1.pdf"));
    QFile copy(shell.opened[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == content) << "opened byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Databases, LargeAttachment, ::testing::Values("sqlite", "postgres"));
} // namespace

namespace {
// A form whose set-up fails (here a table it needs is missing) never writes
// the number the list reserved for it: the list gives it back, so no empty
// posting stays behind and the next new posting gets the same number.
TEST_F(CashbookForms, AFormThatFailsItsSetUpLeavesNoReservedRow)
{
    QString error;
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("DROP TABLE \"%1\"").arg(TableNames::sqlName(TableId::Standardposteringer)), &error))
        << error.toStdString();
    Script run;   // the form never asks for a step: it does not open
    run.list([](WindowController &w) { press(w, "ny"); })
        .list([](WindowController &w) {
            EXPECT_EQ(postingList(w).browseModel().rows(), 0);
            press(w, "lukk");
        });
    dialogs().expectMessageContaining(QStringLiteral("could not be opened"), 1, QStringLiteral("File Access Error"));
    runList();
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 0) << "no reserving row left behind";
}
} // namespace

namespace {

// Qt's own dialogs in Norwegian, as the program loads them at start.
void loadQtTranslations()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return;
    translator = new QTranslator(QCoreApplication::instance());
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_nb", "qtbase_no", "qtbase_nn"})
        if (translator->load(QLatin1String(name), dir)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
}

} // namespace

// Pictures of the entry form and of its file chooser for a person to look
// at: runs only when PV_SCREENSHOT_DIR names a directory (best under Xvfb
// with PV_TEST_QPA=xcb), and writes skjema.png and filvelger.png there.
TEST_F(CashbookForms, Screenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    loadQtTranslations();
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    glo().IDENT = QStringLiteral("SYSTEM");
    Script run;
    run.form([&](WindowController &w) {
        typeAccounts(w, "6800");
        type(w, "klientnummer", QStringLiteral("123456789"));
        ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Taxi fra flyplassen etter kundemøte"));
        type(w, "debet", QStringLiteral("450,5"));
        settle();
        EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/skjema.png")));
        // the chooser as the program shows it, pictured and closed
        QTimer::singleShot(800, [&] {
            QWidget *chooser = QApplication::activeModalWidget();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<QFileDialog *>(top) && top->isVisible())
                    chooser = top;
            if (chooser) {
                EXPECT_TRUE(chooser->grab().save(out + QStringLiteral("/filvelger.png")));
                chooser->close();
            }
        });
        DialogsScope real(QtDialogs::shared());
        press(w, "velgDokument");
        w.processPending();
    });
    run.form([&](WindowController &w) { press(w, "avbryt"); });
    dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    newPosting();
}

namespace {
// The entry form when the server ends the connection while the form is
// open: on the server only.
class FormWithoutServer : public CashbookForms {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing("postgres"))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        start(FreshDatabase::Kind::Postgres);
    }
    void TearDown() override
    {
        if (region)
            region->database().allowConnections(nullptr);
        CashbookForms::TearDown();
    }
    void endConnections(bool refuseNew)
    {
        QString error;
        ASSERT_TRUE(region->database().endConnections(refuseNew, &error)) << error.toStdString();
    }
    void allowConnections()
    {
        QString error;
        ASSERT_TRUE(region->database().allowConnections(&error)) << error.toStdString();
    }
};

// "Avbryt" on a new posting whose number was reserved: after a restart
// the number goes back without a word; with the server still away the
// user is told once and the form closes all the same (the reserved row
// stays, as after a station that was switched off).
TEST_F(FormWithoutServer, ANewPostingClosesOnAvbrytAfterTheConnectionIsGone)
{
    {
        Script run;
        run.form([&](WindowController &w) {
            endConnections(false);
            press(w, "avbryt");
        });
        EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
        EXPECT_EQ(run.left(), 0);
        EXPECT_TRUE(dialogs().shown().empty()) << dialogs().messageTexts().join(u'\n').toStdString();
        EXPECT_EQ(direct(TableId::Kassebok)->count(), 0) << "the reserved number went back";
    }
    {
        bool stayed = false;
        Script run;
        run.form([&](WindowController &w) {
               endConnections(true);
               press(w, "avbryt");
           })
            .form([&](WindowController &w) {
                stayed = true;   // only reached when the form stayed open
                press(w, "avbryt");
            });
        dialogs().expectMessageContaining(TableError::text(TableError::ConnectionLost), 1,
                                          QStringLiteral("Transaction cancelled"));
        EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
        EXPECT_FALSE(stayed);
        EXPECT_EQ(dialogs().messageTexts().size(), 1) << "told once";
        allowConnections();
        EXPECT_EQ(direct(TableId::Kassebok)->count(), 1);
    }
}

// A code checked while the server is away is not called missing: the
// check says the read failed, typed or on OK, and opens no lookup list.
TEST_F(FormWithoutServer, ACodeCheckedWithTheServerAwaySaysTheReadFailed)
{
    int lookups = 0;
    Procedures::setCall(Procedure::BrowKoststed, [&] { ++lookups; });
    Script run;
    run.form([&](WindowController &w) {
        endConnections(true);
        type(w, "koststed", QStringLiteral("200"));
        EXPECT_EQ(lookups, 0);
        EXPECT_EQ(w.selectedControl(), ctl(w, "koststed"));

        Record k(&tableDef(TableId::Kassebok));
        k.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6300"));
        k.setText(K_B::KOSTSTED, QStringLiteral("100"));
        k.setText(K_B::FORMAAL, QStringLiteral("01"));
        k.setMoney(K_B::DEBET, Money::fromOre(100));
        const KontoCheck check = KontrollerKonti(k);
        EXPECT_EQ(check.field, int(K_B::HOVEDBOKKONTO));
        EXPECT_NE(check.message, QStringLiteral("Kontonummer finnes ikke!"));
        EXPECT_TRUE(check.message.contains(QStringLiteral("kunne ikke"))) << check.message.toStdString();

        allowConnections();
        press(w, "avbryt");
    });
    dialogs()
        .expectMessageContaining(QStringLiteral("Koden 200 kunne ikke kontrolleres"), 1, Advarsel)
        .expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    newPosting();
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(direct(TableId::Kassebok)->count(), 0) << "the server is back: the number went back";
}

} // namespace

// --- two stations on one posting ----------------------------------------------------------------------

namespace {

// The entry form of one station while another station (a context with a
// connection of its own) writes the same period, on each database.
class TwoStations : public CashbookForms, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        start(TestSupport::kindOf(GetParam()));
        for (int nr = 1; nr <= 5; ++nr)
            addPosting(3, nr, "6300", 10000, QByteArray("bilag ") + QByteArray::number(nr));
        auto t = direct(TableId::Kassebok);
        ASSERT_TRUE(writePeriodBalance(*t, QStringLiteral("2024"), 3, Money::fromOre(100000)));
    }

    // Runs fn as the other station: its own context, connection and managers.
    static void otherStation(const std::function<void()> &fn)
    {
        ThreadContext other(7);
        ContextScope scope(other);
        DictionaryStart(other);
        rm(TableId::Kassebok).open();
        fn();
        rm(TableId::Kassebok).close();
        DictionaryKill(other);
    }
    // The other station reads posting nr of period 3 into its buffer.
    static void fetchPosting(int nr)
    {
        Record &k = rec(TableId::Kassebok);
        k.clear();
        k.setText(K_B::AAR, QStringLiteral("2024"));
        k.setNum(K_B::BILAGSNR, nr);
        ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
    }
    static void changeText(int nr, const QString &text)
    {
        otherStation([&] {
            fetchPosting(nr);
            rec(TableId::Kassebok).setText(K_B::TEKST, text);
            ASSERT_EQ(rm(TableId::Kassebok).update(true), Level::Benign) << ThreadContext::current().errorText().toStdString();
        });
    }
    static void deletePosting(int nr)
    {
        otherStation([&] {
            fetchPosting(nr);
            ASSERT_EQ(rm(TableId::Kassebok).deleteRecord(false), Level::Benign) << ThreadContext::current().errorText().toStdString();
        });
    }

    // Numbers 1.. in order, and every running balance the incoming balance
    // plus the cash side's running sum.
    void expectNumbersAndBalances()
    {
        qint64 saldo = 100000;
        int expected = 0;
        for (const Record &r : stored()) {
            EXPECT_EQ(r.num(K_B::BILAGSNR), ++expected);
            saldo += r.money(K_B::DEBET_KASSE).ore() - r.money(K_B::KREDIT_KASSE).ore();
            EXPECT_EQ(r.money(K_B::SALDO).ore(), saldo) << "posting " << r.num(K_B::BILAGSNR);
        }
    }

    const QString notUpdated = QStringLiteral("Record Was Not Updated");
    const QString tryAgain = QStringLiteral("An error was experienced changing this record. Do you want to try to save again?");
};

// Station 1 changes the text; station 2, whose form was opened before,
// changes only the amount: after "try to save again?" both changes stand.
TEST_P(TwoStations, ARetriedSaveWritesOnlyTheFieldsThisUserChanged)
{
    Script run;
    run.form([&](WindowController &w) {
        changeText(2, QStringLiteral("Fra stasjon 1"));
        type(w, "debet", QStringLiteral("250"));
        press(w, "ok");
    });
    dialogs()
        .expectMessageContaining(QStringLiteral("changed by another station"), 1, notUpdated)
        .expectMessage(tryAgain, QStringLiteral("Yes"), QStringLiteral("Record Update Error"));
    EXPECT_EQ(onPosting(ThreadContext::ChangeRecord, 3, 2), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].text(K_B::TEKST), QStringLiteral("Fra stasjon 1")) << "the other station's text is kept";
    EXPECT_EQ(rows[1].money(K_B::DEBET).ore(), 25000);
    expectNumbersAndBalances();
}

// Station 1 deletes posting 1 (the period is renumbered and its balances
// written again) while station 2 edits posting 4: the renumbering and the
// balances are the program's own columns, not a change that refuses the
// save, and the posting stays where the renumbering moved it.
TEST_P(TwoStations, RenumberingAndBalancesByAnotherStationDoNotRefuseASave)
{
    Script run;
    run.form([&](WindowController &w) {
        deletePosting(1);
        type(w, "debet", QStringLiteral("300"));
        press(w, "ok");
    });
    EXPECT_EQ(onPosting(ThreadContext::ChangeRecord, 3, 4), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].text(K_B::TEKST), QStringLiteral("Bilag 4"));
    EXPECT_EQ(rows[2].money(K_B::DEBET).ore(), 30000);
    EXPECT_EQ(rows[3].text(K_B::TEKST), QStringLiteral("Bilag 5"));
    EXPECT_EQ(rows[3].money(K_B::DEBET).ore(), 10000);
    expectNumbersAndBalances();
}

// A field both stations changed is not written: the form shows the other
// station's value and names the field; the user's other change stays in
// the form and the next OK writes it.
TEST_P(TwoStations, AFieldChangedOnBothSidesKeepsTheOtherStationsValue)
{
    Script run;
    run.form([&](WindowController &w) {
           changeText(3, QStringLiteral("Fra stasjon 1"));
           ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Fra stasjon 2"));
           type(w, "debet", QStringLiteral("400"));
           press(w, "ok");
       })
        .form([&](WindowController &w) {
            EXPECT_FALSE(w.closing());
            EXPECT_EQ(ctl<QPlainTextEdit>(w, "tekst")->toPlainText(), QStringLiteral("Fra stasjon 1"));
            EXPECT_EQ(stored()[2].money(K_B::DEBET).ore(), 10000) << "nothing written yet";
            press(w, "ok");
        });
    dialogs()
        .expectMessageContaining(QStringLiteral("changed by another station"), 1, notUpdated)
        .expectMessage(tryAgain, QStringLiteral("Yes"), QStringLiteral("Record Update Error"))
        .expectMessageContaining(QStringLiteral(": TEKST."), 1, notUpdated);
    EXPECT_EQ(onPosting(ThreadContext::ChangeRecord, 3, 3), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].text(K_B::TEKST), QStringLiteral("Fra stasjon 1"));
    EXPECT_EQ(rows[2].money(K_B::DEBET).ore(), 40000);
    expectNumbersAndBalances();
}

// A posting deleted by another station while the form is open is reported
// after "try to save again?" and not written again.
TEST_P(TwoStations, APostingDeletedMeanwhileIsReportedNotWrittenAgain)
{
    Script run;
    run.form([&](WindowController &w) {
        deletePosting(2);
        type(w, "debet", QStringLiteral("500"));
        press(w, "ok");
    });
    dialogs()
        .expectMessageContaining(QStringLiteral("changed by another station"), 1, notUpdated)
        .expectMessage(tryAgain, QStringLiteral("Yes"), QStringLiteral("Record Update Error"))
        .expectMessageContaining(QStringLiteral("changed or deleted by another station"), 1,
                                 QStringLiteral("Record Retrieval Error"));
    EXPECT_EQ(onPosting(ThreadContext::ChangeRecord, 3, 2), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 4u);
    for (const Record &r : rows)
        EXPECT_EQ(r.money(K_B::DEBET).ore(), 10000) << "posting " << r.num(K_B::BILAGSNR);
    expectNumbersAndBalances();
}

PV_ON_BOTH_DATABASES(TwoStations);

} // namespace
