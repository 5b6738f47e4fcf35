#pragma once
// The prepared start directory (preparedstart.h) with a user who goes along
// with the program: message boxes are answered as a user would ("Ja" where
// asked, the proposed file where a file is asked for), and the report
// screens show every preview.
#include "preparedstart.h"
#include "admin/adminprocs.h"
#include "app/login.h"
#include "app/main_frame.h"
#include "app/programstart.h"
#include "app/startfixture.h"
#include "cashbook/cashbookprocs.h"
#include "catalogue/cataloguewindows.h"
#include "exports/exports.h"
#include "masterdata/masterdataprocs.h"
#include "periods/periodprocs.h"
#include "platform/profilefile.h"
#include "platform/report/screens.h"
#include "platform/window/browsemanager.h"
#include "reports/reports.h"
#include "support/printstandin.h"
#include "support/testsupport.h"
#include "support/recordingshell.h"
#include "support/windowscript.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <optional>
#include <stdexcept>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace Prepared {
using TestSupport::ctl;

// Answers every box as a user who goes along with the program: "Ja" where
// it is offered, else the first button; a file to open is the voucher the
// test made, a file to save the name proposed. Records every text.
class UserDialogs : public Dialogs {
public:
    int message(const QString &text, const QString &, Icon, const QString &buttons, int) override
    {
        messages << text;
        if (messages.size() > 500)
            throw std::runtime_error(("a message over and over: " + text).toStdString());
        const QStringList labels = buttons.split(u'|');
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const QString l = QString(labels[i]).remove(u'&').trimmed();
            if (l.compare(QLatin1String("Ja"), Qt::CaseInsensitive) == 0
                || l.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
                return int(i) + 1;
        }
        return 1;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return voucher; }
    QString saveFile(const QString &, const QString &proposedPath, const QString &) override
    {
        // The program takes names of at most 79 characters; a longer
        // proposal (a deep temporary directory) is shortened as a user would.
        QString name = proposedPath;
        if (name.size() > 79) {
            const QFileInfo proposed(proposedPath);
            name = proposed.absolutePath() + QStringLiteral("/bok.") + proposed.suffix();
        }
        saved << name;
        return name;
    }
    QString chooseDirectory(const QString &, const QString &directory) override { return directory; }
    QString choosePrinter(const QString &current, const QString &) override { return current; }

    QStringList messages;
    QStringList saved;
    QString voucher;
};

class PreparedDirectory : public PreparedStart {
protected:
    void SetUp() override
    {
        PreparedStart::SetUp();
        userScope.emplace(user);
        screens.previewAnswers.assign(10, true);
    }
    void TearDown() override
    {
        userScope.reset();
        PreparedStart::TearDown();
    }

    QString sharedSetting(const QString &key) const
    {
        return ProfileFile::read(QDir(startDirectory).filePath(QStringLiteral("Pollendravikt.ini")),
                                 QStringLiteral("RAPPORT"), key);
    }
    // The catalogue's entries, read through the table layer.
    QStringList catalogue() const
    {
        QStringList names;
        Table t(tableDef(TableId::Rapport));
        t.open(AccessMode::ReadOnly);
        EXPECT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
        t.rec().clear(Mark::Low);
        t.set(RAP::RAPPORTKEY);
        for (t.next(); !ThreadContext::current().hasError(); t.next())
            names << rightTrimmed(t.rec().text(RAP::RAPPORTNAVN)).toUpper();
        ThreadContext::current().clearError();
        t.close();
        return names;
    }

    // Typed into an entry as a user types it, then left.
    static void type(WindowController &w, const char *name, const QString &text)
    {
        QWidget *field = ctl<QWidget>(w, name);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
        if (auto *spin = qobject_cast<QSpinBox *>(field))
            spin->selectAll();
        QWidget *target = field;
        if (auto *spin = qobject_cast<QSpinBox *>(field))
            target = spin->findChild<QLineEdit *>();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &release);
        }
        w.post(WindowEvent::Accepted, field);
    }
    UserDialogs user;
    std::optional<DialogsScope> userScope;   // over the fixture's scripted boxes
};

} // namespace Prepared
