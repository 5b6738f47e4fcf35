#include "listformats.h"
#include "../dialogs.h"
#include "../table/table.h"
#include "../table/tableerror.h"
#include "../threadcontext.h"
#include <QStringList>

namespace ListLayout {
QString toText(const QVector<LayoutColumn> &columns)
{
    QStringList parts;
    for (const LayoutColumn &c : columns)
        parts << QStringLiteral("%1:%2").arg(c.column).arg(c.width);
    return parts.join(QLatin1Char(';'));
}

QVector<LayoutColumn> fromText(const QString &text, int columnCount)
{
    QVector<LayoutColumn> out;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(QLatin1Char(':'));
        if (pair.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        const int column = pair[0].trimmed().toInt(&ok1);
        const int width = pair[1].trimmed().toInt(&ok2);
        if (!ok1 || !ok2 || column < 0 || column >= columnCount || width < 0)
            continue;
        bool seen = false;
        for (const LayoutColumn &c : out)
            seen = seen || c.column == column;
        if (!seen)
            out.push_back({column, width});
    }
    return out;
}
}

// Field numbers of the store's record, found by label.
struct ListFormatStore::Fields {
    int application = -1, procedure = -1, user = -1, list = -1, number = -1, name = -1, flag = -1, text = -1,
        variables = -1;
    int key = 0;
};

ListFormatStore &ListFormatStore::global()
{
    static ListFormatStore store;
    return store;
}

ListFormatStore::ListFormatStore() = default;
ListFormatStore::~ListFormatStore() = default;

void ListFormatStore::setDefinition(const TableDef *def)
{
    m_table.reset();
    m_def = def;
    m_f.reset();
    if (!def)
        return;
    auto f = std::make_unique<Fields>();
    f->application = def->fieldIndex(QStringLiteral("FMT:APPLICATION"));
    f->procedure = def->fieldIndex(QStringLiteral("FMT:PROCEDURE_NAME"));
    f->user = def->fieldIndex(QStringLiteral("FMT:USER_NR"));
    f->list = def->fieldIndex(QStringLiteral("FMT:LIST_NR"));
    f->number = def->fieldIndex(QStringLiteral("FMT:FORMAT_NR"));
    f->name = def->fieldIndex(QStringLiteral("FMT:FORMAT_NAME"));
    f->flag = def->fieldIndex(QStringLiteral("FMT:FLAG"));
    f->text = def->fieldIndex(QStringLiteral("FMT:FORMAT_TEXT"));
    f->variables = def->fieldIndex(QStringLiteral("FMT:VARIABLES"));
    const bool complete = f->application >= 0 && f->procedure >= 0 && f->user >= 0 && f->list >= 0
        && f->number >= 0 && f->name >= 0 && f->flag >= 0 && f->text >= 0 && f->variables >= 0
        && !def->keys.isEmpty();
    if (!complete) {
        qWarning("ListFormatStore: the definition lacks the fields of the list-format store");
        m_def = nullptr;
        return;
    }
    m_f = std::move(f);
}

void ListFormatStore::report(const QString &what)
{
    Dialogs::instance().message(what + QStringLiteral("|Error: ") + ThreadContext::current().errorText(), caption(),
                                Dialogs::Exclamation);
}

bool ListFormatStore::open(bool forWriting)
{
    if (!m_def)
        return false;
    if (!m_table)
        m_table = std::make_unique<Table>(*m_def);
    if (m_table->isOpen())
        return true;
    m_table->open(forWriting ? AccessMode::ReadWrite : AccessMode::ReadOnly);
    if (err() == TableError::FileNotFound) {
        if (!forWriting)
            return false;   // nothing stored yet
        if (!m_table->create()) {
            report(QStringLiteral("The file %1 could not be created.").arg(fileName()));
            return false;
        }
        m_table->open(AccessMode::ReadWrite);
    }
    if (err()) {
        report(QStringLiteral("The file %1 could not be opened.").arg(fileName()));
        return false;
    }
    return true;
}

void ListFormatStore::close()
{
    if (m_table && m_table->isOpen())
        m_table->close();
}

void ListFormatStore::position(const ListId &list, int number)
{
    Record &r = m_table->rec();
    r.clear(Mark::Low);
    r.setMark(m_f->application, Mark::None);
    r.setText(m_f->application, m_application);
    r.setMark(m_f->procedure, Mark::None);
    r.setText(m_f->procedure, list.procedure);
    r.setMark(m_f->user, Mark::None);
    r.setNum(m_f->user, list.user);
    r.setMark(m_f->list, Mark::None);
    r.setNum(m_f->list, list.list);
    if (number >= 0) {
        r.setMark(m_f->number, Mark::None);
        r.setNum(m_f->number, number);
    }
    m_table->set(m_f->key, true);
}

bool ListFormatStore::sameList(const ListId &list) const
{
    const Record &r = m_table->rec();
    return r.text(m_f->application).compare(m_application.trimmed(), Qt::CaseInsensitive) == 0
        && r.text(m_f->procedure).compare(list.procedure.trimmed(), Qt::CaseInsensitive) == 0
        && r.num(m_f->user) == list.user && r.num(m_f->list) == list.list;
}

bool ListFormatStore::find(const ListId &list, int number)
{
    Record &r = m_table->rec();
    r.clear();
    r.setText(m_f->application, m_application);
    r.setText(m_f->procedure, list.procedure);
    r.setNum(m_f->user, list.user);
    r.setNum(m_f->list, list.list);
    r.setNum(m_f->number, number);
    m_table->get(m_f->key);
    return !err();
}

QVector<ListFormatStore::Format> ListFormatStore::formats(const ListId &list)
{
    QVector<Format> out;
    if (!open(false))
        return out;
    position(list, 1);
    for (;;) {
        m_table->next();
        if (err() || !sameList(list))
            break;
        out.push_back(Format{int(m_table->rec().num(m_f->number)), m_table->rec().text(m_f->name),
                             m_table->rec().text(m_f->text)});
    }
    ThreadContext::current().clearError();
    close();
    return out;
}

std::optional<ListFormatStore::Format> ListFormatStore::current(const ListId &list)
{
    if (!open(false))
        return std::nullopt;
    std::optional<Format> out;
    if (find(list, 0))
        out = Format{int(m_table->rec().text(m_f->variables).toInt()), m_table->rec().text(m_f->name),
                     m_table->rec().text(m_f->text)};
    ThreadContext::current().clearError();
    close();
    return out;
}

bool ListFormatStore::write(const ListId &list, int number, const QString &name, int flag, const QString &text,
                            const QString &variables)
{
    const bool exists = find(list, number);
    Record &r = m_table->rec();
    if (!exists) {
        r.clear();
        r.setText(m_f->application, m_application);
        r.setText(m_f->procedure, list.procedure);
        r.setNum(m_f->user, list.user);
        r.setNum(m_f->list, list.list);
        r.setNum(m_f->number, number);
    }
    r.setText(m_f->name, name);
    r.setNum(m_f->flag, flag);
    r.setText(m_f->text, text);
    r.setText(m_f->variables, variables);
    if (exists)
        m_table->put();
    else
        m_table->add();
    if (err()) {
        report(QStringLiteral("The format \"%1\" could not be saved.").arg(name));
        return false;
    }
    return true;
}

bool ListFormatStore::setCurrent(const ListId &list, const Format &format)
{
    if (!open(true))
        return false;
    const bool ok = write(list, 0, currentFormatName(), 1, format.layout, QString::number(format.number));
    close();
    return ok;
}

bool ListFormatStore::save(const ListId &list, Format &format)
{
    if (!open(true))
        return false;
    if (format.number <= 0) {
        int highest = 0;
        position(list, 1);
        for (;;) {
            m_table->next();
            if (err() || !sameList(list))
                break;
            highest = qMax(highest, int(m_table->rec().num(m_f->number)));
        }
        format.number = highest + 1;
    }
    const bool ok = write(list, format.number, format.name, 0, format.layout, QString());
    close();
    return ok;
}

bool ListFormatStore::remove(const ListId &list, int number)
{
    if (number <= 0 || !open(true))
        return false;
    bool ok = true;
    if (find(list, number)) {
        m_table->remove();
        if (err()) {
            report(QStringLiteral("The format could not be deleted."));
            ok = false;
        }
    }
    close();
    return ok;
}

bool ListFormatStore::removeAll(const ListId &list)
{
    if (!open(true))
        return false;
    bool ok = true;
    position(list, 1);
    for (;;) {
        m_table->next();
        if (err() || !sameList(list))
            break;
        m_table->remove();
        if (err()) {
            report(QStringLiteral("The formats could not be deleted."));
            ok = false;
            break;
        }
    }
    close();
    return ok;
}
