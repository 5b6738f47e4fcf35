#pragma once
#include "data/tabledefs.h"
#include "platform/report/run.h"
#include "platform/table/table.h"
#include <memory>
#include <optional>
#include <vector>

// What the reports that read other regions' databases share. Each region is
// reached through a connection of the report's own, and its tables are
// opened on that connection in Table objects of the report's own, named by
// the region's plain names or by a datasett's prefix. The user's connection
// (ConnectionSettings::current()), the shared record buffers and the
// process-wide table names are never switched, so nothing needs restoring
// when the report ends, is cancelled or fails, and the other windows never
// see another region.
namespace Reports::Regions {

// Every row of the local region settings, read into records of their own,
// in key order (region number) or in the order they were stored. None when
// the settings cannot be read (the error is on the current context).
enum class Order { Key, Stored };
std::optional<std::vector<Record>> settingsRows(Order order);

// The connection a region's row describes: server, database, user and
// password without trailing blanks; a relative SQLite name is taken from
// the start directory, as at program start.
ConnectionSettings connectionOf(const Record &innstillinger);

// A table of a region's database, opened on the region's connection.
class RegionTable {
public:
    RegionTable(TableId id, const QString &sqlName, SqlSession &session);
    ~RegionTable();
    RegionTable(const RegionTable &) = delete;
    RegionTable &operator=(const RegionTable &) = delete;
    Table &table() { return m_table; }
    Record &rec() { return m_table.rec(); }
    const QString &name() const { return m_name; }

private:
    QString m_name;
    Table m_table;
};

// One region's database on a connection of its own.
class Database {
public:
    explicit Database(const ConnectionSettings &settings, AccessMode mode = AccessMode::ReadOnly);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Connects. False with the reason in error(); a read-only connection
    // never makes an SQLite file that does not exist.
    bool connect();
    // Opens a table under the given SQL name (its plain name when blank).
    // Nullptr with the reason in error(); the context's error is cleared.
    std::unique_ptr<RegionTable> open(TableId id, const QString &sqlName = QString());
    QString error() const { return m_error; }
    SqlSession &session() { return *m_session; }

private:
    ConnectionSettings m_settings;
    AccessMode m_mode;
    std::unique_ptr<SqlSession> m_session;
    QString m_error;
};

// A report that processes one region of the local settings per record.
class RegionRun : public Report::Run {
public:
    RegionRun(Report::RunSettings settings, Order order);
    // Reads the regions, then runs the report; a settings file that cannot
    // be read gives "Record Retrieval Error" and a failed run.
    Report::Result run();

protected:
    Report::Read read() override;
    double position() override;
    // The region of the record being processed.
    const Record &region() const { return m_regions[m_next - 1]; }

private:
    Order m_order;
    std::vector<Record> m_regions;
    size_t m_next = 0;
};

}
