#include "Toast.h"

#include "QsLog.h"

Toast* Toast::instance() {
    static Toast toast;
    return &toast;
}

void Toast::show(int level, const QString& text, int msec) {
    if (m_suppressed)
        return;
    QLOG_INFO() << "Toast:" << level << text << msec;
}
