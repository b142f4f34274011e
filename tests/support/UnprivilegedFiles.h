#pragma once
#include <sys/fsuid.h>
#include <unistd.h>

namespace wavelorn::test
{
/**
    File permissions as an ordinary user has them, for the calling thread, while this lives.
    The tests may run as root, who reads unreadable folders and writes into read-only ones;
    switching the thread's file-system identity to "nobody" makes such fixtures mean what
    they say. Fixtures must then be readable (and, where needed, writable) by others.
*/
struct ScopedUnprivilegedFiles
{
    ScopedUnprivilegedFiles() : previous (::geteuid() == 0 ? ::setfsuid (65534) : -1) {}

    ~ScopedUnprivilegedFiles()
    {
        if (previous >= 0)
            ::setfsuid ((uid_t) previous);
    }

    ScopedUnprivilegedFiles (const ScopedUnprivilegedFiles&) = delete;
    ScopedUnprivilegedFiles& operator= (const ScopedUnprivilegedFiles&) = delete;

    const int previous;
};
} // namespace wavelorn::test
