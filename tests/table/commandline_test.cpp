#include "platform/commandline.h"
#include <gtest/gtest.h>

TEST(CommandLine, NamedArguments)
{
    const CommandLine cl({QStringLiteral("Temp=/home/kari/tmp"), QStringLiteral("admin=\"Ja\""),
                          QStringLiteral("utenlikhet"), QStringLiteral("TEMP=andre"), QStringLiteral("Tom="),
                          QStringLiteral("Sitat=\"med  mellomrom\""), QStringLiteral("=navnløs"),
                          QStringLiteral("Halv=\"x"), QStringLiteral("Lik=a=b")});
    const struct {
        const char *name;
        const char *value;
        bool present;
    } expected[] = {
        {"Temp", "/home/kari/tmp", true},   // the first occurrence wins
        {"tEmP", "/home/kari/tmp", true},
        {"ADMIN", "Ja", true},                // quotes removed
        {"utenlikhet", "", false},            // no "=": ignored
        {"Tom", "", true},
        {"Sitat", "med  mellomrom", true},
        {"Halv", "\"x", true},                // one quote is no quoting
        {"Lik", "a=b", true},
        {"Mangler", "", false},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(cl.option(QString::fromUtf8(e.name)), QString::fromUtf8(e.value));
        EXPECT_EQ(cl.has(QString::fromUtf8(e.name)), e.present);
    }
}
