#pragma once

#include "TrevaneGlobal.h"

#include <string>

namespace Server {

/// One WebSocket frame's kind and payload.
class TREVANE_EXPORT WebSocketMessage {
public:
    enum OpCode {
        CONTINUATION_FRAME = 0x0,
        TEXT_FRAME = 0x1,
        BINARY_FRAME = 0x2,
        CONNECTION_CLOSE_FRAME = 0x8,
        PING_FRAME = 0x9,
        PONG_FRAME = 0xA
    };

    explicit WebSocketMessage(OpCode opcode, std::string data = {})
        : m_opcode(opcode), m_data(std::move(data)) {}

    OpCode opcode() const { return m_opcode; }
    /// The payload bytes (UTF-8 for text frames).
    const std::string& data() const { return m_data; }

private:
    OpCode m_opcode;
    std::string m_data;
};

} // namespace Server
