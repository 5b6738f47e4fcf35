// The standard sqlite3 shell and the backup of docs/ADMIN.md on a start
// directory prepared by scripts/prepare-default, typed as the guide writes
// them: a repository laid out as the guide expects it (~/pollendravikt with
// run/ and build-release/src/, the latter this build's programs and the
// collation extension pvci.so), HOME a directory of the test's own.
//
// - Section 7: without the extension the shell refuses the check and the
//   removal ("no such collation sequence: PVCI"); with it, the guide's
//   session checks the region ("ok"), lists a reservation a stopped station
//   left, and the guide's removal takes out the row and its registration.
// - Section 9: a backup taken by the guide's commands while a station (a
//   process of its own) posts, the station then killed, the guide's restore
//   run, and the restored region opened through the program's tables: it
//   holds the postings saved up to one moment, all of them, each balance
//   the running sum, and the document directories are back.
#include "cashbook/postingwrite.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/threadcontext.h"
#include "platform/table/collation.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {
const QString Prefix = QStringLiteral("HK");

struct Ran {
    int exitCode = -1;
    QString output;   // standard output and error, merged
};

// The lines of docs/ADMIN.md from the heading that starts with `heading`
// to the next section's heading.
QStringList guideSection(const QString &heading)
{
    QFile f(QStringLiteral(PV_ADMIN_GUIDE));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("## ")))
            inside = line.startsWith(heading);
        else if (inside)
            lines << line;
    }
    return lines;
}

// The fenced ```sh blocks of a section, in order.
QStringList shellBlocks(const QStringList &section)
{
    QStringList blocks;
    QString block;
    bool inside = false;
    for (const QString &line : section) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            if (inside)
                blocks << block;
            inside = !inside && line.trimmed() == QLatin1String("```sh");
            block.clear();
        } else if (inside) {
            block += line + u'\n';
        }
    }
    return blocks;
}

class SqliteTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_repository = m_home.filePath(QStringLiteral("pollendravikt"));
        m_run = m_repository + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(m_repository + QStringLiteral("/build-release")));
        ASSERT_TRUE(QFile::link(QStringLiteral(PV_BUILD_DIR "/src"), m_repository + QStringLiteral("/build-release/src")));
        ASSERT_TRUE(QFile::exists(m_repository + QStringLiteral("/build-release/src/pvci.so")));
        const Ran prepared = run(QStringLiteral("bash"), {QStringLiteral(PV_PREPARE_DEFAULT), m_run, QStringLiteral(PV_BUILD_DIR)}, {},
                                 m_home.path());
        ASSERT_EQ(prepared.exitCode, 0) << prepared.output.toStdString();
    }

    // A program run in `dir` (the start directory unless given) with the
    // test's HOME, its input given at once.
    Ran run(const QString &program, const QStringList &args, const QByteArray &input = {}, const QString &dir = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.isEmpty() ? m_run : dir);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted(10000))
            return {-1, program + QStringLiteral(" did not start")};
        p.write(input);
        p.closeWriteChannel();
        const ::testing::AssertionResult ended = TestSupport::processEnded(p, program + u' ' + args.join(u' '));
        if (!ended)
            return {-1, QString::fromStdString(ended.message())};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }

    // A block of the guide, line by line as typed into bash in the home directory.
    Ran bash(const QString &block) { return run(QStringLiteral("bash"), {}, block.toUtf8(), m_home.path()); }

    QString dbFile() const { return m_run + QStringLiteral("/region-QX.db"); }

    // The region of the start directory, through the program's tables:
    // the region row of its settings file names the database.
    ConnectionSettings regionSettings()
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_run);
        ThreadContext ctx(8);
        ContextScope scope(ctx);
        Table inn(tableDef(TableId::Innstillinger));
        inn.setNameSource(&TableNames::sqlName(TableId::Innstillinger));
        inn.open();
        inn.rec().setText(INN::REGION_NR, QStringLiteral("QX"));
        inn.get(INN::INNSTILLINGER_KEY);
        EXPECT_EQ(err(), 0) << ctx.errorText().toStdString();
        ConnectionSettings cs;
        cs.server = inn.rec().text(INN::SERVERNAVN).trimmed();
        cs.database = inn.rec().text(INN::DATABASENAVN).trimmed();
        cs.baseDirectory = m_run;
        inn.close();
        QDir::setCurrent(before);
        return cs;
    }

    // A station process on the start directory's region (BackupStation.Run).
    std::unique_ptr<QProcess> startStation(const QString &role)
    {
        return TestSupport::startWorker(QStringLiteral("BackupStation.Run"), regionSettings(), QStringLiteral("PV_BACKUP_"),
                                        {{QStringLiteral("PV_BACKUP_ROLE"), role}}, m_run);
    }
    // Reads the station's output into `out` until it holds `count` lines
    // starting with `word`; false when the station ends or a minute passes first.
    static bool readUntil(QProcess &station, const QString &word, QString *out = nullptr, int count = 1)
    {
        QString own;
        QString &text = out ? *out : own;
        const QDeadlineTimer limit(60000);
        while (text.count(word + u' ') < count && !limit.hasExpired() && station.state() != QProcess::NotRunning) {
            station.waitForReadyRead(100);
            text += QString::fromUtf8(station.readAll());
        }
        return text.count(word + u' ') >= count;
    }

    QTemporaryDir m_home;
    QString m_repository, m_run;
};

// The prepared period: this year's, this month's.
QString thisYear() { return QString::number(QDate::currentDate().year()); }
int thisPeriod() { return QDate::currentDate().month(); }

} // namespace

TEST_F(SqliteTools, TheShellChecksAndRemovesAsSectionSevenSaysWithTheExtension)
{
    const QStringList section = guideSection(QStringLiteral("## 7."));
    // The guide's session: its first line starts the shell, the lines after
    // "sqlite> " are typed, the other lines are what the shell answers.
    QStringList session, typed, answers;
    for (int i = 0; i < section.size(); ++i)
        if (section[i].trimmed() == QLatin1String("sqlite3 region-QX.db")) {
            for (int j = i + 1; j < section.size() && !section[j].trimmed().isEmpty(); ++j)
                session << section[j].trimmed();
            break;
        }
    for (const QString &line : session)
        (line.startsWith(QLatin1String("sqlite> ")) ? typed : answers) << line.mid(line.startsWith(u's') ? 8 : 0);
    ASSERT_FALSE(typed.isEmpty()) << "no sqlite3 session in section 7";
    ASSERT_TRUE(typed.first().startsWith(QLatin1String(".load "))) << typed.first().toStdString();
    const int begin = section.indexOf(QRegularExpression(QStringLiteral("^\\s*BEGIN;$")));
    const int commit = section.indexOf(QRegularExpression(QStringLiteral("^\\s*COMMIT;$")));
    ASSERT_TRUE(begin >= 0 && commit > begin) << "no removal in section 7";
    QString removal;
    for (int i = begin; i <= commit; ++i)
        removal += section[i].trimmed() + u'\n';

    // A station that stopped hard with a form open left a row and its registration.
    {
        std::unique_ptr<QProcess> station = startStation(QStringLiteral("hold"));
        QString out;
        ASSERT_TRUE(readUntil(*station, QStringLiteral("reserved"), &out)) << out.toStdString();
        station->kill();
        ASSERT_TRUE(TestSupport::processEnded(*station, QStringLiteral("the killed station"), 10000));
    }

    // Without the extension the shell refuses.
    const QString shell = QStringLiteral("sqlite3");
    Ran plain = run(shell, {QStringLiteral("region-QX.db")}, "PRAGMA integrity_check;\n");
    EXPECT_TRUE(plain.output.contains(QLatin1String("no such collation sequence: PVCI"))) << plain.output.toStdString();

    // The guide's session, as typed.
    const Ran listed = run(shell, {QStringLiteral("region-QX.db")}, typed.join(u'\n').toUtf8() + '\n');
    EXPECT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    EXPECT_FALSE(listed.output.contains(QLatin1String("Error"))) << listed.output.toStdString();
    for (const QString &answer : answers)
        EXPECT_TRUE(listed.output.split(u'\n').contains(answer)) << "the guide says the shell answers " << answer.toStdString()
                                                                 << "; it answered " << listed.output.toStdString();
    // The registration listed: ID|TABELL|RAD|STASJON|...
    QStringList registration;
    for (const QString &line : listed.output.split(u'\n'))
        if (line.contains(QLatin1String("|HK_Kassebok|")))
            registration = line.split(u'|');
    ASSERT_GE(registration.size(), 3) << listed.output.toStdString();
    const qint64 id = registration[0].toLongLong(), row = registration[2].toLongLong();
    ASSERT_GT(id, 0);
    ASSERT_GT(row, 0);
    QString filled = removal;
    filled.replace(QLatin1String("<TABELL>"), registration[1])
        .replace(QLatin1String("<RAD>"), QString::number(row))
        .replace(QLatin1String("<ID>"), QString::number(id));

    // The removal without the extension removes nothing ...
    plain = run(shell, {QStringLiteral("region-QX.db")}, filled.toUtf8());
    EXPECT_TRUE(plain.output.contains(QLatin1String("no such collation sequence: PVCI"))) << plain.output.toStdString();
    const QString count = QStringLiteral("SELECT count(*) FROM \"HK_Kassebok\" WHERE \"ID\" = %1; "
                                         "SELECT count(*) FROM \"Reservasjoner\" WHERE \"ID\" = %2;\n")
                              .arg(row).arg(id);
    const QByteArray load = typed.first().toUtf8() + '\n';
    EXPECT_EQ(run(shell, {QStringLiteral("region-QX.db")}, load + count.toUtf8()).output,
              QStringLiteral("1\n1\n"));

    // ... and in the shell after .load, as the guide says, both go; the
    // region is still sound.
    const Ran removed = run(shell, {QStringLiteral("region-QX.db")}, load + filled.toUtf8());
    EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    EXPECT_EQ(removed.output, QString()) << removed.output.toStdString();
    EXPECT_EQ(run(shell, {QStringLiteral("region-QX.db")}, load + count.toUtf8()).output,
              QStringLiteral("0\n0\n"));
    EXPECT_EQ(run(shell, {QStringLiteral("region-QX.db")}, load + "PRAGMA integrity_check;\n").output,
              QStringLiteral("ok\n"));

    // The shell orders and matches texts as the program does.
    const QStringList words = {QStringLiteral("Øst"), QStringLiteral("ærlig"), QStringLiteral("Zebra"), QStringLiteral("åsen"),
                               QStringLiteral("éclair"), QStringLiteral("Ecu"), QStringLiteral("abc"), QStringLiteral("_x"),
                               QStringLiteral("Ørn"), QStringLiteral("ab")};
    QStringList sorted = words;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return Collation::compare(a, b) < 0; });
    QStringList values;
    for (const QString &w : words)
        values << QStringLiteral("('") + w + QStringLiteral("')");
    const Ran ordered = run(shell, {QStringLiteral(":memory:")},
                            load + QStringLiteral("SELECT column1 FROM (VALUES %1) ORDER BY column1 COLLATE PVCI;\n"
                                                  "SELECT 'ÆRLIG  ' = 'ærlig' COLLATE PVCI;\n")
                                       .arg(values.join(QStringLiteral(", ")))
                                       .toUtf8());
    EXPECT_EQ(ordered.output, sorted.join(u'\n') + QStringLiteral("\n1\n"));
}

// A station of the tests above, on the prepared period, until it is killed.
// "post": saves postings as the entry form does (the number reserved, then
// the posting written over it), one every few milliseconds, and says
// "saved <n>" after each commit; "hold": reserves a number, as a form that
// is open, and says "reserved <ID>". Does nothing unless started so.
TEST(BackupStation, Run)
{
    if (qEnvironmentVariable("PV_BACKUP_DATABASE").isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_BACKUP_"), dialogs, Prefix);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    const QDeadlineTimer deadline(120000);
    if (qEnvironmentVariable("PV_BACKUP_ROLE") == QLatin1String("hold")) {   // a form left open
        t.rec().clear();
        t.rec().setText(K_B::AAR, thisYear());
        t.rec().setNum(K_B::PERIODE, thisPeriod());
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign) << ThreadContext::current().errorText().toStdString();
        std::cout << "reserved " << fm(TableId::Kassebok).reservedId() << std::endl;
        QThread::sleep(deadline.remainingTime() / 1000);
        return;
    }
    for (int n = 1; !deadline.hasExpired(); ++n) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, thisYear());
        t.rec().setNum(K_B::PERIODE, thisPeriod());
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign) << ThreadContext::current().errorText().toStdString();
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        t.rec().setText(K_B::TEKST, QString::number(n));
        if (n % 3)
            t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(100 * n + 17));
        else
            t.rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(50 * n + 3));
        QThread::msleep(3);
        ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign) << ThreadContext::current().errorText().toStdString();
        std::cout << "saved " << n << std::endl;
    }
}

TEST_F(SqliteTools, BackupWhileAStationPostsRestoresARegionThatBalances)
{
    const QStringList blocks = shellBlocks(guideSection(QStringLiteral("## 10.")));
    ASSERT_GE(blocks.size(), 2) << "no backup and restore commands in section 10";
    const QString &backup = blocks[0], &restore = blocks[1];
    // A voucher document of the datasett, to come back from the backup.
    const QString document = m_run + QStringLiteral("/datasett/HK/dokumenter/bilag-1.pdf");
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 bilag 1\n");
    }

    std::unique_ptr<QProcess> station = startStation(QStringLiteral("post"));
    QString out;
    ASSERT_TRUE(readUntil(*station, QStringLiteral("saved"), &out, 30)) << out.toStdString();
    int saved = int(out.count(QLatin1String("saved ")));
    const int savedBefore = saved;

    const Ran backedUp = bash(backup);
    ASSERT_TRUE(readUntil(*station, QStringLiteral("saved"), &out, saved + 30))
        << "the station stopped posting during the backup: " << out.toStdString();
    station->kill();   // a station that stops hard: its last writes stay in the -wal file
    ASSERT_TRUE(TestSupport::processEnded(*station, QStringLiteral("the killed station"), 10000));
    out += QString::fromUtf8(station->readAll());
    saved = int(out.count(QLatin1String("saved ")));
    EXPECT_EQ(backedUp.exitCode, 0) << backedUp.output.toStdString();
    EXPECT_TRUE(backedUp.output.split(u'\n').contains(QLatin1String("ok"))) << backedUp.output.toStdString();
    EXPECT_GT(QFileInfo(dbFile() + QStringLiteral("-wal")).size(), 0) << "the killed station left no WAL to set aside";
    const QByteArray key = [&] {
        QFile f(m_run + QStringLiteral("/Pollendravikt.key"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Lost since: the key and a document.
    ASSERT_TRUE(QFile::remove(m_run + QStringLiteral("/Pollendravikt.key")));
    ASSERT_TRUE(QFile::remove(document));

    const Ran restored = bash(restore);
    EXPECT_EQ(restored.exitCode, 0) << restored.output.toStdString();
    EXPECT_TRUE(restored.output.split(u'\n').contains(QLatin1String("ok"))) << restored.output.toStdString();
    EXPECT_TRUE(QFile::exists(document)) << "the document directory did not come back";
    QFile keyFile(m_run + QStringLiteral("/Pollendravikt.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll(), key);
    EXPECT_EQ(QFileInfo(dbFile()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "the restored region, which holds the passwords, is readable by others";

    // The restored region through the program's tables: the postings saved
    // up to one moment of the backup, every one, each balance the running
    // sum from the period's incoming balance; at most the one reservation a
    // form held at that moment.
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(regionSettings(), dialogs, Prefix);
    ASSERT_EQ(fm(TableId::Periode).open(true), Level::Benign);
    Table &per = tbl(TableId::Periode);
    per.rec().clear();
    per.rec().setText(PER::AAR, thisYear());
    per.rec().setNum(PER::PERIODE, thisPeriod());
    per.get(PER::PERIODE_KEY);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    qint64 sum = per.rec().money(PER::INNG_SALDO).ore();
    ASSERT_EQ(fm(TableId::Kassebok).open(true), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, thisYear());
    t.rec().setNum(K_B::PERIODE, thisPeriod());
    t.set(K_B::KASSEBOK_KEY2);
    QList<int> tags;
    QStringList balances;
    int reservations = 0, number = 0;
    for (t.next(); !err() && t.rec().num(K_B::PERIODE) == thisPeriod(); t.next()) {
        const Record &r = t.rec();
        EXPECT_EQ(r.num(K_B::BILAGSNR), ++number) << "voucher numbers run without a gap or a double";
        if (r.text(K_B::HOVEDBOKKONTO).isEmpty()) {
            ++reservations;
            continue;
        }
        tags << r.text(K_B::TEKST).toInt();
        sum += r.money(K_B::DEBET_KASSE).ore() - r.money(K_B::KREDIT_KASSE).ore();
        if (r.money(K_B::SALDO).ore() != sum)
            balances << QStringLiteral("%1: %2 <> %3").arg(r.num(K_B::BILAGSNR)).arg(r.money(K_B::SALDO).ore()).arg(sum);
    }
    ThreadContext::current().clearError();
    std::cout << "[          ] " << savedBefore << " saved before the backup, " << tags.size() << " in it, " << saved
              << " in all\n";
    EXPECT_TRUE(balances.isEmpty()) << balances.join(u'\n').toStdString();
    EXPECT_LE(reservations, 1);
    EXPECT_GE(tags.size(), savedBefore);
    EXPECT_LT(tags.size(), saved) << "postings saved after the backup are in the restored region";
    for (int i = 0; i < tags.size(); ++i)
        ASSERT_EQ(tags[i], i + 1) << "the restored postings are not the ones saved up to one moment";
    fm(TableId::Kassebok).close();
    fm(TableId::Periode).close();
}
