#pragma once

#include <QThread>

#include <atomic>
#include <cstdint>

/// Fetches the highlighted text at the point the word-capture library reported and hands it
/// to the word-pick translation on the GUI thread.
class GetWordThread : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;

    /// Written by the library's callback thread, read by this thread: x in the low 16 bits,
    /// y in the high 16 bits, both unsigned.
    std::atomic<std::uint32_t> ptMouseDragStartPos{0};

    static int xOf(std::uint32_t packed) { return int(packed & 0xFFFFu); }
    static int yOf(std::uint32_t packed) { return int(packed >> 16); }

protected:
    void run() override;
};
