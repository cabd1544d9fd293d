#pragma once
// Runs a test's steps in a forked child in which some system calls fail, as
// a sandbox that refuses them makes them fail (a seccomp filter).
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace test {

struct RefusedCall {
    long number;
    int error;
};

// The calls that rename an entry, and those that make a hard link, on this
// machine (some machines have only the "at" forms).
inline std::vector<long> RenameCalls()
{
    std::vector<long> calls = {SYS_renameat2};
#ifdef SYS_renameat
    calls.push_back(SYS_renameat);
#endif
#ifdef SYS_rename
    calls.push_back(SYS_rename);
#endif
    return calls;
}

inline std::vector<long> LinkCalls()
{
    std::vector<long> calls = {SYS_linkat};
#ifdef SYS_link
    calls.push_back(SYS_link);
#endif
    return calls;
}

// The exit status of a child whose filter could not be set.
constexpr int kFilterRefused = 125;

// The machine's architecture as a filter names it; 0 where the tests do not
// know it (they are then skipped).
inline unsigned FilterArchitecture()
{
#if defined(__x86_64__)
    return AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    return AUDIT_ARCH_AARCH64;
#else
    return 0;
#endif
}

// Runs steps in a forked child in which each call fails with its error; the
// child ends with the steps' result as its exit status. -1 when the child
// did not end by itself.
inline int RunWithCallsRefused(const std::vector<RefusedCall>& calls, const std::function<int()>& steps)
{
    const unsigned arch = FilterArchitecture();
    if (arch == 0)
        return kFilterRefused;
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const RefusedCall& call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (call.error & SECCOMP_RET_DATA)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(kFilterRefused);
        _exit(steps());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace test
