/*
 * Keeps one process-wide handler in a function-local static, which setHandler replaces and handler
 * copies out.
 */
#include "systems/TerminationSignal.h"

namespace {
std::function<void()>& installed() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

namespace terminationsignal {

void setHandler(std::function<void()> handler) {
    installed() = std::move(handler);
}

std::function<void()> handler() {
    return installed();
}

} // namespace terminationsignal
