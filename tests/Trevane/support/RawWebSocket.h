#pragma once

#include "RawSocket.h"

#include <cstdint>
#include <optional>
#include <string>

/// One frame as read off the wire.
struct RawFrame {
    int opcode = -1;
    std::string payload;
};

/// A WebSocket client built frame by frame on `RawSocket`, so tests see exactly what the
/// server sends and can send what a library would never send.
class RawWebSocket {
public:
    static constexpr const char* sampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

    explicit RawWebSocket(int port) : m_socket(port), m_port(port) {}

    RawSocket& socket() { return m_socket; }

    /// Sends the opening handshake with these extra header lines and returns the answer's head.
    HttpReply handshake(const std::string& lines = "Connection: Upgrade\r\nUpgrade: websocket\r\n"
                                                   "Sec-WebSocket-Version: 13\r\n",
                        const std::string& key = sampleKey) {
        std::string request =
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) + "\r\n" + lines;
        if (!key.empty())
            request += "Sec-WebSocket-Key: " + key + "\r\n";
        m_socket.send(request + "\r\n");
        return HttpReply::parse(m_socket.receiveHead());
    }

    /// A masked frame, as a client must send it.
    bool sendFrame(int opcode, const std::string& payload) {
        std::string frame;
        frame.push_back(char(0x80 | opcode));
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        if (payload.size() < 126) {
            frame.push_back(char(0x80 | payload.size()));
        } else if (payload.size() < 65536) {
            frame.push_back(char(0x80 | 126));
            frame.push_back(char((payload.size() >> 8) & 0xff));
            frame.push_back(char(payload.size() & 0xff));
        } else {
            frame.push_back(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.push_back(char((std::uint64_t(payload.size()) >> shift) & 0xff));
        }
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (std::size_t i = 0; i < payload.size(); ++i)
            frame.push_back(char(payload[i] ^ mask[i % 4]));
        return m_socket.send(frame);
    }

    /// The next frame, or nothing when none comes in time or the connection closed.
    std::optional<RawFrame> readFrame(int timeoutMs = 3000) {
        const std::string head = m_socket.receive(2, timeoutMs);
        if (head.size() < 2)
            return std::nullopt;
        RawFrame frame;
        frame.opcode = head[0] & 0x0f;
        std::size_t length = static_cast<unsigned char>(head[1]) & 0x7f;
        if (length == 126) {
            const std::string extended = m_socket.receive(2, timeoutMs);
            if (extended.size() < 2)
                return std::nullopt;
            length = (std::size_t(static_cast<unsigned char>(extended[0])) << 8) |
                     static_cast<unsigned char>(extended[1]);
        }
        frame.payload = length ? m_socket.receive(length, timeoutMs) : std::string();
        if (frame.payload.size() != length)
            return std::nullopt;
        return frame;
    }

private:
    RawSocket m_socket;
    int m_port;
};
