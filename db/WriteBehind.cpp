#include "WriteBehind.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 Stretch = 16 << 20;

} // namespace

WriteBehind::WriteBehind(const QString &path)
    : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
}

WriteBehind::~WriteBehind()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void WriteBehind::wrote(qint64 bytes)
{
    pending_ += bytes;
    if (pending_ < Stretch || fd_ < 0)
        return;
    pending_ = 0;
    // Only starts the writes; their errors, if any, are the final sync's to
    // report.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}
