/*
 * Wraps zlib's inflate around a borrowed gzip buffer. read fills the caller's buffer until max is
 * reached or the stream ends, and unpackedSize counts the bytes through a fixed 256 KiB buffer,
 * stopping past the limit.
 */
#include "GzipStream.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

GzipStream::GzipStream(const QByteArray &packed)
{
    // 16 + window bits: a gzip header and trailer, checked.
    if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("cannot unpack an attachment");
    zs_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    zs_.avail_in = uInt(packed.size());
}

GzipStream::~GzipStream()
{
    inflateEnd(&zs_);
}

qint64 GzipStream::read(char *into, qint64 max)
{
    qint64 done = 0;
    while (!ended_ && done < max) {
        // avail_out is a uInt, so a larger request is served in slices of at most uInt's maximum.
        const qint64 room = std::min<qint64>(max - done, std::numeric_limits<uInt>::max());
        zs_.next_out = reinterpret_cast<Bytef *>(into + done);
        zs_.avail_out = uInt(room);
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        done += room - zs_.avail_out;
        if (rc == Z_STREAM_END)
            ended_ = true;
        else if (rc != Z_OK)
            // Z_BUF_ERROR with room left: the input ended before the stream did.
            throw std::runtime_error("an attachment is damaged");
    }
    return done;
}

qint64 GzipStream::unpackedSize(const QByteArray &packed, qint64 limit)
{
    GzipStream stream(packed);
    constexpr qint64 Chunk = 256 * 1024;
    const auto buffer = std::make_unique<char[]>(Chunk);
    qint64 total = 0;
    for (;;) {
        const qint64 n = stream.read(buffer.get(), Chunk);
        // read returns 0 only once the stream has ended, so this is the full size.
        if (n == 0)
            return total;
        total += n;
        if (total > limit)
            return -1;
    }
}
