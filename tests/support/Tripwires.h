#pragma once
// Tripwires for what the program must never reach: a TCP listener on
// loopback that counts the connections made to it, and a FIFO that notices
// a reader.

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace test {

// Listens on 127.0.0.1 and a free port; every connection is counted and
// closed at once.
class ConnectionCounter {
public:
    ConnectionCounter()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Listen < 0 || bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_Listen, 16) != 0 ||
            getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~ConnectionCounter()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Listen >= 0)
            close(m_Listen);
    }
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;

    // "127.0.0.1:<port>".
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port); }
    int Connections() const { return m_Connections; }

    int port = 0;

private:
    void Serve()
    {
        while (!m_Stop) {
            pollfd waiting = {m_Listen, POLLIN, 0};
            if (poll(&waiting, 1, 10) <= 0)
                continue;
            const int client = accept(m_Listen, nullptr, nullptr);
            if (client >= 0) {
                ++m_Connections;
                close(client);
            }
        }
    }

    int m_Listen = -1;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Connections{0};
    std::thread m_Thread;
};

// A FIFO that a thread keeps opening for writing without waiting. That
// fails with ENXIO while nobody has it open for reading; a success means a
// reader had it open (and frees a reader that waits in its open: it then
// reads the end), so no test hangs on it.
class FifoTripwire {
public:
    explicit FifoTripwire(std::string fifoPath) : path(std::move(fifoPath))
    {
        made = mkfifo(path.c_str(), 0600) == 0;
        if (made)
            m_Thread = std::thread([this] { Watch(); });
    }
    ~FifoTripwire()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        unlink(path.c_str());
    }
    FifoTripwire(const FifoTripwire&) = delete;
    FifoTripwire& operator=(const FifoTripwire&) = delete;

    // Times a reader was found.
    int Readers() const { return m_Readers; }
    // Opens that failed otherwise than for want of a reader.
    int OtherFailures() const { return m_OtherFailures; }

    const std::string path;
    bool made = false;

private:
    void Watch()
    {
        while (!m_Stop) {
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ++m_Readers;
                close(writer);
            } else if (errno != ENXIO) {
                ++m_OtherFailures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Readers{0};
    std::atomic<int> m_OtherFailures{0};
    std::thread m_Thread;
};

} // namespace test
