#include "WholeFile.h"

#include "Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString TargetAlias = QStringLiteral("larkspen_other");

// Attaches another file under TargetAlias for the lifetime of the object.
class Attached
{
public:
    Attached(sqlite3 *db, const QString &path, const QString &key) : db_(db)
    {
        Sqlite::Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(TargetAlias));
        attach.bind(1, path);
        attach.bind(2, key);
        attach.step();
    }
    ~Attached()
    {
        const QByteArray sql = QStringLiteral("DETACH DATABASE %1").arg(TargetAlias).toUtf8();
        sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;

private:
    sqlite3 *db_;
};

void requireOpen(sqlite3 *db)
{
    if (!db)
        throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

} // namespace

void WholeFile::compactDatabase(const QString &source, const QString &sourceKey, const QString &target,
                                const QString &targetKey, bool encrypt)
{
    if (encrypt && targetKey.isEmpty())
        throw DbError(DbError::InvalidArgument, QStringLiteral("An encrypted copy needs a password."));
    if (QFileInfo::exists(target))
        throw DbError(DbError::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(target));
    // Checks the source and its key before anything is created.
    Sqlite::closeHandle(Sqlite::openFile(source, sourceKey, true));

    // The copy is the main database of its own handle and the source is
    // attached to it: attached files share the main file's access, and only
    // the copy needs to be written.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3 *db = nullptr;
    try {
        const int rc = sqlite3_open_v2(partial.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            Sqlite::fail(db, rc, true, partial);
        Sqlite::prepareHandle(db, targetKey);
        // The copy keeps the pointer map that lets row reads skip the pages
        // of large pictures (see Schema).
        Sqlite::exec(db, QStringLiteral("PRAGMA main.auto_vacuum = INCREMENTAL"));
        {
            Attached from(db, source, sourceKey);
            Sqlite::Statement version(db, QStringLiteral("PRAGMA %1.user_version").arg(TargetAlias));
            const int userVersion = version.step() ? version.column(0).toInt() : 0;
            Sqlite::exec(db, QStringLiteral("SELECT sqlcipher_export('main', '%1')").arg(TargetAlias));
            Sqlite::exec(db, QStringLiteral("PRAGMA main.user_version = %1").arg(userVersion));
        }
        Sqlite::closeHandle(db);
        db = nullptr;
        if (QFileInfo::exists(target) || !QFile::rename(partial, target))
            throw DbError(DbError::AlreadyExists, QStringLiteral("Cannot put the copy in place as '%1'.").arg(target));
    } catch (...) {
        Sqlite::closeHandle(db);
        QFile::remove(partial);
        throw;
    }
}

DatabaseFile::DatabaseFile() = default;

DatabaseFile::~DatabaseFile()
{
    close();
}

void DatabaseFile::open(const QString &path, const QString &key)
{
    close();
    db_ = Sqlite::openFile(path, key, false);
}

void DatabaseFile::close()
{
    Sqlite::closeHandle(db_);
    db_ = nullptr;
}

QStringList DatabaseFile::tables() const
{
    requireOpen(db_);
    Sqlite::Statement list(db_, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    QStringList names;
    while (list.step()) {
        const QString name = list.column(0).toString();
        if (!name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

QStringList DatabaseFile::columns(const QString &table) const
{
    requireOpen(db_);
    Sqlite::Statement info(db_, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    info.bind(1, table);
    QStringList names;
    while (info.step())
        names << info.column(0).toString();
    if (names.isEmpty())
        throw DbError(DbError::UnknownField, QStringLiteral("There is no table '%1'.").arg(table));
    return names;
}

void DatabaseFile::renameColumn(const QString &table, const QString &from, const QString &to)
{
    requireOpen(db_);
    Sqlite::exec(db_, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                          .arg(Sqlite::quoteIdentifier(table), Sqlite::quoteIdentifier(from), Sqlite::quoteIdentifier(to)));
}

void DatabaseFile::execute(const QString &sql)
{
    requireOpen(db_);
    static const QRegularExpression deleteStar(QStringLiteral("^(\\s*delete)\\s*\\*\\s*(from\\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    text.replace(deleteStar, QStringLiteral("\\1 \\2"));
    Sqlite::exec(db_, text);
}

void DatabaseFile::copyRowsInto(const QString &table, const QString &targetPath, const QString &targetKey,
                                bool keepKeys)
{
    requireOpen(db_);
    if (!QFileInfo(targetPath).isFile())
        throw DbError(DbError::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(targetPath));
    QStringList quoted;
    Sqlite::Statement info(db_, QStringLiteral("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid"));
    info.bind(1, table);
    while (info.step())
        if (keepKeys || info.column(1).toInt() == 0)
            quoted << Sqlite::quoteIdentifier(info.column(0).toString());
    if (quoted.isEmpty())
        throw DbError(DbError::UnknownField, QStringLiteral("There is no table '%1'.").arg(table));
    const QString list = quoted.join(QStringLiteral(", "));
    Attached target(db_, targetPath, targetKey);
    Sqlite::exec(db_, QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM main.%2")
                          .arg(TargetAlias, Sqlite::quoteIdentifier(table), list));
}
