/*
 * Exercises Handle_Server through its registered queries and direct calls: initialisation, device
 * scans, adding and removing devices, queued typing output, the snapshot shortcut, quit and
 * reboot. The fixture swaps the device scans for counters and the quit action for a recorder, so
 * nothing is really scanned and the test's event loop keeps running. connectDevice registers a
 * CountedContext in RunEnv::deviceContexts under the device lock. The fixture's vectors own the
 * products and settings, while the contexts are left for the code under test to delete, and each
 * deletion is counted. ask reaches a query by name under key 1, and TearDown empties the hooks and
 * the device registry before the next test.
 */
#include "DeviceTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include "RunEnv.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"
#include "logic/businessLogic/cefProxy/Handle_Sever.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/TypingOutput.h"
#include "systems/KeyInjector.h"
#include "util/RestartHelper.h"
#include "util/SocketHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testsupport::LogCapture;

// Message values passed first to onSnapshotShortcut; the snapshot test expects only the down value
// with the configured key to act.
constexpr int kKeyDown = 0x0100;
constexpr int kKeyUp = 0x0101;

/// A device context that counts its deletions.
class CountedContext : public DeviceContext {
public:
    // The counter belongs to the fixture and outlives every context made in a test, so the
    // destructor can always write to it.
    explicit CountedContext(std::atomic<int>* deletions) : m_deletions(deletions) {}
    // Lets a test check how many contexts the handler destroyed, for example two after both
    // devices are removed or after a quit.
    ~CountedContext() override { ++*m_deletions; }

private:
    std::atomic<int>* m_deletions;
};

/// Scans that only count, and no application quit: the test's event loop goes on.
class HandleServerTest : public ::testing::Test {
protected:
    // Clearing the capture first means every log count in a test sees only that test's lines.
    void SetUp() override {
        LogCapture::instance().clear();
        Handle_Operation::DeviceScans scans;
        scans.hid = [this] { ++hidScans; };
        scans.bluetooth = [this] { ++bluetoothScans; };
        // Reads adapter at each call, so a test can change it between queries and the next scan
        // sees the new value.
        scans.bluetoothAvailable = [this] { return adapter; };
        Handle_Operation::setDeviceScans(scans);
        // Records whether the quit ran on the application's thread, so a quit asked from a worker
        // can be checked for a hop to the GUI thread.
        Handle_Server::setQuitAction([this] {
            quitOnGui = QThread::currentThread() == qApp->thread();
            ++quits;
        });
    }
    void TearDown() override {
        // Empty hooks replace the lambdas, which capture this and would otherwise outlive the
        // fixture.
        Handle_Operation::setDeviceScans({});
        Handle_Server::setQuitAction({});
        // Only the pointers are dropped here and no context is deleted; contexts a test leaves
        // registered are not counted.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.clear();
        RunEnv::currentDevice = nullptr;
    }

    /// A connected device with a logic, a product named "Pen X" and its settings.
    DeviceContext* connectDevice(const QString& key) {
        // The fixture never deletes the context: removal or quit in the handler is expected to do
        // it, and the snapshot test deletes its own.
        auto* context = new CountedContext(&deletions);
        context->device = new DeviceHardwareInfo;
        context->device->key = key;
        // Product and setting live in the fixture's vectors, so they stay valid whatever happens
        // to the context that points at them.
        products.push_back(std::make_unique<ProductInfo>());
        products.back()->name = QStringLiteral("Pen X");
        context->product = products.back().get();
        settings.push_back(std::make_unique<BaseSetting>());
        context->setting = settings.back().get();
        context->logic = new testsupport::LogicRecorder(context);
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(key, context);
        return context;
    }

    // A missing entry gives a result whose message is "none", so a failed lookup shows up as a
    // wrong message rather than a null dereference.
    static RestfulResult ask(const char* name) {
        const auto entry = IDistributor::instance().find(1, QString::fromLatin1(name));
        return entry ? entry->handler(nullptr, nullptr) : RestfulResult(QStringLiteral("none"));
    }

    // Parses the first argument of the index-th emission as JSON; bytes that are not a JSON object
    // give an empty object.
    static QJsonObject message(const QSignalSpy& spy, int index) {
        return QJsonDocument::fromJson(spy.at(index).at(0).toByteArray()).object();
    }

    // Counters and flags written by the scan and quit hooks installed in SetUp.
    int hidScans = 0;
    int bluetoothScans = 0;
    bool adapter = false;
    int quits = 0;
    bool quitOnGui = false;
    // Shared by pointer with every CountedContext built by connectDevice.
    std::atomic<int> deletions{0};
    std::vector<std::unique_ptr<ProductInfo>> products;
    std::vector<std::unique_ptr<BaseSetting>> settings;
};

// Runs first, with the registry as the program's global handlers leave it.
TEST_F(HandleServerTest, ApiListNamesEveryQueryOfTheHandlers) {
    const RestfulResult list = ask("apiList");
    const QStringList lines = list.data.trimmed().split(QLatin1Char('\n'));
    // The registry holds 109 lines at this point; the printed list makes a mismatch easy to read.
    EXPECT_EQ(lines.size(), 109) << list.data.toStdString();
    for (const char* line :
         {"Query - sdk/init - 初始化", "Query - sdk/quit - 退出", "Query - sdk/reboot - 重启",
          "Query - sdk/scanDevice - 扫描设备", "Query - device/current - 获取当前设备信息",
          "Query - device/productInfo/v2 - 获取产品信息和各种配置",
          "Query - device/battery - 设备重置", "Query - record/getRecordList - 录音列表"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // Init is flagged to run on the main thread and quit is not, which the quit test relies on
    // when it asks from a worker.
    EXPECT_TRUE(IDistributor::instance().find(1, QStringLiteral("sdk/init"))->runOnMainThread);
    EXPECT_FALSE(IDistributor::instance().find(1, QStringLiteral("sdk/quit"))->runOnMainThread);
}

TEST_F(HandleServerTest, InitAnswersWhetherTheMonitorStarted) {
    Handle_Server* handler = Handle_Server::instance();
    // Before the monitor starts, init answers with code 0 and its first message.
    EXPECT_EQ(ask("sdk/init").message, QStringLiteral("初始化完成"));
    EXPECT_EQ(ask("sdk/init").code, 0);
    // Starting the monitor runs exactly one HID scan and no Bluetooth scan, since adapter is still
    // false.
    handler->startDeviceMonitor();
    EXPECT_EQ(hidScans, 1);
    EXPECT_EQ(bluetoothScans, 0);
    // Once the monitor runs, a further init gives a different message and does not log the monitor
    // start again.
    EXPECT_EQ(ask("sdk/init").message, QStringLiteral("已初始化, 无需多次初始化!"));
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("开始初始化hid设备列表监控")).size(),
              1);
}

TEST_F(HandleServerTest, ScanDeviceScansBluetoothOnlyWithAnAdapter) {
    // Both adapter states run in one test, with the counters reset each round so each scan is
    // counted alone.
    for (const bool present : {false, true}) {
        adapter = present;
        hidScans = bluetoothScans = 0;
        const RestfulResult result = ask("sdk/scanDevice");
        EXPECT_EQ(result.message, QStringLiteral("扫描设备完成"));
        EXPECT_EQ(hidScans, 1);
        EXPECT_EQ(bluetoothScans, present ? 1 : 0);
    }
}

TEST_F(HandleServerTest, AddedDevicesAreAnnouncedPreparedAndRemoved) {
    testsupport::ToastRecorder::instance().clear();
    QSignalSpy socket(SocketHelper::instance(), &SocketHelper::dataMessage);
    Languages* languages = RunEnv::languages();
    // Choosing an edition and adding one ASR setting from the first XF_ASR parameter gives the ASR
    // category a first entry, whose key firstKey is what "AUTO" should become.
    languages->selectDeviceEdition(QStringLiteral("main"), false);
    const QVector<Languages::LanguageParam*> xf = languages->paramsOfType(Engines::XF_ASR);
    ASSERT_FALSE(xf.isEmpty());
    languages->addLanguageSetting(xf.first()->sectionKey(), QStringLiteral("ASR"), 1,
                                  QStringLiteral("93a0e46b,XF_ASR"));
    const QString firstKey = languages->settingsOfCategory(Engines::ASR).first()->param->paramKey();

    Handle_Server handler;
    DeviceContext* a = connectDevice(QStringLiteral("hid-a"));
    a->setting->asr_languageAndAccent = QStringLiteral("AUTO");
    a->setting->getword_enable = true;
    handler.addDevice(a);
    // Adding the first device sends exactly one socket message, the connection notice checked
    // next.
    ASSERT_EQ(socket.size(), 1);
    EXPECT_EQ(message(socket, 0),
              (QJsonObject{
                  {"code", "device"}, {"type", "deviceConnected"}, {"message", "Pen X 连接成功"}}));
    EXPECT_EQ(RunEnv::currentDevice, a);
    ASSERT_TRUE(a->functionImpl);
    // The "AUTO" language is resolved to the first ASR setting's key when the device is prepared.
    EXPECT_EQ(a->setting->asr_languageAndAccent, firstKey);

    DeviceContext* b = connectDevice(QStringLiteral("hid-b"));
    b->setting->asr_languageAndAccent = QStringLiteral("xx_unknown");
    handler.addDevice(b);
    // A language key that matches no setting is cleared to empty rather than kept.
    EXPECT_TRUE(b->setting->asr_languageAndAccent.isEmpty());
    // Both devices asked for their login; without a serial number nothing is sent.
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("serialNumber is empty, cannot device login"),
                            QsLogging::ErrorLevel)
                  .size(),
              2);
    // Without a serial number the login is never sent, so no token is stored.
    EXPECT_TRUE(a->token().isEmpty());

    // The word pick starts 3000 ms after the device came.
    EXPECT_NE(a->messageType, HM_WordTrans);
    // Only a has getword_enable, so only a switches to word translation; the wait allows up to
    // 30000 ms.
    ASSERT_TRUE(testsupport::waitUntil([a] { return a->messageType == HM_WordTrans; }, 30000));
    EXPECT_EQ(a->flags, PelorinFunctionFlags(Flag_On));
    EXPECT_EQ(a->msg, QStringLiteral("开启划词翻译"));
    EXPECT_NE(b->messageType, HM_WordTrans);

    // The logic's requests reach the dispatcher; its data keys reach the socket.
    emit a->logic->invokeFunction(HM_Laser, PelorinFunctionFlags(Flag_On), QStringLiteral("x"));
    // Checked without processing events, so the request reaches the dispatcher synchronously.
    EXPECT_EQ(a->messageType, HM_Laser);
    socket.clear();
    emit a->logic->dataKey(QStringLiteral("key:1"));
    ASSERT_EQ(socket.size(), 1);
    // The data key goes to the socket as its raw bytes, not wrapped in a JSON message.
    EXPECT_EQ(socket.at(0).at(0).toByteArray(), QByteArray("key:1"));

    socket.clear();
    // The socket is cleared first, so emission 0 is b's disconnect and emission 1 is a's.
    handler.removeDevice(b);
    EXPECT_EQ(RunEnv::currentDevice, a) << "the first remaining device becomes current";
    handler.removeDevice(a);
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    // Both removals delete their contexts, each deletion counted once by CountedContext.
    EXPECT_EQ(deletions, 2);
    ASSERT_EQ(socket.size(), 2);
    EXPECT_EQ(message(socket, 1).value("type").toString(), QStringLiteral("deviceDisconnected"));
    EXPECT_EQ(message(socket, 1).value("message").toString(), QStringLiteral("Pen X 失去连接"));
    EXPECT_EQ(
        testsupport::ToastRecorder::instance().containing(QStringLiteral("设备拔出或无法连接!")),
        2);
    // The removal's lines come from the handler's own file.
    const QStringList removalLines =
        LogCapture::instance().matching(QStringLiteral("context:"), QsLogging::DebugLevel) +
        LogCapture::instance().matching(QStringLiteral("关闭功能!"), QsLogging::TraceLevel);
    // Four lines in all across both removals; the joined text is printed on a mismatch.
    EXPECT_EQ(removalLines.size(), 4) << removalLines.join(QLatin1Char('\n')).toStdString();
    // loggedElsewhere gives the lines not attributed to the named source path, so an empty result
    // means every removal line came from that file.
    EXPECT_EQ(LogCapture::loggedElsewhere(
                  removalLines, QStringLiteral("logic\\businessLogic\\cefProxy\\Handle_Sever"))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              std::string());
}

/// Notes the characters typed.
class TypedText : public KeyInjector {
public:
    // Keeps the character of each key-down event that has one and reports every event as sent.
    int send(const QVector<KeyEvent>& events) override {
        for (const KeyEvent& event : events) {
            if (event.down && event.character) {
                const char32_t c = event.character;
                text += QString::fromUcs4(&c, 1);
            }
        }
        return events.size();
    }
    // Never reports an error, so the output never sees a failed injection.
    unsigned long lastError() const override { return NoError; }
    QString text;
};

// The typing handler's signals cross from its result thread to the output on the GUI thread.
TEST_F(HandleServerTest, TypingSignalsReachTheTypingOutputQueued) {
    TypedText typed;
    // The injector stays installed until the end of the test and is reset before typed goes out of
    // scope.
    TypingOutput::instance()->setInjector(&typed);
    Handle_Server handler;
    DeviceContext* context = connectDevice(QStringLiteral("hid-t"));
    context->setting->asr_typingOutputMode = 1;
    handler.addDevice(context);
    TypeImp* typing = context->functionImpl->createTypingNode();
    // A second call returns the same node, so the signal below comes from the handler the device
    // already wired up.
    EXPECT_EQ(typing, context->functionImpl->createTypingNode()) << "one handler per device";

    // Emits from a plain std::thread; the key is copied into the lambda so the worker reads no
    // fixture state.
    std::thread worker([typing, key = context->device->key] {
        emit typing->typingSignal(key, QStringLiteral("hello"), QString(), QStringLiteral("hello"),
                                  0);
    });
    // After the join the emit has returned, so empty text proves delivery was queued rather than
    // direct.
    worker.join();
    EXPECT_TRUE(typed.text.isEmpty()) << "queued, not typed on the result thread";
    // Waits for the queued call to reach the output on the GUI thread.
    ASSERT_TRUE(testsupport::waitUntil([&typed] { return !typed.text.isEmpty(); }));
    EXPECT_EQ(typed.text, QStringLiteral("hello"));
    TypingOutput::instance()->setInjector(nullptr);
    handler.removeDevice(context);
}

TEST_F(HandleServerTest, TheSnapshotShortcutActsOnPressesOfTheFirstSetUpDevice) {
    Handle_Server handler;
    DeviceContext* context = connectDevice(QStringLiteral("hid-a"));
    context->setting->snapshot_shortcut = QStringLiteral("Ctrl+Q");
    // The FunctionImpl is built for the context without addDevice and its pointer is not kept.
    new FunctionImpl(nullptr, context);

    // A different key with the same modifier is not taken; the key-up of the right key is not
    // taken either.
    EXPECT_FALSE(handler.onSnapshotShortcut(kKeyDown, 'W', Qt::ControlModifier));
    EXPECT_FALSE(handler.onSnapshotShortcut(kKeyUp, 'Q', Qt::ControlModifier));
    // Lets any queued call run before checking that nothing was started.
    QCoreApplication::processEvents();
    EXPECT_NE(context->messageType, HM_ScreenShotTrans);

    // The matching key-down is consumed, and after the queued call the context shows the snapshot
    // function with flag Off.
    EXPECT_TRUE(handler.onSnapshotShortcut(kKeyDown, 'Q', Qt::ControlModifier));
    QCoreApplication::processEvents();
    EXPECT_EQ(context->messageType, HM_ScreenShotTrans);
    EXPECT_EQ(context->flags, PelorinFunctionFlags(Flag_Off));
    EXPECT_EQ(context->msg, QStringLiteral("Start Snapshot Translation"));

    context->setting->snapshot_shortcut.clear();
    // With an empty shortcut the same press is no longer taken.
    EXPECT_FALSE(handler.onSnapshotShortcut(kKeyDown, 'Q', Qt::ControlModifier));
    {
        // The registry is emptied under the lock before the delete, so it holds no pointer to the
        // freed context.
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.clear();
    }
    delete context;
}

TEST_F(HandleServerTest, QuitFromAWorkerShutsDownOnTheGuiThread) {
    Handle_Server handler;
    DeviceContext* a = connectDevice(QStringLiteral("hid-a"));
    // The second context is never kept by the test but still counts among the two deletions.
    connectDevice(QStringLiteral("hid-b"));
    RunEnv::currentDevice = a;

    RestfulResult answer(QStringLiteral("none"));
    // The answer is written by the worker and read only after the join.
    std::thread worker([&answer] { answer = ask("sdk/quit"); });
    // Waits for the recorded quit, which the fixture's hook notes along with the thread it ran on.
    ASSERT_TRUE(testsupport::waitUntil([this] { return quits == 1; }));
    worker.join();
    EXPECT_EQ(answer.message, QStringLiteral("退出"));
    EXPECT_TRUE(quitOnGui);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
    // The quit empties the query registry as well as the devices, so a later lookup of init finds
    // nothing.
    EXPECT_EQ(IDistributor::instance().size(), 0);
    EXPECT_FALSE(IDistributor::instance().find(1, QStringLiteral("sdk/init")))
        << "a later page query finds no handler";
    // The quit path logs three lines containing "Quit".
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("Quit")).size(), 3);
}

TEST_F(HandleServerTest, RebootArmsOneRestart) {
    EXPECT_FALSE(RestartHelper::isArmed());
    for (int round = 0; round < 2; ++round) {
        // Each round empties the registry and then builds a handler, whose queries answer
        // afterwards.
        IDistributor::instance().clear();
        Handle_Server handler;
        RestfulResult answer(QStringLiteral("none"));
        std::thread worker([&answer] { answer = ask("sdk/reboot"); });
        // Each round's reboot also runs the quit action, so the count reaches round + 1.
        ASSERT_TRUE(testsupport::waitUntil([this, round] { return quits == round + 1; }));
        worker.join();
        EXPECT_EQ(answer.message, QStringLiteral("退出"));
    }
    // After two reboots the restart is armed, having not been armed before the first.
    EXPECT_TRUE(RestartHelper::isArmed());
}

} // namespace
