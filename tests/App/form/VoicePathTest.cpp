// The whole voice path with the real pieces joined: a key report read from the HID stand-in by
// the device's own listener, the mouse logic's typing keys, the dispatcher the main window's
// device page wires to it, a speech engine talking to a loopback service, and the text typed
// through XTest into a focused field of this program. Then the device is unplugged during a
// second dictation.

#include "DevicePageFixture.h"
#include "DispatchFixture.h"
#include "support/FakeHidBackend.h"
#include "support/WsTestPeers.h"

#include "device/DeviceServices.h"
#include "device/mouse/zorvikmouse/ZorvikMouseFactory.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/XFEngine.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;

constexpr int kVid = 2;
constexpr int kPid = 1;
constexpr int kTypingOn = 0x21;
constexpr int kTypingOff = 0x22;
const std::string kPath = "/dev/hidraw-voice";

ZorvikMouseFactory* mouseFactory() {
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList()) {
        if (auto* found = dynamic_cast<ZorvikMouseFactory*>(factory))
            return found;
    }
    return nullptr;
}

/// A dictation reply of the service: the words, and whether it is the last of the utterance.
QString reply(const QString& word, bool last) {
    const QJsonArray ws{QJsonObject{{"cw", QJsonArray{QJsonObject{{"w", word}}}}}};
    const QJsonObject result{{"ws", ws}, {"ls", last}, {"pgs", "rpl"}};
    const QJsonObject root{{"code", "0"}, {"data", QJsonObject{{"result", result}}}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

/// Whether the engine sent the service its end of audio on that connection.
bool endedAudio(const testsupport::WsRecordingServer& server, int connection) {
    for (const auto& frame : server.frames) {
        const QJsonObject data =
            QJsonDocument::fromJson(frame.bytes).object().value("data").toObject();
        if (frame.connection == connection && data.value("status").toInt(-1) == 2)
            return true;
    }
    return false;
}

class VoicePath : public pagetest::DevicePageFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display, have "
                         << QGuiApplication::platformName().toStdString();
        DevicePageFixture::SetUp();
        dispatchtest::bindCatalogue();
        ASSERT_TRUE(service.listen());
        DeviceServices& services = DeviceServices::instance();
        // No sound input: the chain runs on the microphone device over silence.
        services.audioInputs = [] { return QList<QAudioDeviceInfo>(); };
        services.defaultAudioInput = [] { return QAudioDeviceInfo(); };
        AsrEngineHelper::setFactory([this](Languages::LanguageSetting*) -> IAsrEngine* {
            return new XFEngine(service.url(), QStringLiteral("app"), QStringLiteral("k"),
                                QStringLiteral("s"));
        });
        backend.addEntry({kPath, kVid, kPid, L"Acme", L"Mouse", L"", 0xFF00, 1, 0, 0});
    }

    void TearDown() override {
        AsrEngineHelper::setFactory({});
        DeviceServices& services = DeviceServices::instance();
        services.audioInputs = saved.audioInputs;
        services.defaultAudioInput = saved.defaultAudioInput;
        DevicePageFixture::TearDown();
    }

    /// The mouse as the HID monitor brings it: opened on the stand-in, made by its factory,
    /// read by its own listener, whose removal reaches the window.
    DeviceContext* plugIn() {
        auto* context = new DeviceContext;
        context->device = HidHelper::instance().openByIds(kVid, kPid, -1, -1, -1);
        if (!context->device)
            return nullptr;
        ident = devicetest::hidEntry(kVid, kPid, 0xFF00, 7);
        context->deviceIdent = &ident;
        product.displayName = QStringLiteral("Mouse");
        DeviceTab tab;
        tab.tabName = QStringLiteral("device");
        tab.url = QStringLiteral("./device/index.html");
        product.tabs.push_back(tab);
        context->product = &product;
        context->productInfo = &product;
        mouseFactory()->createDevice(context);
        context->setting->asr_languageAndAccent = QStringLiteral("en_us");
        context->setting->asr_typingOutputMode = 1;
        listener = new HidDeviceListener(context);
        context->listener = listener;
        const QString key = context->device->key;
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            RunEnv::deviceListeners.insert(key, listener);
            RunEnv::deviceMessages.insert(key, {});
        }
        made.push_back(context);
        QObject::connect(listener, SIGNAL(deleteDevice(DeviceContext*)), window.get(),
                         SLOT(removeDevice(DeviceContext*)));
        // The listener reads only a device not yet known; its request for the device's state
        // shows it past that check and reading, and the context is known from then on.
        listener->startListen();
        if (!waitUntil([&] { return !backend.writes(kPath).isEmpty(); }, 60000))
            return nullptr;
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(key, context);
        return context;
    }

    /// The chain between its start and its stop.
    static bool running(FunctionImpl& dispatcher) {
        const int state = dispatcher.workFlow() ? dispatcher.workFlow()->state() : 3;
        return state == 0 || state == 1;
    }

    void press(int key) { backend.queueReport(kPath, {0x0A, 0, 0, 0, 0, key}); }

    /// The service's connection for the n-th utterance, once the engine opened it.
    QWebSocket* connection(int n) {
        if (!waitUntil([&] { return service.clients.size() > n; }, 60000))
            return nullptr;
        return service.clients.at(n);
    }

    hidtest::FakeHidBackend backend;
    testsupport::WsRecordingServer service;
    DeviceServices saved = DeviceServices::instance();
    DeviceIdentification ident;
    ProductInfo product;
    QPointer<HidDeviceListener> listener;
};

TEST_F(VoicePath, AKeyReportTypesTheServicesTextAndAnUnplugEndsTheSecondDictation) {
    ASSERT_NE(mouseFactory(), nullptr);
    DeviceContext* context = plugIn();
    ASSERT_NE(context, nullptr);
    window->addDevice(context);
    ASSERT_EQ(RunEnv::currentDevice, context);
    const QString key = context->device->key;
    QPointer<FunctionImpl> dispatcher = context->functionImpl;
    ASSERT_FALSE(dispatcher.isNull()) << "the device page wired its dispatcher";

    QLineEdit field;
    field.resize(400, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(waitUntil([&] { return field.hasFocus() && field.isActiveWindow(); }));

    // The first dictation: the typing key, the service's words, the key's release.
    press(kTypingOn);
    QWebSocket* first = connection(0);
    ASSERT_NE(first, nullptr) << "the typing key started the engine";
    first->sendTextMessage(reply(QStringLiteral("hello"), true));
    EXPECT_TRUE(waitUntil([&] { return field.text() == QStringLiteral("hello"); }, 60000))
        << field.text().toStdString();
    press(kTypingOff);
    ASSERT_TRUE(waitUntil([&] { return dispatcher && !running(*dispatcher); }, 60000))
        << "the release ended the chain";
    EXPECT_EQ(field.text(), QStringLiteral("hello"));

    // The second dictation: the mouse is unplugged while the service still listens.
    const int endedAtOnce = logged(QStringLiteral("the chain ends at once"));
    press(kTypingOn);
    QWebSocket* second = connection(1);
    ASSERT_NE(second, nullptr) << "the second press started the engine again";
    ASSERT_TRUE(waitUntil([&] { return dispatcher && running(*dispatcher); }, 60000));
    QPointer<IAsrEngine> engine = dispatcher->asrEngine().data();
    backend.queueResult(kPath, -1);
    ASSERT_TRUE(waitUntil([&] { return dispatcher.isNull(); }, 60000))
        << "the removal ended the device's dispatcher, and with it every timer it had";
    EXPECT_EQ(logged(QStringLiteral("the chain ends at once")), endedAtOnce + 1)
        << "the removal stopped the chain in one step";
    EXPECT_EQ(RunEnv::findContext(key), nullptr);
    EXPECT_TRUE(waitUntil([&] { return endedAudio(service, 1); }, 60000))
        << "the engine was stopped, not only deleted";
    EXPECT_TRUE(waitUntil([&] { return engine.isNull(); }, 60000)) << "the engine is gone";
    EXPECT_TRUE(
        waitUntil([&] { return second->state() == QAbstractSocket::UnconnectedState; }, 60000))
        << "the engine left the service";
    EXPECT_TRUE(listener.isNull() || listener->waitForEnd(60000)) << "the listener ended";

    // Words the service still sends reach no field.
    if (second->state() == QAbstractSocket::ConnectedState)
        second->sendTextMessage(reply(QStringLiteral("late"), true));
    bool settled = false;
    QTimer::singleShot(1000, [&settled] { settled = true; });
    ASSERT_TRUE(waitUntil([&settled] { return settled; }, 60000));
    EXPECT_EQ(field.text(), QStringLiteral("hello")) << "nothing typed after the removal";
}

} // namespace
