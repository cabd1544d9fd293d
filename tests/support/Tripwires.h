#pragma once
// Tripwires for what the program must never reach: a TCP listener on
// loopback that counts the connections made to it, and a FIFO that tells
// whether anything opened it. Neither runs a thread: what they count is
// queued by the kernel before the call that made it returns.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/FileOpens.h"

namespace test {

// Listens on 127.0.0.1 and a free port. A connection made to it waits in
// the listener's queue, closed or not, until Connections() takes it.
class ConnectionCounter {
public:
    ConnectionCounter()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Listen < 0 || bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_Listen, SOMAXCONN) != 0 ||
            getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~ConnectionCounter()
    {
        if (m_Listen >= 0)
            close(m_Listen);
    }
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;

    // "127.0.0.1:<port>".
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port); }

    // The connections made since the listener began.
    int Connections()
    {
        for (int client; m_Listen >= 0 && (client = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ++m_Connections;
            close(client);
        }
        return m_Connections;
    }

    int port = 0;

private:
    int m_Listen = -1;
    int m_Connections = 0;
};

// A FIFO whose opens are counted (FileOpens). Nothing here opens it: a
// program that opens it without waiting reads its end at once.
class FifoTripwire {
public:
    explicit FifoTripwire(std::string fifoPath)
        : path(std::move(fifoPath)), made(mkfifo(path.c_str(), 0600) == 0), m_Opens(path)
    {
        made = made && m_Opens.Watching();
    }
    ~FifoTripwire() { unlink(path.c_str()); }
    FifoTripwire(const FifoTripwire&) = delete;
    FifoTripwire& operator=(const FifoTripwire&) = delete;

    // The opens since it was made, for reading or writing.
    int Opens() { return m_Opens.Count(); }

    const std::string path;
    bool made = false;

private:
    FileOpens m_Opens;
};

} // namespace test
