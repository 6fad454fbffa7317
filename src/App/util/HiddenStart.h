#pragma once

#include <QObject>

#include <functional>

/// What a start does early that a hidden start leaves until its event loop has served a moment
/// (the instance socket, device discovery): the window's widgets, and the first talk to the
/// network, whose stack (bearer plug-ins, the TLS library, the speed-test plug-in) takes a good
/// part of a start to bring up. Nobody sees a hidden start's window, and none of this work is
/// waited for: it runs with the window's idle build.
namespace HiddenStart {

/// How long the loop serves, counted from its first pass, before the deferred work runs: a
/// timer, since queued calls would run at that first pass, before the instance socket is served.
constexpr int IdleDelayMs = 100;

/// Runs `work` at once for a shown start; for a hidden start `IdleDelayMs` after the event
/// loop's first pass, on the thread of `context`, unless `context` is gone by then. Work handed
/// over before that runs in the order it came, in one batch.
void runWhenIdle(QObject* context, std::function<void()> work);

} // namespace HiddenStart
