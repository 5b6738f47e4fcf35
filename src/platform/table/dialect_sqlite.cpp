// SQLite: the region database when no server is named, and every local file.
#include "collation.h"
#include "dialect.h"
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// SQLite has no locks a connection holds for others to see, so each
// connection locks one byte per key of a file beside the database (the
// database's name followed by "-reservasjoner"), with a lock of its open
// file (F_OFD_SETLK): the system ends it when the connection closes or
// its process ends, however that happens. Another connection, in this
// process or another, finds it with F_OFD_GETLK. The file is opened
// close-on-exec, so no program the station starts inherits the locks.
//
// Every path to one database file gives one lock file: it is named from
// the database's real path (symbolic links resolved). It is made with the
// database file's permission bits (and, for root, its owner), as SQLite
// makes its -wal and -shm files, so every user who may write the database
// may take locks.
class FileByteLocks final : public ConnectionLocks {
public:
    explicit FileByteLocks(const QString &databaseFile)
        : m_database(realPath(databaseFile))
        , m_path(m_database + QStringLiteral("-reservasjoner"))
    {
    }
    static QString realPath(const QString &databaseFile)
    {
        const QFileInfo info(databaseFile);
        const QString real = info.canonicalFilePath();
        return real.isEmpty() ? info.absoluteFilePath() : real;   // (not made yet)
    }
    ~FileByteLocks() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool take(QSqlDatabase &, qint64 key, QString *error) override
    {
        if (!open(true, error))
            return false;
        struct flock fl = byteOf(key, F_WRLCK);
        if (fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    void give(QSqlDatabase &, qint64 key) override
    {
        if (m_fd < 0)
            return;
        struct flock fl = byteOf(key, F_UNLCK);
        fcntl(m_fd, F_OFD_SETLK, &fl);
    }

    bool heldElsewhere(QSqlDatabase &, const QVector<qint64> &keys, QSet<qint64> *held, QString *error) override
    {
        if (keys.isEmpty())
            return true;
        if (!open(false, error))
            return m_missing;   // no file: nobody holds anything
        for (qint64 key : keys) {
            struct flock fl = byteOf(key, F_WRLCK);
            if (fcntl(m_fd, F_OFD_GETLK, &fl) != 0) {
                if (error)
                    *error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            if (fl.l_type != F_UNLCK)
                held->insert(key);
        }
        return true;
    }

private:
    static struct flock byteOf(qint64 key, short type)
    {
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(key);
        fl.l_len = 1;
        return fl;
    }

    // Opens the file once; for taking a lock it is made when missing. A
    // database that may only be read is asked through a file opened for
    // reading.
    bool open(bool forTaking, QString *error)
    {
        if (m_fd >= 0 && (m_writable || !forTaking))
            return true;
        const QByteArray path = QFile::encodeName(m_path);
        struct stat database;
        const bool known = ::stat(QFile::encodeName(m_database).constData(), &database) == 0;
        const mode_t mode = known ? (database.st_mode & 0777) : 0666;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_writable = true;
            // Just made (the umask may have taken bits away): the database's
            // bits and owner.
            struct stat made;
            if (known && ::fstat(fd, &made) == 0 && made.st_size == 0) {
                if ((made.st_mode & 0777) != mode)
                    (void)::fchmod(fd, mode);
                if (::geteuid() == 0 && (made.st_uid != database.st_uid || made.st_gid != database.st_gid))
                    (void)::fchown(fd, database.st_uid, database.st_gid);
            }
        } else if (!forTaking) {
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            m_missing = fd < 0 && errno == ENOENT;
        }
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (m_fd >= 0)
            ::close(m_fd);   // (only a read-only one, which held no lock)
        m_fd = fd;
        return true;
    }

    QString m_database;
    QString m_path;
    int m_fd = -1;
    bool m_writable = false;
    bool m_missing = false;
};

class SqliteDialect final : public SqlDialect {
public:
    Dialect kind() const override { return Dialect::Sqlite; }
    QString name() const override { return QStringLiteral("SQLite"); }
    bool keepsMoneyAsOre() const override { return true; }
    bool readsNatively() const override { return true; }
    // A column of any affinity may hold text written by another tool.
    QString holdsNumber(const QString &column) const override
    {
        return QStringLiteral("typeof(%1) IN ('integer','real')").arg(column);
    }

    std::unique_ptr<ConnectionLocks> connectionLocks(const QSqlDatabase &db) const override
    {
        return std::make_unique<FileByteLocks>(db.databaseName());
    }
    QString lockScope(const QString &, const QString &databaseFile) const override
    {
        return FileByteLocks::realPath(databaseFile);
    }

    // BEGIN IMMEDIATE already holds the database's write lock.
    QString lockTable(const QString &) const override { return QString(); }
    QString byteLengthFunction() const override { return QStringLiteral("LENGTH"); }

    bool beginWrite(QSqlDatabase &db, int timeoutMs, QString *error) const override
    {
        const QVariant handle = db.driver()->handle();
        sqlite3 *h = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
        if (h)
            sqlite3_busy_timeout(h, timeoutMs);
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (h)
            sqlite3_busy_timeout(h, 2000);
        if (!ok && error)
            *error = q.lastError().text();
        return ok;
    }

    bool commit(QSqlDatabase &db, QString *error) const override
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("COMMIT")))
            return true;
        if (error)
            *error = q.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }

    bool rollback(QSqlDatabase &db) const override { return QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); }

    // The extended result codes of a unique index and of the primary key;
    // the plain constraint code only with SQLite's own text for a unique key
    // (it also stands for NOT NULL and CHECK failures).
    bool isDuplicateKey(const QSqlQuery &failed) const override
    {
        const QSqlError e = failed.lastError();
        const QString code = e.nativeErrorCode();
        if (code == QLatin1String("2067") || code == QLatin1String("1555"))
            return true;
        return (code.isEmpty() || code == QLatin1String("19"))
            && e.text().contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
    }

    // SQLite names the columns: "UNIQUE constraint failed: T.A, T.B".
    int keyNamedIn(const QString &message, const TableDef &def, const QString &sqlName) const override
    {
        const int named = SqlDialect::keyNamedIn(message, def, sqlName);
        if (named >= 0)
            return named;
        const qsizetype at = message.indexOf(QLatin1String("UNIQUE constraint failed:"));
        if (at < 0)
            return -1;
        QStringList columns;
        for (const QString &part : message.mid(at + 25).split(QLatin1Char(','))) {
            const QString column = part.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1);
            if (!column.isEmpty())
                columns << column;
        }
        for (int k = 0; k < def.keys.size(); ++k) {
            const KeyDef &key = def.keys[k];
            if (!key.unique || key.fields.size() != columns.size())
                continue;
            bool same = true;
            for (int i = 0; i < key.fields.size(); ++i)
                same = same && def.fields[key.fields[i]].column == columns[i];
            if (same)
                return k;
        }
        return -1;
    }

    QString identityDefinition() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }

    QString columnDefinition(const FieldDef &f) const override
    {
        switch (f.type) {
        case FieldType::CString:
        case FieldType::PString:
        case FieldType::Memo:
            return QStringLiteral("TEXT NOT NULL DEFAULT '' COLLATE ") + QLatin1String(Collation::SqliteName);
        case FieldType::Blob: return QStringLiteral("BLOB NOT NULL DEFAULT x''");
        default: break;
        }
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    }

    bool tableExists(QSqlDatabase &db, const QString &sqlName, bool *found, QString *error) const override
    {
        return SqlRun::hasRow(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                      {sqlName}, found, error);
    }

    bool indexExists(QSqlDatabase &db, const QString &, const QString &index, bool *found,
                     QString *error) const override
    {
        return SqlRun::hasRow(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                      {index}, found, error);
    }

    bool columns(QSqlDatabase &db, const QString &sqlName, QVector<Schema::ColumnInfo> *out,
                 QString *error) const override
    {
        return readColumns(db,
                           QStringLiteral("SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), '' "
                                          "FROM pragma_table_info(?) ORDER BY cid"),
                           sqlName, out, error);
    }

    bool indexes(QSqlDatabase &db, const QString &sqlName, QVector<Schema::IndexInfo> *out,
                 QString *error) const override
    {
        QSqlQuery q(db);
        if (!SqlRun::run(q, QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin <> 'pk' ORDER BY name"),
                 {sqlName}, error))
            return false;
        while (q.next()) {
            Schema::IndexInfo ix;
            ix.name = q.value(0).toString();
            ix.unique = q.value(1).toInt() != 0;
            out->append(ix);
        }
        for (Schema::IndexInfo &ix : *out) {
            QSqlQuery c(db);
            if (!SqlRun::run(c, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {ix.name}, error)) {
                out->clear();
                return false;
            }
            while (c.next())
                ix.columns << c.value(0).toString();
        }
        return true;
    }
};
}

const SqlDialect &sqliteDialect()
{
    static const SqliteDialect d;
    return d;
}
