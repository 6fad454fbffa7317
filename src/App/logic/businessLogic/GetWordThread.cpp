/*
 * Runs one capture per start. It unpacks the point that the library's callback stored, asks the
 * library for the highlighted text at that point, and queues any non-empty result to the word-pick
 * translation on the GUI thread.
 */
#include "logic/businessLogic/GetWordThread.h"

#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/getword/GetWordApi.h"

#include "QsLog.h"

void GetWordThread::run() {
    const std::uint32_t packed = ptMouseDragStartPos.load();
    const int x = xOf(packed);
    const int y = yOf(packed);
    // The table is only changed while no capture runs: stop waits for this thread first.
    GetWordGetHighlightText2Fn fetch = getWordApi.GetHighlightText2;
    if (!fetch)
        return;
    char16_t* raw = nullptr;
    QLOG_DEBUG() << "before GetHighlightText2";
    const int found = fetch(x, y, &raw);
    QLOG_DEBUG() << "after GetHighlightText2";
    if (!found || !raw)
        return;
    const QString text = QString::fromUtf16(raw);
    QLOG_DEBUG() << "highlightReadyCallback result = " << text << ", ptMouseDragStartPos.x=" << x
                 << " ,ptMouseDragStartPos.y =" << y;
    if (text.isEmpty())
        return;
    // The call is queued, so onResult runs on the receiver's thread and not on this one; the
    // translated text is passed empty.
    QMetaObject::invokeMethod(GetwordTranslateImpl::instance(), "onResult", Qt::QueuedConnection,
                              Q_ARG(int, x), Q_ARG(int, y), Q_ARG(QString, text),
                              Q_ARG(QString, QString()));
}
