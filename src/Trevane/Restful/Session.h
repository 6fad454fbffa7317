#pragma once

#include "Request.h"

#include <functional>
#include <memory>
#include <string>

namespace Server {

class HttpConnection;
class WebSocket;

/// One request on its way to an answer. Handlers answer it once, from any thread; a session
/// dropped without an answer is answered 500 through the service's error handler.
class TREVANE_EXPORT Session {
public:
    /// Made by the service for each request.
    explicit Session(std::shared_ptr<HttpConnection> connection);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::shared_ptr<const Request> request() const;
    /// Sends the answer and closes the connection. "Content-Length" is always the body's size.
    /// Later calls do nothing.
    void close(int status, const std::string& body = {}, const Headers& headers = {});
    /// Hands the connection over to a WebSocket handshake answered with these headers; the
    /// callback gets the connection, open when the handshake succeeded.
    void upgrade(int status, const Headers& headers,
                 const std::function<void(std::shared_ptr<WebSocket>)>& done);
    /// True until an answer or an upgrade was asked for.
    bool isOpen() const;

private:
    std::shared_ptr<HttpConnection> d;
};

} // namespace Server
