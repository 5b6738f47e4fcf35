// The window cycle and event dispatch, driven without an event loop: a
// test driver posts the events Ask would otherwise wait for.
#include "support/scripteddialogs.h"
#include "platform/table/tableerror.h"
#include "platform/errormanager.h"
#include "platform/threadcontext.h"
#include "platform/window/windowcontroller.h"
#include <QCoreApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include "platform/window/fieldbinder.h"
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <deque>
#include "support/windowscript.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

using Script = TestSupport::WindowScript;

class Client : public WindowClient {
public:
    explicit Client(Log &log)
        : m_log(log)
    {
    }
    WindowLevel takeWindowEvent(const WindowEvent &e) override
    {
        if (e.type == WindowEvent::Accepted) {
            m_log.push_back("client");
            wantReset = resetOnAccept;
        }
        return answer;
    }
    bool needsReset() const override { return wantReset; }
    void resetFromWindow(bool) override
    {
        m_log.push_back("reset");
        wantReset = false;
    }
    WindowLevel answer = WindowLevel::Benign;
    bool wantReset = false;
    bool resetOnAccept = false;

private:
    Log &m_log;
};

class Probe : public WindowController {
public:
    explicit Probe(Log &log)
        : m_log(log)
    {
    }
    QWidget *buildWindow() override
    {
        auto *d = new QDialog;
        d->setObjectName(QStringLiteral("Probe"));
        auto *l = new QVBoxLayout(d);
        field = new QLineEdit(d);
        field->setObjectName(QStringLiteral("field"));
        other = new QPushButton(QStringLiteral("Other"), d);
        other->setObjectName(QStringLiteral("other"));
        closer = new QPushButton(QStringLiteral("Lukk"), d);
        closer->setObjectName(QStringLiteral("lukk"));
        l->addWidget(field);
        l->addWidget(other);
        l->addWidget(closer);
        return d;
    }
    WindowLevel Init() override
    {
        m_log.push_back("Init");
        contextSeen = ThreadContext::current().number();
        WindowController::Init();
        if (fatalInInit) {
            ErrorManager::global().setFile(QStringLiteral("Kappost"));
            ErrorManager::global().setError(2, QStringLiteral("File not found"));
            ErrorManager::global().throwMessage(ErrorManager::FileAccessError);
        }
        OpenWindow();
        setCloseButton(closer, ThreadContext::RequestCompleted);
        return initAnswer;
    }
    WindowLevel Ask() override
    {
        m_log.push_back("Ask");
        return WindowController::Ask();
    }
    WindowLevel Kill() override
    {
        m_log.push_back("Kill");
        return WindowController::Kill();
    }
    WindowLevel TakeWindowEvent(const WindowEvent &e) override
    {
        if (e.type == WindowEvent::OpenWindow)
            m_log.push_back("open");
        if (e.type == WindowEvent::CloseWindow)
            m_log.push_back("close");
        return WindowController::TakeWindowEvent(e);
    }
    WindowLevel TakeAccepted(const WindowEvent &e) override
    {
        m_log.push_back("accepted");
        if (e.control == other && acceptedAnswer != WindowLevel::Benign)
            return acceptedAnswer;
        return WindowController::TakeAccepted(e);
    }
    WindowLevel TakeFieldEvent(const WindowEvent &e) override
    {
        m_log.push_back(e.type == WindowEvent::Drop ? "drop:" + e.text.toStdString() : "field");
        return WindowController::TakeFieldEvent(e);
    }
    QString procedureName() const override { return QStringLiteral("Probe"); }

    QLineEdit *field = nullptr;
    QPushButton *other = nullptr;
    QPushButton *closer = nullptr;
    WindowLevel initAnswer = WindowLevel::Benign;
    WindowLevel acceptedAnswer = WindowLevel::Benign;
    bool fatalInInit = false;
    int contextSeen = 0;

private:
    Log &m_log;
};

class WindowCycle : public ::testing::Test {
protected:
    void SetUp() override { m_dialogs = std::make_unique<DialogsScope>(script); }
    void TearDown() override
    {
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('\n')).toStdString();
        m_dialogs.reset();
    }
    // The probe window with its text field bound to a field of 20
    // characters holding "før": typing runs on it in the window's run, and
    // every box it expects must have come.
    void typeIntoBoundText(const std::function<void(Probe &, WindowController &, const Record &)> &typing)
    {
        TableDef def;
        def.name = QStringLiteral("T");
        def.fields = {{QStringLiteral("T:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 20}};
        Record rec(&def);
        rec.setText(0, QStringLiteral("før"));
        Script steps;
        Probe w(log);
        steps.then([&](WindowController &win) {
            auto &p = static_cast<Probe &>(win);
            win.bind(p.field, rec, 0);
            win.Reset(true);
            typing(p, win, rec);
        });
        w.RunWindow();
        EXPECT_EQ(script.pending(), 0);
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(u'\n').toStdString();
    }

    ScriptedDialogs script;
    Log log;

private:
    std::unique_ptr<DialogsScope> m_dialogs;
};

TEST_F(WindowCycle, RunsInitAskKillAndAnswersCancelledForNoResponse)
{
    Script steps;   // no steps: the window gets a close request at once
    Probe w(log);
    ThreadContext::current().request = ThreadContext::ChangeRecord;
    EXPECT_EQ(w.RunWindow(), ThreadContext::RequestCancelled);
    EXPECT_EQ(log, (Log{"Init", "Ask", "open", "close", "Kill"}));
    EXPECT_EQ(ThreadContext::current().response, ThreadContext::RequestCancelled);
    EXPECT_EQ(ThreadContext::current().request, 0);
    EXPECT_TRUE(w.dead());
    EXPECT_EQ(w.Kill(), WindowLevel::Notify) << "a second close-down answers at once";
}

TEST_F(WindowCycle, FailingInitStillRunsKillButNoLoop)
{
    Script steps;
    Probe w(log);
    w.initAnswer = WindowLevel::Notify;
    EXPECT_EQ(w.RunWindow(), ThreadContext::RequestCancelled);
    EXPECT_EQ(log, (Log{"Init", "Kill"}));
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(w.inited());
}

TEST_F(WindowCycle, FatalMessageInInitFailsOnlyThisWindow)
{
    Script steps;
    script.expectMessage(QStringLiteral("File Kappost could not be opened.  Error: File not found.  Press OK to close this window"),
                         1, QStringLiteral("File Access Error"));
    Probe w(log);
    w.fatalInInit = true;
    EXPECT_NO_THROW(EXPECT_EQ(w.RunWindow(), ThreadContext::RequestCancelled));
    EXPECT_EQ(log, (Log{"Init", "Kill"}));
    EXPECT_TRUE(w.failed());
    // outside any window the fatal text is the program's again
    EXPECT_EQ(ErrorManager::global().text(ErrorManager::NoRecords),
              QStringLiteral("There are no records available to process."));
}

TEST_F(WindowCycle, FatalMessageInTheFrameEndsTheProgramAfterKill)
{
    Script steps;
    script.expectMessageContaining(QStringLiteral("  Press OK to end this application"), 1,
                                   QStringLiteral("File Access Error"));
    Probe w(log);
    w.fatalInInit = true;
    w.setFatalEndsProgram(true);
    EXPECT_THROW(w.RunWindow(), FatalError);
    EXPECT_EQ(log, (Log{"Init", "Kill"}));
}

TEST_F(WindowCycle, EventsGoToWindowThenFieldThenLists)
{
    Client client(log);
    client.resetOnAccept = true;
    Script steps;
    Probe w(log);
    w.addClient(&client);
    steps.then([](WindowController &win) { win.post(WindowEvent::Accepted, static_cast<Probe &>(win).other); });
    w.RunWindow();
    // opening resets once; the accepted button goes window, field, lists;
    // the list asked for a reset, so the window resets after it
    const Log expected{"Init", "Ask", "open", "reset", "accepted", "field", "client", "reset", "close", "Kill"};
    EXPECT_EQ(log, expected);
}

TEST_F(WindowCycle, NotifySkipsTheRestOfTheEventAndFatalEndsTheLoop)
{
    Client client(log);
    {
        Script steps;
        Probe w(log);
        w.addClient(&client);
        w.acceptedAnswer = WindowLevel::Notify;
        steps.then([](WindowController &win) { win.post(WindowEvent::Accepted, static_cast<Probe &>(win).other); });
        w.RunWindow();
        EXPECT_EQ(log, (Log{"Init", "Ask", "open", "reset", "accepted", "close", "Kill"}));
    }
    log.clear();
    {
        Script steps;
        Probe w(log);
        w.addClient(&client);
        w.acceptedAnswer = WindowLevel::Fatal;
        steps.then([](WindowController &win) {
            win.post(WindowEvent::Accepted, static_cast<Probe &>(win).other);
            win.post(WindowEvent::Accepted, static_cast<Probe &>(win).field);   // never taken
        });
        EXPECT_EQ(w.RunWindow(), ThreadContext::RequestCancelled);
        EXPECT_EQ(log, (Log{"Init", "Ask", "open", "reset", "accepted", "Kill"}));
    }
}

TEST_F(WindowCycle, SignalsOfControlsBecomeEventsAndCloseButtonsAnswer)
{
    Script steps;
    Probe w(log);
    steps.then([](WindowController &win) {
        auto &p = static_cast<Probe &>(win);
        p.other->click();   // a Qt signal: queued as an event
        p.closer->click();  // "Lukk" closes with its response
    });
    EXPECT_EQ(w.RunWindow(), ThreadContext::RequestCompleted);
    EXPECT_EQ(log, (Log{"Init", "Ask", "open", "accepted", "field", "accepted", "field", "close", "Kill"}));
}

TEST_F(WindowCycle, ADropOfOneLocalFileBecomesADropEvent)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.sdv"));
    const QString b = dir.filePath(QStringLiteral("b.sdv"));
    for (const QString &p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto drop = [](QWidget *target, const QList<QUrl> &urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent ev(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &ev);
    };
    Script steps;
    Probe w(log);
    steps.then([&](WindowController &win) {
        auto &p = static_cast<Probe &>(win);
        win.acceptDrops(p.field);
        drop(p.field, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});   // two files: refused
        drop(p.field, {QUrl(QStringLiteral("https://example.org/x.sdv"))}); // not local: refused
        drop(p.field, {QUrl::fromLocalFile(a)});
    });
    w.RunWindow();
    EXPECT_EQ(log, (Log{"Init", "Ask", "open", "drop:" + a.toStdString(), "close", "Kill"}));
}

TEST_F(WindowCycle, BoundFieldsShowAndTakeValuesAndRefuseBadOnes)
{
    TableDef def;
    def.name = QStringLiteral("T");
    def.fields = {{QStringLiteral("T:BELOP"), QStringLiteral("BELOP"), FieldType::Decimal, 11},
                  {QStringLiteral("T:DATO"), QStringLiteral("DATO"), FieldType::Date, 0}};
    Record rec(&def);
    rec.setMoney(0, Money::fromOre(123450));
    rec.setNum(1, 81453);   // 2024-01-01
    Script steps;
    Probe w(log);
    steps.then([&](WindowController &win) {
        auto &p = static_cast<Probe &>(win);
        win.bind(p.field, rec, 0);
        win.Reset(true);
        EXPECT_EQ(p.field->text(), QStringLiteral("1.234,50"));
        p.field->setText(QStringLiteral("-12,5"));
        win.dispatch(WindowEvent(WindowEvent::Accepted, p.field));
        EXPECT_EQ(rec.money(0).ore(), -1250);
        p.field->setText(QStringLiteral("12,345"));   // three decimals: refused
        EXPECT_EQ(win.dispatch(WindowEvent(WindowEvent::Accepted, p.field)), WindowLevel::Notify);
        EXPECT_EQ(rec.money(0).ore(), -1250);
        EXPECT_EQ(win.selectedControl(), p.field);
        // OK's check of every field stops at the bad one
        EXPECT_EQ(win.checkFields(), WindowLevel::Notify);
        p.field->setText(QStringLiteral("7"));
        EXPECT_EQ(win.checkFields(), WindowLevel::Benign);
        EXPECT_EQ(rec.money(0).ore(), 700);
    });
    w.RunWindow();
}

// A text control takes no more characters than its field holds, as typed
// or pasted (a plain-text edit has no limit of its own); number fields and
// a control already held shorter keep their own limit.
TEST(FieldBinderLimits, TextControlsTakeAtMostTheirFieldsWidth)
{
    TableDef def;
    def.name = QStringLiteral("T");
    def.fields = {{QStringLiteral("T:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 10},
                  {QStringLiteral("T:KODE"), QStringLiteral("KODE"), FieldType::CString, 5},
                  {QStringLiteral("T:BELOP"), QStringLiteral("BELOP"), FieldType::Decimal, 11},
                  {QStringLiteral("T:NAVN"), QStringLiteral("NAVN"), FieldType::PString, 8}};
    Record rec(&def);
    QWidget parent;
    auto *tekst = new QPlainTextEdit(&parent);
    auto *kode = new QLineEdit(&parent);
    auto *belop = new QLineEdit(&parent);
    auto *navn = new QComboBox(&parent);
    navn->setEditable(true);
    auto *kort = new QLineEdit(&parent);
    kort->setMaxLength(3);
    FieldBinder binder;
    binder.bind(tekst, rec, 0);
    binder.bind(kode, rec, 1);
    binder.bind(belop, rec, 2);
    binder.bind(navn, rec, 3);
    binder.bind(kort, rec, 0);
    EXPECT_EQ(kode->maxLength(), 4) << "a C string keeps a place for its end";
    EXPECT_EQ(navn->lineEdit()->maxLength(), 8);
    EXPECT_EQ(kort->maxLength(), 3);
    EXPECT_EQ(belop->maxLength(), QLineEdit().maxLength());

    tekst->insertPlainText(QStringLiteral("123456789012345"));
    EXPECT_EQ(tekst->toPlainText(), QStringLiteral("1234567890"));
    // pasted in the middle: what does not fit is taken off the pasted text
    QTextCursor c = tekst->textCursor();
    c.setPosition(2);
    tekst->setTextCursor(c);
    tekst->insertPlainText(QStringLiteral("XYZ"));
    EXPECT_EQ(tekst->toPlainText(), QStringLiteral("1234567890"));
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    tekst->setTextCursor(c);
    tekst->insertPlainText(QStringLiteral("ABCD"));   // three replaced, one over
    EXPECT_EQ(tekst->toPlainText(), QStringLiteral("12ABC67890"));
    ASSERT_TRUE(binder.read(tekst));
    EXPECT_EQ(rec.text(0), QStringLiteral("12ABC67890"));
}

// The quiet read of plain-text edits before every event refuses a control
// character without leaving the refusal on the context for whatever runs
// next; the field keeps its value until the character is gone.
TEST(FieldBinderLimits, TheQuietReadLeavesNoRefusalBehind)
{
    TableDef def;
    def.name = QStringLiteral("T");
    def.fields = {{QStringLiteral("T:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 40}};
    Record rec(&def);
    rec.setText(0, QStringLiteral("før"));
    QWidget parent;
    auto *tekst = new QPlainTextEdit(&parent);
    FieldBinder binder;
    binder.bind(tekst, rec, 0);
    tekst->setPlainText(QStringLiteral("linje\x01"));
    ThreadContext::current().clearError();
    binder.readUnsignalled();
    EXPECT_EQ(err(), 0);
    EXPECT_EQ(rec.text(0), QStringLiteral("før"));
    EXPECT_FALSE(binder.read(tekst));
    EXPECT_EQ(err(), TableError::InvalidCharacter);
    ThreadContext::current().clearError();
}

// A typed text holding a control character other than tab and line breaks
// is refused with a message and leaves the field as it was; tab and line
// breaks are taken.
TEST_F(WindowCycle, ATextWithAControlCharacterIsRefusedWithAMessage)
{
    typeIntoBoundText([&](Probe &p, WindowController &win, const Record &rec) {
        for (const QString &bad : {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), QStringLiteral("a\x01b"),
                                   QStringLiteral("\x1b[0m"), QStringLiteral("a\x7f")}) {
            script.expectMessageContaining(QStringLiteral("kontrolltegn"), 1, QStringLiteral("Ugyldig tegn"));
            p.field->setText(bad);
            EXPECT_EQ(win.dispatch(WindowEvent(WindowEvent::Accepted, p.field)), WindowLevel::Notify);
            EXPECT_EQ(rec.text(0), QStringLiteral("før"));
            script.expectMessageContaining(QStringLiteral("kontrolltegn"), 1, QStringLiteral("Ugyldig tegn"));
            EXPECT_EQ(win.checkFields(), WindowLevel::Notify);
        }
        p.field->setText(QStringLiteral("a\tb"));
        EXPECT_EQ(win.checkFields(), WindowLevel::Benign);
        EXPECT_EQ(rec.text(0), QStringLiteral("a\tb"));
    });
}

// A typed text holding a character no database keeps as typed (a
// noncharacter, U+FEFF, half a surrogate pair) is refused with a message
// naming it and leaves the field as it was; before, it was taken and the
// database changed it or the characters after it.
TEST_F(WindowCycle, ATypedCharacterNoDatabaseKeepsIsRefusedWithAMessage)
{
    typeIntoBoundText([&](Probe &p, WindowController &win, const Record &rec) {
        const struct {
            QString typed;
            QString named;
        } cases[] = {
            {QString(QChar(0xFFFE)) + QStringLiteral("abc"), QStringLiteral("(U+FFFE, tegn nr. 1)")},
            {QString(QChar(0xFEFF)) + QStringLiteral("abc"), QStringLiteral("(U+FEFF, tegn nr. 1)")},
            {QStringLiteral("Ola") + QChar(0xD83D) + QStringLiteral("Nordmann"), QStringLiteral("(U+D83D, tegn nr. 4)")},
            {QStringLiteral("ab") + QString::fromUcs4(U"\U0001FFFF"), QStringLiteral("(U+1FFFF, tegn nr. 3)")},
            {QStringLiteral("ab") + QChar(0xFDD0), QStringLiteral("(U+FDD0, tegn nr. 3)")},
        };
        for (const auto &c : cases) {
            script.expectMessageContaining(c.named, 1, QStringLiteral("Ugyldig tegn"));
            // Keys cannot type these (the entry takes printable text only);
            // pasting can.
            p.field->clear();
            QGuiApplication::clipboard()->setText(c.typed);
            QTest::keyClick(p.field, Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(p.field->text(), c.typed);
            EXPECT_EQ(win.dispatch(WindowEvent(WindowEvent::Accepted, p.field)), WindowLevel::Notify);
            EXPECT_EQ(rec.text(0), QStringLiteral("før"));
        }
        p.field->clear();
        QTest::keyClicks(p.field, QStringLiteral("Ola "));
        QGuiApplication::clipboard()->setText(QString::fromUcs4(U"\U0001F44D"));
        QTest::keyClick(p.field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(win.checkFields(), WindowLevel::Benign);
        EXPECT_EQ(rec.text(0), QStringLiteral("Ola ") + QString::fromUcs4(U"\U0001F44D"));
    });
}

// A handler registered for a control runs on its press, before the lists;
// Notify keeps the press from them. A disabled control and a read-only entry
// run nothing.
TEST_F(WindowCycle, HandlersRunForControlsThatTakeInput)
{
    Client client(log);
    Script steps;
    Probe w(log);
    w.addClient(&client);
    int pressed = 0;
    int typed = 0;
    steps.then([&](WindowController &win) {
        auto &p = static_cast<Probe &>(win);
        win.onAccepted(p.other, [&] { ++pressed; });
        win.onAccepted(p.field, [&] {
            ++typed;
            return WindowLevel::Notify;
        });
        log.clear();
        EXPECT_EQ(win.dispatch(WindowEvent(WindowEvent::Accepted, p.other)), WindowLevel::Benign);
        EXPECT_EQ(win.dispatch(WindowEvent(WindowEvent::Accepted, p.field)), WindowLevel::Notify);
        EXPECT_EQ(pressed, 1);
        EXPECT_EQ(typed, 1);
        EXPECT_EQ(log, (Log{"accepted", "field", "client", "accepted"})) << "Notify: the list never sees it";

        p.other->setEnabled(false);
        EXPECT_EQ(win.dispatch(WindowEvent(WindowEvent::Accepted, p.other)), WindowLevel::Notify);
        p.field->setReadOnly(true);
        win.dispatch(WindowEvent(WindowEvent::Accepted, p.field));
        EXPECT_EQ(pressed, 1);
        EXPECT_EQ(typed, 1);
    });
    w.RunWindow();
}

// A check bound with a field runs when the field is left and again on the
// form's check of all fields; it stops that check, and a value that cannot
// be stored stops it before any check runs.
TEST_F(WindowCycle, FieldChecksRunWhenLeftAndOnTheCheckOfAllFields)
{
    TableDef def;
    def.name = QStringLiteral("T");
    def.fields = {{QStringLiteral("T:BELOP"), QStringLiteral("BELOP"), FieldType::Decimal, 11}};
    Record rec(&def);
    Script steps;
    Probe w(log);
    int checks = 0;
    bool refuse = false;
    steps.then([&](WindowController &win) {
        auto &p = static_cast<Probe &>(win);
        win.bind(p.field, rec, 0, FieldFormat::Auto, [&] {
            ++checks;
            return refuse ? WindowLevel::Notify : WindowLevel::Benign;
        });
        p.field->setText(QStringLiteral("5"));
        win.dispatch(WindowEvent(WindowEvent::Accepted, p.field));
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(win.checkFields(), WindowLevel::Benign);
        EXPECT_EQ(checks, 2);
        refuse = true;
        EXPECT_EQ(win.checkFields(), WindowLevel::Notify);
        EXPECT_EQ(checks, 3);
        p.field->setText(QStringLiteral("fem"));
        EXPECT_EQ(win.checkFields(), WindowLevel::Notify);
        EXPECT_EQ(checks, 3) << "an unreadable value is refused before its check";
        EXPECT_EQ(win.selectedControl(), p.field);
    });
    w.RunWindow();
}

TEST_F(WindowCycle, StartedWindowRunsOnAContextOfItsOwn)
{
    Script steps;
    int finished = -1;
    auto probe = std::make_unique<Probe>(log);
    Probe *raw = probe.get();
    WindowController *w = WindowController::startOnNewContext(std::move(probe), [&](int r) { finished = r; });
    ASSERT_EQ(w, raw);
    EXPECT_NE(raw->contextSeen, ThreadContext::current().number());
    EXPECT_EQ(raw->context()->number(), raw->contextSeen);
    EXPECT_EQ(ThreadContext::current().number(), 1) << "the caller's context is current again";
    EXPECT_EQ(finished, -1) << "a started window does not wait";
    w->post(WindowEvent::Accepted, raw->closer);
    w->processPending();
    EXPECT_EQ(finished, int(ThreadContext::RequestCompleted));
    EXPECT_EQ(log, (Log{"Init", "Ask", "open", "accepted", "field", "close", "Kill"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // a start whose set-up fails ends at once, Kill included
    log.clear();
    auto failing = std::make_unique<Probe>(log);
    failing->initAnswer = WindowLevel::Notify;
    finished = -1;
    EXPECT_EQ(WindowController::startOnNewContext(std::move(failing), [&](int r) { finished = r; }), nullptr);
    EXPECT_EQ(finished, int(ThreadContext::RequestCancelled));
    EXPECT_EQ(log, (Log{"Init", "Kill"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
