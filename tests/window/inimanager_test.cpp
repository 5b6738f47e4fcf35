#include "platform/window/inimanager.h"
#include "platform/profilefile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Restores the current directory the test changed.
struct CurrentDirGuard {
    QString saved = QDir::currentPath();
    ~CurrentDirGuard() { QDir::setCurrent(saved); }
};
}

TEST(IniManager, KeepsTheNameItWasGivenAndRoundTrips)
{
    QTemporaryDir start, elsewhere;
    CurrentDirGuard guard;
    ASSERT_TRUE(QDir::setCurrent(start.path()));

    QString iniFileName;   // blank at start-up, filled later by the frame
    IniManager ini;
    ini.init(iniFileName);
    const QString file = QDir(start.path()).absoluteFilePath(QStringLiteral("Pollendravikt-vinduer.ini"));
    EXPECT_EQ(ini.fileName(), file);

    iniFileName = QDir(elsewhere.path()).filePath(QStringLiteral("Pollendravikt.ini"));
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));   // the program moves about (file dialogs)

    ASSERT_TRUE(ProfileFile::write(file, QStringLiteral("Main"), QStringLiteral("Annet"), QStringLiteral("x")));
    const IniManager::Placement p{true, false, 40, 30, 900, 700};
    ASSERT_TRUE(ini.write(QStringLiteral("Main"), p));
    EXPECT_EQ(ini.fileName(), file);
    EXPECT_FALSE(QFile::exists(iniFileName));
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(IniManager::defaultFileName())));

    EXPECT_EQ(ini.read(QStringLiteral("MAIN")), p);
    EXPECT_EQ(ProfileFile::read(file, QStringLiteral("Main"), QStringLiteral("Annet")), QStringLiteral("x"));
    EXPECT_EQ(ProfileFile::readNumber(file, QStringLiteral("Main"), QStringLiteral("Maximize")), 1);
    EXPECT_EQ(ini.read(QStringLiteral("FormDatasett")), std::nullopt);

    // A section without all of position and size is no placement.
    ASSERT_TRUE(ProfileFile::writeNumber(file, QStringLiteral("FormDatasett"), QStringLiteral("XPos"), 5));
    EXPECT_EQ(ini.read(QStringLiteral("FormDatasett")), std::nullopt);

    // A directory set before init takes the place of the current one.
    IniManager other;
    other.setDefaultDirectory(elsewhere.path());
    other.init(QString());
    EXPECT_EQ(other.fileName(), QDir(elsewhere.path()).absoluteFilePath(IniManager::defaultFileName()));
}

TEST(IniManager, StoresAndRestoresAWindow)
{
    QTemporaryDir dir;
    IniManager ini;
    ini.setDefaultDirectory(dir.path());
    ini.init(QString());

    QWidget window;
    window.setGeometry(100, 120, 300, 200);
    ASSERT_TRUE(ini.update(QStringLiteral("BrowRegion"), &window));

    QWidget again;
    again.setGeometry(0, 0, 50, 50);
    ASSERT_TRUE(ini.fetch(QStringLiteral("BrowRegion"), &again));
    EXPECT_EQ(again.geometry(), QRect(100, 120, 300, 200));
    EXPECT_FALSE(again.isMaximized());
    EXPECT_FALSE(ini.fetch(QStringLiteral("Ukjent"), &again));

    // A position on a screen that is gone keeps the window where it is but
    // takes its size; maximised comes back maximised.
    ASSERT_TRUE(ini.write(QStringLiteral("Main"), {true, false, 9000, 9000, 640, 480}));
    QWidget main;
    main.setGeometry(10, 20, 100, 100);
    ASSERT_TRUE(ini.fetch(QStringLiteral("Main"), &main));
    EXPECT_EQ(main.windowState() & Qt::WindowMaximized, Qt::WindowMaximized);
    main.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(main.geometry(), QRect(10, 20, 640, 480));
}
