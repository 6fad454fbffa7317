#pragma once

#include <functional>

/// Turns the X server's key autorepeat back into what a held key is: X repeats a held key as a
/// release and a press with the same server time; this filter holds every release back until
/// the next event shows whether it began such a pair, and gives a pair as one repeated press.
class KeyRepeatFilter {
public:
    /// type: 2 key press, 3 key release (other types pass unchanged); detail: the key code.
    using Sink = std::function<void(int type, int detail)>;

    explicit KeyRepeatFilter(Sink sink);

    void push(int type, int detail, unsigned long serverTime);
    /// Gives the release held back, if any; called when no event followed it in time.
    void flush();
    bool hasPending() const { return m_pending; }

private:
    Sink m_sink;
    bool m_pending = false;
    int m_pendingKey = 0;
    unsigned long m_pendingTime = 0;
};
