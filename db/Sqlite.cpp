#include "Sqlite.h"

#include "CipherPages.h"
#include "DerivedKey.h"
#include "LikePattern.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// int(x): truncates towards zero, as the documents list's Size_Kb needs.
void sqlInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int64(ctx, sqlite3_value_int64(v));
        return;
    case SQLITE_FLOAT: {
        const double d = std::trunc(sqlite3_value_double(v));
        if (d >= -9.2e18 && d <= 9.2e18)
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
        else
            sqlite3_result_double(ctx, d);
        return;
    }
    default: // text that does not read as a number
        sqlite3_result_int64(ctx, 0);
        return;
    }
}

// like(pattern, subject): the program writes "*" wildcards into its SQL as
// well as into criteria, so SQL gets the same matcher. The compiled pattern
// is cached on the statement while the pattern argument stays the same.
void sqlLike(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto *pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        pattern = new LikePattern(QString::fromUtf8(p, sqlite3_value_bytes(argv[0])));
        sqlite3_set_auxdata(ctx, 0, pattern, [](void *x) { delete static_cast<LikePattern *>(x); });
        // set_auxdata may free it at once when it cannot keep it.
        pattern = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) {
            LikePattern local(QString::fromUtf8(p, sqlite3_value_bytes(argv[0])));
            const auto *s = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
            sqlite3_result_int(ctx, local.matches(s, sqlite3_value_bytes(argv[1])) ? 1 : 0);
            return;
        }
    }
    const auto *s = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(ctx, pattern->matches(s, sqlite3_value_bytes(argv[1])) ? 1 : 0);
}

// larkspen_writer(): the random name this handle writes under (see
// ChangeStamps), one per handle.
void sqlWriter(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *writer = static_cast<const QByteArray *>(sqlite3_user_data(ctx));
    sqlite3_result_text(ctx, writer->constData(), int(writer->size()), SQLITE_STATIC);
}

void registerFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    Sqlite::check(db, sqlite3_create_function_v2(db, "int", 1, flags, nullptr, sqlInt, nullptr, nullptr, nullptr));
    Sqlite::check(db, sqlite3_create_function_v2(db, "like", 2, flags, nullptr, sqlLike, nullptr, nullptr, nullptr));
    auto *writer = new QByteArray(QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0'));
    Sqlite::check(db, sqlite3_create_function_v2(db, "larkspen_writer", 0, flags | SQLITE_INNOCUOUS, writer, sqlWriter,
                                                 nullptr, nullptr, [](void *p) { delete static_cast<QByteArray *>(p); }));
}

// The writer names each file has carried for this process's handles, or
// was found with when opened: a write under one of them is this program's.
QMutex writersLock;
QHash<QString, QSet<QString>> writersByFile;

QString fileIdentity(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

DbError Sqlite::error(sqlite3 *db, int rc, bool writing, const QString &context)
{
    const int primary = rc & 0xff;
    // A read-only file, or a folder in which the journal cannot be created,
    // both mean the database cannot be written.
    if (primary == SQLITE_READONLY || (primary == SQLITE_CANTOPEN && writing))
        return DbError(DbError::ReadOnly, DbError::readOnlyDescription());
    if (primary == SQLITE_NOTADB)
        return DbError(DbError::NotADatabase,
                       QStringLiteral("Not a valid password, or the file is not a database."));
    // A page that fails its check (the cipher's or the engine's own).
    if (primary == SQLITE_CORRUPT)
        return DbError(DbError::Damaged, QStringLiteral("The database file is damaged."));
    QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // The engine's "database or disk is full" and "disk I/O error" leave out
    // the system's cause, which is what the user can act on. A full disk
    // reaches the engine as a short write, so it keeps no error number; the
    // export of a compaction passes it on only as the engine's text.
    if (primary == SQLITE_FULL || message == QLatin1String(sqlite3_errstr(SQLITE_FULL)))
        message = QString::fromLocal8Bit(std::strerror(ENOSPC));
    else if (primary == SQLITE_IOERR && db && sqlite3_system_errno(db) != 0)
        message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(sqlite3_system_errno(db)));
    if (!context.isEmpty())
        message = context + QStringLiteral(": ") + message;
    return DbError(primary, message);
}

void Sqlite::fail(sqlite3 *db, int rc, bool writing, const QString &context)
{
    throw error(db, rc, writing, context);
}

void Sqlite::prepareHandle(sqlite3 *db, const FileKey &key, int pageSize)
{
    if (!key.isEmpty())
        check(db, sqlite3_key(db, key.data(), key.size()));
    CipherPages::apply(db, !key.isEmpty(), pageSize);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    registerFunctions(db);
}

sqlite3 *Sqlite::openFile(const QString &path, const FileKey &key, bool readOnly, const char *vfs)
{
    if (!QFileInfo(path).isFile())
        throw DbError(DbError::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // URI names let a file be attached read-only (see WholeFile). A handle
    // is used by one thread at a time, so the engine's lock around every
    // call would only cost time: a million rows make tens of millions.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    return CipherPages::withEachSize(path, !key.isEmpty(), [&](int pageSize) {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, vfs);
        if (rc != SQLITE_OK) {
            const DbError e = error(db, rc, false, path);
            sqlite3_close(db);
            throw e;
        }
        try {
            const QByteArray derived = DerivedKey::rawKey(db, path, key);
            prepareHandle(db, derived.isEmpty() ? key : FileKey::raw(derived), pageSize);
            // The key and the page size are only tried on the first read.
            Statement probe(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
            probe.step();
            if (!readOnly)
                rememberWriter(path, handleWriter(db));
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        return db;
    });
}

sqlite3 *Sqlite::createFile(const QString &path, bool uri)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EROFS || error == EPERM)
            throw DbError(DbError::ReadOnly, DbError::readOnlyDescription());
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    ::close(fd);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | (uri ? SQLITE_OPEN_URI : 0), nullptr);
    if (rc != SQLITE_OK) {
        const DbError e = error(db, rc, true, path);
        sqlite3_close(db);
        ::unlink(name.constData());
        throw e;
    }
    return db;
}

void Sqlite::closeHandle(sqlite3 *db)
{
    if (db)
        sqlite3_close_v2(db);
}

QString Sqlite::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void Sqlite::exec(sqlite3 *db, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    while (tail && *tail) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, -1, &stmt, &tail);
        if (rc != SQLITE_OK)
            fail(db, rc);
        if (!stmt)
            continue; // blank or comment
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        const bool readOnly = sqlite3_stmt_readonly(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail(db, rc, !readOnly);
    }
}

Sqlite::Statement::Statement(sqlite3 *db, const QString &sql) : db_(db)
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc);
    if (!stmt_)
        throw DbError(DbError::InvalidArgument, QStringLiteral("The SQL text holds no statement."));
}

Sqlite::Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Sqlite::Statement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            // Dates are kept as the short m/d/yyyy text the program shows.
            rc = sqlite3_bind_text(stmt_, index, value.toDate().toString(QStringLiteral("M/d/yyyy")).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, text.constData(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    check(db_, rc);
}

bool Sqlite::Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(db_, rc, !sqlite3_stmt_readonly(stmt_));
}

void Sqlite::Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

QVariant Sqlite::Statement::column(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index)),
                                          sqlite3_column_bytes(stmt_, index)));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(stmt_, index);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, index)));
    }
    default:
        return QVariant();
    }
}

Sqlite::ReadTransaction::ReadTransaction(sqlite3 *db) : db_(db)
{
    exec(db_, QStringLiteral("BEGIN"));
}

Sqlite::ReadTransaction::~ReadTransaction()
{
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

QString Sqlite::handleWriter(sqlite3 *db)
{
    Statement writer(db, QStringLiteral("SELECT larkspen_writer()"));
    return writer.step() ? writer.column(0).toString() : QString();
}

void Sqlite::rememberWriter(const QString &path, const QString &writer)
{
    if (writer.isEmpty())
        return;
    QMutexLocker locked(&writersLock);
    writersByFile[fileIdentity(path)].insert(writer);
}

bool Sqlite::writtenHere(const QString &path, const QString &writer)
{
    QMutexLocker locked(&writersLock);
    return writersByFile.value(fileIdentity(path)).contains(writer);
}
