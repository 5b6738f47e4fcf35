// A change in the datasett register while a clerk's cash book is open, on
// the prepared start directory, through the real frame: the administrator
// gives the datasett an expense voucher template in "Datasett" and saves;
// the next expense posting of the cash book that stayed open gets its
// voucher document from that template.
#include "preparedstart.h"
#include "app/login.h"
#include "app/main_frame.h"
#include "data/dictionary.h"
#include "support/docxfixture.h"
#include "support/windowscript.h"
#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QTabWidget>

namespace {
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;

class DatasettChange : public PreparedStart {};

} // namespace

TEST_F(DatasettChange, ATemplateSavedWhileTheCashBookIsOpenMakesItsNextVoucher)
{
    const QString templ = QDir(startDirectory).filePath(QStringLiteral("utgiftsbilag.docx"));
    ASSERT_TRUE(TestSupport::packDocx(TestSupport::voucherTemplate(), templ));
    ASSERT_EQ(value(QStringLiteral("SELECT \"MAL_DOKUMENT_UTGIFSFORING\" FROM \"Datasett\"")).toString().trimmed(),
              QString())
        << "the prepared datasett has no template";
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("DEMO"), QStringLiteral("DEMO"), day) == LoginResult::Ok;
    });
    int frameStep = 0, registerStep = 0, formStep = 0, entryStep = 0;
    {
        FrameWindow frame(CommandLine(QStringList()), QDate::currentDate());
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            const QString name = w.procedureName();
            if (name == QLatin1String("BrowDatasett")) {   // the datasett at start
                if (registerStep++ > 0)
                    return false;
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("FormDatasett")) {
                if (formStep++ > 0) {
                    ADD_FAILURE() << "the datasett form stays open";
                    return false;
                }
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
                TestSupport::type(w, "malUtgift", templ);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
            if (name == QLatin1String("FormKasseBok")) {
                switch (entryStep++) {
                case 0:   // an expense on the datasett's expense accounts
                    TestSupport::type(w, "hovedbokkonto", QStringLiteral("7790"));
                    TestSupport::type(w, "koststed", QStringLiteral("1000"));
                    TestSupport::type(w, "formaal", QStringLiteral("100"));
                    TestSupport::type(w, "debet", QStringLiteral("50"));
                    return true;
                case 1:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                default:
                    ADD_FAILURE() << "the entry form stays open";
                    return false;
                }
            }
            if (&w != &frame)
                return false;
            switch (frameStep++) {
            case 0:
                w.post(WindowEvent::Accepted, ctl<QObject>(w, "toolKassebok"));
                return true;
            case 1:
                frame.action(QStringLiteral("actDatasett"))->trigger();
                return true;
            case 2: {   // the register, the cash book open beside it
                WindowController *list = running(QStringLiteral("BrowDatasett"));
                if (!list) {
                    ADD_FAILURE() << "the datasett register is not open";
                    return false;
                }
                EXPECT_TRUE(running(QStringLiteral("BrowKassebok")));
                list->processPending();   // its first reset fills the list
                TestSupport::chooseRow(*list, "liste", DAT::DATASETT, QStringLiteral("Hovedkasse"));
                pressIn(list, "endre");
                pressIn(list, "lukk");
                return true;
            }
            case 3:
                pressIn(running(QStringLiteral("BrowKassebok")), "ny");
                return true;
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        runToEnd(frame);
    }
    EXPECT_EQ(registerStep, 1);
    EXPECT_EQ(formStep, 1);
    EXPECT_EQ(entryStep, 2);
    EXPECT_EQ(value(QStringLiteral("SELECT \"MAL_DOKUMENT_UTGIFSFORING\" FROM \"Datasett\"")).toString().trimmed(), templ);
    const QString document =
        value(QStringLiteral("SELECT \"FILNAVN_DOKUMENT\" FROM \"HK_Kassebok\" WHERE \"HOVEDBOKKONTO\" COLLATE BINARY = '7790'"))
            .toString()
            .trimmed();
    ASSERT_TRUE(document.endsWith(QStringLiteral(".docx"))) << "the posting refers to its voucher: " << document.toStdString();
    ASSERT_TRUE(QFileInfo(document).isFile()) << document.toStdString();
    EXPECT_EQ(TestSupport::readDocx(document)[QStringLiteral("parts")][QStringLiteral("word/document.xml")]
                  [QStringLiteral("paragraphs")]
                      .toArray()
                      .first()
                      .toString(),
              QStringLiteral("Utgiftsbilag"))
        << "made from the template saved";
    EXPECT_TRUE(shell.opened.contains(document)) << "and opened for the clerk";
}
