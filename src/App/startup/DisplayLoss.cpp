#include "startup/DisplayLoss.h"

#include "QsLog.h"
#include "form/QuitSequence.h"
#include "startup/QuitRoutine.h"

#include <QtGlobal>

#include <atomic>

namespace {

QtMessageHandler previous = nullptr;
std::atomic<bool> handled{false};

bool saysTheConnectionBroke(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"));
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt hands out its default handler when none was installed.
    if (previous)
        previous(type, context, text);
    // Qt says it on the GUI thread, just before its exit(1).
    if (!saysTheConnectionBroke(type, text) || handled.exchange(true))
        return;
    QLOG_WARN() << "The X display is gone: saving what the quit would save before the end";
    QuitSequence::saveWithoutDisplay();
    QuitRoutine::stopServices();
    QLOG_INFO() << "Saved without the display; Qt ends the process";
}

} // namespace

namespace displayloss {

void install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    previous = qInstallMessageHandler(&onMessage);
}

} // namespace displayloss
