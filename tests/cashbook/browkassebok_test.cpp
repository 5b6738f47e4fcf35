// The cash-book list: its rules, its periods, its postings and buttons.
#include "cashbooklist.h"

using namespace CashbookListTest;

// --- rules without a window ---------------------------------------------------------------

TEST(CashbookListRules, IconsByAttachmentType)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Vedlegg 2024-1-3.doc", "Doc.ico"},   {"bilag.docx", "Dok.ico"},      {"x.PPT", "PPT.ico"},
        {"Vedlegg 2024-1-4.pdf", "Pdf.ico"},   {"plan.prj", "Prj.ico"},        {"regneark.xls", "Xls.ico"},
        {"regneark.xlsx", "Dok.ico"},          {"film.avi", "Mmp.ico"},         {"film.mpg", "Mmp.ico"},
        {"lyd.mp3", "Mmp.ico"},                {"lyd.wav", "Mmp.ico"},          {"setup.exe", "Pc.ico"},
        {"arkiv.zip", "Winzip.ico"},           {"/arkiv/uten punktum", "Dok.ico"}, {"", ""},
        {"   ", ""},
    };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(attachmentIconName(QString::fromUtf8(name)), QString::fromLatin1(icon)) << name;
    // one icon per name, drawn by the program
    for (const QString &name : cashbookIconNames()) {
        EXPECT_FALSE(cashbookIcon(name).isNull()) << name.toStdString();
        EXPECT_EQ(cashbookIcon(name).cacheKey(), cashbookIcon(name).cacheKey());
    }
    EXPECT_NE(cashbookIcon(QStringLiteral("Dok.ico")).cacheKey(), cashbookIcon(QStringLiteral("Doc.ico")).cacheKey());
    EXPECT_TRUE(cashbookIcon(QString()).isNull());
}

TEST(CashbookListRules, DatesAccountTextsAndWhatFollowsTheForm)
{
    EXPECT_EQ(listDateText(DayDate::fromDate(QDate(2016, 3, 5))), QStringLiteral(" 5.03.16"));
    EXPECT_EQ(listDateText(DayDate::fromDate(QDate(2009, 12, 24))), QStringLiteral("24.12.09"));
    EXPECT_EQ(listDateText(0), QString());
    EXPECT_EQ(joinAccountText(QStringLiteral("Reise "), QString(), QStringLiteral(" Prosjekt"), QStringLiteral("Drift")),
              QStringLiteral("Reise--Prosjekt-Drift"));

    constexpr int I = ThreadContext::InsertRecord, C = ThreadContext::ChangeRecord, D = ThreadContext::DeleteRecord;
    constexpr int OK = ThreadContext::RequestCompleted, NO = ThreadContext::RequestCancelled;
    struct Case {
        int request = 0, response = 0;
        bool autoNyPost = false;
        AfterFormSteps expect;
    };
    const Case cases[] = {
        {.request = I, .response = OK, .expect = {}},
        {.request = I, .response = OK, .autoNyPost = true, .expect = {.newInsert = true}},
        {.request = I, .response = NO, .autoNyPost = true, .expect = {.reload = true}},
        {.request = C, .response = OK, .autoNyPost = true, .expect = {}},
        {.request = C, .response = NO, .expect = {.reload = true}},
        {.request = D, .response = OK, .autoNyPost = true, .expect = {}},
        {.request = D, .response = NO, .expect = {.reload = true}},
    };
    for (const Case &c : cases) {
        const AfterFormSteps s = afterForm(c.request, c.response, c.autoNyPost);
        EXPECT_EQ(s.reload, c.expect.reload) << c.request << "/" << c.response;
        EXPECT_EQ(s.newInsert, c.expect.newInsert) << c.request << "/" << c.response;
    }
}

TEST_F(CashbookList, PeriodNavigationAcrossYears)
{
    region->open(TableId::Periode);
    Table &t = tbl(TableId::Periode);
    EXPECT_FALSE(lastRegisteredPeriod(t));
    for (auto [aar, p] : {std::pair{"2023", 11}, {"2023", 12}, {"2024", 1}, {"2024", 2}})
        addPeriod(QString::fromLatin1(aar), p);
    EXPECT_EQ(*lastRegisteredPeriod(t), (PeriodKey{QStringLiteral("2024"), 2}));
    EXPECT_EQ(*neighbourPeriod(t, {QStringLiteral("2023"), 12}, true), (PeriodKey{QStringLiteral("2024"), 1}));
    EXPECT_EQ(*neighbourPeriod(t, {QStringLiteral("2024"), 1}, false), (PeriodKey{QStringLiteral("2023"), 12}));
    EXPECT_FALSE(neighbourPeriod(t, {QStringLiteral("2024"), 2}, true));
    EXPECT_FALSE(neighbourPeriod(t, {QStringLiteral("2023"), 11}, false));
    // from a period that is not registered: the rows on either side of it
    EXPECT_EQ(*neighbourPeriod(t, {QStringLiteral("2023"), 13}, true), (PeriodKey{QStringLiteral("2024"), 1}));
    EXPECT_EQ(*neighbourPeriod(t, {QStringLiteral("2023"), 13}, false), (PeriodKey{QStringLiteral("2023"), 12}));
    EXPECT_EQ(*periodToShow(t, {QStringLiteral("2023"), 11}), (PeriodKey{QStringLiteral("2023"), 11}));
    EXPECT_EQ(*periodToShow(t, {QStringLiteral("2024"), 7}), (PeriodKey{QStringLiteral("2024"), 2}));
    EXPECT_EQ(*periodToShow(t, {QStringLiteral("1999"), 1}), (PeriodKey{QStringLiteral("2024"), 2}));
}

// --- the window -------------------------------------------------------------------------------

TEST_F(CashbookList, NoPeriodsShowsTheMessageAndOpensNoWindow)
{
    Driver driver;
    region->dialogs().expectMessage(NoPeriods, 1);
    EXPECT_EQ(run(), ThreadContext::RequestCancelled);
    EXPECT_EQ(driver.calls, 0) << "the window never waited for events";
    EXPECT_EQ(region->dialogs().shown().back().caption, QString()) << "a plain message";
    EXPECT_EQ(region->dialogs().shown().back().icon, Dialogs::None);
}

TEST_F(CashbookList, OpensOnTheLastPeriodAndMovesBetweenPeriods)
{
    for (auto [aar, p] : {std::pair{"2023", 11}, {"2023", 12}, {"2024", 1}, {"2024", 2}})
        addPeriod(QString::fromLatin1(aar), p, 1000 * p);
    addPosting({1, 1, QStringLiteral("januar")});
    addPosting({2, 2, QStringLiteral("februar")});
    addPosting({12, 40, QStringLiteral("desember"), 0, 0, QStringLiteral("6800"), {}, {}, QStringLiteral("2023")});
    glo().AAR = QStringLiteral("2023");   // the window always opens on the last period
    glo().PERIODE = 11;
    QStringList seen;
    auto look = [&](BrowKassebok &w) {
        seen << shownPeriod() + QLatin1Char(':') + shownTexts(w).join(QLatin1Char(','));
        EXPECT_EQ(ctl<QSpinBox>(w, "aar")->value(), glo().AAR.toInt());
        EXPECT_EQ(ctl<QSpinBox>(w, "periode")->value(), glo().PERIODE);
        EXPECT_EQ(ctl<QLabel>(w, "periodeTekst")->text(), QStringLiteral("Periode ") + glo().AAR + u'-'
                                                              + QString::number(glo().PERIODE));
    };
    auto spins = [](BrowKassebok &w, int aar, int periode) {
        ctl<QSpinBox>(w, "aar")->setValue(aar);
        ctl<QSpinBox>(w, "periode")->setValue(periode);
        w.post(WindowEvent::Accepted, ctl<QSpinBox>(w, "periode"));
    };
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(w.window()->windowTitle(), QStringLiteral("Kassebok [Testkasse]"));
            EXPECT_EQ(ctl<QLabel>(w, "inngSaldo")->text(), QStringLiteral("20,00"));
            EXPECT_EQ(ctl<QSpinBox>(w, "periode")->maximum(), 12);
            look(w);
            press(w, "nestePeriode");   // the last: nothing changes
        })
        .then([&](BrowKassebok &w) {
            look(w);
            press(w, "forrigePeriode");
        })
        .then([&](BrowKassebok &w) {
            look(w);
            press(w, "forrigePeriode");   // across the year
        })
        .then([&](BrowKassebok &w) {
            look(w);
            press(w, "forrigePeriode");
        })
        .then([&](BrowKassebok &w) {
            look(w);
            press(w, "forrigePeriode");   // the first: nothing changes
        })
        .then([&](BrowKassebok &w) {
            look(w);
            press(w, "nestePeriode");
        })
        .then([&](BrowKassebok &w) {
            look(w);
            spins(w, 2024, 7);   // not registered: the last registered period
        })
        .then([&](BrowKassebok &w) {
            look(w);
            spins(w, 2024, 1);
        })
        .then([&](BrowKassebok &w) { look(w); });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(seen, (QStringList{"2024-2:februar", "2024-2:februar", "2024-1:januar", "2023-12:desember", "2023-11:",
                                 "2023-11:", "2023-12:desember", "2024-2:februar", "2024-1:januar"}));
    EXPECT_EQ(driver.left(), 0);
}

TEST_F(CashbookList, ALockedPeriodIsRedAndClosingNeedsLevelFour)
{
    addPeriod(QStringLiteral("2024"), 1, 0, true);
    addPeriod(QStringLiteral("2024"), 2);
    addPosting({1, 1, QStringLiteral("låst")});
    addPosting({1, 2, QStringLiteral("også låst")});
    addPosting({2, 3, QStringLiteral("åpen")});
    std::vector<QColor> colours;
    auto colour = [&](BrowKassebok &w) {
        BrowseModel &m = w.postingList()->browseModel();
        for (int i = 0; i < m.rows(); ++i)
            for (int c = 0; c < m.columnCount(); ++c)
                colours.push_back(m.data(m.index(i, c), Qt::ForegroundRole).value<QColor>());
    };
    {
        Driver driver;
        driver
            .then([&](BrowKassebok &w) {
                EXPECT_FALSE(w.periodLocked());
                colour(w);
                EXPECT_TRUE(ctl<QPushButton>(w, "avsluttPeriode")->isEnabled());
                press(w, "forrigePeriode");
            })
            .then([&](BrowKassebok &w) {
                EXPECT_TRUE(w.periodLocked());
                EXPECT_TRUE(ctl<QPushButton>(w, "avsluttPeriode")->isEnabled()) << "for a locked period too";
                colour(w);
                press(w, "avsluttPeriode");
            });
        EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    }
    const int columns = 13;
    ASSERT_EQ(colours.size(), size_t(columns * 3));
    for (int i = 0; i < columns; ++i)
        EXPECT_FALSE(colours[size_t(i)].isValid()) << "an open period has the default colours";
    for (size_t i = columns; i < colours.size(); ++i)
        EXPECT_EQ(colours[i], QColor(255, 0, 0)) << "every column of every row";
    EXPECT_EQ(closings, QStringList{"2024-1"});

    // Level 3: the button is disabled, and a press does nothing.
    setRights(QStringLiteral("TESTER"), 3);
    closings.clear();
    Driver driver;
    driver.then([&](BrowKassebok &w) {
        EXPECT_FALSE(ctl<QPushButton>(w, "avsluttPeriode")->isEnabled());
        press(w, "avsluttPeriode");
    });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_TRUE(closings.isEmpty());
}

TEST_F(CashbookList, AttachmentIconsAndTheDocumentButton)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("word"), 100, 0, QStringLiteral("6800"), QStringLiteral("Vedlegg 2024-1-1.docx"),
                QByteArray("PK docx")});
    addPosting({1, 2, QStringLiteral("film"), 100, 0, QStringLiteral("6800"), QStringLiteral("/data/film.mpg")});
    addPosting({1, 3, QStringLiteral("ingen"), 100});
    RecordingShell shell;
    ShellScope shellScope(shell);
    QStringList icons;
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            BrowseModel &m = w.postingList()->browseModel();
            ASSERT_EQ(m.rows(), 3);
            for (int i = 0; i < m.rows(); ++i) {
                const QVariant v = m.data(m.index(i, 0), Qt::DecorationRole);
                QString name = QStringLiteral("none");
                for (const QString &n : cashbookIconNames())
                    if (v.isValid() && v.value<QIcon>().cacheKey() == cashbookIcon(n).cacheKey())
                        name = n;
                icons << name;
            }
            highlight(w, 3);
        })
        .then([&](BrowKassebok &w) {
            EXPECT_FALSE(ctl<QToolButton>(w, "dokument")->isEnabled()) << "no attachment";
            press(w, "dokument");   // a disabled button: nothing
        })
        .then([&](BrowKassebok &w) { highlight(w, 2); })
        .then([&](BrowKassebok &w) {
            EXPECT_TRUE(ctl<QToolButton>(w, "dokument")->isEnabled());
            EXPECT_EQ(ctl<QToolButton>(w, "dokument")->property("iconName").toString(), QStringLiteral("Mmp.ico"));
            press(w, "dokument");   // no stored copy: the path itself
        })
        .then([&](BrowKassebok &w) {
            highlight(w, 1);
            press(w, "dokument");   // the stored copy, written out first
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(icons, (QStringList{"Dok.ico", "Mmp.ico", "none"}));
    const QString copy = glo().TEMP_KATALOG_DOKUMENTER + QStringLiteral("/Vedlegg 2024-1-1.docx");
    EXPECT_EQ(shell.opened.join(u'|').toStdString(), (QStringList{QStringLiteral("/data/film.mpg"), copy}).join(u'|').toStdString());
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PK docx"));
}

// A stored copy the desktop has no program for is named in a message; its
// copy never lands in the start directory, also when the temporary
// document directory is not set or left at the start directory.
TEST_F(CashbookList, AnAttachmentNoProgramOpensIsNamedAndItsCopyStaysOutOfTheStartDirectory)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("bilag"), 100, 0, QStringLiteral("6800"), QStringLiteral("Vedlegg 2024-1-1.xyz"),
                QByteArray("innhold")});
    RecordingShell shell;
    shell.opens = false;
    ShellScope shellScope(shell);
    const QString start = m_dir.path();
    glo().STARTKATALOG = start;
    // The user's own private directory (in the user's cache directory).
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QDir(start).filePath(QStringLiteral("cache")).toLocal8Bit());
    const QString own = QDir(start).filePath(QStringLiteral("cache/pollendravikt/dokumenter"));
    const QString set = glo().TEMP_KATALOG_DOKUMENTER;
    struct Case { QString setting; QString copyDir; };
    const Case cases[] = {{set, set}, {QString(), own}, {start, own}, {start + QStringLiteral("/"), own}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        glo().TEMP_KATALOG_DOKUMENTER = c.setting;
        shell.opened.clear();
        region->dialogs().expectMessage(QStringLiteral("Finner ikke noe program som kan åpne Vedlegg 2024-1-1.xyz!"));
        Driver driver;
        driver.then([&](BrowKassebok &w) {
            highlight(w, 1);
            press(w, "dokument");
        });
        EXPECT_EQ(run(), ThreadContext::RequestCompleted);
        EXPECT_EQ(region->dialogs().pending(), 0);
        EXPECT_EQ(shell.opened, QStringList{c.copyDir + QStringLiteral("/Vedlegg 2024-1-1.xyz")});
        EXPECT_TRUE(QFile::exists(c.copyDir + QStringLiteral("/Vedlegg 2024-1-1.xyz")));
        EXPECT_FALSE(QFile::exists(start + QStringLiteral("/Vedlegg 2024-1-1.xyz"))) << "nothing in the start directory";
    }
    glo().STARTKATALOG.clear();
    if (cacheBefore.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cacheBefore);
}

TEST_F(CashbookList, LowerCaseFilterFindsCapitalsAndTheTotalsFollow)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPeriod(QStringLiteral("2024"), 2);
    addPosting({1, 1, QStringLiteral("TAXI TIL FLYPLASS"), 45050});
    addPosting({1, 2, QStringLiteral("Kontorrekvisita"), 12000});
    addPosting({1, 3, QStringLiteral("Taxi hjem"), 30001});
    addPosting({1, 4, QStringLiteral("Innskudd"), 0, 100000});
    addPosting({2, 5, QStringLiteral("taxi i neste periode"), 99900});
    // the summary of the period: one account without its master rows
    {
        auto k = direct(TableId::Konto_Hovedbokkonto);
        k->rec().clear();
        k->rec().setText(K_H::HOVEDBOKKONTO, QStringLiteral("6800"));
        k->rec().setText(K_H::TEKST, QStringLiteral("Kontorrekvisita "));
        k->add();
        auto f = direct(TableId::Konto_Formaal);
        f->rec().clear();
        f->rec().setText(K_F::FORMAAL, QStringLiteral("01"));
        f->rec().setText(K_F::TEKST, QStringLiteral("Drift"));
        f->add();
        auto s = direct(TableId::Sammendrag);
        for (auto [konto, debet] : {std::pair{"6800", 87051}, {"7140", 100}}) {
            s->rec().clear();
            s->rec().setText(SAM::AAR, QStringLiteral("2024"));
            s->rec().setNum(SAM::PERIODE, 1);
            s->rec().setText(SAM::HOVEDBOKKONTO, QString::fromLatin1(konto));
            s->rec().setText(SAM::KOSTSTED, QStringLiteral("100"));
            s->rec().setText(SAM::FORMAAL, QStringLiteral("01"));
            s->rec().setMoney(SAM::DEBET, Money::fromOre(debet));
            s->add();
            ASSERT_EQ(err(), 0);
        }
    }
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            press(w, "forrigePeriode");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(shownTexts(w).size(), 4);
            EXPECT_EQ(w.postingTotals().debet, Money::fromOre(87051));
            EXPECT_EQ(w.postingTotals().kredit, Money::fromOre(100000));
            EXPECT_EQ(ctl<QLabel>(w, "sumDebetKasse")->text(), QStringLiteral("870,51"));
            EXPECT_EQ(ctl<QLabel>(w, "sumKreditKasse")->text(), QStringLiteral("1.000,00"));
            ctl<QLineEdit>(w, "filter")->setText(QStringLiteral("taxi  "));
            w.post(WindowEvent::Accepted, ctl<QLineEdit>(w, "filter"));
            EXPECT_EQ(w.postingTotals().rows, 4) << "typing alone filters nothing";
            press(w, "settFilter");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(shownTexts(w), (QStringList{"TAXI TIL FLYPLASS", "Taxi hjem"}));
            EXPECT_EQ(glo().FILTER, QStringLiteral("taxi  "));
            EXPECT_EQ(w.postingTotals().debet, Money::fromOre(75051));
            EXPECT_EQ(w.postingTotals().kredit, Money());
            EXPECT_EQ(ctl<QLabel>(w, "sumDebetKasse")->text(), QStringLiteral("750,51"));
            // the summary tab: its own filter and totals, account texts joined
            BrowseModel &s = w.summaryList()->browseModel();
            ASSERT_EQ(s.rows(), 2);
            EXPECT_EQ(s.data(s.index(0, 6)).toString(), QStringLiteral("Kontorrekvisita---Drift"));
            EXPECT_EQ(s.data(s.index(1, 6)).toString(), QStringLiteral("---Drift")) << "no text left from another row";
            EXPECT_EQ(w.summaryTotals().debet, Money::fromOre(87151));
            ctl<QTabWidget>(w, "ark")->setCurrentIndex(1);
            ctl<QLineEdit>(w, "filterSammendrag")->setText(QStringLiteral("7140"));
            press(w, "settFilterSammendrag");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(w.summaryList()->browseModel().rows(), 1);
            EXPECT_EQ(w.summaryTotals().debet, Money::fromOre(100));
            EXPECT_EQ(ctl<QLabel>(w, "sumDebetSammendrag")->text(), QStringLiteral("1,00"));
            EXPECT_EQ(w.postingTotals().debet, Money::fromOre(75051)) << "the posting filter is kept";
            press(w, "nestePeriode");   // the filter follows to the next period
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(shownTexts(w), QStringList{"taxi i neste periode"});
            EXPECT_EQ(w.postingTotals().debet, Money::fromOre(99900));
            press(w, "slettFilter");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(glo().FILTER, QString());
            EXPECT_EQ(ctl<QLineEdit>(w, "filter")->text(), QString());
            EXPECT_EQ(w.postingTotals().rows, 1);
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(driver.left(), 0);
}

TEST_F(CashbookList, CopyIsDisabledOnAnEmptyListAndCopiesWithoutTheAttachment)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPeriod(QStringLiteral("2024"), 2);
    addPosting({1, 7, QStringLiteral("Taxi"), 45050, 0, QStringLiteral("7140"), QStringLiteral("Vedlegg 2024-1-7.pdf"),
                QByteArray("%PDF")});
    form.acts.push_back([](int request, Record &r) {
        // the copy as the form gets it
        EXPECT_EQ(request, ThreadContext::InsertRecord);
        EXPECT_EQ(r.text(K_B::HOVEDBOKKONTO), QStringLiteral("7140"));
        EXPECT_EQ(r.text(K_B::TEKST), QStringLiteral("Taxi"));
        EXPECT_EQ(r.money(K_B::DEBET), Money::fromOre(45050));
        EXPECT_EQ(r.text(K_B::FILNAVN_DOKUMENT), QString());
        EXPECT_EQ(r.num(K_B::BILAGSNR), 8);
        EXPECT_EQ(r.num(K_B::PERIODE), 1);
        return saveForm(request, r);
    });
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            // period 2 is empty
            EXPECT_FALSE(ctl<QPushButton>(w, "kopi")->isEnabled());
            press(w, "kopi");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_TRUE(form.calls.empty());
            press(w, "forrigePeriode");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_TRUE(ctl<QPushButton>(w, "kopi")->isEnabled());
            press(w, "kopi");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(shownTexts(w), (QStringList{"Taxi", "Taxi"}));
            EXPECT_FALSE(cashbookState().kopi);
            EXPECT_EQ(w.postingList()->browseModel().row(w.postingList()->currentRow()).rec.num(K_B::BILAGSNR), 8)
                << "positioned on the new posting";
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    ASSERT_EQ(form.calls.size(), 1u);
    EXPECT_TRUE(form.calls[0].reserved) << "the number was reserved before the form opened";
    EXPECT_EQ(period(QStringLiteral("2024"), 1, K_B::FILNAVN_DOKUMENT), (QStringList{"7:Vedlegg 2024-1-7.pdf", "8:"}));
    EXPECT_EQ(period(QStringLiteral("2024"), 1, K_B::HOVEDBOKKONTO), (QStringList{"7:7140", "8:7140"}));
    auto t = direct(TableId::Kassebok);
    t->rec().setText(K_B::AAR, QStringLiteral("2024"));
    t->rec().setNum(K_B::BILAGSNR, 8);
    t->get(K_B::KASSEBOK_KEY3);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(t->blobSize(K_B::VEDLEGG), 0) << "no stored copy on the copy";
}

// The posting buttons act on the posting list only: on the summary tab
// they are all disabled (a press there does nothing), and "Endre",
// "Slette" and "Kopi" need a posting.
TEST_F(CashbookList, PostingButtonsOnlyOnThePostingTabAndOnAPosting)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPeriod(QStringLiteral("2024"), 2);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050, 0, QStringLiteral("7140"), QStringLiteral("Vedlegg 2024-1-1.pdf"),
                QByteArray("%PDF")});
    const auto enabled = [](BrowKassebok &w) {
        QStringList on;
        for (const char *name : {"ny", "kopi", "endre", "slette", "dokument"})
            if (ctl<QAbstractButton>(w, name)->isEnabled())
                on << QString::fromLatin1(name);
        return on;
    };
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(enabled(w), QStringList{"ny"}) << "an empty period";
            press(w, "endre");
            press(w, "slette");
        })
        .then([&](BrowKassebok &w) { press(w, "forrigePeriode"); })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(enabled(w), (QStringList{"ny", "kopi", "endre", "slette", "dokument"}));
            ctl<QTabWidget>(w, "ark")->setCurrentIndex(1);
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(enabled(w), QStringList{}) << "the summary tab";
            for (const char *name : {"ny", "kopi", "endre", "slette"})
                press(w, name);
            key(w.postingList(), Qt::Key_Delete);   // the hidden list's key does nothing either
        })
        .then([&](BrowKassebok &w) { ctl<QTabWidget>(w, "ark")->setCurrentIndex(0); })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(enabled(w), (QStringList{"ny", "kopi", "endre", "slette", "dokument"}));
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_TRUE(form.calls.empty()) << "no form was opened";
    EXPECT_EQ(driver.left(), 0);
}

// Return opens the highlighted posting as "Endre" does, and in the filter
// entry sets the filter; Escape in the filter entry puts back the filter in
// force, then leaves the entry, and never closes the list; Escape on the
// list closes it.
TEST_F(CashbookList, ReturnAndEscapeInTheListAndTheFilter)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050});
    addPosting({1, 2, QStringLiteral("Porto"), 1200});
    form.acts.push_back([](int request, Record &r) {
        EXPECT_EQ(request, ThreadContext::ChangeRecord);
        EXPECT_EQ(r.text(K_B::TEKST), QStringLiteral("Porto"));
        return ThreadContext::RequestCancelled;
    });
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            highlight(w, 2);
            key(w.postingList(), Qt::Key_Return);
        })
        .then([&](BrowKassebok &w) {
            ASSERT_EQ(form.calls.size(), 1u);
            QLineEdit *filter = ctl<QLineEdit>(w, "filter");
            filter->setText(QStringLiteral("taxi"));
            key(filter, Qt::Key_Return);
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(glo().FILTER, QStringLiteral("taxi"));
            EXPECT_EQ(shownTexts(w), QStringList{"Taxi"});
            QLineEdit *filter = ctl<QLineEdit>(w, "filter");
            filter->setText(QStringLiteral("por"));
            filter->setFocus();
            key(filter, Qt::Key_Escape);
            EXPECT_EQ(filter->text(), QStringLiteral("taxi")) << "the filter in force is shown again";
            key(filter, Qt::Key_Escape);
        })
        .then([&](BrowKassebok &w) {
            EXPECT_FALSE(w.closing()) << "Escape in the filter entry does not close the list";
            EXPECT_EQ(glo().FILTER, QStringLiteral("taxi"));
            EXPECT_EQ(w.window()->focusWidget(), w.postingList()) << "the second Escape left the entry";
            key(w.postingList(), Qt::Key_Escape);
        })
        .then([&](BrowKassebok &) { ADD_FAILURE() << "Escape on the list did not close it"; });
    run();
    EXPECT_EQ(form.calls.size(), 1u);
    EXPECT_EQ(driver.left(), 1);
}

TEST_F(CashbookList, AutoNewPostingFollowsAnInsertButNotAChange)
{
    addPeriod(QStringLiteral("2024"), 1, 10000);
    addPosting({1, 1, QStringLiteral("første"), 0, 5000});
    // the balance as the posting's own save left it
    fm(TableId::Kassebok).open();
    ASSERT_TRUE(BeregnPeriodesaldo(QStringLiteral("2024"), 1, Money::fromOre(10000)));
    fm(TableId::Kassebok).close();
    glo().AUTO_NY_POST = 1;
    auto fill = [](const char *text, qint64 debet) {
        return [text, debet](int request, Record &r) {
            r.setText(K_B::TEKST, QString::fromUtf8(text));
            r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
            r.setMoney(K_B::DEBET, Money::fromOre(debet));
            return saveForm(request, r);
        };
    };
    form.acts.push_back(fill("andre", 2000));
    form.acts.push_back(fill("tredje", 1000));
    form.acts.push_back([](int, Record &) { return int(ThreadContext::RequestCancelled); });   // the user stops
    form.acts.push_back(fill("endret", 3000));   // the change
    Driver driver;
    driver.then([](BrowKassebok &w) { press(w, "ny"); })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(form.calls.size(), 3u) << "each saved insert opened the next at once";
            highlight(w, 2);
            press(w, "endre");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(form.calls.size(), 4u) << "no new posting after a change";
            EXPECT_EQ(shownTexts(w), (QStringList{"første", "endret", "tredje"}));
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    std::vector<int> requests;
    for (const FakeForm::Call &c : form.calls)
        requests.push_back(c.request);
    EXPECT_EQ(requests, (std::vector<int>{1, 1, 1, 2}));
    EXPECT_EQ(period(QStringLiteral("2024"), 1), (QStringList{"1:første", "2:endret", "3:tredje"}))
        << "the cancelled third insert gave its number back";
    // the running balance was written after each save: 100 + 50 - 30 - 10
    EXPECT_EQ(period(QStringLiteral("2024"), 1, K_B::SALDO), (QStringList{"1:150,00", "2:120,00", "3:110,00"}));
}

TEST_F(CashbookList, DeletingMidPeriodRenumbersAndCancellingChangesNothing)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPeriod(QStringLiteral("2024"), 2, 50000);
    for (int b = 1; b <= 5; ++b)
        addPosting({1, b, QStringLiteral("p1-%1").arg(b), 100});
    for (int b = 6; b <= 10; ++b)
        addPosting({2, b, QStringLiteral("p2-%1").arg(b), 0, 1000 * b});
    // the balances as the postings' own saves left them
    fm(TableId::Kassebok).open();
    ASSERT_TRUE(BeregnPeriodesaldo(QStringLiteral("2024"), 2, Money::fromOre(50000)));
    fm(TableId::Kassebok).close();
    form.acts.push_back([](int request, Record &r) {
        EXPECT_EQ(request, ThreadContext::DeleteRecord);
        EXPECT_EQ(r.num(K_B::BILAGSNR), 8);
        return saveForm(request, r);
    });
    form.acts.push_back([](int request, Record &) {
        EXPECT_EQ(request, ThreadContext::DeleteRecord);
        return int(ThreadContext::RequestCancelled);
    });
    Driver driver;
    driver
        .then([](BrowKassebok &w) {
            highlight(w, 8);
            press(w, "slette");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(cashbookState().deleted.bilagsnr, 8);
            EXPECT_EQ(shownTexts(w), (QStringList{"p2-6", "p2-7", "p2-9", "p2-10"}));
            EXPECT_EQ(w.postingList()->browseModel().row(w.postingList()->currentRow()).rec.text(K_B::TEKST),
                      QStringLiteral("p2-9"))
                << "on the posting that followed the deleted one";
            EXPECT_EQ(w.postingTotals().kredit, Money::fromOre(32000));
            highlight(w, 7);
            press(w, "slette");
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(period(QStringLiteral("2024"), 2), (QStringList{"6:p2-6", "7:p2-7", "8:p2-9", "9:p2-10"}));
    EXPECT_EQ(period(QStringLiteral("2024"), 1), (QStringList{"1:p1-1", "2:p1-2", "3:p1-3", "4:p1-4", "5:p1-5"}));
    // the running balance from the incoming 500.00
    EXPECT_EQ(period(QStringLiteral("2024"), 2, K_B::SALDO),
              (QStringList{"6:560,00", "7:630,00", "8:720,00", "9:820,00"}));
}

// A number reserved by an earlier version of the program that ended before
// its posting was saved (no registration: told by its blank account and
// amounts): shown as not saved, and "&Slette" removes it after a question
// (no form); the period is renumbered as after any delete.
TEST_F(CashbookList, AReservationLeftBehindIsShownAsNotSavedAndDeletedWithoutTheForm)
{
    region->dialogs().expectMessage(QStringLiteral("Bilag nr. 2 ble aldri lagret: stasjonen som reserverte nummeret, "
                                                   "ble avsluttet.|Skal bilaget slettes?"),
                                    1, QStringLiteral("Advarsel!"));
    addPeriod(QStringLiteral("2024"), 3, 100000);
    addPosting({3, 1, QStringLiteral("Kontor"), 10000});
    addPosting({3, 2, QString(), 0, 0, QString()});   // the reservation: no account, no amounts
    addPosting({3, 3, QStringLiteral("Reise"), 5000});
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            BrowseModel &m = w.postingList()->browseModel();
            ASSERT_EQ(m.rows(), 3);
            EXPECT_EQ(m.data(m.index(1, 9)).toString(), QStringLiteral("(ikke lagret)"));
            EXPECT_EQ(m.data(m.index(0, 9)).toString(), QStringLiteral("Kontor"));
            highlight(w, 2);
            press(w, "slette");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(shownTexts(w), (QStringList{"Kontor", "Reise"}));
            // a saved posting still goes through the form
            highlight(w, 2);
            press(w, "slette");
        });
    run();
    EXPECT_EQ(driver.left(), 0);
    ASSERT_EQ(form.calls.size(), 1u) << "the form opened for the saved posting only";
    EXPECT_EQ(form.calls[0].buffer.text(K_B::TEKST), QStringLiteral("Reise"));
    EXPECT_EQ(period(QStringLiteral("2024"), 3), (QStringList{"1:Kontor", "2:Reise"}));
    EXPECT_EQ(region->dialogs().shown().size(), 1u);
}

// The highlighted posting stays in view where it stood: after End and the
// window regaining focus, after a change through the form, and a new
// posting saved at the end is brought into view.
TEST_F(CashbookList, TheHighlightedPostingStaysInView)
{
    addPeriod(QStringLiteral("2024"), 1, 100000);
    for (int b = 1; b <= 80; ++b)
        addPosting({1, b, QStringLiteral("p%1").arg(b), 100});
    form.acts.push_back([](int request, Record &r) {
        r.setText(K_B::TEKST, QStringLiteral("endret"));
        return saveForm(request, r);
    });
    form.acts.push_back([](int request, Record &r) {
        r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        r.setText(K_B::TEKST, QStringLiteral("ny"));
        r.setMoney(K_B::DEBET, Money::fromOre(500));
        return saveForm(request, r);
    });
    const auto current = [](BrowKassebok &w) {
        BrowseManager *list = w.postingList();
        return list->currentRow() < 0 ? QString() : list->browseModel().row(list->currentRow()).rec.text(K_B::TEKST);
    };
    // the view's delayed layout runs, as it does once the window waits again
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    int offset = -1;
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            w.window()->resize(1000, 420);
            w.window()->show();
            settle();
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(w.postingList(), &end);
            settle();
            ASSERT_EQ(current(w), QStringLiteral("p80"));
            offset = w.postingList()->screenOffset();
            ASSERT_GT(offset, 0) << "the last row at the foot of the view";
            w.post(WindowEvent::GainFocus);
        })
        .then([&](BrowKassebok &w) {
            settle();
            EXPECT_EQ(current(w), QStringLiteral("p80"));
            EXPECT_EQ(w.postingList()->screenOffset(), offset) << "where it stood before";
            // a posting in the middle, changed through the form
            BrowseManager *list = w.postingList();
            BrowseModel &m = list->browseModel();
            for (int i = 0; i < m.rows(); ++i)
                if (m.row(i).rec.num(K_B::BILAGSNR) == 60)
                    list->setCurrentIndex(m.index(i, 1));
            list->scrollTo(list->currentIndex(), QAbstractItemView::PositionAtCenter);
            offset = list->screenOffset();
            ASSERT_GE(offset, 0);
            press(w, "endre");
        })
        .then([&](BrowKassebok &w) {
            settle();
            EXPECT_EQ(current(w), QStringLiteral("endret"));
            EXPECT_EQ(w.postingList()->screenOffset(), offset);
            press(w, "ny");
        })
        .then([&](BrowKassebok &w) {
            settle();
            EXPECT_EQ(current(w), QStringLiteral("ny"));
            EXPECT_GE(w.postingList()->screenOffset(), 0) << "the saved posting is in view";
        });
    run();
    EXPECT_EQ(driver.left(), 0);
}

TEST_F(CashbookList, ExplorerOpensTheArchiveForLevelFourAndTheDocumentsBelow)
{
    addPeriod(QStringLiteral("2024"), 1);
    RecordingShell shell;
    ShellScope shellScope(shell);
    const QString arkiv = m_dir.filePath(QStringLiteral("arkiv"));
    const QString dokumenter = m_dir.filePath(QStringLiteral("dokumenter"));
    {
        Driver driver;
        driver.then([](BrowKassebok &w) {
            EXPECT_EQ(ctl<QToolButton>(w, "explorer")->toolTip(), QStringLiteral("Åpne Windows Explorer i arkivkatalog"));
            press(w, "explorer");
        });
        run();
    }
    setRights(QStringLiteral("TESTER"), 3);
    {
        Driver driver;
        driver.then([](BrowKassebok &w) {
            EXPECT_EQ(ctl<QToolButton>(w, "explorer")->toolTip(),
                      QStringLiteral("Åpne Windows Explorer i dokumentkatalog"));
            press(w, "explorer");
        });
        run();
    }
    EXPECT_EQ(shell.opened, (QStringList{arkiv, dokumenter}));
}

TEST_F(CashbookList, ADroppedFileStartsAPostingWithIt)
{
    addPeriod(QStringLiteral("2024"), 1);
    const QString file = m_dir.filePath(QStringLiteral("Taxi.kvittering.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    form.acts.push_back([&](int request, Record &r) {
        EXPECT_EQ(request, ThreadContext::InsertRecord);
        EXPECT_EQ(r.text(K_B::FILNAVN_DOKUMENT), file);
        return int(ThreadContext::RequestCancelled);
    });
    Driver driver;
    driver.then([](BrowKassebok &w) {
        WindowEvent drop(WindowEvent::Drop, w.postingList());
        drop.text = QStringLiteral("%1/Taxi.kvittering.pdf").arg(QDir::currentPath());
        w.post(drop);
    });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    ASSERT_EQ(form.calls.size(), 1u);
    EXPECT_TRUE(form.calls[0].draSlipp);
    EXPECT_TRUE(form.calls[0].reserved);
    EXPECT_FALSE(cashbookState().draSlipp) << "the drop flag is spent";
    EXPECT_EQ(cashbookState().droppedFile, QString());
    EXPECT_EQ(period(QStringLiteral("2024"), 1), QStringList()) << "the cancelled posting gave its row back";
}

TEST_F(CashbookList, NoNumberIsReservedInALockedPeriodOrForAReader)
{
    addPeriod(QStringLiteral("2024"), 1, 0, true);
    Driver driver;
    driver.then([](BrowKassebok &w) { press(w, "ny"); });
    run();
    setRights(QStringLiteral("LESER"), 1);
    auto t = direct(TableId::Periode);
    t->rec().setText(PER::AAR, QStringLiteral("2024"));
    t->rec().setNum(PER::PERIODE, 1);
    t->get(PER::PERIODE_KEY);
    t->rec().setNum(PER::LOCK, 0);
    t->put();
    Driver driver2;
    driver2.then([](BrowKassebok &w) { press(w, "ny"); });
    run();
    ASSERT_EQ(form.calls.size(), 2u);
    for (const FakeForm::Call &c : form.calls) {
        EXPECT_EQ(c.request, ThreadContext::InsertRecord);
        EXPECT_FALSE(c.reserved);
        EXPECT_EQ(c.buffer.text(K_B::AAR), QStringLiteral("2024"));
        EXPECT_EQ(c.buffer.num(K_B::PERIODE), 1);
    }
    EXPECT_EQ(period(QStringLiteral("2024"), 1), QStringList());
}

TEST_F(CashbookList, TotalsAreSummedThroughTheTableNotTheScreen)
{
    // more postings than a page of the list holds; amounts that a binary
    // fraction cannot hold summed exactly
    addPeriod(QStringLiteral("2024"), 1);
    for (int b = 1; b <= 700; ++b)
        addPosting({1, b, b % 2 ? QStringLiteral("odde") : QStringLiteral("jevne"), 10, 1});
    const std::optional<ListTotals> all = sumPostings(QStringLiteral("2024"), 1, QString());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->debet, Money::fromOre(7000));
    EXPECT_EQ(all->kredit, Money::fromOre(700));
    const std::optional<ListTotals> odd = sumPostings(QStringLiteral("2024"), 1, QStringLiteral("ODD"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->rows, 350);
    EXPECT_EQ(odd->debet, Money::fromOre(3500));
    EXPECT_EQ(sumPostings(QStringLiteral("2024"), 2, QString())->rows, 0);
}

// A sum that cannot be read keeps the totals shown, and the totals are
// summed again at the next reset once the table can be read (before, they
// stayed stale until the period or a filter changed).
TEST_F(CashbookList, TotalsKeepTheirValuesWhenASumCannotBeReadAndFollowOnceItCan)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050});
    {
        auto s = direct(TableId::Sammendrag);
        s->rec().clear();
        s->rec().setText(SAM::AAR, QStringLiteral("2024"));
        s->rec().setNum(SAM::PERIODE, 1);
        s->rec().setText(SAM::HOVEDBOKKONTO, QStringLiteral("7140"));
        s->rec().setMoney(SAM::DEBET, Money::fromOre(45050));
        s->add();
        ASSERT_EQ(err(), 0);
    }
    const QString summary = TableNames::sqlName(TableId::Sammendrag);
    const auto rename = [&](const QString &from, const QString &to) {
        QString error;
        ASSERT_TRUE(region->database().exec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(from, to), &error))
            << error.toStdString();
    };
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(w.summaryTotals().debet, Money::fromOre(45050));
            rename(summary, QStringLiteral("borte"));
            addPosting({1, 2, QStringLiteral("Buss"), 3000});
            press(w, "settFilter");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(w.postingTotals().debet, Money::fromOre(48050));
            EXPECT_EQ(w.summaryTotals().debet, Money::fromOre(45050)) << "kept, not emptied";
            EXPECT_EQ(ctl<QLabel>(w, "sumDebetSammendrag")->text(), QStringLiteral("450,50"));
            // the summary list itself says it could not read its rows
            for (const ScriptedDialogs::Shown &box : region->dialogs().shown())
                EXPECT_EQ(box.caption, QStringLiteral("Record Retrieval Error")) << box.text.toStdString();
            region->dialogs().reset();
            rename(QStringLiteral("borte"), summary);
            addPosting({1, 3, QStringLiteral("Tog"), 2000});
            w.Reset();
            EXPECT_EQ(w.postingTotals().debet, Money::fromOre(50050)) << "summed again once the sums could be read";
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(driver.left(), 0);
}

TEST_F(CashbookList, CountListPeriodLookupAndReportsGetWhatTheyNeed)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPeriod(QStringLiteral("2024"), 2);
    {
        auto t = direct(TableId::Telleliste);
        t->rec().clear();
        t->rec().setText(TEL::AAR, QStringLiteral("2024"));
        t->rec().setNum(TEL::PERIODE, 1);
        t->rec().setText(TEL::KASSE_NR, QStringLiteral("Kasse 1"));
        t->add();
        ASSERT_EQ(err(), 0);
    }
    QStringList calls;
    BrowKassebok w;
    w.setCalled(BrowKassebok::CountList, [&] {
        const Record &r = rec(TableId::Telleliste);
        calls << QStringLiteral("telleliste %1 %2-%3 %4")
                     .arg(ThreadContext::current().request)
                     .arg(r.text(TEL::AAR))
                     .arg(r.num(TEL::PERIODE))
                     .arg(r.text(TEL::KASSE_NR));
        ThreadContext::current().request = 0;
        ThreadContext::current().response = ThreadContext::RequestCompleted;
    });
    w.setCalled(BrowKassebok::PeriodLookup, [&] {
        Record &r = rec(TableId::Periode);
        calls << QStringLiteral("perioder %1 %2-%3")
                     .arg(ThreadContext::current().request)
                     .arg(r.text(PER::AAR))
                     .arg(r.num(PER::PERIODE));
        r.setNum(PER::PERIODE, 1);   // the user chooses 2024-1
        ThreadContext::current().request = 0;
        ThreadContext::current().response = ThreadContext::RequestCompleted;
    });
    w.setCalled(BrowKassebok::Reports, [&] { calls << QStringLiteral("rapporter ") + glo().KALLER; });
    Driver driver;
    driver.then([](BrowKassebok &w) { press(w, "telleliste"); })
        .then([](BrowKassebok &w) { press(w, "velgPeriode"); })
        .then([&](BrowKassebok &w) {
            EXPECT_EQ(shownPeriod(), QStringLiteral("2024-1"));
            EXPECT_EQ(ThreadContext::current().response, ThreadContext::RequestCancelled)
                << "the lookup's answer is not passed on";
            press(w, "telleliste");
        })
        .then([](BrowKassebok &w) { press(w, "skrivUt"); });
    glo().KALLER.clear();
    EXPECT_EQ(w.RunWindow(), ThreadContext::RequestCompleted);
    EXPECT_EQ(calls, (QStringList{"telleliste 1 2024-2 ", "perioder 4 2024-2", "telleliste 2 2024-1 Kasse 1",
                                  "rapporter BrowKassebok"}));
    glo().KALLER.clear();
}

TEST_F(CashbookList, TheFrameStartsTheListOnAContextOfItsOwn)
{
    addPeriod(QStringLiteral("2023"), 12);
    addPeriod(QStringLiteral("2024"), 1);
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    Procedures::resetToDefaults();
    EXPECT_FALSE(Procedures::hasFactory(Procedure::BrowKassebok)) << "a stand-in until installed";
    installCashbookProcedures();
    ASSERT_TRUE(Procedures::hasFactory(Procedure::BrowKassebok));
    QPointer<WindowController> w = Procedures::start(Procedure::BrowKassebok);
    ASSERT_NE(w.data(), nullptr);
    EXPECT_NE(w->context(), &ThreadContext::current());
    EXPECT_EQ(w->procedureName(), QStringLiteral("BrowKassebok"));
    EXPECT_TRUE(w->window()->isVisible());
    EXPECT_EQ(shownPeriod(), QStringLiteral("2024-1"));
    EXPECT_EQ(w->context()->rights, 4);
    w->post(WindowEvent::Accepted, w->control<QPushButton>(QStringLiteral("lukk")));
    for (int i = 0; i < 20 && w; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(w.isNull()) << "closed, its context ended";
    Procedures::resetToDefaults();
    ProgramStart::setDictionaryHooks({}, {});
}

// The program ends with the list open and a posting saved on its context
// (as the entry form's "Lagre" leaves it), once the frame's loop has ended:
// the close-down (ProgramStart::run's, after Main) ends the list's context
// and connection, so the SQLite write-ahead log is checkpointed and removed
// and the database file alone holds the posting.
TEST_F(CashbookList, AClosedDownProgramLeavesEveryPostingInTheDatabaseFile)
{
    addPeriod(QStringLiteral("2024"), 1);
    const QString file = region->database().settings().sqliteFile();
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    Procedures::resetToDefaults();
    installCashbookProcedures();
    QPointer<WindowController> list;
    {
        list = Procedures::start(Procedure::BrowKassebok);
        ASSERT_NE(list.data(), nullptr);
        ContextScope scope(*list->context());
        Record &r = rec(TableId::Kassebok);
        r.clear();
        r.setText(K_B::AAR, QStringLiteral("2024"));
        r.setNum(K_B::PERIODE, 1);
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
        r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        r.setText(K_B::TEKST, QStringLiteral("lagret"));
        r.setMoney(K_B::DEBET, Money::fromOre(4200));
        syncCashAmounts(r);
        ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign);
    }
    // the frame's exit closed the list; its deferred delete never ran
    list->post(WindowEvent::CloseWindow);
    list->processPending();
    ASSERT_FALSE(list.isNull());
    WindowController::closeDownAll();
    ProgramStart::setDictionaryHooks({}, {});
    Procedures::resetToDefaults();
    EXPECT_TRUE(list.isNull()) << "the list and its context were not deleted";
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore) << "a window's connection was left open";

    // the test's own connections closed too: the last one checkpoints
    region->context().session().reset();
    if (outer)
        outer->session().reset();
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal"))) << "the write-ahead log was left behind";
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("alone.db"));
    ASSERT_TRUE(QFile::copy(file, copy));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aloneCopy"));
        db.setDatabaseName(copy);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM \"T1_Kassebok\" WHERE \"TEKST\" LIKE 'lagret%'")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1) << "the copy of the database file misses the posting";
    }
    QSqlDatabase::removeDatabase(QStringLiteral("aloneCopy"));
}

// In a frame of 1600 pixels the list opens showing every column, "Saldo"
// included, without scrolling; both lists head the four account parts
// "Kontonummer".
TEST_F(CashbookList, InAFrameOf1600PixelsEveryColumnIsInView)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050});
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    QMainWindow frame;
    showWindowArea(frame);
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    QPointer<WindowController> w = WindowController::startOnNewContext(std::make_unique<BrowKassebok>());
    ASSERT_NE(w.data(), nullptr);
    settle();
    auto *list = static_cast<BrowKassebok *>(w.data());
    BrowseManager &postings = *list->postingList();
    EXPECT_EQ(postings.horizontalScrollBar()->maximum(), 0) << "no column out of view";
    const int saldo = int(postings.browseModel().columnCount()) - 1;
    EXPECT_EQ(postings.browseModel().headerData(saldo, Qt::Horizontal).toString(), QStringLiteral("Saldo"));
    EXPECT_LE(postings.horizontalHeader()->sectionViewportPosition(saldo) + postings.horizontalHeader()->sectionSize(saldo),
              postings.viewport()->width());
    // a refused value is told in the frame's status bar too
    list->showRefusal(nullptr, QStringLiteral("Ugyldig dato"));
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Ugyldig dato"));
    // a picture for a person to look at, when asked for (PV_SCREENSHOT_DIR)
    if (const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !out.isEmpty()) {
        EXPECT_TRUE(frame.grab().save(out + QStringLiteral("/kassebok-i-rammen.png")));
    }
    // the heading over the account parts
    for (BrowseManager *l : {list->postingList(), list->summaryList()}) {
        QStringList grouped;
        for (int c = 0; c < l->browseModel().columnCount(); ++c)
            if (!l->columnGroup(c).isEmpty())
                grouped << l->columnGroup(c) + QLatin1Char('/') + l->browseModel().headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(grouped, (QStringList{"Kontonummer/Konto", "Kontonummer/Koststed", "Kontonummer/Prosjekt",
                                        "Kontonummer/Formål"}));
    }
    w->post(WindowEvent::Accepted, w->control<QPushButton>(QStringLiteral("lukk")));
    for (int i = 0; i < 20 && w; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(w.isNull());
    WindowController::setMdiArea(nullptr);
    ProgramStart::setDictionaryHooks({}, {});
}

// After a save the list stays scrolled where the user left it sideways.
TEST_F(CashbookList, ASaveKeepsTheListScrolledSideways)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050});
    form.acts.push_back([](int request, Record &r) {
        r.setText(K_B::TEKST, QStringLiteral("Porto"));
        r.setMoney(K_B::DEBET, Money::fromOre(1200));
        return saveForm(request, r);
    });
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    int scrolled = -1;
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            w.window()->resize(600, 500);
            settle();
            QScrollBar *bar = w.postingList()->horizontalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << "a narrow window scrolls sideways";
            bar->setValue(bar->maximum());
            scrolled = bar->value();
            press(w, "ny");
        })
        .then([&](BrowKassebok &w) {
            settle();
            EXPECT_EQ(shownTexts(w), (QStringList{"Taxi", "Porto"}));
            EXPECT_EQ(w.postingList()->currentRow(), 1) << "on the new posting";
            EXPECT_EQ(w.postingList()->horizontalScrollBar()->value(), scrolled);
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(driver.left(), 0);
}

// A picture of the list for a person to look at: runs only when
// PV_SCREENSHOT_DIR names a directory (under Xvfb with QT_QPA_PLATFORM=xcb,
// or offscreen), and writes kassebok.png and sammendrag.png there.
// The list over a posting whose voucher number another tool wrote beyond
// the field: the row is shown with the stored value marked and reported
// once. A picture for looking at (PV_SCREENSHOT_DIR), skipped otherwise.
TEST_F(CashbookList, ScreenshotOfAValueItsFieldCannotHold)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    addPeriod(QStringLiteral("2024"), 3, 212350);
    for (auto [nr, tekst, debet] : {std::tuple{31, "Taxi til flyplass", 45050}, {32, "Kontorrekvisita", 12990},
                                    {33, "Frimerker", 4200}, {34, "Parkering", 6000}})
        addPosting(Posting(3, nr, QString::fromUtf8(tekst), debet));
    ASSERT_TRUE(region->database().exec(QStringLiteral("UPDATE \"%1\" SET \"BILAGSNR\" = 40000 WHERE \"BILAGSNR\" = 33")
                                            .arg(TableNames::sqlName(TableId::Kassebok))));
    region->dialogs().expectMessageContaining(QStringLiteral("Ugyldig verdi i"));
    Driver driver;
    driver.then([&](BrowKassebok &w) {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/kassebok-ugyldig-verdi.png")));
    });
    run();
    EXPECT_EQ(region->dialogs().pending(), 0);
}

TEST_F(CashbookList, Screenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    addPeriod(QStringLiteral("2024"), 2, 150000, true);
    addPeriod(QStringLiteral("2024"), 3, 212350);
    {
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, QStringLiteral("2024"));
        t->rec().setNum(PER::PERIODE, 3);
        t->get(PER::PERIODE_KEY);
        t->rec().setText(PER::TEKST, QStringLiteral("Mars 2024"));
        t->put();
    }
    struct P {
        int nr;
        const char *konto;
        const char *tekst;
        qint64 debet, kredit;
        const char *fil;
        int day;
    };
    const P rows[] = {
        {31, "7140", "Taxi til flyplass", 45050, 0, "Vedlegg 2024-3-31.pdf", 1},
        {32, "6800", "Kontorrekvisita", 12990, 0, "Vedlegg 2024-3-32.docx", 4},
        {33, "1920", "Påfyll fra bank", 0, 500000, "", 5},
        {34, "6860", "Møtemat avdelingsmøte", 86400, 0, "Vedlegg 2024-3-34.jpg", 11},
        {35, "7140", "Parkering", 6000, 0, "Vedlegg 2024-3-35.pdf", 12},
        {36, "6540", "Inventar, hylle", 129900, 0, "Vedlegg 2024-3-36.xls", 18},
        {37, "7320", "Reklamefilm", 25000, 0, "Vedlegg 2024-3-37.mpg", 20},
        {38, "6800", "Frimerker", 4200, 0, "", 22},
        {39, "6900", "Mobiltelefon, lader", 34900, 0, "Vedlegg 2024-3-39.zip", 27},
        {40, "", "", 0, 0, "", 28},   // a reservation left behind
    };
    for (const P &p : rows) {
        Posting posting(3, p.nr, QString::fromUtf8(p.tekst), p.debet, p.kredit, QString::fromLatin1(p.konto),
                        QString::fromUtf8(p.fil), p.fil[0] ? QByteArray("x") : QByteArray());
        addPosting(posting);
        auto t = direct(TableId::Kassebok);
        t->rec().setText(K_B::AAR, QStringLiteral("2024"));
        t->rec().setNum(K_B::BILAGSNR, p.nr);
        t->get(K_B::KASSEBOK_KEY3);
        t->rec().setNum(K_B::DATO, DayDate::fromDate(QDate(2024, 3, p.day)));
        t->rec().setText(K_B::KAPPOST, QStringLiteral("1100"));
        t->put();
    }
    {
        auto k = direct(TableId::Konto_Hovedbokkonto);
        for (auto [konto, tekst] : {std::pair{"7140", "Reisekostnad"}, {"6800", "Kontorrekvisita"},
                                    {"6860", "Møter, kurs"}, {"6540", "Inventar"}}) {
            k->rec().clear();
            k->rec().setText(K_H::HOVEDBOKKONTO, QString::fromLatin1(konto));
            k->rec().setText(K_H::TEKST, QString::fromUtf8(tekst));
            k->add();
        }
        auto f = direct(TableId::Konto_Formaal);
        f->rec().clear();
        f->rec().setText(K_F::FORMAAL, QStringLiteral("01"));
        f->rec().setText(K_F::TEKST, QStringLiteral("Drift"));
        f->add();
        auto s = direct(TableId::Sammendrag);
        for (auto [konto, debet] : {std::pair{"6540", 129900}, {"6800", 17190}, {"6860", 86400}, {"7140", 51050},
                                    {"7999", 1000}}) {
            s->rec().clear();
            s->rec().setText(SAM::AAR, QStringLiteral("2024"));
            s->rec().setNum(SAM::PERIODE, 3);
            s->rec().setText(SAM::HOVEDBOKKONTO, QString::fromLatin1(konto));
            s->rec().setText(SAM::KOSTSTED, QStringLiteral("100"));
            s->rec().setText(SAM::FORMAAL, QStringLiteral("01"));
            s->rec().setMoney(SAM::DEBET, Money::fromOre(debet));
            s->add();
        }
    }
    for (auto [nr, tekst, debet] : {std::tuple{28, "Kaffe og melk", 8950}, {29, "Taxi", 31200}, {30, "Porto", 2400}})
        addPosting(Posting(2, nr, QString::fromUtf8(tekst), debet, 0, QStringLiteral("6800"),
                           QStringLiteral("Vedlegg 2024-2-%1.pdf").arg(nr), QByteArray("x")));
    form.acts.push_back([](int request, Record &r) {
        r.setText(K_B::TEKST, QStringLiteral("Bompenger"));
        r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("7140"));
        r.setMoney(K_B::DEBET, Money::fromOre(3200));
        return saveForm(request, r);
    });
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    Driver driver;
    driver
        .then([&](BrowKassebok &w) { press(w, "ny"); })   // the running balance is written after the save
        .then([&](BrowKassebok &w) {
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/kassebok.png")));
            ctl<QTabWidget>(w, "ark")->setCurrentIndex(1);
        })
        .then([&](BrowKassebok &w) {
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/sammendrag.png")));
            press(w, "forrigePeriode");
        })
        .then([&](BrowKassebok &w) {
            ctl<QTabWidget>(w, "ark")->setCurrentIndex(0);
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/laast.png")));
        });
    run();
}
