#pragma once

class DeviceContext;

/// Keeps one device context alive while work on another thread or after a delay still uses
/// it; made by `RunEnv::pin` and `RunEnv::pinCurrentDevice`. Move-only; empty when the context
/// was already gone.
class ContextPin {
public:
    ContextPin() = default;
    ~ContextPin();
    ContextPin(ContextPin&& other) noexcept;
    ContextPin& operator=(ContextPin&& other) noexcept;
    ContextPin(const ContextPin&) = delete;
    ContextPin& operator=(const ContextPin&) = delete;

    DeviceContext* get() const { return m_context; }
    DeviceContext* operator->() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }
    /// Whether the device went away meanwhile: the context is out of the run environment's
    /// maps and only the pins keep it. False for an empty pin.
    bool retired() const;
    /// Lets the context go now; the pin is empty afterwards.
    void reset();

private:
    friend class ContextRegistry;
    explicit ContextPin(DeviceContext* pinned) : m_context(pinned) {}

    DeviceContext* m_context = nullptr;
};
