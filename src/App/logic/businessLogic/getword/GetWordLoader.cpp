/*
 * Loads the word-capture library and fills the shared getWordApi table that its functions are
 * called through. The QLibrary is kept in the table's module field. Loading again reuses the
 * loaded library and only rebinds; unloading clears the table and frees the library.
 */
#include "logic/businessLogic/getword/GetWordLoader.h"

#include "logic/businessLogic/getword/GetWordApi.h"

#include <QCoreApplication>
#include <QLibrary>

#include <memory>

GetWordApi getWordApi;

namespace {
QLibrary* library() {
    return static_cast<QLibrary*>(getWordApi.module);
}

// resolve gives null for a missing name, which stores null in the entry and reports failure.
template <typename Fn> bool bind(QLibrary* lib, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(lib->resolve(name));
    return entry != nullptr;
}
} // namespace

QString getWordLibraryPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libGetWord.so");
}

int getWordLoad() {
    return getWordLoadFrom(getWordLibraryPath());
}

int getWordLoadFrom(const QString& libraryPath) {
    // If a library is already loaded, it is kept and the given path is ignored.
    if (!library()) {
        // An absolute path: a library of the same name elsewhere on the search path is never
        // picked up in place of the program's own.
        auto lib = std::make_unique<QLibrary>(libraryPath);
        // A relative path is refused before any load. On either failure the unique_ptr deletes the
        // QLibrary.
        if (!libraryPath.startsWith(QLatin1Char('/')) || !lib->load())
            return 0;
        getWordApi.module = lib.release();
    }
    QLibrary* lib = library();
    GetWordApi& a = getWordApi;
    // && stops at the first missing symbol, so the entries after it keep whatever they held
    // before.
    const bool all =
        bind(lib, "SetNotifyWnd", a.SetNotifyWnd) &&
        bind(lib, "UnSetNotifyWnd", a.UnSetNotifyWnd) && bind(lib, "SetDelay", a.SetDelay) &&
        bind(lib, "EnableCursorCapture", a.EnableCursorCapture) &&
        bind(lib, "EnableHotkeyCapture", a.EnableHotkeyCapture) &&
        bind(lib, "EnableHighlightCapture", a.EnableHighlightCapture) &&
        bind(lib, "GetString", a.GetString) && bind(lib, "GetString2", a.GetString2) &&
        bind(lib, "FreeString", a.FreeString) && bind(lib, "GetRectString", a.GetRectString) &&
        bind(lib, "GetRectStringPairs", a.GetRectStringPairs) &&
        bind(lib, "GetPointStringPairs", a.GetPointStringPairs) &&
        bind(lib, "FreePairs", a.FreePairs) && bind(lib, "GetPairItem", a.GetPairItem) &&
        bind(lib, "GetHighlightText", a.GetHighlightText) &&
        bind(lib, "GetHighlightText2", a.GetHighlightText2) &&
        bind(lib, "SetCaptureReadyCallback", a.SetCaptureReadyCallback) &&
        bind(lib, "RemoveCaptureReadyCallback", a.RemoveCaptureReadyCallback) &&
        bind(lib, "SetHighlightReadyCallback", a.SetHighlightReadyCallback) &&
        bind(lib, "RemoveHighlightReadyCallback", a.RemoveHighlightReadyCallback) &&
        bind(lib, "SetMouseMonitorCallback", a.SetMouseMonitorCallback) &&
        bind(lib, "RemoveMouseMonitorCallback", a.RemoveMouseMonitorCallback);
    return all ? 1 : 0;
}

int getWordUnload() {
    QLibrary* lib = library();
    // The library pointer is read before the reset, because the reset nulls module. Clearing first
    // leaves no entry pointing into the library being unloaded.
    getWordApi = GetWordApi();
    if (!lib)
        return 0;
    lib->unload();
    delete lib;
    return 1;
}
