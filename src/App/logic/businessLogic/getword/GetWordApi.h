#pragma once

#include "systems/getword/GetWordEntryPoints.h"

/// The process-wide table of the word-capture library's entry points and its handle; all null
/// while the library is not loaded.
struct GetWordApi {
    /// The loaded library (a QLibrary), owned by the loader.
    void* module = nullptr;
    GetWordSetNotifyWndFn SetNotifyWnd = nullptr;
    GetWordUnSetNotifyWndFn UnSetNotifyWnd = nullptr;
    GetWordSetDelayFn SetDelay = nullptr;
    GetWordEnableCaptureFn EnableCursorCapture = nullptr;
    GetWordEnableCaptureFn EnableHotkeyCapture = nullptr;
    GetWordEnableCaptureFn EnableHighlightCapture = nullptr;
    GetWordGetStringFn GetString = nullptr;
    GetWordGetString2Fn GetString2 = nullptr;
    GetWordFreeStringFn FreeString = nullptr;
    GetWordGetRectStringFn GetRectString = nullptr;
    GetWordGetRectStringPairsFn GetRectStringPairs = nullptr;
    GetWordGetPointStringPairsFn GetPointStringPairs = nullptr;
    GetWordFreePairsFn FreePairs = nullptr;
    GetWordGetPairItemFn GetPairItem = nullptr;
    GetWordGetHighlightTextFn GetHighlightText = nullptr;
    GetWordGetHighlightText2Fn GetHighlightText2 = nullptr;
    GetWordSetCallbackFn SetCaptureReadyCallback = nullptr;
    GetWordRemoveCallbackFn RemoveCaptureReadyCallback = nullptr;
    GetWordSetCallbackFn SetHighlightReadyCallback = nullptr;
    GetWordRemoveCallbackFn RemoveHighlightReadyCallback = nullptr;
    GetWordSetCallbackFn SetMouseMonitorCallback = nullptr;
    GetWordRemoveCallbackFn RemoveMouseMonitorCallback = nullptr;
};

/// The table the loader fills and the word-pick translation calls through.
extern GetWordApi getWordApi;
