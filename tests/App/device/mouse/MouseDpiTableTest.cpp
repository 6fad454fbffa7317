// The DPI rows a mouse's status code selects, and the codes that select none.

#include "device/mouse/common/MouseDpiTable.h"
#include "device/mouse/common/MouseStatus.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Steps = std::vector<std::pair<int, int>>;

// Turns a row into plain (code, dpi) pairs, so gtest can compare and print it against literal
// vectors.
Steps stepsOf(const QVector<MouseDpiTable::Step>& row) {
    Steps steps;
    for (const auto& step : row)
        steps.emplace_back(step.code, step.dpi);
    return steps;
}

// The table has 13 rows. Rows 0, 5 and 8 are empty, and rows 1 and 3 have identical steps.
TEST(MouseDpiTable, RowsAsTheMiceReportThem) {
    const Steps sixteenHundred = {{0, 600}, {1, 800}, {2, 1000}, {3, 1200}, {4, 1600}};
    const std::vector<Steps> rows = {
        {},
        sixteenHundred,
        {{21, 800}, {32, 1200}, {42, 1600}, {63, 2400}},
        sixteenHundred,
        {{0, 800}, {1, 1000}, {2, 1200}, {3, 1600}},
        {},
        {{14, 800}, {20, 1200}, {27, 1600}, {40, 2400}, {54, 3200}, {66, 4000}},
        {{16, 600}, {21, 800}, {26, 1000}, {32, 1200}, {42, 1600}, {48, 1800}, {63, 2400}},
        {},
        {{35, 800}, {70, 1600}, {104, 2400}, {127, 3000}},
        {{21, 800}, {42, 1600}, {63, 2400}, {84, 3200}, {131, 5000}},
        {{32, 1200}, {42, 1600}, {53, 2000}, {63, 2400}, {84, 3200}},
        {{16, 1600}, {20, 2000}, {24, 2400}, {32, 3200}, {40, 4000}},
    };
    const MouseDpiTable& table = MouseDpiTable::instance();
    ASSERT_EQ(table.rowCount(), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // For every row, the row, its step count and the row selected by status code i must agree.
        EXPECT_EQ(stepsOf(table.row(i)), rows[size_t(i)]);
        EXPECT_EQ(table.stepCount(i), int(rows[size_t(i)].size()));
        // The high bits of a status code carry other flags.
        EXPECT_EQ(stepsOf(table.rowForCode(uchar(0xA0 | i))), rows[size_t(i)]);
    }
}

// Codes past the last row read as empty rows rather than errors. Likewise, row(-1) is empty and
// stepCount(13) is 0.
TEST(MouseDpiTable, CodesBeyondTheTableReadAsEmptyRows) {
    const MouseDpiTable& table = MouseDpiTable::instance();
    for (int code : {13, 14, 15, 0x1D, 0xFF}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(table.rowForCode(uchar(code)).isEmpty());
    }
    EXPECT_TRUE(table.row(-1).isEmpty());
    EXPECT_EQ(table.stepCount(13), 0);
}

// Values not yet read from the device default to -1, the battery to 0 and the link to not
// Bluetooth.
TEST(MouseStatus, DefaultsBeforeAStatusIsRead) {
    const MouseStatus status;
    EXPECT_TRUE(status.iC.isEmpty());
    EXPECT_EQ(status.dpi, -1);
    EXPECT_EQ(status.dpiIndex, -1);
    EXPECT_EQ(status.enableOpenUrl, -1);
    EXPECT_EQ(status.enableLight, -1);
    EXPECT_FALSE(status.isBlueTooth);
    EXPECT_EQ(status.battery, 0);
}

} // namespace
