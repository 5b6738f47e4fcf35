#pragma once
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

namespace TestSupport {
// The stand-in print commands (tests/support/print, first on every test's
// PATH) set up for one test: the queues they list, the default queue, and
// whether "lp" refuses or never answers. Every job "lp" accepts is recorded
// as one line "queue=Q copies=N title=T bytes=B file=F"; the variables are put
// back when the scope ends.
class PrintStandIn {
public:
    explicit PrintStandIn(const QByteArray &printers = "Kontor Rapportskriver Kvittering", const QByteArray &defaultPrinter = "Kontor")
    {
        set("PV_PRINT_LOG", m_dir.filePath(QStringLiteral("jobs.log")).toLocal8Bit());
        set("PV_PRINTERS", printers);
        set("PV_PRINT_DEFAULT", defaultPrinter);
        set("PV_PRINT_REFUSE", QByteArray());
        set("PV_PRINT_HANG", QByteArray());
    }
    ~PrintStandIn()
    {
        for (const auto &[name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }
    PrintStandIn(const PrintStandIn &) = delete;
    PrintStandIn &operator=(const PrintStandIn &) = delete;

    // "lp" answers with this message on standard error and exit status 1.
    void refuse(const QByteArray &message) { set("PV_PRINT_REFUSE", message); }
    // "lp" and "lpstat" never answer.
    void hang() { set("PV_PRINT_HANG", "1"); }

    QStringList jobs() const
    {
        QFile log(m_dir.filePath(QStringLiteral("jobs.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    void set(const QByteArray &name, const QByteArray &value)
    {
        if (!m_saved.count(name))
            m_saved[name] = qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray();
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }

    QTemporaryDir m_dir;
    std::map<QByteArray, QByteArray> m_saved;
};
}
