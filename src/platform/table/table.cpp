#include "table.h"
#include "../threadcontext.h"
#include "schema.h"
#include "../daydate.h"
#include "tableerror.h"
#include "unfitvalues.h"
#include "../text.h"
#include <cmath>
#include <optional>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QVariant>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the (empty) file before SQLite opens it, readable and writable by
// its owner only; an empty file is a valid SQLite database, and SQLite gives
// its journal and WAL files the permissions of the database file.
bool createOwnerOnly(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return ok;
}
constexpr int FirstBatch = 8;

// A number field whose column holds text (tables made by other tools):
// amounts as decimals, dates as ISO dates, anything else as a whole number.
// Both ways of reading a row use this, so they always agree. None when the
// text is no such value.
std::optional<qint64> numberFromText(const FieldDef &fd, const QString &text)
{
    const QString t = text.trimmed();
    if (fd.type == FieldType::Decimal) {
        if (t.isEmpty())
            return 0;
        const std::optional<Money> m = Money::parse(t);
        return m ? std::optional<qint64>(m->ore()) : std::nullopt;
    }
    if (fd.type == FieldType::Date && t.contains(QLatin1Char('-'))) {
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        return d.isValid() ? std::optional<qint64>(DayDate::fromDate(d)) : std::nullopt;
    }
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool inRange(const FieldDef &fd, qint64 n)
{
    return n >= FieldRange::minimum(fd.type) && n <= FieldRange::maximum(fd.type);
}

// A text read into a field: the database's own text is kept beside the
// field's when they differ (cut to the field's width, trailing spaces);
// only a cut is a value the field cannot hold.
void takeText(Record &into, int f, const FieldDef &fd, const QString &text, const QString &table, qint64 id)
{
    into.setText(f, text);
    if (into.text(f).size() == text.size())
        return;
    const int cap = fd.capacity();
    const bool unfit = cap > 0 && rightTrimmed(text).size() > cap;
    into.setStored(f, text, unfit);
    if (unfit)
        UnfitValues::note(table, fd.column, id, text);
}
// Bytes in a column whose field is no BLOB (a value written by another
// tool): the field holds nothing, the row keeps the bytes, so a scan
// continues from them (a database orders bytes after every number and
// text; reading them as the text or number they spell would start the
// scan again before them for ever).
void takeBytes(Record &into, int f, const FieldDef &fd, const QByteArray &bytes, const QString &table, qint64 id)
{
    if (fd.isText())
        into.setText(f, QString());
    else
        into.setNum(f, 0);
    into.setStored(f, bytes.isNull() ? QByteArray("", 0) : bytes, true);
    constexpr qsizetype Shown = 32;
    UnfitValues::note(table, fd.column, id,
                      QStringLiteral("X'") + QString::fromLatin1(bytes.left(Shown).toHex().toUpper())
                          + (bytes.size() > Shown ? QStringLiteral("...'") : QStringLiteral("'")));
}

constexpr int MaxBatch = 256;

QVariant nonNull(const QString &s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }
QVariant nonNull(const QByteArray &b) { return b.isNull() ? QVariant(QByteArray("", 0)) : QVariant(b); }
}

Table::Table(const TableDef &def)
    : m_def(&def)
    , m_rec(&def)
    , m_asRead(&def)
    , m_scanStart(&def)
    , m_scanLast(&def)
{
}

Table::~Table()
{
    m_local.reset();
}

// --- error state -----------------------------------------------------------

void Table::fail(int code, const QString &detail)
{
    QString text = TableError::text(code);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    ThreadContext::current().setError(code, text);
}

void Table::ok() { ThreadContext::current().clearError(); }

bool Table::checkOpen()
{
    if (!m_isOpen) {
        fail(TableError::FileNotOpen, m_def->name);
        return false;
    }
    return true;
}

bool Table::checkWritable()
{
    if (!checkOpen())
        return false;
    if (m_mode == AccessMode::ReadOnly) {
        fail(TableError::AccessDenied, m_openName);
        return false;
    }
    return true;
}

// --- names, sessions ---------------------------------------------------------

QString Table::nameToOpen() const
{
    if (m_def->storage == TableDef::Storage::LocalFile)
        return m_def->fileName;
    if (m_nameSource)
        return *m_nameSource;
    return m_def->name;
}

SqlSession *Table::session()
{
    if (m_def->storage == TableDef::Storage::LocalFile)
        return m_local.get();
    return m_session ? m_session : &ThreadContext::current().session();
}

const SqlDialect &Table::sqlDialect()
{
    SqlSession *s = session();
    return s ? s->sqlDialect() : sqliteDialect();
}

QString Table::q(const QString &ident) { return sqlDialect().quote(ident); }

bool Table::writeRow(const QString &sql, const QVariantList &binds)
{
    QSqlQuery *query = run(sql, binds);
    if (!query)
        return false;
    const int affected = query->numRowsAffected();
    query->finish();
    if (affected == 0) {
        fail(TableError::RecordNotAvailable, m_openName);
        return false;
    }
    return true;
}

QSqlQuery *Table::run(const QString &sql, const QVariantList &binds)
{
    SqlSession *s = session();
    if (!s) {
        fail(TableError::FileNotOpen, m_def->name);
        return nullptr;
    }
    return s->execute(sql, binds);
}

// --- open and close ------------------------------------------------------------

void Table::open(AccessMode mode)
{
    if (m_isOpen) {
        fail(TableError::FileAlreadyOpen, m_openName);
        return;
    }
    const QString name = nameToOpen();
    if (m_def->storage == TableDef::Storage::LocalFile) {
        const QString path = QDir::current().absoluteFilePath(name);
        const QFileInfo fi(path);
        if (!fi.exists()) {
            fail(TableError::FileNotFound, path);
            return;
        }
        if (fi.isDir()) {
            fail(TableError::InvalidFile, path);
            return;
        }
        if (mode == AccessMode::ReadWrite && !fi.isWritable()) {
            fail(TableError::AccessDenied, path);
            return;
        }
        ConnectionSettings cs;
        cs.server = QStringLiteral("sqlite");
        cs.database = path;
        auto local = std::make_unique<SqlSession>(
            QStringLiteral("pv-local-%1").arg(quintptr(this), 0, 16), cs, mode == AccessMode::ReadOnly);
        if (!local->ensureOpen()) {
            fail(TableError::InvalidFile, path + QStringLiteral(" (")
                     + ThreadContext::current().errorText() + QLatin1Char(')'));
            return;
        }
        QSqlDatabase db = local->database();
        if (!Schema::tableExists(db, local->sqlDialect(), m_def->name)) {
            fail(TableError::InvalidFile, path);
            return;
        }
        m_local = std::move(local);
        m_localPath = path;
        m_openName = m_def->name;   // the table inside the file
    } else {
        if (!isSafeTableName(name)) {
            fail(TableError::BadPrefix, name);
            return;
        }
        SqlSession &s = m_session ? *m_session : ThreadContext::current().session();
        // A question that cannot be answered is no missing table: the error
        // (a lost connection, ...) stays on the context.
        bool found = false;
        if (!s.askCatalogue([&](QSqlDatabase &db, QString *error) {
                return s.sqlDialect().tableExists(db, name, &found, error);
            }))
            return;
        if (!found) {
            fail(TableError::FileNotFound, name);
            return;
        }
        if (mode == AccessMode::ReadWrite) {
            bool mayWrite = !s.databaseReadOnly();
            if (mayWrite && !s.askCatalogue([&](QSqlDatabase &db, QString *) {
                    mayWrite = s.sqlDialect().mayWrite(db, name);
                    return true;
                }))
                return;
            if (!mayWrite) {
                fail(TableError::AccessDenied, name);
                return;
            }
        }
        m_openName = name;
    }
    m_selectList.clear();
    m_qcols.clear();
    m_scanSql.clear();
    m_isOpen = true;
    m_mode = mode;
    m_scan = ScanState::None;
    m_currentId = 0;
    dropCache();
    ok();
}

void Table::close()
{
    if (!m_isOpen) {
        fail(TableError::FileNotOpen, m_def->name);
        return;
    }
    m_isOpen = false;
    m_openName.clear();
    m_currentId = 0;
    m_scan = ScanState::None;
    dropCache();
    m_local.reset();
    m_localPath.clear();
    ok();
}

bool Table::create()
{
    const QString name = nameToOpen();
    QString err;
    if (m_def->storage == TableDef::Storage::LocalFile) {
        const QString path = QDir::current().absoluteFilePath(name);
        if (m_def->ownerOnly && !createOwnerOnly(path)) {
            fail(TableError::AccessDenied, path);
            return false;
        }
        ConnectionSettings cs;
        cs.server = QStringLiteral("sqlite");
        cs.database = path;
        SqlSession maker(QStringLiteral("pv-create-%1").arg(quintptr(this), 0, 16), cs, false);
        if (!maker.ensureOpen()) {
            fail(TableError::InvalidFile, path);
            return false;
        }
        QSqlDatabase db = maker.database();
        if (!Schema::createTable(db, maker.sqlDialect(), *m_def, m_def->name, &err)) {
            fail(TableError::DriverError, err);
            return false;
        }
        ok();
        return true;
    }
    if (!isSafeTableName(name)) {
        fail(TableError::BadPrefix, name);
        return false;
    }
    SqlSession &s = m_session ? *m_session : ThreadContext::current().session();
    if (!s.ensureOpen())
        return false;
    QSqlDatabase db = s.database();
    if (!Schema::createTable(db, s.sqlDialect(), *m_def, name, &err)) {
        fail(TableError::DriverError, err);
        return false;
    }
    ok();
    return true;
}

// --- reading -----------------------------------------------------------------------

const QString &Table::qcol(int field)
{
    if (m_qcols.isEmpty()) {
        for (const FieldDef &f : m_def->fields)
            m_qcols << q(f.column);
        m_qid = q(QStringLiteral("ID"));
    }
    return field < 0 ? m_qid : m_qcols[field];
}

const QString &Table::selectList()
{
    if (m_selectList.isEmpty()) {
        QStringList cols{qcol(-1)};
        for (int f = 0; f < m_def->fields.size(); ++f)
            if (m_def->fields[f].type != FieldType::Blob)
                cols << qcol(f);
        m_selectList = cols.join(QLatin1Char(','));
    }
    return m_selectList;
}

bool Table::selectRows(const QString &sql, const QVariantList &binds,
                       const std::function<void(qint64 id, Record &&row)> &take)
{
    SqlSession *s = session();
    if (s && s->sqlDialect().readsNatively() && s->isOpen())
        return selectRowsNative(s, sql, binds, take);
    QSqlQuery *query = run(sql, binds);
    if (!query)
        return false;
    while (query->next()) {
        qint64 id = 0;
        Record r(m_def);
        readRow(*query, r, id);
        take(id, std::move(r));
    }
    query->finish();
    return true;
}

// SQLite rows read straight from the statement: the same values readRow
// takes, without the per-column conversions through QVariant.
bool Table::selectRowsNative(SqlSession *s, const QString &sql, const QVariantList &binds,
                             const std::function<void(qint64 id, Record &&row)> &take)
{
    sqlite3_stmt *st = s->nativeStatement(sql);
    if (!st)
        return false;
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds[i];
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            const QString t = v.toString();
            sqlite3_bind_text16(st, i + 1, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
            sqlite3_bind_double(st, i + 1, v.toDouble());
            break;
        default:
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Record r(m_def);
        const qint64 id = sqlite3_column_int64(st, 0);
        int col = 1;
        for (int f = 0; f < m_def->fields.size(); ++f) {
            const FieldDef &fd = m_def->fields[f];
            if (fd.type == FieldType::Blob)
                continue;
            const int c = col++;
            const int type = sqlite3_column_type(st, c);
            if (type == SQLITE_BLOB) {
                takeBytes(r, f, fd,
                          QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)),
                          m_openName, id);
                continue;
            }
            if (fd.isText()) {
                if (type != SQLITE_NULL)
                    takeText(r, f, fd,
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                               sqlite3_column_bytes(st, c)),
                             m_openName, id);
                continue;
            }
            // The database's own value goes beside the field's wherever the
            // field does not hold it exactly, so a scan continues from it.
            qint64 n = 0;
            QVariant stored;
            bool unfit = false;
            if (type == SQLITE_INTEGER) {
                n = sqlite3_column_int64(st, c);
                if (!inRange(fd, n)) {
                    stored = QVariant::fromValue<qint64>(n);
                    unfit = true;
                }
            } else if (type == SQLITE_FLOAT) {
                const double dv = sqlite3_column_double(st, c);
                const double scaled = fd.type == FieldType::Decimal ? dv * 100.0 : dv;
                n = qRound64(scaled);
                stored = dv;
                unfit = !(std::abs(scaled - double(n)) < 1e-6) || !inRange(fd, n);
            } else if (type != SQLITE_NULL) {
                // text in a number column (a table made by another tool)
                const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                       sqlite3_column_bytes(st, c));
                const std::optional<qint64> v = numberFromText(fd, text);
                n = v.value_or(0);
                stored = text;
                unfit = !v || !inRange(fd, n);
            }
            if (unfit)
                n = 0;
            r.setNum(f, n);
            if (stored.isValid()) {
                r.setStored(f, stored, unfit);
                if (unfit)
                    UnfitValues::note(m_openName, fd.column, id, stored.toString());
            }
        }
        take(id, std::move(r));
    }
    const bool failed = rc != SQLITE_DONE;
    const QString message = failed ? QString::fromUtf8(sqlite3_errmsg(s->nativeHandle())) : QString();
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (failed) {
        fail(TableError::DriverError, message);
        return false;
    }
    return true;
}

void Table::readRow(QSqlQuery &query, Record &into, qint64 &id)
{
    id = query.value(0).toLongLong();
    int col = 1;
    for (int f = 0; f < m_def->fields.size(); ++f) {
        const FieldDef &fd = m_def->fields[f];
        if (fd.type == FieldType::Blob)
            continue;
        const QVariant v = query.value(col++);
        if (v.metaType().id() == QMetaType::QByteArray && !v.isNull()) {
            takeBytes(into, f, fd, v.toByteArray(), m_openName, id);
            continue;
        }
        if (fd.isText()) {
            takeText(into, f, fd, v.isNull() ? QString() : v.toString(), m_openName, id);
            continue;
        }
        bool exact = true;
        qint64 n = numberValue(f, v, &exact);
        if (!exact || !inRange(fd, n)) {
            // a value no field of ours can hold: the field holds none, the
            // row keeps the database's own value
            into.setNum(f, 0);
            into.setStored(f, v, true);
            UnfitValues::note(m_openName, fd.column, id, v.toString());
            continue;
        }
        into.setNum(f, n);
    }
    into.forgetBlobs();
}

qint64 Table::numberValue(int field, const QVariant &v, bool *exact)
{
    const FieldDef &fd = m_def->fields[field];
    if (exact)
        *exact = true;
    if (v.isNull())
        return 0;
    const auto fromText = [&](const QString &text) -> qint64 {
        const std::optional<qint64> n = numberFromText(fd, text);
        if (!n && exact)
            *exact = false;
        return n.value_or(0);
    };
    const auto fromDouble = [&](double scaled) -> qint64 {
        const qint64 n = qRound64(scaled);
        if (exact && !(std::abs(scaled - double(n)) < 1e-6))
            *exact = false;
        return n;
    };
    const int type = v.metaType().id();
    if (fd.type == FieldType::Decimal) {
        if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
            || type == QMetaType::UInt) {
            // SQLite keeps øre; a server keeps kroner with decimals
            const qint64 n = v.toLongLong();
            return sqlDialect().keepsMoneyAsOre() ? n : n * 100;
        }
        if (type == QMetaType::Double)
            return fromDouble(v.toDouble() * 100.0);
        return fromText(v.toString());
    }
    if (type == QMetaType::QDate)
        return DayDate::fromDate(v.toDate());
    if (type == QMetaType::QDateTime)
        return DayDate::fromDate(v.toDateTime().date());
    if (type == QMetaType::QString || type == QMetaType::QByteArray)
        return fromText(v.toString());
    if (type == QMetaType::Double)
        return fromDouble(v.toDouble());
    return v.toLongLong();
}

QVariant Table::bindValue(int field, const Record &r)
{
    // A field read from a row where it cannot hold the database's value
    // stands for that value (positioning, scans, the unchanged check).
    if (r.hasStored(field))
        return r.stored(field);
    return heldValue(field, r);
}

QVariant Table::heldValue(int field, const Record &r)
{
    const FieldDef &fd = m_def->fields[field];
    if (fd.isText())
        return nonNull(r.text(field));
    if (fd.type == FieldType::Blob)
        return nonNull(r.blob(field));
    if (fd.type == FieldType::Decimal && !sqlDialect().keepsMoneyAsOre())
        return r.money(field).toDecimalString();
    return QVariant::fromValue<qint64>(r.num(field));
}

QVector<int> Table::orderFields(int key)
{
    if (key < 0)
        return {};
    return m_def->keys[key].fields;
}

QStringList Table::orderColumns(int key)
{
    QStringList cols;
    if (key >= 0) {
        for (int f : m_def->keys[key].fields)
            cols << q(m_def->fields[f].column);
        if (m_def->keys[key].unique)
            return cols;
    }
    cols << q(QStringLiteral("ID"));
    return cols;
}

QString Table::rowCompare(const QStringList &cols, const QString &op, const QVariantList &values,
                          QVariantList &binds)
{
    if (cols.size() == 1) {
        binds << values[0];
        return cols[0] + QLatin1Char(' ') + op + QStringLiteral(" ?");
    }
    if (sqlDialect().hasRowValues()) {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) {
            marks << QStringLiteral("?");
            binds << values[i];
        }
        return QLatin1Char('(') + cols.join(QLatin1Char(',')) + QStringLiteral(") ") + op + QStringLiteral(" (")
            + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Servers without row values: a > x OR (a = x AND (b > y OR ...))
    const QString strict = op.left(1);
    QStringList terms;
    for (int i = 0; i < cols.size(); ++i) {
        QStringList parts;
        for (int j = 0; j < i; ++j) {
            parts << cols[j] + QStringLiteral(" = ?");
            binds << values[j];
        }
        const bool last = i == cols.size() - 1;
        parts << cols[i] + QLatin1Char(' ') + (last ? op : strict) + QStringLiteral(" ?");
        binds << values[i];
        terms << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

void Table::set(int key, bool fromBuffer)
{
    if (!checkOpen())
        return;
    if (key >= m_def->keys.size()) {
        fail(TableError::InvalidRecord, QStringLiteral("key %1").arg(key));
        return;
    }
    m_scanKey = key;
    m_scan = ScanState::AtStart;
    m_scanAll = !fromBuffer || key < 0;
    m_scanStart = m_rec;
    m_batch = FirstBatch;
    dropCache();
    ok();
}

bool Table::fetch(bool forward)
{
    const int key = m_scanKey;
    QVariantList binds;
    QString where;
    if (m_scan == ScanState::AtStart) {
        if (!m_scanAll) {
            const QVector<int> comps = m_def->keys[key].fields;
            int marked = -1;
            for (int i = 0; i < comps.size(); ++i)
                if (m_scanStart.mark(comps[i]) != Mark::None) {
                    marked = i;
                    break;
                }
            QStringList cols;
            QVariantList vals;
            const int n = marked < 0 ? int(comps.size()) : marked;
            for (int i = 0; i < n; ++i) {
                cols << q(m_def->fields[comps[i]].column);
                vals << bindValue(comps[i], m_scanStart);
            }
            QString op;
            if (marked < 0) {
                op = forward ? QStringLiteral(">=") : QStringLiteral("<=");
            } else {
                const bool low = m_scanStart.mark(comps[marked]) == Mark::Low;
                if (forward)
                    op = low ? QStringLiteral(">=") : QStringLiteral(">");
                else
                    op = low ? QStringLiteral("<") : QStringLiteral("<=");
                if (marked == 0) {
                    // the whole key is below or above every row
                    if ((forward && !low) || (!forward && low)) {
                        m_cacheForward = forward;
                        return true;
                    }
                    cols.clear();
                }
            }
            if (!cols.isEmpty())
                where = rowCompare(cols, op, vals, binds);
        }
    } else {
        const QStringList cols = orderColumns(key);
        QVariantList vals;
        for (int f : orderFields(key))
            vals << bindValue(f, m_scanLast);
        if (cols.size() > vals.size())
            vals << QVariant::fromValue<qint64>(m_scanLastId);
        where = rowCompare(cols, forward ? QStringLiteral(">") : QStringLiteral("<"), vals, binds);
    }
    const QString memo = where + (forward ? QStringLiteral("|F|") : QStringLiteral("|B|")) + QString::number(key)
        + QLatin1Char('|') + QString::number(m_batch);
    QString &sql = m_scanSql[memo];
    if (sql.isEmpty()) {
        QStringList order = orderColumns(key);
        for (QString &c : order)
            c += forward ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        QString body = selectList() + QStringLiteral(" FROM ") + q(m_openName);
        if (!where.isEmpty())
            body += QStringLiteral(" WHERE ") + where;
        body += QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','));
        sql = sqlDialect().selectLimited(body, m_batch);
    }
    int rows = 0;
    const bool good = selectRows(sql, binds, [&](qint64 id, Record &&r) {
        m_cache.push_back(Row{id, std::move(r)});
        ++rows;
    });
    if (!good)
        return false;
    m_cacheForward = forward;
    if (rows == m_batch && m_batch < MaxBatch)
        m_batch *= 2;
    return true;
}

void Table::step(bool forward)
{
    if (!checkOpen())
        return;
    if (m_scan == ScanState::None)
        set(m_def->keys.isEmpty() ? -1 : 0, false);
    if (m_cache.empty() || m_cacheForward != forward) {
        dropCache();
        if (!fetch(forward))
            return;
        if (m_cache.empty()) {
            fail(TableError::RecordNotAvailable);
            return;
        }
    }
    Row r = std::move(m_cache.front());
    m_cache.pop_front();
    m_rec = r.rec;        // the three share one row until the caller changes the buffer
    m_asRead = r.rec;
    m_currentId = r.id;
    m_currentFromScan = true;
    m_scanLast = std::move(r.rec);
    m_scanLastId = r.id;
    m_scan = ScanState::AfterLast;
    ok();
}

void Table::next() { step(true); }
void Table::previous() { step(false); }

void Table::get(int key)
{
    if (!checkOpen())
        return;
    if (key < 0 || key >= m_def->keys.size()) {
        fail(TableError::InvalidRecord, QStringLiteral("key %1").arg(key));
        return;
    }
    QStringList conds;
    QVariantList binds;
    for (int f : m_def->keys[key].fields) {
        conds << q(m_def->fields[f].column) + QStringLiteral(" = ?");
        binds << bindValue(f, m_rec);
    }
    const QString sql = sqlDialect().selectLimited(selectList() + QStringLiteral(" FROM ") + q(m_openName)
                                                       + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "))
                                                       + QStringLiteral(" ORDER BY ") + q(QStringLiteral("ID")),
                                                   1);
    readCurrent(sql, binds);
}

void Table::readCurrent(const QString &sql, const QVariantList &binds)
{
    bool found = false;
    const bool good = selectRows(sql, binds, [&](qint64 id, Record &&r) {
        if (found)
            return;
        found = true;
        m_rec = r;
        m_asRead = std::move(r);
        m_currentId = id;
    });
    if (!good || !found) {
        m_currentId = 0;
        if (good)
            fail(TableError::RecordNotFound);
        return;
    }
    m_currentFromScan = false;
    ok();
}

void Table::getById(qint64 id)
{
    if (!checkOpen())
        return;
    const QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + q(m_openName)
        + QStringLiteral(" WHERE ") + q(QStringLiteral("ID")) + QStringLiteral(" = ?");
    readCurrent(sql, {QVariant::fromValue<qint64>(id)});
}

void Table::setCurrent(qint64 id, const Record &asRead)
{
    m_currentId = id;
    m_asRead = asRead;
    m_currentFromScan = false;
}

bool Table::lockForWriting()
{
    if (!checkOpen())
        return false;
    const QString sql = sqlDialect().lockTable(q(m_openName));
    if (sql.isEmpty()) {
        ok();
        return true;
    }
    QSqlQuery *query = run(sql, {});
    if (!query)
        return false;
    query->finish();
    ok();
    return true;
}

bool Table::reread()
{
    if (!m_currentId) {
        fail(TableError::RecordNotAvailable);
        return false;
    }
    getById(m_currentId);
    return !ThreadContext::current().hasError();
}

bool Table::loadBlob(int field)
{
    if (m_rec.blobState(field) != Record::BlobState::NotLoaded)
        return true;
    if (!m_currentId || !m_isOpen) {
        m_rec.setBlobLoaded(field, QByteArray());
        return true;
    }
    const QString sql = QStringLiteral("SELECT ") + q(m_def->fields[field].column) + QStringLiteral(" FROM ")
        + q(m_openName) + QStringLiteral(" WHERE ") + q(QStringLiteral("ID")) + QStringLiteral(" = ?");
    QSqlQuery *query = run(sql, {QVariant::fromValue<qint64>(m_currentId)});
    if (!query)
        return false;
    QByteArray data;
    const bool found = query->next();
    if (found)
        data = query->value(0).toByteArray();
    query->finish();
    if (!found) {
        fail(TableError::RecordNotAvailable);
        return false;
    }
    m_rec.setBlobLoaded(field, data);
    m_asRead.setBlobLoaded(field, data);
    ok();
    return true;
}

QString Table::blobLengthSql(int field)
{
    return sqlDialect().byteLengthFunction() + QLatin1Char('(') + qcol(field) + QLatin1Char(')');
}

bool Table::highestNumber(int key, int component, qint64 *value, bool *found)
{
    *found = false;
    *value = 0;
    if (!checkOpen())
        return false;
    const QVector<int> &comps = m_def->keys[key].fields;
    QStringList conds;
    QVariantList binds;
    for (int i = 0; i < component; ++i) {
        conds << q(m_def->fields[comps[i]].column) + QStringLiteral(" = ?");
        binds << bindValue(comps[i], m_rec);
    }
    const QString col = q(m_def->fields[comps[component]].column);
    const QString number = sqlDialect().holdsNumber(col);
    if (!number.isEmpty())
        conds << number;
    QString sql = QStringLiteral("SELECT MAX(") + col + QStringLiteral(") FROM ") + q(m_openName);
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    QSqlQuery *query = run(sql, binds);
    if (!query)
        return false;
    QVariant v;
    if (query->next())
        v = query->value(0);
    query->finish();
    if (!v.isNull()) {
        *found = true;
        // a number kept with decimals counts as the whole number above it
        bool exact = true;
        *value = numberValue(comps[component], v, &exact);
        if (!exact)
            *value = qint64(std::ceil(v.toDouble()));
    }
    ok();
    return true;
}

qint64 Table::blobSize(int field)
{
    if (m_rec.blobState(field) != Record::BlobState::NotLoaded)
        return m_rec.blob(field).size();
    if (!m_currentId || !m_isOpen)
        return 0;
    const QString sql = QStringLiteral("SELECT ") + blobLengthSql(field) + QStringLiteral(" FROM ") + q(m_openName)
        + QStringLiteral(" WHERE ") + q(QStringLiteral("ID")) + QStringLiteral(" = ?");
    QSqlQuery *query = run(sql, {QVariant::fromValue<qint64>(m_currentId)});
    if (!query)
        return -1;
    const qint64 n = query->next() ? query->value(0).toLongLong() : -1;
    query->finish();
    if (n < 0) {
        fail(TableError::RecordNotAvailable);
        return -1;
    }
    ok();
    return n;
}

qint64 Table::count()
{
    if (!checkOpen())
        return -1;
    QSqlQuery *query = run(QStringLiteral("SELECT COUNT(*) FROM ") + q(m_openName), {});
    if (!query)
        return -1;
    qint64 n = query->next() ? query->value(0).toLongLong() : -1;
    query->finish();
    ok();
    return n;
}

// --- writing ---------------------------------------------------------------------

// A text the databases would not keep as given is refused before it
// reaches one (text.h, firstUnstorableCharacter): a NUL, half a surrogate
// pair, a noncharacter or U+FEFF.
bool Table::writableText(int field)
{
    const FieldDef &fd = m_def->fields[field];
    if (!fd.isText() || firstUnstorableCharacter(m_rec.text(field)) < 0)
        return true;
    fail(TableError::InvalidCharacter, fd.label);
    return false;
}

void Table::add()
{
    if (!checkWritable())
        return;
    QStringList cols, marks;
    QVariantList binds;
    for (int f = 0; f < m_def->fields.size(); ++f) {
        const FieldDef &fd = m_def->fields[f];
        if (fd.type == FieldType::Blob && m_rec.blobState(f) == Record::BlobState::NotLoaded)
            continue;
        if (!writableText(f))
            return;
        cols << q(fd.column);
        marks << QStringLiteral("?");
        binds << heldValue(f, m_rec);
    }
    const SqlDialect &d = sqlDialect();
    const QString sql = d.insertReturningId(q(m_openName), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')),
                                            q(QStringLiteral("ID")));
    QSqlQuery *query = run(sql, binds);
    if (!query)
        return;
    qint64 id = 0;
    if (d.returnsIdentity()) {
        if (query->next())
            id = query->value(0).toLongLong();
    } else {
        id = query->lastInsertId().toLongLong();
    }
    query->finish();
    m_currentId = id;
    m_currentFromScan = false;
    for (int f = 0; f < m_def->fields.size(); ++f)
        if (m_def->fields[f].type == FieldType::Blob && m_rec.blobState(f) == Record::BlobState::Assigned)
            m_rec.setBlobLoaded(f, m_rec.blob(f));
    m_asRead = m_rec;
    dropCache();
    ok();
}

void Table::put(bool checkUnchanged)
{
    if (!checkWritable())
        return;
    if (!m_currentId) {
        fail(TableError::RecordNotAvailable);
        return;
    }
    if (checkUnchanged) {
        const QString sql = sqlDialect().selectForUpdate(selectList(), q(m_openName),
                                                         q(QStringLiteral("ID")) + QStringLiteral(" = ?"));
        // read the way every read reads, so both forms of a value agree
        Record now(m_def);
        bool found = false;
        if (!selectRows(sql, {QVariant::fromValue<qint64>(m_currentId)}, [&](qint64, Record &&r) {
                if (!found)
                    now = std::move(r);
                found = true;
            }))
            return;
        if (!found || !changedOnlyWhereMaintained(now)) {
            fail(TableError::RecordChanged, m_openName);
            return;
        }
        // The program's own columns another station has written since the
        // read stay as they are now; the row is written over its values.
        bool tookMaintained = false;
        for (int f : m_def->maintained)
            if (!now.sameField(m_asRead, f)) {
                m_rec.copyField(now, f);
                m_asRead.copyField(now, f);
                tookMaintained = true;
            }
        if (tookMaintained)
            dropCache();
    }
    QStringList sets;
    QVariantList binds;
    bool scanKeyChanged = false;
    const QVector<int> scanFields = orderFields(m_scanKey);
    for (int f = 0; f < m_def->fields.size(); ++f) {
        const FieldDef &fd = m_def->fields[f];
        if (fd.type == FieldType::Blob) {
            if (m_rec.blobState(f) != Record::BlobState::Assigned)
                continue;
        } else if (m_rec.sameField(m_asRead, f)) {
            continue;
        }
        if (!writableText(f))
            return;
        if (scanFields.contains(f))
            scanKeyChanged = true;
        sets << q(fd.column) + QStringLiteral(" = ?");
        binds << heldValue(f, m_rec);
    }
    if (!sets.isEmpty()) {
        binds << QVariant::fromValue<qint64>(m_currentId);
        const QString sql = QStringLiteral("UPDATE ") + q(m_openName) + QStringLiteral(" SET ")
            + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") + q(QStringLiteral("ID")) + QStringLiteral(" = ?");
        if (!writeRow(sql, binds))
            return;
    }
    for (int f = 0; f < m_def->fields.size(); ++f)
        if (m_def->fields[f].type == FieldType::Blob && m_rec.blobState(f) == Record::BlobState::Assigned)
            m_rec.setBlobLoaded(f, m_rec.blob(f));
    m_asRead = m_rec;
    if (!m_currentFromScan || scanKeyChanged)
        dropCache();
    ok();
}

bool Table::changedOnlyWhereMaintained(const Record &now) const
{
    for (int f = 0; f < m_def->fields.size(); ++f) {
        if (now.sameField(m_asRead, f))
            continue;
        if (!m_def->maintained.contains(f) || !m_rec.sameField(m_asRead, f))
            return false;
    }
    return true;
}

void Table::remove()
{
    if (!checkWritable())
        return;
    if (!m_currentId) {
        fail(TableError::RecordNotAvailable);
        return;
    }
    const QString sql = QStringLiteral("DELETE FROM ") + q(m_openName) + QStringLiteral(" WHERE ")
        + q(QStringLiteral("ID")) + QStringLiteral(" = ?");
    if (!writeRow(sql, {QVariant::fromValue<qint64>(m_currentId)}))
        return;
    m_currentId = 0;
    if (!m_currentFromScan)
        dropCache();
    ok();
}

int Table::duplicateKey()
{
    if (!m_isOpen)
        return -1;
    // The driver's text names the index ("<table>_K<n>" on the servers) or,
    // on SQLite, the columns; that needs no query, which a server refuses
    // inside a transaction the failure has aborted.
    const int named = sqlDialect().keyNamedIn(ThreadContext::current().errorText(), *m_def, m_openName);
    if (named >= 0)
        return named;
    for (int k = 0; k < m_def->keys.size(); ++k) {
        const KeyDef &key = m_def->keys[k];
        if (!key.unique)
            continue;
        QStringList conds;
        QVariantList binds;
        for (int f : key.fields) {
            conds << q(m_def->fields[f].column) + QStringLiteral(" = ?");
            binds << heldValue(f, m_rec);
        }
        if (m_currentId) {
            conds << q(QStringLiteral("ID")) + QStringLiteral(" <> ?");
            binds << QVariant::fromValue<qint64>(m_currentId);
        }
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + q(m_openName) + QStringLiteral(" WHERE ")
            + conds.join(QStringLiteral(" AND "));
        const int savedCode = ThreadContext::current().errorCode();
        const QString savedText = ThreadContext::current().errorText();
        QSqlQuery *query = run(sql, binds);
        ThreadContext::current().setError(savedCode, savedText);
        if (!query)
            continue;
        const bool taken = query->next() && query->value(0).toLongLong() > 0;
        query->finish();
        if (taken)
            return k;
    }
    return -1;
}
