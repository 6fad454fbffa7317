/*
 * Keeps an installed launcher in an atomic pointer, and otherwise hands out one XDG launcher that
 * is built on first use and kept for the rest of the program.
 */
#include "systems/DesktopLauncher.h"

#include "systems/XdgDesktopLauncher.h"

#include <atomic>

namespace {
std::atomic<DesktopLauncher*>& installed() {
    static std::atomic<DesktopLauncher*> launcher{nullptr};
    return launcher;
}
} // namespace

DesktopLauncher::~DesktopLauncher() = default;

DesktopLauncher& DesktopLauncher::instance() {
    if (DesktopLauncher* launcher = installed().load())
        return *launcher;
    static XdgDesktopLauncher session;
    return session;
}

DesktopLauncher* DesktopLauncher::setInstance(DesktopLauncher* launcher) {
    return installed().exchange(launcher);
}
