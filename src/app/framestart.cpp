#include "framestart.h"
#include "adminaccess.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "globals.h"
#include "login.h"
#include "procedures.h"
#include "rights.h"
#include "settingsfiles.h"
#include "shellfiles.h"
#include "windowbase.h"
#include "windowdatasett.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "platform/table/reservations.h"
#include "platform/table/sqlsession.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include "platform/window/windowcontroller.h"
#include "ui_regionwindow.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

const QString DefaultRegion = QStringLiteral("QX");

RegionWindowFunction &regionFunction()
{
    static RegionWindowFunction f;
    return f;
}


class RegionWindow : public WindowController {
public:
    explicit RegionWindow(QString *regionNr)
        : m_regionNr(regionNr)
    {
        installWindowLayer();
    }

    WindowLevel Init() override
    {
        const WindowLevel rc = WindowController::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        if (OpenWindow() != WindowLevel::Benign)
            return WindowLevel::Notify;
        setFirstField(m_entry);
        setHelp(QStringLiteral("Regionvindu"));
        onAccepted(m_ui.ok, [this] { return ok(); });
        onAccepted(m_ui.avbryt, [this] {
            setAnswer(ThreadContext::RequestCancelled);
            closeWindow();
        });
        return WindowLevel::Benign;
    }

    QWidget *buildWindow() override
    {
        auto *w = new QDialog;
        m_ui.setupUi(w);
        m_entry = m_ui.regionNr;
        m_entry->setMaxLength(GloWidth::REGION_NR);
        m_entry->setText(m_regionNr->toUpper());
        QObject::connect(m_entry, &QLineEdit::textEdited, m_entry, [e = m_entry](const QString &text) {
            if (text != text.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(pos);
            }
        });
        return w;
    }

    WindowLevel ok()
    {
        const QString value = rightTrimmed(m_entry->text().toUpper());
        if (value.trimmed().isEmpty()) {
            select(m_entry);
            return WindowLevel::Notify;
        }
        *m_regionNr = value;
        setAnswer(ThreadContext::RequestCompleted);
        closeWindow();
        return WindowLevel::Benign;
    }

    WindowLevel TakeCloseEvent() override
    {
        if (answer() != ThreadContext::RequestCompleted)
            setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Benign;
    }

private:
    QString *m_regionNr;
    Ui::RegionWindow m_ui;
    QLineEdit *m_entry = nullptr;
};

} // namespace

void setRegionWindow(RegionWindowFunction function) { regionFunction() = std::move(function); }

std::unique_ptr<WindowController> makeRegionWindow(QString *regionNr) { return std::make_unique<RegionWindow>(regionNr); }

bool runRegionWindow(QString &regionNr)
{
    if (regionFunction())
        return regionFunction()(regionNr);
    QString edited = regionNr;
    if (makeRegionWindow(&edited)->RunWindow() != ThreadContext::RequestCompleted)
        return false;
    regionNr = edited;
    return true;
}

FrameStart::FrameStart(const CommandLine &commandLine, const QDate &today)
    : m_commandLine(commandLine)
    , m_today(today)
{
}

FrameStart::~FrameStart() = default;

QString FrameStart::title()
{
    const Record &region = rec(TableId::Innstillinger);
    const Record &datasett = rec(TableId::Datasett);
    return QStringLiteral("Orv Pollendravikt [") + region.text(INN::REGION_NR) + u' '
        + rightTrimmed(region.text(INN::BESKRIVELSE)) + QStringLiteral(" - ") + rightTrimmed(datasett.text(DAT::DATASETT))
        + u']';
}

void FrameStart::reloadDatasett()
{
    FileManager &f = fm(TableId::Datasett);
    f.rec().setText(DAT::DATASETT, glo().DATASETT);
    f.fetch(DAT::DATASETTKEY);
    WindowDatasett::setCurrent(f.rec());
}

void FrameStart::plain(const QString &text) { Dialogs::instance().message(text); }

// A procedure called on the frame's own context: it asks its own level if
// it guards data, and the frame's level is in force again afterwards.
void FrameStart::callOnFrame(int procedure, quint8 request)
{
    ThreadContext &ctx = ThreadContext::current();
    const quint8 level = ctx.rights;
    ctx.request = request;
    ctx.response = 0;
    Procedures::call(Procedure(procedure));
    ctx.rights = level;
}

bool FrameStart::readRegion()
{
    FileManager &f = fm(TableId::Innstillinger);
    f.rec().setText(INN::REGION_NR, m_regionNr);
    return f.fetch(INN::INNSTILLINGER_KEY) == Level::Benign;
}

// Opens the region settings file for real. A file that is empty or no
// database of ours is named as unreadable; the start would otherwise take
// every region for unregistered. Other failures are reported as the table
// layer reports them.
bool FrameStart::openRegionSettings()
{
    FileManager &f = fm(TableId::Innstillinger);
    if (f.openedForReal())
        return true;
    f.setDeferMessages(true);
    const int r = f.openForReal();
    f.setDeferMessages(false);
    if (r == Level::Benign)
        return true;
    if (ThreadContext::current().errorCode() == TableError::InvalidFile) {
        f.dropDeferred();
        const QString path = QDir::current().absoluteFilePath(tableDef(TableId::Innstillinger).fileName);
        Dialogs::instance().message(QStringLiteral("Innstillingsfilen %1 kan ikke leses. Filen er tom eller "
                                                   "skadet.|Kontakt systemansvarlig!")
                                        .arg(QDir::toNativeSeparators(path)),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        return false;
    }
    f.showDeferred();
    return false;
}

bool FrameStart::openSharedTables()
{
    if (rm(TableId::Datasett).open() != Level::Benign)
        return false;
    m_datasettOpened = true;
    if (rm(TableId::Innstillinger).open() != Level::Benign)
        return false;
    ++m_innstillingerOpens;
    RelationManager &rights = rm(TableId::Rettigheter);
    rights.setForcingOpen(true);
    const int r = rights.open();
    rights.setForcingOpen(false);
    if (r != Level::Benign)
        return false;
    m_rettigheterOpened = true;
    fm(TableId::Saksbehandler).initialise();
    return true;
}

// The password form on the frame's context, as a change of the user's own
// row. True when the form was completed. Whatever the form answers, the
// user's row is read again and the days left are taken from the date as
// stored: a form that was cancelled after a reset (a new password typed and
// confirmed, but not saved) must not let the start go on with the days of
// a password that was never stored.
bool FrameStart::changePassword()
{
    Globals &g = glo();
    FileManager &users = fm(TableId::Saksbehandler);
    users.rec().setText(SBH::IDENT, g.IDENT);
    users.fetch(SBH::SAKSBEH_KEY);
    callOnFrame(int(Procedure::FormSaksbehandler), ThreadContext::ChangeRecord);
    const bool completed = ThreadContext::current().response == ThreadContext::RequestCompleted;
    users.rec().setText(SBH::IDENT, g.IDENT);
    if (users.fetch(SBH::SAKSBEH_KEY) == Level::Benign)
        g.ANTALL_DAGER = passwordDaysLeft(rec(TableId::Innstillinger).num(INN::ANTALL_DAGER_PASSORD),
                                          users.rec().num(SBH::PASSORD_ENDRET), DayDate::fromDate(m_today));
    return completed;
}

bool FrameStart::passwordAgeing()
{
    Globals &g = glo();
    g.PASSORD_ENDRES = 0;
    const QString caption = QStringLiteral("Advarsel!");
    const QString buttons = QStringLiteral("Ja|Nei");
    if (g.ANTALL_DAGER <= 0) {
        const int answer = Dialogs::instance().message(QStringLiteral("Passordet er utløpt!|Vil du endre passordet nå?"),
                                                       caption, Dialogs::Exclamation, buttons, 1);
        if (answer != 1)
            return false;
        g.PASSORD_ENDRES = 1;
        if (!changePassword())
            return false;
        return g.ANTALL_DAGER > 0;
    }
    if (g.ANTALL_DAGER <= rec(TableId::Innstillinger).num(INN::ANTALL_DAGER_VARSEL)) {
        const QString text = QStringLiteral("Passordet utløper om ") + QStringLiteral("%1").arg(g.ANTALL_DAGER, 3)
            + QStringLiteral(" dager!|Vil du endre passordet nå?");
        if (Dialogs::instance().message(text, caption, Dialogs::Exclamation, buttons, 1) == 1)
            changePassword();
    }
    return true;
}

FrameStart::Outcome FrameStart::initialise()
{
    Globals &g = glo();
    ThreadContext &ctx = ThreadContext::current();

    // The window's set-up.
    ErrorManager::global().registerProcedure(QStringLiteral("Main"));
    m_registered = true;
    ctx.request = 0;
    ctx.response = 0;

    buildRightsVocabulary();

    // Start values, the shared settings file and the two directories.
    SettingsFiles::readStartValues(m_commandLine);
    const SettingsFiles::SharedReadResult shared =
        SettingsFiles::readShared([](const QString &directory) { return SjekkKatalog(directory); });
    if (!shared.ok()) {
        if (shared.status == SettingsFiles::SharedReadResult::DirectoryCheckFailed)
            QApplication::beep();
        plain(shared.message());
        return Outcome::Stopped;
    }

    // The region settings file (made empty when missing).
    if (rm(TableId::Innstillinger).open() != Level::Benign)
        return Outcome::Stopped;
    ++m_innstillingerOpens;
    if (!openRegionSettings())
        return Outcome::Stopped;

    // The region: the administrator picks it from the region list.
    const QString admin = m_commandLine.option(QStringLiteral("Admin")).trimmed();
    bool adminRoute = false;
    if (!admin.isEmpty()) {
        const QString keyPath = AdminAccess::keyFilePath();
        QString problem;
        const std::optional<QByteArray> key = AdminAccess::readKey(keyPath, &problem);
        if (!key)
            plain(problem);
        else
            adminRoute = admin.compare(AdminAccess::code(*key, m_today), Qt::CaseInsensitive) == 0;
    }
    if (adminRoute) {
        g.IDENT = QLatin1String(Rights::AdminIdent);
        m_frameLevel = Rights::Admin;
        ctx.rights = Rights::Admin;
        callOnFrame(int(Procedure::BrowInnstillinger), ThreadContext::SelectRecord);
        if (ctx.response != ThreadContext::RequestCompleted)
            return Outcome::Stopped;
        m_regionNr = Glo::fit(rec(TableId::Innstillinger).text(INN::REGION_NR), GloWidth::REGION_NR);
    } else {
        m_regionNr = DefaultRegion;
    }

    SettingsFiles::setVersion();

    if (rightTrimmed(m_regionNr).isEmpty() && !runRegionWindow(m_regionNr))
        return Outcome::Stopped;

    if (!readRegion()) {
        Dialogs::instance().message(QStringLiteral("Region ") + rightTrimmed(m_regionNr)
                                        + QStringLiteral(" er ikke registrert!"),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        if (!runRegionWindow(m_regionNr))
            return Outcome::Stopped;
        if (!readRegion()) {
            Dialogs::instance().message(QStringLiteral("Region ikke registrert. Ta kontakt med systemansvarlig!"),
                                        QStringLiteral("Advarsel!"), Dialogs::Exclamation);
            return Outcome::Stopped;
        }
    }

    const Record &region = rec(TableId::Innstillinger);
    if (rightTrimmed(region.text(INN::ARKIVKATALOG)).isEmpty()) {
        plain(QStringLiteral("Felleskatalog og Arkivkatalog må angis!|Kontakt systemansvarlig"));
        return Outcome::Stopped;
    }

    // The connection of every SQL table, and the shared tables' names.
    g.REGION_NR = Glo::fit(region.text(INN::REGION_NR), GloWidth::REGION_NR);
    ConnectionSettings connection;
    connection.server = rightTrimmed(region.text(INN::SERVERNAVN));
    connection.database = rightTrimmed(region.text(INN::DATABASENAVN));
    connection.user = rightTrimmed(region.text(INN::BRUKERNAVN));
    connection.password = rightTrimmed(region.text(INN::PASSORD));
    connection.baseDirectory = g.STARTKATALOG;
    // A SQLite database is never made here: a misspelt name would leave an
    // empty file behind and fail later at the first table.
    if (connection.kind() == ConnectionSettings::Kind::Sqlite && !connection.database.trimmed().isEmpty()
        && !QFileInfo(connection.sqliteFile()).isFile()) {
        Dialogs::instance().message(QStringLiteral("Databasefilen %1 finnes ikke!|Kontroller databasenavnet for "
                                                   "region %2 i innstillingene.")
                                        .arg(QDir::toNativeSeparators(connection.sqliteFile()),
                                             rightTrimmed(region.text(INN::REGION_NR))),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        return Outcome::Stopped;
    }
    ConnectionSettings::current() = connection;
    g.TILKOBLING = Glo::fit(connection.ownerText(), GloWidth::TILKOBLING);
    for (TableId id : {TableId::Datasett, TableId::Saksbehandler, TableId::Rettigheter})
        TableNames::sqlName(id) = tableDef(id).name;

    if (!openSharedTables())
        return Outcome::Stopped;
    m_sharedOpened = true;
    // The numbers this station reserved and never saved (it ended before
    // its forms did) are given back, so no one has to delete them by hand.
    Reservations::removeLeftBehind(ThreadContext::current().session());

    if (m_view.open)
        m_view.open();
    m_windowOpened = true;

    SettingsFiles::readLocal(m_today);

    if (g.IDENT != QLatin1String(Rights::AdminIdent)) {
        if (!Login(DayDate::fromDate(m_today))) {
            m_loginCancelled = true;
            plain(QStringLiteral("Påmelding avbrutt!"));
            return Outcome::LoginCancelled;
        }
        m_loggedIn = true;
    }

    if (m_loggedIn && rec(TableId::Innstillinger).num(INN::ANTALL_DAGER_PASSORD) != 0 && !passwordAgeing())
        return Outcome::Stopped;

    // The frame's level and the datasett.
    Record &datasett = rec(TableId::Datasett);
    datasett.setText(DAT::DATASETT, g.DATASETT);
    m_frameLevel = HentRettighet(g.IDENT, QLatin1String(RightsName::Hovedmeny));
    ctx.rights = m_frameLevel;

    if (m_frameLevel >= Rights::System) {
        callOnFrame(int(Procedure::BrowDatasett), ThreadContext::SelectRecord);
        if (ctx.response != ThreadContext::RequestCompleted || rightTrimmed(datasett.text(DAT::DATASETT)).isEmpty()) {
            plain(QStringLiteral("Det må angis et datasett!"));
            return Outcome::Stopped;
        }
        if (m_view.showAdminEntries)
            m_view.showAdminEntries();
        m_adminEntriesShown = true;
    }

    if (fm(TableId::Datasett).fetch(DAT::DATASETTKEY) != Level::Benign) {
        plain(QStringLiteral("Angitt datasett fines ikke!"));
        return Outcome::Stopped;
    }
    g.DATASETT = Glo::fit(datasett.text(DAT::DATASETT), GloWidth::DATASETT);
    if (rightTrimmed(datasett.text(DAT::DATAFILE)).isEmpty()) {
        plain(QStringLiteral("Datafile ikke angitt!"));
        return Outcome::Stopped;
    }
    if (const QString refusal = TableNames::prefixRefusal(datasett.text(DAT::DATASETT), datasett.text(DAT::DATAFILE));
        !refusal.isEmpty()) {
        plain(refusal);
        return Outcome::Stopped;
    }
    WindowDatasett::setCurrent(datasett);
    return Outcome::Started;
}

void FrameStart::closeDown()
{
    if (m_closedDown)
        return;
    m_closedDown = true;
    if (m_sharedOpened && !m_loginCancelled) {
        QString why;
        if (!SettingsFiles::writeShared(m_frameLevel, &why))
            plain(QStringLiteral("Kan ikke lagre innstillingene i ") + SettingsFiles::sharedFilePath()
                  + QStringLiteral("!|Feil: ") + why);
        if (!SettingsFiles::writeLocal(m_regionNr, rec(TableId::Datasett).text(DAT::DATASETT), &why))
            plain(QStringLiteral("Kan ikke lagre innstillingene i ") + SettingsFiles::localFilePath()
                  + QStringLiteral("!|Feil: ") + why);
    }
    if (m_datasettOpened)
        rm(TableId::Datasett).close();
    for (; m_innstillingerOpens > 0; --m_innstillingerOpens)
        rm(TableId::Innstillinger).close();
    if (m_rettigheterOpened)
        rm(TableId::Rettigheter).close();
    m_datasettOpened = m_rettigheterOpened = false;
    if (m_windowOpened && !m_loginCancelled && m_view.storePlacement)
        m_view.storePlacement();
    if (m_registered)
        ErrorManager::global().unregisterProcedure();
    m_registered = false;
}
