/*
 * An event filter that consumes key presses of certain letters held with exactly Ctrl, Shift and
 * Alt, and passes every other event on.
 */
#include "util/SimKeyFilter.h"

#include "QsLog.h"

#include <QEvent>
#include <QKeyEvent>

SimKeyFilter::SimKeyFilter(QObject* parent) : QObject(parent) {}

bool SimKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers chord =
            Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
        // Equality, not a mask test: a chord with Meta or the keypad modifier added, or with one
        // of the three missing, goes through.
        if (key->modifiers() == chord) {
            switch (key->key()) {
            case Qt::Key_A:
            case Qt::Key_B:
            case Qt::Key_G:
            case Qt::Key_P:
            case Qt::Key_V:
            case Qt::Key_X:
            case Qt::Key_Y:
            case Qt::Key_Z:
                QLOG_DEBUG() << "Blocked 云电脑鼠标固件发送键值";
                return true;
            default:
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
