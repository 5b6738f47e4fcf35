#pragma once
// What the administrator's-guide tests share: the guide's text read by
// section and step, its keys typed into the real windows, and the fixture
// of a start directory set up as the guide says (on PostgreSQL the server
// by the guide's own SQL, adminguide-server.sh).
#include "admin/adminprocs.h"
#include "admin/tablecreation.h"
#include "app/adminaccess.h"
#include "app/main_frame.h"
#include "app/programstart.h"
#include "app/startfixture.h"
#include "cashbook/cashbookprocs.h"
#include "masterdata/masterdataprocs.h"
#include "periods/periodprocs.h"
#include "platform/window/browsemanager.h"
#include "support/windowscript.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

// The names the guide uses.
inline const QString GuideDatabase = QStringLiteral("region01");
inline const QString Owner = QStringLiteral("pv_eier");
inline const QString DailyLogin = QStringLiteral("pv_bruker");
inline const QString GuidePassword = QStringLiteral("...");
inline const QString Datasett = QStringLiteral("Hovedkasse");

// The guide's text.
inline QString guide()
{
    QFile f(QStringLiteral(PV_ADMIN_GUIDE));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// The text of the guide's section whose heading holds `heading`, up to the
// next heading of its level or above.
inline QString guideSection(const QString &heading)
{
    QString out;
    int level = 0;
    for (const QString &line : guide().split(u'\n')) {
        const int hashes = int(line.indexOf(QRegularExpression(QStringLiteral("[^#]"))));
        const bool isHeading = line.startsWith(u'#') && hashes > 0 && line.mid(hashes).startsWith(u' ');
        if (isHeading && level > 0 && hashes <= level)
            break;
        if (level > 0)
            out += line + u'\n';
        else if (isHeading && line.contains(heading))
            level = hashes;
    }
    EXPECT_GT(level, 0) << "no section " << heading.toStdString() << " in the guide";
    return out;
}

// Step n of section 5, its lines joined and white space made single.
inline QString guideStep(int n)
{
    const QString section = guideSection(QStringLiteral("From an empty database to two stations posting"));
    const QRegularExpression start(QStringLiteral("^%1\\. ").arg(n), QRegularExpression::MultilineOption);
    const QRegularExpression next(QStringLiteral("^%1\\. ").arg(n + 1), QRegularExpression::MultilineOption);
    const qsizetype from = section.indexOf(start);
    EXPECT_GE(from, 0) << "no step " << n << " in section 5";
    const qsizetype to = section.indexOf(next, from);
    return section.mid(from, to < 0 ? -1 : to - from).simplified();
}

// The keys a step of section 5 names ("the keys ... are "Ny", the code,
// Tab, the text, Enter"), one entry per key or text.
inline QStringList guideKeys(int step)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("keys (?:for one row )?are (\"&?Ny\", .*?, Enter)")).match(guideStep(step));
    EXPECT_TRUE(m.hasMatch()) << "step " << step << " of section 5 names no keys: " << guideStep(step).toStdString();
    return m.captured(1).split(QStringLiteral(", "));
}

// The editor open in a list's row.
inline QWidget *cellEditor(BrowseManager *list)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && list->viewport()->isAncestorOf(focus))
        return focus;
    for (QWidget *w : list->viewport()->findChildren<QWidget *>())
        if (!w->isHidden() && w->parentWidget() == list->viewport())
            return w;
    return nullptr;
}

// A text typed key by key into a form's entry (its old text selected, as
// Tab into it does), then the entry left.
inline void typeKeys(WindowController &w, const char *field, const QString &text)
{
    QWidget *e = TestSupport::ctl(w, field);
    ASSERT_TRUE(e);
    if (auto *line = qobject_cast<QLineEdit *>(e))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(e))
        plain->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    w.post(WindowEvent::Accepted, e);
    w.processPending();
}

// The guide's keys for one row after its "Ny", typed into the row's open
// cells: Tab and Enter as keys, anything else names a text typed key by
// key (its value from `texts`; in a cell that offers choices, typing the
// beginning of one chooses it). The row is written at the end.
inline void typeRowKeys(WindowController &w, const char *list, const QStringList &keys, const QHash<QString, QString> &texts)
{
    auto *l = w.control<BrowseManager>(QString::fromLatin1(list));
    ASSERT_TRUE(l) << list;
    ContextScope scope(*w.context());
    ASSERT_TRUE(l->editing()) << list << ": \"Ny\" opened no row";
    for (const QString &key : keys) {
        QWidget *editor = cellEditor(l);
        ASSERT_TRUE(editor) << list << ": no open cell for " << key.toStdString();
        if (key == QLatin1String("Tab")) {
            QTest::keyClick(editor, Qt::Key_Tab);
        } else if (key == QLatin1String("Enter")) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            ASSERT_TRUE(texts.contains(key)) << "the guide says \"" << key.toStdString() << "\", which this test does not know";
            QTest::keyClicks(editor, texts.value(key));
        }
        w.processPending();
    }
    EXPECT_FALSE(l->editing()) << list << ": the row is still being edited after the guide's keys";
    EXPECT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
}

// The guide's keys for one row ("Ny" first) in a list that adds rows in
// place, in a window running in the program's loop.
inline void typeGuideKeys(WindowController *w, const char *list, const QStringList &keys, const QHash<QString, QString> &texts)
{
    ASSERT_TRUE(w) << list;
    ASSERT_EQ(keys.value(0), QStringLiteral("\"Ny\""));
    TestSupport::pressIn(w, "ny");
    typeRowKeys(*w, list, keys.mid(1), texts);
}

class GuideFixture : public StartFixture {
protected:
    void SetUp() override
    {
        StartFixture::SetUp();
        ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
        installAdminProcedures();
        installCashbookProcedures();
        installPeriodProcedures();
        installMasterdataProcedures();
        TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
    }
    void TearDown() override
    {
        TableCreation::setProgram(QString());
        ProgramStart::setDictionaryHooks({}, {});
        StartFixture::TearDown();
    }

    // Every message box came as scripted; the script starts anew.
    void checkBoxes()
    {
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(u'\n').toStdString();
        dialogs.reset();
    }

    // The user's session on this station: the first period when asked, a
    // posting; or, when "Ny" in the cash book is to fail, that "Ny" alone.
    // The texts of the boxes shown.
    QStringList userPosts(bool firstPeriod, const QString &text, bool nyFails = false);
};

class AdminGuide : public GuideFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        m_server = GetParam() == "postgres";
        if (m_server && qEnvironmentVariable("PV_PG_SOCKET_DIR").isEmpty()) {
            if (TestSupport::requireServer())
                FAIL() << "CI=true but no PostgreSQL server was given";
            GTEST_SKIP() << "no PostgreSQL server for this run";
        }
        GuideFixture::SetUp();
        // An empty start directory (but for the fixture's own database,
        // which the guide's region does not use), the site key made first.
        EXPECT_TRUE(guideStep(2).contains(QStringLiteral("Begin in an empty start directory")));
        EXPECT_TRUE(guideStep(2).contains(QStringLiteral("make the site key in it first")));
        const QStringList there = QDir(startDirectory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ASSERT_TRUE(there.filter(QRegularExpression(QStringLiteral("^(?!region\\.db)"))).isEmpty())
            << there.join(u' ').toStdString();
        // The site key of the administrator start (README.md).
        QFile key(QDir(startDirectory).filePath(QLatin1String(AdminAccess::KeyFileName)));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("0123456789abcdef0123456789abcdef\n");
        key.close();
        if (m_server) {
            m_odbcIni = QDir(startDirectory).filePath(QStringLiteral("odbc.ini"));
            ASSERT_EQ(server(QStringLiteral("setup"), {m_odbcIni}), 0);
            m_oldOdbcIni = qgetenv("ODBCINI");
            qputenv("ODBCINI", QFile::encodeName(m_odbcIni));
        }
        m_started = true;
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        GuideFixture::TearDown();
        if (m_server) {
            qputenv("ODBCINI", m_oldOdbcIni);
            EXPECT_EQ(server(QStringLiteral("cleanup")), 0);
        }
    }

    // adminguide-server.sh with the guide; its exit status.
    static int server(const QString &action, const QStringList &more = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(PV_ADMINGUIDE_SERVER), action,
                                                    QStringLiteral(PV_ADMIN_GUIDE)} + more);
        const ::testing::AssertionResult ended = TestSupport::processEnded(p, QStringLiteral("adminguide-server.sh ") + action);
        EXPECT_TRUE(ended);
        if (!ended)
            return -1;
        const QByteArray output = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << action.toStdString() << ": " << output.toStdString();
        return p.exitCode();
    }

    // vindrakel by hand, with the command line the guide's section writes
    // for this function, run in the start directory with the owner's
    // password on standard input. On SQLite the server words are those the
    // section gives for SQLite ("Server=sqlite ..."), with an empty line as
    // the password.
    void vindrakelAsGuideSays(const QString &funksjon, const QString &section)
    {
        const QString text = guideSection(section);
        QStringList arguments;
        for (const QString &line : text.split(u'\n')) {
            const QStringList words = line.simplified().split(u' ');
            if (words.size() > 1 && words[0].endsWith(QStringLiteral("/vindrakel"))
                && words[1] == QStringLiteral("Funksjon=") + funksjon)
                arguments = words.mid(1);
        }
        ASSERT_FALSE(arguments.isEmpty()) << "no vindrakel Funksjon=" << funksjon.toStdString() << " in "
                                          << section.toStdString();
        EXPECT_TRUE(arguments.contains(QStringLiteral("Bruker=") + Owner)) << "the owner makes the tables";
        QString password = GuidePassword;
        if (!m_server) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("`(Server=sqlite [^`]*)`")).match(text.simplified());
            ASSERT_TRUE(m.hasMatch()) << "no SQLite words in " << section.toStdString();
            const QStringList sqlite = m.captured(1).split(u' ');
            for (QString &a : arguments)
                for (const QString &w : sqlite)
                    if (a.section(u'=', 0, 0) == w.section(u'=', 0, 0))
                        a = w;
            password.clear();
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(startDirectory);
        p.start(QStringLiteral(PV_VINDRAKEL), arguments);
        p.write(password.toUtf8() + '\n');
        p.closeWriteChannel();
        ASSERT_TRUE(TestSupport::processEnded(p, QStringLiteral("vindrakel ") + arguments.join(u' ')));
        EXPECT_EQ(p.exitCode(), 0) << arguments.join(u' ').toStdString() << ": " << p.readAll().toStdString();
    }

    QString accessCode() const
    {
        QFile f(QDir::current().filePath(QLatin1String(AdminAccess::KeyFileName)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QStringLiteral("Admin=") + AdminAccess::code(f.readAll().trimmed(), QDate::currentDate());
    }

    // The administrator's first session (sections 2 and 5 of the guide).
    void administratorSession();
    // The second station set up as the guide says (section 5, step 9).
    void secondStation(const QString &station2);
    // The postings of the datasett, "number:text", read past every buffer.
    QStringList postings();
    // The rows of a table of the region (the datasett's under its prefix),
    // those fields of each joined by ":", in key order.
    QStringList rowsOf(TableId id, const QList<int> &fields);

    bool m_server = false;
    bool m_started = false;
    QString m_odbcIni;
    QByteArray m_oldOdbcIni;
};
