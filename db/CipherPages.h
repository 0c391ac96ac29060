#pragma once

#include "DbError.h"

#include <QString>

#include <mutex>
#include <vector>

struct sqlite3;

// The size of a file's pages. The cipher encrypts and checks every page on
// its own, and that fixed cost per page is most of the time spent reading a
// large file, so files made here have pages of 16 KiB, four times the size
// files of earlier versions keep. The size is not written anywhere in the
// clear: a file is opened by trying the sizes it can have.
namespace CipherPages {

constexpr int NewFileSize = 16384;
constexpr int EarlierFileSize = 4096;

// The sizes the file at `path` may have, likeliest first. A journal left
// by a write that did not finish names its size in its plain header, and
// the journal is played back before anything else is read.
std::vector<int> candidates(const QString &path);

// Whether the file at `path` can be an encrypted database at all: whole
// pages, a salt that is not one repeated byte, no plain database header.
// Only its first bytes and its length are read.
bool mayBeEncrypted(const QString &path);

// Runs `attempt` with each size the file at `path` may have until one reads
// it, and returns what that returns. Any failure but a first page that does
// not read, and the last size's, is thrown. A plain file reads with whatever
// size is asked for: it is tried once.
template<typename Attempt>
auto withEachSize(const QString &path, bool encrypted, Attempt attempt)
{
    const std::vector<int> sizes = encrypted ? candidates(path) : std::vector<int>{NewFileSize};
    for (size_t i = 0;; ++i) {
        try {
            return attempt(sizes[i]);
        } catch (const DbError &e) {
            if (e.number() != DbError::NotADatabase || i + 1 == sizes.size())
                throw;
        }
    }
}

// Sets the page size of a handle's `schema`, keyed but not yet read. On a
// plain file this only sizes a file not yet written: an existing one keeps
// the size its header gives.
void apply(sqlite3 *db, bool encrypted, int size, const QString &schema = QStringLiteral("main"));

// While it lives, files attached to `db` with a key are read with pages of
// `size`. The cipher keeps that setting for the whole process, so one handle
// at a time attaches, and the setting is put back afterwards.
class AttachSize
{
public:
    AttachSize(sqlite3 *db, int size);
    ~AttachSize();
    AttachSize(const AttachSize &) = delete;
    AttachSize &operator=(const AttachSize &) = delete;

private:
    sqlite3 *db_;
    std::lock_guard<std::mutex> lock_;
    int previous_ = EarlierFileSize;
};

} // namespace CipherPages
