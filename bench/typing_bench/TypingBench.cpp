// Typing speed of the typing output into a focused window of this program, directly and through
// the main window's typing slot, against xdotool typing the same text. Needs an X display: run
// it under `xvfb-run -a bench/bench_typing`.
#include "MainWindowTestSupport.h"

#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/TypingOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMutexLocker>
#include <QProcess>

#include <cstdio>
#include <functional>

namespace {

// The predicate is checked before the clock, so a condition already true returns true whatever the
// timeout. Events are processed in slices of at most 5 ms because the typed keys reach the field
// only as window events.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// 2,000 characters of Latin, accented Latin, Chinese, Cyrillic and emoji.
QString mixedText() {
    // 19 code points (the emoji takes two UTF-16 units). 106 copies give 2014 code points, since
    // 105 give only 1995, and the result is cut to 2000.
    const QString pattern = QString::fromUtf8("abc déf 中文字 Жук €😀 ");
    QString text;
    // `toUcs4` counts code points, so the emoji counts as one character.
    while (text.toUcs4().size() < 2000)
        text += pattern;
    // Cutting at a code point count cannot split a surrogate pair.
    return QString::fromUcs4(text.toUcs4().constData(), 2000);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The xdotool baseline types through X. Under another platform plugin the run stops with exit
    // code 1.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X display; run under xvfb-run -a\n");
        return 1;
    }
    QLineEdit field;
    field.setMaxLength(100000);
    field.resize(600, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    // Keys go to whichever window has the focus, so timing starts only once the field is focused
    // and in the active window.
    if (!waitFor([&] { return field.hasFocus() && field.isActiveWindow(); }, 5000)) {
        std::fprintf(stderr, "the test window never got the focus\n");
        return 1;
    }

    const QString text = mixedText();
    TypingOutput output;
    QElapsedTimer timer;
    timer.start();
    // With an empty previous text the whole 2000 code points are typed. The rate is printed even
    // on timeout, marked incomplete.
    output.dynamicOutput(text, QString());
    const bool typed = waitFor([&] { return field.text() == text; }, 120000);
    const double ours = timer.elapsed() / 1000.0;
    std::printf("typing output: %d characters in %.3f s, %.0f characters/s%s\n", 2000, ours,
                2000 / ours, typed ? "" : " (text incomplete)");

    // 2000 minus 1800 code points gives the 200 characters the printout reckons as Backspaces. The
    // full text is passed as what was typed before.
    const QString kept = QString::fromUcs4(text.toUcs4().constData(), 1800);
    timer.restart();
    output.dynamicOutput(kept, text);
    const bool erased = waitFor([&] { return field.text() == kept; }, 60000);
    // Nanoseconds, because erasing 200 characters can take well under a second.
    std::printf("200 Backspaces: %.1f ms%s\n", timer.nsecsElapsed() / 1e6,
                erased ? "" : " (text incomplete)");

    // The voice workflow's road: a connected device in dynamic mode, the window's typing slot.
    field.clear();
    // The context lives on the stack, and it is registered under its key because the slot finds
    // the device by key. The insert happens under the lock that guards the maps.
    DeviceContext context;
    context.device = new DeviceHardwareInfo;
    context.device->key = QStringLiteral("hid-bench");
    BaseSetting setting;
    setting.asr_typingOutputMode = 1;
    context.setting = &setting;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context.device->key, &context);
    }
    TestMainWindow window; // its device pages left out: only its typing slots are used
    timer.restart();
    window.typingSlot(context.device->key, text, QString(), text);
    const bool slotTyped = waitFor([&] { return field.text() == text; }, 120000);
    const double viaSlot = timer.elapsed() / 1000.0;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        // Removed before `context` and `setting` go out of scope, so the map refers to neither
        // afterwards.
        RunEnv::deviceContexts.remove(context.device->key);
    }
    std::printf("main window typingSlot: %d characters in %.3f s, %.0f characters/s%s\n", 2000,
                viaSlot, 2000 / viaSlot, slotTyped ? "" : " (text incomplete)");

    field.clear();
    timer.restart();
    QProcess xdotool;
    // A delay of 0 asks xdotool for no pause between keys, so both sides type as fast as they can.
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), text});
    // A program that cannot be launched counts as not installed. The exit code is 0, so a missing
    // baseline does not fail the run.
    if (!xdotool.waitForStarted(5000)) {
        std::printf("xdotool: not installed, no baseline\n");
        return 0;
    }
    // The result is ignored: on timeout the elapsed time, about 120 s, is still printed.
    waitFor([&] { return xdotool.state() == QProcess::NotRunning && field.text() == text; },
            120000);
    const double theirs = timer.elapsed() / 1000.0;
    // Times are divided the other way round to give a speed ratio. If ours took 2 s and xdotool 4
    // s, the ratio is 2.00.
    std::printf("xdotool type: %.3f s, %.0f characters/s; ratio ours/xdotool speed %.2f\n", theirs,
                2000 / theirs, theirs / ours);
    std::printf("main window typingSlot against xdotool type: ratio of speeds %.2f\n",
                theirs / viaSlot);
    return 0;
}
