/*
 * Runs an HTTP server on a background thread. The constructor binds a loopback socket to a
 * kernel-chosen port and starts Serve, which accepts one client at a time, reads up to the blank
 * line that ends the headers, records the request target and sends whatever the handler returns.
 * The mutex guards m_Stop, m_Released and m_LastTarget, which the test's thread and the serving
 * thread share. The destructor sets m_Stop and wakes any Hold before joining, so a handler blocked
 * in Hold returns and the join can finish.
 */
#pragma once
// A small HTTP server for tests of the online requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace test {

// A one-connection-at-a-time HTTP server on 127.0.0.1 and a free port. The
// handler gets the request target and returns the whole response; a slow
// handler waits with Hold, which ends when the server stops.
class LoopbackServer {
public:
    using Handler = std::function<std::string(const std::string& target)>;

    explicit LoopbackServer(Handler handler) : m_Handler(std::move(handler))
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads back the one it chose.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        // On any failure the constructor returns with port left at 0 and no serving thread
        // started.
        if (m_Listen < 0 || bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_Listen, 8) != 0 ||
            getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }

    ~LoopbackServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Setting m_Stop under the lock before notifying wakes a handler parked in Hold, which
            // must return before the serving thread can be joined.
            m_Stop = true;
        }
        m_Changed.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Listen >= 0)
            close(m_Listen);
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    std::string LastTarget()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_LastTarget;
    }

    // Waits until the server stops or Release is called.
    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Stop || m_Released; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
        m_Changed.notify_all();
    }

    // Any status other than 200 gets the reason phrase Not Found.
    static std::string Response(int status, const std::string& body)
    {
        return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
               "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    int port = 0;

private:
    bool Stopping()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Stop;
    }

    void Serve()
    {
        while (!Stopping()) {
            pollfd waiting = {m_Listen, POLLIN, 0};
            // The 20 ms poll timeout lets the loop recheck Stopping instead of blocking in accept.
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(m_Listen, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[1024];
            // Reads until the header terminator, a closed connection or a stop; a request body
            // after the headers is not awaited.
            while (request.find("\r\n\r\n") == std::string::npos && !Stopping()) {
                pollfd readable = {client, POLLIN, 0};
                if (poll(&readable, 1, 20) <= 0)
                    continue;
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // The target is the text between the first two spaces, e.g. "GET /a?b HTTP/1.1" gives
            // "/a?b"; a request without two spaces gives an empty target.
            const size_t space = request.find(' ');
            const size_t end = request.find(' ', space + 1);
            const std::string target =
                space == std::string::npos || end == std::string::npos ? "" : request.substr(space + 1, end - space - 1);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_LastTarget = target;
            }
            // The handler runs outside the lock, so it may call Hold or LastTarget without
            // deadlocking.
            const std::string response = m_Handler(target);
            for (size_t sent = 0; sent < response.size();) {
                // MSG_NOSIGNAL turns a write to a closed client into an error return instead of a
                // SIGPIPE.
                const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            close(client);
        }
    }

    Handler m_Handler;
    int m_Listen = -1;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Stop = false;
    bool m_Released = false;
    std::string m_LastTarget;
};

} // namespace test
