#include "logic/businessLogic/TranslationDialogEffect.h"

void TranslationDialogEffect::begin() {
    ++*m_generation;
    // Set before the thread runs, so that a click right after the pick is not lost.
    m_running = true;
    m_stop = false;
    start();
}

void TranslationDialogEffect::requestStop() {
    m_stop = true;
    m_wake.release();
}

void TranslationDialogEffect::cancel() {
    m_running = false;
    m_wake.release();
}

void TranslationDialogEffect::applyOpacity(double opacity) {
    QWidget* target = m_target.data();
    if (!target)
        return;
    const std::shared_ptr<std::atomic<int>> generation = m_generation;
    const int run = generation->load();
    // Queued, never blocking: the GUI thread may be waiting for this thread to end.
    QMetaObject::invokeMethod(
        target,
        [generation, target, run, opacity] {
            if (run == generation->load())
                target->setWindowOpacity(opacity);
        },
        Qt::QueuedConnection);
}

void TranslationDialogEffect::run() {
    // Wake-ups left over from an earlier run must not shorten this one.
    while (m_wake.tryAcquire()) {
    }
    float counter = 10;
    while (m_running && !m_stop) {
        m_wake.tryAcquire(1, m_stepMs.load());
        if (!m_running || m_stop)
            break;
        applyOpacity(counter / 10.0);
        counter = float(double(counter) - 0.2);
        if (counter < 0)
            break;
    }
    if (!m_running) {
        applyOpacity(1.0);
        return;
    }
    m_running = false;
    if (m_stop)
        return;
    emit stopSignal();
}
