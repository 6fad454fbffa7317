// A word-capture library for the loader's tests: every entry point of the shared header, each
// doing nothing; built once whole and once without GetHighlightText2.
#include "logic/businessLogic/getword/GetWordApi.h"

#define STANDIN extern "C" __attribute__((visibility("default")))

STANDIN int SetNotifyWnd(unsigned long) { return 1; }
STANDIN int UnSetNotifyWnd(unsigned long) { return 1; }
STANDIN void SetDelay(int) {}
STANDIN int EnableCursorCapture(int) { return 1; }
STANDIN int EnableHotkeyCapture(int) { return 1; }
STANDIN int EnableHighlightCapture(int) { return 1; }
STANDIN int GetString(int, int, char16_t** text) { *text = nullptr; return 0; }
STANDIN int GetString2(int, int, char16_t** text, int*) { *text = nullptr; return 0; }
STANDIN void FreeString(char16_t*) {}
STANDIN int GetRectString(int, int, int, int, char16_t** text) { *text = nullptr; return 0; }
STANDIN int GetRectStringPairs(int, int, int, int, void** pairs) { *pairs = nullptr; return 0; }
STANDIN int GetPointStringPairs(int, int, void** pairs) { *pairs = nullptr; return 0; }
STANDIN void FreePairs(void*) {}
STANDIN int GetPairItem(void*, int, char16_t**, int*, int*, int*, int*) { return 0; }
STANDIN int GetHighlightText(char16_t** text) { *text = nullptr; return 0; }
#ifndef GETWORD_WITHOUT_HIGHLIGHT2
STANDIN int GetHighlightText2(int, int, char16_t** text) {
    static char16_t word[] = u"word";
    *text = word;
    return 1;
}
#endif
STANDIN int SetCaptureReadyCallback(GetWordReadyCallback) { return 1; }
STANDIN void RemoveCaptureReadyCallback(GetWordReadyCallback) {}
STANDIN int SetHighlightReadyCallback(GetWordReadyCallback) { return 1; }
STANDIN void RemoveHighlightReadyCallback(GetWordReadyCallback) {}
STANDIN int SetMouseMonitorCallback(GetWordReadyCallback) { return 1; }
STANDIN void RemoveMouseMonitorCallback(GetWordReadyCallback) {}
