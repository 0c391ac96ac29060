/*
 * Wraps the default VFS in a layer whose file objects forward every call to the real file below,
 * except that reads of a main database file are served from a buffer while they move forward.
 * openFile places the real file just after the File header, in the single allocation the engine
 * sizes from szOsFile. readFile grows the buffered stretch from 64 KiB by doubling to 1 MiB as
 * reads keep advancing; writes, truncation and lock changes reset it through drop. vfsName
 * registers the layer once and returns its name.
 */
#include "ReadAhead.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Stretches run 64, 128, 256 and 512 KiB, then stay at 1 MiB; the buffer is allocated at the
// largest size so any stretch fits.
constexpr sqlite3_int64 FirstStretch = 64 * 1024;
constexpr sqlite3_int64 LongestStretch = 1024 * 1024;

// Set once in vfsName; every callback of the layer forwards to it.
sqlite3_vfs *below = nullptr;
// Static storage, because sqlite3_vfs_register keeps the pointer for as long as the VFS is used.
sqlite3_vfs layer{};

// The engine's file object; the file of the layer below follows it in the
// same allocation.
struct File
{
    // base comes first so the engine's sqlite3_file pointer can be cast to File; the engine reads
    // its pMethods.
    sqlite3_file base;
    // Points just past this struct, into the extra szOsFile bytes the engine allocated.
    sqlite3_file *real;
    char *buffer;         // LongestStretch bytes; null for files not read ahead
    sqlite3_int64 start;  // the file offset of buffer[0]
    sqlite3_int64 length; // bytes of the buffer that hold the file's
    sqlite3_int64 next;   // where the read after the last one would start
    // 0 means the next forward miss starts again at FirstStretch.
    sqlite3_int64 stretch;
};

File *self(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file);
}

sqlite3_file *real(sqlite3_file *file)
{
    return self(file)->real;
}

// next is kept, so a read right after a write or lock change can still count as onward and start a
// new stretch at FirstStretch.
void drop(sqlite3_file *file)
{
    self(file)->length = 0;
    self(file)->stretch = 0;
}

int readFile(sqlite3_file *file, void *into, int amount, sqlite3_int64 offset)
{
    File *f = self(file);
    const sqlite3_int64 end = offset + amount;
    // A hit needs the whole request inside the buffer: with start 8192 and length 65536, a
    // 4096-byte read at 12288 copies from buffer + 4096.
    if (f->length > 0 && offset >= f->start && end <= f->start + f->length) {
        std::memcpy(into, f->buffer + (offset - f->start), size_t(amount));
        f->next = end;
        return SQLITE_OK;
    }
    // Forward of the last read, give or take a skipped page: reading on.
    const bool onward = f->buffer && offset >= f->next && offset < f->next + LongestStretch;
    // next moves before any early return, so even a read passed straight through sets the point
    // later reads are measured from.
    f->next = end;
    sqlite3_file *r = f->real;
    if (!onward) {
        drop(file);
        return r->pMethods->xRead(r, into, amount, offset);
    }
    // Each onward miss doubles the stretch until it is capped at LongestStretch.
    f->stretch = f->stretch ? std::min(2 * f->stretch, LongestStretch) : FirstStretch;
    sqlite3_int64 size = 0;
    if (const int rc = r->pMethods->xFileSize(r, &size); rc != SQLITE_OK)
        return rc;
    // Near the end the stretch shrinks to what the file holds: size 100000 at offset 90000 gives
    // want 10000.
    const sqlite3_int64 want = std::min(f->stretch, size - offset);
    // Cleared first, so a failing read below leaves no stale bytes to be served.
    f->length = 0;
    // A read past the end is the layer below's to answer (a short read).
    if (want < amount)
        return r->pMethods->xRead(r, into, amount, offset);
    // want is at most LongestStretch, so it fits an int.
    if (const int rc = r->pMethods->xRead(r, f->buffer, int(want), offset); rc != SQLITE_OK)
        return rc;
    f->start = offset;
    f->length = want;
    // The caller gets the first amount bytes; the rest stays for the reads that follow.
    std::memcpy(into, f->buffer, size_t(amount));
    return SQLITE_OK;
}

int closeFile(sqlite3_file *file)
{
    const int rc = real(file)->pMethods->xClose(real(file));
    // sqlite3_free ignores the null buffer of a file that was not read ahead.
    sqlite3_free(self(file)->buffer);
    self(file)->buffer = nullptr;
    return rc;
}

// The two trailing nulls fill the xFetch and xUnfetch slots, which the engine does not use at
// version 2.
const sqlite3_io_methods methods = {
    2, // no memory mapping: every read comes through readFile
    closeFile,
    readFile,
    [](sqlite3_file *file, const void *from, int amount, sqlite3_int64 offset) {
        // Forwarding alone would leave the buffer holding old bytes for the range just written.
        drop(file);
        return real(file)->pMethods->xWrite(real(file), from, amount, offset);
    },
    [](sqlite3_file *file, sqlite3_int64 size) {
        drop(file);
        return real(file)->pMethods->xTruncate(real(file), size);
    },
    [](sqlite3_file *file, int flags) { return real(file)->pMethods->xSync(real(file), flags); },
    [](sqlite3_file *file, sqlite3_int64 *size) { return real(file)->pMethods->xFileSize(real(file), size); },
    [](sqlite3_file *file, int level) {
        drop(file);
        return real(file)->pMethods->xLock(real(file), level);
    },
    [](sqlite3_file *file, int level) {
        drop(file);
        return real(file)->pMethods->xUnlock(real(file), level);
    },
    [](sqlite3_file *file, int *held) { return real(file)->pMethods->xCheckReservedLock(real(file), held); },
    [](sqlite3_file *file, int op, void *arg) { return real(file)->pMethods->xFileControl(real(file), op, arg); },
    [](sqlite3_file *file) { return real(file)->pMethods->xSectorSize(real(file)); },
    [](sqlite3_file *file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); },
    [](sqlite3_file *file, int region, int size, int extend, void volatile **at) {
        return real(file)->pMethods->xShmMap(real(file), region, size, extend, at);
    },
    [](sqlite3_file *file, int offset, int n, int flags) {
        return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
    },
    [](sqlite3_file *file) { real(file)->pMethods->xShmBarrier(real(file)); },
    [](sqlite3_file *file, int deleteFlag) { return real(file)->pMethods->xShmUnmap(real(file), deleteFlag); },
    nullptr,
    nullptr,
};

int openFile(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *f = self(file);
    // szOsFile is sizeof(File) plus the size the layer below needs, so the real file fits right
    // after this header.
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->buffer = nullptr;
    // Cleared before xOpen, so a failed open leaves no stray buffer pointer.
    f->start = f->length = f->next = f->stretch = 0;
    const int rc = below->xOpen(below, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A null pMethods tells the engine that the file never opened, so it will not call xClose
        // on it.
        file->pMethods = nullptr;
        return rc;
    }
    // Only the database itself is read in long runs; without memory for the
    // buffer it is read as it would be anyway.
    if (flags & SQLITE_OPEN_MAIN_DB)
        f->buffer = static_cast<char *>(sqlite3_malloc64(LongestStretch));
    file->pMethods = &methods;
    return SQLITE_OK;
}

} // namespace

const char *ReadAhead::vfsName()
{
    // call_once makes concurrent first calls register the layer only once.
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The VFS that is the default at the first call becomes the one below for every later
        // file.
        below = sqlite3_vfs_find(nullptr);
        // Version 2 is enough for xCurrentTimeInt64, and it leaves the version 3 system-call hooks
        // unset.
        layer.iVersion = 2;
        layer.szOsFile = int(sizeof(File)) + below->szOsFile;
        layer.mxPathname = below->mxPathname;
        layer.zName = "larkspen-readahead";
        layer.xOpen = openFile;
        layer.xDelete = [](sqlite3_vfs *, const char *name, int syncDir) {
            return below->xDelete(below, name, syncDir);
        };
        layer.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *result) {
            return below->xAccess(below, name, flags, result);
        };
        layer.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
            return below->xFullPathname(below, name, size, out);
        };
        layer.xDlOpen = [](sqlite3_vfs *, const char *name) { return below->xDlOpen(below, name); };
        layer.xDlError = [](sqlite3_vfs *, int size, char *out) { below->xDlError(below, size, out); };
        layer.xDlSym = [](sqlite3_vfs *, void *handle, const char *symbol) {
            return below->xDlSym(below, handle, symbol);
        };
        layer.xDlClose = [](sqlite3_vfs *, void *handle) { below->xDlClose(below, handle); };
        layer.xRandomness = [](sqlite3_vfs *, int size, char *out) { return below->xRandomness(below, size, out); };
        layer.xSleep = [](sqlite3_vfs *, int microseconds) { return below->xSleep(below, microseconds); };
        layer.xCurrentTime = [](sqlite3_vfs *, double *now) { return below->xCurrentTime(below, now); };
        layer.xGetLastError = [](sqlite3_vfs *, int size, char *out) { return below->xGetLastError(below, size, out); };
        layer.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *now) {
            return below->xCurrentTimeInt64(below, now);
        };
        // 0 keeps the default unchanged, so only opens that name this VFS use the layer.
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}
