/*
 * Exercises the audio-input chooser and the device-info dialog against fakes, judging them by the
 * captured log, a recording dispatcher, the clipboard and recorded toasts. The AudioInputs fixture
 * replaces the DeviceServices listing function with one returning the names passed to offer. It
 * points a DeviceContext at a local ProductInfo and a RecordingDispatcher. On teardown it restores
 * the listing and clears RunEnv::currentDevice. The chooser's box is already filled right after
 * construction, so each test sets RunEnv::currentDevice, or leaves it null, and calls offer before
 * building the dialog.
 */
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "form/dialog/AudioInputChooseDialog.h"
#include "form/dialog/DeviceInfoShowDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ToastRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "support/RecordingDispatcher.h"
#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

using testsupport::RecordingDispatcher;

/// Named fake audio inputs and a current device for one test.
class AudioInputs : public ::testing::Test {
protected:
    // Clearing the log first makes every matching() count cover only this test; the "configured"
    // marker reveals any write the dialog makes to the product's input device.
    void SetUp() override {
        LogCapture::instance().clear();
        saved = DeviceServices::instance().audioInputNames;
        product.inputDevice = QStringLiteral("configured");
        context.productInfo = &product;
        context.functionImpl = &dispatcher;
    }
    // Both the listing and RunEnv::currentDevice are process-wide, and currentDevice points into
    // this fixture, so they are reset before the fixture's members are destroyed.
    void TearDown() override {
        DeviceServices::instance().audioInputNames = saved;
        RunEnv::currentDevice = nullptr;
        context.functionImpl = nullptr;
    }
    // The lambda captures the list by value, so it stays valid after offer returns; every name
    // gets the same format list, the rate pair 16000/48000 and false.
    void offer(const QStringList& names) {
        DeviceServices::instance().audioInputNames = [names] {
            QList<DeviceServices::AudioInputInfo> inputs;
            for (const QString& name : names)
                inputs.append({name, {QStringLiteral("audio/pcm")}, {16000, 48000}, false});
            return inputs;
        };
    }

    // The listing function that was installed before the test, put back in TearDown.
    DeviceServices::AudioInputInfos saved;
    ProductInfo product;
    RecordingDispatcher dispatcher;
    DeviceContext context;
};

// Building the dialog logs each offered device, one "Device Name:" line and one separator line
// apiece (two of each for A and B), but selects nothing into the product; only the index change
// below writes it.
TEST_F(AudioInputs, OpeningWritesNothingAndOnlyTheUsersChoiceDoes) {
    RunEnv::currentDevice = &context;
    offer({QStringLiteral("A"), QStringLiteral("B")});
    AudioInputChooseDialog dialog;
    QComboBox* box = dialog.deviceBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(product.inputDevice, QStringLiteral("configured"));
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("Device Name:")).size(), 2);
    EXPECT_EQ(LogCapture::instance()
                  .matching(QStringLiteral("--------------------------------------"))
                  .size(),
              2);
    EXPECT_TRUE(
        LogCapture::instance().matching(QStringLiteral("Selected Input Device:")).isEmpty());
    // Moving to index 1 writes the text at that index, "B", into the product.
    box->setCurrentIndex(1);
    EXPECT_EQ(product.inputDevice, QStringLiteral("B"));
}

// With "B" configured and listed, the box opens on "B", and preselecting it leaves the product
// value unchanged.
TEST_F(AudioInputs, TheConfiguredInputIsPreselectedWhenListed) {
    RunEnv::currentDevice = &context;
    product.inputDevice = QStringLiteral("B");
    offer({QStringLiteral("A"), QStringLiteral("B")});
    AudioInputChooseDialog dialog;
    EXPECT_EQ(dialog.deviceBox()->currentText(), QStringLiteral("B"));
    EXPECT_EQ(product.inputDevice, QStringLiteral("B"));
}

// An empty listing leaves currentIndex at -1 and produces neither device log lines nor a write.
TEST_F(AudioInputs, NoInputsLeaveTheBoxEmptyAndLogNothing) {
    RunEnv::currentDevice = &context;
    offer({});
    AudioInputChooseDialog dialog;
    EXPECT_EQ(dialog.deviceBox()->count(), 0);
    EXPECT_EQ(dialog.deviceBox()->currentIndex(), -1);
    EXPECT_TRUE(LogCapture::instance().matching(QStringLiteral("Device Name:")).isEmpty());
    EXPECT_EQ(product.inputDevice, QStringLiteral("configured"));
}

// The throwing listing is caught inside the dialog: construction completes, the box stays empty
// and the failure is logged exactly once.
TEST_F(AudioInputs, AFailingListingGivesAnEmptyBox) {
    DeviceServices::instance().audioInputNames = []() -> QList<DeviceServices::AudioInputInfo> {
        throw std::runtime_error("no sound server");
    };
    AudioInputChooseDialog dialog;
    EXPECT_EQ(dialog.deviceBox()->count(), 0);
    EXPECT_EQ(
        LogCapture::instance().matching(QStringLiteral("listing the audio inputs failed")).size(),
        1);
}

// Each meeting button sends exactly one call, in click order, to the dispatcher reached through
// the current device's context.
TEST_F(AudioInputs, MeetingButtonsSendOneRequestEachToTheCurrentDispatcher) {
    RunEnv::currentDevice = &context;
    offer({QStringLiteral("A")});
    AudioInputChooseDialog dialog;
    dialog.findChild<QPushButton*>(QStringLiteral("pbStartMeeting"))->click();
    dialog.findChild<QPushButton*>(QStringLiteral("pbEndMeeting"))->click();
    EXPECT_EQ(dispatcher.calls,
              (QStringList{QStringLiteral("22/1/start chat"), QStringLiteral("22/2/stop chat")}));
}

// With RunEnv::currentDevice null, a choice is only logged, with the name quoted, and the meeting
// button reaches no dispatcher.
TEST_F(AudioInputs, WithoutACurrentDeviceAChoiceOnlyLogsAndMeetingsDoNothing) {
    offer({QStringLiteral("A"), QStringLiteral("B")});
    AudioInputChooseDialog dialog;
    dialog.deviceBox()->setCurrentIndex(1);
    EXPECT_EQ(
        LogCapture::instance().matching(QStringLiteral("Selected Input Device: \"B\"")).size(), 1);
    EXPECT_EQ(product.inputDevice, QStringLiteral("configured"));
    dialog.findChild<QPushButton*>(QStringLiteral("pbStartMeeting"))->click();
    EXPECT_TRUE(dispatcher.calls.isEmpty());
}

// The dialog deletes itself on close and is not modal; the copy button copies the default SN value
// and records one matching toast, while setDeviceCode changes what the second copy button copies.
TEST(DeviceInfoShowDialog, CopiesTheShownValuesWithANotice) {
    testsupport::ToastRecorder::instance().clear();
    DeviceInfoShowDialog dialog;
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(dialog.isModal());
    dialog.copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("设备SN值"));
    EXPECT_EQ(testsupport::ToastRecorder::instance().count(0, QStringLiteral("复制成功"), 1000), 1);
    dialog.setDeviceCode(QStringLiteral("code"), QStringLiteral("X-1"));
    dialog.codeCopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("X-1"));
}

// Every way a user or owner closes it only hides it: the owner deletes it when done.
TEST(DeviceInfoShowDialog, EveryWayOfClosingOnlyHides) {
    // The four close paths a user or owner can take: window close, Escape key, reject and accept.
    enum Way { CloseButton, Escape, Reject, Accept };
    const std::pair<const char*, Way> ways[] = {
        {"close button", CloseButton}, {"escape", Escape}, {"reject", Reject}, {"accept", Accept}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        // QPointer becomes null if the dialog is deleted, which is how deletion is detected below.
        QPointer<DeviceInfoShowDialog> dialog = new DeviceInfoShowDialog;
        dialog->setDeviceSn(QStringLiteral("SN"), QStringLiteral("0011"));
        dialog->show();
        switch (way.second) {
        case CloseButton:
            dialog->close();
            break;
        case Escape:
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
            break;
        case Reject:
            dialog->reject();
            break;
        case Accept:
            dialog->accept();
            break;
        }
        // Running pending deferred deletions now means that any deleteLater triggered by closing
        // would already have nulled the pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(dialog.isNull());
        EXPECT_FALSE(dialog->isVisible());
        // WA_DeleteOnClose stays set and yet no deletion happened, so the dialog itself turns
        // every close into a hide.
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
        // Reshowing proves the same object is reusable and that the SN set before closing is still
        // what gets copied.
        dialog->show();
        EXPECT_TRUE(dialog->isVisible());
        dialog->copyButton()->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0011"));
        // Nothing else owns the dialog, so each iteration deletes it explicitly.
        delete dialog.data();
    }
}

} // namespace
