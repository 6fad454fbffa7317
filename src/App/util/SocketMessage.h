#pragma once

#include <QString>

/// One event message for the local socket clients: three texts, sent as a JSON object.
struct SocketMessage {
    QString code;
    QString type;
    QString message;
};
