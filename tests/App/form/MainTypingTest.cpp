// The main window's typing slots over the program's one typing output, with the keys, the
// clipboard and the clock recorded.
#include "MainTypingSupport.h"

#include "device/ContextRegistry.h"
#include "form/dialog/WebviewWidget.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

using namespace typingtest;
using testsupport::LogCapture;

class MainTyping : public MainTypingFixture {};

TEST_F(MainTyping, TheModeAndTheGoogleFlagChooseTypingInPlaceOrPasting) {
    const struct {
        int mode;
        bool google;
        bool typed;
        bool deviceReport; // else Ctrl+V, when pasted
    } cases[] = {
        {0, false, false, true}, {0, true, false, true},   {1, false, true, false},
        {1, true, true, false},  {2, false, false, false}, {2, true, false, false},
        {3, false, false, true}, {3, true, true, false},   {4, false, false, true},
        {7, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " google " << c.google);
        reset();
        Device& device = connect(c.mode);
        window.setGoogleEngine(c.google);
        window.typingSlot(device.key, QStringLiteral("hello wor"), QStringLiteral("hello"),
                          QStringLiteral("hello wor"));
        time.advance(1000);
        if (c.typed) {
            EXPECT_EQ(injector.typed(), QStringLiteral(" wor"));
            EXPECT_TRUE(clipboard.writes.isEmpty());
            EXPECT_EQ(device.listener->count(QStringLiteral("paste")), 0);
        } else {
            EXPECT_EQ(injector.typed(), QString());
            ASSERT_EQ(clipboard.writes.size(), 1);
            EXPECT_EQ(clipboard.writes[0].second, QStringLiteral("hello wor")) << "whole";
            EXPECT_EQ(device.listener->count(QStringLiteral("paste")), c.deviceReport ? 1 : 0);
            EXPECT_EQ(injector.chords(), c.deviceReport ? QString() : QStringLiteral("V"));
        }
    }

    // Equal texts: nothing, in a pasting and in a typing mode.
    for (int mode : {0, 1}) {
        reset();
        Device& device = connect(mode);
        window.typingSlot(device.key, QStringLiteral("same"), QStringLiteral("same"),
                          QStringLiteral("same"));
        time.advance(1000);
        EXPECT_EQ(injector.calls, 0) << mode;
        EXPECT_TRUE(clipboard.writes.isEmpty()) << mode;
        EXPECT_TRUE(device.listener->times(QStringLiteral("paste")).isEmpty()) << mode;
    }
}

// A key action whose page takes no AI input ("WebJs"), or no page at all: typed in place
// whatever the mode, and nothing goes to the page.
TEST_F(MainTyping, AKeyActionWithoutAnAiInputPageTypesInPlaceInEveryMode) {
    // A page that is never shown is never made: the browser cannot start offscreen.
    QCefSetting later;
    later.setLoadWhenShown(true);
    WebviewWidget view(QString(), &later, nullptr);
    view.jsTypes = QStringLiteral("CustomJs,TypingEnter");
    for (WebviewWidget* current : {&view, static_cast<WebviewWidget*>(nullptr)}) {
        for (int mode : {0, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (current ? " page" : ""));
            reset();
            Device& device = connect(mode);
            device.context->selectedAction = &action;
            window.page = current;
            window.typingSlot(device.key, QStringLiteral("ab"), QStringLiteral("a"),
                              QStringLiteral("xab"));
            time.advance(1000);
            EXPECT_EQ(injector.typed(), QStringLiteral("b"));
            EXPECT_TRUE(clipboard.writes.isEmpty());
        }
    }
}

TEST_F(MainTyping, EnterClearsTheKeyActionThenSendsEnterAndTheDevicesEnter) {
    Device& device = connect(0);
    device.context->selectedAction = &action;
    window.typingEnterSlot(device.key);
    EXPECT_EQ(device.context->selectedAction, nullptr);
    EXPECT_EQ(injector.chords(), QStringLiteral("E"));
    EXPECT_EQ(device.listener->count(QStringLiteral("enter")), 1);

    // A device gone by the time the queued Enter runs: nothing.
    window.typingEnterSlot(QStringLiteral("hid-gone"));
    window.typingEnterSlot(QString());
    EXPECT_EQ(injector.chords(), QStringLiteral("E"));
}

// Without XTest (Wayland) nothing can be typed: said once per run, then only logged.
TEST_F(MainTyping, TwoFailingCtrlVShowOneToast) {
    injector.fail = true;
    window.vkPasteSlot();
    window.vkPasteSlot();
    EXPECT_EQ(testsupport::ToastRecorder::instance().containing(QStringLiteral("文字粘贴失败")), 1);
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("SendInput failed: 0x")).size(), 2);
}

TEST_F(MainTyping, ClipboardWritesKeepTheirGap) {
    const qint64 start = time.now;
    window.setClipboard(QStringLiteral("one"));
    time.advance(30);
    window.setClipboard(QStringLiteral("two"));
    time.advance(10);
    window.setClipboard(QStringLiteral("three"));
    time.advance(1000);
    EXPECT_EQ(writeTimes(start), (QList<qint64>{0, 100, 200}));
    EXPECT_EQ(clipboard.writes.last().second, QStringLiteral("three"));
}

// The paste timers name the device by its key: once the device is removed (its context deleted,
// its listener with it) its texts are not pasted, by report or by Ctrl+V. Built with
// -DPELORIN_SANITIZE=address, any read of the freed context fails the run.
TEST_F(MainTyping, ADeviceRemovedBeforeItsPasteTimerGetsNoPaste) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        reset();
        int pastes = 0;
        auto* context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        const QString key = context->device->key = QStringLiteral("hid-leaving-%1").arg(mode);
        BaseSetting setting;
        setting.asr_typingOutputMode = mode;
        context->setting = &setting;
        // Its paste reports are counted where the test can read them after the device is gone.
        auto* listener = new testsupport::ListenerRecorder(context);
        listener->onCall = [&pastes](const testsupport::DeviceCall& call) {
            if (call.handler == QStringLiteral("paste"))
                ++pastes;
        };
        context->listener = listener;
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            RunEnv::deviceContexts.insert(key, context);
        }
        window.typingSlot(key, QStringLiteral("first"), QString(), QStringLiteral("first"));
        window.typingSlot(key, QStringLiteral("second"), QString(), QStringLiteral("second"));
        const int living = ContextRegistry::livingCount();
        ASSERT_TRUE(RunEnv::retireContext(context));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(ContextRegistry::livingCount(), living - 1) << "the context is deleted";

        time.advance(2000);
        EXPECT_EQ(pastes, 0);
        EXPECT_EQ(injector.calls, 0) << "no Ctrl+V";
        EXPECT_TRUE(TypingOutput::instance()->pendingPastes().isEmpty());
        EXPECT_TRUE(TypingOutput::instance()->queuedTexts().isEmpty());
        EXPECT_EQ(time.pending(), 0);
        EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("left before its paste")).size(),
                  2);
    }
}

} // namespace
