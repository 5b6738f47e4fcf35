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
//
// The upgrade of section 9: a region as the version before the
// reservation table left it (no "Reservasjoner"; on PostgreSQL the grants
// per table of the earlier guide, no default privileges), then the
// section's steps as written, each station a process of its own, as the
// new version is.
#include "admin/adminprocs.h"
#include "admin/tablecreation.h"
#include "app/adminaccess.h"
#include "app/main_frame.h"
#include "app/programstart.h"
#include "app/startfixture.h"
#include "cashbook/cashbookprocs.h"
#include "masterdata/masterdataprocs.h"
#include "periods/periodprocs.h"
#include "platform/window/browsemanager.h"
#include "support/windowscript.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTest>
#include <iostream>

namespace {
using TestSupport::chooseRow;
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;

// The names the guide uses.
const QString GuideDatabase = QStringLiteral("region01");
const QString Owner = QStringLiteral("pv_eier");
const QString DailyLogin = QStringLiteral("pv_bruker");
const QString GuidePassword = QStringLiteral("...");
const QString Datasett = QStringLiteral("Hovedkasse");

// The guide's text.
QString guide()
{
    QFile f(QStringLiteral(PV_ADMIN_GUIDE));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// The text of the guide's section whose heading holds `heading`, up to the
// next heading of its level or above.
QString guideSection(const QString &heading)
{
    QString out;
    int level = 0;
    for (const QString &line : guide().split(u'\n')) {
        const int hashes = int(line.indexOf(QRegularExpression(QStringLiteral("[^#]"))));
        const bool isHeading = line.startsWith(u'#') && hashes > 0 && line.mid(hashes).startsWith(u' ');
        if (isHeading && level > 0 && hashes <= level)
            break;
        if (level > 0)
            out += line + u'\n';
        else if (isHeading && line.contains(heading))
            level = hashes;
    }
    EXPECT_GT(level, 0) << "no section " << heading.toStdString() << " in the guide";
    return out;
}

// Step n of section 5, its lines joined and white space made single.
QString guideStep(int n)
{
    const QString section = guideSection(QStringLiteral("From an empty database to two stations posting"));
    const QRegularExpression start(QStringLiteral("^%1\\. ").arg(n), QRegularExpression::MultilineOption);
    const QRegularExpression next(QStringLiteral("^%1\\. ").arg(n + 1), QRegularExpression::MultilineOption);
    const qsizetype from = section.indexOf(start);
    EXPECT_GE(from, 0) << "no step " << n << " in section 5";
    const qsizetype to = section.indexOf(next, from);
    return section.mid(from, to < 0 ? -1 : to - from).simplified();
}

// The keys a step of section 5 names ("the keys ... are "Ny", the code,
// Tab, the text, Enter"), one entry per key or text.
QStringList guideKeys(int step)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("keys (?:for one row )?are (\"&?Ny\", .*?, Enter)")).match(guideStep(step));
    EXPECT_TRUE(m.hasMatch()) << "step " << step << " of section 5 names no keys: " << guideStep(step).toStdString();
    return m.captured(1).split(QStringLiteral(", "));
}

// The editor open in a list's row.
QWidget *cellEditor(BrowseManager *list)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && list->viewport()->isAncestorOf(focus))
        return focus;
    for (QWidget *w : list->viewport()->findChildren<QWidget *>())
        if (!w->isHidden() && w->parentWidget() == list->viewport())
            return w;
    return nullptr;
}

// A text typed key by key into a form's entry (its old text selected, as
// Tab into it does), then the entry left.
void typeKeys(WindowController &w, const char *field, const QString &text)
{
    QWidget *e = ctl(w, field);
    ASSERT_TRUE(e);
    if (auto *line = qobject_cast<QLineEdit *>(e))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(e))
        plain->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    w.post(WindowEvent::Accepted, e);
    w.processPending();
}

// The guide's keys for one row after its "Ny", typed into the row's open
// cells: Tab and Enter as keys, anything else names a text typed key by
// key (its value from `texts`; in a cell that offers choices, typing the
// beginning of one chooses it). The row is written at the end.
void typeRowKeys(WindowController &w, const char *list, const QStringList &keys, const QHash<QString, QString> &texts)
{
    auto *l = w.control<BrowseManager>(QString::fromLatin1(list));
    ASSERT_TRUE(l) << list;
    ContextScope scope(*w.context());
    ASSERT_TRUE(l->editing()) << list << ": \"Ny\" opened no row";
    for (const QString &key : keys) {
        QWidget *editor = cellEditor(l);
        ASSERT_TRUE(editor) << list << ": no open cell for " << key.toStdString();
        if (key == QLatin1String("Tab")) {
            QTest::keyClick(editor, Qt::Key_Tab);
        } else if (key == QLatin1String("Enter")) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            ASSERT_TRUE(texts.contains(key)) << "the guide says \"" << key.toStdString() << "\", which this test does not know";
            QTest::keyClicks(editor, texts.value(key));
        }
        w.processPending();
    }
    EXPECT_FALSE(l->editing()) << list << ": the row is still being edited after the guide's keys";
    EXPECT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
}

// The guide's keys for one row ("Ny" first) in a list that adds rows in
// place, in a window running in the program's loop.
void typeGuideKeys(WindowController *w, const char *list, const QStringList &keys, const QHash<QString, QString> &texts)
{
    ASSERT_TRUE(w) << list;
    ASSERT_EQ(keys.value(0), QStringLiteral("\"Ny\""));
    pressIn(w, "ny");
    typeRowKeys(*w, list, keys.mid(1), texts);
}

class GuideFixture : public StartFixture {
protected:
    void SetUp() override
    {
        StartFixture::SetUp();
        ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
        installAdminProcedures();
        installCashbookProcedures();
        installPeriodProcedures();
        installMasterdataProcedures();
        TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
    }
    void TearDown() override
    {
        TableCreation::setProgram(QString());
        ProgramStart::setDictionaryHooks({}, {});
        StartFixture::TearDown();
    }

    // Every message box came as scripted; the script starts anew.
    void checkBoxes()
    {
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(u'\n').toStdString();
        dialogs.reset();
    }

    // The user's session on this station: the first period when asked, a
    // posting; or, when "Ny" in the cash book is to fail, that "Ny" alone.
    // The texts of the boxes shown.
    QStringList userPosts(bool firstPeriod, const QString &text, bool nyFails = false);
};

class AdminGuide : public GuideFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        m_server = GetParam() == "postgres";
        if (m_server && qEnvironmentVariable("PV_PG_SOCKET_DIR").isEmpty()) {
            if (TestSupport::requireServer())
                FAIL() << "CI=true but no PostgreSQL server was given";
            GTEST_SKIP() << "no PostgreSQL server for this run";
        }
        GuideFixture::SetUp();
        // An empty start directory (but for the fixture's own database,
        // which the guide's region does not use), the site key made first.
        const QStringList there = QDir(startDirectory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ASSERT_TRUE(there.filter(QRegularExpression(QStringLiteral("^(?!region\\.db)"))).isEmpty())
            << there.join(u' ').toStdString();
        // The site key of the administrator start (README.md).
        QFile key(QDir(startDirectory).filePath(QLatin1String(AdminAccess::KeyFileName)));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("0123456789abcdef0123456789abcdef\n");
        key.close();
        if (m_server) {
            m_odbcIni = QDir(startDirectory).filePath(QStringLiteral("odbc.ini"));
            ASSERT_EQ(server(QStringLiteral("setup"), {m_odbcIni}), 0);
            m_oldOdbcIni = qgetenv("ODBCINI");
            qputenv("ODBCINI", QFile::encodeName(m_odbcIni));
        }
        m_started = true;
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        GuideFixture::TearDown();
        if (m_server) {
            qputenv("ODBCINI", m_oldOdbcIni);
            EXPECT_EQ(server(QStringLiteral("cleanup")), 0);
        }
    }

    // adminguide-server.sh with the guide; its exit status.
    static int server(const QString &action, const QStringList &more = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(PV_ADMINGUIDE_SERVER), action,
                                                    QStringLiteral(PV_ADMIN_GUIDE)} + more);
        const bool ended = p.waitForFinished(60000);
        const QByteArray output = p.readAll();
        EXPECT_TRUE(ended && p.exitCode() == 0) << action.toStdString() << ": " << output.toStdString();
        return ended ? p.exitCode() : -1;
    }

    // vindrakel by hand, with the command line the guide's section writes
    // for this function, run in the start directory with the owner's
    // password on standard input. On SQLite the server words are those the
    // section gives for SQLite ("Server=sqlite ..."), with an empty line as
    // the password.
    void vindrakelAsGuideSays(const QString &funksjon, const QString &section)
    {
        const QString text = guideSection(section);
        QStringList arguments;
        for (const QString &line : text.split(u'\n')) {
            const QStringList words = line.simplified().split(u' ');
            if (words.size() > 1 && words[0].endsWith(QStringLiteral("/vindrakel"))
                && words[1] == QStringLiteral("Funksjon=") + funksjon)
                arguments = words.mid(1);
        }
        ASSERT_FALSE(arguments.isEmpty()) << "no vindrakel Funksjon=" << funksjon.toStdString() << " in "
                                          << section.toStdString();
        EXPECT_TRUE(arguments.contains(QStringLiteral("Bruker=") + Owner)) << "the owner makes the tables";
        QString password = GuidePassword;
        if (!m_server) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("`(Server=sqlite [^`]*)`")).match(text.simplified());
            ASSERT_TRUE(m.hasMatch()) << "no SQLite words in " << section.toStdString();
            const QStringList sqlite = m.captured(1).split(u' ');
            for (QString &a : arguments)
                for (const QString &w : sqlite)
                    if (a.section(u'=', 0, 0) == w.section(u'=', 0, 0))
                        a = w;
            password.clear();
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(startDirectory);
        p.start(QStringLiteral(PV_VINDRAKEL), arguments);
        p.write(password.toUtf8() + '\n');
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << arguments.join(u' ').toStdString() << ": " << p.readAll().toStdString();
    }

    QString accessCode() const
    {
        QFile f(QDir::current().filePath(QLatin1String(AdminAccess::KeyFileName)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QStringLiteral("Admin=") + AdminAccess::code(f.readAll().trimmed(), QDate::currentDate());
    }

    // The administrator's first session (sections 2 and 5 of the guide).
    void administratorSession();
    // The second station set up as the guide says (section 5, step 6).
    void secondStation(const QString &station2);
    // The postings of the datasett, "number:text", read past every buffer.
    QStringList postings();
    // The rows of a table of the region (the datasett's under its prefix),
    // those fields of each joined by ":", in key order.
    QStringList rowsOf(TableId id, const QList<int> &fields);
    // Every row of every table of the region but the reservations, by
    // table, and the sums of the cash book's amounts.
    QStringList regionData();
    // A station of the new version on this start directory, a process of
    // its own (GuideStation.Run): "ny" or "post" with the posting's text.
    // Its output.
    QString station(const QString &role, const QString &text = QString());

    bool m_server = false;
    bool m_started = false;
    QString m_odbcIni;
    QByteArray m_oldOdbcIni;
};

void AdminGuide::administratorSession()
{
    const QString dir = startDirectory;
    int regionList = 0, regionForm = 0, datasettList = 0, datasettForm = 0, userForm = 0, frameStep = 0;
    FrameWindow frame(CommandLine(QStringList{accessCode()}), QDate::currentDate());
    WindowController::setTestDriver([&](WindowController &w) -> bool {
        const QString name = w.procedureName();
        if (name == QLatin1String("BrowInnstillinger")) {
            switch (regionList++) {
            case 0:   // 1. the region: "&Ny"
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ny"));
                return true;
            case 1:   // 2. the shared tables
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
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "opprettFellestabeller"));
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (name == QLatin1String("BrowDatasett")) {   // 3. the datasett list of the start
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
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "vindrakel"));
                }
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (name == QLatin1String("FormSaksbehandler")) {   // 4. the user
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
            if (firstPeriod) {   // 5. the first period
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

QStringList AdminGuide::regionData()
{
    SqlSession &s = ThreadContext::current().session();
    s.reset();
    EXPECT_TRUE(s.ensureOpen()) << ThreadContext::current().errorText().toStdString();
    QStringList out;
    {
        QSqlDatabase db = s.database();
        const auto quoted = [&](TableId id) { return s.sqlDialect().quote(TableNames::nameFor(id, QStringLiteral("HK"))); };
        for (int i = 0; i < TableCount; ++i) {
            const TableId id = TableId(i);
            if (tableDef(id).storage != TableDef::Storage::Sql)
                continue;
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + quoted(id) + QStringLiteral(" ORDER BY ")
                               + s.sqlDialect().quote(QStringLiteral("ID"))))
                << quoted(id).toStdString() << ": " << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList values;
                for (int c = 0; c < q.record().count(); ++c)
                    values << q.value(c).toString();
                out << quoted(id) + u':' + values.join(u'|');
            }
        }
        QSqlQuery sums(db);
        EXPECT_TRUE(sums.exec(QStringLiteral("SELECT count(*), sum(\"DEBET\"), sum(\"KREDIT\") FROM ")
                              + quoted(TableId::Kassebok)));
        if (sums.next())
            out << QStringLiteral("sums:%1|%2|%3").arg(sums.value(0).toString(), sums.value(1).toString(),
                                                       sums.value(2).toString());
    }
    s.reset();
    return out;
}

QString AdminGuide::station(const QString &role, const QString &text)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PV_GUIDE_STATION"), role);
    env.insert(QStringLiteral("PV_GUIDE_STATION_DIR"), startDirectory);
    env.insert(QStringLiteral("PV_GUIDE_STATION_TEXT"), text);
    int status = -1;
    const QString output = TestSupport::runTestProcess(QStringLiteral("GuideStation.Run"), env, false, &status);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return output;
}

// A station of the upgrade test: the user's session on the start
// directory it is given; skipped unless started so.
class GuideStation : public GuideFixture {
protected:
    void SetUp() override
    {
        m_role = qEnvironmentVariable("PV_GUIDE_STATION");
        if (m_role.isEmpty())
            GTEST_SKIP() << "runs only as a station of the upgrade test";
        GuideFixture::SetUp();
        startDirectory = qEnvironmentVariable("PV_GUIDE_STATION_DIR");
        ASSERT_TRUE(QDir::setCurrent(startDirectory));
    }
    void TearDown() override
    {
        if (!m_role.isEmpty())
            GuideFixture::TearDown();
    }
    QString m_role;
};

} // namespace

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

// The upgrade of section 9 on a region the version before the reservation
// table made: on PostgreSQL the daily login's "Ny" says what the
// administrator must run, first the table creation, then the grants; the
// section's steps as written mend it, and the region's data is the same
// row for row afterwards.
TEST_P(AdminGuide, UpgradeOfARegionOfThePreviousVersionAsSection9Says)
{
    const QString upgrade = QStringLiteral("Installing a new version");
    administratorSession();
    if (HasFailure())
        return;
    userPosts(true, QStringLiteral("Før oppgraderingen"));
    if (HasFailure())
        return;
    // The region as the previous version left it.
    ThreadContext::current().session().reset();
    if (m_server) {
        ASSERT_EQ(server(QStringLiteral("previous")), 0);
    } else {
        SqlSession &s = ThreadContext::current().session();
        ASSERT_TRUE(s.ensureOpen());
        QSqlQuery drop(s.database());
        ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE \"Reservasjoner\""))) << drop.lastError().text().toStdString();
        drop.finish();
        s.reset();
    }
    const QStringList before = regionData();
    ASSERT_GT(before.size(), 10);

    // What the section says the daily login meets, as the station shows it.
    const QString said = guideSection(upgrade).simplified();
    const auto quoted = [&](const QString &start) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"") + QRegularExpression::escape(start) + QStringLiteral("[^\"]*\""))
                                              .match(said);
        EXPECT_TRUE(m.hasMatch()) << "the section quotes no message starting " << start.toStdString();
        return m.captured(0).mid(1).chopped(1);
    };
    const auto shows = [](const QString &output, const QString &message) {
        for (const QString &line : output.split(u'\n'))
            if (line.startsWith(QStringLiteral("shown: ")) && line.simplified().replace(u'|', u' ').contains(message))
                return true;
        return false;
    };
    if (m_server) {
        const QString missing = quoted(QStringLiteral("Tabellen Reservasjoner mangler"));
        const QString first = station(QStringLiteral("ny"));
        EXPECT_TRUE(shows(first, missing)) << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("permission denied for schema public"))) << first.toStdString();
    }
    // 3. the table creation as the owner
    vindrakelAsGuideSays(QStringLiteral("Felles"), upgrade);
    vindrakelAsGuideSays(QStringLiteral("Datasett"), upgrade);
    if (m_server) {
        // the table made, its rights not yet given
        const QString rights = quoted(QStringLiteral("Denne påloggingen har ikke rett"));
        const QString second = station(QStringLiteral("ny"));
        EXPECT_TRUE(shows(second, rights)) << second.toStdString();
        // 4. the grants
        ASSERT_EQ(server(QStringLiteral("section"), {upgrade}), 0);
    }
    EXPECT_EQ(regionData(), before) << "the upgrade changed the region's data";
    // 5. a posting on the new version
    const QString posted = station(QStringLiteral("post"), QStringLiteral("Etter oppgraderingen"));
    EXPECT_FALSE(posted.contains(QStringLiteral("shown: "))) << posted.toStdString();
    EXPECT_EQ(postings(), (QStringList{QStringLiteral("1:Før oppgraderingen"), QStringLiteral("2:Etter oppgraderingen")}));
}

TEST_F(GuideStation, Run)
{
    const bool nyFails = m_role == QLatin1String("ny");
    for (const QString &text : userPosts(false, qEnvironmentVariable("PV_GUIDE_STATION_TEXT"), nyFails))
        std::cout << "shown: " << QString(text).replace(u'\n', u' ').toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Databases, AdminGuide, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });
