#pragma once

#include <QByteArray>

#include <zlib.h>

// The bytes a gzip-packed buffer unpacks to, a piece at a time, so that a
// large attachment (or one packed to a thousandth of its size on purpose)
// never sits in memory whole.
class GzipStream
{
public:
    // `packed` must outlive the stream.
    explicit GzipStream(const QByteArray &packed);
    ~GzipStream();
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;

    // Unpacks up to `max` bytes into `into`; returns how many, 0 at the end.
    // Throws std::runtime_error when the bytes are damaged or end early.
    qint64 read(char *into, qint64 max);

    // The unpacked size of `packed`, or -1 once it passes `limit`, found by
    // unpacking into a small buffer. Throws as read() does.
    static qint64 unpackedSize(const QByteArray &packed, qint64 limit);

private:
    z_stream zs_{};
    bool ended_ = false;
};
