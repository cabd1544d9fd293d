#pragma once
// Runs an action with files limited to a few bytes, the signal of a larger
// write ignored: a write then fails as on a full disk.

#include <csignal>
#include <sys/resource.h>

namespace test {

template <class Action>
auto WithTinyFiles(Action action) -> decltype(action())
{
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit tiny = old;
    tiny.rlim_cur = 16;
    const sighandler_t oldSignal = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    struct Restore {
        const struct rlimit& limit;
        sighandler_t handler;
        ~Restore()
        {
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, handler);
        }
    } restore{old, oldSignal};
    return action();
}

} // namespace test
