#include "platform/printqueue.h"
#include "support/printstandin.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace PrintQueue;
using TestSupport::PrintStandIn;

namespace {

TEST(PrinterChoiceTest, AStoredPrinterThatIsGoneFallsBackToTheDefaultWithAMessage)
{
    const QStringList available{QStringLiteral("Kontor"), QStringLiteral("Kvittering")};
    struct Case {
        QString stored, defaultPrinter, name;
        bool message;
    } cases[] = {
        {QStringLiteral("Kvittering"), QStringLiteral("Kontor"), QStringLiteral("Kvittering"), false},
        {QString(), QStringLiteral("Kontor"), QStringLiteral("Kontor"), false},
        {QStringLiteral("Borte"), QStringLiteral("Kontor"), QStringLiteral("Kontor"), true},
        {QStringLiteral("Borte"), QString(), QString(), true},
    };
    for (const Case &c : cases) {
        const PrinterChoice choice = choosePrinter(c.stored, available, c.defaultPrinter);
        EXPECT_EQ(choice.name, c.name) << c.stored.toStdString();
        EXPECT_EQ(!choice.message.isEmpty(), c.message) << c.stored.toStdString();
    }
    EXPECT_EQ(choosePrinter(QStringLiteral("Borte"), available, QStringLiteral("Kontor")).message,
              QStringLiteral("Skriveren Borte finnes ikke.|Rapporten skrives ut på Kontor."));
}

TEST(PrintQueueTest, ListsTheQueuesAndTheDefaultThePrintSystemKnows)
{
    {
        PrintStandIn standIn("Kontor Kvittering Lager", "Kvittering");
        const Printers known = printers();
        EXPECT_TRUE(known.answered);
        EXPECT_EQ(known.names, (QStringList{"Kontor", "Kvittering", "Lager"}));
        EXPECT_EQ(known.defaultName, QStringLiteral("Kvittering"));
        EXPECT_EQ(choosePrinter(QStringLiteral("Lager  ")).name, QStringLiteral("Lager"));
    }
    {
        PrintStandIn none("", "");
        const Printers known = printers();
        EXPECT_TRUE(known.answered);
        EXPECT_TRUE(known.names.isEmpty());
        EXPECT_EQ(choosePrinter(QString()).message, QStringLiteral("Det finnes ingen skriver å skrive ut på."));
    }
}

TEST(PrintQueueTest, AnAcceptedJobCarriesItsQueueCopiesAndName)
{
    PrintStandIn standIn;
    QTemporaryDir dir;
    QFile pdf(dir.filePath(QStringLiteral("-n 9.pdf")));   // a name like an option stays a file
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    EXPECT_EQ(submit(pdf.fileName(), QStringLiteral("Kvittering"), 3, QStringLiteral("Kassadagbok  per\tperiode")),
              QString());
    EXPECT_EQ(standIn.jobs(), QStringList{"queue=Kvittering copies=3 title=Kassadagbok per periode bytes=9 file=" + pdf.fileName()});
}

TEST(PrintQueueTest, ARefusedJobIsSaidWithTheQueuesReason)
{
    PrintStandIn standIn;
    standIn.refuse("Destination \"Kontor\" is not accepting jobs.");
    QTemporaryDir dir;
    QFile pdf(dir.filePath(QStringLiteral("rapport.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    EXPECT_EQ(submit(pdf.fileName(), QStringLiteral("Kontor"), 1, QStringLiteral("Kvittering")),
              QStringLiteral("Skriveren Kontor tok ikke imot utskriften.|lp: Destination \"Kontor\" is not accepting jobs."));
    EXPECT_TRUE(standIn.jobs().isEmpty());
}

// A print server that never answers costs the time limit, not minutes, for
// the look-up and for the job alike.
TEST(PrintQueueTest, APrintSystemThatNeverAnswersIsGivenUpAfterTheTimeLimit)
{
    PrintStandIn standIn;
    standIn.hang();
    setTimeLimits(300, 300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(printers().answered);
    const PrinterChoice choice = choosePrinter(QStringLiteral("Kontor"));
    EXPECT_TRUE(choice.name.isEmpty());
    EXPECT_EQ(choice.message, QStringLiteral("Skriversystemet svarte ikke innen 1 sekunder.|Ingenting er skrevet ut."));
    EXPECT_EQ(submit(QStringLiteral("/dev/null"), QStringLiteral("Kontor"), 1, QString()),
              QStringLiteral("Skriversystemet svarte ikke innen 1 sekunder.|Utskriften til Kontor er kanskje ikke sendt."));
    EXPECT_LT(clock.elapsed(), 5000);
    setTimeLimits(5000, 20000);
}

}
