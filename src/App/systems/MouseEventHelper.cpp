#include "MouseEventHelper.h"

#include "XRecordListener.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QPointer>

#include <X11/X.h>

#include <functional>

namespace {
const QString kWheelUp = QStringLiteral("LButton_WheelUp");
const QString kWheelDown = QStringLiteral("LButton_WheelDown");

// Gesture name -> handler; GUI thread only.
QMap<QString, std::function<void()>>& handlers() {
    static QMap<QString, std::function<void()>> map;
    return map;
}
} // namespace

MouseEventHelper* MouseEventHelper::instance() {
    // The application object owns the helper; a later application object gets a new one.
    static QPointer<MouseEventHelper> helper;
    if (!helper)
        helper = new MouseEventHelper(QCoreApplication::instance());
    return helper;
}

MouseEventHelper::MouseEventHelper(QObject* parent) : QObject(parent) {}

MouseEventHelper::~MouseEventHelper() {
    unregisterEvents();
}

void MouseEventHelper::unregisterEvents() {
    m_registered = false;
    m_listener.reset();
    m_leftDown = false;
}

void MouseEventHelper::registerEvents() {
    try {
        m_registered = true;
        QLOG_DEBUG() << "MouseEventHelper::registerEvents()";
        if (!m_listener) {
            auto listener = std::make_unique<XRecordListener>(XRecordListener::Events::Buttons);
            // The listener is the context: deleting it drops events still queued for it.
            connect(
                listener.get(), &XRecordListener::recorded, listener.get(),
                [this](int type, int button) { hookProc(type, button); }, Qt::QueuedConnection);
            QString reason;
            XRecordListener::Failure failure = XRecordListener::NoFailure;
            if (listener->start(&reason, &failure)) {
                m_listener = std::move(listener);
                m_leftDown = false;
                qDebug() << "全局鼠标钩子注册成功";
            } else {
                qDebug() << QStringLiteral("全局鼠标钩子注册失败 code = ") +
                                QString::number(static_cast<int>(failure));
                QLOG_WARN() << "[MouseEventHelper] the global mouse hook is not installed:"
                            << reason;
            }
        }
        handlers()[kWheelUp] = [this] {
            QLOG_DEBUG() << "LButton_WheelUp";
            QMetaObject::invokeMethod(this, "leftButtonScrollUpFromHook", Qt::QueuedConnection);
        };
        handlers()[kWheelDown] = [this] {
            QLOG_DEBUG() << "LButton_WheelDown";
            QMetaObject::invokeMethod(this, "leftButtonScrollDownFromHook", Qt::QueuedConnection);
        };
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseEventHelper::hookProc(int type, int button) {
    try {
        if (!m_listener)
            return;
        if (button == Button1) {
            if (type == ButtonPress || type == ButtonRelease)
                m_leftDown = type == ButtonPress;
            return;
        }
        // A wheel step is a press and a release of button 4 (up) or 5 (down): count presses.
        // Buttons 6 and 7 are the horizontal wheel, which is no gesture.
        if (type != ButtonPress || !m_leftDown || (button != Button4 && button != Button5))
            return;
        const auto it = handlers().constFind(button == Button4 ? kWheelUp : kWheelDown);
        if (it != handlers().constEnd() && it.value())
            it.value()();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseEventHelper::leftButtonScrollUpFromHook() {
    QLOG_DEBUG() << "MouseEventHelper::leftButtonScrollUp from mouse hook thread signals";
    emit leftButtonScrollUp();
}

void MouseEventHelper::leftButtonScrollDownFromHook() {
    QLOG_DEBUG() << "MouseEventHelper::leftButtonScrollDown from mouse hook thread signals";
    emit leftButtonScrollDown();
}
