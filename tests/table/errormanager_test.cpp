#include "support/scripteddialogs.h"
#include "platform/errormanager.h"
#include "platform/threadcontext.h"
#include <gtest/gtest.h>

namespace {
class ErrorManagerTest : public ::testing::Test {
protected:
    ErrorManager errors;   // a fresh manager: the global one is left alone
    ScriptedDialogs script;
    DialogsScope scope{script};

    void TearDown() override
    {
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(u'\n').toStdString();
        ThreadContext::current().clearError();
    }
};
}

TEST_F(ErrorManagerTest, FillsPlaceholdersOnce)
{
    ThreadContext::current().setError(90, QStringLiteral("disk full"));
    errors.setFile(QStringLiteral("Kassebok"));
    errors.setErrorFromContext();
    errors.setKey(QStringLiteral("%File"));   // a value is shown as it is, never filled again
    script.expectMessage(QStringLiteral("An error was experienced during the creation of a record.|File: "
                                        "Kassebok|Error: disk full."),
                         1, QStringLiteral("Record Insert Error"))
        .expectMessage(QStringLiteral("Attempts to automatically number this record have failed.|File: "
                                      "Kassebok|Key: %File|Error: disk full.|Try Again?"),
                       1, QStringLiteral("Auto Increment Error"));

    EXPECT_EQ(errors.throwMessage(ErrorManager::RecordInsertError), ErrorManager::Ok);
    EXPECT_EQ(errors.throwMessage(ErrorManager::AutoIncrementError), ErrorManager::Yes);

    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].icon, Dialogs::Exclamation);
    EXPECT_EQ(script.shown()[0].buttons, QStringLiteral("&OK"));
    EXPECT_EQ(script.shown()[1].icon, Dialogs::Question);
    EXPECT_EQ(script.shown()[1].buttons, QStringLiteral("&Yes|&No"));
    EXPECT_EQ(script.shown()[1].defaultButton, 1);

    errors.setMessage(QStringLiteral("K_B::KASSEBOK_KEY3"));
    EXPECT_EQ(errors.text(ErrorManager::DuplicateKeyError),
              QStringLiteral("Adding this record creates a duplicate entry for the key: K_B::KASSEBOK_KEY3"));
}

TEST_F(ErrorManagerTest, AnswersOfAskBoxes)
{
    const struct {
        int id;
        int button;   // 0: closed without a choice
        ErrorManager::Answer expected;
    } cases[] = {
        {ErrorManager::ConfirmDelete, 1, ErrorManager::Yes},
        {ErrorManager::ConfirmDelete, 2, ErrorManager::No},
        {ErrorManager::ConfirmDelete, 0, ErrorManager::No},
        {ErrorManager::RecordUpdateError, 1, ErrorManager::Yes},
        {ErrorManager::RecordUpdateError, 2, ErrorManager::No},
        {ErrorManager::RecordUpdateError, 3, ErrorManager::Cancel},
        {ErrorManager::SaveRecord, 0, ErrorManager::Cancel},
    };
    for (const auto &c : cases) {
        script.expectMessage(QString(), c.button, errors.title(c.id));
        EXPECT_EQ(errors.throwMessage(c.id), c.expected) << c.id << " " << c.button;
    }
    // The three-button questions offer Cancel as the default.
    const auto &threeButtons = script.shown().at(3);
    EXPECT_EQ(threeButtons.buttons, QStringLiteral("&Yes|&No|&Cancel"));
    EXPECT_EQ(threeButtons.defaultButton, 3);
    EXPECT_EQ(threeButtons.caption, QStringLiteral("Record Update Error"));
}

TEST_F(ErrorManagerTest, FatalMessageEndsThroughItsHandler)
{
    errors.setFile(QStringLiteral("Periode"));
    errors.setError(2, QStringLiteral("no such table"));
    const QString text = QStringLiteral("File Periode could not be opened.  Error: no such table.");
    script.expectMessage(text + QStringLiteral("  Press OK to end this application"), 1,
                         QStringLiteral("File Access Error"))
        .expectMessage(text + QStringLiteral("  Press OK to end this application"), 1);

    int handled = 0;
    errors.setFatalHandler([&](int id, const QString &shown) {
        ++handled;
        EXPECT_EQ(id, ErrorManager::FileAccessError);
        EXPECT_EQ(shown, text);
    });
    EXPECT_EQ(errors.throwMessage(ErrorManager::FileAccessError), ErrorManager::FatalShown);
    EXPECT_EQ(handled, 1);

    // The default handler raises FatalError, which start-up and the window
    // layer catch.
    errors.resetFatalHandler();
    try {
        errors.throwMessage(ErrorManager::FileAccessError);
        ADD_FAILURE() << "no FatalError";
    } catch (const FatalError &e) {
        EXPECT_EQ(e.messageId(), ErrorManager::FileAccessError);
        EXPECT_EQ(e.text(), text);
    }
}

TEST_F(ErrorManagerTest, EveryNamedMessageIsDefined)
{
    const int ids[] = {1, 3, 4, 7, 9, 10, 11, 13, 15, 28, 29, 31, 36, 37, 39, 40, 41, 46,
                       50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
    for (int id : ids) {
        const ErrorManager::Entry *e = errors.entry(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_FALSE(e->title.isEmpty()) << id;
        EXPECT_FALSE(e->text.isEmpty()) << id;
    }
    EXPECT_EQ(errors.entry(2), nullptr);
}

TEST(ErrorManager, ProcedureNamesNestPerContext)
{
    ErrorManager &errors = ErrorManager::global();
    ThreadContext &first = ThreadContext::current();
    errors.registerProcedure(QStringLiteral("BrowKassebok"));
    {
        ThreadContext other(7);
        ContextScope scope(other);
        errors.registerProcedure(QStringLiteral("BrowPeriode"));
        EXPECT_EQ(other.procedureName, QStringLiteral("BrowPeriode"));
        errors.unregisterProcedure();
    }
    EXPECT_EQ(first.procedureName, QStringLiteral("BrowKassebok"));
    errors.registerProcedure(QStringLiteral("UpdateKassebok"));   // a form called on the same context
    EXPECT_EQ(errors.procedureName(), QStringLiteral("UpdateKassebok"));
    errors.unregisterProcedure();
    EXPECT_EQ(errors.procedureName(), QStringLiteral("BrowKassebok"));
    errors.unregisterProcedure();
    EXPECT_EQ(first.procedureName, QString());
}
