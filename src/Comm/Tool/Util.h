#pragma once

#include "KestleGlobal.h"

#include <functional>

class QObject;
class QThread;

/// Runs work on worker threads.
class KESTLE_EXPORT Util {
public:
    /// Runs the function once on a new, started thread that deletes itself when done. A given
    /// context object is moved to that thread first.
    static QThread* runInThread(std::function<void()> function, QObject* context = nullptr);
    /// Runs the function on the one shared background thread, after any queued before it.
    static void runInBackgroundThread(std::function<void()> function);
};
