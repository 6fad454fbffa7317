#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace testsupport {

/// While it lives, every modal dialog that comes up is ended as Escape ends it (result 0), so
/// code that asks the user goes on in tests. Counts the dialogs it ended.
class ModalDismisser {
public:
    explicit ModalDismisser(int intervalMs = 20) {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++m_dismissed;
                dialog->reject();
            }
        });
        m_timer.start();
    }
    int dismissed() const { return m_dismissed; }

private:
    QTimer m_timer;
    int m_dismissed = 0;
};

} // namespace testsupport
