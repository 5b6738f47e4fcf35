#pragma once
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "scripteddialogs.h"
#include "testsupport.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <memory>

namespace TestSupport {
// Creates every SQL table of a region, and one datasett's tables named with
// the given prefix (SettTabellnavn is set to that prefix).
bool createRegionTables(const QString &prefix, QString *error);

// A fresh region database with all its tables, a context of its own with
// its table managers made current, and scripted message boxes: what a test
// of batch code or a window needs around it. Check ok() first (a server
// run without a server skips).
class RegionContext {
public:
    explicit RegionContext(FreshDatabase::Kind kind, const QString &prefix = QStringLiteral("T1"));
    ~RegionContext();

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    FreshDatabase &database() { return *m_db; }
    ScriptedDialogs &dialogs() { return m_script; }
    ThreadContext &context() { return *m_ctx; }

    // Opens a table for batch work: counted open and opened for real.
    void open(TableId id);

private:
    bool m_ok = false;
    QString m_error;
    std::unique_ptr<FreshDatabase> m_db;
    std::unique_ptr<ThreadContext> m_ctx;
    std::unique_ptr<ContextScope> m_scope;
    ScriptedDialogs m_script;
    std::unique_ptr<DialogsScope> m_dialogs;
};

// Base of the tests that run once on SQLite and once on the server (the
// parameter "sqlite" or "postgres"): SetUp makes the region, or skips when
// the run has no server (failing under CI). A subclass's SetUp calls this
// first and returns when IsSkipped() or HasFatalFailure().
class RegionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override { region.reset(); }
    std::unique_ptr<RegionContext> region;
};

// A table of the current region opened directly, beside the context's
// managers (its own buffer and position).
std::unique_ptr<Table> direct(TableId id);

// Adds one row to a table of the current region, opened directly; fill
// sets its fields on the cleared record.
void addRow(TableId id, const std::function<void(Record &)> &fill);

// A code of one of the code tables (accounts, cost centres, projects,
// purposes, kapposts) with its text.
struct Code {
    TableId table;
    int codeField, textField;
    const char *code, *text;   // UTF-8
};
// Adds each code as a row of its table (as addRow).
void addCodes(std::initializer_list<Code> codes);

// A RegionTest with these tables open for batch work once the region is
// made.
template <TableId... Tables> class RegionTestWith : public RegionTest {
protected:
    void SetUp() override
    {
        RegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        (region->open(Tables), ...);
    }
};

// The region of a test handed to a worker process through its environment
// (variables named with the prefix), and taken back in the worker.
void addWorkerEnvironment(QProcessEnvironment &env, const ConnectionSettings &settings, const QString &prefix);
ConnectionSettings workerSettings(const QString &prefix);

// Starts this test program again as a worker process that runs the test
// `workerTest` ("Suite.Test", one that skips unless started so): the
// region of `settings` in its environment under `prefix` (for
// WorkerRegion), the variables given (full names) and no crash point but
// one given there, its standard output and error in one channel, in
// `directory` when given. The test waits for its sign with fileAppeared
// and for its end with processEnded.
using Variables = QList<QPair<QString, QString>>;
std::unique_ptr<QProcess> startWorker(const QString &workerTest, const ConnectionSettings &settings,
                                      const QString &prefix, const Variables &variables = {},
                                      const QString &directory = QString());

// Inside a worker process: the test's region (from the environment) with a
// context of its own and its managers, current for the object's lifetime;
// answers boxes through the given dialogs.
class WorkerRegion {
public:
    WorkerRegion(const QString &environmentPrefix, Dialogs &dialogs, const QString &tablePrefix = QStringLiteral("T1"));
    // The same on the region these settings name (a prepared start
    // directory's, say), its datasett tables under the table prefix.
    WorkerRegion(const ConnectionSettings &settings, Dialogs &dialogs, const QString &tablePrefix);
    ~WorkerRegion();

private:
    std::unique_ptr<ThreadContext> m_ctx;
    std::unique_ptr<ContextScope> m_scope;
    std::unique_ptr<DialogsScope> m_dialogs;
};

// "sqlite" or "postgres" as a test parameter; the kind it names.
FreshDatabase::Kind kindOf(const std::string &param);
// For TEST_P set-ups: true when the run has no server for this kind (skip),
// and fails the test when CI requires one.
bool serverMissing(const std::string &param);
}
