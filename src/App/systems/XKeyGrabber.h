#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QSocketNotifier;
// Xlib's own name for its display, declared here to keep X11's macros out of this header.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
typedef struct _XDisplay Display;

/// Takes key combinations away from every other X client with passive grabs on the root window,
/// on a connection of its own whose events it drains on the GUI thread.
class XKeyGrabber : public QObject {
    Q_OBJECT
public:
    explicit XKeyGrabber(QObject* parent = nullptr);
    ~XKeyGrabber() override;

    bool open(QString* reason);
    /// Grabs each key symbol with the modifiers, also with Caps Lock and Num Lock on; false when
    /// another client holds one of them already (the rest stay grabbed).
    bool grab(const QList<quint32>& keysyms, unsigned int modifiers);
    void ungrabAll();
    bool isGrabbing() const { return !m_grabs.isEmpty(); }

private:
    void drain();

    Display* m_display = nullptr;
    // Reset by the destructor before the descriptor it watches is closed.
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<QPair<int, unsigned int>> m_grabs; // key code, modifiers
};
