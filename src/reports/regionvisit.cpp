#include "regionvisit.h"
#include "app/globals.h"
#include "platform/errormanager.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include <QFileInfo>

namespace Reports::Regions {

std::optional<std::vector<Record>> settingsRows(Order order)
{
    Table t(tableDef(TableId::Innstillinger));
    t.open(AccessMode::ReadOnly);
    if (!t.isOpen() || err())
        return std::nullopt;
    std::vector<Record> rows;
    t.clear();
    t.set(order == Order::Key ? INN::INNSTILLINGER_KEY : -1, false);
    for (;;) {
        t.next();
        if (err() == TableError::RecordNotAvailable)
            break;
        if (err()) {
            t.close();
            return std::nullopt;
        }
        rows.push_back(t.rec());
    }
    ThreadContext::current().clearError();
    t.close();
    ThreadContext::current().clearError();
    return rows;
}

ConnectionSettings connectionOf(const Record &inn)
{
    ConnectionSettings cs;
    cs.server = Glo::rightTrimmed(inn.text(INN::SERVERNAVN));
    cs.database = Glo::rightTrimmed(inn.text(INN::DATABASENAVN));
    cs.user = Glo::rightTrimmed(inn.text(INN::BRUKERNAVN));
    cs.password = Glo::rightTrimmed(inn.text(INN::PASSORD));
    cs.baseDirectory = glo().STARTKATALOG;
    return cs;
}

RegionTable::RegionTable(TableId id, const QString &sqlName, SqlSession &session)
    : m_name(sqlName.isEmpty() ? tableDef(id).name : sqlName)
    , m_table(tableDef(id))
{
    m_table.setNameSource(&m_name);
    m_table.setSession(&session);
}

RegionTable::~RegionTable()
{
    if (m_table.isOpen())
        m_table.close();
    ThreadContext::current().clearError();
}

Database::Database(const ConnectionSettings &settings, AccessMode mode)
    : m_settings(settings)
    , m_mode(mode)
    , m_session(std::make_unique<SqlSession>(QStringLiteral("pv-region-%1").arg(quintptr(this), 0, 16), settings,
                                             mode == AccessMode::ReadOnly))
{
}

Database::~Database()
{
    m_session.reset();
    ThreadContext::current().clearError();
}

bool Database::connect()
{
    m_error.clear();
    if (m_mode == AccessMode::ReadOnly && m_settings.kind() == ConnectionSettings::Kind::Sqlite
        && !QFileInfo(m_settings.sqliteFile()).isFile()) {
        m_error = QStringLiteral("Databasefilen ") + m_settings.sqliteFile() + QStringLiteral(" finnes ikke");
        return false;
    }
    const bool ok = m_session->ensureOpen();
    if (!ok)
        m_error = ThreadContext::current().errorText();
    ThreadContext::current().clearError();
    return ok;
}

std::unique_ptr<RegionTable> Database::open(TableId id, const QString &sqlName)
{
    m_error.clear();
    auto t = std::make_unique<RegionTable>(id, sqlName, *m_session);
    t->table().open(m_mode);
    if (t->table().isOpen() && !err())
        return t;
    m_error = ThreadContext::current().errorText();
    ThreadContext::current().clearError();
    return nullptr;
}

RegionRun::RegionRun(Report::RunSettings settings, Order order)
    : Run(std::move(settings))
    , m_order(order)
{
}

Report::Result RegionRun::run()
{
    std::optional<std::vector<Record>> rows = settingsRows(m_order);
    if (!rows) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(QStringLiteral("Innstillinger"));
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordRetrievalError);
        return Report::Result::Failed;
    }
    m_regions = std::move(*rows);
    m_next = 0;
    return exec();
}

Report::Read RegionRun::read()
{
    if (m_next >= m_regions.size())
        return Report::Read::End;
    ++m_next;
    return Report::Read::Kept;
}

double RegionRun::position() { return m_regions.empty() ? -1 : double(m_next) / double(m_regions.size()); }

}
