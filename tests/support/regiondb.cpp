#include "regiondb.h"
#include "data/tablenames.h"
#include "platform/table/reservations.h"
#include "platform/table/schema.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace TestSupport {
namespace {
// Gives back what a test left counted open on the current context and
// releases its managers.
void endContext(ThreadContext &ctx)
{
    for (int i = 0; i < TableCount; ++i)
        if (TableId(i) != TableId::Formats)
            while (fm(TableId(i)).openCount() > 0)
                fm(TableId(i)).close();
    DictionaryKill(ctx);
}
}

bool createRegionTables(const QString &prefix, QString *error)
{
    Record datasett(&tableDef(TableId::Datasett));
    datasett.setText(DAT::DATAFILE, prefix);
    SettTabellnavn(datasett);
    SqlSession &s = ThreadContext::current().session();
    if (!s.ensureOpen()) {
        *error = ThreadContext::current().errorText();
        return false;
    }
    QSqlDatabase db = s.database();
    for (int i = 0; i < TableCount; ++i) {
        const TableId id = TableId(i);
        if (tableDef(id).storage != TableDef::Storage::Sql)
            continue;
        if (!Schema::createTable(db, s.dialect(), tableDef(id), TableNames::sqlName(id), error))
            return false;
    }
    return Schema::createTable(db, s.dialect(), Reservations::definition(), Reservations::tableName(), error);
}

RegionContext::RegionContext(FreshDatabase::Kind kind, const QString &prefix)
{
    m_db = std::make_unique<FreshDatabase>(kind);
    if (!m_db->ok()) {
        m_error = m_db->error();
        return;
    }
    if (!createRegionTables(prefix, &m_error))
        return;
    m_ctx = std::make_unique<ThreadContext>(5);
    m_scope = std::make_unique<ContextScope>(*m_ctx);
    DictionaryStart(*m_ctx);
    m_dialogs = std::make_unique<DialogsScope>(m_script);
    m_ok = true;
}

RegionContext::~RegionContext()
{
    if (m_ctx) {
        EXPECT_TRUE(m_script.failures().isEmpty()) << m_script.failures().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(m_script.pending(), 0) << "scripted boxes that never came";
        endContext(*m_ctx);
    }
    m_dialogs.reset();
    m_scope.reset();
    m_ctx.reset();
    releaseSharedTables();
    m_db.reset();
    TableNames::reset();
}

void RegionContext::open(TableId id)
{
    ASSERT_EQ(fm(id).open(true), Level::Benign) << ThreadContext::current().errorText().toStdString();
}

FreshDatabase::Kind kindOf(const std::string &param)
{
    return param == "postgres" ? FreshDatabase::Kind::Postgres : FreshDatabase::Kind::Sqlite;
}

bool serverMissing(const std::string &param)
{
    if (param != "postgres" || postgres())
        return false;
    if (requireServer())
        ADD_FAILURE() << "CI=true but no PostgreSQL server was given";
    return true;
}
}

namespace TestSupport {
std::unique_ptr<Table> direct(TableId id)
{
    auto t = std::make_unique<Table>(tableDef(id));
    t->setNameSource(&TableNames::sqlName(id));
    t->open();
    EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    return t;
}

void addRow(TableId id, const std::function<void(Record &)> &fill)
{
    auto t = direct(id);
    t->rec().clear();
    fill(t->rec());
    t->add();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
}

void addCodes(std::initializer_list<Code> codes)
{
    for (const Code &c : codes)
        addRow(c.table, [&](Record &r) {
            r.setText(c.codeField, QString::fromUtf8(c.code));
            r.setText(c.textField, QString::fromUtf8(c.text));
        });
}

void RegionTest::SetUp()
{
    if (serverMissing(GetParam()))
        GTEST_SKIP() << "no PostgreSQL server for this run";
    region = std::make_unique<RegionContext>(kindOf(GetParam()));
    ASSERT_TRUE(region->ok()) << region->error().toStdString();
}

void addWorkerEnvironment(QProcessEnvironment &env, const ConnectionSettings &cs, const QString &prefix)
{
    env.insert(prefix + QStringLiteral("SERVER"), cs.server);
    env.insert(prefix + QStringLiteral("DATABASE"),
               cs.kind() == ConnectionSettings::Kind::Sqlite ? cs.sqliteFile() : cs.database);
    env.insert(prefix + QStringLiteral("USER"), cs.user);
    env.insert(prefix + QStringLiteral("PASSWORD"), cs.password);
}

std::unique_ptr<QProcess> startWorker(const QString &workerTest, const ConnectionSettings &settings,
                                      const QString &prefix, const Variables &variables, const QString &directory)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PV_CRASH_AT"));
    addWorkerEnvironment(env, settings, prefix);
    for (const auto &[name, value] : variables)
        env.insert(name, value);
    p->setProcessEnvironment(env);
    if (!directory.isEmpty())
        p->setWorkingDirectory(directory);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + workerTest});
    return p;
}

ConnectionSettings workerSettings(const QString &prefix)
{
    ConnectionSettings cs;
    cs.server = qEnvironmentVariable(qPrintable(prefix + QStringLiteral("SERVER")));
    cs.database = qEnvironmentVariable(qPrintable(prefix + QStringLiteral("DATABASE")));
    cs.user = qEnvironmentVariable(qPrintable(prefix + QStringLiteral("USER")));
    cs.password = qEnvironmentVariable(qPrintable(prefix + QStringLiteral("PASSWORD")));
    return cs;
}
}

namespace TestSupport {
WorkerRegion::WorkerRegion(const QString &environmentPrefix, Dialogs &dialogs, const QString &tablePrefix)
    : WorkerRegion(workerSettings(environmentPrefix), dialogs, tablePrefix)
{
}

WorkerRegion::WorkerRegion(const ConnectionSettings &settings, Dialogs &dialogs, const QString &tablePrefix)
{
    ConnectionSettings::current() = settings;
    Record datasett(&tableDef(TableId::Datasett));
    datasett.setText(DAT::DATAFILE, tablePrefix);
    SettTabellnavn(datasett);
    m_ctx = std::make_unique<ThreadContext>(9);
    m_scope = std::make_unique<ContextScope>(*m_ctx);
    DictionaryStart(*m_ctx);
    m_dialogs = std::make_unique<DialogsScope>(dialogs);
}

WorkerRegion::~WorkerRegion()
{
    endContext(*m_ctx);
    m_dialogs.reset();
    m_scope.reset();
    m_ctx.reset();
    releaseSharedTables();
}
}
