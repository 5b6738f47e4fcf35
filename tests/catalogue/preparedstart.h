#pragma once
// The start directory scripts/prepare-default makes, as scripts/run makes
// it: the real script runs with the build's table-creation program and
// startkatalog into the fixture's start directory, and every folder's
// windows and reports are installed as the program installs them. The
// desktop, the printer and the report screens are stand-ins.
#include "admin/adminprocs.h"
#include "app/programstart.h"
#include "app/startfixture.h"
#include "cashbook/cashbookprocs.h"
#include "catalogue/cataloguewindows.h"
#include "exports/exports.h"
#include "masterdata/masterdataprocs.h"
#include "periods/periodprocs.h"
#include "platform/report/screens.h"
#include "reports/reports.h"
#include "support/printstandin.h"
#include "support/recordingshell.h"
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

class PreparedStart : public StartFixture {
protected:
    void SetUp() override
    {
        StartFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(prepare());
        ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
        installCashbookProcedures();
        installPeriodProcedures();
        installMasterdataProcedures();
        Reports::installReports();
        installExports();
        installCatalogueProcedures();
        installAdminProcedures();
        shell.programs = QStringList{QStringLiteral("xdg-open")};
    }
    void TearDown() override
    {
        Reports::clearBuiltinReports();
        ProgramStart::setDictionaryHooks({}, {});
        StartFixture::TearDown();
    }

    // The real script, as scripts/run calls it, into the start directory.
    void prepare()
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(PV_PREPARE_DEFAULT), startDirectory,
                                              QStringLiteral(PV_BUILD_DIR)});
        ASSERT_TRUE(TestSupport::processEnded(script, QStringLiteral("scripts/prepare-default"), 120000));
        ASSERT_EQ(script.exitCode(), 0) << script.readAll().toStdString();
    }

    // One value of the prepared region database, read past the program.
    QVariant value(const QString &sql)
    {
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepared"));
            db.setDatabaseName(QDir(startDirectory).filePath(QStringLiteral("region-QX.db")));
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            if (q.next())
                v = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prepared"));
        return v;
    }

    TestSupport::RecordingShell shell;
    TestSupport::PrintStandIn printing;
    ShellScope shellScope{shell};
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope{screens};
};
