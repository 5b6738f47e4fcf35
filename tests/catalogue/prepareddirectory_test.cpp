// The start directory scripts/prepare-default makes, used as a new clerk
// uses it, through the real frame and windows: a posting with its voucher,
// a standard posting on the prepared chart, the count list, "Avslutt periode" with its difference posting and the
// archived period summary (the PDF on disk and in the period row); then
// every entry of the report list "Rapporter" run with "&Lag rapport".
#include "prepareddirectory.h"
#include <sys/stat.h>

namespace {
using Prepared::PreparedDirectory;
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;
} // namespace

TEST_F(PreparedDirectory, AClerkPostsCountsClosesTheMonthAndRunsEveryReport)
{
    const QDate today = QDate::currentDate();
    const QString aar = QString::number(today.year());
    const int periode = today.month();
    user.voucher = QDir(startDirectory).filePath(QStringLiteral("kvittering.pdf"));
    {
        QFile f(user.voucher);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n% kvittering for salg av brosjyrer\n");
    }
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("DEMO"), QStringLiteral("DEMO"), day) == LoginResult::Ok;
    });

    int frameStep = 0, entryStep = 0, countStep = 0, formStep = 0, standardStep = 0;
    QStringList closingMessages, externalMessages;
    struct Run {
        QString entry, report;
        int messages = 0, documents = 0, printed = 0, saved = 0, started = 0;
        QStringList texts;
    };
    std::vector<Run> runs;
    QStringList listed;

    {
        FrameWindow frame(CommandLine(QStringList()), today);
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            const QString name = w.procedureName();
            if (name == QLatin1String("BrowDatasett")) {   // level 4: the datasett at start
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("FormKasseBok")) {
                // one field per step: each is taken before the next is typed
                switch (entryStep++) {
                case 0:   // a sale paid in cash, on the prepared chart, with its voucher
                    type(w, "hovedbokkonto", QStringLiteral("3900"));
                    return true;
                case 1:
                    type(w, "koststed", QStringLiteral("2000"));
                    return true;
                case 2:
                    type(w, "formaal", QStringLiteral("200"));
                    return true;
                case 3:
                    ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Salg av brosjyrer"));
                    w.post(WindowEvent::Accepted, ctl<QPlainTextEdit>(w, "tekst"));
                    return true;
                case 4:
                    type(w, "kredit", QStringLiteral("1000,00"));
                    return true;
                case 5:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velgDokument"));
                    return true;
                case 6:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                case 7:   // the closing's difference posting, as the closing primed it
                    EXPECT_EQ(ctl<QLineEdit>(w, "hovedbokkonto")->text().trimmed(), QStringLiteral("7790"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                default:
                    ADD_FAILURE() << "the entry form stays open: "
                                  << user.messages.join(QStringLiteral(" / ")).toStdString();
                    return false;
                }
            }
            if (name == QLatin1String("FormStandardpostering")) {
                switch (standardStep++) {
                case 0:
                    type(w, "beskrivelse", QStringLiteral("Bevertning"));
                    return true;
                case 1:
                    type(w, "hovedbokkonto", QStringLiteral("7350"));
                    return true;
                case 2:
                    type(w, "koststed", QStringLiteral("3000"));
                    return true;
                case 3:
                    type(w, "prosjekt", QStringLiteral("10010"));
                    return true;
                case 4:
                    type(w, "formaal", QStringLiteral("200"));
                    return true;
                case 5:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                default:
                    ADD_FAILURE() << "the standard-posting form stays open: "
                                  << user.messages.join(QStringLiteral(" / ")).toStdString();
                    return false;
                }
            }
            if (name == QLatin1String("FormRapport")) {
                switch (formStep++) {
                case 0:
                    type(w, "rapport", QStringLiteral("Kassebok fra rapportgenerator"));
                    return true;
                case 1:
                    type(w, "rapportnavn", QStringLiteral("KASSEBOK"));
                    return true;
                case 2:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                default:
                    ADD_FAILURE() << "the report form stays open: "
                                  << user.messages.join(QStringLiteral(" / ")).toStdString();
                    return false;
                }
            }
            if (name == QLatin1String("Skjema_telleliste")) {
                // 1 x 500, 2 x 200, 4 x 20, 1 x 10: 990,00; at the closing
                // the form opens again on it and is left as it is
                const std::pair<const char *, const char *> counts[] = {
                    {"kr500", "1"}, {"kr200", "2"}, {"kr20", "4"}, {"kr10", "1"}};
                const int step = countStep++;
                if (step < 4) {
                    type(w, counts[step].first, QString::fromLatin1(counts[step].second));
                    return true;
                }
                if (step > 5) {
                    ADD_FAILURE() << "the count list stays open: "
                                  << user.messages.join(QStringLiteral(" / ")).toStdString();
                    return false;
                }
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
            if (&w != &frame)
                return false;
            switch (frameStep++) {
            case 0:
                w.post(WindowEvent::Accepted, ctl<QObject>(w, "toolKassebok"));
                return true;
            case 1:
                pressIn(running(QStringLiteral("BrowKassebok")), "ny");
                return true;
            case 2:   // a standard posting on the prepared chart
                frame.action(QStringLiteral("actStandardposteringer"))->trigger();
                return true;
            case 3:
                pressIn(running(QStringLiteral("BrowStandardposteringer")), "ny");
                pressIn(running(QStringLiteral("BrowStandardposteringer")), "lukk");
                return true;
            case 4:
                pressIn(running(QStringLiteral("BrowKassebok")), "telleliste");
                return true;
            case 5:
                user.messages.clear();
                pressIn(running(QStringLiteral("BrowKassebok")), "avsluttPeriode");
                closingMessages = user.messages;
                return true;
            case 6:
                w.post(WindowEvent::Accepted, ctl<QObject>(w, "toolRapporter"));
                return true;
            case 7: {
                WindowController *list = running(QStringLiteral("BrowRapport"));
                EXPECT_TRUE(list);
                if (!list)
                    return false;
                list->processPending();   // its first reset fills the list
                auto *rows = list->control<BrowseManager>(QStringLiteral("rapportListe"));
                EXPECT_TRUE(rows);
                if (!rows)
                    return false;
                const QString shots = qEnvironmentVariable("PV_SCREENSHOT_DIR");
                if (!shots.isEmpty() && list->window()) {   // a picture of the list, to look at
                    QDir().mkpath(shots);
                    list->window()->grab().save(QDir(shots).filePath(QStringLiteral("rapporter-klargjort.png")));
                }
                BrowseModel &m = rows->browseModel();
                EXPECT_GT(m.rows(), 0) << user.messages.join(QStringLiteral(" / ")).toStdString();
                for (int i = 0; i < m.rows(); ++i)
                    listed << rightTrimmed(m.row(i).rec.text(RAP::RAPPORT));
                for (int i = 0; i < m.rows(); ++i) {
                    Run run;
                    run.entry = rightTrimmed(m.row(i).rec.text(RAP::RAPPORT));
                    run.report = rightTrimmed(m.row(i).rec.text(RAP::RAPPORTNAVN));
                    const qsizetype messages = user.messages.size(), saved = user.saved.size(),
                                    started = shell.started.size();
                    const size_t documents = screens.documents.size(), printed = screens.printed.size();
                    rows->setCurrentIndex(m.index(i, 1));
                    pressIn(list, "lagRapport");
                    // a report that runs beside the list starts once the
                    // program is back in its event loop
                    for (int k = 0; k < 5; ++k)
                        QCoreApplication::processEvents();
                    run.messages = int(user.messages.size() - messages);
                    run.texts = user.messages.mid(messages);
                    run.saved = int(user.saved.size() - saved);
                    run.started = int(shell.started.size() - started);
                    run.documents = int(screens.documents.size() - documents);
                    run.printed = int(screens.printed.size() - printed);
                    runs.push_back(run);
                }
                // An entry of the external report writer, made in the
                // entry form; this station names no report writer.
                user.messages.clear();
                pressIn(list, "ny");
                for (int i = 0; i < m.rows(); ++i)
                    if (rightTrimmed(m.row(i).rec.text(RAP::RAPPORT)) == QLatin1String("Kassebok fra rapportgenerator"))
                        rows->setCurrentIndex(m.index(i, 1));
                EXPECT_EQ(rightTrimmed(rows->browseModel().row(rows->currentRow()).rec.text(RAP::RAPPORT)),
                          QStringLiteral("Kassebok fra rapportgenerator"));
                pressIn(list, "lagRapport");
                externalMessages = user.messages;
                pressIn(list, "lukk");
                w.post(WindowEvent::CloseWindow);
                return true;
            }
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        runToEnd(frame);
    }
    EXPECT_GE(frameStep, 8);
    EXPECT_EQ(standardStep, 6) << user.messages.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Standardposteringer\" NOT INDEXED")).toInt(), 3)
        << "the two prepared ones and the new one";
    EXPECT_EQ(entryStep, 8) << "the posting and the difference posting";
    EXPECT_EQ(countStep, 6) << "the count list, then once more at the closing";

    // --- the closing --------------------------------------------------------------------
    const QString pdf = QDir(startDirectory).filePath(QStringLiteral("datasett/HK/arkiv/Periodesammendrag-Hovedkasse-"))
        + aar + u'-' + QStringLiteral("%1").arg(periode, 2) + QStringLiteral(".pdf");
    EXPECT_TRUE(closingMessages.contains(QStringLiteral("Rapport for periodeavslutning er lagret!")))
        << closingMessages.join(QStringLiteral(" / ")).toStdString();
    for (const QString &m : closingMessages) {
        EXPECT_FALSE(m.contains(QStringLiteral("ikke definert"))) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("Noe gikk galt"))) << m.toStdString();
    }
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    const QString where = QStringLiteral(" FROM \"HK_Periode\" WHERE \"AAR\" COLLATE BINARY = '") + aar
        + QStringLiteral("' AND \"PERIODE\" = ") + QString::number(periode);
    EXPECT_EQ(value(QStringLiteral("SELECT \"FILNAVN_PERIODERAPPORT\"") + where).toString().trimmed(),
              u'/' + QFileInfo(pdf).fileName())
        << "the file's name without this station's directory";
    EXPECT_EQ(value(QStringLiteral("SELECT \"PERIODERAPPORT\"") + where).toByteArray(), bytes);
    EXPECT_EQ(value(QStringLiteral("SELECT \"LOCK\"") + where).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT \"UTG_SALDO\"") + where).toLongLong(), 99000) << "1000,00 less 10,00";
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Kassebok\" NOT INDEXED WHERE \"LOCK\" = 1")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Periode\" NOT INDEXED")).toInt(), 2) << "the next period";
    ASSERT_EQ(printing.jobs().size(), 1);
    EXPECT_TRUE(printing.jobs()[0].endsWith(QStringLiteral(" file=") + pdf)) << "sent to the printer";

    // --- the report list ----------------------------------------------------------------
    // Every built-in report is in the catalogue once; the receipt is printed
    // from the entry form only.
    QStringList names;
    for (const Run &r : runs)
        names << r.report.toUpper();
    QStringList expected = Reports::builtinNames();
    expected.removeAll(QStringLiteral("RAPPORT08"));
    QStringList sortedNames = names;
    sortedNames.sort();
    EXPECT_EQ(sortedNames, expected);
    for (const Run &r : runs) {
        SCOPED_TRACE((r.entry + QStringLiteral(" (") + r.report + u')').toStdString());
        for (const QString &m : r.texts) {
            EXPECT_FALSE(m.contains(QStringLiteral("ikke bygget"))) << m.toStdString();
            EXPECT_FALSE(m.contains(QStringLiteral("Error"))) << m.toStdString();
            EXPECT_FALSE(m.contains(QStringLiteral("Kan ikke"))) << m.toStdString();
        }
        const QString name = r.report.toUpper();
        if (name == QLatin1String("RAPPORT12") || name == QLatin1String("RAPPORT14")
            || name == QLatin1String("RAPPORT19")) {
            // a workbook, named to the user and opened on the desktop
            EXPECT_EQ(r.saved, 1);
            EXPECT_EQ(r.started, 1);
            ASSERT_FALSE(r.texts.isEmpty());
            EXPECT_TRUE(r.texts.last().contains(QStringLiteral("Regnearket er lagret som "))) << r.texts.last().toStdString();
        } else {
            EXPECT_EQ(r.documents, 1) << r.texts.join(QStringLiteral(" / ")).toStdString();
        }
    }
    // The external entry says what is missing, once.
    EXPECT_EQ(externalMessages.size(), 1) << externalMessages.join(QStringLiteral(" / ")).toStdString();
    if (!externalMessages.isEmpty()) {
        EXPECT_TRUE(externalMessages.front().startsWith(
            QStringLiteral("Rapporten \"Kassebok fra rapportgenerator\" lages av rapportgeneratoren, men ingen "
                           "rapportgenerator er angitt.")))
            << externalMessages.front().toStdString();
    }
}

// The files of the prepared directory that hold passwords (the region
// database holds every user's, the region settings file the database's)
// and the site key are their owner's only.
TEST_F(PreparedDirectory, TheFilesThatHoldPasswordsAreTheOwnersOnly)
{
    for (const char *name : {"region-QX.db", "Innstillinger.zrb", "Pollendravikt.key"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(startDirectory).filePath(QLatin1String(name))).constData(), &st), 0)
            << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

// A start directory prepared before the catalogue came gets one when the
// script runs again; the shared settings keep the report an administrator
// chose. A catalogue that is there stays as it is.
TEST_F(PreparedDirectory, ADirectoryPreparedBeforeGetsTheCatalogueOnce)
{
    const QString file = QDir(startDirectory).filePath(QStringLiteral("Rapport.zrb"));
    QStringList expected = Reports::builtinNames();
    expected.sort();
    QStringList names = catalogue();
    names.sort();
    EXPECT_EQ(names, expected) << "one built-in entry per report";
    EXPECT_EQ(sharedSetting(QStringLiteral("Rapport_Periodeavslutning")), QStringLiteral("Endelig kassadagbok (Pdf)"));
    EXPECT_EQ(sharedSetting(QStringLiteral("Rapport_Telleliste")), QStringLiteral("Telleliste"));
    EXPECT_EQ(sharedSetting(QStringLiteral("Rapport_Kvittering")), QStringLiteral("Kvittering"));

    // as the script left directories before: no catalogue, blank names
    // (the frame's close-down writes them), one chosen by the administrator
    ASSERT_TRUE(QFile::remove(file));
    const QString ini = QDir(startDirectory).filePath(QStringLiteral("Pollendravikt.ini"));
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(ProfileFile::write(ini, QStringLiteral("RAPPORT"), QStringLiteral("Rapport_Kvittering"), QString()));
    ASSERT_TRUE(ProfileFile::write(ini, QStringLiteral("RAPPORT"), QStringLiteral("Rapport_Periodeavslutning"),
                                   QStringLiteral("Min egen avslutning")));
    ASSERT_NO_FATAL_FAILURE(prepare());
    names = catalogue();
    names.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(sharedSetting(QStringLiteral("Rapport_Kvittering")), QStringLiteral("Kvittering"));
    EXPECT_EQ(sharedSetting(QStringLiteral("Rapport_Periodeavslutning")), QStringLiteral("Min egen avslutning"));

    // an existing catalogue, changed by the administrator, stays
    {
        Table t(tableDef(TableId::Rapport));
        t.open();
        t.rec().clear();
        t.rec().setText(RAP::RAPPORT, QStringLiteral("Telleliste"));
        t.get(RAP::RAPPORTKEY);
        ASSERT_FALSE(ThreadContext::current().hasError());
        t.remove();
        ASSERT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
        t.close();
    }
    ASSERT_NO_FATAL_FAILURE(prepare());
    EXPECT_FALSE(catalogue().contains(QStringLiteral("RAPPORT07")));
}
