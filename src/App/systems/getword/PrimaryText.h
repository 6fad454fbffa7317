#pragma once

#include <string>

/// Reads the PRIMARY selection as text over an X connection of its own.
class PrimaryText {
public:
    /// The selection converted to UTF8_STRING, waiting at most timeoutMs for its owner; empty
    /// when there is no owner, no display, no text or no answer in time.
    static std::string fetchUtf8(int timeoutMs);
};
