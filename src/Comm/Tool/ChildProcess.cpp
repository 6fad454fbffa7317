#include "ChildProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void ChildProcess::markInheritedCloseOnExec() noexcept {
    constexpr unsigned int First = 3;
    // One call where the kernel has it (Linux 5.11 and later).
    if (::syscall(SYS_close_range, First, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Else each descriptor up to the limit; the ones not open fail and cost nothing.
    struct rlimit limit {};
    rlim_t highest = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = limit.rlim_cur;
    for (rlim_t fd = First; fd < highest; ++fd) {
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

void ChildProcess::setupChildProcess() {
    markInheritedCloseOnExec();
}
