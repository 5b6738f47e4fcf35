#include "platform/threadcontext.h"
#include <gtest/gtest.h>
#ifdef PV_TEST_WINDOWS
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

// Every test binary runs with a Qt application object (offscreen for the
// suites with windows) and the program's first context current, as the
// program itself does.
int main(int argc, char **argv)
{
    // PV_TEST_QPA (for instance "xcb" under Xvfb) puts the windows on a
    // real display, for screenshots at the display's size and dpi.
    const QByteArray platform = qgetenv("PV_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    // Printing reaches the stand-in print commands (one queue,
    // "Testskriver", the default), never a real printer; a test that looks
    // at its jobs or wants a refusal sets the stand-in's variables itself.
    const QByteArray printDir(PV_TEST_PRINT_DIR);
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(printDir + ':'))
        qputenv("PATH", printDir + ':' + path);
    if (!qEnvironmentVariableIsSet("PV_PRINTERS")) {
        qputenv("PV_PRINTERS", "Testskriver");
        qputenv("PV_PRINT_DEFAULT", "Testskriver");
    }
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ThreadContext first(1);
    first.start();
    return RUN_ALL_TESTS();
}
