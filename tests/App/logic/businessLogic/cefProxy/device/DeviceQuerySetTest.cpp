#include "DeviceQueryFixture.h"

#include "device/ContextRegistry.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QReadWriteLock>
#include <QThread>
#include <QWriteLocker>

#include <atomic>
#include <thread>

namespace {

struct Row {
    const char* name;
    const char* description;
    bool runOnMainThread;
};

const Row kTable[] = {
    {"device/current", "获取当前设备信息", false},
    {"device/getImageList", "获取当前设备产品信息所有的图片文件名", false},
    {"device/getIsFirstOpenedStatus", "获取当前应用是否首次打开", false},
    {"device/setPrivateEnableStatus", "设置隐私协议值", true},
    {"device/getImage", "获取当前设备产品信息的某张图片,可一次获取多张图片", false},
    {"device/getBatteryValue", "获取当前设备电池电量值", false},
    {"device/productInfo", "获取产品信息", false},
    {"device/guideiInfo", "获取向导页信息", false},
    {"device/mouse/dpiConfig", "获取灵敏度选项", false},
    {"device/deviceSetting", "获取当前设备的设置", false},
    {"device/setDeviceSetting", "设置当前设备的设置", true},
    {"device/mouse/hardwareSetting", "获取鼠标的硬件设置", false},
    {"device/mouse/setHardwareSetting", "设置鼠标的硬件设置", false},
    {"device/mouse/setFunctions", "灯光设置", false},
    {"device/serialNum", "获取设备序列号", false},
    {"device/MultiCode", "获取设备三合一码", false},
    {"device/deviceToken", "获取设备token", false},
    {"device/productInfo/v2", "获取产品信息和各种配置", false},
};

using DeviceQuerySet = DeviceQueryFixture;

TEST_F(DeviceQuerySet, RegistersTheEighteenQueriesWithTheirDescriptionsAndThreads) {
    for (const Row& row : kTable) {
        const QString name = QString::fromUtf8(row.name);
        const IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
        ASSERT_TRUE(entry) << row.name;
        EXPECT_EQ(entry->name, name);
        EXPECT_EQ(entry->description, QString::fromUtf8(row.description)) << row.name;
        EXPECT_EQ(entry->runOnMainThread, row.runOnMainThread) << row.name;
    }
    // Names are exact: another letter case is another query.
    EXPECT_FALSE(IDistributor::instance().find(1, QStringLiteral("device/multiCode")));
    EXPECT_FALSE(IDistributor::instance().find(1, QStringLiteral("device/guideInfo")));

    const QString list = call(QStringLiteral("apiList")).data;
    for (const Row& row : kTable) {
        const QString line =
            QStringLiteral("Query - %1 - %2\n")
                .arg(QString::fromUtf8(row.name), QString::fromUtf8(row.description));
        EXPECT_TRUE(list.contains(line)) << row.name;
    }
}

TEST_F(DeviceQuerySet, NoDeviceAnswers) {
    struct Case {
        const char* name;
        int code;
        const char* message;
        const char* data;
    };
    const Case cases[] = {
        {"device/current", 1, "当前无设备!", ""},
        {"device/productInfo/v2", 0, "执行成功", "当前无设备"},
        {"device/productInfo", 0, "执行成功", ""},
        {"device/guideiInfo", 0, "执行成功", ""},
        {"device/getIsFirstOpenedStatus", 0, "执行成功", ""},
        {"device/getImageList", 0, "执行成功", ""},
        {"device/getImage", 0, "执行成功", ""},
    };
    const QMap<QString, QVariant> params{
        {QStringLiteral("imageListName"), QStringLiteral("a.png")}};
    for (const Case& c : cases) {
        const RestfulResult result = call(QString::fromUtf8(c.name), params);
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(result.data, QString::fromUtf8(c.data)) << c.name;
        EXPECT_TRUE(result.object.isEmpty()) << c.name;
        // An empty data text leaves the member out of the answer.
        if (!*c.data) {
            EXPECT_FALSE(result.toJson(true).contains(QStringLiteral("\"data\""))) << c.name;
        }
    }
    EXPECT_TRUE(
        testsupport::LogCapture::instance().matching(QStringLiteral("device/current")).isEmpty());
}

TEST_F(DeviceQuerySet, ImageToBase64ReadsOnlyPicturesInsideTheFolder) {
    ASSERT_TRUE(devicequerytest::writePng(pathOf(QStringLiteral("a.png")), 3, 2));
    const QString inside = Handle_Device::imageToBase64(pathOf(QStringLiteral("a.png")), folder());
    EXPECT_EQ(devicequerytest::decoded(inside).size(), QSize(3, 2));
    EXPECT_FALSE(inside.contains(QLatin1Char('\n')));

    QTemporaryDir other;
    ASSERT_TRUE(devicequerytest::writePng(other.filePath(QStringLiteral("x.png")), 2, 2));
    ASSERT_TRUE(
        QFile::link(other.filePath(QStringLiteral("x.png")), pathOf(QStringLiteral("l.png"))));
    EXPECT_EQ(Handle_Device::imageToBase64(pathOf(QStringLiteral("l.png")), folder()), QString());
    EXPECT_EQ(Handle_Device::imageToBase64(other.filePath(QStringLiteral("x.png")), folder()),
              QString());
    EXPECT_EQ(Handle_Device::imageToBase64(pathOf(QStringLiteral("../x.png")), folder()),
              QString());
    EXPECT_EQ(Handle_Device::imageToBase64(pathOf(QStringLiteral("none.png")), folder()),
              QString());
    EXPECT_EQ(Handle_Device::imageToBase64(QString(), folder()), QString());
    QFile text(pathOf(QStringLiteral("t.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    EXPECT_EQ(Handle_Device::imageToBase64(pathOf(QStringLiteral("t.png")), folder()), QString());
    // A sibling folder whose name starts like the product folder is outside it.
    QDir(folder()).mkdir(QStringLiteral("sub"));
    EXPECT_FALSE(Handle_Device::isInsideFolder(folder() + QStringLiteral("x/a.png"), folder()));
    EXPECT_TRUE(Handle_Device::isInsideFolder(QStringLiteral(":/icons/a.png"), folder()));
}

TEST_F(DeviceQuerySet, ProxyPasswordsAreMasked) {
    const QPair<const char*, const char*> cases[] = {
        {"http://user:secret@host:8080", "http://user:***@host:8080"},
        {"user:pw@host:9199", "user:***@host:9199"},
        {"http://user@host:8080", "http://user@host:8080"},
        {"http://host:8080/path@x", "http://host:8080/path@x"},
        {"host:8080", "host:8080"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Handle_Device::maskProxyPassword(QString::fromUtf8(c.first)),
                  QString::fromUtf8(c.second))
            << c.first;
}

// A context that tells whether and on which thread it was deleted.
struct Deletion {
    std::atomic<bool> done{false};
    std::atomic<bool> onGuiThread{false};
};

class TrackedContext : public DeviceContext {
public:
    explicit TrackedContext(Deletion& deletion) : m_deletion(deletion) {}
    ~TrackedContext() override {
        m_deletion.onGuiThread = QThread::currentThread() == qApp->thread();
        m_deletion.done = true;
    }

private:
    Deletion& m_deletion;
};

TEST_F(DeviceQuerySet, ContextPinKeepsARetiredContextForAWorkerQuery) {
    Deletion deletion;
    auto* context = new TrackedContext(deletion);
    context->device = new DeviceHardwareInfo;
    context->device->key = QStringLiteral("pinned-device");
    context->device->setSerial(QStringLiteral("SN-PIN"));
    context->device->vendorId = 1133;
    context->device->productId = 186;
    context->product = &product;
    context->productInfo = &product;
    DeviceIdentification ident;
    ident.model = 7;
    context->deviceIdent = &ident;
    {
        QMutexLocker lock(&RunEnv::deviceLock());
        RunEnv::deviceContexts.insert(context->device->key, context);
    }
    RunEnv::setCurrentDevice(context);

    // The worker pins the device, then waits for the product lock the GUI thread holds.
    auto* productLock = new QWriteLocker(&ProductInfo::dataLock());
    RestfulResult answer;
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        answer = call(QStringLiteral("device/current"));
        answered = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ContextRegistry::pinCount(context) == 1; }));
    EXPECT_TRUE(RunEnv::retireContext(context));
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_FALSE(deletion.done) << "the pin keeps the context";
    delete productLock;

    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.load(); }));
    worker.join();
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.object.value(QStringLiteral("sn")).toString(), QStringLiteral("SN-PIN"));
    EXPECT_EQ(answer.object.value(QStringLiteral("model")).toInt(), 7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return deletion.done.load(); }));
    EXPECT_TRUE(deletion.onGuiThread);
    EXPECT_EQ(call(QStringLiteral("device/current")).code, 1) << "the device is gone";
}

} // namespace
