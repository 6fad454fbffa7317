#pragma once

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>

/// Fades the word-pick icon out: keeps the timing and the flags on its own thread while the
/// window's opacity is changed on the GUI thread.
class TranslationDialogEffect : public QThread {
    Q_OBJECT
public:
    /// 51 steps from full opacity to none, one per step time.
    static constexpr int DefaultStepMs = 100;

    using QThread::QThread;

    /// The window to fade; set on the GUI thread while no fade runs.
    void setTarget(QWidget* target) { m_target = target; }
    /// Shortens the step for tests.
    void setStepMs(int ms) { m_stepMs = ms; }

    /// Starts a fade (GUI thread, while none runs); opacity changes still queued from an
    /// earlier one are dropped from now on.
    void begin();
    /// Ends the fade where it is (a new pick restarts it); wakes a waiting step.
    void requestStop();
    /// The icon was clicked: the fade ends and the window returns to full opacity.
    void cancel();
    bool isFading() const { return m_running.load(); }
    /// Counts the runs; an opacity change queued by an earlier run is dropped.
    int generation() const { return m_generation->load(); }

signals:
    /// The icon faded out completely.
    void stopSignal();

protected:
    void run() override;

private:
    void applyOpacity(double opacity);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    // Shared with the queued opacity changes, which can outlive this object.
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> m_stepMs{DefaultStepMs};
    QSemaphore m_wake;
    QPointer<QWidget> m_target;
};
