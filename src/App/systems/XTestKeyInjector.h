#pragma once

#include "systems/KeyInjector.h"

#include <QHash>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <mutex>

// Xlib's own name for its display, declared here to keep X11's macros out of this header.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct _XDisplay;

/// Key injection through the XTest extension on a display connection of its own. Without an
/// X display (offscreen, Wayland) it sends nothing and reports NoDisplay.
///
/// A character the keyboard map cannot type unshifted is typed on a spare keycode mapped to its
/// key symbol. The mapping stays until the keycode is needed for another character or the
/// injector closes: the receiving client reads the map when it handles the key, which may be
/// after the send returned.
class XTestKeyInjector : public KeyInjector {
public:
    XTestKeyInjector();
    ~XTestKeyInjector() override;

    int send(const QVector<KeyEvent>& events) override;
    unsigned long lastError() const override { return m_lastError; }

    /// The X key symbol of a virtual-key code; 0 for a code without one.
    static quint32 keysymFor(int virtualKey);

    /// The key symbol that types a code point: Latin-1 as itself, the rest as Unicode symbols.
    static quint32 keysymForCharacter(char32_t character);

private:
    bool open();
    void findSpareKeycodes();
    /// A keycode that types the symbol unshifted; 0 when none can be had.
    unsigned char keycodeForCharacter(char32_t character);
    void restoreBorrowedKeycodes();

    std::mutex m_mutex;
    _XDisplay* m_display = nullptr;
    bool m_opened = false;
    bool m_hasExtension = false;
    /// Keycodes with no symbol in the keyboard map, free to borrow.
    QVector<unsigned char> m_spareKeycodes;
    /// Borrowed keycodes by the symbol mapped onto them, and their order of last use.
    QHash<quint32, unsigned char> m_borrowed;
    QVector<quint32> m_borrowOrder;
    std::atomic<unsigned long> m_lastError{NoError};
};
