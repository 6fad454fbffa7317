#include "Session.h"

#include "detail/HttpConnection.h"

namespace Server {

Session::Session(std::shared_ptr<HttpConnection> connection) : d(std::move(connection)) {}

Session::~Session() {
    if (d && !d->isAnswered())
        d->abandon();
}

std::shared_ptr<const Request> Session::request() const {
    return d->request();
}

void Session::close(int status, const std::string& body, const Headers& headers) {
    d->answer(status, body, headers);
}

void Session::upgrade(int /*status*/, const Headers& headers,
                      const std::function<void(std::shared_ptr<WebSocket>)>& done) {
    // The handshake's status is always 101; a refused handshake gets Beast's own answer.
    d->upgrade(headers, done);
}

bool Session::isOpen() const {
    return !d->isAnswered();
}

} // namespace Server
