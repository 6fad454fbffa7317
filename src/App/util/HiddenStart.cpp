#include "util/HiddenStart.h"

#include "RunEnv.h"

#include <QTimer>

void HiddenStart::runWhenIdle(QObject* context, std::function<void()> work) {
    if (!RunEnv::startHidden) {
        work();
        return;
    }
    QTimer::singleShot(IdleDelayMs, context, std::move(work));
}
