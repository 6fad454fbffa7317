// The load-end signatures of the device-tab pages as plain values, without a window.

#include "form/TabPages.h"

#include <gtest/gtest.h>

namespace {

// MD5 of "abc" (RFC 1321).
const QString Abc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

TEST(TabPagesSignatures, TheOutsideAiValueTakesTheLowBytesOfModelAndTime) {
    // 'b' is 0x62 and 'c' 0x63: serial "a", then model and time as one character each.
    EXPECT_EQ(TabPages::outsideAiSignature(QStringLiteral("a"), 0x62, 0x63, QString()), Abc);
    EXPECT_EQ(TabPages::outsideAiSignature(QStringLiteral("a"), 0x162, 0x63 + 256 * 7, QString()),
              Abc);
    EXPECT_EQ(TabPages::outsideAiSignature(QStringLiteral("ab"), 0x63, 0, QString()).size(), 32);
    EXPECT_NE(TabPages::outsideAiSignature(QStringLiteral("a"), 0x62, 0x64, QString()), Abc);
}

TEST(TabPagesSignatures, TheSecretComesLast) {
    EXPECT_EQ(TabPages::outsideAiSignature(QString(), 0x61, 0x62, QStringLiteral("c")), Abc);
}

TEST(TabPagesSignatures, TheDeviceInformationValueIsOverTheCipherThenTheKey) {
    EXPECT_EQ(TabPages::deviceInfoSignature(QStringLiteral("ab"), QStringLiteral("c")), Abc);
    EXPECT_EQ(TabPages::deviceInfoSignature(QString(), QString()),
              QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

} // namespace
