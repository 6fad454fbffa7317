/*
 * Releases pin counts through the registry. Moves hand the pointer over and leave the source
 * empty, so each count taken is given back once.
 */
#include "device/ContextPin.h"

#include "device/ContextRegistry.h"

#include <utility>

ContextPin::~ContextPin() {
    reset();
}

ContextPin::ContextPin(ContextPin&& other) noexcept
    : m_context(std::exchange(other.m_context, nullptr)) {}

ContextPin& ContextPin::operator=(ContextPin&& other) noexcept {
    if (this != &other) {
        reset();
        m_context = std::exchange(other.m_context, nullptr);
    }
    return *this;
}

bool ContextPin::retired() const {
    return m_context && ContextRegistry::isRetired(m_context);
}

// Clearing before unpin makes a repeated reset, or the destructor after a reset, do nothing.
void ContextPin::reset() {
    if (DeviceContext* held = std::exchange(m_context, nullptr))
        ContextRegistry::unpin(held);
}
