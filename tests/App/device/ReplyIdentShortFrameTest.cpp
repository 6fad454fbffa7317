// Built with AddressSanitizer over the listener's own source: a frame shorter than the bytes
// the identification reads must never be read past its end.
#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace devicetest;

namespace {

TEST(ReplyIdentShortFrame, ThreeByteFrameIsReadWithinItsLength) {
    std::vector<ProductInfo> list;
    list.push_back(product("Pen", {hidEntry(1, 2, -1, -1)}));
    fakeFactory().setProducts(std::move(list));

    std::unique_ptr<DeviceContext> context(newContext());
    context->device->vendorId = 1;
    context->device->productId = 2;
    auto* listener = new testsupport::ListenerRecorder(context.get());
    context->listener = listener;

    // Exactly three bytes on the heap, so any read past them hits the sanitizer's red zone.
    auto frame = std::make_unique<uchar[]>(3);
    frame[0] = 0x0A;
    frame[1] = 0x05;
    frame[2] = 0x31;
    EXPECT_EQ(IDeviceListener::modelFromReply(context->device, frame.get(), 3), 0);
    listener->serialFromReply(frame.get(), 3);
    EXPECT_TRUE(listener->matchDevice(frame.get(), 3));
    EXPECT_EQ(context->replySerial, QStringLiteral("000000000000"));

    auto twelve = std::make_unique<uchar[]>(12);
    twelve[1] = 0x05;
    twelve[10] = 0x12;
    listener->serialFromReply(twelve.get(), 12);
    EXPECT_EQ(context->device->serialNumber, QStringLiteral("kvel120000000000"));

    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fakeFactory().setProducts({});
    clearRunEnv();
}

} // namespace
