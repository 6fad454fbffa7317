#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace speech {

/// Handlers of one recognizer event. Raising holds the handler lock, so once disconnectAll()
/// returns no handler runs any more and whatever the handlers refer to may go.
template <typename Args> class EventSignal {
public:
    using Handler = std::function<void(const Args&)>;

    void connect(Handler handler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers.push_back(std::move(handler));
    }
    void disconnectAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers.clear();
    }
    void raise(const Args& args) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Handler& handler : m_handlers)
            handler(args);
    }
    bool isConnected() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_handlers.empty();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Handler> m_handlers;
};

} // namespace speech
