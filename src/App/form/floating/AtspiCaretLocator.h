#pragma once

#include "form/floating/CaretLocator.h"

#include <QRect>

#include <memory>

/// The caret of the focused application through the accessibility bus (AT-SPI): the text
/// object that last took the focus is asked for its caret offset and that character's screen
/// extents, with a short D-Bus time-out. The questions go on a thread of the bus's own (a busy
/// or frozen application answers late or never), so `caretPoint` never waits: it answers the
/// last answer and asks again. Without a bus, or for an application that exposes no caret, it
/// answers none (logged once).
class AtspiCaretLocator : public CaretLocator {
public:
    AtspiCaretLocator();
    ~AtspiCaretLocator() override;

    /// The last answer of the bus thread (none before the first); asks anew when no question
    /// is under way.
    std::optional<QPoint> caretPoint() override;

    /// The caret's right and bottom edges from the screen rectangles of the character at the
    /// caret and of the one before it: the caret stands at the left edge of the first, or, at
    /// the end of the text where there is none, at the right edge of the second.
    static std::optional<QPoint> caretEdge(const std::optional<QRect>& atCaret,
                                           const std::optional<QRect>& before);

private:
    struct State;
    void noCaret(const char* why);

    std::unique_ptr<State> m_state;
};
