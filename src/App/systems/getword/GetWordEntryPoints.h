#pragma once

// The entry points of the word-capture library, shared by the loader and by any library that
// implements them. Texts are zero-terminated UTF-16 and stay the library's until freed with
// FreeString; points and rectangles are in screen pixels.

#include <cstdint>

extern "C" {
/// Called by the library; the first value packs the point (x low 16 bits, y high 16 bits).
typedef int (*GetWordReadyCallback)(std::uint32_t point, std::uint32_t reserved);

typedef int (*GetWordSetNotifyWndFn)(unsigned long window);
typedef int (*GetWordUnSetNotifyWndFn)(unsigned long window);
typedef void (*GetWordSetDelayFn)(int milliseconds);
typedef int (*GetWordEnableCaptureFn)(int enable);
typedef int (*GetWordGetStringFn)(int x, int y, char16_t** text);
typedef int (*GetWordGetString2Fn)(int x, int y, char16_t** text, int* caretIndex);
typedef void (*GetWordFreeStringFn)(char16_t* text);
typedef int (*GetWordGetRectStringFn)(int left, int top, int right, int bottom, char16_t** text);
typedef int (*GetWordGetRectStringPairsFn)(int left, int top, int right, int bottom, void** pairs);
typedef int (*GetWordGetPointStringPairsFn)(int x, int y, void** pairs);
typedef void (*GetWordFreePairsFn)(void* pairs);
typedef int (*GetWordGetPairItemFn)(void* pairs, int index, char16_t** text, int* left, int* top,
                                    int* right, int* bottom);
typedef int (*GetWordGetHighlightTextFn)(char16_t** text);
typedef int (*GetWordGetHighlightText2Fn)(int x, int y, char16_t** text);
typedef int (*GetWordSetCallbackFn)(GetWordReadyCallback callback);
typedef void (*GetWordRemoveCallbackFn)(GetWordReadyCallback callback);
}
