#pragma once
// A start directory for the frame's tests: the current directory during
// the test, with a region database (SQLite, every SQL table of the region
// and of the datasett prefixes asked for), the region settings file and the
// rows each test puts in; a context of its own with its table managers,
// scripted message boxes, and every replaceable window put back afterwards.
#include "app/framestart.h"
#include "app/globals.h"
#include "app/login.h"
#include "app/main_frame.h"
#include "app/procedures.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "support/scripteddialogs.h"
#include "platform/errormanager.h"
#include "platform/window/inimanager.h"
#include "platform/profilefile.h"
#include "platform/table/schema.h"
#include "platform/window/windowcontroller.h"
#include "support/testsupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class StartFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tmp->isValid());
        previousDirectory = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp->path()));
        startDirectory = QDir::currentPath();
        resetGlobals();
        TableNames::reset();
        installDictionary();
        WindowDatasett::reset();
        Procedures::resetToDefaults();
        setLoginWindow({});
        setRegionWindow({});
        IniManager::global().init(QString());
        ConnectionSettings::current() = TestSupport::sqliteIn(*tmp, QStringLiteral("region.db"));
        context = std::make_unique<ThreadContext>(7);
        scope = std::make_unique<ContextScope>(*context);
        DictionaryStart(*context);
        dialogsScope = std::make_unique<DialogsScope>(dialogs);
        createTables(QString());
    }

    void TearDown() override
    {
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < TableCount; ++i)
            if (TableId(i) != TableId::Formats)
                while (fm(TableId(i)).openCount() > 0)
                    fm(TableId(i)).close();
        DictionaryKill(*context);
        dialogsScope.reset();
        scope.reset();
        context.reset();
        releaseSharedTables();
        TableNames::reset();
        ConnectionSettings::current() = ConnectionSettings();
        Procedures::resetToDefaults();
        setLoginWindow({});
        setRegionWindow({});
        WindowController::setTestDriver({});
        WindowDatasett::reset();
        IniManager::global().kill();
        QDir::setCurrent(previousDirectory);
        resetGlobals();
        tmp.reset();
    }

    // Runs the frame until its test driver closes it, then takes the driver away.
    static void runToEnd(FrameWindow &frame)
    {
        frame.setFatalEndsProgram(true);
        frame.RunWindow();
        WindowController::setTestDriver({});
    }

    // Every SQL table of the region; the datasett tables under the prefix.
    void createTables(const QString &prefix)
    {
        SqlSession &s = ThreadContext::current().session();
        ASSERT_TRUE(s.ensureOpen()) << ThreadContext::current().errorText().toStdString();
        QSqlDatabase db = s.database();
        for (int i = 0; i < TableCount; ++i) {
            const TableId id = TableId(i);
            if (tableDef(id).storage != TableDef::Storage::Sql)
                continue;
            QString error;
            ASSERT_TRUE(Schema::createTable(db, s.dialect(), tableDef(id), TableNames::nameFor(id, prefix), &error))
                << error.toStdString();
        }
    }

    // Adds one row to a table through a block of its own.
    void add(TableId id, const std::function<void(Record &)> &fill)
    {
        Table t(tableDef(id));
        t.setNameSource(&TableNames::sqlName(id));
        if (tableDef(id).storage == TableDef::Storage::LocalFile && !QFile::exists(tableDef(id).fileName)) {
            ASSERT_TRUE(t.create());
        }
        t.open();
        ASSERT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
        t.rec().clear();
        fill(t.rec());
        t.add();
        ASSERT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
        t.close();
    }

    void addRegion(const QString &nr, const QString &archive = QStringLiteral("arkiv"), int validity = 0,
                   int warning = 0, const QString &common = QStringLiteral("felles"))
    {
        add(TableId::Innstillinger, [&](Record &r) {
            r.setText(INN::REGION_NR, nr);
            r.setText(INN::BESKRIVELSE, QStringLiteral("Region ") + nr);
            r.setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
            r.setText(INN::DATABASENAVN, QStringLiteral("region.db"));
            r.setText(INN::FELLESKATALOG, common);
            r.setText(INN::ARKIVKATALOG, archive);
            r.setNum(INN::ANTALL_DAGER_PASSORD, validity);
            r.setNum(INN::ANTALL_DAGER_VARSEL, warning);
        });
    }

    void addDatasett(const QString &name, const QString &prefix, bool notOperative = false)
    {
        add(TableId::Datasett, [&](Record &r) {
            r.setText(DAT::DATASETT, name);
            r.setText(DAT::DATAFILE, prefix);
            r.setNum(DAT::IKKE_OPERATIVT, notOperative ? 1 : 0);
            r.setText(DAT::DOKUMENTKATALOG, QStringLiteral("dok-") + prefix);
            r.setText(DAT::ARKIVKATALOG, QStringLiteral("arkiv-") + prefix);
            r.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900-") + prefix);
        });
    }

    void addUser(const QString &ident, const QString &password, const QString &datasett, qint32 changed = 0)
    {
        add(TableId::Saksbehandler, [&](Record &r) {
            r.setText(SBH::IDENT, ident);
            r.setText(SBH::NAVN, QStringLiteral("Bruker ") + ident);
            r.setText(SBH::PASSORD, password);
            r.setText(SBH::DATASETT, datasett);
            r.setNum(SBH::PASSORD_ENDRET, changed);
        });
    }

    void addRight(const QString &ident, const QString &table, int level)
    {
        add(TableId::Rettigheter, [&](Record &r) {
            r.setText(RET::IDENT, ident);
            r.setText(RET::TABELL, table);
            r.setNum(RET::KLASSE, level);
        });
    }

    // The stored password date of a user, read past every buffer.
    qint64 storedPasswordDate(const QString &ident)
    {
        Table t(tableDef(TableId::Saksbehandler));
        t.setNameSource(&TableNames::sqlName(TableId::Saksbehandler));
        t.open();
        t.rec().setText(SBH::IDENT, ident);
        t.get(SBH::SAKSBEH_KEY);
        const qint64 day = ThreadContext::current().hasError() ? -1 : t.rec().num(SBH::PASSORD_ENDRET);
        t.close();
        return day;
    }

    QString settingsFile() const { return startDirectory + QStringLiteral("/Pollendravikt.ini"); }
    // True when the file holds the key, whatever its value.
    static bool hasKey(const QString &path, const QString &key)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (line.trimmed().startsWith(key + u'=', Qt::CaseInsensitive))
                return true;
        return false;
    }
    // The shared file got its keys: WordFile is written by nothing else.
    bool sharedWritten() const { return hasKey(settingsFile(), QStringLiteral("WordFile")); }
    // The local file (where it was read at start) got its keys.
    bool localWritten() const
    {
        const QString local = glo().localSettingsFile.isEmpty() ? settingsFile() : glo().localSettingsFile;
        return hasKey(local, QStringLiteral("Region_nr"));
    }

    std::unique_ptr<QTemporaryDir> tmp;   // a fresh start directory for every SetUp
    QString previousDirectory;
    QString startDirectory;
    std::unique_ptr<ThreadContext> context;
    std::unique_ptr<ContextScope> scope;
    ScriptedDialogs dialogs;
    std::unique_ptr<DialogsScope> dialogsScope;
};
