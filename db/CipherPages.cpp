/*
 * Works out which page sizes an encrypted file may have and sets the page size of a handle. The
 * candidates come first from a leftover journal's header, then from the known sizes the file
 * length divides by, then from every known size. AttachSize holds a process-wide mutex for its
 * lifetime, switches the cipher's default page size for attaches, and restores the earlier value
 * when it is destroyed.
 */
#include "CipherPages.h"

#include "Sqlite.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

std::mutex attachLock;

bool isPageSize(qint64 size)
{
    // size & (size - 1) clears the lowest set bit, so it is zero only for a power of two: 4096
    // passes, 6000 does not.
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The page size an engine journal records at byte 24 of its header, or 0.
int journalPageSize(const QString &path)
{
    QFile journal(path + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = journal.read(28);
    if (header.size() < 28)
        return 0;
    const auto *b = reinterpret_cast<const uchar *>(header.constData()) + 24;
    // The four bytes are read big-endian: 00 00 40 00 gives 16384.
    const qint64 size = (qint64(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return isPageSize(size) ? int(size) : 0;
}

void pragma(sqlite3 *db, const QString &name, int value)
{
    const QByteArray sql = QStringLiteral("PRAGMA %1 = %2").arg(name).arg(value).toUtf8();
    Sqlite::check(db, sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr));
}

} // namespace

std::vector<int> CipherPages::candidates(const QString &path)
{
    std::vector<int> sizes;
    // Keeps the first place of each size and drops repeats.
    const auto add = [&sizes](int size) {
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    };
    if (const int journaled = journalPageSize(path))
        add(journaled);
    // A file is a whole number of its pages; one that is not is damaged,
    // and is still given every size.
    const qint64 length = QFileInfo(path).size();
    // A file of 81920 bytes divides by both sizes, so 16384 and 4096 are both added here. One of
    // 12288 bytes adds only 4096, and 16384 follows after it.
    for (const int size : {NewFileSize, EarlierFileSize})
        if (length % size == 0)
            add(size);
    add(NewFileSize);
    add(EarlierFileSize);
    return sizes;
}

bool CipherPages::mayBeEncrypted(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    const QByteArray salt = file.read(16);
    // One repeated byte, such as a file of zeros, is not taken for a salt. A plain database starts
    // with its header text in the clear.
    return length >= EarlierFileSize && length % EarlierFileSize == 0 && salt.size() == 16
           && salt.count(salt.at(0)) != salt.size() && !salt.startsWith("SQLite format 3");
}

void CipherPages::apply(sqlite3 *db, bool encrypted, int size, const QString &schema)
{
    pragma(db, schema + (encrypted ? QStringLiteral(".cipher_page_size") : QStringLiteral(".page_size")), size);
}

CipherPages::AttachSize::AttachSize(sqlite3 *db, int size) : db_(db), lock_(attachLock)
{
    // The current default is read before it is changed, so the destructor can restore it. If the
    // read gives no row, EarlierFileSize is put back.
    Sqlite::Statement current(db, QStringLiteral("PRAGMA cipher_default_page_size"));
    if (current.step())
        previous_ = current.column(0).toInt();
    pragma(db, QStringLiteral("cipher_default_page_size"), size);
}

CipherPages::AttachSize::~AttachSize()
{
    // Errors are ignored here because a destructor must not throw.
    const QByteArray sql = QStringLiteral("PRAGMA cipher_default_page_size = %1").arg(previous_).toUtf8();
    sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
}
