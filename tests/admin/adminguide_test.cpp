// docs/ADMIN.md followed step by step, through the real frame and windows,
// from an empty start directory: the region made in "Tabell innstillinger",
// its shared tables, the first datasett made from the datasett list of the
// administrator start with its tables, master data, a user with the rights
// the guide names; the user registers the first period and saves a
// posting. On PostgreSQL the server is set up by the guide's own SQL
// (adminguide-server.sh), the region is reached through the guide's data
// source with a daily login that may only read and write rows, the tables
// are made by vindrakel as the owner, and a second station, set up as the
// guide says, saves a posting too. Where the guide names keys ("Ny", the
// code, Tab, the text, Enter) the test reads them from the guide and types
// them, so a guide whose keys stopped working fails here.
#include "adminguidefixture.h"

namespace {
using TestSupport::chooseRow;
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;
}


void AdminGuide::administratorSession()
{
    const QString dir = startDirectory;
    int regionList = 0, regionForm = 0, datasettList = 0, datasettForm = 0, userForm = 0, frameStep = 0;
    FrameWindow frame(CommandLine(QStringList{accessCode()}), QDate::currentDate());
    WindowController::setTestDriver([&](WindowController &w) -> bool {
        const QString name = w.procedureName();
        if (name == QLatin1String("BrowInnstillinger")) {
            switch (regionList++) {
            case 0:   // 2. the region: the list opens empty, "&Ny"
                EXPECT_FALSE(ctl<BrowseManager>(w, "liste")->hasRows()) << "the start directory was not empty";
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ny"));
                return true;
            case 1:   // 3. the shared tables
                if (m_server) {
                    vindrakelAsGuideSays(QStringLiteral("Felles"), QStringLiteral("`vindrakel` by hand"));
                    chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                } else {
                    chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "endre"));
                }
                return true;
            default:
                chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
        }
        if (name == QLatin1String("FormInnstillinger")) {
            switch (regionForm++) {
            case 0:
                typeKeys(w, "regionNr", QStringLiteral("QX"));
                typeKeys(w, "beskrivelse", QStringLiteral("Region en"));
                typeKeys(w, "servernavn", m_server ? GuideDatabase : QStringLiteral("sqlite"));
                typeKeys(w, "databasenavn", m_server ? GuideDatabase : QStringLiteral("region-01.db"));
                typeKeys(w, "brukernavn", m_server ? DailyLogin : QString());
                typeKeys(w, "passord", m_server ? GuidePassword : QString());
                typeKeys(w, "felleskatalog", dir + QStringLiteral("/felles"));
                typeKeys(w, "arkivkatalog", dir + QStringLiteral("/arkiv"));
                return true;
            case 1:   // both directories are made when asked
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            case 2:   // SQLite: "&Endre", "Opprett fellestabeller"
                EXPECT_TRUE(ctl(w, "opprettFellestabeller")->isEnabled());
                dialogs.expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                                      QStringLiteral("Opprett fellestabeller"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "opprettFellestabeller"));
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (name == QLatin1String("BrowDatasett")) {   // 4. the first datasett, from the list of the start
            if (datasettList++ == 0) {
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ny"));
            } else {
                chooseRow(w, "liste", DAT::DATASETT, Datasett);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
            }
            return true;
        }
        if (name == QLatin1String("FormDatasett")) {
            switch (datasettForm++) {
            case 0:
                typeKeys(w, "datasett", Datasett);
                typeKeys(w, "datafile", QStringLiteral("HK"));
                typeKeys(w, "dokumentkatalog", dir + QStringLiteral("/hk/dokumenter"));
                typeKeys(w, "arkivkatalog", dir + QStringLiteral("/hk/arkiv"));
                return true;
            case 1:
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
                typeKeys(w, "uHovedbokkonto", QStringLiteral("6800"));
                return true;
            case 2:
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(2);
                typeKeys(w, "kasseHovedbokkonto", QStringLiteral("1900"));
                typeKeys(w, "kasseKoststed", QStringLiteral("100"));
                return true;
            case 3:
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "lagre"));
                return true;
            case 4:   // the datasett's tables
                if (m_server) {
                    vindrakelAsGuideSays(QStringLiteral("Datasett"), QStringLiteral("`vindrakel` by hand"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                } else {
                    EXPECT_TRUE(ctl(w, "vindrakel")->isEnabled());
                    dialogs.expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                                          QStringLiteral("Vindrakel."));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "vindrakel"));
                }
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (name == QLatin1String("FormSaksbehandler")) {   // 6. the user
            switch (userForm++) {
            case 0:
                typeKeys(w, "ident", QStringLiteral("kari"));
                return true;
            case 1:
                typeKeys(w, "navn", QStringLiteral("Kari Nordmann"));
                typeKeys(w, "datasett", Datasett);
                return true;
            case 2:
                typeKeys(w, "passord", QStringLiteral("sommer"));
                typeKeys(w, "bekreftPassord", QStringLiteral("sommer"));
                return true;
            case 3:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "lagre"));
                return true;
            case 4:   // the rights tab: "Alle" level 2, "Periode" level 4, with the guide's keys
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
                EXPECT_EQ(guideKeys(6).value(0), QStringLiteral("\"&Ny\""));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "nyRettighet"));
                return true;
            case 5:
                typeRowKeys(w, "rettighetListe", guideKeys(6).mid(1),
                            {{QStringLiteral("the table"), QStringLiteral("Alle")},
                             {QStringLiteral("the level"), QStringLiteral("2")}});
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "nyRettighet"));
                return true;
            case 6:
                typeRowKeys(w, "rettighetListe", guideKeys(6).mid(1),
                            {{QStringLiteral("the table"), QStringLiteral("Periode")},
                             {QStringLiteral("the level"), QStringLiteral("4")}});
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (&w != &frame)
            return false;
        switch (frameStep++) {
        case 0:   // master data
            frame.action(QStringLiteral("actHovedbokkonto"))->trigger();
            return true;
        case 1:   // 5. master data, a row at a time with the guide's keys
            for (const auto &[code, text] : {std::pair{"1900", "Kasse"}, {"6800", "Kontorrekvisita"}})
                typeGuideKeys(running(QStringLiteral("BrowHovedbokkonto")), "liste", guideKeys(5),
                              {{QStringLiteral("the code"), QString::fromUtf8(code)},
                               {QStringLiteral("the text"), QString::fromUtf8(text)}});
            pressIn(running(QStringLiteral("BrowHovedbokkonto")), "lukk");
            frame.action(QStringLiteral("actKoststed"))->trigger();
            return true;
        case 2:
            for (const auto &[code, text] : {std::pair{"100", "Administrasjon"}, {"200", "Drift"}})
                typeGuideKeys(running(QStringLiteral("BrowKoststed")), "liste", guideKeys(5),
                              {{QStringLiteral("the code"), QString::fromUtf8(code)},
                               {QStringLiteral("the text"), QString::fromUtf8(text)}});
            pressIn(running(QStringLiteral("BrowKoststed")), "lukk");
            frame.action(QStringLiteral("actFormaal"))->trigger();
            return true;
        case 3:
            typeGuideKeys(running(QStringLiteral("BrowFormaal")), "liste", guideKeys(5),
                          {{QStringLiteral("the code"), QStringLiteral("01")},
                           {QStringLiteral("the text"), QStringLiteral("Drift")}});
            pressIn(running(QStringLiteral("BrowFormaal")), "lukk");
            frame.action(QStringLiteral("actSaksbehandlere"))->trigger();
            return true;
        case 4:
            pressIn(running(QStringLiteral("BrowSaksbehandler")), "ny");   // the form runs here
            return true;
        case 5:
            pressIn(running(QStringLiteral("BrowSaksbehandler")), "lukk");
            return true;
        default:
            w.post(WindowEvent::CloseWindow);
            return true;
        }
    });
    runToEnd(frame);
    EXPECT_GE(frameStep, 6);
    EXPECT_GE(userForm, 8);
    checkBoxes();
}

QStringList GuideFixture::userPosts(bool firstPeriod, const QString &text, bool nyFails)
{
    resetGlobals();
    WindowDatasett::reset();
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("kari"), QStringLiteral("SOMMER"), day) == LoginResult::Ok;
    });
    if (nyFails)
        dialogs.expectMessage(QString());   // the failure, whatever it says
    int step = 0;
    int form = 0;
    FrameWindow frame(CommandLine(QStringList()), QDate::currentDate());
    WindowController::setTestDriver([&](WindowController &w) -> bool {
        if (w.procedureName() == QLatin1String("FormKasseBok")) {
            if (nyFails) {
                ADD_FAILURE() << "the entry form opened";
                w.post(WindowEvent::CloseWindow);
            } else if (form++ == 0) {
                // 8. account, cost centre, purpose, a text, the amount, key by key
                EXPECT_TRUE(guideStep(8).contains(
                    QStringLiteral("\"Ny\": account, cost centre, purpose, a text, the amount, \"OK\"")));
                typeKeys(w, "hovedbokkonto", QStringLiteral("6800"));
                typeKeys(w, "koststed", QStringLiteral("200"));
                typeKeys(w, "formaal", QStringLiteral("01"));
                typeKeys(w, "tekst", text);
                typeKeys(w, "debet", QStringLiteral("150"));
            } else if (form == 2) {
                EXPECT_TRUE(ctl(w, "ok")->isEnabled()) << "the expense account needs no voucher file";
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
            } else {
                QStringList shown;
                for (const ScriptedDialogs::Shown &s : dialogs.shown())
                    shown << s.text;
                ADD_FAILURE() << "the posting was not saved: " << shown.join(u'\n').toStdString();
                dialogs.expectMessage(QStringLiteral("Do you want to save the changes to this record?"),
                                      QStringLiteral("No"));
                w.post(WindowEvent::CloseWindow);
            }
            return true;
        }
        if (&w != &frame)
            return false;
        switch (step++) {
        case 0:
            EXPECT_EQ(glo().IDENT, QStringLiteral("KARI"));
            if (firstPeriod) {   // 7. the first period
                frame.action(QStringLiteral("toolPerioder"))->trigger();
                return true;
            }
            ++step;
            [[fallthrough]];
        case 1:
            if (firstPeriod) {
                typeGuideKeys(running(QStringLiteral("BrowPeriode")), "periodeListe", guideKeys(7),
                              {{QStringLiteral("the period number"), QStringLiteral("1")},
                               {QStringLiteral("the text"), QStringLiteral("Første periode")}});
                pressIn(running(QStringLiteral("BrowPeriode")), "lukk");
            }
            frame.action(QStringLiteral("toolKassebok"))->trigger();
            return true;
        case 2:
            pressIn(running(QStringLiteral("BrowKassebok")), "ny");   // the form runs here
            return true;
        case 3:
            pressIn(running(QStringLiteral("BrowKassebok")), "lukk");
            return true;
        default:
            w.post(WindowEvent::CloseWindow);
            return true;
        }
    });
    runToEnd(frame);
    EXPECT_GE(step, 4);
    EXPECT_GE(form, nyFails ? 0 : 2);
    const QStringList shown = dialogs.messageTexts();
    checkBoxes();
    return shown;
}

void AdminGuide::secondStation(const QString &station2)
{
    // The start directory's two settings files, and the site key for the
    // administrator's visit; the local directory set for this station.
    for (const QString &file : {QStringLiteral("Innstillinger.zrb"), QStringLiteral("Pollendravikt.ini"),
                                QString::fromLatin1(AdminAccess::KeyFileName)})
        ASSERT_TRUE(QFile::copy(QDir(startDirectory).filePath(file), QDir(station2).filePath(file))) << file.toStdString();
    ASSERT_TRUE(QDir::setCurrent(station2));
    resetGlobals();
    WindowDatasett::reset();
    int step = 0;
    {
        FrameWindow frame(CommandLine(QStringList{accessCode()}), QDate::currentDate());
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            const QString name = w.procedureName();
            if (name == QLatin1String("BrowInnstillinger")) {
                chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("BrowDatasett")) {
                chooseRow(w, "liste", DAT::DATASETT, Datasett);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (&w != &frame)
                return false;
            switch (step++) {
            case 0:
                frame.action(QStringLiteral("actLokaleInnstillinger"))->trigger();
                return true;
            case 1: {
                WindowController *local = running(QStringLiteral("FormLokaleInnstillinger"));
                EXPECT_TRUE(local);
                if (local) {
                    ContextScope scope(*local->context());
                    local->processPending();
                    EXPECT_EQ(ctl<QLineEdit>(*local, "tempKatalogIni")->text(), startDirectory)
                        << "the copied file names the first station's directory";
                    typeKeys(*local, "tempKatalogIni", station2);
                }
                pressIn(local, "ok");
                return true;
            }
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        runToEnd(frame);
    }
    EXPECT_GE(step, 2);
    checkBoxes();
    QFile shared(QDir(station2).filePath(QStringLiteral("Pollendravikt.ini")));
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(shared.readAll()).contains(QStringLiteral("Temp_katalog=") + station2 + u'\n'));
    // Then the copied key goes again; the station's users need none.
    EXPECT_TRUE(guideStep(9).contains(QStringLiteral("delete the copied key from this station")));
    EXPECT_TRUE(QFile::remove(QDir(station2).filePath(QString::fromLatin1(AdminAccess::KeyFileName))));
}

QStringList AdminGuide::postings()
{
    ThreadContext::current().session().reset();
    Table t(tableDef(TableId::Kassebok));
    const QString name = TableNames::nameFor(TableId::Kassebok, QStringLiteral("HK"));
    t.setNameSource(&name);
    t.open(AccessMode::ReadOnly);
    EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    QStringList out;
    t.rec().clear();
    t.set(K_B::KASSEBOK_KEY3, false);
    for (t.next(); err() == 0; t.next())
        out << QString::number(t.rec().num(K_B::BILAGSNR)) + u':' + rightTrimmed(t.rec().text(K_B::TEKST));
    ThreadContext::current().clearError();
    t.close();
    return out;
}

QStringList AdminGuide::rowsOf(TableId id, const QList<int> &fields)
{
    ThreadContext::current().session().reset();
    Table t(tableDef(id));
    const QString name = TableNames::nameFor(id, QStringLiteral("HK"));
    t.setNameSource(&name);
    t.open(AccessMode::ReadOnly);
    EXPECT_EQ(err(), 0) << name.toStdString() << ": " << ThreadContext::current().errorText().toStdString();
    QStringList out;
    t.rec().clear();
    t.set(0, false);
    for (t.next(); err() == 0; t.next()) {
        QStringList values;
        for (int f : fields)
            values << rightTrimmed(t.rec().value(f).toString());
        out << values.join(u':');
    }
    ThreadContext::current().clearError();
    t.close();
    return out;
}


TEST_P(AdminGuide, FromAnEmptyStartDirectoryToPostingStations)
{
    administratorSession();
    if (HasFailure())
        return;
    // what the guide's keys typed in the lists
    EXPECT_EQ(rowsOf(TableId::Konto_Hovedbokkonto, {K_H::HOVEDBOKKONTO, K_H::TEKST}),
              (QStringList{QStringLiteral("1900:Kasse"), QStringLiteral("6800:Kontorrekvisita")}));
    EXPECT_EQ(rowsOf(TableId::Konto_Koststed, {K_K::KOSTSTED, K_K::TEKST}),
              (QStringList{QStringLiteral("100:Administrasjon"), QStringLiteral("200:Drift")}));
    EXPECT_EQ(rowsOf(TableId::Konto_Formaal, {K_F::FORMAAL, K_F::TEKST}), QStringList{QStringLiteral("01:Drift")});
    EXPECT_EQ(rowsOf(TableId::Rettigheter, {RET::IDENT, RET::TABELL, RET::KLASSE}),
              (QStringList{QStringLiteral("KARI:Alle:2"), QStringLiteral("KARI:Periode:4")}));
    userPosts(true, QStringLiteral("Stasjon en"));
    if (HasFailure())
        return;
    EXPECT_EQ(rowsOf(TableId::Periode, {PER::PERIODE, PER::TEKST}), QStringList{QStringLiteral("1:Første periode")});
    EXPECT_EQ(postings(), QStringList{QStringLiteral("1:Stasjon en")});
    if (!m_server)
        return;   // SQLite serves one station
    QTemporaryDir station2;
    ASSERT_TRUE(station2.isValid());
    const QString second = QDir(station2.path()).canonicalPath();
    secondStation(second);
    userPosts(false, QStringLiteral("Stasjon to"));
    EXPECT_EQ(postings(), (QStringList{QStringLiteral("1:Stasjon en"), QStringLiteral("2:Stasjon to")}));
    QDir::setCurrent(startDirectory);
}

INSTANTIATE_TEST_SUITE_P(Databases, AdminGuide, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });
