#pragma once

#include <functional>

/// What a terminating signal (SIGTERM, SIGINT, SIGHUP) runs on the GUI thread in place of the
/// start's own quit: the system events of the main window put theirs here, and the quit
/// routine, which owns the signals, reads it. GUI thread only.
namespace terminationsignal {

/// An empty handler restores the start's quit.
void setHandler(std::function<void()> handler);
/// A copy: the handler may end the object that installed it.
std::function<void()> handler();

} // namespace terminationsignal
