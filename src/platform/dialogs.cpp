#include "dialogs.h"
#include <cstdio>

// ---------------------------------------------------------------- Dialogs

namespace {
Dialogs *g_installed = nullptr;
Dialogs *g_default = nullptr;

// Without windows: the message goes to standard error, every box counts as
// closed without a choice and every dialog as cancelled.
class PlainDialogs : public Dialogs {
public:
    int message(const QString &text, const QString &caption, Icon, const QString &, int) override
    {
        const QString line = caption.isEmpty() ? displayText(text) : caption + QStringLiteral(": ") + displayText(text);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 0;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return QString(); }
    QString saveFile(const QString &, const QString &, const QString &) override { return QString(); }
    QString chooseDirectory(const QString &, const QString &) override { return QString(); }
    QString choosePrinter(const QString &, const QString &) override { return QString(); }
};

Dialogs &defaultDialogs()
{
    static PlainDialogs plain;
    return g_default ? *g_default : plain;
}
}

Dialogs &Dialogs::instance() { return g_installed ? *g_installed : defaultDialogs(); }

void Dialogs::setInstance(Dialogs *dialogs) { g_installed = dialogs == &defaultDialogs() ? nullptr : dialogs; }

void Dialogs::setDefault(Dialogs *dialogs) { g_default = dialogs; }

QStringList Dialogs::buttonLabels(const QString &buttons)
{
    QStringList labels;
    for (const QString &part : buttons.split(u'|')) {
        const QString label = part.trimmed();
        if (!label.isEmpty())
            labels.append(label);
    }
    if (labels.isEmpty())
        labels.append(QStringLiteral("&OK"));
    return labels;
}

QString Dialogs::plainLabel(const QString &label)
{
    QString plain;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == u'&' && ++i >= label.size())
            break;   // "&x" is x with a mnemonic, "&&" a plain "&"
        plain += label.at(i);
    }
    return plain;
}

QString Dialogs::displayText(const QString &text)
{
    QString shown = text;
    shown.replace(u'|', u'\n');
    return shown;
}

QString Dialogs::qtFilter(const QString &filter)
{
    if (!filter.contains(u'|'))
        return filter.trimmed();
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts.at(i).trimmed();
        QStringList patterns;
        for (const QString &p : parts.at(i + 1).split(u';')) {
            if (!p.trimmed().isEmpty())
                patterns.append(p.trimmed());
        }
        if (patterns.isEmpty())
            continue;
        entries.append(QStringLiteral("%1 (%2)").arg(name.isEmpty() ? patterns.join(u' ') : name,
                                                    patterns.join(u' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------- DialogsScope

DialogsScope::DialogsScope(Dialogs &dialogs)
    : m_previous(&Dialogs::instance())
{
    Dialogs::setInstance(&dialogs);
}

DialogsScope::~DialogsScope() { Dialogs::setInstance(m_previous); }
