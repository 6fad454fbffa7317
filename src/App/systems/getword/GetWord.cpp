// The word-capture library's entry points on X11. Highlight capture is real: the PRIMARY
// selection and the left button. X11 offers no way to read the word under the cursor or the
// text of a screen rectangle from another program, so those entries give empty results (and
// say so once in the log).
#include "GetWordEntryPoints.h"
#include "PrimaryText.h"
#include "SelectionWatcher.h"

#include "QsLog.h"

#include <QString>

#include <mutex>

#define GETWORD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
/// How long GetHighlightText2 waits for the selection's owner.
const int kConvertTimeoutMs = 500;

std::mutex textLock;
// The last text handed out, kept until the next call (the caller does not free it).
QString lastText;

void notAvailable(const char* entry) {
    static std::once_flag once;
    std::call_once(once, [entry] {
        QLOG_INFO() << "GetWord:" << entry
                    << "not available on this platform: X11 does not tell the text under the "
                       "cursor; only highlighted text (PRIMARY) is read";
    });
}

int emptyText(const char* entry, char16_t** text) {
    notAvailable(entry);
    if (text)
        *text = nullptr;
    return 0;
}
} // namespace

GETWORD_EXPORT int SetNotifyWnd(unsigned long) {
    return 0;
}
GETWORD_EXPORT int UnSetNotifyWnd(unsigned long) {
    return 0;
}
GETWORD_EXPORT void SetDelay(int milliseconds) {
    SelectionWatcher::instance().setDelay(milliseconds);
}
GETWORD_EXPORT int EnableCursorCapture(int) {
    notAvailable("EnableCursorCapture");
    return 0;
}
GETWORD_EXPORT int EnableHotkeyCapture(int) {
    notAvailable("EnableHotkeyCapture");
    return 0;
}
GETWORD_EXPORT int EnableHighlightCapture(int enable) {
    SelectionWatcher& watcher = SelectionWatcher::instance();
    if (!enable) {
        watcher.disable();
        return 1;
    }
    std::string reason;
    if (watcher.enable(&reason))
        return 1;
    QLOG_WARN() << "GetWord: highlight capture not available:" << QString::fromStdString(reason);
    return 0;
}
GETWORD_EXPORT int GetString(int, int, char16_t** text) {
    return emptyText("GetString", text);
}
GETWORD_EXPORT int GetString2(int, int, char16_t** text, int* caretIndex) {
    if (caretIndex)
        *caretIndex = -1;
    return emptyText("GetString2", text);
}
GETWORD_EXPORT void FreeString(char16_t*) {}
GETWORD_EXPORT int GetRectString(int, int, int, int, char16_t** text) {
    return emptyText("GetRectString", text);
}
GETWORD_EXPORT int GetRectStringPairs(int, int, int, int, void** pairs) {
    notAvailable("GetRectStringPairs");
    if (pairs)
        *pairs = nullptr;
    return 0;
}
GETWORD_EXPORT int GetPointStringPairs(int, int, void** pairs) {
    notAvailable("GetPointStringPairs");
    if (pairs)
        *pairs = nullptr;
    return 0;
}
GETWORD_EXPORT void FreePairs(void*) {}
GETWORD_EXPORT int GetPairItem(void*, int, char16_t** text, int*, int*, int*, int*) {
    return emptyText("GetPairItem", text);
}
GETWORD_EXPORT int GetHighlightText2(int, int, char16_t** text) {
    if (!text)
        return 0;
    const QString fetched = QString::fromUtf8(PrimaryText::fetchUtf8(kConvertTimeoutMs).c_str());
    std::lock_guard<std::mutex> lock(textLock);
    lastText = fetched;
    *text = lastText.isEmpty() ? nullptr : reinterpret_cast<char16_t*>(lastText.data());
    return lastText.isEmpty() ? 0 : 1;
}
GETWORD_EXPORT int GetHighlightText(char16_t** text) {
    return GetHighlightText2(0, 0, text);
}
GETWORD_EXPORT int SetCaptureReadyCallback(GetWordReadyCallback) {
    notAvailable("SetCaptureReadyCallback");
    return 0;
}
GETWORD_EXPORT void RemoveCaptureReadyCallback(GetWordReadyCallback) {}
GETWORD_EXPORT int SetHighlightReadyCallback(GetWordReadyCallback callback) {
    return SelectionWatcher::instance().setCallback(callback) ? 1 : 0;
}
GETWORD_EXPORT void RemoveHighlightReadyCallback(GetWordReadyCallback callback) {
    SelectionWatcher::instance().removeCallback(callback);
}
GETWORD_EXPORT int SetMouseMonitorCallback(GetWordReadyCallback) {
    notAvailable("SetMouseMonitorCallback");
    return 0;
}
GETWORD_EXPORT void RemoveMouseMonitorCallback(GetWordReadyCallback) {}
