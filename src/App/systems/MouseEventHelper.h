#pragma once

#include <QObject>

#include <memory>

class XRecordListener;

/// The left-button wheel gesture anywhere on the desktop: each wheel step while the left button
/// is held gives one signal; the wheel still reaches the window under the pointer.
class MouseEventHelper : public QObject {
    Q_OBJECT
public:
    /// Created on first use as a child of the application object. GUI thread only.
    static MouseEventHelper* instance();
    ~MouseEventHelper() override;

    bool isRegistered() const { return m_registered; }
    /// Switches the gesture off and removes the hook.
    void unregisterEvents();
    bool isHookInstalled() const { return m_listener != nullptr; }

signals:
    void leftButtonScrollUp();
    void leftButtonScrollDown();

public slots:
    void registerEvents();
    void leftButtonScrollUpFromHook();
    void leftButtonScrollDownFromHook();

private:
    explicit MouseEventHelper(QObject* parent);
    void hookProc(int type, int button);

    bool m_registered = false;
    bool m_leftDown = false;
    std::unique_ptr<XRecordListener> m_listener;
};
