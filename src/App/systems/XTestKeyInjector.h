#pragma once

#include "systems/KeyInjector.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

struct _XDisplay;

/// Key injection through the XTest extension on a display connection of its own. Without an
/// X display (offscreen, Wayland) it sends nothing and reports NoDisplay.
class XTestKeyInjector : public KeyInjector {
public:
    XTestKeyInjector();
    ~XTestKeyInjector() override;

    int send(const QVector<KeyEvent>& events) override;
    unsigned long lastError() const override { return m_lastError; }

    /// The X key symbol of a virtual-key code; 0 for a code without one.
    static quint32 keysymFor(int virtualKey);

private:
    bool open();

    std::mutex m_mutex;
    _XDisplay* m_display = nullptr;
    bool m_opened = false;
    bool m_hasExtension = false;
    std::atomic<unsigned long> m_lastError{NoError};
};
