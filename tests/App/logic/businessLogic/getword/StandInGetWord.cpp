// A word-capture library for the tests: every entry point of the shared header, built once
// whole and once without GetHighlightText2. The highlight entries keep what they were given,
// and three entries of its own let a test play the library's side: fire the registered
// callback with a point, choose the highlighted text, read what capture was last set to.
#include "logic/businessLogic/getword/GetWordApi.h"

#include <atomic>
#include <mutex>
#include <string>

#define STANDIN extern "C" __attribute__((visibility("default")))

namespace {
std::mutex lock;
GetWordReadyCallback highlightCallback = nullptr;
std::u16string highlighted = u"word";
std::u16string handedOut;
std::atomic<int> captureEnabled{-1};
std::atomic<int> delayMs{-1};
} // namespace

STANDIN int SetNotifyWnd(unsigned long) {
    return 1;
}
STANDIN int UnSetNotifyWnd(unsigned long) {
    return 1;
}
STANDIN void SetDelay(int ms) {
    delayMs = ms;
}
STANDIN int EnableCursorCapture(int) {
    return 1;
}
STANDIN int EnableHotkeyCapture(int) {
    return 1;
}
STANDIN int EnableHighlightCapture(int enable) {
    captureEnabled = enable;
    return 1;
}
STANDIN int GetString(int, int, char16_t** text) {
    *text = nullptr;
    return 0;
}
STANDIN int GetString2(int, int, char16_t** text, int*) {
    *text = nullptr;
    return 0;
}
STANDIN void FreeString(char16_t*) {}
STANDIN int GetRectString(int, int, int, int, char16_t** text) {
    *text = nullptr;
    return 0;
}
STANDIN int GetRectStringPairs(int, int, int, int, void** pairs) {
    *pairs = nullptr;
    return 0;
}
STANDIN int GetPointStringPairs(int, int, void** pairs) {
    *pairs = nullptr;
    return 0;
}
STANDIN void FreePairs(void*) {}
STANDIN int GetPairItem(void*, int, char16_t**, int*, int*, int*, int*) {
    return 0;
}
STANDIN int GetHighlightText(char16_t** text) {
    *text = nullptr;
    return 0;
}
#ifndef GETWORD_WITHOUT_HIGHLIGHT2
STANDIN int GetHighlightText2(int, int, char16_t** text) {
    std::lock_guard<std::mutex> guard(lock);
    handedOut = highlighted;
    *text = handedOut.empty() ? nullptr : &handedOut[0];
    return handedOut.empty() ? 0 : 1;
}
#endif
STANDIN int SetCaptureReadyCallback(GetWordReadyCallback) {
    return 1;
}
STANDIN void RemoveCaptureReadyCallback(GetWordReadyCallback) {}
STANDIN int SetHighlightReadyCallback(GetWordReadyCallback callback) {
    std::lock_guard<std::mutex> guard(lock);
    highlightCallback = callback;
    return 1;
}
STANDIN void RemoveHighlightReadyCallback(GetWordReadyCallback callback) {
    std::lock_guard<std::mutex> guard(lock);
    if (highlightCallback == callback)
        highlightCallback = nullptr;
}
STANDIN int SetMouseMonitorCallback(GetWordReadyCallback) {
    return 1;
}
STANDIN void RemoveMouseMonitorCallback(GetWordReadyCallback) {}

/// Calls the registered highlight callback as the library would after a selection ended at
/// (x, y); 0 when none is registered.
STANDIN int StandInHighlight(int x, int y) {
    GetWordReadyCallback callback;
    {
        std::lock_guard<std::mutex> guard(lock);
        callback = highlightCallback;
    }
    if (!callback)
        return 0;
    callback((std::uint32_t(x) & 0xFFFFu) | (std::uint32_t(y) << 16), 0);
    return 1;
}
/// The text GetHighlightText2 hands out from now on (empty: none).
STANDIN void StandInSetText(const char16_t* text) {
    std::lock_guard<std::mutex> guard(lock);
    highlighted = text ? text : u"";
}
/// The last EnableHighlightCapture argument (-1 before any) and the last SetDelay value.
STANDIN int StandInCaptureEnabled() {
    return captureEnabled;
}
STANDIN int StandInDelay() {
    return delayMs;
}
