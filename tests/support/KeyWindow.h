#pragma once

#include "TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

#include <utility>

namespace testsupport {

/// A window of the test that keeps the keys pressed and released on it, as Qt keys.
class KeyWindow : public QWidget {
public:
    QList<std::pair<int, bool>> keys;

    /// Shows it and waits until it is the active window, which synthesised keys reach.
    bool showActive() {
        resize(200, 100);
        show();
        activateWindow();
        return waitUntil([this] {
            QApplication::processEvents();
            return isActiveWindow();
        });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append({event->key(), true}); }
    void keyReleaseEvent(QKeyEvent* event) override { keys.append({event->key(), false}); }
};

} // namespace testsupport
