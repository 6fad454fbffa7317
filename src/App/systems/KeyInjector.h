#pragma once

#include <QVector>

/// Synthesised keyboard input: Windows virtual-key codes pressed and released in order, the way
/// typing, OS actions and assistant chords send keys to the focused window.
class KeyInjector {
public:
    /// One key going down or up: a virtual key, or with `character` set a character typed as
    /// itself whatever the keyboard layout holds (the virtual key is then ignored).
    struct KeyEvent {
        int virtualKey = 0;
        bool down = true;
        char32_t character = 0;
    };

    /// The press and the release of each character of a text, one pair per code point.
    static QVector<KeyEvent> characterEvents(const QString& text);

    /// Why the last send stopped short.
    enum Error : unsigned long {
        NoError = 0,
        NoDisplay = 1,
        NoExtension = 2,
        UnknownKey = 3,
        Rejected = 4,
    };

    virtual ~KeyInjector();

    /// Sends the events in order and stops at the first that cannot be sent; the number sent.
    virtual int send(const QVector<KeyEvent>& events) = 0;
    /// The Error of the last send that sent fewer events than asked.
    virtual unsigned long lastError() const = 0;

    /// The program's injector: XTest on the X display.
    static KeyInjector& system();
};
