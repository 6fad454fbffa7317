/*
 * Runs UsbOtaHelper against OtaFakeBackend, which models a device, answers its reports and records
 * every open, close, write and the flashed image. Each test writes a firmware file into a
 * temporary folder, starts the helper and then polls isUpdating or spies on upgradeFailed and
 * checkOtaResult, because the update and the probe run on their own thread. The fixture stores
 * every upgradeProgress value so that the last percentage and the earlier ones can be checked.
 */
#include "OtaFakeBackend.h"
#include "support/TestSupport.h"

#include "logic/common/CheckOtaThread.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "logic/common/UsbOtaHelper.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace otatest;

namespace {

/// A helper, the fake device on interface 1 and an image file.
struct HelperFixture : ::testing::Test {
    OtaFakeBackend hid;
    UsbOtaHelper helper;
    DeviceHardwareInfo info;
    QTemporaryDir dir;
    std::vector<int> progress;

    // The fixture's info carries interface 0, yet the tests expect traffic on the "ota" entry and
    // none on "listener". A listener-only device also fails. So the helper finds the update
    // interface from the vendor and product ids, not from info.interfaceNumber.
    void SetUp() override {
        addOtaDevice(hid);
        info.vendorId = 0x1234;
        info.productId = 0x5678;
        info.interfaceNumber = 0;
        QObject::connect(&helper, &UsbOtaHelper::upgradeProgress,
                         [this](int value) { progress.push_back(value); });
    }
    // Every call rewrites the same fw.bin, so a later call replaces the image an earlier call
    // wrote. The data is flushed when file is destroyed at return.
    QString imageFile(const QByteArray& image) {
        const QString path = dir.filePath(QStringLiteral("fw.bin"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(image);
        return path;
    }
};

TEST_F(HelperFixture, UpdatesTheDeviceOnTheInterfaceAfterTheListeners) {
    // Two image sizes, 4097 and 4407 (55 * 80 + 7). The device model is reset before each size so
    // that flash and reset state come only from that run.
    for (int size : {4097, 55 * 80 + 7}) {
        SCOPED_TRACE(size);
        progress.clear();
        {
            // The update thread changes the device model too, so every access holds the fake's
            // lock.
            auto guard = hid.lock();
            hid.device = OtaDeviceModel();
        }
        const QByteArray image = patternImage(size);
        helper.startUsbThread(imageFile(image), info);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !helper.isUpdating(); }, 20000));
        auto guard = hid.lock();
        EXPECT_TRUE(hid.device.reset);
        EXPECT_EQ(hid.device.flash, image);
        // The CRC sent with the reset must be the checksum over the full image length.
        EXPECT_EQ(hid.device.resetCrc, OtaSession::checksum(image, uint32_t(size)));
        EXPECT_TRUE(hid.writes("listener").isEmpty());
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        // Only the last value may be 100. Every earlier report stays at or below 99.
        for (size_t i = 0; i + 1 < progress.size(); ++i)
            EXPECT_LE(progress[i], 99);
    }
    // Each finished run closes the update interface once, which makes two closes for the two
    // sizes.
    EXPECT_EQ(hid.closes("ota"), 2);
}

TEST_F(HelperFixture, SecondStartWhileRunningIsRefused) {
    // A 20000-byte image keeps the first run busy, so the second call lands while isUpdating is
    // still true.
    helper.startUsbThread(imageFile(patternImage(20000)), info);
    ASSERT_TRUE(helper.isUpdating());
    helper.startUsbThread(imageFile(patternImage(300)), info);
    // The refused start opens nothing more.
    EXPECT_EQ(hid.opens("ota"), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !helper.isUpdating(); }, 30000));
    auto guard = hid.lock();
    // fw.bin now holds 300 bytes, but the reset reports 20000, so the running update kept the
    // image it started with.
    EXPECT_EQ(hid.device.resetLength, 20000u);
}

TEST_F(HelperFixture, RefusedStartsReportFailureAndKeepNoThread) {
    struct Case {
        const char* what;
        QByteArray image;
        bool missingInterface;
    };
    // The image sizes are 0, 100 (under 256), MaxFirmwareSize + 1, and a valid 1000 bytes on a
    // device that has only a listener interface.
    for (const Case& c :
         {Case{"empty", QByteArray(), false}, Case{"under 256 bytes", patternImage(100), false},
          Case{"too big", patternImage(UsbOtaHelper::MaxFirmwareSize + 1), false},
          Case{"no update interface", patternImage(1000), true}}) {
        SCOPED_TRACE(c.what);
        if (c.missingInterface) {
            hid.clearEntries();
            hid.addEntry({"listener", 0x1234, 0x5678, L"M", L"P", L"S", 0, 0, 0, 0});
        }
        QSignalSpy failed(&helper, &UsbOtaHelper::upgradeFailed);
        helper.startUsbThread(imageFile(c.image), info);
        // The count is read right after the call, so each refusal is signalled synchronously and
        // leaves no update running.
        EXPECT_EQ(failed.count(), 1);
        EXPECT_FALSE(helper.isUpdating());
        EXPECT_TRUE(hid.writes("ota").isEmpty());
    }
    // A path with no file behind it also gives exactly one failure.
    QSignalSpy failed(&helper, &UsbOtaHelper::upgradeFailed);
    helper.startUsbThread(dir.filePath(QStringLiteral("missing.bin")), info);
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(HelperFixture, SilentDeviceEndsInFailureNotAHang) {
    hid.device.silentFrom = 3; // answers base address, version and one erase
    QSignalSpy failed(&helper, &UsbOtaHelper::upgradeFailed);
    helper.startUsbThread(imageFile(patternImage(5000)), info);
    // The wait covers one reply timeout for the first unanswered report, one more for each of the
    // MaxResends resends, and 4000 ms of slack.
    const qint64 limit = (OtaSession::MaxResends + 1) * OtaSession::ReplyTimeoutMs + 4000;
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }, int(limit)));
    // The first argument of the failure signal is the timeout text.
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("USB更新失败,超时"));
    EXPECT_FALSE(helper.isUpdating());
    // The session's step byte is left at StatusFailed.
    EXPECT_EQ(helper.session().stepByte(), OtaSession::StatusFailed);
    auto guard = hid.lock();
    EXPECT_FALSE(hid.device.reset);
    // The device saw three answered reports, the first unanswered one and MaxResends resends, 4 +
    // MaxResends in all, and it was never reset.
    EXPECT_EQ(hid.device.reports.size(), size_t(4 + OtaSession::MaxResends));
}

TEST_F(HelperFixture, ProbeAnswers) {
    struct Case {
        std::vector<int> answer;
        bool result;
        bool waitsOutTheLimit;
    };
    // An answer equal to the query bytes gives true quickly. One differing last byte gives false
    // quickly. No answer gives false only after AnswerLimitMs has passed.
    for (const Case& c : {Case{{0x0A, 0x00, 0x01, 0x02}, true, false},
                          Case{{0x0A, 0x00, 0x01, 0x03}, false, false}, Case{{}, false, true}}) {
        SCOPED_TRACE(c.result);
        hid.probeAnswer = c.answer;
        QSignalSpy results(&helper, &UsbOtaHelper::checkOtaResult);
        QElapsedTimer clock;
        clock.start();
        helper.checkFirmware(info);
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }, 30000));
        EXPECT_EQ(results.at(0).at(0).toBool(), c.result);
        if (c.waitsOutTheLimit) {
            EXPECT_GE(clock.elapsed(), CheckOtaThread::AnswerLimitMs);
        } else {
            EXPECT_LT(clock.elapsed(), 2000);
        }
        // Every probe writes the same query on the update interface.
        const QByteArray query = hid.writes("ota").last();
        EXPECT_EQ(query, QByteArray::fromHex("000a000102"));
    }
    // No update interface: false at once.
    hid.clearEntries();
    // With no entries at all the probe still emits exactly one result, false.
    QSignalSpy results(&helper, &UsbOtaHelper::checkOtaResult);
    helper.checkFirmware(info);
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }, 30000));
    EXPECT_FALSE(results.at(0).at(0).toBool());
}

} // namespace
