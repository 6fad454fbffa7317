#include "QsLog.h"

#include <gtest/gtest.h>

TEST(LoggerTest, LevelFromLogMessage)
{
    bool ok = false;
    EXPECT_EQ(QsLogging::Logger::levelFromLogMessage(QStringLiteral("WARN x"), &ok),
              QsLogging::WarnLevel);
    EXPECT_TRUE(ok);
}
