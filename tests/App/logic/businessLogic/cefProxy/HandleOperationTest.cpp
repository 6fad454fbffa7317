#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"

#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceTab.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"
#include "logic/businessLogic/cefProxy/IDialogProvider.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "support/DeviceDoubles.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
/// Answers every dialog from the script and remembers what it was asked.
struct ScriptedDialogs : IDialogProvider {
    QString file;
    QString folder;
    bool acceptShortcut = false;
    QString shortcut;
    int opened = 0;
    bool lastHasPreset = false;
    QString lastName;
    QString lastValue;

    QString openFile(const QString&) override {
        ++opened;
        runWhileOpen();
        return file;
    }
    QString openFolder(const QString&, const QString& startFolder) override {
        ++opened;
        lastStartFolder = startFolder;
        // What the dialog's event loop would run meanwhile.
        runWhileOpen();
        return folder;
    }
    QString lastStartFolder;
    std::function<void()> whileOpen;
    bool inWhileOpen = false;
    // Once per outer dialog: a dialog opened by a call meanwhile runs nothing more.
    void runWhileOpen() {
        if (!whileOpen || inWhileOpen)
            return;
        inWhileOpen = true;
        whileOpen();
        inWhileOpen = false;
    }
    bool pickShortcut(bool, bool hasPreset, const QString& name, const QString& value,
                      QString& chosen) override {
        ++opened;
        runWhileOpen();
        lastHasPreset = hasPreset;
        lastName = name;
        lastValue = value;
        chosen = shortcut;
        return acceptShortcut;
    }
};

DeviceTab tab(const QString& url) {
    DeviceTab result;
    result.url = url;
    result.tabName = url.toUpper();
    return result;
}

QStringList urls(const QJsonArray& array) {
    QStringList list;
    for (const QJsonValue& value : array) {
        list << value.toObject().value(QStringLiteral("url")).toString();
    }
    return list;
}

QString storedText(int model, const QStringList& tabUrls) {
    QJsonArray array;
    for (const QString& url : tabUrls) {
        array.append(QJsonObject{{"url", url}});
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"tabModel", model}, {"tabArr", array}}).toJson());
}

/// The operation queries as the registry runs them, with scripted dialogs, a recording folder
/// opener, a recorder in the main window's place and a mouse as the current device.
class HandleOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::LogCapture::instance();
        IDistributor::instance().clear();
        m_handler = std::make_unique<Handle_Operation>();
        IDialogProvider::install(&dialogs);
        Handle_Operation::setFolderOpener([this](const QString& folder) {
            opened << folder;
            return openerWorks;
        });
        testsupport::LogCapture::instance().clear();
    }

    void TearDown() override {
        RunEnv::currentDevice = nullptr;
        Handle_Operation::setFolderOpener({});
        IDialogProvider::install(nullptr);
        IDistributor::instance().clear();
        if (m_context) {
            delete m_context->setting;
            delete m_context->productInfo;
        }
    }

    RestfulResult call(const QString& name, QMap<QString, QVariant> params = {}) {
        const IDistributor::EntryPtr entry = IDistributor::instance().find(1, name);
        EXPECT_TRUE(entry) << name.toStdString();
        return entry ? entry->handler(nullptr, &params) : RestfulResult();
    }

    /// A mouse of the model with the product's tabs becomes the current device.
    MouseSetting* useMouse(int model, const QStringList& productUrls) {
        m_context = std::make_unique<DeviceContext>();
        m_context->device = new DeviceHardwareInfo();
        m_context->device->model = model;
        m_context->productInfo = new ProductInfo();
        for (const QString& url : productUrls) {
            m_context->productInfo->tabs.push_back(tab(url));
        }
        auto* setting = new MouseSetting();
        m_context->setting = setting;
        RunEnv::currentDevice = m_context.get();
        return setting;
    }

    /// The devices the queries had the main window detach, in order.
    QList<DeviceContext*> removed() const {
        QList<DeviceContext*> found;
        for (const testsupport::MainWindowCalls::Call& call : window.calls("detachDevice"))
            found << call.arg<DeviceContext*>(0);
        return found;
    }

    ScriptedDialogs dialogs;
    testsupport::MainWindowCalls window{"reloadWebTab()", "onOpenSetting()", "refreshPage()"};
    QStringList opened;
    bool openerWorks = true;

private:
    std::unique_ptr<Handle_Operation> m_handler;
    std::unique_ptr<DeviceContext> m_context;
};

TEST_F(HandleOperationTest, RegistersTwentyQueriesWithTheirThreads) {
    const QList<IDistributor::EntryPtr> entries = IDistributor::instance().entries();
    ASSERT_EQ(entries.size(), 20);
    const IDistributor::EntryPtr detect =
        IDistributor::instance().find(1, "operation/oneKeyDetect");
    const IDistributor::EntryPtr list = IDistributor::instance().find(1, "operation/aiPageList");
    ASSERT_TRUE(detect && list);
    EXPECT_TRUE(detect->runOnMainThread);
    EXPECT_FALSE(list->runOnMainThread);
    EXPECT_EQ(IDistributor::instance().find(1, "operation/setNeedRecord")->description,
              IDistributor::instance().find(1, "operation/getNeedRecord")->description);
}

TEST_F(HandleOperationTest, OpenDialogAnswersThePathOrAMissingTypeError) {
    struct Case {
        QMap<QString, QVariant> params;
        int code;
        QString message;
        QString data;
        int dialogs;
    };
    dialogs.folder.clear();
    dialogs.file = QStringLiteral("/tmp/chosen.txt");
    const Case cases[] = {
        {{{"type", "folder"}}, 0, "成功获取", R"({"path":""})", 1},
        {{{"type", "File"}}, 0, "成功获取", R"({"path":""})", 0},
        {{{"type", "file"}}, 0, "成功获取", R"({"path":"/tmp/chosen.txt"})", 1},
        {{}, 1, "参数传入错误, 请传入type", QString(), 0},
    };
    for (const Case& c : cases) {
        dialogs.opened = 0;
        const RestfulResult result = call("operation/openDialog", c.params);
        const QJsonObject answer = QJsonDocument::fromJson(result.toJson(true).toUtf8()).object();
        const std::string shown = result.toJson(true).toStdString();
        EXPECT_EQ(answer.value("code").toInt(-1), c.code) << shown;
        EXPECT_EQ(answer.value("message").toString(), c.message) << shown;
        EXPECT_EQ(answer.contains("data"), !c.data.isEmpty()) << shown;
        EXPECT_EQ(answer.value("data").toString(), c.data) << shown;
        EXPECT_EQ(dialogs.opened, c.dialogs) << shown;
    }
}

TEST_F(HandleOperationTest, OneKeyOpenFileStoresTheChosenFileInTheMouseSetting) {
    MouseSetting* setting = useMouse(7, {});
    RestfulResult cancelled = call("operation/oneKeyOpenFile");
    EXPECT_EQ(cancelled.code, 1);
    EXPECT_EQ(cancelled.message, "操作取消!");
    EXPECT_TRUE(setting->fileLocation.isEmpty());

    dialogs.file = QStringLiteral("/home/u/report.pdf");
    RestfulResult chosen = call("operation/oneKeyOpenFile");
    EXPECT_EQ(chosen.code, 0);
    EXPECT_EQ(chosen.data, R"({"path":"/home/u/report.pdf"})");
    EXPECT_EQ(setting->fileLocation, "/home/u/report.pdf");
}

TEST_F(HandleOperationTest, ShortcutKeyAnswersTheAcceptedShortcutAndStartsEmptyWithoutAValue) {
    dialogs.acceptShortcut = true;
    dialogs.shortcut = QStringLiteral("Ctrl+K");
    RestfulResult accepted =
        call("operation/shortcutKey", {{"settingName", "search"}, {"settingValue", "Ctrl+J"}});
    EXPECT_EQ(accepted.code, 0);
    EXPECT_EQ(accepted.data, R"({"shortcutKey":"Ctrl+K"})");
    EXPECT_TRUE(dialogs.lastHasPreset);
    EXPECT_EQ(dialogs.lastName, "search");
    EXPECT_EQ(dialogs.lastValue, "Ctrl+J");

    dialogs.acceptShortcut = false;
    RestfulResult rejected = call("operation/shortcutKey", {{"settingName", "search"}});
    EXPECT_EQ(rejected.code, 1);
    EXPECT_EQ(rejected.message, "取消设置");
    EXPECT_FALSE(dialogs.lastHasPreset);
    EXPECT_TRUE(dialogs.lastName.isEmpty());
}

TEST_F(HandleOperationTest, OpenPathOpensOnlyExistingFoldersAndTheFolderOfAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("notes.txt");
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        QString path;
        bool openerWorks;
        int code;
        QString folder;
    };
    const Case cases[] = {
        {dir.path(), true, 0, dir.path()},
        {file, true, 0, dir.path()},
        {dir.filePath("missing"), true, 1, QString()},
        {QString(), true, 1, QString()},
        {dir.path(), false, 1, dir.path()},
    };
    for (const Case& c : cases) {
        opened.clear();
        openerWorks = c.openerWorks;
        testsupport::LogCapture::instance().clear();
        const RestfulResult result = call("operation/openPath", {{"path", c.path}});
        EXPECT_EQ(result.code, c.code) << c.path.toStdString();
        EXPECT_EQ(opened, c.folder.isEmpty() ? QStringList() : QStringList{c.folder})
            << c.path.toStdString();
        if (c.code == 1) {
            EXPECT_EQ(result.message, "操作取消!");
            EXPECT_TRUE(
                !testsupport::LogCapture::instance().matching("目录打开失败 " + c.path).isEmpty());
        }
    }
    EXPECT_EQ(call("operation/openPath").message, "参数传入错误, 请传入path");
}

TEST_F(HandleOperationTest, NeedRecordReadsTextsAsQtBooleans) {
    AppConfig& config = Configurations::get()->appConfig;
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"FALSE", false}, {"0", false}, {"yes", true}, {"", false},
    };
    for (const auto& [text, expected] : cases) {
        config.setEnableRawFileSave(!expected);
        EXPECT_EQ(call("operation/setNeedRecord", {{"enable", text}}).code, 0);
        EXPECT_EQ(config.enableRawFileSave, expected) << text;
    }
    config.setEnableRawFileSave(true);
    EXPECT_EQ(call("operation/setNeedRecord", {{"other", "0"}}).code, 0);
    EXPECT_TRUE(config.enableRawFileSave);
    EXPECT_EQ(call("operation/getNeedRecord").data, R"({"NeedRecord":true})");
    EXPECT_EQ(call("operation/setNeedRecord").message, "请求没有参数");
}

TEST_F(HandleOperationTest, SetRecordPathKeepsTheOldPathWhenCancelled) {
    AppConfig& config = Configurations::get()->appConfig;
    config.setDefaultRecordPath(QStringLiteral("/data/record"));
    EXPECT_EQ(call("operation/setRecordPath").message, "操作取消!");
    EXPECT_EQ(call("operation/recordPath").data, R"({"path":"/data/record"})");

    dialogs.folder = QStringLiteral("/data/other");
    EXPECT_EQ(call("operation/setRecordPath").data, R"({"path":"/data/other"})");
    EXPECT_EQ(config.defaultRecordPath, "/data/other");
}

TEST_F(HandleOperationTest, SetRecordPathOpensOneDialogAtATimeInTheCurrentFolder) {
    QTemporaryDir dir;
    AppConfig& config = Configurations::get()->appConfig;
    config.setDefaultRecordPath(dir.path());
    QList<RestfulResult> meanwhile;
    dialogs.whileOpen = [&] {
        for (int i = 0; i < 3; ++i)
            meanwhile << call("operation/setRecordPath");
    };
    dialogs.folder = dir.filePath("chosen");
    EXPECT_EQ(call("operation/setRecordPath").code, 0);
    EXPECT_EQ(dialogs.opened, 1) << "calls while it is open stack no dialog";
    EXPECT_EQ(dialogs.lastStartFolder, dir.path());
    ASSERT_EQ(meanwhile.size(), 3);
    for (const RestfulResult& answer : meanwhile) {
        EXPECT_EQ(answer.code, 1);
        EXPECT_EQ(answer.message, "已有对话框打开, 请先关闭它");
    }
    EXPECT_EQ(config.defaultRecordPath, dir.filePath("chosen"));

    // Closed again: the next call opens it, in no folder when the record folder is gone.
    dialogs.whileOpen = nullptr;
    config.setDefaultRecordPath(dir.filePath("gone"));
    dialogs.folder.clear();
    EXPECT_EQ(call("operation/setRecordPath").message, "操作取消!");
    EXPECT_EQ(dialogs.opened, 2);
    EXPECT_EQ(dialogs.lastStartFolder, QString());
}

// Every dialog query against every other while its dialog is open: one dialog, and each
// call meanwhile answers busy.
TEST_F(HandleOperationTest, EveryDialogQueryOpensOneDialogAtATime) {
    const QList<std::pair<const char*, QMap<QString, QVariant>>> queries = {
        {"operation/openDialog", {{"type", "file"}}},
        {"operation/openDialog", {{"type", "folder"}}},
        {"operation/oneKeyOpenFile", {}},
        {"operation/shortcutKey", {}},
        {"operation/setRecordPath", {}},
    };
    dialogs.file = QStringLiteral("/data/a.txt");
    dialogs.folder = QStringLiteral("/data");
    dialogs.acceptShortcut = true;
    dialogs.shortcut = QStringLiteral("Ctrl+C");
    for (const auto& first : queries) {
        dialogs.opened = 0;
        QList<RestfulResult> meanwhile;
        dialogs.whileOpen = [&] {
            for (const auto& other : queries)
                meanwhile << call(QString::fromLatin1(other.first), other.second);
        };
        EXPECT_EQ(call(QString::fromLatin1(first.first), first.second).code, 0) << first.first;
        dialogs.whileOpen = nullptr;
        EXPECT_EQ(dialogs.opened, 1) << first.first << ": calls while it is open stack no dialog";
        ASSERT_EQ(meanwhile.size(), queries.size());
        for (const RestfulResult& answer : meanwhile) {
            EXPECT_EQ(answer.code, 1) << first.first << " then " << answer.request.toStdString();
            EXPECT_EQ(answer.message, "已有对话框打开, 请先关闭它");
        }
        // Closed again: the next one opens.
        EXPECT_EQ(call(QString::fromLatin1(first.first), first.second).code, 0) << first.first;
        EXPECT_EQ(dialogs.opened, 2) << first.first;
    }
    // A type that opens no dialog takes no turn.
    dialogs.whileOpen = [&] {
        EXPECT_EQ(call(QStringLiteral("operation/openDialog"), {{"type", "File"}}).code, 0);
    };
    EXPECT_EQ(call(QStringLiteral("operation/oneKeyOpenFile")).code, 0);
}

TEST_F(HandleOperationTest, OpenRecordPathRefusesAMissingFolder) {
    QTemporaryDir dir;
    AppConfig& config = Configurations::get()->appConfig;
    config.setDefaultRecordPath(dir.path());
    EXPECT_EQ(call("operation/openRecordPath").code, 0);
    EXPECT_EQ(opened, QStringList{dir.path()});
    config.setDefaultRecordPath(dir.filePath("gone"));
    EXPECT_EQ(call("operation/openRecordPath").message, "操作取消!");
}

TEST_F(HandleOperationTest, FindFirmwareReportsTheFlag) {
    RunEnv::foundFirmware = false;
    EXPECT_EQ(call("operation/findFirmware").data, R"({"foundFirmware":false})");
}

TEST_F(HandleOperationTest, MergeKeepsTheUserArrangementAndPutsNewTabsFirst) {
    struct Case {
        const char* what;
        QStringList product;
        QString stored;
        QStringList expected;
    };
    const Case cases[] = {
        {"no arrangement", {"a", "b", "c"}, QString(), {"b", "c"}},
        {"arrangement", {"a", "b", "c"}, storedText(5, {"c", "b"}), {"c", "b"}},
        {"product gained d", {"a", "b", "c", "d"}, storedText(5, {"c", "b"}), {"d", "c", "b"}},
        {"another model", {"a", "b", "c"}, storedText(6, {"c"}), {"b", "c"}},
        {"empty tabArr", {"a", "b", "c"}, storedText(5, {}), {"b", "c"}},
        {"broken text", {"a", "b"}, QStringLiteral("{\"tabModel\":5,"), {"b"}},
        {"one product tab", {"a"}, QString(), {}},
    };
    for (const Case& c : cases) {
        std::vector<DeviceTab> product;
        for (const QString& url : c.product) {
            product.push_back(tab(url));
        }
        EXPECT_EQ(urls(Handle_Operation::mergeTabs(product, c.stored, 5)), c.expected) << c.what;
    }
}

TEST_F(HandleOperationTest, SetAiPageListStoresOnlyProductTabsAndQueuesOneReload) {
    MouseSetting* setting = useMouse(5, {"a", "b", "c"});
    const QByteArray list =
        QJsonDocument(QJsonArray{QJsonObject{{"url", "c"}}, QJsonObject{{"url", "evil"}},
                                 QJsonObject{{"url", "b"}}})
            .toJson()
            .toBase64();
    RestfulResult stored = call("operation/setAiPageList", {{"list", QString::fromLatin1(list)}});
    EXPECT_EQ(stored.message, "成功获取");
    EXPECT_EQ(window.count("reloadWebTab"), 0) << "the reload runs after the answer";
    QCoreApplication::processEvents();
    EXPECT_EQ(window.count("reloadWebTab"), 1);
    EXPECT_TRUE(!testsupport::LogCapture::instance().matching("evil").isEmpty());
    EXPECT_EQ(urls(QJsonDocument::fromJson(call("operation/aiPageList").data.toUtf8()).array()),
              (QStringList{"c", "b"}));
    EXPECT_TRUE(setting->mTab_info.contains("\"tabModel\":5"));

    EXPECT_EQ(call("operation/setAiPageList", {{"other", "x"}}).code, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.count("reloadWebTab"), 1);
}

TEST_F(HandleOperationTest, PageQueriesWithoutADeviceOrParameters) {
    EXPECT_EQ(call("operation/aiPageList").message, "操作取消!");
    EXPECT_EQ(call("operation/setAiPageList").message, "请求没有参数");
    EXPECT_EQ(call("operation/refreshPage").data, "{}");
    call("operation/openSettings");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.count("refreshPage"), 1);
    EXPECT_EQ(window.count("onOpenSetting"), 1);
}

TEST_F(HandleOperationTest, OpenSeltraFailsWhenTheOfficeProgramIsMissing) {
    useMouse(5, {});
    const RestfulResult result = call("operation/openSeltra");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, "执行失败");
}

/// A listener that only holds a context.
using HoldingListener = testsupport::ListenerRecorder;

TEST_F(HandleOperationTest, SearchDeviceForgetsEveryContextOnceAndRunsTheEnabledScans) {
    struct Case {
        const char* name;
        bool bluetoothOff;
        bool adapter;
        int bluetoothScans;
    };
    const Case cases[] = {
        {"Bluetooth off", true, true, 0},
        {"no adapter", false, false, 0},
        {"both scans", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> bluetoothScans{0};
        std::atomic<int> hidScans{0};
        Handle_Operation::setDeviceScans(
            {[&c] { return c.adapter; }, [&] { ++bluetoothScans; }, [&] { ++hidScans; }});
        Configurations::get()->appConfig.disableBlueTooth = c.bluetoothOff;
        // Two listeners of one device hold the same context: deleting it twice would crash.
        auto* context = new DeviceContext();
        HoldingListener first;
        HoldingListener second;
        first.setContext(context);
        second.setContext(context);
        RunEnv::deviceListeners.insert(QStringLiteral("a"), &first);
        RunEnv::deviceListeners.insert(QStringLiteral("b"), &second);
        RunEnv::deviceContexts.insert(QStringLiteral("a"), context);
        RunEnv::currentDevice = context;
        window.clear();

        const RestfulResult result = call(QStringLiteral("operation/btnSearchDevice"));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("设置成功"));
        EXPECT_EQ(removed(), QList<DeviceContext*>{context});
        EXPECT_EQ(RunEnv::currentDevice, nullptr);
        EXPECT_TRUE(RunEnv::deviceListeners.isEmpty());
        EXPECT_TRUE(RunEnv::deviceContexts.isEmpty());
        // The Bluetooth worker starts before the HID one, so a skipped scan stays skipped.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return hidScans == 1 && bluetoothScans == c.bluetoothScans; }, 30000));
        EXPECT_EQ(bluetoothScans, c.bluetoothScans);
        first.setContext(nullptr);
        second.setContext(nullptr);
    }
    Handle_Operation::setDeviceScans({});
    Configurations::get()->appConfig.disableBlueTooth = false;
}

TEST_F(HandleOperationTest, UpgradeFirmwareWithoutADeviceAnswersAtOnce) {
    const RestfulResult result = call(QStringLiteral("operation/upgradeFirmware"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("设置成功"));
}

} // namespace
