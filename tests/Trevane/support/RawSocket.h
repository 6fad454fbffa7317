#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

/// A blocking TCP client to 127.0.0.1 whose every wait is bounded, for speaking raw HTTP and
/// WebSocket frames at a server under test.
class RawSocket {
public:
    /// A port nothing listens on at the moment of asking.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    explicit RawSocket(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawSocket() { close(); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const auto n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return m_fd >= 0;
    }

    /// Up to `size` bytes arriving within the time; fewer when the peer closes or time is up.
    std::string receive(std::size_t size, int timeoutMs = 5000) {
        std::string data;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_fd >= 0 && data.size() < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            char chunk[4096];
            const auto n = ::recv(m_fd, chunk, std::min(sizeof chunk, size - data.size()), 0);
            if (n <= 0) {
                m_peerClosed = true;
                break;
            }
            data.append(chunk, std::size_t(n));
        }
        return data;
    }

    /// Everything until the peer closes (bounded by the time).
    std::string receiveAll(int timeoutMs = 5000) {
        return receive(std::string::npos / 2, timeoutMs);
    }

    /// Up to and including the blank line that ends an HTTP head.
    std::string receiveHead(int timeoutMs = 5000) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const std::string next = receive(1, timeoutMs);
            if (next.empty())
                break;
            head += next;
        }
        return head;
    }

    /// True once a receive saw the peer close.
    bool peerClosed() const { return m_peerClosed; }

    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_peerClosed = false;
};

/// An HTTP answer taken apart.
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    bool has(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
    std::string header(const std::string& lowerName) const {
        const auto found = headers.find(lowerName);
        return found == headers.end() ? std::string() : found->second;
    }

    static HttpReply parse(const std::string& raw) {
        HttpReply reply;
        const auto headEnd = raw.find("\r\n\r\n");
        if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos)
            return reply;
        reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
        std::size_t line = raw.find("\r\n") + 2;
        while (line < headEnd) {
            const auto end = raw.find("\r\n", line);
            const std::string text = raw.substr(line, end - line);
            const auto colon = text.find(':');
            if (colon != std::string::npos) {
                std::string name = text.substr(0, colon);
                for (auto& c : name)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                std::string value = text.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                reply.headers[name] = value;
            }
            line = end + 2;
        }
        reply.body = raw.substr(headEnd + 4);
        return reply;
    }
};

/// Sends raw bytes on a new connection and takes apart what comes back before the close.
inline HttpReply httpExchange(int port, const std::string& raw, int timeoutMs = 5000) {
    RawSocket socket(port);
    if (!socket.connected() || !socket.send(raw))
        return HttpReply();
    return HttpReply::parse(socket.receiveAll(timeoutMs));
}
