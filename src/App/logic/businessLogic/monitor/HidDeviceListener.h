#pragma once

#include "device/IDeviceListener.h"

#include <QMutex>

#include <atomic>
#include <climits>

/// Reads a USB HID pointer's or mouse's reports on its own thread, sorts them into audio,
/// status and key reports, and writes its commands from the caller's thread.
class HidDeviceListener : public IDeviceListener {
    Q_OBJECT
public:
    /// How long one read waits for a report before the stop request is checked again.
    static constexpr int kReadTimeoutMs = 100;
    static constexpr int kReportLength = 64;

    explicit HidDeviceListener(DeviceContext* context);
    ~HidDeviceListener() override;

    void startListen() override;
    /// Ends the reading thread, waits for it and closes the handle when it is still open.
    void stopListen() override;
    void write(QByteArray bytes) override;
    void refresh() override;
    void paste() override;
    void enter() override;
    /// Answers from the stored status report without a write when there is one.
    void requestStatus() override;
    void writeMode(int mode) override;

    int failedMatchCount() const { return m_failedMatchCount; }
    /// `wait` that also tells a thread checker that what the reading thread wrote is now ours
    /// (Qt's join is invisible to it).
    bool waitForEnd(unsigned long ms = ULONG_MAX);

protected:
    void run() override;

private:
    enum class Sorted { Done, Quit };

    /// Starts the keyboard-message listener when the product asks for it; false when HID
    /// reading ends here.
    bool decideKeyboardMode();
    /// False once the stop request came; sleeps in slices so a stop is not held up.
    bool pause(int ms);
    Sorted sortReport(const uchar* report, int result);
    void deviceGone(int result);
    void closeHandle();
    void startSystemMsgListener();

    std::atomic<int> m_failedMatchCount{0};
    /// Serialises writes from callers against the close at the end of the thread.
    QMutex m_handleLock;
};
