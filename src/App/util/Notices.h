#pragma once

#include <QString>

/// Where the code below the widgets sends what the user is told (the short toast and the
/// message box), so it needs none of the widgets; the start installs the program's own.
namespace notices {

/// Called on the requesting thread, as the widgets' own calls are.
using ToastSink = void (*)(int level, const QString& text, int msec);
using MessageSink = void (*)(const QString& text, int type);

/// Once, before any notice is asked for; null restores none. Until then a notice is dropped.
void install(ToastSink toast, MessageSink message);

/// The toast: level 0 information, 1 warning, anything else error; msec: how long it stays.
void toast(int level, const QString& text, int msec);
/// The message box of that type (0 information, 1 question, 2 error).
void message(const QString& text, int type);

} // namespace notices
