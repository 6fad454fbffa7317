/*
 * Tests for the RunEnv dump routines, which write diagnostic text files into the logs folder under
 * the app data path: the device configuration guide, the language guide, the HID interface list
 * and the Bluetooth scan log. Each test prepares its inputs through the shared configuration, the
 * Languages singleton or a fake HID backend. It then calls one dump, reads the written file back
 * with readFile, and compares it with a golden file, an expected text built the same way, or
 * specific lines. The Bluetooth tests also drive the log's open and close cycle, including from a
 * second thread, and count the completion toast through ToastRecorder.
 */
#include "RunEnvFixture.h"

#include "RunEnvLog.h"
#include "TUI.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/common/HidBackend.h"
#include "logic/common/HidHelper.h"
#include "support/FakeHidBackend.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <hidapi.h>

#include "support/TestSupport.h"

namespace {

// Returns an empty string when the file cannot be opened, so a missing dump fails the emptiness or
// equality checks instead of throwing. The bytes are decoded as UTF-8 because the dumps carry
// Chinese headings and names.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every dump file the tests read back is looked up in this folder under the app data path.
QString logsDir() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/logs");
}

// Translations are loaded first so the guide is written with the texts the golden file holds. An
// auth code is stored beforehand so the last check can show that the dump leaves it out.
TEST(DumpsTest, DeviceConfigGuideMatchesTheGoldenFile) {
    TUI::initTranslations();
    const QString secret = QStringLiteral("SECRET-AUTH-7788");
    Configurations::get()->appConfig.setValue(QStringLiteral("/Setting/FeedbackAuthCode"), secret);
    RunEnv::dumpDeviceConfig();
    const QString text = readFile(logsDir() + QStringLiteral("/设备配置.md"));
    ASSERT_FALSE(text.isEmpty());
    // Line ends must be plain LF, so the comparison with the golden file does not depend on the
    // platform.
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));

    // Everything up to and including this heading is fixed text checked against the golden file.
    // What follows depends on the registered device factories and is rebuilt from them below.
    const QString heading = QStringLiteral("# 6. 设备创建工厂信息\n");
    const int at = text.indexOf(heading);
    ASSERT_GE(at, 0);
    const QString golden = readFile(testsupport::sourceDir() +
                                    QStringLiteral("/tests/App/runenv/golden/device-config.md"));
    // left(at + heading.size()) keeps the heading itself, so the golden file must end with this
    // heading and its newline.
    EXPECT_EQ(text.left(at + heading.size()), golden);

    // The factories and their products belong to the device model; each dump appears in order.
    QString factories;
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList())
        factories += factory->dump() + QLatin1Char('\n');
    // Each factory dump is followed by one newline, and the section ends with one extra newline.
    // For example, factories dumping "A" and "B" give "A\nB\n\n".
    EXPECT_EQ(text.mid(at + heading.size()), factories + QLatin1Char('\n'));
    EXPECT_FALSE(text.contains(secret));
}

// Two AIUI parameter sets are bound to ASR, first for area 2 and then for area 1. This order lets
// the binding check below show that lines are sorted by area and not by insertion. A fallback key
// and host are stored so the test can check that the host is used and the key is masked.
TEST(DumpsTest, LanguageGuideListsEnginesParametersAndBindingsWithoutSecrets) {
    const QString secret = QStringLiteral("SECRET-AIUI-4411");
    Configurations::get()->appConfig.setValue(QStringLiteral("/EngineFallback/aiuiV1ApiKey"),
                                              secret);
    Configurations::get()->appConfig.setValue(QStringLiteral("/EngineFallback/aiuiHost"),
                                              QStringLiteral("aiui.example"));
    Languages* languages = Languages::instance();
    const QVector<Languages::LanguageParam*> aiui = languages->paramsOfType(Engines::AIUI);
    // At least two AIUI parameter sets are needed so that each area gets its own binding.
    ASSERT_GE(aiui.size(), 2);
    languages->addLanguageSetting(aiui[1]->sectionKey(), QStringLiteral("ASR"), 2,
                                  QStringLiteral("c3d17e90,AIUI"));
    languages->addLanguageSetting(aiui[0]->sectionKey(), QStringLiteral("ASR"), 1,
                                  QStringLiteral("c3d17e90,AIUI"));

    RunEnv::dumpLanguage();
    const QString text = readFile(logsDir() + QStringLiteral("/语言配置.txt"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("========语言配置文档======"));
    EXPECT_TRUE(lines.contains(QStringLiteral("zh - 中文")));

    // Collects the lines after an exact heading, up to the first empty line. If the heading is
    // missing, indexOf gives -1, the start index becomes 0, and the i > 0 condition ends the loop
    // at once, so the result is an empty list.
    const auto section = [&lines](const QString& heading) {
        QStringList body;
        for (int i = lines.indexOf(heading) + 1; i > 0 && i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                break;
            body << lines[i];
        }
        return body;
    };
    // Headings are matched exactly, including the trailing space the dump writes after the closing
    // equals signs.
    EXPECT_EQ(section(QStringLiteral("===== 引擎分类 EngineCatetory ====== ")),
              (QStringList{"ASR:0", "TRANS:1", "OCR:2", "TTS:3", "CATEGORY_UNKNOWN:4"}));
    const QStringList types = section(QStringLiteral("===== 引擎种类 EngineType ====== "));
    // There are thirteen engine types, numbered 0 to 12, with AIUI first and ENGINE_UNKNOWN last.
    ASSERT_EQ(types.size(), 13);
    EXPECT_EQ(types.first(), QStringLiteral("AIUI:0"));
    EXPECT_EQ(types.last(), QStringLiteral("ENGINE_UNKNOWN:12"));
    EXPECT_TRUE(section(QStringLiteral("===== 系统中可用的引擎, 及其对应的AppId ====== "))
                    .contains(QStringLiteral("讯飞 AIUI V1 : key - \"c3d17e90,AIUI\"")));

    // Parameters by engine type, then id.
    const QStringList params = section(QStringLiteral("===== 引擎参数 ====== "));
    // One line per entry of paramsBySection, so no parameter is skipped or written twice.
    ASSERT_EQ(params.size(), languages->paramsBySection().size());
    EXPECT_TRUE(params.first().startsWith(QStringLiteral("AIUI - {Key: \"")))
        << params.first().toStdString();
    EXPECT_TRUE(params.first().contains(QStringLiteral(" , Param: ")));

    // Bindings by area: the area-1 one first, each with its masked engine text.
    const QStringList bindings =
        section(QStringLiteral("===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== "));
    // bindings[0] is the area-1 binding even though it was added second.
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_TRUE(bindings[0].startsWith(QStringLiteral("1 - ASR : param: AIUI - {Key: ")))
        << bindings[0].toStdString();
    EXPECT_TRUE(bindings[1].startsWith(QStringLiteral("2 - ASR : param: ")));
    // The stored host appears as a wss URL and the app key is shown only as three asterisks; the
    // stored key itself must not appear anywhere in the file.
    EXPECT_TRUE(bindings[0].contains(QStringLiteral("wss://aiui.example/v1/aiui")));
    EXPECT_TRUE(bindings[0].contains(QStringLiteral("appKey: ***")));
    EXPECT_FALSE(text.contains(secret));
}

// When app_languages.json exists under config/language, the UI language list is taken from it
// alone. The listed ja entry appears on its own line, and no zh entry is written.
TEST(DumpsTest, UiLanguagesFromTheListFileWhenItHasOne) {
    const QString dir =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/language");
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/app_languages.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"languageCode":"ja","languageName":"日本語"}])");
    file.close();
    RunEnv::dumpLanguage();
    const QString text = readFile(logsDir() + QStringLiteral("/语言配置.txt"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nja - 日本語\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("zh - ")));
    // The list file is removed so that later dumps fall back to the default language list.
    QFile::remove(file.fileName());
}

// Two interfaces are added to the fake backend. For each one, the expected text is built with the
// same DeviceHardwareInfo formatting from an equivalent hid_device_info. The dump must enumerate
// once and write each record followed by a blank line.
TEST(DumpsTest, HidDumpListsEveryInterfaceThenAnEmptyLine) {
    // Two makers' interfaces: the dump asks for every vendor and product.
    struct Interface {
        const char* path;
        unsigned short vendorId;
        unsigned short productId;
        const wchar_t* manufacturer;
        const wchar_t* product;
    };
    const Interface interfaces[] = {{"/dev/hidraw7", 0x2b7d, 0x0a52, L"凯维尔", L"翻页笔"},
                                    {"/dev/hidraw8", 0x046d, 0xc31c, L"Logi", L"Keyboard"}};
    hidtest::FakeHidBackend backend;
    QString expected;
    for (const Interface& i : interfaces) {
        hidtest::FakeEntry entry;
        entry.path = i.path;
        entry.vendorId = i.vendorId;
        entry.productId = i.productId;
        entry.manufacturer = i.manufacturer;
        entry.product = i.product;
        backend.addEntry(entry);
        // Zero-initialised so that fields not set here, such as next, are null. The const_casts
        // are needed only because hid_device_info holds non-const pointers.
        hid_device_info info{};
        info.path = const_cast<char*>(i.path);
        info.vendor_id = i.vendorId;
        info.product_id = i.productId;
        info.manufacturer_string = const_cast<wchar_t*>(i.manufacturer);
        info.product_string = const_cast<wchar_t*>(i.product);
        info.serial_number = const_cast<wchar_t*>(L"");
        expected += DeviceHardwareInfo(&info).toText() + QStringLiteral("\n\n");
    }
    RunEnv::dumpHid();
    // Exactly one enumeration: the dump asks for every vendor and product in a single call instead
    // of one call per device.
    EXPECT_EQ(backend.enumerations(), 1);
    const QString text = readFile(logsDir() + QStringLiteral("/当前Usb设备.log"));
    // Each record is followed by "\n\n", and the file ends with one more "\n".
    EXPECT_EQ(text, expected + QStringLiteral("\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("翻页笔"))) << text.toStdString();
}

// The log is opened at scan start and closed at scan finish. Closing shows the completion toast
// once, and a second close with no open log must not show it again.
TEST(DumpsTest, BluetoothLogLivesFromScanStartToFinish) {
    EXPECT_FALSE(RunEnv::isLogOpen());
    RunEnv::openBlueToothLog();
    ASSERT_TRUE(RunEnv::isLogOpen());
    // The path is taken while the log is open; after closing, only this path is left to read the
    // file back.
    const QString path = RunEnv::logFile->fileName();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("当前蓝牙设备-")));
    EXPECT_TRUE(RunEnvLog::writeBlueToothLog(QStringLiteral("设备 A1:B2\n")));
    // The recorder is cleared just before closing, so the count below sees only the toast from
    // this close.
    testsupport::ToastRecorder::instance().clear();
    RunEnv::closeBlueToothLog();
    EXPECT_FALSE(RunEnv::isLogOpen());
    EXPECT_EQ(readFile(path), QStringLiteral("设备 A1:B2\n"));
    EXPECT_EQ(
        testsupport::ToastRecorder::instance().count(0, QStringLiteral("蓝牙设备检索完成!"), 2000),
        1);
    // The recorder is not cleared between the two closes, so a count still at one shows that the
    // second close added no toast.
    RunEnv::closeBlueToothLog();
    EXPECT_TRUE(testsupport::ToastRecorder::instance().count(0, QStringLiteral("蓝牙设备检索完成!"),
                                                             2000) == 1)
        << "a second finish without a start shows nothing";
}

// Bluetooth threads write while the GUI thread opens and closes the log: each line lands whole
// in a log that is open, none reaches a closed one.
TEST(DumpsTest, BluetoothLogLinesFromAnotherThreadMeetOnlyAnOpenLog) {
    // The writer loops until done and counts only the writes that report success, meaning they
    // reached an open log.
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        while (!done)
            if (RunEnvLog::writeBlueToothLog(QStringLiteral("line\n")))
                ++written;
    });
    QStringList paths;
    // Thirty open and close rounds of about 1 ms each, so the writer's lines fall both inside and
    // outside open periods.
    for (int round = 0; round < 30; ++round) {
        RunEnv::openBlueToothLog();
        paths << RunEnv::logFile->fileName();
        QThread::msleep(1);
        RunEnv::closeBlueToothLog();
    }
    done = true;
    writer.join();
    // Once the last close has happened, a write must report failure.
    EXPECT_FALSE(RunEnvLog::writeBlueToothLog(QStringLiteral("late\n")));
    EXPECT_GT(written.load(), 0);
    // Logs of one second share a name, and a new one truncates: only whole lines are checked.
    paths.removeDuplicates();
    for (const QString& path : paths) {
        const QString text = readFile(path);
        // Each line is exactly five characters ("line" plus LF). A file holds only whole lines
        // when its size is five times the number of "line\n" matches; for example, 3 lines give 15
        // characters.
        EXPECT_EQ(text.count(QStringLiteral("line\n")) * 5, text.size()) << path.toStdString();
    }
}

// The first dump connects the scan's start and finish to the Bluetooth log; every dump scans.
TEST(DumpsTest, BluetoothDumpOpensTheLogForEachScan) {
    // The same monitor is used in both rounds. Each dump must open the log, and emitting
    // finishScan must close it and show one toast. The second round checks that a later dump opens
    // the log again.
    BlueToothMonitor* monitor = RunEnv::blueToothMonitor();
    for (int round = 0; round < 2; ++round) {
        RunEnv::dumpBlueTooth();
        ASSERT_TRUE(RunEnv::isLogOpen()) << round;
        testsupport::ToastRecorder::instance().clear();
        emit monitor->finishScan();
        EXPECT_FALSE(RunEnv::isLogOpen());
        EXPECT_EQ(testsupport::ToastRecorder::instance().count(
                      0, QStringLiteral("蓝牙设备检索完成!"), 2000),
                  1);
    }
}

} // namespace
