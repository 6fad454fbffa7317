/*
 * Tests loading the word-capture library into the global getWordApi. Its module and 22 function
 * entries are bound in table order, and getWordUnload clears them all. boundEntries reads which
 * entries are set, and firstBound builds the pattern of the first count set, so a load that stops
 * early shows exactly how far it got. TearDown unloads after each test, so every test starts with
 * an empty table.
 */
#include "logic/businessLogic/getword/GetWordLoader.h"
#include "logic/businessLogic/getword/GetWordApi.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

/// Whether each of the 22 entries is bound, in table order.
std::vector<bool> boundEntries() {
    const GetWordApi& a = getWordApi;
    return {a.SetNotifyWnd != nullptr,
            a.UnSetNotifyWnd != nullptr,
            a.SetDelay != nullptr,
            a.EnableCursorCapture != nullptr,
            a.EnableHotkeyCapture != nullptr,
            a.EnableHighlightCapture != nullptr,
            a.GetString != nullptr,
            a.GetString2 != nullptr,
            a.FreeString != nullptr,
            a.GetRectString != nullptr,
            a.GetRectStringPairs != nullptr,
            a.GetPointStringPairs != nullptr,
            a.FreePairs != nullptr,
            a.GetPairItem != nullptr,
            a.GetHighlightText != nullptr,
            a.GetHighlightText2 != nullptr,
            a.SetCaptureReadyCallback != nullptr,
            a.RemoveCaptureReadyCallback != nullptr,
            a.SetHighlightReadyCallback != nullptr,
            a.RemoveHighlightReadyCallback != nullptr,
            a.SetMouseMonitorCallback != nullptr,
            a.RemoveMouseMonitorCallback != nullptr};
}

std::vector<bool> firstBound(int count) {
    // count must not exceed 22; for example, firstBound(15) marks entries 0 to 14, SetNotifyWnd
    // through GetHighlightText.
    std::vector<bool> expected(22, false);
    for (int i = 0; i < count; ++i)
        expected[i] = true;
    return expected;
}

class GetWordLoaderTest : public ::testing::Test {
protected:
    void TearDown() override { getWordUnload(); }
};

TEST_F(GetWordLoaderTest, WithoutALibraryInTheProgramFolderNothingLoads) {
    // The library path lies in the program's folder, where no library is present, so getWordLoad
    // returns 0 and binds nothing.
    ASSERT_EQ(QFileInfo(getWordLibraryPath()).absolutePath(),
              QCoreApplication::applicationDirPath());
    ASSERT_FALSE(QFileInfo::exists(getWordLibraryPath()));
    EXPECT_EQ(getWordLoad(), 0);
    EXPECT_EQ(getWordApi.module, nullptr);
    EXPECT_EQ(boundEntries(), firstBound(0));
    // A bare file name would be looked for along the library search path: refused.
    EXPECT_EQ(getWordLoadFrom(QStringLiteral("libGetWord.so")), 0);
    EXPECT_EQ(getWordApi.module, nullptr);
}

TEST_F(GetWordLoaderTest, UnloadWithoutLoadReportsNothingUnloaded) {
    EXPECT_EQ(getWordUnload(), 0);
    EXPECT_EQ(getWordApi.module, nullptr);
    EXPECT_EQ(boundEntries(), firstBound(0));
}

TEST_F(GetWordLoaderTest, CompleteLibraryBindsEveryEntryAndCallsThrough) {
    // GETWORD_COMPLETE names a library that exports every entry; a successful load returns 1.
    ASSERT_EQ(getWordLoadFrom(QStringLiteral(GETWORD_COMPLETE)), 1);
    EXPECT_NE(getWordApi.module, nullptr);
    EXPECT_EQ(boundEntries(), firstBound(22));
    char16_t* text = nullptr;
    // A call through the bound pointer with (1, 2) returns 1 and hands back the text "word".
    ASSERT_EQ(getWordApi.GetHighlightText2(1, 2, &text), 1);
    EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("word"));
    EXPECT_EQ(getWordUnload(), 1);
    EXPECT_EQ(boundEntries(), firstBound(0));
    // A second unload finds nothing loaded and returns 0.
    EXPECT_EQ(getWordUnload(), 0);
}

TEST_F(GetWordLoaderTest, MissingEntryStopsWithTheEarlierOnesBoundAndTheLibraryLoaded) {
    // Binding stops at GetHighlightText2: the load reports 0 but leaves the module loaded with the
    // 15 earlier entries bound, so unload still releases it and returns 1.
    EXPECT_EQ(getWordLoadFrom(QStringLiteral(GETWORD_PARTIAL)), 0);
    EXPECT_NE(getWordApi.module, nullptr);
    EXPECT_EQ(boundEntries(), firstBound(15));
    EXPECT_EQ(getWordUnload(), 1);
    EXPECT_EQ(getWordApi.module, nullptr);
    EXPECT_EQ(boundEntries(), firstBound(0));
}

} // namespace
