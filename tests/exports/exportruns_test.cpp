// The three exports from start to end: the proposed name, the dialog, the
// workbook as an independent reader finds it, and what is opened and said.
#include "exportregion.h"
#include "exports/exports.h"
#include "exports/spreadsheetexports.h"
#include "readback.h"
#include "platform/workbook/workbookfile.h"
#include "support/recordingshell.h"
#include "reports/reports.h"
#include <QCoreApplication>
#include <QFileInfo>

namespace {
using namespace ExportFixture;

const QString Opener = QStringLiteral("/usr/bin/xdg-open");
QString saved(const QString &name) { return QStringLiteral("Regnearket er lagret som ") + name + u'.'; }
using TestSupport::FreshDatabase;

class ExportRuns : public ::testing::TestWithParam<WorkbookFormat> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetGlobals();
        installDictionary();
        installExports();
        region = std::make_unique<TestSupport::RegionContext>(FreshDatabase::Kind::Sqlite);
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        fill(dir.path());
        glo().XLSX = GetParam() == WorkbookFormat::Xlsx ? 1 : 0;
        glo().EXCELFILE = Opener;   // the default where the desktop has one
    }
    void TearDown() override
    {
        Reports::clearBuiltinReports();
        WindowDatasett::reset();
        region.reset();
        resetGlobals();
    }
    QString suffix() const { return GetParam() == WorkbookFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"); }
    // Answers the save dialog with the proposed name and checks it.
    QString expectProposed(const QString &text)
    {
        const QString name = dir.path() + u'/' + text + QStringLiteral("2016-03") + suffix();
        region->dialogs().expectSaveFile(name, QStringLiteral("Velg file"));
        return name;
    }
    // Runs the catalogue entry through the report dispatcher, as the report
    // list does.
    bool run(const char *name)
    {
        Record &rap = rec(TableId::Rapport);
        rap.clear();
        rap.setNum(RAP::INTERN, 1);
        rap.setText(RAP::RAPPORTNAVN, QString::fromLatin1(name));
        return Reports::SkrivRapport();
    }
    RegionHode today() const
    {
        return RegionHode{QStringLiteral("QX"), QStringLiteral("Region Test"), QStringLiteral("2016"), 3, DayDate::today()};
    }

    QTemporaryDir dir;
    std::unique_ptr<TestSupport::RegionContext> region;
    TestSupport::RecordingShell shell;
    ShellScope shellScope{shell};
};

TEST_P(ExportRuns, CountListWorkbook)
{
    const QString name = expectProposed(QStringLiteral("Telleliste "));
    region->dialogs().expectMessage(saved(name), 1, QString());
    EXPECT_TRUE(run("RAPPORT12"));
    ASSERT_EQ(region->dialogs().shown().at(0).text, name);
    const Grid expected = tellelisteGrid(today(), *lesDatasettTall(QStringLiteral("2016"), 3, false));
    EXPECT_EQ(expected.text(QStringLiteral("R6C2")), QStringLiteral("   1.234,50"));
    PV_EXPECT_WORKBOOK_HOLDS(name, expected);
    EXPECT_EQ(shell.started, QStringList{Opener + u' ' + name});
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_P(ExportRuns, CashHoldingWorkbook)
{
    const QString name = expectProposed(QStringLiteral("Kassebeholdning "));
    region->dialogs().expectMessage(saved(name), 1, QString());
    EXPECT_TRUE(run("RAPPORT14"));
    const Grid expected = kassebeholdningGrid(today(), *lesDatasettTall(QStringLiteral("2016"), 3, true));
    EXPECT_EQ(expected.text(QStringLiteral("R7C2")), QStringLiteral("   1.384,50"));
    PV_EXPECT_WORKBOOK_HOLDS(name, expected);
    EXPECT_EQ(shell.started, QStringList{Opener + u' ' + name});
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_P(ExportRuns, PreliminaryCashBookWorkbookSaysHowManyPostingsItWrote)
{
    glo().EXCELFILE = QStringLiteral("/opt/regneark/bin/regneark");
    const QString name = expectProposed(QStringLiteral("Foreløpig kassebok "));
    region->dialogs().expectMessage(QStringLiteral("  5 Posteringer er skrevet|") + saved(name), 1, QString());
    // On a context of its own: it starts when the caller is back in the
    // event loop.
    EXPECT_TRUE(run("RAPPORT19"));
    EXPECT_TRUE(region->dialogs().shown().empty());
    QCoreApplication::processEvents();
    const Grid expected = forelopigKassebokGrid(*lesForelopigKassebok(WindowDatasett::current(), QStringLiteral("2016"), 3));
    PV_EXPECT_WORKBOOK_HOLDS(name, expected);
    EXPECT_EQ(shell.started, QStringList{QStringLiteral("/opt/regneark/bin/regneark ") + name});
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_P(ExportRuns, CancellingTheDialogWritesNothing)
{
    for (int i = 0; i < 3; ++i)
        region->dialogs().expectSaveFile(QString());
    EXPECT_FALSE(Rapport12());
    EXPECT_FALSE(Rapport14());
    EXPECT_FALSE(Rapport19());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(shell.started.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportRuns, ::testing::Values(WorkbookFormat::Xlsx, WorkbookFormat::Xls),
                         [](const auto &info) { return info.param == WorkbookFormat::Xlsx ? "xlsx" : "xls"; });
} // namespace
