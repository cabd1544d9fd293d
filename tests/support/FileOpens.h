#pragma once
// Counts the opens of one file, through the kernel's file notices: how
// often the program read a file, whatever path it took to it.
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace test {

class FileOpens {
public:
    explicit FileOpens(const std::string& path)
        : m_Notices(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        // Closes too: the kernel merges notices that come twice in a row
        // unread, and an open between two closes is not merged.
        , m_Watch(m_Notices >= 0 ? inotify_add_watch(m_Notices, path.c_str(), IN_OPEN | IN_CLOSE) : -1)
    {
    }
    ~FileOpens()
    {
        if (m_Notices >= 0)
            close(m_Notices);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // False when the file cannot be watched (it does not exist).
    bool Watching() const { return m_Watch >= 0; }

    // The opens since the watch began.
    int Count()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(m_Notices, buffer, sizeof buffer);
            if (length <= 0)
                return m_Opens;
            for (ssize_t at = 0; at < length;) {
                const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
                if (notice->mask & IN_OPEN)
                    ++m_Opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
            }
        }
    }

private:
    int m_Notices = -1;
    int m_Watch = -1;
    int m_Opens = 0;
};

} // namespace test
