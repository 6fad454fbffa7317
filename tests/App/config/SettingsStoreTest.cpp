// The per-device settings store on a temporary data root: reading records by kind, handing
// them out, the writes each change makes, reloads, kind changes, unsafe keys and failed writes.

#include "config/DeviceConfigHelper.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/Pointer.h"
#include "device/pointer/common/PointerSetting.h"
#include "support/DataFiles.h"
#include "support/DeviceDoubles.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using testsupport::writeFile;

/// A pointer logic that counts the records it builds.
class CountingPointer : public PointerDevice {
public:
    using PointerDevice::PointerDevice;
    BaseSetting* createSetting() override {
        ++built;
        return PointerDevice::createSetting();
    }
    int built = 0;
};

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        mouse.makeSetting = [] { return new MouseSetting; };
        folder = DeviceConfigHelper::settingFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { chmod(QFile::encodeName(folder).constData(), 0755); }

    QJsonObject readRecord(const QString& key) {
        QFile file(DeviceConfigHelper::settingPath(key));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static QByteArray record(const char* key, const char* deviceName, const char* extra = "") {
        return QStringLiteral("{\"key\":\"%1\",\"deviceName\":\"%2\"%3}")
            .arg(key, deviceName, extra)
            .toUtf8();
    }
    int lines(const char* text) {
        return testsupport::LogCapture::instance().matching(QString::fromUtf8(text)).size();
    }

    DeviceConfigHelper* store = DeviceConfigHelper::instance();
    QString folder;
    DeviceContext context;
    PointerDevice pointer{&context};
    /// A logic that makes mouse records, for kind changes.
    testsupport::LogicRecorder mouse{&context};
};

TEST_F(SettingsStore, ReadsEachKindByItsDeviceName) {
    writeFile(folder + "a.json", record("kind-mouse", "mouse", ",\"voiceKeyLong_function\":16"));
    writeFile(folder + "b.json", record("kind-pointer", "pointer"));
    writeFile(folder + "c.json", record("kind-zorvik", "zorvikmouse"));
    writeFile(folder + "d.json", record("kind-speaker", "speaker"));
    writeFile(folder + "e.json", "not json");
    writeFile(folder + "x.json.bak", record("kind-backup", "pointer"));
    writeFile(folder + "x.json~", record("kind-editor", "pointer"));
    store->loadAll();

    auto* mouseRecord = dynamic_cast<MouseSetting*>(store->find("kind-mouse"));
    ASSERT_NE(mouseRecord, nullptr);
    EXPECT_EQ(mouseRecord->voiceKeyLong_function, 16);
    EXPECT_EQ(mouseRecord->trKeyShort_function, MouseSetting().trKeyShort_function);
    EXPECT_NE(dynamic_cast<PointerSetting*>(store->find("kind-pointer")), nullptr);
    EXPECT_EQ(dynamic_cast<ZorvikMouseSetting*>(store->find("kind-pointer")), nullptr);
    EXPECT_NE(dynamic_cast<ZorvikMouseSetting*>(store->find("kind-zorvik")), nullptr);
    EXPECT_EQ(store->find("kind-speaker"), nullptr);
    EXPECT_EQ(store->find("kind-backup"), nullptr);
    EXPECT_EQ(store->find("kind-editor"), nullptr);
    EXPECT_EQ(lines("setting创建失败: 可能是没有找到对应的设备类型: "), 2);
}

TEST_F(SettingsStore, HandsOutOneRecordThatSavesEachNotifiedChangeOnce) {
    BaseSetting* first = store->initDeviceSetting("hand-out", &pointer);
    BaseSetting* second = store->initDeviceSetting("hand-out", &pointer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->key, "hand-out");

    testsupport::LogCapture::instance().clear();
    first->setValue(QStringLiteral("translation_fontSize"), QVariant(14));
    EXPECT_EQ(lines("Save Setting Change: "), 1);
    EXPECT_EQ(readRecord("hand-out").value("translation_fontSize").toInt(), 14);
    EXPECT_EQ(readRecord("hand-out").value("deviceName").toString(), "pointer");
}

TEST_F(SettingsStore, DirectWritesWaitForAnExplicitSave) {
    BaseSetting* record = store->initDeviceSetting("direct", &pointer);
    record->setValue(QStringLiteral("translation_fontSize"), QVariant(11));
    record->asr_typingOutputMode = 3;
    EXPECT_EQ(readRecord("direct").value("asr_typingOutputMode").toInt(), 0);
    EXPECT_TRUE(store->saveSetting(record));
    EXPECT_EQ(readRecord("direct").value("asr_typingOutputMode").toInt(), 3);

    record->asr_typingOutputMode = 4;
    store->saveAll();
    EXPECT_EQ(readRecord("direct").value("asr_typingOutputMode").toInt(), 4);
}

TEST_F(SettingsStore, ReloadKeepsTheLiveRecord) {
    BaseSetting* live = store->initDeviceSetting("reload", &pointer);
    live->translation_fontSize = 20;
    writeFile(folder + "reload.json", record("reload", "pointer", ",\"translation_fontSize\":9"));
    store->loadAll();
    EXPECT_EQ(store->find("reload"), live);
    EXPECT_EQ(store->initDeviceSetting("reload", &pointer), live);
    store->saveAll();
    EXPECT_EQ(readRecord("reload").value("translation_fontSize").toInt(), 20);
}

TEST_F(SettingsStore, RecordOfAnotherKindIsKeptAsBackupAndReplaced) {
    const QByteArray stored = record("moved", "mouse", ",\"voiceKeyLong_function\":16");
    writeFile(folder + "moved.json", stored);
    store->loadAll();
    ASSERT_NE(dynamic_cast<MouseSetting*>(store->find("moved")), nullptr);

    testsupport::LogCapture::instance().clear();
    BaseSetting* handed = store->initDeviceSetting("moved", &pointer);
    ASSERT_NE(dynamic_cast<PointerSetting*>(handed), nullptr);
    EXPECT_EQ(handed->key, "moved");
    EXPECT_EQ(store->find("moved"), handed);
    QFile backup(folder + "moved.json.bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), stored);
    EXPECT_GE(lines("initDeviceSetting - stored setting of kind"), 1);

    EXPECT_EQ(store->initDeviceSetting("moved", &pointer), handed) << "same kind: same record";
    EXPECT_NE(dynamic_cast<MouseSetting*>(store->initDeviceSetting("moved", &mouse)), nullptr);
}

TEST_F(SettingsStore, StoredRecordOfTheRightKindIsHandedOutWithoutBuildingOne) {
    writeFile(folder + "kept.json", record("kept", "pointer", ",\"translation_fontSize\":9"));
    store->loadAll();
    BaseSetting* stored = store->find("kept");
    ASSERT_NE(stored, nullptr);

    CountingPointer logic{&context};
    EXPECT_EQ(store->initDeviceSetting("kept", &logic), stored);
    EXPECT_EQ(logic.built, 0);
    EXPECT_EQ(stored->translation_fontSize, 9);

    BaseSetting* made = store->initDeviceSetting("new-key", &logic);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(logic.built, 1) << "no stored record: one is built";
    EXPECT_EQ(store->initDeviceSetting("new-key", &logic), made);
    EXPECT_EQ(logic.built, 1);
}

TEST_F(SettingsStore, KeysFromDevicesStayInsideTheFolder) {
    struct Case {
        const char* key;
        const char* file;
    };
    const Case cases[] = {{"../../x", "..%2F..%2Fx.json"},
                          {"a/b", "a%2Fb.json"},
                          {"c\\d%e", "c%5Cd%25e.json"},
                          {"tab\there", "tab%09here.json"},
                          {"..", "...json"},
                          {"Acme-Pen 2-22136-4660", "Acme-Pen 2-22136-4660.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(DeviceConfigHelper::settingPath(key), folder + QString::fromUtf8(c.file));
        BaseSetting* record = store->initDeviceSetting(key, &pointer);
        ASSERT_TRUE(store->saveSetting(record));
        EXPECT_TRUE(QFileInfo::exists(folder + QString::fromUtf8(c.file)));
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "../../x.json"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);

    // Read back under the key they were saved with.
    store->loadAll();
    EXPECT_NE(store->find("../../x"), nullptr);
}

TEST_F(SettingsStore, FailedWriteWarnsAndKeepsTheOldFile) {
    BaseSetting* record = store->initDeviceSetting("unwritable", &pointer);
    record->translation_fontSize = 12;
    ASSERT_TRUE(store->saveSetting(record));
    QFile file(DeviceConfigHelper::settingPath("unwritable"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // A read-only folder stops other users; the file-size limit stops root as well.
    chmod(QFile::encodeName(folder).constData(), 0555);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    testsupport::LogCapture::instance().clear();
    record->setValue(QStringLiteral("translation_fontSize"), QVariant(30));
    const bool saved_ok = store->saveSetting(record);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    chmod(QFile::encodeName(folder).constData(), 0755);

    EXPECT_FALSE(saved_ok);
    EXPECT_GE(lines("Setting not saved, the old file stays:"), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(record->translation_fontSize, 30) << "the record keeps the change in memory";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST_F(SettingsStore, NoRecordAndNoLogicGivesNull) {
    EXPECT_EQ(store->initDeviceSetting("never-seen", nullptr), nullptr);
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching(QString::fromUtf8(
                                "initDeviceSetting  - 没有setting，且没有setting的创建逻辑!"),
                            QsLogging::ErrorLevel)
                  .size(),
              1);
    EXPECT_EQ(lines("send eror event to statistic: \"initDeviceSetting  - 没有setting"), 1);
}

} // namespace
