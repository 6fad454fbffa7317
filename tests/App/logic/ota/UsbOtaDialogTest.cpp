/*
 * Drives the update dialog against OtaFakeBackend, which presents two interfaces of one device. It
 * covers the device list, file drops and loading, the button states through a complete download,
 * how replies outside a download are shown, and the dialog's CRC16 frame check. Widgets are found
 * by object name, and message boxes the dialog opens on failure are closed by ModalDismisser. A
 * download runs asynchronously, so the test polls with waitUntil and locks the backend before
 * reading the device model.
 */
#include "OtaFakeBackend.h"
#include "support/ModalBoxes.h"
#include "support/TestSupport.h"

#include "form/dialog/UsbOtaDialog.h"
#include "logic/businessLogic/monitor/UsbOtaThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

using namespace otatest;

namespace {

/// The tool on the fake device, with helpers to find its widgets and to drop files on it.
struct DialogFixture : ::testing::Test {
    // Declared before `dialog`, so the dialog is destroyed first and the backend outlives it.
    OtaFakeBackend hid;
    // The tool tells failures in message boxes: they are ended as Escape ends them.
    testsupport::ModalDismisser boxes;
    std::unique_ptr<UsbOtaDialog> dialog;
    QTemporaryDir dir;

    void SetUp() override {
        addOtaDevice(hid);
        dialog = std::make_unique<UsbOtaDialog>();
    }
    // A missing widget fails the test with its name, but null is still returned.
    template <typename T> T* child(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* start() { return child<QPushButton>("pushButton_StartDownload"); }
    QPushButton* openClose() { return child<QPushButton>("pushButton_openclose"); }
    QPushButton* refresh() { return child<QPushButton>("pushButton_refresh"); }
    QString information() { return child<QTextEdit>("textEdit_information")->toPlainText(); }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
    // The event starts out unaccepted, so the return value tells whether the dialog took the drop.
    bool drop(const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        // Straight to the window, as the drag manager would hand it over.
        static_cast<QObject*>(dialog.get())->event(&event);
        return event.isAccepted();
    }
    void chooseUpdateInterface() {
        auto* list = child<QComboBox>("comboBox_device_list");
        // Entries read vendor, product, interface number and product string; interface 1 is the
        // update interface.
        const int index = list->findText(QStringLiteral("V:1234 P:5678 I:1 N:OTA Pointer"));
        ASSERT_GE(index, 0);
        list->setCurrentIndex(index);
    }
};

// Selecting index 1 and then index 0 shows that the update thread follows the current selection
// rather than the first entry.
TEST_F(DialogFixture, ListsEveryInterfaceAndTargetsTheChosenOneItself) {
    auto* list = child<QComboBox>("comboBox_device_list");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("V:1234 P:5678 I:0 N:Pointer"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("V:1234 P:5678 I:1 N:OTA Pointer"));
    list->setCurrentIndex(1);
    list->setCurrentIndex(0);
    EXPECT_EQ(dialog->otaThread()->targetInterface(), 0);
    EXPECT_EQ(dialog->otaThread()->targetVendorId(), 0x1234);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("USB HID固件升级工具"));
    EXPECT_EQ(dialog->size(), QSize(753, 747));
}

// Only a lowercase ".bin" is accepted. Sizes up to 1024 show bytes only; larger ones also show KB
// to one decimal, for example 1025/1024 → 1.0 and 983040/1024 → 960.0.
TEST_F(DialogFixture, DropsLoadOnlyLowerCaseBinFilesAndShowTheSize) {
    auto* name = child<QLineEdit>("lineEdit_FileName");
    auto* size = child<QLabel>("label_FirmwareSize");
    EXPECT_FALSE(drop(file(QStringLiteral("x.BIN"), patternImage(2000))));
    EXPECT_TRUE(name->text().isEmpty());

    drop(file(QStringLiteral("empty.bin"), QByteArray()));
    EXPECT_TRUE(information().contains(QStringLiteral("固件是空的")));
    EXPECT_FALSE(start()->isEnabled());
    EXPECT_TRUE(name->text().isEmpty());

    struct Case {
        int bytes;
        const char* label;
    };
    for (const Case& c : {Case{1024, "固件大小:1024字节"}, Case{1025, "固件大小:1.0KB   1025字节"},
                          Case{983040, "固件大小:960.0KB   983040字节"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_TRUE(drop(file(QStringLiteral("fw%1.bin").arg(c.bytes), patternImage(c.bytes))));
        EXPECT_EQ(size->text(), QString::fromUtf8(c.label));
        EXPECT_TRUE(name->text().endsWith(QStringLiteral("fw%1.bin").arg(c.bytes)));
    }
    // 983040 is the largest size accepted, and 100 bytes is rejected as too small.
    for (int bytes : {100, 983041}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(dialog->loadBinFile(file(QStringLiteral("bad.bin"), patternImage(bytes))), -1);
    }
    EXPECT_EQ(dialog->loadBinFile(dir.filePath(QStringLiteral("missing.bin"))), -1);
    EXPECT_FALSE(start()->isEnabled()) << "no device is open";
}

// Start is enabled only with a device open and an image loaded, and refresh only while no device
// is open. After the download the start button keeps its downloading label.
TEST_F(DialogFixture, ButtonsFollowADownloadToTheEnd) {
    struct State {
        bool startEnabled;
        const char* startText;
        const char* openClose;
        bool refreshEnabled;
    };
    auto expectState = [&](const State& s, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(start()->isEnabled(), s.startEnabled);
        EXPECT_EQ(start()->text(), QString::fromUtf8(s.startText));
        EXPECT_EQ(openClose()->text(), QString::fromUtf8(s.openClose));
        EXPECT_EQ(refresh()->isEnabled(), s.refreshEnabled);
    };
    expectState({false, "开始下载", "打开USB", true}, "no device");
    chooseUpdateInterface();
    openClose()->click();
    expectState({false, "开始下载", "关闭USB", false}, "open, no image");
    const QByteArray image = patternImage(4097);
    ASSERT_TRUE(drop(file(QStringLiteral("fw.bin"), image)));
    expectState({true, "开始下载", "关闭USB", false}, "open, image loaded");
    start()->click();
    expectState({false, "正在下载", "关闭USB", false}, "downloading");
    // A 4097-byte image must finish within 20 s.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog->isDownloading(); }, 20000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return openClose()->text() == "打开USB"; }));
    expectState({false, "正在下载", "打开USB", true}, "finished");
    EXPECT_EQ(child<QProgressBar>("progressBar_Download_Speed")->value(), 100);
    EXPECT_TRUE(information().contains(QStringLiteral("本次下载结束")));
    // The update thread reaches the model under this same lock; the guard holds until the test
    // ends.
    auto guard = hid.lock();
    EXPECT_EQ(hid.device.flash, image);
    EXPECT_EQ(hid.device.resetLength, 4097u);
}

// With checkBox_loaddata checked, a reply received outside a download appears as hex bytes in the
// receive box, and the session's step byte stays 0.
TEST_F(DialogFixture, RepliesOutsideADownloadAreOnlyShown) {
    child<QCheckBox>("checkBox_loaddata")->setChecked(true);
    QByteArray reply(64, '\0');
    reply[1] = 1;
    dialog->usbreceivedata(reply);
    EXPECT_TRUE(child<QPlainTextEdit>("plainTextEdit_receive")
                    ->toPlainText()
                    .startsWith(QStringLiteral("0X00  0X01  0X00")));
    EXPECT_EQ(dialog->session().stepByte(), 0);
}

TEST(UsbOtaDialogChecks, FrameCheckAcceptsAMatchingCrc16) {
    const uint8_t text[] = "123456789";
    EXPECT_EQ(UsbOtaDialog::ota_crc16(text, 9), 0x4B37);
    // 265 mod 256 = 9, so only the nine digits are read.
    EXPECT_EQ(UsbOtaDialog::ota_crc16(text, 256 + 9), 0x4B37) << "count is taken mod 256";
    // Byte 1 holds the frame length (8). The CRC16 of the first 6 bytes goes in bytes 6 and 7, low
    // byte first.
    uint8_t frame[8] = {0x55, 8, 1, 2, 3, 4, 0, 0};
    const uint16_t crc = UsbOtaDialog::ota_crc16(frame, 6);
    frame[6] = uint8_t(crc & 0xFF);
    frame[7] = uint8_t(crc >> 8);
    EXPECT_TRUE(UsbOtaDialog::ota_frame_check(frame));
    frame[3] ^= 1;
    EXPECT_FALSE(UsbOtaDialog::ota_frame_check(frame));
    // The dialog's CRC-32 step gives the same value as OtaSession::crcUpdate for the same input.
    EXPECT_EQ(UsbOtaDialog::ota_crc_update(0, text, 9), 0x6A8517BDu);
}

} // namespace
