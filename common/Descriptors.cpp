/*
 * Each stage here reports failure by returning false, which sends closeDescriptorsFrom on to its
 * next and slower one. A stage that stops halfway does no harm, because closing an already closed
 * number merely fails.
 */
#include "common/Descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {

namespace {

// An empty range counts as done without a system call; false means the call failed or its number
// is unknown to the headers.
bool closeRange(unsigned first, unsigned last) noexcept
{
#ifdef SYS_close_range
    return first > last || syscall(SYS_close_range, first, last, 0u) == 0;
#else
    (void)first;
    (void)last;
    return false;
#endif
}

} // namespace

void closeDescriptorsFrom(int first, int keep, long limit) noexcept
{
    const auto from = static_cast<unsigned>(first);
    // With first 3 and keep 7 the two calls cover 3 to 6 and 8 upwards; with keep 3 the lower
    // range is 3 to 2, which is empty.
    if (keep < first) {
        if (closeRange(from, ~0u))
            return;
    } else if (closeRange(from, static_cast<unsigned>(keep) - 1) && closeRange(static_cast<unsigned>(keep) + 1, ~0u)) {
        return;
    }
    if (closeListedDescriptorsFrom(first, keep))
        return;
    for (long fd = first; fd < limit; ++fd)
        if (fd != keep)
            close(static_cast<int>(fd));
}

bool closeListedDescriptorsFrom(int first, int keep) noexcept
{
    // Raw getdents64: opendir would allocate.
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            int fd = 0;
            const char* name = entry->d_name;
            // Skips the "." and ".." entries.
            if (*name < '0' || *name > '9')
                continue;
            for (; *name >= '0' && *name <= '9'; ++name)
                fd = fd * 10 + (*name - '0');
            // The walk's own descriptor must stay open for the next read of the listing.
            if (fd >= first && fd != dir && fd != keep)
                close(fd);
        }
    }
    close(dir);
    return true;
}

} // namespace corvane
