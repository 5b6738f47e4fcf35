#include "login.h"
#include "data/dictionary.h"
#include "globals.h"
#include "windowbase.h"
#include "platform/errormanager.h"
#include "platform/threadcontext.h"
#include "platform/window/windowcontroller.h"
#include "ui_login.h"
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <algorithm>
#include <limits>

namespace {

LoginWindowFunction &windowFunction()
{
    static LoginWindowFunction f;
    return f;
}

// Letters are forced to upper case as they are typed; the cursor stays.
void forceUpperCase(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

class LoginWindow : public WindowController {
public:
    explicit LoginWindow(qint32 today)
        : m_today(today)
    {
        installWindowLayer();
    }

    WindowLevel Init() override
    {
        const WindowLevel rc = WindowController::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        ThreadContext &ctx = ThreadContext::current();
        ctx.request = 0;
        ctx.response = 0;
        if (OpenWindow() != WindowLevel::Benign)
            return WindowLevel::Notify;
        setFirstField(m_ident);
        setHelp(QStringLiteral("Login"));
        onAccepted(m_ui.ok, [this] { return ok(); });
        onAccepted(m_ui.avbryt, [this] {
            setAnswer(ThreadContext::RequestCancelled);
            closeWindow();
        });
        onAccepted(m_ident, [this] { m_ident->setText(m_ident->text().toUpper()); });
        return WindowLevel::Benign;
    }

    QWidget *buildWindow() override
    {
        auto *w = new QDialog;
        m_ui.setupUi(w);
        m_ident = m_ui.ident;
        m_password = m_ui.passord;
        m_ident->setMaxLength(LoginIdentWidth);
        m_ident->setText(glo().IDENT.toUpper());
        forceUpperCase(m_ident);
        m_password->setMaxLength(LoginPasswordWidth);
        forceUpperCase(m_password);
        return w;
    }

    WindowLevel ok()
    {
        switch (checkLogin(m_ident->text(), m_password->text(), m_today)) {
        case LoginResult::Ok:
            setAnswer(ThreadContext::RequestCompleted);
            closeWindow();
            return WindowLevel::Benign;
        case LoginResult::UnknownIdent:
            QApplication::beep();
            select(m_ident);
            return WindowLevel::Notify;
        case LoginResult::WrongPassword:
            QApplication::beep();
            select(m_password);
            return WindowLevel::Notify;
        }
        return WindowLevel::Notify;
    }

    // The close box and Escape cancel like "Avbryt": the start never goes
    // on without a successful check.
    WindowLevel TakeCloseEvent() override
    {
        if (answer() != ThreadContext::RequestCompleted)
            setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Benign;
    }

    QString procedureName() const override { return QStringLiteral("Login"); }

private:
    qint32 m_today;
    Ui::LoginWindow m_ui;
    QLineEdit *m_ident = nullptr;
    QLineEdit *m_password = nullptr;
};

} // namespace

LoginResult checkLogin(const QString &ident, const QString &password, qint32 today)
{
    Globals &g = glo();
    g.IDENT = Glo::fit(ident.toUpper(), GloWidth::IDENT);
    FileManager &f = fm(TableId::Saksbehandler);
    Record &user = f.rec();
    user.setText(SBH::IDENT, g.IDENT);
    f.fetch(SBH::SAKSBEH_KEY);
    if (Glo::rightTrimmed(user.text(SBH::IDENT)).isEmpty())
        return LoginResult::UnknownIdent;
    if (Glo::rightTrimmed(password.left(LoginPasswordWidth)) != Glo::rightTrimmed(user.text(SBH::PASSORD)))
        return LoginResult::WrongPassword;
    PassordAlder(today);
    return LoginResult::Ok;
}

void PassordAlder(qint32 today)
{
    Globals &g = glo();
    Table &users = tbl(TableId::Saksbehandler);
    Record &user = users.rec();
    const Record &region = rec(TableId::Innstillinger);
    g.DATASETT = Glo::fit(user.text(SBH::DATASETT), GloWidth::DATASETT);
    const qint64 validity = region.num(INN::ANTALL_DAGER_PASSORD);
    if (validity == 0) {
        g.ANTALL_DAGER = 0;
        return;
    }
    const qint64 warning = region.num(INN::ANTALL_DAGER_VARSEL);
    if (user.num(SBH::PASSORD_ENDRET) == 0) {
        if (user.setNum(SBH::PASSORD_ENDRET, today - validity + warning))
            users.put();
    }
    g.ANTALL_DAGER = passwordDaysLeft(validity, user.num(SBH::PASSORD_ENDRET), today);
}

qint16 passwordDaysLeft(qint64 validity, qint64 changed, qint32 today)
{
    return qint16(std::clamp<qint64>(validity + changed - today, std::numeric_limits<qint16>::min(),
                                     std::numeric_limits<qint16>::max()));
}

void setLoginWindow(LoginWindowFunction function) { windowFunction() = std::move(function); }

std::unique_ptr<WindowController> makeLoginWindow(qint32 today) { return std::make_unique<LoginWindow>(today); }

bool Login(qint32 today)
{
    ErrorManager &errors = ErrorManager::global();
    errors.registerProcedure(QStringLiteral("Login"));
    ThreadContext &ctx = ThreadContext::current();
    ctx.request = 0;
    ctx.response = 0;
    RelationManager &users = rm(TableId::Saksbehandler);
    // Closed and unregistered again on every path, a fatal table error included.
    struct Guard {
        RelationManager &users;
        ErrorManager &errors;
        bool opened = false;
        ~Guard()
        {
            if (opened)
                users.close();
            errors.unregisterProcedure();
        }
    } guard{users, errors};
    users.setForcingOpen(true);
    const int opened = users.open();
    users.setForcingOpen(false);
    if (opened != Level::Benign)
        return false;
    guard.opened = true;
    if (windowFunction())
        return windowFunction()(today);
    return makeLoginWindow(today)->RunWindow() == ThreadContext::RequestCompleted;
}
