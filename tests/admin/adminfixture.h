#pragma once
// What the administration windows' tests share: a region database (SQLite)
// in a temporary directory that is the current directory during the test,
// scripted message boxes that must all have come, and a stand-in for the
// table-creation program.
#include "admin/tablecreation.h"
#include "app/globals.h"
#include "data/dictionary.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A test of the fixture run with PV_ON_BOTH_DATABASES gets its region on the
// database its parameter names; any other test on SQLite.
class AdminRegion : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        const char *param = ::testing::UnitTest::GetInstance()->current_test_info()->value_param();
        const std::string kind = param ? GetParam() : std::string("sqlite");
        if (TestSupport::serverMissing(kind))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        ASSERT_TRUE(m_dir.enter());
        installDictionary();
        region = std::make_unique<TestSupport::RegionContext>(TestSupport::kindOf(kind));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        glo().IDENT = QStringLiteral("ADMIN");
    }
    void TearDown() override
    {
        if (!region)
            return;
        EXPECT_TRUE(region->dialogs().failures().isEmpty())
            << region->dialogs().failures().join(QLatin1Char('\n')).toStdString();
        TableCreation::setProgram(QString());
        region.reset();
        glo().IDENT.clear();
        m_dir.leave();
    }

    // Types into an entry and accepts it, as leaving the entry does.
    static void type(WindowController &w, const char *name, const QString &text)
    {
        TestSupport::ctl<QLineEdit>(w, name)->setText(text);
        w.post(WindowEvent::Accepted, TestSupport::ctl<QLineEdit>(w, name));
    }
    // A stand-in table-creation program, made the one the windows start: it
    // writes its arguments (one a line) to args.txt and its standard input
    // to stdin.txt in the current directory.
    void useStandIn()
    {
        const QString script = m_dir.filePath(QStringLiteral("stand-in"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\ncat > stdin.txt\n");
        f.close();
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        TableCreation::setProgram(script);
    }
    // Runs a form as its list does: the table's manager open with its buffer
    // cleared, the row whose key field holds value read first unless value
    // is empty, and the request set; the manager closed again after.
    template <typename Form>
    static int runFormOnRow(TableId table, int keyField, int key, const QString &value, int request, Form form)
    {
        FileManager &f = fm(table);
        f.open();
        f.rec().clear();
        if (!value.isEmpty()) {
            f.rec().setText(keyField, value);
            EXPECT_EQ(f.fetch(key), Level::Benign);
        }
        ThreadContext::current().request = quint8(request);
        const int response = form();
        f.close();
        return response;
    }
    // The stored row whose key field holds value, read directly (a cleared
    // record when there is none).
    static Record storedRow(TableId table, int keyField, int key, const QString &value)
    {
        auto t = TestSupport::direct(table);
        t->rec().clear();
        t->rec().setText(keyField, value);
        t->get(key);
        if (err())
            t->rec().clear();
        ThreadContext::current().clearError();
        return t->rec();
    }
    QString readFile(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TestSupport::CurrentTempDir m_dir;
    std::unique_ptr<TestSupport::RegionContext> region;
};
