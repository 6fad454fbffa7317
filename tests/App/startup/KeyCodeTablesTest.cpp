/*
 * Checks three tables: Qt keys to virtual key codes, virtual codes back to Qt keys, and virtual
 * codes to Qt function and modifier keys. It also checks that MouseKeyTable reads the last of
 * these. The FactoryRegistry fixture swaps the global device-factory list into m_saved in SetUp
 * and back in TearDown. Each case therefore sees only the factories it creates, and
 * initDeviceFactories is checked against an empty registry and then against two recorders.
 */
#include "systems/KeyCodeTables.h"
#include "device/IDeviceFactory.h"
#include "device/mouse/common/MouseKeyTable.h"
#include "support/DeviceDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KeyCodeTables, VirtualReturnReadsAsQtReturnNotEnter) {
    // Qt's Return and Enter both map to VK_RETURN, but the reverse lookup yields Return only. The
    // two tables are therefore not exact inverses.
    EXPECT_EQ(virtualKeyToQtKey[VK_RETURN], int(Qt::Key_Return));
    EXPECT_EQ(qtKeyToVirtualKey[Qt::Key_Enter], VK_RETURN);
    EXPECT_EQ(qtKeyToVirtualKey[Qt::Key_Return], VK_RETURN);
}

TEST(KeyCodeTables, SizesAndRowsOfTheThreeTables) {
    // These counts pin the table contents: adding or removing a row changes them, and this test
    // must follow.
    EXPECT_EQ(qtKeyToVirtualKey.size(), 56);
    EXPECT_EQ(virtualKeyToQtKey.size(), 43);
    EXPECT_EQ(virtualKeyToQtFunctionKey.size(), 13);
    const struct {
        int qt;
        int virtualKey;
    } rows[] = {{int(Qt::ControlModifier), VK_CONTROL},
                {int(Qt::ShiftModifier), VK_SHIFT},
                {int(Qt::AltModifier), VK_MENU},
                {Qt::Key_Tab, VK_TAB},
                {Qt::Key_CapsLock, VK_CAPITAL},
                {Qt::Key_Escape, VK_ESCAPE},
                {Qt::Key_Z, 0x5A},
                {Qt::Key_0, 0x30},
                {Qt::Key_F1, VK_F1},
                {Qt::Key_F12, VK_F12}};
    // The -1 default makes a missing row fail visibly instead of reading as 0. The Qt value is
    // printed in hex on failure.
    for (const auto& row : rows)
        EXPECT_EQ(qtKeyToVirtualKey.value(row.qt, -1), row.virtualKey) << std::hex << row.qt;
    // The reverse table has no function keys; the function-key table has nothing else.
    EXPECT_FALSE(virtualKeyToQtKey.contains(VK_F1));
    EXPECT_EQ(virtualKeyToQtKey.value('A'), int(Qt::Key_A));
    // Modifiers appear in this table as Qt modifier flags. Shift is absent here even though
    // qtKeyToVirtualKey maps it.
    EXPECT_EQ(virtualKeyToQtFunctionKey.value(VK_CONTROL), int(Qt::ControlModifier));
    EXPECT_EQ(virtualKeyToQtFunctionKey.value(VK_F12), int(Qt::Key_F12));
    EXPECT_FALSE(virtualKeyToQtFunctionKey.contains(VK_SHIFT));
}

TEST(KeyCodeTables, MouseKeysReadTheFunctionKeyTable) {
    for (auto it = virtualKeyToQtFunctionKey.begin(); it != virtualKeyToQtFunctionKey.end(); ++it)
        EXPECT_EQ(MouseKeyTable::qtKey(it.key()), it.value());
    // A code missing from the function-key table gives 0.
    EXPECT_EQ(MouseKeyTable::qtKey(VK_SHIFT), 0);
}

// The program's own factories are parked while a case controls the registry.
class FactoryRegistry : public ::testing::Test {
protected:
    void SetUp() override { m_saved.swap(IDeviceFactory::deviceFactoryList()); }
    void TearDown() override { m_saved.swap(IDeviceFactory::deviceFactoryList()); }
    std::vector<IDeviceFactory*> m_saved;
};

TEST_F(FactoryRegistry, InitialisesNothingWithoutFactories) {
    ASSERT_TRUE(IDeviceFactory::deviceFactoryList().empty());
    initDeviceFactories();
    EXPECT_TRUE(IDeviceFactory::deviceFactoryList().empty());
}

TEST_F(FactoryRegistry, InitialisesEveryFactoryInRegistrationOrder) {
    // Two stand-in factories that note in one list when they are initialised.
    std::vector<testsupport::FactoryRecorder*> calls;
    testsupport::FactoryRecorder first;
    testsupport::FactoryRecorder second;
    // The test never adds the recorders to the emptied registry itself. Constructing them must
    // therefore register them, first before second, for both calls to be seen.
    for (testsupport::FactoryRecorder* factory : {&first, &second}) {
        factory->onCall = [factory, &calls](const testsupport::DeviceCall& call) {
            if (call.handler == QStringLiteral("initialize"))
                calls.push_back(factory);
        };
    }
    initDeviceFactories();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], &first);
    EXPECT_EQ(calls[1], &second);
}

} // namespace
