#pragma once

#include <csignal>
#include <sys/resource.h>

// Limits the size of the files this process writes, while the object lives:
// writes past the limit fail ("File too large") as they would on a full disk,
// and no right to mount a file system is needed.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes)
    {
        // The limit would otherwise end the process instead of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &original_);
        rlimit limited = original_;
        limited.rlim_cur = rlim_t(bytes);
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return active_; }
    void lift()
    {
        if (active_)
            setrlimit(RLIMIT_FSIZE, &original_);
        active_ = false;
    }

private:
    rlimit original_{};
    bool active_ = false;
};
